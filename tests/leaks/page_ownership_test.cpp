// Ownership of browser memory over long page scripts: every block the
// plug-in takes from the browser's allocator is given back, except those it
// keeps by design. Per page opened those are three: the text of the page's
// location.href (the plug-in does not release the window variants; see
// plugin/page_address.h), and the scriptable object with its copy of the
// page address, whose creation reference the plug-in leaves to the browser
// to tear down with the instance (the stand-in does not). The instance
// record goes back at NPP_Destroy; every text read by the page goes back
// when the page releases it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fuzz/default_card.h"
#include "browser/browser.h"
#include "browser/services.h"
#include "tests/leaks/page_script.h"
#include "tests/pcsc_double/cardsim_card.h"
#include "tests/pcsc_double/pcsc_double.h"
#include "webatm/settings.h"

namespace webatm::testing {
namespace {

constexpr const char* kReader = "Leak Reader 0";
constexpr std::size_t kBlocksKeptPerPage = 3;

std::string allowedPage() { return "https://" + std::string(settings::kAllowURL) + "/atm/index.html"; }

class PageOwnership : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("WEBATM_TOOLKIT", "headless", 1);
        pcscdouble::reset();
        pcscdouble::addReader(kReader);
        pcscdouble::insertCard(kReader, pcscdouble::fromCardsim(fuzz::freshDefaultCard()));
        std::string error;
        browser_ = host::Browser::load(WEBATM_PLUGIN_PATH, &error);
        ASSERT_TRUE(browser_) << error;
        foreignFreesAtStart_ = host::foreignFrees();
    }
    void TearDown() override {
        browser_.reset();
        pcscdouble::reset();
    }

    // Runs pseudo-random page steps until at least `steps` have run; the
    // seed makes every run the same script.
    PageScriptCounts runScript(host::Page& page, std::size_t steps, uint32_t seed) {
        std::mt19937 random(seed);
        PageScriptCounts counts;
        std::vector<uint8_t> chunk(1 << 16);
        while (counts.total() < steps) {
            for (uint8_t& byte : chunk) byte = static_cast<uint8_t>(random());
            fuzz::Input input(chunk.data(), chunk.size());
            const PageScriptCounts part = runPageScript(page, input, steps - counts.total());
            counts.reads += part.reads;
            counts.writes += part.writes;
            counts.calls += part.calls;
            counts.others += part.others;
        }
        return counts;
    }

    // A script on a page, then the page closed: the script leaves no block
    // live, the closed page only what is kept by design.
    PageScriptCounts expectScriptLeavesNothing(std::size_t steps, uint32_t seed) {
        const std::size_t beforePage = host::liveBlocks();
        auto page = browser_->openPage(allowedPage());
        EXPECT_TRUE(page);
        if (!page) return {};
        const std::size_t withPage = host::liveBlocks();
        const PageScriptCounts counts = runScript(*page, steps, seed);
        EXPECT_EQ(host::liveBlocks(), withPage) << "the script left browser blocks live";
        page.reset();
        EXPECT_EQ(host::liveBlocks(), beforePage + kBlocksKeptPerPage);
        EXPECT_EQ(host::foreignFrees(), foreignFreesAtStart_) << "the plug-in freed a block it did not own";
        return counts;
    }

    std::unique_ptr<host::Browser> browser_;
    std::size_t foreignFreesAtStart_ = 0;
};

TEST_F(PageOwnership, LongScriptLeavesOnlyTheBlocksKeptByDesign) {
    const PageScriptCounts counts = expectScriptLeavesNothing(100000, 20261218);
    EXPECT_GE(counts.total(), 100000u);
    EXPECT_GT(counts.reads, 0u);
    EXPECT_GT(counts.writes, 0u);
    EXPECT_GT(counts.calls, 0u);
    std::printf("ROBUSTNESS long-page-script steps=%zu reads=%zu writes=%zu calls=%zu others=%zu\n",
                counts.total(), counts.reads, counts.writes, counts.calls, counts.others);
}

// The short script that the valgrind run uses.
TEST_F(PageOwnership, ShortScriptLeavesOnlyTheBlocksKeptByDesign) {
    expectScriptLeavesNothing(10000, 7);
}

TEST_F(PageOwnership, EachPageKeepsOnlyItsObjectAndAddresses) {
    const std::size_t before = host::liveBlocks();
    constexpr std::size_t kPages = 50;
    for (std::size_t i = 0; i < kPages; ++i) {
        auto page = browser_->openPage(i % 2 ? allowedPage() : "https://other.example/atm.html");
        ASSERT_TRUE(page);
        page->call("ConnectCard");
        page->get("caReader1");
    }
    EXPECT_EQ(host::liveBlocks(), before + kPages * kBlocksKeptPerPage);
}

}  // namespace
}  // namespace webatm::testing
