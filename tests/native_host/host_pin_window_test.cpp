// The PIN window of webatm-host in real GTK3, on the private X server that
// run_under_xvfb.sh starts, under openbox, against the emulated card in the
// real pcscd; the person is xdotool, typing and clicking. The page asks for
// secure PIN entry and sends no PIN: a wrong PIN, the right one and cancel,
// each answered as the reference says. The window is titled, kept above,
// focused, and keeps the keyboard while another window is activated.
// Screenshots go to WEBATM_SCREENSHOT_DIR.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "tests/e2e/harness/virtual_reader.h"
#include "tests/native_host/host_page.h"
#include "tests/native_host/x_display.h"

namespace webatm::native::test {
namespace {

// Bounded, as every X command here (see commandOutput).
bool run(const std::string& command) { return std::system(("timeout 10 " + command).c_str()) == 0; }

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// A program of ours started for the test and ended with it.
class Child {
public:
    explicit Child(const std::string& command) {
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

bool windowManagerRunning() {
    return commandOutput("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos;
}

void screenshot(const std::string& name) {
    const char* folder = std::getenv("WEBATM_SCREENSHOT_DIR");
    if (folder) run(std::string("import -window root '") + folder + "/" + name + ".png'");
}

class HostPinWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/ui/run_under_xvfb.sh";
        ASSERT_TRUE(cameToHold(windowManagerRunning, std::chrono::seconds(20))) << "openbox did not start";
        // Started once the window manager runs, and again where it hangs
        // before its first window (see commandOutput).
        for (int attempt = 0; attempt < 3 && browser_.empty(); ++attempt) {
            browserWindow_ = std::make_unique<Child>(
                "xmessage -geometry 1000x740+0+0 -title 'The browser window' 'The browser window'");
            cameToHold([this] {
                browser_ = firstLine(commandOutput("xdotool search --onlyvisible --name '^The browser window$' 2>/dev/null"));
                return !browser_.empty();
            }, std::chrono::seconds(7));
        }
        ASSERT_FALSE(browser_.empty()) << "the stand-in for the browser's window did not show";
        run("xdotool windowactivate --sync " + browser_);
        std::string error;
        ASSERT_TRUE(e2e::putFreshCard(e2e::cardReader(), e2e::profilePath("default.card"), &error)) << error;
        page_.hello();
        ASSERT_EQ(page_.result("ConnectReader"), 0);
        ASSERT_EQ(page_.result("ListReaders"), 0);
        page_.set("baReaderName", e2e::cardReader().name);
        ASSERT_EQ(page_.result("ConnectCard"), 0);
        page_.set("PinEntry", 1);
        page_.set("bPq", 16);
    }

    // VerifyPIN sent; the PIN window's id once it shows, checked as the
    // person sees it.
    std::string openWindow(int64_t id) {
        EXPECT_TRUE(page_.host().send({{"type", "call"}, {"id", id}, {"method", "VerifyPIN"}}));
        const std::string window = waitForWindowOf(page_.host().pid());
        if (window.empty()) return window;
        // The window manager answers in its own time: up to 5 s, then the checks say what is missing.
        const auto state = [&window] { return commandOutput("xprop -id " + window + " _NET_WM_STATE"); };
        cameToHold([&] {
            return state().find("_NET_WM_STATE_ABOVE") != std::string::npos &&
                   state().find("_NET_WM_STATE_MODAL") != std::string::npos &&
                   commandOutput("xdotool getactivewindow") == window;
        }, std::chrono::seconds(5));
        EXPECT_EQ(commandOutput("xdotool getwindowname " + window), "驗證晶片卡密碼");
        EXPECT_NE(state().find("_NET_WM_STATE_ABOVE"), std::string::npos) << "not kept above";
        EXPECT_NE(state().find("_NET_WM_STATE_MODAL"), std::string::npos) << "not modal";
        EXPECT_EQ(commandOutput("xdotool getactivewindow"), window) << "not focused";
        return window;
    }

    // The answer to the call: its result and uiSW12.
    std::pair<json, json> answer(int64_t id) {
        std::optional<json> a = page_.host().receive(std::chrono::seconds(30));
        EXPECT_TRUE(a) << "no answer";
        if (!a) return {};
        EXPECT_EQ((*a)["id"], id);
        return {(*a)["result"], (*a)["changed"].value("uiSW12", json())};
    }

    // Clicks the window's button with the caption's frame (from the
    // content's bottom-left) in the PIN window of that content height.
    void click(const std::string& window, int x, int yFromBottom, int height) {
        const std::string info = commandOutput("xwininfo -id " + window);
        auto number = [&info](const char* label) {
            const auto at = info.find(label);
            return at == std::string::npos ? 0 : std::stoi(info.substr(at + std::string(label).size()));
        };
        const int left = number("Absolute upper-left X:");
        const int top = number("Absolute upper-left Y:");
        run("xdotool mousemove " + std::to_string(left + x) + " " + std::to_string(top + height - yFromBottom) +
            " sleep 0.3 click 1");
    }

    Child windowManager_{"openbox --sm-disable"};
    std::unique_ptr<Child> browserWindow_;
    std::string browser_;
    HostPage page_{{{"WEBATM_TOOLKIT", ""}, {"WEBATM_PERSON", ""}}};
};

constexpr int kVerifyHeight = 270;

TEST_F(HostPinWindow, RightWrongAndCancelTypedByThePersonInTheWindow) {
    // A wrong PIN, typed and sent with Enter; letters are not taken.
    std::string window = openWindow(100);
    ASSERT_FALSE(window.empty()) << "no PIN window showed";
    run("xdotool type --delay 60 9x9y99");
    run("xdotool type --delay 60 99");
    screenshot("host-gtk3-pin-window");
    run("xdotool key Return");
    auto [result, sw12] = answer(100);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(sw12, 0x63C2) << "wrong PIN, two tries left";

    // The right one, half of it typed after another window was activated:
    // the keys still come to the PIN window alone.
    window = openWindow(101);
    ASSERT_FALSE(window.empty());
    run("xdotool type --delay 60 123");
    run("xdotool windowactivate " + browser_);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    run("xdotool type --delay 60 456");
    click(window, 200 + 50, 16 + 17, kVerifyHeight);  // 確定
    std::tie(result, sw12) = answer(101);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(sw12, 0x9000);

    // Cancel, with digits typed: nothing is sent.
    window = openWindow(102);
    ASSERT_FALSE(window.empty());
    run("xdotool type --delay 60 123456");
    click(window, 316 + 50, 16 + 17, kVerifyHeight);  // 取消
    std::tie(result, sw12) = answer(102);
    EXPECT_EQ(result, -1001);
    EXPECT_EQ(sw12, 1020);
    EXPECT_TRUE(cameToHold([this] {
        return commandOutput("xdotool search --onlyvisible --pid " + std::to_string(page_.host().pid()) +
                             " 2>/dev/null").empty();
    }, std::chrono::seconds(5))) << "the window stays on screen";
}

}  // namespace
}  // namespace webatm::native::test
