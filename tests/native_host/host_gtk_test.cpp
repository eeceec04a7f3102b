// webatm-host with real GTK windows, on the private X server that
// run_under_xvfb.sh starts, under a window manager (openbox), against the
// emulated card in the real pcscd: the countdown window opens from the
// host's own process (with the GTK module from the folder beside it), in
// front and kept above; the host's input closing while it shows ends the
// host at once (in GTK the timed-out countdown would be followed by an
// alert that waits for a click), and the reader is free for the next host.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/harness/virtual_reader.h"
#include "tests/native_host/host_page.h"

namespace webatm::native::test {
namespace {

std::string commandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[512];
        while (std::fgets(chunk, sizeof chunk, pipe)) output += chunk;
        pclose(pipe);
    }
    return output;
}

// The first visible window of the process, or "" when none shows in time.
std::string waitForWindowOf(pid_t pid) {
    for (int i = 0; i < 150; ++i) {
        std::string id = commandOutput("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
        if (!id.empty()) return id.substr(0, id.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

std::string mappedFiles(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str();
}

class WindowManager {
public:
    WindowManager() {
        pid_ = fork();
        if (pid_ == 0) {
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 50 && !running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~WindowManager() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool running() const {
        return commandOutput("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos;
    }

private:
    pid_t pid_ = -1;
};

TEST(HostGtkWindows, TheCountdownOpensInFrontFromTheHostAndTheInputClosingEndsIt) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/ui/run_under_xvfb.sh";
    WindowManager windowManager;
    ASSERT_TRUE(windowManager.running()) << "openbox did not start";
    std::string error;
    ASSERT_TRUE(e2e::putFreshCard(e2e::cardReader(), e2e::profilePath("default.card"), &error)) << error;

    {
        // The real toolkit: no test backend, no scripted person.
        HostPage page({{"WEBATM_TOOLKIT", ""}, {"WEBATM_PERSON", ""}});
        page.hello();
        ASSERT_EQ(page.result("ConnectReader"), 0);
        ASSERT_EQ(page.result("ListReaders"), 0);
        page.set("baReaderName", e2e::cardReader().name);
        ASSERT_EQ(page.result("ConnectCard"), 0);
        for (const auto& [name, value] : std::initializer_list<std::pair<const char*, json>>{
                 {"Pin", "123456"}, {"curAccntIndex", 1}, {"FdChkCode", "12345678"}, {"money", "100000"},
                 {"FdId", "00000001"}, {"DateTime", "20261218093000"}, {"ImprtAccnt", "0050001234567890"},
                 {"AcceptNo", "005"}, {"OptionData1", "ORDER0001"}}) {
            page.set(name, value);
        }
        ASSERT_TRUE(page.host().send({{"type", "call"}, {"id", 100}, {"method", "FiscCardTransfer"}}));

        std::string window = waitForWindowOf(page.host().pid());
        ASSERT_FALSE(window.empty()) << "no window of the host showed";
        std::string maps = mappedFiles(page.host().pid());
        EXPECT_NE(maps.find("libwebatm-toolkit-gtk3.so"), std::string::npos);
        EXPECT_NE(maps.find("libgtk-3.so"), std::string::npos);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the window manager's answer
        EXPECT_NE(commandOutput("xprop -id " + window + " _NET_WM_STATE").find("_NET_WM_STATE_ABOVE"),
                  std::string::npos);
        EXPECT_EQ(std::stoul(commandOutput("xdotool getactivewindow")), std::stoul(window)) << "not focused";

        page.host().closeInput();
        EXPECT_EQ(page.host().waitForExit(std::chrono::seconds(10)), 0);
    }

    // The next page finds the reader free.
    ASSERT_TRUE(e2e::putFreshCard(e2e::cardReader(), e2e::profilePath("default.card"), &error)) << error;
    HostPage next;
    next.hello();
    ASSERT_EQ(next.result("ConnectReader"), 0);
    ASSERT_EQ(next.result("ListReaders"), 0);
    next.set("baReaderName", e2e::cardReader().name);
    EXPECT_EQ(next.result("ConnectCard"), 0);
}

}  // namespace
}  // namespace webatm::native::test
