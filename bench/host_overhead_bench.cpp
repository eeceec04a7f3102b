// webatm-bench-host: what the native messaging host adds to a call.
//
//   webatm-bench-host [benchmark options]     (as root: inside scripts/isolated.sh)
//
// The real pcscd with the emulated card (default.card) in each of its two
// virtual readers. The plug-in library in the browser stand-in, on a page
// of the allowed site, uses the first; webatm-host, started as a browser
// starts it and driven over pipes in the native messaging framing, uses the
// second (a card is held exclusively, so each face has its own). Timed side
// by side, in alternating order, as medians over the pairs:
//   PropertyRead      uiSW12 read by the page (no card exchange);
//   FiscListAccounts  SELECT 1001 and ten READ RECORDs, as a page calls it.
// The host's read is also set against the same request sent through the
// same pipes to cat, which echoes it (PipeFloor): the round trip between
// two processes that any host pays, whatever it does.
// And, alone, the host's start: from starting the program to the answer to
// its hello (HostStart_FirstHello).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/emulated_card.h"
#include "bench/side_by_side.h"
#include "browser/browser.h"
#include "tests/native_host/host_process.h"
#include "webatm/settings.h"

namespace webatm::bench {
namespace {

using host::Value;
using native::test::HostProcess;
using native::test::json;

bool Fail(const std::string& what) {
    std::fprintf(stderr, "webatm-bench-host: %s\n", what.c_str());
    return false;
}

std::string AllowedOrigin() { return std::string("https://") + settings::kAllowURL; }

// The stand-in with the plug-in, on a page of the allowed site.
struct PluginPage {
    std::unique_ptr<host::Browser> browser;
    std::unique_ptr<host::Page> page;

    bool call(const char* method) const { return page->call(method) == 0; }
    bool open(const char* reader) {
        std::string error;
        browser = host::Browser::load(WEBATM_PLUGIN_PATH, &error);
        if (!browser) return Fail("loading the plug-in: " + error);
        page = browser->openPage(AllowedOrigin() + "/atm/bench.html");
        if (!page || !page->object()) return Fail("opening the page");
        if (!call("ConnectReader") || !call("ListReaders")) return Fail("plug-in: the readers");
        page->set("baReaderName", Value(reader));
        return call("ConnectCard") || Fail("plug-in: ConnectCard");
    }
    void close() {
        if (!page) return;
        page->set("iDisConnectType", Value(int32_t{0}));
        call("DisConnectCard");
        call("DisConnectReader");
        page.reset();
        browser.reset();
    }
};

// webatm-host over pipes, as the extension drives it.
struct HostPage {
    std::unique_ptr<HostProcess> process;
    int64_t id = 0;

