// The GTK windows on a real X server (started by run_under_xvfb.sh), in a
// process that holds the GTK of WEBATM_GTK_MAJOR as a browser's plug-in host
// does: the module for that GTK is loaded and no other GTK ever is; the
// confirmation window with its texts, real clicks with xdotool on the confirm
// and cancel buttons, the countdown window's line and number, the alert.
// Screenshots go to WEBATM_SCREENSHOT_DIR.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ui/ConfirmDlg.h"
#include "ui/DetectDlg.h"
#include "ui/alerts.h"
#include "ui/toolkit_loader.h"
#include "ui/random_draws.h"
#include "ui/toolkit.h"

namespace webatm::ui {
namespace {

constexpr int kScreenHeight = 768;

std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string screenshotPath(const std::string& name) {
    const char* dir = std::getenv("WEBATM_SCREENSHOT_DIR");
    return std::string(dir ? dir : ".") + "/" + name + ".png";
}

// Waits (real time) until a visible window of that title is mapped; its id.
std::optional<std::string> waitForWindow(const std::string& title) {
    for (int i = 0; i < 100; ++i) {
        std::string id = run("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -n1");
        if (!id.empty()) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

Geometry windowPosition(const std::string& id) {
    Geometry g;
    std::string shell = run("xdotool getwindowgeometry --shell " + id);
    std::sscanf(shell.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &g.x, &g.y, &g.width, &g.height);
    return g;
}

void clickAt(int x, int y) {
    run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2 click 1");
}

void screenshot(const std::string& name) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // let it draw
    run("import -window root '" + screenshotPath(name) + "'");
}

// Every label text shown in the visible toplevel windows, read inside the
// modal loop.
void collectLabels(GtkWidget* widget, std::vector<std::string>& texts) {
    if (!gtk_widget_get_mapped(widget)) return;
    if (GTK_IS_LABEL(widget)) texts.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
    if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget))) {
        texts.emplace_back(gtk_button_get_label(GTK_BUTTON(widget)));
    }
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c; c = c->next) collectLabels(GTK_WIDGET(c->data), texts);
        g_list_free(children);
    }
}

std::vector<std::string> visibleTexts() {
    std::vector<std::string> texts;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* t = toplevels; t; t = t->next) {
        if (gtk_widget_get_mapped(GTK_WIDGET(t->data))) collectLabels(GTK_WIDGET(t->data), texts);
    }
    g_list_free(toplevels);
    return texts;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    for (const auto& t : texts) {
        if (t == text) return true;
    }
    return false;
}

// Reads the visible texts once from inside the modal loop.
struct TextProbe {
    std::vector<std::string> texts;
    void armAfter(unsigned ms) {
        g_timeout_add(ms, [](gpointer self) -> gboolean {
            static_cast<TextProbe*>(self)->texts = visibleTexts();
            return G_SOURCE_REMOVE;
        }, this);
    }
};

constexpr GtkMajor kHeld = WEBATM_GTK_MAJOR == 2 ? GtkMajor::Gtk2 : GtkMajor::Gtk3;

// The GTK libraries mapped into this process now.
bool mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(library) != std::string::npos) return true;
    }
    return false;
}

class GtkWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        useModuleFolder(WEBATM_MODULE_DIR);
        ASSERT_EQ(gtkInProcess(), kHeld);
        ASSERT_EQ(selectBackend(Backend::Gtk), Backend::Gtk) << "the module did not start";
    }
    void TearDown() override {
        setDrawSourcesForTesting({}, {});
        EXPECT_TRUE(mapped(gtkModuleFile(kHeld)));
        EXPECT_NE(mapped("libgtk-x11-2.0.so"), mapped("libgtk-3.so")) << "both GTK majors in one process";
    }
    // A toolkit of its own from the module: ending every run is for good.
    static std::unique_ptr<Toolkit> ownToolkit() { return loadGtkToolkit(WEBATM_MODULE_DIR, kHeld); }
};

