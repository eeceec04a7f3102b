// The random number and the server check: GenRandomNumber, AuthenServer.
// The expected answer is checked against AES-128 computed by OpenSSL.
#include <winscard.h>

#include "card/result_codes.h"
#include "tests/card_access/card_access_fixture.h"
#include "tests/card_access/server_answer.h"

namespace webatm::test {
namespace {

class ServerAuth : public CardAccess {
protected:
    void connectAnswering(Bytes randomResponse) {
        pcscdouble::insertCard(kReader, pcscdouble::scriptedCard({
                                            {hexBytes("00A4040008A00000017295000100"), hexBytes("6F00 9000")},
                                            {hexBytes("0086000008"), randomResponse},
                                        }));
        connect();
    }
};

TEST_F(ServerAuth, RandomNumberAndItsExpectedAnswer) {
    insertProfile("default.card");
    connect();
    g_card.OptionData1 = "page data";
    EXPECT_EQ(run(card_GenRandomNumber), 0);
    EXPECT_EQ(sent(), std::vector<std::string>{"0086000008"});
    EXPECT_EQ(g_card.uiSW12, 36864);
    EXPECT_EQ(g_card.randomNumber.size(), 16u);
    EXPECT_EQ(g_card.randomNumber.view(), hexText(pcscdouble::exchanges().back().response).substr(0, 16));
    EXPECT_EQ(g_card.TAC.view(), g_card.randomNumber.view());
    EXPECT_TRUE(g_card.OptionData1.empty());
    EXPECT_EQ(g_card.AESrandomNumber.view(), serverAnswer(std::string(g_card.randomNumber.view())));
    EXPECT_EQ(g_card.AESrandomNumber.size(), 32u);
}

TEST_F(ServerAuth, AStatusWordOnlyGivesError) {
    connectAnswering(hexBytes("6D00"));
    EXPECT_EQ(run(card_GenRandomNumber), 0);
    EXPECT_EQ(g_card.uiSW12, 27904);
    EXPECT_EQ(g_card.randomNumber.view(), "Error");
    EXPECT_EQ(g_card.TAC.view(), "Error");
    EXPECT_EQ(g_card.AESrandomNumber.view(), serverAnswer("Error"));
}

TEST_F(ServerAuth, AFailedExchangeChangesOnlyTheRandomNumber) {
    insertProfile("default.card");
    connect();
    g_card.TAC = "TAC BEFORE";
    g_card.OptionData1 = "DATA BEFORE";
    g_card.AESrandomNumber = "EXPECTED BEFORE";
    pcscdouble::removeCard(kReader);
    EXPECT_EQ(run(card_GenRandomNumber), kResultNoCardOrExchangeFailed);
    EXPECT_EQ(g_card.randomNumber.view(), "Error");
    EXPECT_EQ(g_card.TAC.view(), "TAC BEFORE");
    EXPECT_EQ(g_card.OptionData1.view(), "DATA BEFORE");
    EXPECT_EQ(g_card.AESrandomNumber.view(), "EXPECTED BEFORE");
}

TEST_F(ServerAuth, ALongRandomNumberIsCutToItsField) {
    Bytes response(200, 0x3C);
    response.push_back(0x90);
    response.push_back(0x00);
    connectAnswering(response);
    EXPECT_EQ(run(card_GenRandomNumber), 0);
    EXPECT_EQ(g_card.randomNumber.view(), hexText(Bytes(200, 0x3C)).substr(0, 255));
}

TEST_F(ServerAuth, TheServersAnswer) {
    struct Case {
        const char* what;
        bool connected;
        int change;  // 0: the right answer; 1: its 32nd character altered; 2: more characters after it
        int64_t result;
    };
    const Case cases[] = {
        {"right answer, card connected", true, 0, 0},
        {"right answer, no card connected", false, 0, 0},
        {"32nd character differs", true, 1, kResultPluginError},
        {"32nd character differs, no card", false, 1, kResultPluginError},
        {"right answer and more", true, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetCardState();
        pcscdouble::reset();
        pcscdouble::addReader(kReader);
        insertProfile("default.card");
        connect();
        ASSERT_EQ(run(card_GenRandomNumber), 0);
        std::string answer = serverAnswer(std::string(g_card.randomNumber.view()));
        if (c.change == 1) answer[31] = answer[31] == '0' ? '1' : '0';
        if (c.change == 2) answer += "EXTRA";
        if (!c.connected) g_card.basicData1_1.clear();
        g_card.OptionData1 = answer;
        g_card.uiSW12 = 36864;
        EXPECT_EQ(run(card_AuthenServer), c.result);
        if (c.result == 0) {
            EXPECT_EQ(g_card.uiSW12, 36864);
            // Computed afresh without a connected card, which empties OptionData1.
            EXPECT_EQ(g_card.OptionData1.view(), c.connected ? answer : "");
        } else {
            EXPECT_EQ(g_card.uiSW12, kErrServerAnswer);
            EXPECT_TRUE(g_card.OptionData1.empty());
            EXPECT_EQ(g_card.TAC.view(), g_card.randomNumber.view());
        }
    }
}

TEST_F(ServerAuth, NoRandomNumberMatchesNoAnswer) {
    // Nothing fetched: the expected answer is empty and must not match the
    // empty answer (or any other).
    for (bool connected : {false, true}) {
        resetCardState();
        if (connected) {
            insertProfile("default.card");
            connect();
        }
        g_card.OptionData1.clear();
        EXPECT_EQ(run(card_AuthenServer), kResultPluginError) << connected;
        EXPECT_EQ(g_card.uiSW12, kErrServerAnswer);
    }
}

TEST_F(ServerAuth, AStaleExpectedAnswerIsRecomputedFromTheRandomNumber) {
    insertProfile("default.card");
    connect();
    ASSERT_EQ(run(card_GenRandomNumber), 0);
    const std::string answer = serverAnswer(std::string(g_card.randomNumber.view()));
    g_card.AESrandomNumber = "SOMETHING ELSE ENTIRELY, 32 CHARS";
    g_card.OptionData1 = answer;
    EXPECT_EQ(run(card_AuthenServer), 0);
    EXPECT_EQ(g_card.AESrandomNumber.view(), answer);
}

}  // namespace
}  // namespace webatm::test
