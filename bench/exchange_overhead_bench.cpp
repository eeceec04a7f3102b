// webatm-bench-exchange: what the plug-in adds to the card's own time.
//
//   webatm-bench-exchange [benchmark options]     (as root: inside scripts/isolated.sh)
//
// The program starts the real pcscd with the emulated card in the virtual
// reader (the test harness's script), loads the real plug-in library into
// the browser stand-in and opens a page of the allowed site. It then times
// FiscListAccounts (SELECT 1001 and ten READ RECORDs: 11 exchanges) and a
// whole FiscCardInquiry (VERIFY, the same 11, the TAC command: 13) called
// as a page calls them, against the very APDUs of those calls, recorded
// from the plug-in, sent again by a plain loop of SCardTransmit on the
// plug-in's own card handle.
//
// An exchange waits on pcscd, the driver and the card program, whose speed
// drifts with the rest of the machine. So each iteration runs the two side
// by side, in alternating order, and the figures are medians over the
// pairs: wall-clock times, the ratio of each pair, and the difference in
// wall-clock and in this thread's CPU time (where the plug-in's own work
// shows) per exchange. The number of pairs follows from the time of one
// call (--benchmark_min_time does not apply).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/emulated_card.h"
#include "bench/side_by_side.h"
#include "bench/transmit_recorder.h"
#include "browser/browser.h"
#include "webatm/settings.h"

