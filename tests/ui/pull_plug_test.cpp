// The pull-and-reinsert check over the emulated card in a reader of the
// PC/SC test double, with the headless person's hand on the card.
#include <gtest/gtest.h>
#include <winscard.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "card/card_state.h"
#include "card/operations.h"
#include "card/properties.h"
#include "card/pull_plug.h"
#include "cardsim/card.h"
#include "tests/pcsc_double/cardsim_card.h"
#include "ui/headless/person.h"
#include "ui/toolkit.h"

namespace webatm {
namespace {

using ui::headless::AlertRecord;
using ui::headless::CardMove;
using ui::headless::CardStep;
using ui::headless::person;

constexpr const char* kReader = "Virtual Reader 00";
constexpr const char* kPin = "123456";
constexpr const char* kTitle = "訊息";

cardsim::Profile profile(const std::string& name) {
    std::string error;
    auto loaded = cardsim::loadProfile(std::string(WEBATM_CARDSIM_PROFILES) + "/" + name + ".card", &error);
    EXPECT_TRUE(loaded.has_value()) << name << ": " << error;
    return loaded.value_or(cardsim::Profile{});
}

// The cards a test may put back in, by name.
cardsim::Profile variant(const std::string& name) {
    // A name that matches none of these cases gives the unchanged default card, so a misspelt name
    // acts like the same card put back in.
    if (name == "other") return profile("other");
    cardsim::Profile p = profile("default");
    if (name == "new-pin") p.pinBlock = *cardsim::pinBlockFromDigits("999999");
    if (name == "new-remark") p.remark.back() ^= 0x01;             // record 02
    if (name == "new-first-account") p.accounts.front().back() ^= 0x01;  // record 03
    return p;
}

// Puts cards into the double's reader. Once armed by a test, the card put
// back in loses contact when the check reads record 03 itself.
class DoubleHand : public ui::headless::CardHand {
public:
    explicit DoubleHand(std::shared_ptr<cardsim::Card> card) : card_(std::move(card)) {}
    void pull() override { pcscdouble::removeCard(kReader); }
    void insert() override { put(card_); }
    void insertOther(const std::string& name) override { put(std::make_shared<cardsim::Card>(variant(name))); }

    // Runs after each insertion by this hand, when the card is already in the reader. SetUp()
    // inserts the first card directly, so that one does not trigger it.
    std::function<void()> afterInsert;

private:
    void put(std::shared_ptr<cardsim::Card> card) {
        pcscdouble::insertCard(kReader, pcscdouble::fromCardsim(std::move(card)));
        if (afterInsert) afterInsert();
    }
    std::shared_ptr<cardsim::Card> card_;
};

// Connects the card and stores a PIN before each test, so that detectPullPlug() starts from a
// filled g_card. The pull and the insertion then happen through hand_ while the countdown runs in
// virtual time.
class PullPlugTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ui::selectBackend(ui::Backend::Headless), ui::Backend::Headless);
        pcscdouble::reset();
        resetCardState();
        person().reset();
        card_ = std::make_shared<cardsim::Card>(profile("default"));
        pcscdouble::addReader(kReader);
        pcscdouble::insertCard(kReader, pcscdouble::fromCardsim(card_));
        hand_ = std::make_shared<DoubleHand>(card_);
        person().setCardHand(hand_);

        int64_t result = 0;
        card_ConnectReader(&result);
        ASSERT_EQ(result, 0);
        card_put_baReaderName(kReader);
        card_ConnectCard(&result);
        ASSERT_EQ(result, 0) << pcscdouble::trace();
        card_put_Pin(kPin);
        verifiedPin_ = g_card.Pin.c_str();
        oldContext_ = g_card.hContext;
    }
    void TearDown() override {
        person().reset();
        pcscdouble::reset();
        resetCardState();
    }

    // Runs the check once and keeps its virtual duration and the earlier number of connects for
    // the assertions, so that SetUp()'s own connection is not counted. Empty steps add no script,
    // which the tests use for a card that is never pulled.
    int check(std::vector<CardStep> steps) {
        if (!steps.empty()) person().addCountdownScript(std::move(steps));
        connectsBefore_ = pcscdouble::callsOf("SCardConnect").size();
        const double start = ui::headless::virtualNow();
        const int outcome = detectPullPlug();
        seconds_ = ui::headless::virtualNow() - start;
        return outcome;
    }
    std::size_t connectsDuringCheck() const { return pcscdouble::callsOf("SCardConnect").size() - connectsBefore_; }
    // The pull has to be seen on one tick and the return on a later one, as the countdown passes
    // only after two changes of presence.
    static std::vector<CardStep> backAt6(const std::string& card = "") {
        if (card.empty()) return {{3, CardMove::Pull, {}}, {6, CardMove::Insert, {}}};
        return {{3, CardMove::Pull, {}}, {6, CardMove::InsertOther, card}};
    }
    static std::vector<AlertRecord> alert(const std::string& body) { return {{kTitle, body}}; }

    std::shared_ptr<cardsim::Card> card_;
    std::shared_ptr<DoubleHand> hand_;
    std::string verifiedPin_;
    SCARDCONTEXT oldContext_ = 0;
    std::size_t connectsBefore_ = 0;
    double seconds_ = 0;
};

