// webatm-host with real GTK windows, on the private X server that
// run_under_xvfb.sh starts, under a window manager (openbox), against the
// emulated card in the real pcscd: the countdown window opens from the
// host's own process (with the GTK module from the folder beside it), in
// front and kept above; the host's input closing while it shows ends the
// host at once (in GTK the timed-out countdown would be followed by an
// alert that waits for a click), and the reader is free for the next host.
// An alert closed by its button leaves the screen at once, and between
// requests GTK's loop serves the input, a stalled message and the signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "host/connection.h"
#include "tests/e2e/harness/virtual_reader.h"
#include "tests/native_host/framing.h"
#include "tests/native_host/host_page.h"
#include "tests/native_host/x_display.h"

namespace webatm::native::test {
namespace {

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
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!(started_ = managing()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~WindowManager() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Whether it came to manage the screen in time.
    bool running() const { return started_; }

private:
    static bool managing() {
        return commandOutput("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos;
    }

    pid_t pid_ = -1;
    bool started_ = false;
};

// The real toolkit: no test backend, no scripted person.
std::map<std::string, std::string> realWindows() { return {{"WEBATM_TOOLKIT", ""}, {"WEBATM_PERSON", ""}}; }

// A transfer's inputs set and its call sent (id 100); its answer is the
// test's to read.
void startTransfer(HostPage& page) {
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
}

class HostGtkWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/ui/run_under_xvfb.sh";
        ASSERT_TRUE(windowManager_.running()) << "openbox did not start";
        std::string error;
        ASSERT_TRUE(e2e::putFreshCard(e2e::cardReader(), e2e::profilePath("default.card"), &error)) << error;
    }

private:
    WindowManager windowManager_;
};

TEST_F(HostGtkWindows, TheCountdownOpensInFrontFromTheHostAndTheInputClosingEndsIt) {
    std::string error;
    {
        HostPage page(realWindows());
        startTransfer(page);
        if (HasFatalFailure()) return;

        std::string window = waitForWindowOf(page.host().pid());
        ASSERT_FALSE(window.empty()) << "no window of the host showed";
        std::string maps = mappedFiles(page.host().pid());
        EXPECT_NE(maps.find("libwebatm-toolkit-gtk3.so"), std::string::npos);
        EXPECT_NE(maps.find("libgtk-3.so"), std::string::npos);
        // The window manager answers in its own time.
        EXPECT_TRUE(cameToHold([&] {
            return commandOutput("xprop -id " + window + " _NET_WM_STATE").find("_NET_WM_STATE_ABOVE") !=
                   std::string::npos;
        }, std::chrono::seconds(5))) << "not kept above after 5 s";
        EXPECT_TRUE(cameToHold([&] {
            return std::strtoul(commandOutput("xdotool getactivewindow").c_str(), nullptr, 10) == std::stoul(window);
        }, std::chrono::seconds(5))) << "not focused after 5 s";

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

TEST_F(HostGtkWindows, AnAlertLeavesTheScreenOnOkAndGtksLoopServesTheHostBetweenRequests) {
    HostPage page(realWindows());
    startTransfer(page);
    if (HasFatalFailure()) return;
    const pid_t pid = page.host().pid();
    ASSERT_FALSE(waitForWindowOf(pid, "晶片卡拔插確認").empty()) << "no countdown";
    // Another card comes back: the 2010 alert.
    std::string error;
    ASSERT_TRUE(e2e::pullCard(e2e::cardReader(), &error)) << error;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // out for one of the window's one-second looks
    ASSERT_TRUE(e2e::insertCard(e2e::cardReader(), e2e::profilePath("other.card"), &error)) << error;
    const std::string alert = waitForWindowOf(pid, "訊息");
    ASSERT_FALSE(alert.empty()) << "no alert";
    // The content's place on the screen, inside the window manager's frame;
    // the one button lies along its bottom.
    const std::string info = commandOutput("xwininfo -id " + alert);
    int x = 0, y = 0, width = 0, height = 0;
    std::sscanf(info.c_str() + info.find("Absolute upper-left X:"), "Absolute upper-left X: %d", &x);
    std::sscanf(info.c_str() + info.find("Absolute upper-left Y:"), "Absolute upper-left Y: %d", &y);
    std::sscanf(info.c_str() + info.find("Width:"), "Width: %d", &width);
    std::sscanf(info.c_str() + info.find("Height:"), "Height: %d", &height);
    commandOutput("xdotool mousemove " + std::to_string(x + width / 2) + " " + std::to_string(y + height - 18) +
                  " sleep 0.2 click 1");
    std::optional<json> answer = page.host().receive(std::chrono::seconds(10));
    ASSERT_TRUE(answer) << "the transfer did not end on OK";
    EXPECT_EQ((*answer)["id"], 100);
    EXPECT_EQ((*answer)["changed"].value("uiSW12", 0), 2010) << answer->dump();

    // No further request comes: the alert is gone all the same.
    const auto gone = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (!visibleWindowsOf(pid).empty() && std::chrono::steady_clock::now() < gone) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(visibleWindowsOf(pid), "") << "a window of the host is still on screen 500 ms after its call";

    // A message that stops half way is dropped after its stall time, and a
    // signal ends the host as its input's end would.
    ASSERT_TRUE(page.host().sendBytes(lengthPrefix(40) + "{\"type\""));
    EXPECT_EQ(errorCode(page.host().receive(std::chrono::seconds(5)).value_or(json())), "truncated");
    EXPECT_EQ(page.value("FdId"), "00000001");
    ::kill(pid, SIGTERM);
    EXPECT_EQ(page.host().waitForExit(std::chrono::seconds(5)), 0);
}

// A line of /proc/PID/status ("VmHWM", "VmRSS") in KiB.
long statusKiB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// A page that floods the host with reads while the countdown is open: the
// host answers the first kMaxHeldAnswers after the call, every later one
// at once, and its peak memory stays within the bound docs/native-messaging.md
// states (the flood is far larger than what the host may hold).
TEST_F(HostGtkWindows, AFloodOfReadsDuringTheCountdownLeavesTheHostsMemoryFlat) {
#ifndef __SANITIZE_ADDRESS__
    constexpr int kFlood = 100000;
#else
    constexpr int kFlood = 20000;  // the sanitizer's run is slower and checks no bound (below)
#endif
    constexpr int kHeld = static_cast<int>(kMaxHeldAnswers);
    constexpr long kBoundKiB = 4 * 1024;  // the stated bound on the growth

    HostPage page(realWindows());
    startTransfer(page);
    if (HasFatalFailure()) return;
    HostProcess& host = page.host();
    ASSERT_FALSE(waitForWindowOf(host.pid()).empty()) << "no window of the host showed";
    const long peakBefore = statusKiB(host.pid(), "VmHWM");
    ASSERT_GT(peakBefore, 0);

    // The answers are read as they come, while the flood is written.
    int answered = 0, busy = 0, outOfOrder = 0;
    std::thread reader([&] {
        int64_t last = 100 + kHeld;
        while (answered < kFlood - kHeld) {
            std::optional<json> answer = host.receive(std::chrono::seconds(20));
            if (!answer) return;
            ++answered;
            if (errorCode(*answer) == "busy") ++busy;
            int64_t id = answer->value("id", int64_t{0});
            if (id != last + 1) ++outOfOrder;
            last = id;
        }
    });
    std::string batch;
    for (int id = 101; id <= 100 + kFlood; ++id) {
        batch += frame(json({{"type", "get"}, {"id", id}, {"name", "uiSW12"}}).dump());
        if (batch.size() > 60000 || id == 100 + kFlood) {
            ASSERT_TRUE(host.sendBytes(batch));
            batch.clear();
        }
    }
    reader.join();
    const long peakAfter = statusKiB(host.pid(), "VmHWM");
    EXPECT_EQ(answered, kFlood - kHeld) << "the requests past the held ones are answered during the window";
    EXPECT_EQ(busy, answered);
    EXPECT_EQ(outOfOrder, 0) << "those past the bound in the order of their requests";
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(peakAfter - peakBefore, kBoundKiB)
        << "peak resident memory " << peakBefore << " KiB before the flood, " << peakAfter << " KiB after";
#else
    // The sanitizer keeps freed blocks in its quarantine (256 MiB): the peak
    // says nothing of what the host holds. The plain run checks the bound.
#endif
    std::cout << "host peak memory: " << peakBefore << " KiB before a flood of " << kFlood << " reads, "
              << peakAfter << " KiB after\n";
    EXPECT_FALSE(waitForWindowOf(host.pid()).empty()) << "the countdown is still open";

    host.closeInput();
    EXPECT_EQ(host.waitForExit(std::chrono::seconds(10)), 0);
}

}  // namespace
}  // namespace webatm::native::test
