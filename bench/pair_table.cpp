// The side-by-side table of pairs (see pair_table.h).
#include "bench/pair_table.h"

#include <cstdio>
#include <utility>

namespace webatm::bench {
namespace {

// A run's time per iteration in the table's unit.
double PerIteration(double time, const benchmark::BenchmarkReporter::Run& run, const std::string& unit) {
    // The multiplier is the number of the run's units in a second, so the division gives seconds:
    // 2.5 us / 1e6 * 1e9 = 2500 ns, returned as 2.5 for "us". Any other unit string yields ns.
    const double ns = time / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
    return unit == "us" ? ns / 1e3 : ns;
}

// Shared by both header lines and the rows, so that the columns stay aligned.
constexpr char kLabel[] = "%-34s";

}  // namespace

PairTableReporter::PairTableReporter(PairTableLayout layout, std::vector<BenchmarkPair> pairs)
    : layout_(std::move(layout)), pairs_(std::move(pairs)) {}

void PairTableReporter::ReportRuns(const std::vector<Run>& reports) {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports) {
        // A failed run has no usable time; it marks the whole report as failed and stores no
        // figures.
        if (run.error_occurred) {
            failed_ = true;
            continue;
        }
        // The key leaves out arguments, so runs of one function with different arguments share an
        // entry.
        Figures& figures = figures_[run.run_name.function_name];
        const double time = PerIteration(run.GetAdjustedRealTime(), run, layout_.timeUnit);
        if (run.run_type == Run::RT_Iteration) {
            // A single run stands for all figures until repetitions report.
            if (!figures.fromRepetitions) figures.fastest = figures.median = time;
        } else if (run.aggregate_name == "min") {
            // "min" is not built into the library: it comes from AddMinimum. Repetitions of 5, 4
            // and 6 leave both figures at 6 until the aggregates set fastest to 4 and median to 5.
            figures.fastest = time;
            figures.fromRepetitions = true;
        } else if (run.aggregate_name == "median") {
            figures.median = time;
            figures.fromRepetitions = true;
        }
    }
}

const PairTableReporter::Figures* PairTableReporter::find(const std::string& name) const {
    auto found = figures_.find(name);
    return found == figures_.end() ? nullptr : &found->second;
}

void PairTableReporter::Finalize() {
    ConsoleReporter::Finalize();
    const char* unit = layout_.timeUnit.c_str();
    std::printf("\n%s\n", layout_.title.c_str());
    std::printf(kLabel, "");
    std::printf(" | %-32s | %-32s | %s\n", "fastest repetition", "median repetition", "median");
    std::printf(kLabel, "");
    std::printf(" | %12s %12s %6s | %12s %12s %6s | added %s per %s\n", layout_.subjectColumn.c_str(),
                layout_.referenceColumn.c_str(), "ratio", layout_.subjectColumn.c_str(),
                layout_.referenceColumn.c_str(), "ratio", unit, layout_.perUnit.c_str());
    for (const BenchmarkPair& pair : pairs_) {
        const Figures* subject = find(pair.subject);
        const Figures* reference = find(pair.reference);
        // A benchmark filtered out or failed may have no figures, and its pair gets no row.
        if (!subject || !reference) continue;
        std::printf(kLabel, pair.label.c_str());
        // With medians 12 and 10 and 4 units, the ratio is 1.2 and the last column (12 - 10) / 4 =
        // 0.5.
        std::printf(" | %12.3f %12.3f %6.3f | %12.3f %12.3f %6.3f | %.3f\n", subject->fastest, reference->fastest,
                    subject->fastest / reference->fastest, subject->median, reference->median,
                    subject->median / reference->median, (subject->median - reference->median) / pair.units);
    }
    std::fflush(stdout);
}

}  // namespace webatm::bench
