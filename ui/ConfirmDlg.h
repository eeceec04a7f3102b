// The transaction confirmation window: three label/value lines, a cancel
// button and, in a grooved box, three look-alike buttons at random places;
// only the one on which the confirm caption shows accepts the transfer.
#pragma once

#include "ui/toolkit.h"

namespace webatm::ui {

inline constexpr int kConfirmCannotOpen = 3;

class ConfirmDlg {
public:
    // The texts are held by reference: the caller keeps them alive until
    // runModal returns. A text never set shows as empty.
    void settitleMsg(const char* text) { titleMsg = text; }
    void setfield1Msg(const char* text) { field1Msg = text; }
    void setfield2Msg(const char* text) { field2Msg = text; }
    void setfield3Msg(const char* text) { field3Msg = text; }
    void setfield4Msg(const char* text) { field4Msg = text; }
    void setfield5Msg(const char* text) { field5Msg = text; }
    void setfield6Msg(const char* text) { field6Msg = text; }
    void setfield7Msg(const char* text) { field7Msg = text; }
    void setfield8Msg(const char* text) { field8Msg = text; }
    void setfield9Msg(const char* text) { field9Msg = text; }
    void setfield10Msg(const char* text) { field10Msg = text; }

    // Builds the window, runs it modally, hides it. 1 = confirmed,
    // 2 = refused, kConfirmCannotOpen when no window can be opened here.
    // Run once per object.
    int runModal();

    // Handlers bound to the controls.
    void btn_ok();
    void btn_nook();
    void btn_ok2();
    void mouseMoved();

private:
    bool build();
    Rect randomButtonFrame();

    const char* titleMsg = nullptr;
    const char* field1Msg = nullptr;
    const char* field2Msg = nullptr;
    const char* field3Msg = nullptr;
    const char* field4Msg = nullptr;
    const char* field5Msg = nullptr;
    const char* field6Msg = nullptr;
    const char* field7Msg = nullptr;
    const char* field8Msg = nullptr;
    const char* field9Msg = nullptr;
    const char* field10Msg = nullptr;

    std::unique_ptr<Window> window;
    Button* btn1 = nullptr;  // confirm
    Button* btn2 = nullptr;  // second decoy
    Button* btn3 = nullptr;  // cancel
    int tmpx = 20;
    int tmpy = 110;
    int count = 0;
    int retcode = 0;
};

}  // namespace webatm::ui
