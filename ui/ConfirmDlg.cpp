/*
 * Asks the person to approve a transaction in a modal window and reports the answer as a number.
 * build() creates the window and its controls and binds their handlers; runModal() then blocks in
 * the toolkit's loop while those handlers run. A handler that ends the run stores its answer in
 * retcode first, and runModal() returns it once the loop is over.
 */
#include "ui/ConfirmDlg.h"

#include "ui/random_draws.h"
#include "ui/window_names.h"
#include "ui/window_trace.h"

namespace webatm::ui {
namespace {

constexpr Rect kContentRect{100, 100, 350, 350};
constexpr double kButtonWidth = 50;
constexpr double kButtonHeight = 30;
// With a 50 by 30 button the farthest frame ends at x 20 + 199 + 50 = 269 and y 110 + 69 + 30 =
// 209, inside the box that spans 20 to 325 and 110 to 230.
constexpr int kAreaWidth = 200;   // button origins: x from tmpx to tmpx + 199
constexpr int kAreaHeight = 70;   //                 y from tmpy to tmpy + 69
constexpr const char* kConfirmCaption = "確認";
constexpr const char* kInstruction =
    "請移動滑鼠,點選曾經出現[確定]按鈕\r\n若兩次未能正確點選[確定]按鈕,僅能按[取消]按鈕取消此交易";

const char* orEmpty(const char* text) { return text ? text : ""; }

struct Line {
    const char* name;
    Rect frame;
};

// A label has no bezel; a value keeps it and is shown disabled, neither
// editable nor selectable. Neither draws a background.
void addLine(Window& window, const Line& line, const char* text, bool isValue) {
    TextControl& control = window.addTextControl(line.frame);
    control.setName(line.name);
    control.setText(orEmpty(text));
    if (!isValue) control.setBezeled(false);
    control.setDrawsBackground(false);
    control.setEditable(false);
    if (isValue) {
        control.setSelectable(false);
        control.setEnabled(false);
    }
}

}  // namespace

// Draws of 450 and 150 give x = 20 + 50 = 70 and y = 110 + 10 = 120. Each frame is drawn
// independently, so buttons may overlap.
Rect ConfirmDlg::randomButtonFrame() {
    const std::uint32_t r1 = drawPosition();  // x first
    const std::uint32_t r2 = drawPosition();
    return Rect{static_cast<double>(tmpx + static_cast<int>(r1 % kAreaWidth)),
                static_cast<double>(tmpy + static_cast<int>(r2 % kAreaHeight)), kButtonWidth,
                kButtonHeight};
}

bool ConfirmDlg::build() {
    Toolkit& kit = toolkit();
    window = kit.createWindow(kContentRect, WindowStyle::TitledOnly, orEmpty(titleMsg));
    if (!window) return false;
    window->setName(kConfirmWindow);
    Window& w = *window;

    addLine(w, {"field3", {20, 310, 200, 20}}, field3Msg, false);
    addLine(w, {"field4", {120, 310, 200, 20}}, field4Msg, true);
    addLine(w, {"field7", {20, 275, 200, 20}}, field7Msg, false);
    addLine(w, {"field8", {120, 275, 200, 20}}, field8Msg, true);
    addLine(w, {"field9", {20, 240, 200, 20}}, field9Msg, false);
    addLine(w, {"field10", {120, 240, 120, 20}}, field10Msg, true);

    btn3 = &w.addButton({270, 235, 50, 30});
    btn3->setName("btn3");
    btn3->setTitle("取消");
    btn3->setHandler([this] { btn_nook(); });

    GroupBox& field11 = w.addGroupBox({20, 110, 305, 120});
    field11.setName("field11");
    field11.setGrooveBorder();
    field11.setTitlePositionTop();
    field11.setTitle("");

    tmpx = 20;
    tmpy = 110;
    // Kept in no member, so btn_ok2() leaves this one in place when it moves the other two.
    Button& decoy1 = w.addButton(randomButtonFrame());
    decoy1.setName("decoy1");
    decoy1.setTitle("");
    decoy1.setHandler([this] { btn_ok2(); });
    decoy1.setEnabled(true);

    btn2 = &w.addButton(randomButtonFrame());
    btn2->setName("btn2");
    btn2->setTitle("");
    btn2->setHandler([this] { btn_ok2(); });
    btn2->setEnabled(true);

    btn1 = &w.addButton(randomButtonFrame());
    btn1->setName("btn1");
    btn1->setTitle(kConfirmCaption);
    btn1->setHandler([this] { btn_ok(); });
    btn1->setEnabled(true);

    TextControl& instruction = w.addTextControl({20, -35, 350, 120});
    instruction.setName("instruction");
    instruction.setText(kInstruction);
    instruction.setBezeled(false);
    instruction.setDrawsBackground(false);
    instruction.setEditable(false);

    w.setMouseMovedHandler([this] { mouseMoved(); });
    w.setAcceptsMouseMovedEvents(true);
    return true;
}

int ConfirmDlg::runModal() {
    count = 0;
    // Stays 0 if the run ends without a button, which keeps that case apart from 1 and 2.
    retcode = 0;
    if (!build()) {
        traceWindow(kConfirmWindow, kConfirmCannotOpen);
        return kConfirmCannotOpen;
    }
    toolkit().runModal(*window);
    window->hide();
    traceWindow(kConfirmWindow, retcode);
    return retcode;
}

// Odd draws blank the caption, even ones show it. btn1 keeps its place and its handler, so a click
// confirms even while it is blank.
void ConfirmDlg::mouseMoved() {
    // The caption blinks at random while the mouse moves.
    btn1->setTitle(drawCaption() % 2 == 1 ? "" : kConfirmCaption);
}

void ConfirmDlg::btn_ok() {
    retcode = 1;
    toolkit().stopModal(*window);
}

void ConfirmDlg::btn_nook() {
    retcode = 2;
    toolkit().stopModal(*window);
}

// Runs for either decoy. The first miss moves btn2 and btn1 and the window stays open; the second
// brings count to 2 and ends the run with the same answer as cancel.
void ConfirmDlg::btn_ok2() {
    btn2->setFrame(randomButtonFrame());
    btn1->setFrame(randomButtonFrame());
    count = count + 1;
    if (count >= 2) {
        retcode = 2;
        toolkit().stopModal(*window);
    }
}

}  // namespace webatm::ui