TEST_F(PullPlugTest, SameCardBackWithTheSamePinPasses) {
    EXPECT_EQ(check(backAt6()), 2000);
    EXPECT_TRUE(person().alerts().empty());
    // The countdown ticks at 0 s, 1 s and so on; it sees the pull at 3 and the return at 6, and
    // that second change ends it.
    EXPECT_EQ(seconds_, 1 + 6);  // the pause, then the countdown
    EXPECT_EQ(connectsDuringCheck(), 1u);
    EXPECT_EQ(pcscdouble::lastArguments().disconnectDisposition, static_cast<unsigned long>(SCARD_LEAVE_CARD));
    EXPECT_EQ(pcscdouble::callsOf("SCardReleaseContext").size(), 1u);
    EXPECT_EQ(pcscdouble::lastArguments().establishScope, static_cast<unsigned long>(SCARD_SCOPE_USER));
    EXPECT_NE(g_card.hContext, oldContext_);
    EXPECT_EQ(g_card.Pin.view(), verifiedPin_);
    EXPECT_EQ(g_card.baReaderName.view(), kReader);
    ASSERT_EQ(person().windows().size(), 1u);
    EXPECT_EQ(person().windows()[0].name, ui::headless::kCountdownWindow);
}

TEST_F(PullPlugTest, ReleasesTheCardAsThePageChose) {
    // Differs from SCARD_LEAVE_CARD, which the check uses when the test chooses nothing, so a
    // fixed disposition would fail here.
    g_card.iDisConnectType = SCARD_UNPOWER_CARD;
    const std::size_t callsBefore = pcscdouble::calls().size();
    check(backAt6());
    EXPECT_EQ(pcscdouble::callsOf("SCardDisconnect").size(), 1u);
    EXPECT_EQ(pcscdouble::lastArguments().disconnectDisposition, static_cast<unsigned long>(SCARD_UNPOWER_CARD));
    // The release comes before the first presence query of the window.
    std::vector<std::string> order;
    for (const auto& c : pcscdouble::calls()) order.push_back(c.function);
    // SetUp() made calls of its own; dropping them makes find() stop at the check's first
    // disconnect and first query.
    order.erase(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(callsBefore));
    // A function that was not called yields the size of the list, which is why the query is
    // asserted to lie below that before the two positions are compared.
    auto indexOf = [&](const char* function) { return std::find(order.begin(), order.end(), function) - order.begin(); };
    const auto disconnect = indexOf("SCardDisconnect");
    const auto query = indexOf("SCardGetStatusChange");
    ASSERT_LT(query, std::ssize(order)) << "no presence query";
    EXPECT_LT(disconnect, query) << "the check's calls: " << ::testing::PrintToString(order);
}

TEST_F(PullPlugTest, EachFailureIsShownAndReturned) {
    struct Case {
        const char* name;
        std::vector<CardStep> steps;
        const char* firstRecord02;  // nullptr: as read at the connection
        int result;
        std::vector<AlertRecord> alerts;
    };
    // Record 02 is compared only if it was read at first: with N/A a changed record 02 passes with
    // 2000, yet a changed record 03 still gives 2010. A changed PIN on otherwise equal records has
    // its own result, 2011.
    const std::vector<Case> cases = {
        {"another card", backAt6("other"), nullptr, 2010, alert("與第一次插入之晶片卡不一致\r\n訊息代號：2010")},
        {"record 02 differs", backAt6("new-remark"), nullptr, 2010,
         alert("與第一次插入之晶片卡不一致\r\n訊息代號：2010")},
        {"record 03 differs", backAt6("new-first-account"), nullptr, 2010,
         alert("與第一次插入之晶片卡不一致\r\n訊息代號：2010")},
        {"record 02 unread at first: not compared", backAt6("new-remark"), "N/A", 2000, {}},
        {"record 02 unread at first, 03 differs", backAt6("new-first-account"), "N/A", 2010,
         alert("與第一次插入之晶片卡不一致\r\n訊息代號：2010")},
        {"same card, PIN changed", backAt6("new-pin"), nullptr, 2011,
         alert("與原插入之晶片卡密碼不一致\r\n訊息代號：2011")},
        {"never pulled", {}, nullptr, 2002, alert("時間內未拔插晶片卡\r\n訊息代號：2002")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest calls this pair only once around the whole test, so the loop renews the fixture by
        // hand; otherwise the alerts and card state of the previous case would remain.
        TearDown();
        SetUp();
        if (c.firstRecord02) g_card.basicData1_1 = c.firstRecord02;
        EXPECT_EQ(check(c.steps), c.result);
        std::vector<AlertRecord> shown = person().alerts();
        ASSERT_EQ(shown.size(), c.alerts.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].header, c.alerts[i].header);
            EXPECT_EQ(shown[i].body, c.alerts[i].body);
        }
    }
}

