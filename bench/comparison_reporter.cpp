// The side-by-side tables of webatm-bench-cipher.
#include "bench/comparison_reporter.h"

#include <cmath>
#include <cstdio>

namespace webatm::bench {
namespace {

// Collects one time per benchmark function and argument as results arrive, then prints our code
// beside OpenSSL's when the reporter is finalized. ReportRuns fills the maps, and Get reads them
// back for the two tables, giving NAN for whatever has no result. The function names and sizes
// looked up here must match the registered benchmarks, otherwise rows vanish or show nan.
double NanosecondsPerIteration(const benchmark::BenchmarkReporter::Run& run) {
    // The adjusted time is in the run's own unit, so it goes through seconds: 2.5 us / 1e6 * 1e9 =
    // 2500 ns.
    return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
}

const long kSizes[] = {16, 112, 4096, 1L << 20};
const long kPageData[] = {0, 16, 96};

}  // namespace

void ComparisonReporter::ReportRuns(const std::vector<Run>& reports) {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports) {
        if (run.error_occurred) continue;
        // With repetitions the fastest one stands for the code: the others
        // lost time to the rest of the machine.
        const bool minimum = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
        if (run.run_type == Run::RT_Aggregate && !minimum) continue;
        const std::string& function = run.run_name.function_name;
        const long arg = std::strtol(run.run_name.args.c_str(), nullptr, 10);
        // Once a minimum is stored, later single runs of the same pair are ignored. The lookup
        // creates a missing entry as false, so a first run always gets in.
        if (!minimum && fromMinimum_[function][arg]) continue;
        nanoseconds_[function][arg] = NanosecondsPerIteration(run);
        fromMinimum_[function][arg] = minimum;
    }
}

double ComparisonReporter::Get(const std::string& function, long arg) const {
    auto f = nanoseconds_.find(function);
    if (f == nanoseconds_.end()) return NAN;
    auto a = f->second.find(arg);
    return a == f->second.end() ? NAN : a->second;
}

void ComparisonReporter::PrintCipherTable() {
    std::printf("\nCipher, ns per byte (ratio = ours / OpenSSL; below 1 is faster)\n");
    std::printf("%9s %12s %12s %12s %14s %12s %12s\n", "bytes", "EncryptBlock", "Encrypt ECB", "EVP ECB",
                "AES_encrypt", "ECB/EVP", "ECB/AES_enc");
    for (long bytes : kSizes) {
        const double block = Get("Rijndael_EncryptBlock", bytes) / bytes;
        const double ecb = Get("Rijndael_EncryptECB", bytes) / bytes;
        const double evp = Get("OpenSSL_EVP_ECB", bytes) / bytes;
        const double table = Get("OpenSSL_AES_encrypt", bytes) / bytes;
        // A row is dropped only when all four times are missing; a single gap carries through its
        // ratios as nan.
        if (std::isnan(block) && std::isnan(ecb) && std::isnan(evp) && std::isnan(table)) continue;
        std::printf("%9ld %12.3f %12.3f %12.3f %14.3f %12.2f %12.2f\n", bytes, block, ecb, evp, table, ecb / evp,
                    ecb / table);
    }
}

void ComparisonReporter::PrintMacTable() {
    std::printf("\nMAC of a 16-character TAC, ns per call, key set-up included (ratio = SelfMAC / EVP)\n");
    std::printf("%11s %12s %12s %8s\n", "page data", "SelfMAC", "EVP", "ratio");
    for (long data : kPageData) {
        // Not divided by the argument as in the cipher table: these times are per call, and the
        // argument may be 0.
        const double ours = Get("SelfMAC_Plugin", data);
        const double evp = Get("SelfMAC_OpenSSL_EVP", data);
        if (std::isnan(ours) && std::isnan(evp)) continue;
        std::printf("%11ld %12.1f %12.1f %8.2f\n", data, ours, evp, ours / evp);
    }
}

void ComparisonReporter::Finalize() {
    ConsoleReporter::Finalize();
    PrintCipherTable();
    PrintMacTable();
    std::fflush(stdout);
}

}  // namespace webatm::bench
