// A whole transfer and a whole purchase, as a page runs them: the page
// script in the browser stand-in drives the real plug-in over pcsc-lite
// against the emulated card in the virtual reader of a real pcscd. The
// headless person pulls the card and puts it back through the emulator's
// control socket and clicks the confirm button. The emulator's own record
// of the messages it received, the TAC and the MAC are then checked against
// the page's inputs, the card's key and an independent AES-128.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cardsim/bytes.h"
#include "cardsim/card.h"
#include "cardsim/control_client.h"
#include "cardsim/profile.h"
#include "tests/card_access/server_answer.h"
#include "tests/e2e/harness/virtual_reader.h"
#include "webatm/settings.h"

namespace {

using Outputs = std::map<std::string, std::string>;

// The page's inputs, as transfer_and_purchase.js sets them, in message form.
const std::string kMoney = "00000001234500";
const std::string kFdId = "FD000001";
const std::string kFdChkCode = "CHK00001";
const std::string kDateTime = "20261218093000";
const std::string kImprtAccnt = "9999888877776666";
const std::string kFirstAccount = "0000123456789012";  // account0 of default.card

// Runs the page; its "name=value" console lines.
Outputs runPage(std::string* transcript) {
    const std::string command = std::string("'") + WEBATM_BROWSER_PATH + "' --plugin '" +
                                WEBATM_PLUGIN_PATH + "' --url https://" +
                                webatm::settings::kAllowURL + "/atm/transfer.html '" +
                                WEBATM_PAGE_SCRIPT + "' 2>&1";
    Outputs outputs;
    FILE* page = popen(command.c_str(), "r");
    if (!page) return outputs;
    char line[4096];
    while (std::fgets(line, sizeof line, page)) {
        std::string text(line);
        transcript->append(text);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos) outputs[text.substr(0, equals)] = text.substr(equals + 1);
    }
    outputs["exit"] = std::to_string(pclose(page));
    return outputs;
}

// The MAC as the bank's server computes it, with OpenSSL's AES-128.
std::string independentMac(const std::string& tac, const std::string& pageData) {
    return webatm::test::serverAnswer(tac + pageData);
}

TEST(TransactionsEndToEnd, PageRunsATransferAndAPurchaseOnTheCardInTheReader) {
    const webatm::e2e::VirtualReader& reader = webatm::e2e::cardReader();
    const std::string profilePath = webatm::e2e::profilePath("default.card");
    std::string error;
    ASSERT_TRUE(webatm::e2e::putFreshCard(reader, profilePath, &error)) << error;
    const std::optional<cardsim::Profile> profile = cardsim::loadProfile(profilePath, &error);
    ASSERT_TRUE(profile) << error;

    // The person: pulls and re-inserts for the transfer, moves the mouse
    // and confirms, then pulls and re-inserts for the purchase.
    setenv("WEBATM_TOOLKIT", "headless", 1);
    setenv("WEBATM_PERSON", "countdown=pull@2,insert@4;confirm=move,confirm;countdown=pull@2,insert@4", 1);
    setenv("WEBATM_CARDSIM_CONTROL", reader.controlSocket.c_str(), 1);
    std::string transcript;
    Outputs page = runPage(&transcript);
    std::cout << "--- the page's console ---\n" << transcript << "---\n";

    ASSERT_EQ(page["exit"], "0");
    EXPECT_EQ(page["isPullPlugReader"], "True");
    ASSERT_EQ(page["ConnectCard"], "0");
    ASSERT_EQ(page["FiscCardTransfer"], "0");
    EXPECT_EQ(page["FiscCardTransfer.uiSW12"], "36864");
    ASSERT_EQ(page["FiscCardExpense"], "0");
    EXPECT_EQ(page["FiscCardExpense.uiSW12"], "36864");

    // What the card received, by its own record.
    const std::optional<std::vector<cardsim::Bytes>> received =
        cardsim::ControlClient(reader.controlSocket).messages();
    ASSERT_TRUE(received);
    ASSERT_EQ(received->size(), 2u);
    const std::string transferMessage =
        "2523" + kMoney + kFdId + kFdChkCode + kDateTime + kImprtAccnt + kFirstAccount;
    const std::string purchaseMessage = "2523" + kMoney + kFdId + kFdChkCode + kDateTime + kFirstAccount;
    EXPECT_EQ(std::string((*received)[0].begin(), (*received)[0].end()), transferMessage);
    EXPECT_EQ(std::string((*received)[1].begin(), (*received)[1].end()), purchaseMessage);

    struct Expected {
        const char* prefix;
        const std::string& message;
        const char* pageData;
    };
    for (const Expected& e : {Expected{"transfer", transferMessage, "E2E-TRANSFER-0001"},
                              Expected{"purchase", purchaseMessage, "E2E-PURCHASE-0001"}}) {
        SCOPED_TRACE(e.prefix);
        const std::string prefix = e.prefix;
        const std::string tac = cardsim::toHex(cardsim::computeTac(
            profile->cardKey, cardsim::fromText(e.message)));
        EXPECT_EQ(page[prefix + ".Account"], kFirstAccount);
        EXPECT_EQ(page[prefix + ".PCode"], "2523");
        EXPECT_EQ(page[prefix + ".TACLen"], "8");
        EXPECT_EQ(page[prefix + ".TAC"], tac);
        EXPECT_EQ(page[prefix + ".ICC"].size(), 8u);
        EXPECT_EQ(page[prefix + ".MAC"], independentMac(tac, e.pageData));
    }
}

}  // namespace
