// A page of the allowed site in the browser stand-in, with the plug-in over
// the PC/SC test double and the emulated default card in its reader; the
// transfer's inputs are the page's values the card must sign.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "browser/browser.h"
#include "cardsim/card.h"
#include "cardsim/profile.h"
#include "tests/pcsc_double/cardsim_card.h"
#include "tests/pcsc_double/pcsc_double.h"
#include "webatm/settings.h"

namespace webatm {

using host::Value;

inline constexpr const char* kReader = "Guard Reader 0";
inline constexpr const char* kOriginalMoney = "1234500";
inline constexpr const char* kOriginalAccount = "9999888877776666";

inline std::string allowedPage() { return "https://" + std::string(settings::kAllowURL) + "/atm/index.html"; }

// The transfer message of the page's original values, as the card gets it.
inline std::string originalTransferMessage() {
    return std::string("2523") + "00000001234500" + "FD000001" + "CHK00001" + "20261218093000" +
           kOriginalAccount + "0000123456789012";
}

class TransferPage : public ::testing::Test {
protected:
    void SetUp() override {
        pcscdouble::reset();
        std::string error;
        auto profile = cardsim::loadProfile(std::string(WEBATM_CARDSIM_PROFILES) + "/default.card", &error);
        ASSERT_TRUE(profile) << error;
        card_ = std::make_shared<cardsim::Card>(*profile);
        pcscdouble::addReader(kReader);
        pcscdouble::insertCard(kReader, pcscdouble::fromCardsim(card_));
        browser_ = host::Browser::load(WEBATM_PLUGIN_PATH, &error);
        ASSERT_TRUE(browser_) << error;
        page_ = browser_->openPage(allowedPage());
        ASSERT_TRUE(page_);
    }
    void TearDown() override {
        page_.reset();
        browser_.reset();
        pcscdouble::reset();
    }

    // Connects the card and sets the transfer's inputs.
    void prepareTransfer() {
        ASSERT_EQ(page_->call("ConnectReader"), 0);
        ASSERT_TRUE(page_->set("baReaderName", Value(kReader)));
        ASSERT_EQ(page_->call("ConnectCard"), 0);
        const std::pair<const char*, const char*> inputs[] = {
            {"Pin", "123456"},          {"money", kOriginalMoney}, {"FdId", "FD000001"},
            {"FdChkCode", "CHK00001"},  {"DateTime", "20261218093000"},
            {"ImprtAccnt", kOriginalAccount}, {"AcceptNo", "8120001"}, {"OptionData1", "PAGE-DATA-0001"}};
        for (const auto& [name, value] : inputs) ASSERT_TRUE(page_->set(name, Value(value))) << name;
        ASSERT_TRUE(page_->set("curAccntIndex", Value(1)));
    }

    // The message the card signed last, or "" when it signed none.
    std::string lastSignedMessage() const {
        if (card_->tacMessages().empty()) return "";
        const auto& message = card_->tacMessages().back();
        return std::string(message.begin(), message.end());
    }

    std::shared_ptr<cardsim::Card> card_;
    std::unique_ptr<host::Browser> browser_;
    std::unique_ptr<host::Page> page_;
};

}  // namespace webatm
