// webatm-host over pipes against the emulated card in the virtual reader of
// the real pcscd, the headless person doing the presence checks: the demo's
// whole web ATM session, the same from a refused origin, two hosts at once,
// a request during a running call, and the input closing mid-countdown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "cardsim/bytes.h"
#include "cardsim/card.h"
#include "cardsim/control_client.h"
#include "cardsim/profile.h"
#include "tests/card_access/server_answer.h"
#include "tests/e2e/harness/virtual_reader.h"
#include "tests/native_host/host_page.h"

namespace webatm::native::test {
namespace {

constexpr int kCardOk = 36864;  // 90 00
const char kPin[] = "123456";     // default.card's
const char kOrderNo[] = "ORDER0001";

using webatm::test::serverAnswer;

class HostCardSession : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(e2e::putFreshCard(e2e::cardReader(), e2e::profilePath("default.card"), &error)) << error;
    }

    // A host whose person acts by the script, on the card in the reader.
    static std::unique_ptr<HostPage> page(const std::string& person = "",
                                          std::map<std::string, std::string> environment = {}) {
        environment["WEBATM_PERSON"] = person;
        environment["WEBATM_CARDSIM_CONTROL"] = e2e::cardReader().controlSocket;
        return std::make_unique<HostPage>(environment);
    }

    static cardsim::ControlClient card() { return cardsim::ControlClient(e2e::cardReader().controlSocket); }

    // ConnectReader, ListReaders, the card's reader chosen, ConnectCard.
    static void openCard(HostPage& page) {
        ASSERT_EQ(page.result("ConnectReader"), 0);
        ASSERT_EQ(page.result("ListReaders"), 0);
        ASSERT_EQ(page.mirror()["caReader1"], e2e::cardReader().name);
        page.set("baReaderName", e2e::cardReader().name);
        ASSERT_EQ(page.result("ConnectCard"), 0);
    }

    static void setTransferInputs(HostPage& page) {
        page.set("Pin", kPin);
        page.set("curAccntIndex", 1);
        page.set("FdChkCode", "12345678");
        page.set("OptionData1", kOrderNo);
        page.set("money", "100000");
        page.set("FdId", "00000001");
        page.set("DateTime", "20261218093000");
        page.set("ImprtAccnt", "0050001234567890");
        page.set("AcceptNo", "005");
    }

