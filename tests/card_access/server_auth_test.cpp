// The random number and the server check: GenRandomNumber, AuthenServer.
// The expected answer is checked against AES-128 computed by OpenSSL; only
// the MAC of the number the card itself gave is accepted, and only once.
#include <winscard.h>

#include <functional>
#include <string>

#include "card/mac.h"
#include "card/result_codes.h"
#include "tests/card_access/card_access_fixture.h"
#include "tests/card_access/server_answer.h"

namespace webatm::test {
namespace {

// Tests the challenge by which the page proves that it speaks for the bank's server.
// GenRandomNumber fetches a number from the card, puts its text in g_card and prepares the
// expected answer; the page then places the server's answer in OptionData1, and AuthenServer
// compares the two. The order matters, because GenRandomNumber clears OptionData1 and each number
// serves for one AuthenServer call. Tests that need a certain number or length use a scripted
// card, the others the emulated one.
class ServerAuth : public CardAccess {
protected:
    // The response must include its status word, since the script returns it as it is. The first
    // entry answers the SELECT by name.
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
    // Left over from the page: a fetched number must clear it, so that no older answer is waiting
    // for the check.
    g_card.OptionData1 = "page data";
    EXPECT_EQ(run(card_GenRandomNumber), 0);
    EXPECT_EQ(sent(), std::vector<std::string>{"0086000008"});
    EXPECT_EQ(g_card.uiSW12, 36864);
    EXPECT_EQ(g_card.randomNumber.size(), 16u);
    // Eight bytes make the first 16 characters; the status word behind them is not part of the
    // number.
    EXPECT_EQ(g_card.randomNumber.view(), hexText(pcscdouble::exchanges().back().response).substr(0, 16));
    EXPECT_EQ(g_card.TAC.view(), g_card.randomNumber.view());
    EXPECT_TRUE(g_card.OptionData1.empty());
    // The number is enciphered as text, not as its eight bytes: 16 characters fill one AES block
    // without padding, and the 16 bytes that result make 32 characters.
    EXPECT_EQ(g_card.AESrandomNumber.view(), serverAnswer(std::string(g_card.randomNumber.view())));
    EXPECT_EQ(g_card.AESrandomNumber.size(), 32u);
}

TEST_F(ServerAuth, AStatusWordOnlyGivesErrorAndNothingToAnswer) {
    connectAnswering(hexBytes("6D00"));
    // The exchange itself worked, so the result is 0 and the page learns of the refusal from
    // uiSW12, where 27904 is 6D 00.
    EXPECT_EQ(run(card_GenRandomNumber), 0);
    EXPECT_EQ(g_card.uiSW12, 27904);
    EXPECT_EQ(g_card.randomNumber.view(), "Error");
    EXPECT_EQ(g_card.TAC.view(), "Error");
    EXPECT_TRUE(g_card.AESrandomNumber.empty()) << "the card gave no number";
}

TEST_F(ServerAuth, AFailedExchangeChangesOnlyTheRandomNumberAndForgetsTheLastOne) {
    insertProfile("default.card");
    connect();
    ASSERT_EQ(run(card_GenRandomNumber), 0);
    // Values the first call cannot have left, so that any write by the failing call would show.
    g_card.TAC = "TAC BEFORE";
    g_card.OptionData1 = "DATA BEFORE";
    pcscdouble::removeCard(kReader);
    EXPECT_EQ(run(card_GenRandomNumber), kResultNoCardOrExchangeFailed);
    EXPECT_EQ(g_card.randomNumber.view(), "Error");
    EXPECT_EQ(g_card.TAC.view(), "TAC BEFORE");
    EXPECT_EQ(g_card.OptionData1.view(), "DATA BEFORE");
    EXPECT_TRUE(g_card.AESrandomNumber.empty()) << "the last GenRandomNumber gave no number";
}

TEST_F(ServerAuth, ALongRandomNumberIsCutToItsField) {
    Bytes response(200, 0x3C);
    response.push_back(0x90);
    response.push_back(0x00);
    connectAnswering(response);
    EXPECT_EQ(run(card_GenRandomNumber), 0);
    // 400 characters are cut to 255, and the call still counts as a success.
    EXPECT_EQ(g_card.randomNumber.view(), hexText(Bytes(200, 0x3C)).substr(0, 255));
}

// What the page puts in OptionData1 (and randomNumber) before AuthenServer,
// knowing the card's random number R (empty when none was fetched).
struct ServerCase {
    const char* what;
    std::size_t randomBytes;  // of the card's number; 0: GenRandomNumber is not called
    std::function<void(const std::string& random)> page;
    bool accepted;
};

void answer(const std::string& text) { g_card.OptionData1 = text; }

TEST_F(ServerAuth, AcceptsOnlyTheMacOfTheCardsOwnNumber) {
    // The answer is compared over the length of the expected one. Eight bytes give 32 characters,
    // and what follows them is ignored; 16 bytes give 32 characters of text and so 64 of answer,
    // of which the first half is not enough. The cases without a number show that an empty or
    // marker text never matches when the card gave nothing.
    const ServerCase cases[] = {
        {"the right answer", 8, [](const std::string& r) { answer(serverAnswer(r)); }, true},
        {"the right answer and more", 8, [](const std::string& r) { answer(serverAnswer(r) + "EXTRA"); }, true},
        {"the 32nd character differs", 8,
         [](const std::string& r) {
             std::string a = serverAnswer(r);
             // Picks a character that is sure to differ, whatever the right one is.
             a[31] = a[31] == '0' ? '1' : '0';
             answer(a);
         },
         false},
        {"a longer number: the whole answer", 16, [](const std::string& r) { answer(serverAnswer(r)); }, true},
        {"a longer number: only its first 32 characters", 16,
         [](const std::string& r) { answer(serverAnswer(r).substr(0, 32)); }, false},
        {"the empty answer to no number", 0, [](const std::string&) { answer(""); }, false},
        {"the page's own number and its answer, no number fetched", 0,
         [](const std::string&) {
             // The answer is right for the number in the field, but the field can be written by
             // the page, so it must not decide what is expected.
             g_card.randomNumber = "0123456789ABCDEF";
             answer(serverAnswer("0123456789ABCDEF"));
         },
         false},
        {"the page's own number and its answer over the card's", 8,
         [](const std::string&) {
             // The same when the card did give a number: its own number stays the one to be
             // answered.
             g_card.randomNumber = "0123456789ABCDEF";
             answer(serverAnswer("0123456789ABCDEF"));
         },
         false},
        {"the marker of a number too long for a MAC", 60, [](const std::string&) { answer(kMACTooLong); }, false},
        {"the marker, no number fetched", 0,
         [](const std::string&) {
             // 120 characters, as many as the 60-byte number in the case above gives.
             g_card.randomNumber = std::string(120, 'A');
             answer(kMACTooLong);
         },
         false},
    };
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases without a number rely on this: one left from the case before would change what
        // is expected.
        resetCardState();
        pcscdouble::reset();
        pcscdouble::addReader(kReader);
        std::string random;
        if (c.randomBytes > 0) {
            Bytes response(c.randomBytes, 0x5A);
            // Makes the number begin with its own length, 08 5A 5A and so on for eight bytes.
            response[0] = static_cast<std::uint8_t>(c.randomBytes);
            response.push_back(0x90);
            response.push_back(0x00);
            connectAnswering(response);
            ASSERT_EQ(run(card_GenRandomNumber), 0);
            random = std::string(g_card.randomNumber.view());
        }
        // Has to come after GenRandomNumber, which would overwrite what the page puts in both
        // fields.
        c.page(random);
        const std::string sent(g_card.OptionData1.view());
        // Set beforehand because an accepted answer must leave it alone, while a refused one
        // replaces it.
        g_card.uiSW12 = 36864;
        EXPECT_EQ(run(card_AuthenServer), c.accepted ? 0 : kResultPluginError);
        if (c.accepted) {
            EXPECT_EQ(g_card.uiSW12, 36864);
            EXPECT_EQ(g_card.OptionData1.view(), sent);
        } else {
            EXPECT_EQ(g_card.uiSW12, kErrServerAnswer);
            EXPECT_TRUE(g_card.OptionData1.empty());
            // After a refusal TAC shows whatever randomNumber holds, even where the page wrote
            // that itself.
            EXPECT_EQ(g_card.TAC.view(), g_card.randomNumber.view());
        }
    }
}

TEST_F(ServerAuth, EachNumberIsAnsweredOnce) {
    insertProfile("default.card");
    connect();
    for (bool firstRight : {true, false}) {
        SCOPED_TRACE(firstRight ? "after an accepted answer" : "after a refused answer");
        ASSERT_EQ(run(card_GenRandomNumber), 0);
        // Computed before the first check, so that the very same answer can be offered again.
        const std::string right = serverAnswer(std::string(g_card.randomNumber.view()));
        g_card.OptionData1 = firstRight ? right : std::string("WRONG");
        EXPECT_EQ(run(card_AuthenServer), firstRight ? 0 : kResultPluginError);
        // Put back because a refusal clears OptionData1. In the second round this answer is right
        // and was never offered before, yet it fails: a wrong attempt uses up the number too, and
        // the page has to fetch a new one.
        g_card.OptionData1 = right;
        EXPECT_EQ(run(card_AuthenServer), kResultPluginError) << "the same number a second time";
        EXPECT_EQ(g_card.uiSW12, kErrServerAnswer);
    }
}

}  // namespace
}  // namespace webatm::test
