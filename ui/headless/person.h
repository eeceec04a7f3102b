// The scripted person of the headless toolkit: acts on the windows the
// plug-in opens (clicks, mouse movements, the card pulled and inserted
// again), presses "OK" on every alert, and keeps a record of every window
// and alert for tests. Time is virtual: the one-second timer and the
// pauses advance a clock instead of waiting.
//
// Without a script the person approves nothing: it presses "OK" on alerts,
// refuses every confirmation window (cancel) and never pulls the card.
//
// In a browser stand-in the person is configured from the environment:
//   WEBATM_PERSON           script, items separated by ';', one per window,
//                           taken in order for windows of that kind:
//                             confirm=move,decoy1,decoy2,confirm,cancel
//                             countdown=pull@3,insert@6
//                             countdown=pull@3,insert@6:/path/other.card
//                             countdown=never
//                             pin=123456           typed in the PIN window, then OK
//                             pin=111111/222222/222222  old PIN, new, new again
//                             pin=cancel           the PIN window's cancel
//                             pin=never            nothing (the window times out)
//   WEBATM_CARDSIM_CONTROL  Unix socket of the emulated card; the card hand
//                           pulls and inserts through it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/toolkit.h"
#include "ui/window_names.h"

namespace webatm::ui::headless {

// Window names the person recognises.
using ui::kConfirmWindow;
using ui::kCountdownWindow;
using ui::kPinWindow;

// What the person does to the card in the reader. Tests implement it over
// the PC/SC test double; SocketCardHand drives the emulated card.
class CardHand {
public:
    virtual ~CardHand() = default;
    virtual void pull() = 0;
    virtual void insert() = 0;                                     // the same card
    virtual void insertOther(const std::string& profile) = 0;      // another card
};

enum class ConfirmAction { ClickConfirm, ClickCancel, ClickDecoy1, ClickDecoy2, MoveMouse };

// What the person does in the next PIN window: types each text into the
// window's PIN fields in order (a key at a time; the field drops what is not
// a digit), then presses OK; or presses cancel; or does nothing at all.
struct PinScript {
    enum class End { Ok, Cancel, Nothing } end = End::Ok;
    std::vector<std::string> fields;
};

enum class CardMove { Pull, Insert, InsertOther };

// One move of the card, made just before the countdown's tick number
// `beforeTick` (tick 0 is the immediate first tick, tick n the one n seconds
// later).
struct CardStep {
    int beforeTick = 0;
    CardMove move = CardMove::Pull;
    std::string profile;  // for InsertOther
};

struct ControlRecord {
    enum class Kind { Text, Button, GroupBox, PinField } kind = Kind::Text;
    std::string name;
    Rect frame;
    std::string text;  // text, caption or box title
    std::string fontFamily;
    double fontPoints = 0;
    TextColor color = TextColor::Default;
    bool bezeled = true;
    bool drawsBackground = true;
    bool bordered = false;
    bool editable = true;
    bool selectable = true;
    bool enabled = true;
    bool grooveBorder = false;
    bool titleAtTop = false;
    std::size_t digitCount = 0;  // a PIN field: how many digits it holds (never which)
    std::size_t maxDigits = 0;
    bool focused = false;
};

// The controls of a window at one moment, in the order they were added.
using Snapshot = std::vector<ControlRecord>;

struct WindowRecord {
    std::string name;
    std::string title;
    WindowStyle style = WindowStyle::TitledOnly;
    Rect contentRect;
    bool acceptsMouseMoved = false;
    bool takesKeyboard = false;
    bool hidden = false;
    bool abandoned = false;       // the person gave up waiting (virtual hour)
    // Taken when the modal run begins and after every action and tick.
    std::vector<Snapshot> snapshots;
    // The first control of that name (the countdown's waiting line and its
    // later lead text are both "msg3") in one snapshot, or in the last one.
    const ControlRecord* find(const std::string& controlName, std::size_t snapshot) const;
    const ControlRecord* findLast(const std::string& controlName) const;
};

struct AlertRecord {
    std::string header;
    std::string body;
};

class Person {
public:
    // Scripts, each for the next window of its kind.
    void addConfirmScript(std::vector<ConfirmAction> actions);
    void addCountdownScript(std::vector<CardStep> steps);
    void addPinScript(PinScript script);
    void setCardHand(std::shared_ptr<CardHand> hand);
    // Reads WEBATM_PERSON and WEBATM_CARDSIM_CONTROL; false on a script it
    // cannot read (the person then stays unscripted).
    bool configureFromEnvironment();
    // Parses a WEBATM_PERSON script; false when it is malformed.
    bool loadScript(const std::string& script);

    const std::vector<WindowRecord>& windows() const { return windows_; }
    const std::vector<AlertRecord>& alerts() const { return alerts_; }
    // Forgets scripts, card hand and records.
    void reset();

    // Called by the headless backend.
    struct Backstage;

private:
    friend struct Backstage;
    std::vector<std::vector<ConfirmAction>> confirmScripts_;
    std::vector<std::vector<CardStep>> countdownScripts_;
    std::vector<PinScript> pinScripts_;
    std::shared_ptr<CardHand> hand_;
    std::vector<WindowRecord> windows_;
    std::vector<AlertRecord> alerts_;
};

// The person of the headless toolkit of this process.
Person& person();

// The virtual clock, in seconds since the process started.
double virtualNow();
// Timers not yet invalidated (a window that ended must leave none).
int activeTimerCount();

// Drives the emulated card through its control socket; after each move it
// waits in real time until the reader service can have seen it.
class SocketCardHand : public CardHand {
public:
    explicit SocketCardHand(std::string socketPath, double settleSeconds = 1.0);
    void pull() override;
    void insert() override;
    void insertOther(const std::string& profile) override;
    // Sends one command line; the reply line, or nullopt on failure.
    std::optional<std::string> command(const std::string& line);

private:
    void settle(bool wantPresent);
    std::string path_;
    double settleSeconds_;
};

}  // namespace webatm::ui::headless
