// Page input: a page of the browser stand-in runs any sequence of property
// writes, reads, method calls and other object callbacks on the plug-in
// library (over the PC/SC test double, an emulated card in its reader, the
// headless person at the keyboard). The page is closed at the end of each
// input; the plug-in's process-wide card state carries over, as it does
// from page to page in a browser.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/default_card.h"
#include "fuzz/fuzz_input.h"
#include "browser/browser.h"
#include "tests/leaks/page_script.h"
#include "tests/pcsc_double/cardsim_card.h"
#include "tests/pcsc_double/pcsc_double.h"
#include "webatm/settings.h"

namespace {

constexpr const char* kReader = "Fuzz Reader 0";
constexpr std::size_t kMaxSteps = 64;

std::unique_ptr<webatm::host::Browser>& browser() {
    static std::unique_ptr<webatm::host::Browser> loaded;
    return loaded;
}

std::string pageAddress(webatm::fuzz::Input& input) {
    const std::string allowed = "https://" + std::string(webatm::settings::kAllowURL);
    switch (input.byte() % 4) {
        case 0: return "https://other.example/atm.html";
        case 1: return input.text(input.byte());
        default: return allowed + "/atm/index.html";
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("WEBATM_TOOLKIT", "headless", 1);
    std::string error;
    browser() = webatm::host::Browser::load(WEBATM_PLUGIN_PATH, &error);
    if (!browser()) {
        std::fprintf(stderr, "cannot load the plug-in: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    webatm::fuzz::Input input(data, size);
    pcscdouble::reset();
    pcscdouble::addReader(kReader);
    if (input.byte() % 4 != 0) pcscdouble::insertCard(kReader, pcscdouble::fromCardsim(webatm::fuzz::freshDefaultCard()));

    std::unique_ptr<webatm::host::Page> page = browser()->openPage(pageAddress(input));
    if (!page) return 0;  // NPP_New refused the page; nothing to script
    webatm::testing::runPageScript(*page, input, kMaxSteps);
    page.reset();
    return 0;
}
