/*
 * Turns queued scripts into actions on windows. When a window is named, the front script of its
 * kind is taken off its queue and becomes a plan stored under the window's record index.
 * nextAction then hands out that plan one action at a time, while beforeTick plays the card moves
 * of a countdown. Plans and card steps live in one process-wide Stage outside Person, so the two
 * must be reset together. A window has to be recorded by windowCreated before windowNamed can
 * choose its plan.
 */
#include "ui/headless/person.h"

#include <cstdlib>
#include <map>

#include "ui/headless/backstage.h"
#include "ui/headless/person_script.h"

namespace webatm::ui::headless {
namespace {

// What the person is doing in each window, by record index.
struct WindowPlan {
    std::vector<WindowAction> actions;
    // Index of the next action to hand out; once it equals actions.size() the script is done.
    std::size_t next = 0;
    bool refused = false;  // the unscripted refusal has been made
};

struct Stage {
    // Read with operator[], so a window that was never given a plan gets an empty one.
    std::map<std::size_t, WindowPlan> plans;
    std::vector<CardStep> cardSteps;  // of the countdown window now open
    std::size_t nextCardStep = 0;
};

Stage& stage() {
    static Stage s;
    return s;
}

bool isConfirmWindow(const WindowRecord& w) { return w.name == kConfirmWindow; }
bool isPinWindow(const WindowRecord& w) { return w.name == kPinWindow; }

WindowAction click(const char* control) { return {WindowAction::Kind::Click, control, {}}; }

WindowAction fromConfirm(ConfirmAction action) {
    // A mouse movement has no control, so it must be handled before controlNameFor, which has only
    // an empty name for it.
    if (action == ConfirmAction::MoveMouse) return {WindowAction::Kind::MoveMouse, {}, {}};
    return click(controlNameFor(action));
}

// Each text into its field, then OK; or cancel at once; or nothing.
std::vector<WindowAction> fromPin(const PinScript& script) {
    std::vector<WindowAction> actions;
    if (script.end == PinScript::End::Cancel) actions.push_back(click(kPinCancelButton));
    // Only an Ok script gets past this line: Cancel returns its single click, Nothing an empty
    // list.
    if (script.end != PinScript::End::Ok) return actions;
    // Texts beyond the known field names are dropped. Three texts for three fields give four
    // actions: three Type, then the OK click.
    for (std::size_t i = 0; i < script.fields.size() && i < std::size(kPinFieldNames); ++i) {
        actions.push_back({WindowAction::Kind::Type, kPinFieldNames[i], script.fields[i]});
    }
    actions.push_back(click(kPinOkButton));
    return actions;
}

void move(CardHand& hand, const CardStep& step) {
    switch (step.move) {
        case CardMove::Pull: hand.pull(); break;
        case CardMove::Insert: hand.insert(); break;
        case CardMove::InsertOther: hand.insertOther(step.profile); break;
    }
}

}  // namespace

const char* controlNameFor(ConfirmAction action) {
    switch (action) {
        case ConfirmAction::ClickConfirm: return "btn1";
        case ConfirmAction::ClickDecoy2: return "btn2";
        case ConfirmAction::ClickCancel: return "btn3";
        case ConfirmAction::ClickDecoy1: return "decoy1";
        case ConfirmAction::MoveMouse: break;
    }
    return "";
}

const ControlRecord* WindowRecord::find(const std::string& controlName, std::size_t snapshot) const {
    // The result points into the stored snapshot, so it must not be kept beyond a reset of the
    // person.
    if (snapshot >= snapshots.size()) return nullptr;
    for (const auto& c : snapshots[snapshot]) {
        if (c.name == controlName) return &c;
    }
    return nullptr;
}

const ControlRecord* WindowRecord::findLast(const std::string& controlName) const {
    // On an empty list size() - 1 would wrap round, hence the check first.
    return snapshots.empty() ? nullptr : find(controlName, snapshots.size() - 1);
}

void Person::addConfirmScript(std::vector<ConfirmAction> actions) {
    confirmScripts_.push_back(std::move(actions));
}

void Person::addCountdownScript(std::vector<CardStep> steps) {
    countdownScripts_.push_back(std::move(steps));
}

void Person::addPinScript(PinScript script) { pinScripts_.push_back(std::move(script)); }

void Person::setCardHand(std::shared_ptr<CardHand> hand) { hand_ = std::move(hand); }

bool Person::loadScript(const std::string& script) {
    ParsedScript parsed;
    // Parsing into a local first means a malformed script queues nothing, even when its early
    // items were readable. A good one is added behind the scripts already queued.
    if (!parsePersonScript(script, parsed)) return false;
    for (auto& c : parsed.confirm) addConfirmScript(std::move(c));
    for (auto& c : parsed.countdown) addCountdownScript(std::move(c));
    for (auto& c : parsed.pin) addPinScript(std::move(c));
    return true;
}

bool Person::configureFromEnvironment() {
    // An empty variable counts as unset and leaves the present card hand in place.
    if (const char* socket = std::getenv("WEBATM_CARDSIM_CONTROL"); socket && *socket) {
        setCardHand(std::make_shared<SocketCardHand>(socket));
    }
    const char* script = std::getenv("WEBATM_PERSON");
    // An unset script is a success, as is an empty one, which parses to no items.
    return !script || loadScript(script);
}

void Person::reset() {
    confirmScripts_.clear();
    countdownScripts_.clear();
    pinScripts_.clear();
    hand_.reset();
    windows_.clear();
    alerts_.clear();
    // Record indexes start again at 0 after a reset, so an old plan left here would be found by a
    // new window with the same index.
    stage() = Stage{};
}

Person& person() {
    static Person p;
    return p;
}

// Gives back an index, not a reference, because a later push_back may move the records.
std::size_t Person::Backstage::windowCreated(Person& p, WindowRecord record) {
    p.windows_.push_back(std::move(record));
    return p.windows_.size() - 1;
}

WindowRecord& Person::Backstage::record(Person& p, std::size_t index) {
    // A test that reset the person while a window still lived gets a
    // scratch record instead of a dangling one.
    static WindowRecord scratch;
    return index < p.windows_.size() ? p.windows_[index] : scratch;
}

void Person::Backstage::windowNamed(Person& p, std::size_t index) {
    WindowRecord& w = record(p, index);
    WindowPlan plan;
    // Each script serves one window. With the queue empty the plan stays empty, and nextAction
    // goes straight to the refusal.
    if (isConfirmWindow(w) && !p.confirmScripts_.empty()) {
        for (ConfirmAction a : p.confirmScripts_.front()) plan.actions.push_back(fromConfirm(a));
        p.confirmScripts_.erase(p.confirmScripts_.begin());
    }
    if (isPinWindow(w) && !p.pinScripts_.empty()) {
        // Doing nothing, the person also leaves the window to its time-out.
        plan.refused = p.pinScripts_.front().end == PinScript::End::Nothing;
        plan.actions = fromPin(p.pinScripts_.front());
        p.pinScripts_.erase(p.pinScripts_.begin());
    }
    if (w.name == kCountdownWindow) {
        // Cleared even when no script follows, or this countdown would go on with the steps of the
        // one before.
        stage().cardSteps.clear();
        stage().nextCardStep = 0;
        if (!p.countdownScripts_.empty()) {
            stage().cardSteps = std::move(p.countdownScripts_.front());
            p.countdownScripts_.erase(p.countdownScripts_.begin());
        }
    }
    stage().plans[index] = std::move(plan);
}

// Once its script is done (or without one) the person refuses the window
// with its cancel button, once.
std::optional<WindowAction> Person::Backstage::nextAction(Person& p, std::size_t index) {
    const WindowRecord& w = record(p, index);
    // Other windows, the countdown among them, get no action here; card moves come from
    // beforeTick.
    if (!isConfirmWindow(w) && !isPinWindow(w)) return std::nullopt;
    WindowPlan& plan = stage().plans[index];
    // For the script "move,confirm", successive calls give a mouse movement, a click on btn1, the
    // refusing click on btn3, then nothing.
    if (plan.next < plan.actions.size()) return plan.actions[plan.next++];
    if (!plan.refused) {
        plan.refused = true;
        return click(isPinWindow(w) ? kPinCancelButton : controlNameFor(ConfirmAction::ClickCancel));
    }
    return std::nullopt;
}

void Person::Backstage::beforeTick(Person& p, int tick) {
    Stage& s = stage();
    // Plays every step that is due, so several may share a tick and a skipped tick is caught up.
    // With pull@3,insert@6, ticks 0 to 2 do nothing, 3 pulls and 6 inserts. The loop stops at the
    // first step not yet due, so the steps must be in tick order.
    while (s.nextCardStep < s.cardSteps.size() && s.cardSteps[s.nextCardStep].beforeTick <= tick) {
        const CardStep& step = s.cardSteps[s.nextCardStep++];
        // Without a card hand the step is still used up, with no effect.
        if (p.hand_) move(*p.hand_, step);
    }
}

void Person::Backstage::alertShown(Person& p, AlertRecord alert) {
    p.alerts_.push_back(std::move(alert));  // and presses "OK"
}

}  // namespace webatm::ui::headless
