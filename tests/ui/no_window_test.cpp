// Where no window can open: the windows say so with their own result and
// leave nothing running, and the GTK module is neither loaded nor faked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "ui/ConfirmDlg.h"
#include "ui/DetectDlg.h"
#include "ui/toolkit.h"
#include "ui/toolkit_loader.h"

namespace webatm::ui {
namespace {

class NoWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        ASSERT_EQ(selectBackend(Backend::Gtk), Backend::NoWindows);
    }
};

TEST_F(NoWindowTest, CountdownGives2003AfterItsFirstQueryAndStartsNoTimer) {
    int queries = 0;
    DetectDlg window([&](std::intptr_t, ReaderStateRecord& state) -> long {
        ++queries;
        state.eventState = kReaderStatePresent;
        return 0;
    });
    const char* reader = "Reader";
    window.setReadName(&reader);
    EXPECT_EQ(window.runModal(), kCountdownCannotOpen);
    EXPECT_EQ(queries, 1);  // the query before the window; no tick ever runs
}

TEST_F(NoWindowTest, ConfirmationWindowSaysItCannotOpenAndApprovesNothing) {
    ConfirmDlg window;
    window.settitleMsg("交易內容確認");
    EXPECT_EQ(window.runModal(), kConfirmCannotOpen);
}

// The modules mapped into this process now.
bool moduleMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libwebatm-toolkit-gtk") != std::string::npos) return true;
    }
    return false;
}

TEST_F(NoWindowTest, NoModuleIsLoadedWithoutADisplay) {
    toolkit().alert("訊息", "nowhere to show it");  // returns at once
    EXPECT_FALSE(moduleMapped());
}

TEST(ToolkitLoaderTest, ModuleThatCannotBeFoundGivesNoToolkitAndSaysWhy) {
    std::string why;
    EXPECT_EQ(loadGtkToolkit("/nonexistent/webatm", GtkMajor::None, &why), nullptr);
    EXPECT_NE(why.find("libwebatm-toolkit-gtk3.so"), std::string::npos) << why;
    EXPECT_EQ(loadGtkToolkit("", GtkMajor::Gtk2, &why), nullptr);
    EXPECT_EQ(std::string(gtkModuleFile(GtkMajor::Gtk2)), "libwebatm-toolkit-gtk2.so");
    EXPECT_EQ(std::string(gtkModuleFile(GtkMajor::Gtk3)), "libwebatm-toolkit-gtk3.so");
}

TEST(ToolkitLoaderTest, ModuleFolderIsBesideTheFolderOfTheCallingBinary) {
    // This test program lives in <build>/tests/ui/: its folder is <build>/tests/webatm.
    const std::string folder = moduleFolderBeside(reinterpret_cast<const void*>(&moduleFolderBeside));
    EXPECT_TRUE(folder.ends_with("/tests/webatm")) << folder;
}

}  // namespace
}  // namespace webatm::ui