    static bool waitForCardOut() {
        for (int i = 0; i < 300; ++i) {
            if (card().present() == false) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

TEST_F(HostCardSession, RunsTheDemosWholeSession) {
    auto atm = page("countdown=pull@2,insert@4;confirm=move,confirm");
    HostPage& p = *atm;
    ASSERT_EQ(p.hello()["allowed"], true);
    openCard(p);
    ASSERT_EQ(p.result("FiscListAccounts"), 0);
    EXPECT_EQ(p.mirror()["account0"], "0000123456789012");

    ASSERT_EQ(p.result("GenRandomNumber"), 0);
    p.set("OptionData1", serverAnswer(p.mirror()["randomNumber"].get<std::string>()));
    ASSERT_EQ(p.result("AuthenServer"), 0);

    p.set("baBuf", std::string(kPin) + "FFFFFFFFFF");
    p.set("bPq", 16);
    ASSERT_EQ(p.result("VerifyPIN"), 0);
    EXPECT_EQ(p.mirror()["uiSW12"], kCardOk);

    p.set("Pin", kPin);
    p.set("curAccntIndex", 1);
    p.set("FdChkCode", "12345678");
    p.set("OptionData1", "");
    ASSERT_EQ(p.result("FiscCardInquiry"), 0);
    EXPECT_EQ(p.mirror()["uiSW12"], kCardOk);

    setTransferInputs(p);
    json transfer = p.call("FiscCardTransfer");
    ASSERT_EQ(transfer["result"], 0) << transfer.dump();
    EXPECT_EQ(p.mirror()["uiSW12"], kCardOk);
    // The answer's changes carry the outputs, so the page needs no reads.
    for (const char* output : {"TAC", "ICC", "OptionData1"}) {
        EXPECT_TRUE(transfer["changed"].contains(output)) << output;
    }

    // The card's own record of the message, its TAC, and the MAC as the bank checks it.
    std::string error;
    auto profile = cardsim::loadProfile(e2e::profilePath("default.card"), &error);
    ASSERT_TRUE(profile) << error;
    auto received = card().messages();
    ASSERT_TRUE(received && received->size() == 2u);  // the inquiry's and the transfer's
    const std::string tac = cardsim::toHex(cardsim::computeTac(profile->cardKey, received->back()));
    EXPECT_EQ(p.mirror()["TAC"], tac);
    EXPECT_EQ(p.mirror()["TACLen"], "8");
    EXPECT_EQ(p.mirror()["OptionData1"], serverAnswer(tac + kOrderNo));

    // The mirror kept from the answers alone equals the state, property by property.
    for (const auto& [name, value] : p.mirror().items()) EXPECT_EQ(p.value(name), value) << name;
    p.set("iDisConnectType", 0);
    EXPECT_EQ(p.result("DisConnectCard"), 0);
    EXPECT_EQ(p.result("DisConnectReader"), 0);
}

TEST_F(HostCardSession, TheSameSessionFromARefusedOriginChangesNothing) {
    auto atm = page("countdown=pull@2,insert@4;confirm=confirm");
    HostPage& p = *atm;
    json hello = p.hello("https://elsewhere.example");
    ASSERT_EQ(hello["allowed"], false);
    for (const char* method : {"ConnectReader", "ListReaders", "ConnectCard", "FiscListAccounts", "GenRandomNumber",
                               "AuthenServer", "VerifyPIN", "FiscCardInquiry", "FiscCardTransfer"}) {
        EXPECT_EQ(p.result(method), 1016) << method;
    }
    for (const char* property : {"baReaderName", "Pin", "baBuf", "money", "OptionData1"}) {
        EXPECT_EQ(errorCode(p.set(property, "1")), "refused") << property;
        EXPECT_EQ(errorCode(p.get(property)), "refused") << property;
    }
    EXPECT_EQ(p.mirror(), json({{"SupportURL", "-1"}}));
    auto headers = card().commandHeaders();
    ASSERT_TRUE(headers);
    EXPECT_TRUE(headers->empty()) << headers->size() << " commands reached the card";
}

TEST_F(HostCardSession, TwoHostsAtOnceKeepSeparateState) {
    auto first = page();
    auto second = page();
    const json fresh = first->hello()["properties"];
    second->hello();
    openCard(*first);
    ASSERT_EQ(first->result("FiscListAccounts"), 0);
    first->set("Pin", kPin);

    // Every property of the other host as a fresh host has it; the card
    // handle is no property at all.
    for (const auto& [name, value] : fresh.items()) EXPECT_EQ(second->value(name), value) << name;
    EXPECT_EQ(second->value("hCard"), json());
    ASSERT_EQ(second->result("ConnectReader"), 0);
    ASSERT_EQ(second->result("ListReaders"), 0);
    second->set("Pin", "999999");

    EXPECT_EQ(first->value("Pin"), std::string(kPin) + "FFFFFFFFFF");
    EXPECT_EQ(first->value("account0"), "0000123456789012");
    EXPECT_EQ(second->value("Pin"), "999999FFFFFFFFFF");
    EXPECT_EQ(second->value("account0"), "");
    // The other letting its reader go leaves this host's card connection.
    ASSERT_EQ(second->result("DisConnectReader"), 0);
    EXPECT_EQ(first->result("FiscListAccounts"), 0);
    EXPECT_EQ(first->mirror()["uiSW12"], 27267);  // 6A 83 after the last account: the card answered
    // A host started now starts afresh: nothing of either stays behind.
    auto third = page();
    EXPECT_EQ(third->hello()["properties"], fresh);
}

TEST_F(HostCardSession, ARequestWhileACallRunsIsAnsweredBusyAfterTheCall) {
    auto atm = page("countdown=pull@1,insert@3;confirm=confirm");
    HostPage& p = *atm;
    p.hello();
    openCard(p);
    setTransferInputs(p);
    ASSERT_TRUE(p.host().send({{"type", "call"}, {"id", 100}, {"method", "FiscCardTransfer"}}));
    ASSERT_TRUE(waitForCardOut());  // the countdown runs
    ASSERT_TRUE(p.host().send({{"type", "set"}, {"id", 101}, {"name", "money"}, {"value", "1"}}));
    ASSERT_TRUE(p.host().send({{"type", "get"}, {"id", 102}, {"name", "uiSW12"}}));

    std::optional<json> call = p.host().receive(std::chrono::seconds(60));
    ASSERT_TRUE(call);
    EXPECT_EQ((*call)["id"], 100);
    EXPECT_EQ((*call)["result"], 0);
    for (int id : {101, 102}) {
        std::optional<json> busy = p.host().receive();
        ASSERT_TRUE(busy);
        EXPECT_EQ((*busy)["id"], id);
        EXPECT_EQ(errorCode(*busy), "busy");
    }
    EXPECT_EQ(p.value("money"), "00000000100000");  // nothing of the busy write was done
}

TEST_F(HostCardSession, TheInputClosingMidCountdownEndsTheHostAndFreesTheReader) {
    const std::string log = testing::TempDir() + "webatm-host-countdown-" + std::to_string(::getpid()) + ".log";
    std::remove(log.c_str());
    {
        // The card never comes back.
        auto atm = page("countdown=pull@1", {{"WEBATM_HOST_LOG", log}});
        HostPage& p = *atm;
        p.hello();
        openCard(p);
        setTransferInputs(p);
        ASSERT_TRUE(p.host().send({{"type", "call"}, {"id", 100}, {"method", "FiscCardTransfer"}}));
        ASSERT_TRUE(waitForCardOut());
        p.host().closeInput();
        EXPECT_EQ(p.host().waitForExit(std::chrono::seconds(20)), 0);
        EXPECT_FALSE(p.host().receive(std::chrono::milliseconds(100)));  // the call is never answered
    }
    auto messages = card().messages();
    ASSERT_TRUE(messages);
    EXPECT_TRUE(messages->empty()) << "no transfer reached the card";
    std::ifstream logFile(log);
    std::string logText((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(logText.find("input ended while a window was open"), std::string::npos) << logText;
    std::remove(log.c_str());

    // The next page finds the reader free and the card usable.
    std::string error;
    ASSERT_TRUE(e2e::insertCard(e2e::cardReader(), &error)) << error;
    auto next = page();
    next->hello();
    openCard(*next);
    EXPECT_EQ(next->result("FiscListAccounts"), 0);
}

// The sessions of the protocol document: under each "###" heading of its
// examples' section, the JSON values of its json blocks, request and answer
// in turn.
std::vector<std::vector<json>> documentedSessions() {
    std::ifstream file(WEBATM_PROTOCOL_DOC);
    std::vector<std::vector<json>> sessions;
    std::string line, pending;
    bool inSection = false, inBlock = false;
    while (std::getline(file, line)) {
        if (line.starts_with("## ")) inSection = line == "## Every message, with an example";
        if (!inSection) continue;
        if (line.starts_with("### ")) sessions.emplace_back();
        if (line.starts_with("```")) {
            inBlock = line == "```json";
            continue;
        }
        if (!inBlock || sessions.empty()) continue;
        pending += line;
        json value = json::parse(pending, nullptr, false);
        if (value.is_discarded()) continue;  // a value over several lines
        sessions.back().push_back(value);
        pending.clear();
    }
    return sessions;
}

// pcscd counts the reader's events in the upper half of its state word.
json withoutEventCount(json answer) {
    if (answer.contains("changed") && answer["changed"].contains("ulState")) {
        answer["changed"]["ulState"] = answer["changed"]["ulState"].get<int64_t>() & 0xFFFF;
    }
    return answer;
}

TEST_F(HostCardSession, TheDocumentsSessionsAreWhatTheHostAnswers) {
    std::vector<std::vector<json>> sessions = documentedSessions();
    ASSERT_EQ(sessions.size(), 2u);
    for (const std::vector<json>& session : sessions) {
        ASSERT_FALSE(session.empty());
        ASSERT_EQ(session.size() % 2, 0u) << "a request without its answer";
        std::string error;
        ASSERT_TRUE(e2e::putFreshCard(e2e::cardReader(), e2e::profilePath("default.card"), &error)) << error;
        auto atm = page();
        for (std::size_t i = 0; i < session.size(); i += 2) {
            std::optional<json> answer = atm->host().request(session[i]);
            ASSERT_TRUE(answer) << session[i].dump();
            EXPECT_EQ(withoutEventCount(*answer), withoutEventCount(session[i + 1])) << "to " << session[i].dump();
        }
    }
}

}  // namespace
}  // namespace webatm::native::test
