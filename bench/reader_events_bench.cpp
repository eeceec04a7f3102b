// How soon a page's card event comes: the emulated card pulled or inserted
// through its control socket (which does not wait for pcscd), to the reader
// watch's event (card/reader_watch.h, what the host and the plug-in send
// on), beside the same move seen by a plain SCardGetStatusChange loop on the
// reader: the floor pcscd itself sets (it looks at the virtual reader every
// 400 ms). Goal: the event within 500 ms of the move.
#include <benchmark/benchmark.h>
#include <winscard.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "bench/emulated_card.h"
#include "bench/side_by_side.h"
#include "card/reader_watch.h"
#include "cardsim/control_client.h"

namespace webatm::bench {
namespace {

using Clock = std::chrono::steady_clock;

cardsim::ControlClient control() { return cardsim::ControlClient(std::string(WEBATM_E2E_DIR) + "/card0.sock"); }

// The watch's events of the card's reader, waited for one at a time.
class Events {
public:
    explicit Events(std::string reader)
        : reader_(std::move(reader)), watch_([this](const ReaderEvent& event) { heard(event); }) {}
    bool watching() { return watch_.waitUntilWatching(3000); }
    // The time from `since` to the next event of that kind, in ms; negative when none came.
    double next(ReaderEventKind kind, Clock::time_point since) {
        std::unique_lock lock(mutex_);
        bool came = arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return last_.kind == kind && at_ >= since; });
        return came ? std::chrono::duration<double, std::milli>(at_ - since).count() : -1;
    }

private:
    void heard(const ReaderEvent& event) {
        if (event.reader != reader_) return;
        std::lock_guard lock(mutex_);
        last_ = event;
        at_ = Clock::now();
        arrived_.notify_all();
    }
    std::string reader_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    ReaderEvent last_{ReaderEventKind::ReaderAdded, ""};
    Clock::time_point at_{};
    ReaderWatch watch_;
};

std::string cardReader;

// The iteration's time is the removal's; false when a change did not come.
bool Record(benchmark::State& state, std::vector<double>& removed, std::vector<double>& inserted, double out,
            double in) {
    if (out < 0 || in < 0) {
        state.SkipWithError("the change did not come within 5 s");
        return false;
    }
    state.SetIterationTime(out / 1e3);
    removed.push_back(out);
    inserted.push_back(in);
    return true;
}

void Counters(benchmark::State& state, const std::vector<double>& removed, const std::vector<double>& inserted) {
    auto worst = [](const std::vector<double>& v) { double m = 0; for (double x : v) m = std::max(m, x); return m; };
    state.counters["removed_median_ms"] = Median(removed);
    state.counters["removed_max_ms"] = worst(removed);
    state.counters["inserted_median_ms"] = Median(inserted);
    state.counters["inserted_max_ms"] = worst(inserted);
}

// Each iteration a pull and an insert, each timed to its event.
void WatchEvent(benchmark::State& state) {
    Events events(cardReader);
    if (!events.watching()) {
        state.SkipWithError("the watch did not start");
        return;
    }
    std::vector<double> removed, inserted;
    for (auto _ : state) {
        auto since = Clock::now();
        control().pull();
        double out = events.next(ReaderEventKind::CardRemoved, since);
        since = Clock::now();
        control().insert();
        double in = events.next(ReaderEventKind::CardInserted, since);
        if (!Record(state, removed, inserted, out, in)) break;
    }
    Counters(state, removed, inserted);
}

// The same moves seen by one SCardGetStatusChange loop on the reader.
double PcscdSees(SCARDCONTEXT context, SCARD_READERSTATE& state, bool present, Clock::time_point since) {
    while (Clock::now() - since < std::chrono::seconds(5)) {
        if (SCardGetStatusChange(context, 5000, &state, 1) != SCARD_S_SUCCESS) return -1;
        state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
        if (((state.dwEventState & SCARD_STATE_PRESENT) != 0) == present)
            return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
    }
    return -1;
}

void PcscdFloor(benchmark::State& state) {
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS) {
        state.SkipWithError("no PC/SC context");
        return;
    }
    SCARD_READERSTATE reader{};
    reader.szReader = cardReader.c_str();
    reader.dwCurrentState = SCARD_STATE_UNAWARE;
    SCardGetStatusChange(context, 0, &reader, 1);
    reader.dwCurrentState = reader.dwEventState & ~SCARD_STATE_CHANGED;
    std::vector<double> removed, inserted;
    for (auto _ : state) {
        auto since = Clock::now();
        control().pull();
        double out = PcscdSees(context, reader, false, since);
        since = Clock::now();
        control().insert();
        double in = PcscdSees(context, reader, true, since);
        if (!Record(state, removed, inserted, out, in)) break;
    }
    Counters(state, removed, inserted);
    SCardReleaseContext(context);
}

class EventsReporter : public CountersReporter {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nA card moved to its event, ms (medians and worst over the iterations; goal: at most 500 ms)\n");
        std::printf("%-12s %16s %14s %17s %15s\n", "seen by", "removed median", "removed max", "inserted median",
                    "inserted max");
        for (const char* name : {"WatchEvent", "PcscdFloor"}) {
            auto found = rows_.find(name);
            if (found == rows_.end()) continue;
            auto& c = found->second;
            std::printf("%-12s %16.0f %14.0f %17.0f %15.0f\n", name, c["removed_median_ms"].value,
                        c["removed_max_ms"].value, c["inserted_median_ms"].value, c["inserted_max_ms"].value);
        }
        std::printf("(WatchEvent: the reader watch's event; PcscdFloor: a plain SCardGetStatusChange loop)\n");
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
        std::fprintf(stderr, "pcscd with the emulated cards did not start\n");
        return 1;
    }
    cardReader = card.reader();
    benchmark::RegisterBenchmark("WatchEvent", WatchEvent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
    benchmark::RegisterBenchmark("PcscdFloor", PcscdFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
    benchmark::AddCustomContext("card", "emulated default.card in the virtual reader, real pcscd");
    EventsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}
