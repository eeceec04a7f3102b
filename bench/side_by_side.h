// Two ways of doing the same work timed side by side, one of each per
// iteration in alternating order, so a drift of the machine's speed falls
// on both; the figures are medians over the pairs.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace webatm::bench {

struct Sample {
    double wallUs = 0;
    double cpuUs = 0;  // this thread's
    bool ok = false;
};

inline double ThreadCpuUs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

template <typename Work>
Sample Measure(Work&& work) {
    const double cpuStart = ThreadCpuUs();
    const auto start = std::chrono::steady_clock::now();
    Sample sample;
    sample.ok = work();
    sample.wallUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    sample.cpuUs = ThreadCpuUs() - cpuStart;
    return sample;
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// One pair: the first work, then the second, or the other way round.
template <typename First, typename Second>
void MeasurePair(bool firstFirst, First&& first, Second&& second, Sample& a, Sample& b) {
    if (firstFirst) {
        a = Measure(first);
        b = Measure(second);
    } else {
        b = Measure(second);
        a = Measure(first);
    }
}

// The medians over a benchmark's pairs.
struct PairMedians {
    double firstUs = 0;
    double secondUs = 0;
    double ratio = 0;       // first / second
    double addedUs = 0;     // first - second, wall-clock
    double addedCpuUs = 0;  // first - second, this thread's CPU time
};

// One pair per iteration of the state, in alternating order. A work that
// fails stops the benchmark with the error that names it.
template <typename First, typename Second>
PairMedians RunPairs(benchmark::State& state, First&& first, Second&& second, const char* firstFailed,
                     const char* secondFailed) {
    std::vector<double> firstUs, secondUs, ratio, added, addedCpu;
    bool firstFirst = true;
    for (auto _ : state) {
        Sample a, b;
        MeasurePair(firstFirst, first, second, a, b);
        firstFirst = !firstFirst;
        if (!a.ok || !b.ok) {
            state.SkipWithError(a.ok ? secondFailed : firstFailed);
            break;
        }
        firstUs.push_back(a.wallUs);
        secondUs.push_back(b.wallUs);
        ratio.push_back(a.wallUs / b.wallUs);
        added.push_back(a.wallUs - b.wallUs);
        addedCpu.push_back(a.cpuUs - b.cpuUs);
    }
    return {Median(firstUs), Median(secondUs), Median(ratio), Median(added), Median(addedCpu)};
}

// A console reporter that keeps each benchmark's counters by its function
// name, for the table a program prints after the usual lines.
class CountersReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.error_occurred) {
                failed_ = true;
            } else {
                rows_[run.run_name.function_name] = run.counters;
            }
        }
    }
    // Whether a benchmark stopped with an error.
    bool failed() const { return failed_; }

protected:
    std::map<std::string, benchmark::UserCounters> rows_;

private:
    bool failed_ = false;
};

}  // namespace webatm::bench