// The confirm button of the window built from draws 10, 20, ... lies at
// x = 20 + 50 % 200, y = 110 + 60 % 70: (70, 170).
constexpr int kConfirmX = 70;
constexpr int kConfirmY = 170;

// Returns the window's result; `moves` counts the mouse movements the window
// was told of (one caption draw each).
int runConfirmWindow(const std::string& shot, int buttonX, int buttonY, TextProbe& probe, int* moves = nullptr) {
    std::uint32_t next = 10;
    setDrawSourcesForTesting([&] { return std::exchange(next, next + 10); }, [moves] {
        if (moves) ++*moves;
        return 0u;  // even: the caption stays
    });
    ConfirmDlg window;
    window.settitleMsg("Transfer");
    window.setfield3Msg("轉出帳號");
    window.setfield4Msg("0000123456789012");
    window.setfield7Msg("轉入帳號");
    window.setfield8Msg("9999888877776666");
    window.setfield9Msg("金額");
    window.setfield10Msg("1,234,500");
    std::thread person([&] {
        auto id = waitForWindow("Transfer");
        if (!id) return;
        screenshot(shot);
        Geometry at = windowPosition(*id);
        // Frames have their origin at the bottom-left of the 350-point content.
        const int x = at.x + buttonX + 25;
        const int y = at.y + (350 - buttonY - 30) + 15;
        clickAt(x, y);
    });
    probe.armAfter(300);
    const int result = window.runModal();
    person.join();
    return result;
}

TEST_F(GtkWindowsTest, ConfirmWindowShowsItsTextsAndARealClickConfirms) {
    TextProbe probe;
    int moves = 0;
    EXPECT_EQ(runConfirmWindow("confirm-window", kConfirmX, kConfirmY, probe, &moves), 1);
    EXPECT_GT(moves, 0) << "the pointer moved onto the button without a mouseMoved";
    for (const char* text : {"轉出帳號", "0000123456789012", "轉入帳號", "9999888877776666", "金額", "1,234,500",
                             "取消", "確認"}) {
        EXPECT_TRUE(contains(probe.texts, text)) << text;
    }
    EXPECT_TRUE(contains(probe.texts,
                         "請移動滑鼠,點選曾經出現[確定]按鈕\n若兩次未能正確點選[確定]按鈕,僅能按[取消]按鈕取消此交易"));
}

TEST_F(GtkWindowsTest, RealClickOnCancelRefuses) {
    TextProbe probe;
    EXPECT_EQ(runConfirmWindow("confirm-window-cancel", 270, 235, probe), 2);
}

TEST_F(GtkWindowsTest, WindowSitsWhereItsBottomLeftRectangleSays) {
    TextProbe probe;
    std::optional<Geometry> seen;
    std::thread look([&] {
        if (auto id = waitForWindow("Transfer")) {
            seen = windowPosition(*id);
            run("xdotool key --window " + *id + " Escape");  // no close control: ignored
        }
    });
    EXPECT_EQ(runConfirmWindow("confirm-window-position", kConfirmX, kConfirmY, probe), 1);
    look.join();
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->x, 100);
    EXPECT_EQ(seen->y, kScreenHeight - 100 - 350);
}

TEST_F(GtkWindowsTest, CountdownWindowShowsItsLineAndNumber) {
    // The card stays in; the third tick's query fails so the window ends
    // after about two seconds with 2001.
    int queries = 0;
    DetectDlg window([&](std::intptr_t, ReaderStateRecord& state) -> long {
        state.eventState = 0x20;
        return ++queries == 4 ? 1 : 0;
    });
    const char* reader = "Reader";
    window.setReadName(&reader);
    std::thread person([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        screenshot("countdown-window");
    });
    TextProbe probe;
    probe.armAfter(1500);
    EXPECT_EQ(window.runModal(), 2001);
    person.join();
    EXPECT_TRUE(contains(probe.texts, "請於倒數"));
    EXPECT_TRUE(contains(probe.texts, "13"));
    EXPECT_TRUE(contains(probe.texts, "秒內將晶片卡拔出，再插入讀卡機，以完成交易"));
}

