// The watch behind the page's card and reader events, with a real pcscd:
// the emulated card pulled and inserted through its control socket, a card
// put into the spare reader, and pcscd restarted.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "card/reader_watch.h"
#include "tests/e2e/harness/virtual_reader.h"

namespace webatm {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The events as they come, with when each came.
class Heard {
public:
    ReaderWatch::Report report() {
        return [this](const ReaderEvent& event) {
            std::lock_guard lock(mutex_);
            events_.push_back({event, Clock::now()});
            arrived_.notify_all();
        };
    }
    // The time the event came (counting from `since`), or nothing within the timeout.
    std::optional<milliseconds> waitFor(ReaderEventKind kind, const std::string& reader, Clock::time_point since,
                                        milliseconds timeout = milliseconds(3000)) {
        std::unique_lock lock(mutex_);
        std::optional<milliseconds> took;
        arrived_.wait_for(lock, timeout, [&] {
            for (const auto& [event, at] : events_) {
                if (event.kind == kind && event.reader == reader && at >= since) {
                    took = std::chrono::duration_cast<milliseconds>(at - since);
                    return true;
                }
            }
            return false;
        });
        return took;
    }
    std::vector<ReaderEvent> all() {
        std::lock_guard lock(mutex_);
        std::vector<ReaderEvent> events;
        for (const auto& entry : events_) events.push_back(entry.first);
        return events;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::pair<ReaderEvent, Clock::time_point>> events_;
};

class ReaderWatchE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(e2e::putFreshCard(e2e::cardReader(), e2e::profilePath("default.card"), &error)) << error;
    }
};

// How soon is measured by the benchmark of the events; here each must come,
// and the time it took is shown.
TEST_F(ReaderWatchE2eTest, APullAndAnInsertAreReported) {
    Heard heard;
    ReaderWatch watch(heard.report());
    ASSERT_TRUE(watch.waitUntilWatching(3000));
    const std::string& reader = e2e::cardReader().name;
    for (int round = 0; round < 2; ++round) {
        auto pulled = Clock::now();
        ASSERT_TRUE(e2e::pullCard(e2e::cardReader()));
        auto removed = heard.waitFor(ReaderEventKind::CardRemoved, reader, pulled);
        ASSERT_TRUE(removed) << "no cardremoved";
        auto inserted = Clock::now();
        ASSERT_TRUE(e2e::insertCard(e2e::cardReader()));
        auto in = heard.waitFor(ReaderEventKind::CardInserted, reader, inserted);
        ASSERT_TRUE(in) << "no cardinserted";
        std::printf("round %d: cardremoved after %lld ms, cardinserted after %lld ms\n", round,
                    static_cast<long long>(removed->count()), static_cast<long long>(in->count()));
    }
}

TEST_F(ReaderWatchE2eTest, NothingIsReportedOfAReaderThatDidNotChange) {
    Heard heard;
    {
        ReaderWatch watch(heard.report());
        ASSERT_TRUE(watch.waitUntilWatching(3000));
        auto start = Clock::now();
        ASSERT_TRUE(e2e::insertCard(e2e::spareReader(), e2e::profilePath("default.card")));
        ASSERT_TRUE(heard.waitFor(ReaderEventKind::CardInserted, e2e::spareReader().name, start));
        ASSERT_TRUE(e2e::pullCard(e2e::spareReader()));
        ASSERT_TRUE(heard.waitFor(ReaderEventKind::CardRemoved, e2e::spareReader().name, start));
    }
    for (const ReaderEvent& event : heard.all()) EXPECT_EQ(event.reader, e2e::spareReader().name);
}

TEST_F(ReaderWatchE2eTest, PcscdRestartedReportsItsReadersGoneAndBack) {
    Heard heard;
    ReaderWatch watch(heard.report());
    ASSERT_TRUE(watch.waitUntilWatching(3000));
    auto start = Clock::now();
    const std::string restart = std::string(WEBATM_E2E_HARNESS_SCRIPT) + " restart-pcscd --dir " +
                                WEBATM_E2E_HARNESS_DIR + " --wait-tool " + WEBATM_E2E_WAIT_TOOL;
    ASSERT_EQ(std::system(restart.c_str()), 0);
    for (const auto& reader : {e2e::cardReader().name, e2e::spareReader().name}) {
        EXPECT_TRUE(heard.waitFor(ReaderEventKind::ReaderRemoved, reader, start)) << reader;
        // The watch asks the service again every second.
        EXPECT_TRUE(heard.waitFor(ReaderEventKind::ReaderAdded, reader, start, milliseconds(5000))) << reader;
    }
}

}  // namespace
}  // namespace webatm
