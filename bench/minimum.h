// The fastest of a benchmark's repetitions, as an aggregate "min".
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace webatm::bench {

inline void AddMinimum(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

}  // namespace webatm::bench