TEST_F(PullPlugTest, CountdownRunOutConnectsOnceOnTheOldContext) {
    EXPECT_EQ(check({}), 2002);
    EXPECT_EQ(connectsDuringCheck(), 1u);
    EXPECT_EQ(g_card.hContext, oldContext_);
    EXPECT_TRUE(pcscdouble::callsOf("SCardReleaseContext").empty());
    // The first tick comes at 0 s and brings the count from 15 to 14, so it reaches 0 on the tick
    // at 14 s, not 15.
    EXPECT_EQ(seconds_, 1 + 14);
    EXPECT_TRUE(g_card.Pin.empty());  // the reconnection emptied it
}

TEST_F(PullPlugTest, ReaderThatCannotBeAskedEndsWith2001) {
    // Fails the query made before the window opens. The countdown then starts no timer, so the
    // scripted pull and insertion are not reached and only the one-second pause passes.
    pcscdouble::failCall("SCardGetStatusChange", 1, SCARD_E_NO_SERVICE);
    EXPECT_EQ(check(backAt6()), 2001);
    EXPECT_EQ(connectsDuringCheck(), 1u);
    EXPECT_EQ(g_card.hContext, oldContext_);
    ASSERT_EQ(person().alerts().size(), 1u);
    EXPECT_EQ(person().alerts()[0].header, kTitle);
    EXPECT_EQ(person().alerts()[0].body, "晶片卡偵測程序異常\r\n訊息代號：2001");
    EXPECT_EQ(seconds_, 1);  // the window ended as its run began
}

TEST_F(PullPlugTest, ReconnectsUpToSixTimesOneSecondApart) {
    struct Case {
        int failingConnects;
        int result;
        std::size_t attempts;
        double retrySeconds;
    };
    // Two failures mean a third attempt after two waits. With five, the sixth and last attempt
    // succeeds; with six or nine the check gives up after the sixth, and no wait follows it, hence
    // 5 seconds again.
    for (const Case& c : {Case{2, 2000, 3, 2}, Case{5, 2000, 6, 5}, Case{6, 2010, 6, 5}, Case{9, 2010, 6, 5}}) {
        SCOPED_TRACE(c.failingConnects);
        TearDown();
        SetUp();
        // Set after SetUp(), which replaces hand_. The failures are armed at the insertion, so
        // they fall on the reconnection and not on the connection SetUp() makes.
        hand_->afterInsert = [n = c.failingConnects] {
            for (int k = 1; k <= n; ++k) pcscdouble::failCall("SCardConnect", k, SCARD_E_SHARING_VIOLATION);
        };
        EXPECT_EQ(check(backAt6()), c.result);
        EXPECT_EQ(connectsDuringCheck(), c.attempts);
        EXPECT_EQ(seconds_, 1 + 6 + c.retrySeconds);
        // Giving up shares 2010 with a card mismatch; the alert text tells the two apart.
        if (c.result == 2010) {
            ASSERT_EQ(person().alerts().size(), 1u);
            EXPECT_EQ(person().alerts()[0].body, "　　　　　　卡片驗證讀取失敗!!　　　　　　");
            EXPECT_EQ(person().alerts()[0].header, kTitle);
        }
    }
}

std::size_t readsOfRecord02() {
    std::size_t reads = 0;
    for (const auto& e : pcscdouble::exchanges()) {
        // By ISO 7816-4 the second byte B2 is READ RECORD and the third is the record number. The
        // size test keeps both indexes in range for shorter commands.
        if (e.command.size() > 2 && e.command[1] == 0xB2 && e.command[2] == 0x02) ++reads;
    }
    return reads;
}

TEST_F(PullPlugTest, CardLostWhileReadingRecord03IsAReadFailure) {
    // The reconnection reads 02 and 03 itself; the check then reads 02 and,
    // as it turns to 03, the card loses contact.
    std::size_t readsBefore = 0;
    hand_->afterInsert = [&] {
        readsBefore = readsOfRecord02();
        pcscdouble::setBeforeTransmit([&](int) {
            const std::size_t reads = readsOfRecord02();
            // The difference is 1 after the reconnection's read of 02 and 2 after the check's own.
            // It can stay 2 for later commands, so hasCard() prevents a second removal.
            if (reads - readsBefore == 2 && pcscdouble::hasCard(kReader)) pcscdouble::removeCard(kReader);
        });
    };
    EXPECT_EQ(check(backAt6()), 2010);
    ASSERT_EQ(person().alerts().size(), 1u);
    EXPECT_EQ(person().alerts()[0].body, "　　　　　　卡片驗證讀取失敗!!　　　　　　");
}

}  // namespace
}  // namespace webatm
