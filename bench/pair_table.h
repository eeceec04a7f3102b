// A console reporter that, after the usual lines, prints chosen pairs of
// benchmarks side by side: each one's fastest and median repetition, the
// ratio of the two and their difference per unit of work (per card
// exchange, per call). A pair measured in the same run gives a ratio that
// holds on a busy machine where the absolute figures do not.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace webatm::bench {

struct BenchmarkPair {
    std::string label;
    std::string subject;    // benchmark function name, e.g. "Plugin_FiscListAccounts"
    std::string reference;  // the one it is measured against
    double units = 1;       // units of work per iteration, for the difference per unit
};

struct PairTableLayout {
    std::string title;
    std::string subjectColumn;    // e.g. "plug-in"
    std::string referenceColumn;  // e.g. "raw loop"
    std::string timeUnit;         // "us" or "ns"
    std::string perUnit;          // "exchange", "call"
};

class PairTableReporter : public benchmark::ConsoleReporter {
public:
    PairTableReporter(PairTableLayout layout, std::vector<BenchmarkPair> pairs);
    void ReportRuns(const std::vector<Run>& reports) override;
    void Finalize() override;
    // Whether a benchmark stopped with an error.
    bool failed() const { return failed_; }

private:
    struct Figures {
        double fastest = 0;
        double median = 0;
        bool fromRepetitions = false;
    };
    PairTableLayout layout_;
    std::vector<BenchmarkPair> pairs_;
    std::map<std::string, Figures> figures_;  // by function name, in layout_.timeUnit
    bool failed_ = false;
    const Figures* find(const std::string& name) const;

};

}  // namespace webatm::bench
