// webatm-bench-properties: the cost of the NPRuntime boundary.
//
//   webatm-bench-properties [benchmark options]
//
// The real plug-in library in the browser stand-in, on a page of the
// allowed site, against the card-state accessors called directly in this
// program (its own copy of the card layer). Three calls that make no card
// exchange: a write of the text property Pin, a read of the text property
// TAC (16 characters, copied into browser memory and freed by the browser)
// and of the integer property uiSW12, and the method FiscCardInquiry refused
// for a PIN of the wrong form before any PC/SC call. Each goes through the
// boundary twice:
//   Callback_*  the object's NPClass callback with the identifier fetched
//               once, and the result released, as a browser's script
//               engine does it: the plug-in's own share;
//   Page_*      the stand-in's by-name call (identifier lookup, value copy)
//               as the page scripts use it.
// No pcscd is needed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/minimum.h"
#include "bench/pair_table.h"
#include "card/operations.h"
#include "card/properties.h"
#include "browser/browser.h"
#include "browser/services.h"
#include "webatm/settings.h"

namespace webatm::bench {
namespace {

using host::Value;

constexpr char kPin[] = "123456";
constexpr char kWrongFormPin[] = "12345";  // five digits: refused before the card is asked
constexpr char kTac[] = "0123456789ABCDEF";

struct Plugin {
    std::unique_ptr<host::Browser> browser;
    std::unique_ptr<host::Page> page;
    NPObject* object() const { return page->object(); }
    NPClass* objectClass() const { return page->objectClass(); }
};
Plugin plugin;

const Property& Named(const char* name) { return *findProperty(name); }

NPVariant TextVariant(const char* text) {
    NPVariant variant;
    STRINGZ_TO_NPVARIANT(text, variant);
    return variant;
}

void Direct_PinWrite(benchmark::State& state) {
    const std::string_view pin = kPin;
    for (auto _ : state) card_put_Pin(pin);
}

void Callback_PinWrite(benchmark::State& state) {
    const NPIdentifier name = host::stringIdentifier("Pin");
    const NPVariant value = TextVariant(kPin);
    for (auto _ : state) {
        if (!plugin.objectClass()->setProperty(plugin.object(), name, &value)) {
            state.SkipWithError("setProperty refused");
            break;
        }
    }
}

void Page_PinWrite(benchmark::State& state) {
    const Value value(kPin);
    for (auto _ : state) {
        if (!plugin.page->set("Pin", value)) {
            state.SkipWithError("set refused");
            break;
        }
    }
}

void Direct_TACRead(benchmark::State& state) {
    const Property& tac = Named("TAC");
    tac.putText(kTac);
    for (auto _ : state) benchmark::DoNotOptimize(tac.getText());
}

void Direct_uiSW12Read(benchmark::State& state) {
    const Property& sw = Named("uiSW12");
    for (auto _ : state) benchmark::DoNotOptimize(sw.getInteger());
}

// A property read through the callback; the browser frees what it got.
void CallbackRead(benchmark::State& state, const char* property) {
    const NPIdentifier name = host::stringIdentifier(property);
    for (auto _ : state) {
        NPVariant result;
        if (!plugin.objectClass()->getProperty(plugin.object(), name, &result)) {
            state.SkipWithError("getProperty refused");
            break;
        }
        benchmark::DoNotOptimize(result);
        host::releaseVariant(result);
    }
}

void PageRead(benchmark::State& state, const char* property) {
    for (auto _ : state) {
        std::optional<Value> value = plugin.page->get(property);
        if (!value) {
            state.SkipWithError("get refused");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}

void Direct_InquiryRefused(benchmark::State& state) {
    card_put_Pin(kWrongFormPin);
    for (auto _ : state) {
        int64_t result = 0;
        card_FiscCardInquiry(&result);
        benchmark::DoNotOptimize(result);
    }
}

void Callback_InquiryRefused(benchmark::State& state) {
    plugin.page->set("Pin", Value(kWrongFormPin));
    const NPIdentifier name = host::stringIdentifier("FiscCardInquiry");
    for (auto _ : state) {
        NPVariant result;
        if (!plugin.objectClass()->invoke(plugin.object(), name, nullptr, 0, &result) ||
            result.value.intValue != -1001) {
            state.SkipWithError("invoke did not refuse the PIN");
            break;
        }
    }
}

void Page_InquiryRefused(benchmark::State& state) {
    plugin.page->set("Pin", Value(kWrongFormPin));
    for (auto _ : state) {
        if (plugin.page->call("FiscCardInquiry") != -1001) {
            state.SkipWithError("the call did not refuse the PIN");
            break;
        }
    }
}

void RegisterAll() {
    for (benchmark::internal::Benchmark* b : {
             benchmark::RegisterBenchmark("Direct_PinWrite", Direct_PinWrite),
             benchmark::RegisterBenchmark("Callback_PinWrite", Callback_PinWrite),
             benchmark::RegisterBenchmark("Page_PinWrite", Page_PinWrite),
             benchmark::RegisterBenchmark("Direct_TACRead", Direct_TACRead),
             benchmark::RegisterBenchmark("Callback_TACRead", CallbackRead, "TAC"),
             benchmark::RegisterBenchmark("Page_TACRead", PageRead, "TAC"),
             benchmark::RegisterBenchmark("Direct_uiSW12Read", Direct_uiSW12Read),
             benchmark::RegisterBenchmark("Callback_uiSW12Read", CallbackRead, "uiSW12"),
             benchmark::RegisterBenchmark("Page_uiSW12Read", PageRead, "uiSW12"),
             benchmark::RegisterBenchmark("Direct_InquiryRefused", Direct_InquiryRefused),
             benchmark::RegisterBenchmark("Callback_InquiryRefused", Callback_InquiryRefused),
             benchmark::RegisterBenchmark("Page_InquiryRefused", Page_InquiryRefused),
         }) {
        AddMinimum(b);
    }
}

std::vector<BenchmarkPair> Pairs() {
    std::vector<BenchmarkPair> pairs;
    for (const char* what : {"PinWrite", "TACRead", "uiSW12Read", "InquiryRefused"}) {
        const std::string direct = std::string("Direct_") + what;
        pairs.push_back({std::string(what) + ": callback", std::string("Callback_") + what, direct});
        pairs.push_back({std::string(what) + ": page call", std::string("Page_") + what, direct});
    }
    return pairs;
}

}  // namespace
}  // namespace webatm::bench

int main(int argc, char** argv) {
    using namespace webatm::bench;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

    std::string error;
    plugin.browser = webatm::host::Browser::load(WEBATM_PLUGIN_PATH, &error);
    if (!plugin.browser) {
        std::fprintf(stderr, "webatm-bench-properties: loading the plug-in: %s\n", error.c_str());
        return 1;
    }
    plugin.page = plugin.browser->openPage(std::string("https://") + webatm::settings::kAllowURL + "/atm/bench.html");
    if (!plugin.page || !plugin.page->object() || !plugin.page->set("TAC", Value(kTac))) {
        std::fprintf(stderr, "webatm-bench-properties: the page has no usable plug-in object\n");
        return 1;
    }
    RegisterAll();
    benchmark::AddCustomContext("plug-in", "libnpwebatm.so in the browser stand-in, page of the allowed site");
    PairTableReporter reporter({.title = "The NPRuntime boundary against a direct call of the accessor, ns per call "
                                         "(ratio = through the boundary / direct)",
                                .subjectColumn = "boundary",
                                .referenceColumn = "direct",
                                .timeUnit = "ns",
                                .perUnit = "call"},
                               Pairs());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    plugin.page.reset();
    plugin.browser.reset();
    return reporter.failed() ? 1 : 0;
}
