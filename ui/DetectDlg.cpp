#include "ui/DetectDlg.h"

#include <string>

#include "ui/labels.h"
#include "ui/window_names.h"
#include "ui/window_trace.h"

namespace webatm::ui {
namespace {

constexpr unsigned long kStateUnaware = 0;
constexpr int kNoCard = 1;
constexpr int kCardPresent = 0;
constexpr int kNoReading = 9;
constexpr int kPassed = 2000;
constexpr int kWatchFailed = 2001;
constexpr int kTimedOut = 2002;

constexpr const char* kFont = "Arial";
constexpr double kFontPoints = 18;
constexpr const char* kWaitingText = "進行卡片抽拔動作前，請確認卡片已正確放置於讀卡機內！";
constexpr const char* kLeadText = "請於倒數";
constexpr const char* kTrailText = "秒內將晶片卡拔出，再插入讀卡機，以完成交易";
// Not drawn on a borderless window, but a person's window list and the
// window manager name it by this.
constexpr const char* kWindowTitle = "晶片卡拔插確認";

TextControl& addLine(Window& window, const char* name, const Rect& frame, const std::string& text) {
    return addLabel(window, name, frame, text, kFont, kFontPoints);
}

}  // namespace

int DetectDlg::CheckCardInsert() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    ReaderState.reader = baReaderName ? *baReaderName : nullptr;
    ReaderState.userData = nullptr;
    ReaderState.currentState = kStateUnaware;
    if (!query_ || query_(hContext, ReaderState) != 0) {
        retcode = kWatchFailed;
        endWindow();
        return kNoCard;
    }
    ReaderState.currentState = ReaderState.eventState;
    return (ReaderState.eventState & kReaderStatePresent) ? kCardPresent : kNoCard;
}

void DetectDlg::endWindow() {
    ended = true;
    if (timer5) timer5->invalidate();
    if (window) toolkit().abortModal(*window);
}

void DetectDlg::buildPanel() {
    TextControl& panel = window->addTextControl({10, 30, 550, 100});
    panel.setName("panel");
    panel.setFont(kFont, kFontPoints);
    panel.setText("");
    panel.setBezeled(false);
    panel.setBordered(true);
    panel.setEditable(false);
}

void DetectDlg::showWaitingLayout() {
    msg3 = &addLine(*window, "msg3", {50, 70, 450, 20}, kWaitingText);
}

// Layout A stands at (30, 70) on the panel's middle; layout B 10 points
// further left and 50 lower, with no background on any of its texts.
void DetectDlg::showCountdownLayout(double x, double y, bool drawsBackground) {
    msg3 = &addLine(*window, "msg3", {x, y, 80, 20}, kLeadText);
    msg4 = &addLine(*window, "msg4", {x + 85, y, 30, 20}, std::to_string(tid));
    msg4->setTextColor(TextColor::Red);
    msg4->setDrawsBackground(false);
    msg5 = &addLine(*window, "msg5", {x + 115, y, 400, 20}, kTrailText);
    if (!drawsBackground) {
        msg3->setDrawsBackground(false);
        msg5->setDrawsBackground(false);
    }
}

int DetectDlg::runModal() {
    tid = 15;
    timer = 15;
    timer1 = 0;
    retcode = kTimedOut;
    CheckCardInsertStatus[0] = CheckCardInsertStatus[1] = CheckCardInsertStatus[2] = kNoReading;
    CheckCardInsertStatus[0] = CheckCardInsert();

    Toolkit& kit = toolkit();
    window = kit.createWindow({0, 0, 570, 350}, WindowStyle::Borderless, kWindowTitle);
    if (!window) {
        traceWindow(kCountdownWindow, kCountdownCannotOpen);
        return kCountdownCannotOpen;
    }
    window->setName(kCountdownWindow);
    buildPanel();
    if (CheckCardInsertStatus[0] == kNoCard) {
        showWaitingLayout();
    } else {
        showCountdownLayout(30, 70, true);
    }

    if (ended) {
        // The very first query failed: the run ends as soon as it begins.
        kit.abortModal(*window);
    } else {
        timer5 = kit.scheduleRepeatingTimer(1.0, [this] { checkThem(); });
        timer5->fire();
    }
    kit.runModal(*window);
    window->hide();
    traceWindow(kCountdownWindow, retcode);
    return retcode;
}

void DetectDlg::checkThem() {
    if (CheckCardInsertStatus[0] != kCardPresent) {
        beginCountdown();
    } else {
        countDown();
    }
}

// Waiting phase: the countdown starts once the card is seen, on the next tick.
void DetectDlg::beginCountdown() {
    if (CheckCardInsert() == kNoCard) return;
    CheckCardInsertStatus[timer1] = kCardPresent;
    msg3->setText(std::string(41, ' '));
    showCountdownLayout(20, 20, false);
}

void DetectDlg::countDown() {
    timer = timer - 1;
    if (timer <= 0) {
        retcode = kTimedOut;
        endWindow();  // the tick goes on: a re-insertion on this tick still counts
    }
    const int q = CheckCardInsert();
    if (retcode == kWatchFailed) return;
    msg4->setText(std::to_string(timer));
    if (q == CheckCardInsertStatus[timer1]) return;
    timer1 = timer1 + 1;
    CheckCardInsertStatus[timer1] = q;
    if (timer1 == 2) {
        retcode = kPassed;
        endWindow();
    }
}

}  // namespace webatm::ui