TEST_F(GtkWindowsTest, CountdownWindowShowsTheCountdownOnceTheCardIsIn) {
    // No card at first; from the third query on the card is in, the fifth
    // query fails and the window ends with 2001.
    int queries = 0;
    DetectDlg window([&](std::intptr_t, ReaderStateRecord& state) -> long {
        ++queries;
        state.eventState = queries >= 3 ? 0x20 : 0x10;
        return queries == 5 ? 1 : 0;
    });
    const char* reader = "Reader";
    window.setReadName(&reader);
    std::thread person([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2400));
        screenshot("countdown-window-after-waiting");
    });
    TextProbe waiting;
    TextProbe counting;
    waiting.armAfter(500);
    counting.armAfter(2500);
    EXPECT_EQ(window.runModal(), 2001);
    person.join();
    EXPECT_TRUE(contains(waiting.texts, "進行卡片抽拔動作前，請確認卡片已正確放置於讀卡機內！"));
    EXPECT_FALSE(contains(waiting.texts, "請於倒數"));
    EXPECT_TRUE(contains(counting.texts, "請於倒數"));
    EXPECT_TRUE(contains(counting.texts, "14"));
    EXPECT_TRUE(contains(counting.texts, "秒內將晶片卡拔出，再插入讀卡機，以完成交易"));
}

TEST_F(GtkWindowsTest, AlertEndsOnItsOkButton) {
    std::thread person([&] {
        auto id = waitForWindow("訊息");
        if (!id) return;
        screenshot("alert");
        Geometry at = windowPosition(*id);
        clickAt(at.x + at.width / 2, at.y + at.height - 18);  // the one button, along the bottom
    });
    const auto start = std::chrono::steady_clock::now();
    MessageBox("時間內未拔插晶片卡\r\n訊息代號：2002", "訊息");
    person.join();
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST_F(GtkWindowsTest, InputClosingEndsTheWindowAndTheAlertThatFollows) {
    std::unique_ptr<Toolkit> kit = ownToolkit();
    ASSERT_TRUE(kit);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    bool endSeen = false;
    auto watch = kit->watchInput(fds[0], [&] {
        char c;
        if (read(fds[0], &c, 1) <= 0) {
            endSeen = true;
            kit->abortAllModalRuns();
        }
    });
    g_timeout_add(800, [](gpointer writeEnd) -> gboolean {
        close(static_cast<int>(reinterpret_cast<std::intptr_t>(writeEnd)));
        return G_SOURCE_REMOVE;
    }, reinterpret_cast<gpointer>(static_cast<std::intptr_t>(fds[1])));
    auto window = kit->createWindow({100, 100, 200, 100}, WindowStyle::TitledOnly, "Waiting");
    const auto start = std::chrono::steady_clock::now();
    kit->runModal(*window);  // nothing but the closed input ends it
    kit->alert("訊息", "never shown");
    EXPECT_TRUE(endSeen);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    watch.reset();
    close(fds[0]);
}

TEST_F(GtkWindowsTest, InputIsServedInsideTheWindowItsHandlerOpened) {
    std::unique_ptr<Toolkit> kit = ownToolkit();
    ASSERT_TRUE(kit);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    auto window = kit->createWindow({100, 100, 200, 100}, WindowStyle::TitledOnly, "Call");
    std::vector<char> seen;
    auto watch = kit->watchInput(fds[0], [&] {
        char c = 0;
        if (read(fds[0], &c, 1) != 1) return;
        seen.push_back(c);
        if (c == '1') {
            ASSERT_EQ(write(fds[1], "2", 1), 1);  // a second request while the window is open
            kit->runModal(*window);
            kit->stopServing();
        } else {
            kit->stopModal(*window);
        }
    });
    ASSERT_EQ(write(fds[1], "1", 1), 1);
    kit->serveEvents(-1);
    EXPECT_EQ(seen, (std::vector<char>{'1', '2'}));
    watch.reset();
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
}  // namespace webatm::ui