namespace webatm::bench {
namespace {

using host::Value;

struct Session {
    std::unique_ptr<host::Browser> browser;
    std::unique_ptr<host::Page> page;
};

bool Fail(const char* step, const std::string& detail = "") {
    std::fprintf(stderr, "webatm-bench-exchange: %s %s\n", step, detail.c_str());
    return false;
}

bool CallsOk(const host::Page& page, std::initializer_list<const char*> methods) {
    for (const char* method : methods) {
        const std::optional<int32_t> result = page.call(method);
        if (result != 0) {
            const int32_t sw = page.get("uiSW12").value_or(Value()).asInt();
            return Fail(method, "answered " + std::to_string(result.value_or(-1)) + ", uiSW12 " + std::to_string(sw));
        }
    }
    return true;
}

// The page's part of a session up to a connected card, and the inputs of
// an inquiry on the emulated card (default.card: PIN 123456, 4 accounts).
bool OpenSession(Session& session, const char* reader) {
    std::string error;
    session.browser = host::Browser::load(WEBATM_PLUGIN_PATH, &error);
    if (!session.browser) return Fail("loading the plug-in:", error);
    session.page = session.browser->openPage(std::string("https://") + settings::kAllowURL + "/atm/bench.html");
    if (!session.page || !session.page->object()) return Fail("opening the page");
    const host::Page& page = *session.page;
    if (!CallsOk(page, {"ConnectReader", "ListReaders"})) return false;
    page.set("baReaderName", Value(reader));
    if (!CallsOk(page, {"ConnectCard"})) return false;
    // After ConnectCard, which forgets the PIN.
    page.set("Pin", Value("123456"));
    page.set("FdChkCode", Value("12345678"));
    page.set("curAccntIndex", Value(int32_t{1}));
    return CallsOk(page, {"FiscCardInquiry"});
}

void CloseSession(Session& session) {
    if (session.page) {
        session.page->set("iDisConnectType", Value(int32_t{0}));
        CallsOk(*session.page, {"DisConnectCard", "DisConnectReader"});
    }
    session.page.reset();
    session.browser.reset();
}

// The exchanges of one call of the method, as the plug-in sent them, and
// the call's wall-clock time.
std::vector<RecordedExchange> Record(const host::Page& page, const char* method, double& seconds) {
    startRecording();
    const auto start = std::chrono::steady_clock::now();
    const std::optional<int32_t> result = page.call(method);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<RecordedExchange> exchanges = stopRecording();
    if (result != 0) exchanges.clear();
    return exchanges;
}

// Pairs enough for a steady median: about three seconds' worth, but never
// fewer than 30, since an exchange of the emulated card may take tens of
// milliseconds.
benchmark::IterationCount PairsFor(double secondsPerCall) {
    constexpr double kSeconds = 3.0;
    constexpr benchmark::IterationCount kFewest = 30;
    return std::max(kFewest, static_cast<benchmark::IterationCount>(kSeconds / (2 * secondsPerCall)));
}

uint16_t StatusWord(const unsigned char* response, std::size_t length) {
    return length < 2 ? 0 : static_cast<uint16_t>(response[length - 2] << 8 | response[length - 1]);
}

// The same commands with the same handle, protocol and receive length; the
// card must answer each with the status word it gave the plug-in.
bool SendAgain(const std::vector<RecordedExchange>& exchanges) {
    unsigned char response[272];
    for (const RecordedExchange& exchange : exchanges) {
        DWORD length = std::min<DWORD>(exchange.responseCapacity, sizeof response);
        const LONG status = SCardTransmit(exchange.card, &exchange.sendPci, exchange.command.data(),
                                          static_cast<DWORD>(exchange.command.size()), nullptr, response, &length);
        if (status != SCARD_S_SUCCESS ||
            StatusWord(response, length) != StatusWord(exchange.response.data(), exchange.response.size())) {
            return false;
        }
    }
    return true;
}

// Plug-in call and plain loop, one of each per iteration.
void SideBySide(benchmark::State& state, const host::Page* page, const char* method,
                const std::vector<RecordedExchange>* exchanges) {
    const auto viaPlugin = [&] { return page->call(method) == 0; };
    const auto plainLoop = [&] { return SendAgain(*exchanges); };
    PairMedians m = RunPairs(state, viaPlugin, plainLoop, "the method failed",
                             "the card answered a replayed command otherwise");
    const double n = static_cast<double>(exchanges->size());
    state.counters["exchanges"] = n;
    state.counters["plugin_us"] = m.firstUs;
    state.counters["loop_us"] = m.secondUs;
    state.counters["ratio"] = m.ratio;
    state.counters["added_us_per_exchange"] = m.addedUs / n;
    state.counters["added_cpu_us_per_exchange"] = m.addedCpuUs / n;
}

// After the usual lines, the side-by-side figures as one table.
class SideBySideReporter : public CountersReporter {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nCard exchanges: the plug-in against a plain SCardTransmit loop of the same APDUs\n"
                    "(medians over side-by-side pairs; ratio = plug-in / loop, goal at most 1.05)\n");
        std::printf("%-22s %9s %12s %12s %7s %14s %14s\n", "operation", "exchanges", "plug-in us", "loop us",
                    "ratio", "added us/exch", "added CPU us/exch");
        for (auto& [name, c] : rows_) {
            std::printf("%-22s %9.0f %12.1f %12.1f %7.3f %14.2f %14.2f\n", name.c_str(), c["exchanges"].value,
                        c["plugin_us"].value, c["loop_us"].value, c["ratio"].value, c["added_us_per_exchange"].value,
                        c["added_cpu_us_per_exchange"].value);
        }
        std::fflush(stdout);
    }
};

}  // namespace
}  // namespace webatm::bench

int main(int argc, char** argv) {
    using namespace webatm::bench;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

    EmulatedCard card;
    if (!card.ok()) {
        Fail("pcscd with the emulated card did not start");
        return 1;
    }
    Session session;
    if (!OpenSession(session, card.reader())) {
        CloseSession(session);
        return 1;
    }
    const char* const methods[] = {"FiscListAccounts", "FiscCardInquiry"};
    std::vector<RecordedExchange> recorded[std::size(methods)];
    for (std::size_t i = 0; i < std::size(methods); ++i) {
        double seconds = 0;
        recorded[i] = Record(*session.page, methods[i], seconds);
        if (recorded[i].empty()) {
            Fail("recording the plug-in's exchanges of", methods[i]);
            CloseSession(session);
            return 1;
        }
        benchmark::RegisterBenchmark(methods[i], SideBySide, session.page.get(), methods[i], &recorded[i])
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(PairsFor(seconds));
    }
    benchmark::AddCustomContext("card", std::string(card.reader()) + ", emulated default.card, real pcscd");
    benchmark::AddCustomContext("plug-in", "libnpwebatm.so in the browser stand-in, methods called as a page calls them");
    SideBySideReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    CloseSession(session);
    return reporter.failed() ? 1 : 0;
}
