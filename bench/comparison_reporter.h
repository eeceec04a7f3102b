// A console reporter that, after the usual lines, prints each comparison
// as ns per byte (or per call) side by side, with the ratios.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace webatm::bench {

class ComparisonReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override;
    void Finalize() override;

private:
    // ns per iteration by benchmark function and argument; the minimum of
    // repetitions replaces the single runs.
    std::map<std::string, std::map<long, double>> nanoseconds_;
    std::map<std::string, std::map<long, bool>> fromMinimum_;
    void PrintCipherTable();
    void PrintMacTable();
    double Get(const std::string& function, long arg) const;
};

}  // namespace webatm::bench
