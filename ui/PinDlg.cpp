/*
 * Runs the modal window that collects one PIN, or an old PIN and a new one typed twice. runModal
 * creates the window, has build fill it and stays in the toolkit's modal loop, while the buttons,
 * Enter in a field and the one-second timer call btn_ok, btn_cancel and tick. These finish through
 * end, which records the first outcome and stops the loop; runModal then empties the fields and
 * returns that outcome. An object serves one run, since the countdown, the field count and the
 * ended flag are not set back.
 */
#include "ui/PinDlg.h"

#include <string>

#include "ui/labels.h"
#include "ui/window_names.h"

namespace webatm::ui {
namespace {

constexpr const char* kFont = "Arial";
constexpr double kFontPoints = 14;
constexpr double kHeadingPoints = 18;
constexpr const char* kVerifyTitle = "驗證晶片卡密碼";
constexpr const char* kChangeTitle = "變更晶片卡密碼";
constexpr const char* kSiteLabel = "網站：";
constexpr const char* kPinLabel = "晶片卡密碼";
constexpr const char* kOldPinLabel = "原密碼";
constexpr const char* kNewPinLabel = "新密碼";
constexpr const char* kAgainLabel = "再次輸入新密碼";
constexpr const char* kOkCaption = "確定";
constexpr const char* kCancelCaption = "取消";
constexpr const char* kNewPinsDiffer = "兩次輸入的新密碼不一致，請重新輸入";

constexpr double kWidth = 440;
constexpr double kFieldTop = 190;  // the first field's y; each next one 40 lower
constexpr double kFieldStep = 40;

std::string lengthRule(std::size_t minDigits, std::size_t maxDigits) {
    return "請輸入 " + std::to_string(minDigits) + " 至 " + std::to_string(maxDigits) + " 位數字";
}

std::string remainingText(int seconds) { return "剩餘 " + std::to_string(seconds) + " 秒"; }

TextControl& addLine(Window& window, const char* name, const Rect& frame, const std::string& text,
                     double points = kFontPoints) {
    TextControl& t = addLabel(window, name, frame, text, kFont, points);
    t.setDrawsBackground(false);
    t.setSelectable(false);
    return t;
}

}  // namespace

// The cap on maxDigits is applied here once, so the rule text, the limit of each field and the
// length check all use the same number. A null host becomes an empty string, since build appends
// it to the site label.
PinDlg::PinDlg(PinQuestion question, const char* host, std::size_t minDigits, std::size_t maxDigits)
    : question_(question),
      host_(host ? host : ""),
      minDigits_(minDigits),
      maxDigits_(maxDigits < kMaxPinDigits ? maxDigits : kMaxPinDigits) {}

// fields_ has three slots and the index is not checked here, so build may add three fields at
// most. The order of the calls fixes the meaning: btn_ok reads slot 0 as the PIN or old PIN, slots
// 1 and 2 as the new one.
PinField& PinDlg::addField(const char* name, const char* label, double y) {
    addLine(*window_, (std::string(name) + "Label").c_str(), {20, y, 150, 24}, label);
    PinField& field = window_->addPinField({180, y - 4, 200, 30});
    field.setName(name);
    field.setMaxDigits(maxDigits_);
    field.setActivateHandler([this] { btn_ok(); });
    fields_[fieldCount_++] = &field;
    return field;
}

void PinDlg::build() {
    const bool change = question_ == PinQuestion::Change;
    // Must equal the height runModal gives the window, because the lines are placed downwards from
    // the top edge while the buttons and the clock sit at fixed heights above the bottom.
    const double height = change ? 350 : 270;
    const double top = height - 40;
    addLine(*window_, "site", {20, top, kWidth - 40, 24}, std::string(kSiteLabel) + host_);
    addLine(*window_, "question", {20, top - 36, kWidth - 40, 28}, change ? kChangeTitle : kVerifyTitle,
            kHeadingPoints);
    addLine(*window_, "rule", {20, top - 66, kWidth - 40, 24}, lengthRule(minDigits_, maxDigits_));
    const double first = top - 110;
    if (change) {
        addField(kPinFieldNames[0], kOldPinLabel, first);
        addField(kPinFieldNames[1], kNewPinLabel, first - kFieldStep);
        addField(kPinFieldNames[2], kAgainLabel, first - 2 * kFieldStep);
    } else {
        addField(kPinFieldNames[0], kPinLabel, first);
    }
    // Needs the fields added first. A change has its first field at 350 - 40 - 110 = 200 and its
    // third at 200 - 2 * 40 = 120; a verification has its only one at 270 - 40 - 110 = 120. The
    // message thus lands at 80 in both layouts.
    const double below = first - static_cast<double>(fieldCount_ - 1) * kFieldStep;
    message_ = &addLine(*window_, "message", {20, below - 40, kWidth - 40, 24}, "");
    message_->setTextColor(TextColor::Red);
    clock_ = &addLine(*window_, "remaining", {20, 20, 120, 24}, remainingText(remaining_));

    Button& ok = window_->addButton({kWidth - 240, 16, 100, 34});
    ok.setName(kPinOkButton);
    ok.setTitle(kOkCaption);
    ok.setHandler([this] { btn_ok(); });
    Button& cancel = window_->addButton({kWidth - 124, 16, 100, 34});
    cancel.setName(kPinCancelButton);
    cancel.setTitle(kCancelCaption);
    cancel.setHandler([this] { btn_cancel(); });
    fields_[0]->focus();
}

PinWindowEnd PinDlg::runModal() {
    Toolkit& kit = toolkit();
    const double height = question_ == PinQuestion::Change ? 350 : 270;
    window_ = kit.createWindow({300, 300, kWidth, height}, WindowStyle::TitledOnly,
                               question_ == PinQuestion::Change ? kChangeTitle : kVerifyTitle);
    if (!window_) return PinWindowEnd::CannotOpen;
    window_->setName(kPinWindow);
    window_->takeKeyboard();
    build();
    // Started after build, since tick writes to clock_.
    timer_ = kit.scheduleRepeatingTimer(1.0, [this] { tick(); });
    kit.runModal(*window_);
    timer_->invalidate();
    window_->hide();
    wipeFields();
    if (end_ != PinWindowEnd::Entered) {
        pin_.wipe();
        newPin_.wipe();
    }
    return end_;
}

void PinDlg::end(PinWindowEnd how) {
    // The first outcome wins: a click or tick that arrives after the end cannot turn Entered into
    // Cancelled or TimedOut.
    if (ended_) return;
    ended_ = true;
    end_ = how;
    if (timer_) timer_->invalidate();
    toolkit().stopModal(*window_);
}

// Looks only at the counts, so the digits stay in the fields for correction. Both bounds are
// allowed: with 6 to 12, a field of 6 or 12 passes and one of 5 gets the rule as message and the
// focus.
bool PinDlg::lengthsAllowed() {
    for (std::size_t i = 0; i < fieldCount_; ++i) {
        const std::size_t n = fields_[i]->digitCount();
        if (n < minDigits_ || n > maxDigits_) {
            say(lengthRule(minDigits_, maxDigits_));
            fields_[i]->focus();
            return false;
        }
    }
    return true;
}

void PinDlg::say(const std::string& text) { message_->setText(text); }

void PinDlg::wipeFields() {
    PinDigits scratch;
    for (std::size_t i = 0; i < fieldCount_; ++i) scratch.takeFrom(*fields_[i]);
}

// Taking the digits empties a field, so the lengths are checked before the first one is taken.
void PinDlg::btn_ok() {
    if (ended_ || !lengthsAllowed()) return;
    pin_.takeFrom(*fields_[0]);
    if (question_ == PinQuestion::Change) {
        PinDigits again;
        newPin_.takeFrom(*fields_[1]);
        again.takeFrom(*fields_[2]);
        // On a mismatch the window stays open and the countdown runs on; the person starts over at
        // the first field.
        if (!newPin_.sameAs(again)) {
            // Both new ones again; the old one too, so no field keeps a PIN
            // the person cannot see.
            pin_.wipe();
            newPin_.wipe();
            say(kNewPinsDiffer);
            fields_[0]->focus();
            return;
        }
    }
    end(PinWindowEnd::Entered);
}

void PinDlg::btn_cancel() { end(PinWindowEnd::Cancelled); }

// Typing does not extend the time. From 60, the sixtieth tick shows 0 and ends the run as
// TimedOut.
void PinDlg::tick() {
    if (ended_) return;
    remaining_ -= 1;
    clock_->setText(remainingText(remaining_));
    if (remaining_ <= 0) end(PinWindowEnd::TimedOut);
}

}  // namespace webatm::ui
