/*
 * Runs the toolkit's windows without a display: controls store what they are told in records, and
 * a simulated person supplies the clicks, mouse moves and keys. runModal drives it all, each step
 * serving ready descriptors, then carrying out one action or, failing that, moving the virtual
 * clock to the earliest timer and firing it. Handlers run inside that loop and end it through
 * stopModal, which only sets a flag. Person, clock and timer list are shared, so a timer belongs
 * to no window and fires in whichever run is active.
 */
#include "ui/headless/headless_toolkit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/headless/backstage.h"
#include "ui/headless/virtual_clock.h"
#include "ui/polled_input_watch.h"

namespace webatm::ui::headless {
namespace {

using Backstage = Person::Backstage;

// A control's record and, for a button, its handler.
struct Recorded {
    // The window owns its controls through this base, so deleting them needs a virtual destructor.
    virtual ~Recorded() = default;
    ControlRecord rec;
    std::function<void()> onClick;
};

// One object with two faces: the caller gets it as Interface, the window keeps it as Recorded to
// read its record and run its handler.
template <class Interface>
class RecordedControl : public Interface, public Recorded {
public:
    RecordedControl(ControlRecord::Kind kind, const Rect& frame) {
        rec.kind = kind;
        rec.frame = frame;
    }
    void setName(const std::string& name) override { rec.name = name; }
    void setEnabled(bool on) override { rec.enabled = on; }
};

class HeadlessText : public RecordedControl<TextControl> {
public:
    explicit HeadlessText(const Rect& frame) : RecordedControl(ControlRecord::Kind::Text, frame) {}
    void setText(const std::string& text) override { rec.text = text; }
    void setFont(const std::string& family, double points) override {
        rec.fontFamily = family;
        rec.fontPoints = points;
    }
    void setTextColor(TextColor color) override { rec.color = color; }
    void setBezeled(bool on) override { rec.bezeled = on; }
    void setDrawsBackground(bool on) override { rec.drawsBackground = on; }
    void setBordered(bool on) override { rec.bordered = on; }
    void setEditable(bool on) override { rec.editable = on; }
    void setSelectable(bool on) override { rec.selectable = on; }
};

class HeadlessButton : public RecordedControl<Button> {
public:
    explicit HeadlessButton(const Rect& frame) : RecordedControl(ControlRecord::Kind::Button, frame) {}
    void setTitle(const std::string& caption) override { rec.text = caption; }
    void setFrame(const Rect& frame) override { rec.frame = frame; }
    void setHandler(std::function<void()> handler) override { onClick = std::move(handler); }
};

class HeadlessBox : public RecordedControl<GroupBox> {
public:
    explicit HeadlessBox(const Rect& frame) : RecordedControl(ControlRecord::Kind::GroupBox, frame) {
        rec.text = "Title";  // the toolkit's default box title until set
    }
    void setGrooveBorder() override { rec.grooveBorder = true; }
    void setTitlePositionTop() override { rec.titleAtTop = true; }
    void setTitle(const std::string& title) override { rec.text = title; }
};

// The digits live in the field's own fixed buffer, wiped whenever they
// leave it; the record shows only how many there are.
class HeadlessPinField : public RecordedControl<PinField> {
public:
    explicit HeadlessPinField(const Rect& frame) : RecordedControl(ControlRecord::Kind::PinField, frame) {}
    ~HeadlessPinField() override { wipe(); }
    // The cap keeps type() inside digits_: a request for 40 is stored as 32.
    void setMaxDigits(std::size_t maxDigits) override { rec.maxDigits = std::min(maxDigits, sizeof digits_); }
    void setActivateHandler(std::function<void()> onEnter) override { onClick = std::move(onEnter); }
    void focus() override { rec.focused = true; }
    std::size_t digitCount() const override { return count_; }
    // Wipes everything, also what did not fit: with 6 digits typed and a capacity of 4, the caller
    // gets 4 and the other 2 are gone. No terminating zero is written; the length is the return
    // value, 0 when called again before more typing.
    std::size_t takeDigits(char* out, std::size_t capacity) override {
        const std::size_t n = std::min(count_, capacity);
        std::memcpy(out, digits_, n);
        wipe();
        return n;
    }
    // One key at a time, as a person types: a key that is no digit, or one
    // past the longest PIN, is dropped.
    void type(const std::string& keys) {
        for (char key : keys) {
            // With a limit of 4, "12a345" leaves 1234. Digits are appended, so a second call
            // continues where the first stopped.
            if (key >= '0' && key <= '9' && count_ < rec.maxDigits) digits_[count_++] = key;
        }
        rec.digitCount = count_;
    }

private:
    void wipe() {
        // A plain memset could be optimised away, as nothing reads the buffer after the
        // destructor's wipe.
        explicit_bzero(digits_, sizeof digits_);
        count_ = 0;
        rec.digitCount = 0;
    }
    char digits_[32] = {};
    std::size_t count_ = 0;
};

// Holds its record's index and looks the record up at each use, so it does not depend on where the
// person stores it.
class HeadlessWindow : public Window {
public:
    explicit HeadlessWindow(std::size_t recordIndex) : index_(recordIndex) {}