    std::optional<json> exchange(json request) {
        request["id"] = ++id;
        std::optional<json> answer = process->request(request);
        if (!answer || (*answer)["id"] != id || (*answer)["ok"] != true) return std::nullopt;
        return answer;
    }
    bool call(const char* method) {
        std::optional<json> answer = exchange({{"type", "call"}, {"method", method}});
        return answer && (*answer)["result"] == 0;
    }
    bool get(const char* name) { return exchange({{"type", "get"}, {"name", name}}).has_value(); }
    bool open(const char* reader) {
        std::string error;
        process = HostProcess::start(WEBATM_HOST_PATH, {{"WEBATM_TOOLKIT", "headless"}}, &error);
        if (!process) return Fail("starting the host: " + error);
        if (!exchange({{"type", "hello"}, {"protocol", 1}, {"origin", AllowedOrigin()}})) return Fail("host: hello");
        if (!call("ConnectReader") || !call("ListReaders")) return Fail("host: the readers");
        if (!exchange({{"type", "set"}, {"name", "baReaderName"}, {"value", reader}})) return Fail("host: reader");
        return call("ConnectCard") || Fail("host: ConnectCard");
    }
    void close() {
        if (!process) return;
        exchange({{"type", "set"}, {"name", "iDisConnectType"}, {"value", 0}});
        call("DisConnectCard");
        call("DisConnectReader");
        process.reset();
    }
};

PluginPage plugin;
HostPage nativeHost;
std::unique_ptr<HostProcess> echo;  // cat: the bare pipe round trip

// Host and plug-in, one of each per iteration.
template <typename HostWork, typename PluginWork>
void SideBySide(benchmark::State& state, HostWork&& viaHost, PluginWork&& viaPlugin) {
    PairMedians m = RunPairs(state, viaHost, viaPlugin, "the host's call failed", "the plug-in's call failed");
    state.counters["host_us"] = m.firstUs;
    state.counters["plugin_us"] = m.secondUs;
    state.counters["ratio"] = m.ratio;
    state.counters["added_us"] = m.addedUs;
}

void PropertyRead(benchmark::State& state) {
    SideBySide(state, [] { return nativeHost.get("uiSW12"); },
               [] { return plugin.page->get("uiSW12").has_value(); });
}

void PipeFloor(benchmark::State& state) {
    const json request = {{"type", "get"}, {"id", 1}, {"name", "uiSW12"}};
    SideBySide(state, [] { return nativeHost.get("uiSW12"); },
               [&] { return echo->request(request).has_value(); });
}

void FiscListAccounts(benchmark::State& state) {
    SideBySide(state, [] { return nativeHost.call("FiscListAccounts"); },
               [] { return plugin.call("FiscListAccounts"); });
}

// From the start of the program to its answer to the hello; the end of the
// host (input closed, exit awaited) is outside the time.
void HostStart_FirstHello(benchmark::State& state) {
    const json hello = {{"type", "hello"}, {"id", 1}, {"protocol", 1}, {"origin", AllowedOrigin()}};
    std::vector<double> samples;
    for (auto _ : state) {
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<HostProcess> process = HostProcess::start(WEBATM_HOST_PATH, {}, &error);
        std::optional<json> answer = process ? process->request(hello) : std::nullopt;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!answer || (*answer)["ok"] != true) {
            state.SkipWithError("no answer to the hello");
            break;
        }
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e3);
        process.reset();
    }
    state.counters["median_ms"] = Median(samples);
}

class HostReporter : public CountersReporter {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nThe native messaging host against the plug-in in the stand-in\n"
                    "(medians over side-by-side pairs; ratio = host / plug-in; goal: at most 50 us added per call)\n");
        std::printf("%-18s %12s %12s %8s %10s\n", "call", "host us", "plug-in us", "ratio", "added us");
        for (const char* name : {"PropertyRead", "FiscListAccounts", "PipeFloor"}) {
            auto found = rows_.find(name);
            if (found == rows_.end()) continue;
            auto& c = found->second;
            std::printf("%-18s %12.1f %12.1f %8.2f %10.1f\n", name, c["host_us"].value, c["plugin_us"].value,
                        c["ratio"].value, c["added_us"].value);
        }
        std::printf("(PipeFloor: the host's read against the same request echoed by cat over the same kind of\n"
                    " pipes; its plug-in column is the echo)\n");
        auto start = rows_.find("HostStart_FirstHello");
        if (start != rows_.end()) {
            std::printf("\nHost start to the answer of its hello: median %.2f ms (goal: at most 50 ms)\n",
                        start->second["median_ms"].value);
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
    if (!card.ok() || !card.insertSecondCard()) {
        Fail("pcscd with the emulated cards did not start");
        return 1;
    }
    std::string error;
    echo = HostProcess::start("/bin/cat", {}, &error);
    bool opened = echo && plugin.open(card.reader()) && nativeHost.open(card.spareReader());
    if (opened) {
        benchmark::RegisterBenchmark("PropertyRead", PropertyRead)
            ->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(20000);
        benchmark::RegisterBenchmark("PipeFloor", PipeFloor)
            ->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(20000);
        benchmark::RegisterBenchmark("FiscListAccounts", FiscListAccounts)
            ->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
        benchmark::RegisterBenchmark("HostStart_FirstHello", HostStart_FirstHello)
            ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
        benchmark::AddCustomContext("card", "emulated default.card in both virtual readers, real pcscd");
        benchmark::AddCustomContext("plug-in", "libnpwebatm.so in the browser stand-in, called as a page calls it");
        benchmark::AddCustomContext("host", "webatm-host over pipes, each request awaiting its answer");
    }
    HostReporter reporter;
    if (opened) benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    nativeHost.close();
    plugin.close();
    echo.reset();
    return opened && !reporter.failed() ? 0 : 1;
}
