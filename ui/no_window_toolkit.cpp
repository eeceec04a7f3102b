#include "ui/no_window_toolkit.h"

#include <chrono>
#include <thread>

#include "ui/polled_input_watch.h"

namespace webatm::ui {
namespace {

// Without a window there is no modal run to fire in; fire() still runs it.
class IdleTimer : public Timer {
public:
    explicit IdleTimer(std::function<void()> onTick) : onTick_(std::move(onTick)) {}
    void fire() override {
        if (valid_) onTick_();
    }
    void invalidate() override { valid_ = false; }
    bool isValid() const override { return valid_; }

private:
    std::function<void()> onTick_;
    bool valid_ = true;
};

class NoWindowToolkit : public PolledInputToolkit {
public:
    std::unique_ptr<Window> createWindow(const Rect&, WindowStyle, const std::string&) override { return nullptr; }
    // Never given a window: createWindow gave none.
    void runModal(Window&) override {}
    void stopModal(Window&) override {}
    void abortModal(Window&) override {}
    std::unique_ptr<Timer> scheduleRepeatingTimer(double, std::function<void()> onTick) override {
        return std::make_unique<IdleTimer>(std::move(onTick));
    }
    // Nowhere to show it; the caller's result says what happened.
    void alert(const std::string&, const std::string&) override {}
    void sleepSeconds(unsigned seconds) override { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }
};

}  // namespace

std::unique_ptr<Toolkit> createNoWindowToolkit() { return std::make_unique<NoWindowToolkit>(); }

}  // namespace webatm::ui
