// The support trace of one host session: every card exchange (command and
// answer), every request and answer of the host, every window with its
// outcome, one timestamped line each, the PIN, the PIN block and the key
// never in it (the card layer masks its commands, MessageMask the host's
// messages; the key never reaches either). Off unless asked for.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "card/exchange_trace.h"
#include "support_trace/message_mask.h"
#include "ui/window_trace.h"

namespace webatm::support {

class SupportTrace final : public ExchangeTraceSink, public ui::WindowTraceSink {
public:
    // Opens a new trace file in the folder (mode 0600); check isOpen().
    explicit SupportTrace(const std::string& folder);
    ~SupportTrace() override;
    SupportTrace(const SupportTrace&) = delete;
    SupportTrace& operator=(const SupportTrace&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }

    void request(std::string_view body);
    void answer(std::string_view message);
    void note(std::string_view text);
    void exchange(std::string_view command, std::string_view response, int32_t status) noexcept override;
    void window(std::string_view window, std::string_view outcome) noexcept override;

private:
    void line(std::string_view kind, std::string_view text) noexcept;

    std::FILE* file_ = nullptr;
    std::string path_;
    MessageMask mask_;
};

// The host's trace: started when the session's wish was set (taken once),
// or nullptr. The trace installs itself as the card's and windows' sink.
SupportTrace* startTraceIfWished();
SupportTrace* activeTrace();

}  // namespace webatm::support