    void setName(const std::string& name) override {
        record().name = name;
        // Comes after the name is stored, as this call passes only the index.
        Backstage::windowNamed(person(), index_);
    }
    TextControl& addTextControl(const Rect& frame) override { return add<HeadlessText>(frame); }
    Button& addButton(const Rect& frame) override { return add<HeadlessButton>(frame); }
    GroupBox& addGroupBox(const Rect& frame) override { return add<HeadlessBox>(frame); }
    PinField& addPinField(const Rect& frame) override { return add<HeadlessPinField>(frame); }
    void takeKeyboard() override { record().takesKeyboard = true; }
    void setMouseMovedHandler(std::function<void()> onMove) override { onMove_ = std::move(onMove); }
    void setAcceptsMouseMovedEvents(bool on) override { record().acceptsMouseMoved = on; }
    void hide() override { record().hidden = true; }

    WindowRecord& record() { return Backstage::record(person(), index_); }
    std::size_t index() const { return index_; }

    void snapshot() {
        Snapshot now;
        // Records are copied, so later changes to a control leave earlier snapshots as they were.
        for (const auto& c : controls_) now.push_back(c->rec);
        record().snapshots.push_back(std::move(now));
    }

    // A click lands on the topmost enabled button of that name.
    void click(const std::string& controlName) {
        // Backwards, because a control added later lies on top.
        for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
            Recorded& c = **it;
            if (c.rec.kind == ControlRecord::Kind::Button && c.rec.name == controlName) {
                // A disabled button swallows the click: the search ends here, and no button of the
                // same name beneath it is tried. Returning at once also matters because the
                // handler may add controls, which can invalidate the iterator.
                if (c.rec.enabled && c.onClick) c.onClick();
                return;
            }
        }
    }
    void type(const std::string& controlName, const std::string& keys) {
        for (auto& c : controls_) {
            if (c->rec.kind == ControlRecord::Kind::PinField && c->rec.name == controlName) {
                // The cast holds because HeadlessPinField alone sets this kind.
                static_cast<HeadlessPinField&>(*c).type(keys);
                return;
            }
        }
    }
    void moveMouse() {
        if (record().acceptsMouseMoved && onMove_) onMove_();
    }

    bool endRequested = false;

private:
    template <class C>
    C& add(const Rect& frame) {
        auto control = std::make_unique<C>(frame);
        C& ref = *control;
        // The list holds pointers, so the returned reference stays valid while the list grows,
        // until the window is destroyed.
        controls_.push_back(std::move(control));
        return ref;
    }

    std::size_t index_;
    std::vector<std::unique_ptr<Recorded>> controls_;
    std::function<void()> onMove_;
};

class HeadlessTimer : public Timer {
public:
    HeadlessTimer(double interval, std::function<void()> onTick)
        : interval_(interval), deadline_(virtualNow() + interval), onTick_(std::move(onTick)) {
        // The registry keeps a bare pointer; the destructor must remove it, or earliestTimer()
        // would read a dead timer.
        timerRegistry().push_back(this);
    }
    ~HeadlessTimer() override { std::erase(timerRegistry(), this); }

