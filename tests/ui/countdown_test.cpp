// The countdown window over a reader of the test's own: the person's hand
// moves the card, the presence query reads it.
#include <string>
#include <vector>

#include "tests/ui/headless_fixture.h"
#include "ui/DetectDlg.h"

namespace webatm::ui::testing {
namespace {

using headless::CardMove;
using headless::CardStep;
using headless::person;

// Runs the card pull-and-insert dialog on a virtual clock against a fake reader and checks its
// result code, how long it ran and the numbers it showed. The person's scripted steps move the
// card through FakeHand, which changes the same FakeReader that the presence query looks at. That
// query runs once before the window and then once per tick, one virtual second apart. Result 2000
// stands for a card pulled and put back, 2002 for time run out and 2001 for a failed query.
constexpr const char* kWaitingText = "進行卡片抽拔動作前，請確認卡片已正確放置於讀卡機內！";
constexpr const char* kLeadText = "請於倒數";
constexpr const char* kTrailText = "秒內將晶片卡拔出，再插入讀卡機，以完成交易";
constexpr long kNoService = 0x8010001DL;  // SCARD_E_NO_SERVICE

CardStep pullAt(int tick) { return {tick, CardMove::Pull, {}}; }
CardStep insertAt(int tick) { return {tick, CardMove::Insert, {}}; }

struct FakeReader {
    bool present = true;
    int queries = 0;
    // Counted from 1, and query 1 comes before the window, so tick n makes query n + 2: a value of
    // 5 fails on tick 3.
    int failAtQuery = 0;  // 0: never
    std::vector<std::string> readerNames;
    std::vector<unsigned long> currentStates;
};

// Keeps a reference to the fixture's reader, not a copy, so a move made here is what the next
// query reports. Which card is inserted makes no difference, as only presence is modelled.
class FakeHand : public headless::CardHand {
public:
    explicit FakeHand(FakeReader& reader) : reader_(reader) {}
    void pull() override { reader_.present = false; }
    void insert() override { reader_.present = true; }
    void insertOther(const std::string&) override { reader_.present = true; }

private:
    FakeReader& reader_;
};

struct Outcome {
    int result = 0;
    double seconds = 0;  // virtual time the window ran
    // Stays empty when msg4 never appears, as when the window only waits for a card.
    std::vector<std::string> numbersShown;  // msg4 at each moment, repeats folded
};

class CountdownTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        person().setCardHand(std::make_shared<FakeHand>(reader_));
    }

    // Queues the steps, runs one window and gathers its outcome. The reader is not reset here, so
    // a test that calls this repeatedly has to do that itself or the query count carries on.
    Outcome run(std::vector<CardStep> steps) {
        person().addCountdownScript(std::move(steps));
        DetectDlg window([this](std::intptr_t context, ReaderStateRecord& state) -> long {
            EXPECT_EQ(context, 77);
            ++reader_.queries;
            reader_.readerNames.push_back(state.reader ? state.reader : "(null)");
            reader_.currentStates.push_back(state.currentState);
            // The call is counted and recorded before it fails, and eventState is left untouched,
            // so the window has just the return code to go by.
            if (reader_.queries == reader_.failAtQuery) return kNoService;
            state.eventState = reader_.present ? 0x22 : 0x12;  // PRESENT|CHANGED, EMPTY|CHANGED
            return 0;
        });
        // Hands over the address of the pointer rather than the name, which lets a test change the
        // name while the window is open.
        window.setReadName(&readerName_);
        window.setReaderContext(77);
        const double start = headless::virtualNow();
        Outcome outcome;
        outcome.result = window.runModal();
        outcome.seconds = headless::virtualNow() - start;
        const auto& record = person().windows().back();
        for (std::size_t i = 0; i < record.snapshots.size(); ++i) {
            const auto* number = record.find("msg4", i);
            // Snapshots without msg4 are skipped, and a number equal to the last one kept is
            // dropped, so a number that stands still is listed once.
            if (number && (outcome.numbersShown.empty() || outcome.numbersShown.back() != number->text)) {
                outcome.numbersShown.push_back(number->text);
            }
        }
        return outcome;
    }

    // Both ends are included: countFrom(14, 12) gives "14", "13", "12".
    static std::vector<std::string> countFrom(int high, int low) {
        std::vector<std::string> numbers;
        for (int n = high; n >= low; --n) numbers.push_back(std::to_string(n));
        return numbers;
    }

    FakeReader reader_;
    const char* readerName_ = "Reader A";
};

// Tick 0 is the one at once, tick n n seconds later; with the card in place
// from the start tick n shows 14 - n.
struct Case {
    const char* name;
    bool presentAtStart;
    std::vector<CardStep> steps;
    int failAtQuery;
    int result;
    double seconds;
    std::vector<std::string> numbers;
};

