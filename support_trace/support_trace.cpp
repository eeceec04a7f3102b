/*
 * Writes the trace of a session, one line per event. startTraceIfWished creates the single trace
 * of the process, keeps it in a static owner and hands its address to the card layer and the
 * windows, which then report through exchange and window. Requests and answers pass through the
 * mask first. Each entry ends in line(), which does nothing without an open file.
 */
#include "support_trace/support_trace.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>
#include <memory>

#include "support_trace/trace_folder.h"

namespace webatm::support {
namespace {

std::unique_ptr<SupportTrace>& theTrace() {
    static std::unique_ptr<SupportTrace> trace;
    return trace;
}

std::string timestamp(const char* format) {
    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    char millis[24];
    // Padded to three digits: 45678 microseconds give ".045".
    std::snprintf(millis, sizeof millis, ".%03ld", static_cast<long>(now.tv_usec / 1000));
    return std::string(text) + millis;
}

}  // namespace

SupportTrace::SupportTrace(const std::string& folder) {
    if (!prepareTraceFolder(folder)) return;
    path_ = folder + "/trace-" + timestamp("%Y%m%d-%H%M%S") + "-" + std::to_string(::getpid()) + ".log";
    // O_EXCL makes the open fail rather than write into a file that exists; milliseconds and
    // process id keep the names of two hosts apart.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    file_ = ::fdopen(fd, "w");
    // fdopen takes over the descriptor only when it succeeds.
    if (!file_) ::close(fd);
}

SupportTrace::~SupportTrace() {
    if (file_) std::fclose(file_);
}

void SupportTrace::request(std::string_view body) { line("request", mask_.request(body)); }

void SupportTrace::answer(std::string_view message) { line("answer", mask_.answer(message)); }

void SupportTrace::note(std::string_view text) { line("note", text); }

// Joining the strings may throw when memory runs out; the entry is then dropped, and the card
// operation goes on.
void SupportTrace::exchange(std::string_view command, std::string_view response, int32_t status) noexcept {
    char code[16];
    // The cast shows a negative status as its 32 bits: -1 is written 0xFFFFFFFF.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
    try {
        line("card", std::string(command) + " -> " + (response.empty() ? std::string("(none)") : std::string(response)) +
                         " status " + code);
    } catch (...) {
    }
}

void SupportTrace::window(std::string_view window, std::string_view outcome) noexcept {
    try {
        line("window", std::string(window) + " " + std::string(outcome));
    } catch (...) {
    }
}

void SupportTrace::line(std::string_view kind, std::string_view text) noexcept {
    if (!file_) return;
    try {
        const std::string stamp = timestamp("%H:%M:%S");
        // The views need not be terminated, so their lengths are passed as precisions. The width 7
        // fits "request", the longest kind, and lines the texts up.
        std::fprintf(file_, "%s %-7.*s %.*s\n", stamp.c_str(), static_cast<int>(kind.size()), kind.data(),
                     static_cast<int>(text.size()), text.data());
        // Written at once: a host that ends hard keeps its trace.
        std::fflush(file_);
    } catch (...) {
    }
}

SupportTrace* startTraceIfWished() {
    std::unique_ptr<SupportTrace>& trace = theTrace();
    // A second call returns the running trace and leaves a new wish untouched.
    if (trace) return trace.get();
    auto folder = traceFolder();
    if (!folder) return nullptr;
    // Done before the wish is asked for, so old traces go even when this session writes none.
    removeOldTraces(*folder);
    if (!takeNextSessionWish(*folder)) return nullptr;
    auto started = std::make_unique<SupportTrace>(*folder);
    if (!started->isOpen()) return nullptr;
    trace = std::move(started);
    // The sinks get a plain pointer, so the trace is moved to its static owner first.
    setExchangeTraceSink(trace.get());
    ui::setWindowTraceSink(trace.get());
    trace->note("webatm-host pid " + std::to_string(::getpid()) + ", trace " + trace->path());
    return trace.get();
}

SupportTrace* activeTrace() { return theTrace().get(); }

}  // namespace webatm::support