    void fire() override {
        if (!valid_) return;
        // Gets the number of ticks already made, 0 before the first, so due card moves happen
        // before onTick_ runs. A direct call to fire() counts as a tick too but leaves the
        // deadline alone.
        Backstage::beforeTick(person(), ticks_);
        ++ticks_;
        onTick_();
    }
    void invalidate() override { valid_ = false; }
    bool isValid() const override { return valid_; }

    double deadline() const { return deadline_; }
    // A firing of the run loop at the deadline; the next one an interval on.
    void fireOnSchedule() {
        // Counted from the old deadline, not the clock, so ticks do not drift: made at 10 with
        // interval 1, it is due at 11, 12, 13. Moved on before the handler runs, so a modal run
        // nested in it does not find the same deadline again.
        deadline_ += interval_;
        fire();
    }

private:
    double interval_;
    double deadline_;
    std::function<void()> onTick_;
    bool valid_ = true;
    int ticks_ = 0;
};

// The valid timer due first, or null if there is none. On equal deadlines the one earlier in the
// registry wins; invalidated timers stay listed until destroyed and are skipped.
HeadlessTimer* earliestTimer() {
    HeadlessTimer* earliest = nullptr;
    for (Timer* t : timerRegistry()) {
        auto* h = static_cast<HeadlessTimer*>(t);
        if (h->isValid() && (!earliest || h->deadline() < earliest->deadline())) earliest = h;
    }
    return earliest;
}

class HeadlessToolkit : public PolledInputToolkit {
public:
    std::unique_ptr<Window> createWindow(const Rect& contentRect, WindowStyle style,
                                         const std::string& title) override {
        WindowRecord rec;
        rec.title = title;
        rec.style = style;
        rec.contentRect = contentRect;
        return std::make_unique<HeadlessWindow>(Backstage::windowCreated(person(), std::move(rec)));
    }

    void runModal(Window& w) override {
        auto& window = static_cast<HeadlessWindow&>(w);
        window.record().hidden = false;
        window.snapshot();
        const double start = virtualNow();
        // If stopModal came before the run, the body is skipped and only the opening snapshot is
        // taken.
        while (!window.endRequested && !ending()) {
            serveReadyInput(0);
            // A descriptor's handler may just have ended the run; without this check the person
            // would still act in the window.
            if (window.endRequested || ending()) break;
            // Actions go before timers, so the clock stands still while the person has something
            // to do.
            if (auto action = Backstage::nextAction(person(), window.index())) {
                switch (action->kind) {
                    case WindowAction::Kind::MoveMouse: window.moveMouse(); break;
                    case WindowAction::Kind::Click: window.click(action->control); break;
                    case WindowAction::Kind::Type: window.type(action->control, action->text); break;
                }
            } else if (HeadlessTimer* t = earliestTimer();
                       t && t->deadline() - start <= kPatienceSeconds) {
                // The clock moves first, so the handler sees the deadline as the present time.
                advanceClockTo(t->deadline());
                t->fireOnSchedule();
            } else {
                // No valid timer is left, or the next is due more than kPatienceSeconds after this
                // run began. Without this exit a window nobody answers would keep the loop going
                // for ever.
                window.record().abandoned = true;
                break;
            }
            window.snapshot();
        }
        // Cleared so that the window can be run again; a leftover request would end the next run
        // at once.
        window.endRequested = false;
    }

    void stopModal(Window& w) override { static_cast<HeadlessWindow&>(w).endRequested = true; }
    void abortModal(Window& w) override { stopModal(w); }

    std::unique_ptr<Timer> scheduleRepeatingTimer(double interval, std::function<void()> onTick) override {
        return std::make_unique<HeadlessTimer>(interval, std::move(onTick));
    }

    void alert(const std::string& header, const std::string& body) override {
        if (ending()) return;
        Backstage::alertShown(person(), AlertRecord{header, body});
    }

    // Fires no timer itself: deadlines passed here are caught up one by one in a later step of a
    // modal run.
    void sleepSeconds(unsigned seconds) override { advanceClockTo(virtualNow() + seconds); }
};

}  // namespace

std::unique_ptr<Toolkit> createHeadlessToolkit() {
    person().configureFromEnvironment();
    return std::make_unique<HeadlessToolkit>();
}

}  // namespace webatm::ui::headless
