// SelfMAC against the same MAC computed as a bank server does, with
// OpenSSL's EVP interface (webatm_bank): a 16-character TAC with 0, 16 and
// 96 characters of page data, key set-up included on both sides.
#include <benchmark/benchmark.h>

#include <string>

#include "bank/bank_mac.h"
#include "bench/minimum.h"
#include "card/card_state.h"
#include "card/mac.h"

namespace {

const std::string kTac = "0123456789ABCDEF";

std::string PageData(benchmark::State& state) { return std::string(static_cast<std::size_t>(state.range(0)), 'd'); }

void SelfMAC_Plugin(benchmark::State& state) {
    const std::string data = PageData(state);
    webatm::g_card.TAC = kTac;
    for (auto _ : state) {
        webatm::g_card.OptionData1 = data;
        webatm::SelfMAC();
        benchmark::DoNotOptimize(webatm::g_card.OptionData1.c_str());
    }
    if (webatm::g_card.OptionData1.view() != webatm::bank::ComputeMac(webatm::bank::BuildKey(), kTac, data)) {
        state.SkipWithError("SelfMAC and the EVP computation differ");
    }
}

void SelfMAC_OpenSSL_EVP(benchmark::State& state) {
    const std::string data = PageData(state);
    const webatm::bank::MacKey key = webatm::bank::BuildKey();
    for (auto _ : state) {
        std::optional<std::string> mac = webatm::bank::ComputeMac(key, kTac, data);
        benchmark::DoNotOptimize(mac);
    }
}

void PageDataLengths(benchmark::internal::Benchmark* b) {
    b->Arg(0)->Arg(16)->Arg(96);
    webatm::bench::AddMinimum(b);
}

BENCHMARK(SelfMAC_Plugin)->Apply(PageDataLengths);
BENCHMARK(SelfMAC_OpenSSL_EVP)->Apply(PageDataLengths);

}  // namespace
