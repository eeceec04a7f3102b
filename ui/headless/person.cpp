#include "ui/headless/person.h"

#include <cstdlib>
#include <map>

#include "ui/headless/backstage.h"
#include "ui/headless/person_script.h"

namespace webatm::ui::headless {
namespace {

// What the person is doing in each window, by record index.
struct WindowPlan {
    std::vector<ConfirmAction> actions;
    std::size_t next = 0;
    bool refused = false;  // the unscripted refusal has been made
};

struct Stage {
    std::map<std::size_t, WindowPlan> plans;
    std::vector<CardStep> cardSteps;  // of the countdown window now open
    std::size_t nextCardStep = 0;
};

Stage& stage() {
    static Stage s;
    return s;
}

bool isConfirmWindow(const WindowRecord& w) { return w.name == kConfirmWindow; }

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
    if (snapshot >= snapshots.size()) return nullptr;
    for (const auto& c : snapshots[snapshot]) {
        if (c.name == controlName) return &c;
    }
    return nullptr;
}

const ControlRecord* WindowRecord::findLast(const std::string& controlName) const {
    return snapshots.empty() ? nullptr : find(controlName, snapshots.size() - 1);
}

void Person::addConfirmScript(std::vector<ConfirmAction> actions) {
    confirmScripts_.push_back(std::move(actions));
}

void Person::addCountdownScript(std::vector<CardStep> steps) {
    countdownScripts_.push_back(std::move(steps));
}

void Person::setCardHand(std::shared_ptr<CardHand> hand) { hand_ = std::move(hand); }

bool Person::loadScript(const std::string& script) {
    ParsedScript parsed;
    if (!parsePersonScript(script, parsed)) return false;
    for (auto& c : parsed.confirm) addConfirmScript(std::move(c));
    for (auto& c : parsed.countdown) addCountdownScript(std::move(c));
    return true;
}

bool Person::configureFromEnvironment() {
    if (const char* socket = std::getenv("WEBATM_CARDSIM_CONTROL"); socket && *socket) {
        setCardHand(std::make_shared<SocketCardHand>(socket));
    }
    const char* script = std::getenv("WEBATM_PERSON");
    return !script || loadScript(script);
}

void Person::reset() {
    confirmScripts_.clear();
    countdownScripts_.clear();
    hand_.reset();
    windows_.clear();
    alerts_.clear();
    stage() = Stage{};
}

Person& person() {
    static Person p;
    return p;
}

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
    if (isConfirmWindow(w) && !p.confirmScripts_.empty()) {
        plan.actions = std::move(p.confirmScripts_.front());
        p.confirmScripts_.erase(p.confirmScripts_.begin());
    }
    if (w.name == kCountdownWindow) {
        stage().cardSteps.clear();
        stage().nextCardStep = 0;
        if (!p.countdownScripts_.empty()) {
            stage().cardSteps = std::move(p.countdownScripts_.front());
            p.countdownScripts_.erase(p.countdownScripts_.begin());
        }
    }
    stage().plans[index] = std::move(plan);
}

std::optional<ConfirmAction> Person::Backstage::nextAction(Person& p, std::size_t index) {
    if (!isConfirmWindow(record(p, index))) return std::nullopt;
    WindowPlan& plan = stage().plans[index];
    if (plan.next < plan.actions.size()) return plan.actions[plan.next++];
    if (!plan.refused) {
        plan.refused = true;
        return ConfirmAction::ClickCancel;
    }
    return std::nullopt;
}

void Person::Backstage::beforeTick(Person& p, int tick) {
    Stage& s = stage();
    while (s.nextCardStep < s.cardSteps.size() && s.cardSteps[s.nextCardStep].beforeTick <= tick) {
        const CardStep& step = s.cardSteps[s.nextCardStep++];
        if (p.hand_) move(*p.hand_, step);
    }
}

void Person::Backstage::alertShown(Person& p, AlertRecord alert) {
    p.alerts_.push_back(std::move(alert));  // and presses "OK"
}

}  // namespace webatm::ui::headless
