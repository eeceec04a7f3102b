// Nothing changes under a running method, with real GTK windows on a private
// X server (run_under_xvfb.sh) and the plug-in in the browser stand-in over
// the PC/SC test double. GTK's modal run is a nested loop of the browser's
// main context, so a page timer (a GLib timeout here) fires inside it: while
// the confirmation window shows the transfer, the timer writes money and
// ImprtAccnt and calls methods from the transfer's page and from a second
// page object; every write and call fails as a script error, the reads go
// on, and a real click on the confirm button lets the card sign the amount
// and account the window shows.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tests/one_method/transfer_page_fixture.h"

namespace webatm {
namespace {

// The first widget at or below widget that satisfies matches.
template <typename Matches>
GtkWidget* findWidget(GtkWidget* widget, Matches matches) {
    if (matches(widget)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c && !found; c = c->next) found = findWidget(GTK_WIDGET(c->data), matches);
    g_list_free(children);
    return found;
}

GtkWidget* findNamed(GtkWidget* widget, const char* name) {
    return findWidget(widget, [name](GtkWidget* w) { return g_strcmp0(gtk_widget_get_name(w), name) == 0; });
}

// The mapped toplevel window of that name, or null.
GtkWidget* shownWindow(const char* name) {
    GtkWidget* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* t = toplevels; t && !found; t = t->next) {
        GtkWidget* window = GTK_WIDGET(t->data);
        if (gtk_widget_get_mapped(window) && g_strcmp0(gtk_widget_get_name(window), name) == 0) found = window;
    }
    g_list_free(toplevels);
    return found;
}

// The text a text control of the window shows.
std::string textOf(GtkWidget* window, const char* control) {
    GtkWidget* widget = findNamed(window, control);
    GtkWidget* label = widget ? findWidget(widget, [](GtkWidget* w) { return GTK_IS_LABEL(w); }) : nullptr;
    return label ? gtk_label_get_text(GTK_LABEL(label)) : "<missing>";
}

// A real click (through the X server) on the centre of the widget.
std::thread clickOn(GtkWidget* widget) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    int x = 0;
    int y = 0;
    gtk_widget_translate_coordinates(widget, toplevel, gtk_widget_get_allocated_width(widget) / 2,
                                     gtk_widget_get_allocated_height(widget) / 2, &x, &y);
    int originX = 0;
    int originY = 0;
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &originX, &originY);
    const std::string command = "xdotool mousemove " + std::to_string(originX + x) + " " +
                                std::to_string(originY + y) + " sleep 0.2 click 1";
    return std::thread([command] { EXPECT_EQ(std::system(command.c_str()), 0) << command; });
}

// What the page timer saw while the confirmation window was up.
struct PageAttempts {
    std::string shownAccount;
    std::string shownAmount;
    bool moneyWritten = true;
    bool accountWritten = true;
    bool otherObjectWrote = true;
    bool callAnswered = true;
    bool otherObjectCallAnswered = true;
    std::optional<Value> moneyRead;
    std::optional<Value> otherObjectMoneyRead;
};

class GtkPageTimer : public TransferPage {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        TransferPage::SetUp();
        if (HasFatalFailure()) return;
        other_ = browser_->openPage(allowedPage());
        ASSERT_TRUE(other_);
    }
    void TearDown() override {
        other_.reset();
        TransferPage::TearDown();
    }

    // The page timer: pulls and reinserts the card while the countdown
    // runs, then tries its writes and calls once the confirmation window is
    // up, and clicks confirm.
    struct Timer {
        GtkPageTimer* test = nullptr;
        PageAttempts seen;
        int step = 0;  // 0 wait for countdown, 1 card out, 2 wait for confirmation, 3 done
        int ticks = 0;
        std::thread click;
    };
    static gboolean tick(gpointer data) {
        auto& timer = *static_cast<Timer*>(data);
        ++timer.ticks;
        switch (timer.step) {
            case 0:
                if (!shownWindow("DetectDlg")) return G_SOURCE_CONTINUE;
                pcscdouble::removeCard(kReader);
                timer.step = 1;
                timer.ticks = 0;
                return G_SOURCE_CONTINUE;
            case 1:
                if (timer.ticks < 15) return G_SOURCE_CONTINUE;  // 1.5 s out
                pcscdouble::insertCard(kReader, pcscdouble::fromCardsim(timer.test->card_));
                timer.step = 2;
                timer.ticks = 0;
                return G_SOURCE_CONTINUE;
            case 2: {
                GtkWidget* window = shownWindow("ConfirmDlg");
                // A few ticks after mapping, so the window is laid out.
                if (!window) timer.ticks = 0;
                if (!window || timer.ticks < 4) return G_SOURCE_CONTINUE;
                timer.test->interfere(timer.seen, window);
                timer.click = clickOn(findNamed(window, "btn1"));
                timer.step = 3;
                return G_SOURCE_REMOVE;
            }
        }
        return G_SOURCE_REMOVE;
    }

    void interfere(PageAttempts& seen, GtkWidget* window) {
        seen.shownAccount = textOf(window, "field8");
        seen.shownAmount = textOf(window, "field10");
        seen.moneyWritten = page_->set("money", Value("99999999999900"));
        seen.accountWritten = page_->set("ImprtAccnt", Value("6666555544443333"));
        seen.otherObjectWrote = other_->set("money", Value("99999999999900"));
        seen.callAnswered = page_->invoke("FiscListAccounts").has_value();
        seen.otherObjectCallAnswered = other_->invoke("GetCardStatus").has_value();
        seen.moneyRead = page_->get("money");
        seen.otherObjectMoneyRead = other_->get("money");
    }

    std::unique_ptr<host::Page> other_;
};

TEST_F(GtkPageTimer, WritesAndCallsDuringTheConfirmationWindowAreRefusedAndTheCardSignsWhatItShowed) {
    prepareTransfer();
    if (HasFatalFailure()) return;
    Timer timer;
    timer.test = this;
    g_timeout_add(100, &GtkPageTimer::tick, &timer);
    const std::optional<int32_t> result = page_->call("FiscCardTransfer");
    if (timer.click.joinable()) timer.click.join();
    ASSERT_EQ(timer.step, 3) << "the confirmation window did not come up";

    const PageAttempts& seen = timer.seen;
    EXPECT_EQ(seen.shownAccount, std::string("812/") + kOriginalAccount);
    EXPECT_EQ(seen.shownAmount, "12,345");
    EXPECT_FALSE(seen.moneyWritten);
    EXPECT_FALSE(seen.accountWritten);
    EXPECT_FALSE(seen.otherObjectWrote);
    EXPECT_FALSE(seen.callAnswered);
    EXPECT_FALSE(seen.otherObjectCallAnswered);
    ASSERT_TRUE(seen.moneyRead && seen.otherObjectMoneyRead);
    EXPECT_EQ(seen.moneyRead->asString(), "00000001234500");
    EXPECT_EQ(seen.otherObjectMoneyRead->asString(), "00000001234500");

    EXPECT_EQ(result, 0);
    EXPECT_EQ(lastSignedMessage(), originalTransferMessage());

    // With the method over, the page writes and calls again.
    EXPECT_TRUE(page_->set("money", Value("500")));
    EXPECT_TRUE(other_->invoke("GetCardStatus").has_value());
}

}  // namespace
}  // namespace webatm