// A tick has to see the card gone and a later one see it back; a pull and insert both at tick 3 go
// unnoticed and time out. On tick 14 a returned card wins over the timeout. A card first seen
// while waiting starts at 15, so one inserted at 40 times out at 40 + 15 = 55. A failing query
// leaves the number alone: failing at query 16, which is tick 14, the last one shown is 1.
TEST_F(CountdownTest, EndsAsTheCardAndTheClockDecide) {
    const std::vector<Case> cases = {
        {"never touched: 14 down to 0", true, {}, 0, 2002, 14, countFrom(14, 0)},
        {"pulled at 3, back at 6", true, {pullAt(3), insertAt(6)}, 0, 2000, 6,
         countFrom(14, 8)},
        {"pulled and left out", true, {pullAt(3)}, 0, 2002, 14, countFrom(14, 0)},
        {"back on the tick showing 0", true, {pullAt(3), insertAt(14)}, 0, 2000, 14,
         countFrom(14, 0)},
        {"back one tick too late", true, {pullAt(3), insertAt(15)}, 0, 2002, 14,
         countFrom(14, 0)},
        {"pulled and back between two ticks", true, {pullAt(3), insertAt(3)}, 0, 2002, 14,
         countFrom(14, 0)},
        {"pulled before the first tick", true, {pullAt(0), insertAt(1)}, 0, 2000, 1,
         countFrom(14, 13)},
        {"absent, inserted at 40, then 15 more", false, {insertAt(40)}, 0, 2002, 55,
         countFrom(15, 0)},
        {"absent, inserted, pulled, back", false,
         {insertAt(2), pullAt(4), insertAt(5)}, 0, 2000, 5, countFrom(15, 12)},
        {"first query fails: ends at once", true, {}, 1, 2001, 0, {}},
        {"query fails while waiting", false, {}, 4, 2001, 2, {}},
        {"query fails in the countdown: number kept", true, {pullAt(2)}, 5, 2001, 3,
         countFrom(14, 12)},
        {"query fails on the tick that times out", true, {}, 16, 2001, 14, countFrom(14, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigns into the same object, so the hand installed in SetUp() still moves the right
        // card, while the query count starts again from zero.
        reader_ = FakeReader{};
        reader_.present = c.presentAtStart;
        reader_.failAtQuery = c.failAtQuery;
        const Outcome outcome = run(c.steps);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.seconds, c.seconds);
        EXPECT_EQ(outcome.numbersShown, c.numbers);
        // However the window ended, it must have stopped its own timer.
        EXPECT_EQ(headless::activeTimerCount(), 0);
        EXPECT_TRUE(person().windows().back().hidden);
        EXPECT_FALSE(person().windows().back().abandoned);
    }
}

TEST_F(CountdownTest, EachQueryAsksAfreshWithoutWaiting) {
    reader_.present = true;
    run({pullAt(1), insertAt(2)});
    ASSERT_EQ(reader_.queries, 4);  // before the window, ticks 0, 1 and 2
    // With a current state of 0, SCardGetStatusChange reports the state at once; passing the last
    // known state would make it wait for a change.
    for (unsigned long state : reader_.currentStates) EXPECT_EQ(state, 0u);  // unaware
    EXPECT_EQ(reader_.readerNames, std::vector<std::string>(4, "Reader A"));
}

TEST_F(CountdownTest, ReadsTheReaderNameThroughTheReference) {
    reader_.present = true;
    // Declared before the window because its buffer is read by the later queries.
    std::string renamed = "Reader B";
    person().addCountdownScript({pullAt(1)});
    DetectDlg window([&](std::intptr_t, ReaderStateRecord& state) -> long {
        reader_.readerNames.push_back(state.reader);
        // The first query still sees "Reader A"; the swap takes effect from the second on, which a
        // window that had kept the pointer's old value would miss.
        readerName_ = renamed.c_str();  // the caller's buffer changes under the window
        state.eventState = reader_.present ? 0x20 : 0x10;
        // The third query, on tick 1, fails, which ends the window after the new name has been
        // read twice.
        return ++reader_.queries == 3 ? kNoService : 0;
    });
    window.setReadName(&readerName_);
    EXPECT_EQ(window.runModal(), 2001);
    EXPECT_EQ(reader_.readerNames, (std::vector<std::string>{"Reader A", "Reader B", "Reader B"}));
}

// Without a card the countdown never starts, so there is no time limit to end the window. The
// result is not checked, since it was the person who broke off.
TEST_F(CountdownTest, WaitsWithoutLimitWhileNoCardIsSeen) {
    reader_.present = false;
    const Outcome outcome = run({});
    // The person gives up after a virtual hour; the window never ended on its own.
    EXPECT_TRUE(person().windows().back().abandoned);
    EXPECT_GE(outcome.seconds, 3600);
    EXPECT_TRUE(outcome.numbersShown.empty());
    const auto* line = person().windows().back().findLast("msg3");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text, kWaitingText);
}

Rect frameOf(const headless::WindowRecord& w, const std::string& name, std::size_t snapshot, int nth = 0) {
    for (const auto& c : w.snapshots.at(snapshot)) {
        // nth goes down only on a control whose name matches, because && stops early otherwise;
        // nth = 1 therefore picks the second control of that name.
        if (c.name == name && nth-- == 0) return c.frame;
    }
    // Records a failure but goes on with an empty rectangle, so the caller's remaining checks
    // still run.
    ADD_FAILURE() << "no control " << name;
    return {};
}

void expectArial18(const headless::Snapshot& controls) {
    for (const auto& c : controls) {
        EXPECT_EQ(c.fontFamily, "Arial") << c.name;
        EXPECT_EQ(c.fontPoints, 18) << c.name;
        EXPECT_FALSE(c.bezeled) << c.name;
        EXPECT_FALSE(c.editable) << c.name;
    }
}

TEST_F(CountdownTest, CardPresentShowsLayoutAOnTheWhitePanel) {
    reader_.present = true;
    // The quick pull and insert just end the window on tick 1; the checks below look at its first
    // snapshot.
    run({pullAt(0), insertAt(1)});
    const auto& w = person().windows().back();
    EXPECT_EQ(w.name, headless::kCountdownWindow);
    EXPECT_EQ(w.style, WindowStyle::Borderless);
    EXPECT_EQ(w.title, "晶片卡拔插確認");  // not drawn, but the window list names it
    EXPECT_EQ(w.contentRect, (Rect{0, 0, 570, 350}));
    const headless::Snapshot& first = w.snapshots.front();
    ASSERT_EQ(first.size(), 4u);
    expectArial18(first);
    EXPECT_EQ(first[0].name, "panel");
    EXPECT_EQ(first[0].frame, (Rect{10, 30, 550, 100}));
    EXPECT_TRUE(first[0].bordered);
    EXPECT_TRUE(first[0].drawsBackground);
    EXPECT_EQ(first[0].text, "");
    EXPECT_EQ(first[1].frame, (Rect{30, 70, 80, 20}));
    EXPECT_EQ(first[1].text, kLeadText);
    // The line is laid out in three pieces: the number begins 5 after the lead text ends at 110,
    // and the trailing text follows directly at 115 + 30 = 145.
    EXPECT_EQ(first[2].frame, (Rect{115, 70, 30, 20}));
    EXPECT_EQ(first[2].color, TextColor::Red);
    EXPECT_FALSE(first[2].drawsBackground);
    EXPECT_EQ(first[3].frame, (Rect{145, 70, 400, 20}));
    EXPECT_EQ(first[3].text, kTrailText);
}

TEST_F(CountdownTest, CardSeenWhileWaitingAddsLayoutBShowing15) {
    reader_.present = false;
    run({insertAt(2), pullAt(3), insertAt(4)});
    const auto& w = person().windows().back();
    EXPECT_EQ(w.snapshots.front().size(), 2u);  // panel and the waiting line
    EXPECT_EQ(w.find("msg3", 0)->text, kWaitingText);
    EXPECT_EQ(frameOf(w, "msg3", 0), (Rect{50, 70, 450, 20}));
    // Snapshot n follows tick n: tick 2 saw the card.
    const headless::Snapshot& seen = w.snapshots.at(2);
    ASSERT_EQ(seen.size(), 5u);
    expectArial18(seen);
    // The waiting line is not removed but overwritten with blanks, so it keeps its place in the
    // list and the countdown's three controls follow it.
    EXPECT_EQ(seen[1].text, std::string(41, ' '));
    EXPECT_EQ(seen[2].frame, (Rect{20, 20, 80, 20}));
    EXPECT_EQ(seen[2].text, kLeadText);
    EXPECT_EQ(seen[3].frame, (Rect{105, 20, 30, 20}));
    EXPECT_EQ(seen[3].text, "15");
    EXPECT_EQ(seen[3].color, TextColor::Red);
    EXPECT_EQ(seen[4].frame, (Rect{135, 20, 400, 20}));
    for (std::size_t i = 2; i < 5; ++i) EXPECT_FALSE(seen[i].drawsBackground) << i;
    // The card was pulled on this tick, yet the number still drops from 15 to 14: the count does
    // not pause while the card is out.
    EXPECT_EQ(w.snapshots.at(3)[3].text, "14");
}

}  // namespace
}  // namespace webatm::ui::testing

namespace webatm::ui::testing {
namespace {

TEST_F(CountdownTest, FailedFirstQueryRunsNoTick) {
    reader_.present = true;
    reader_.failAtQuery = 1;
    const Outcome outcome = run({});
    EXPECT_EQ(outcome.result, 2001);
    // Zero seconds alone would not prove this, as tick 0 also happens at second 0; the single
    // query shows that no tick ran.
    EXPECT_EQ(reader_.queries, 1);
    EXPECT_EQ(outcome.seconds, 0);
}

}  // namespace
}  // namespace webatm::ui::testing
