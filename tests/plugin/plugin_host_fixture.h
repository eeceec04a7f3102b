// The plug-in library loaded into the browser stand-in, over the PC/SC test
// double. Every case loads the library afresh, so it starts with the state
// of a newly loaded plug-in.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "browser/services.h"
#include "npapi/npfunctions.h"
#include "tests/pcsc_double/pcsc_double.h"
#include "webatm/settings.h"

namespace webatm {

using host::Value;

inline std::string allowedPage(const std::string& path = "/atm/index.html") {
    return "https://" + std::string(settings::kAllowURL) + path;
}
inline const std::string kForeignPage = "https://other.example/atm/index.html";

// The 21 methods with a card operation behind them.
inline const std::vector<std::string> kCardMethods = {
    "ConnectReader",   "ListReaders",      "ConnectCard",      "DisConnectReader",
    "DisConnectCard",  "GetCardStatus",    "FiscListAccounts", "FiscListImportAccounts",
    "VerifyPIN",       "FiscCardInquiry",  "FiscCardTransfer", "ChangePIN",
    "FiscCardTax",     "FiscCardPayment",  "CheckCardInsert",  "GetReaderStatus",
    "ReConnectCard",   "FiscListTradeLog", "FiscCardExpense",  "GenRandomNumber",
    "AuthenServer"};

// A browser table like the stand-in's whose allocator, object creation and
// window fetch can be made to fail; handed to the plug-in by calling
// NP_Initialize again.
struct BrowserFaults {
    static inline int allocationsBeforeFailure = -1;  // -1: never fail
    static inline bool refuseWindow = false;

    static void reset() {
        allocationsBeforeFailure = -1;
        refuseWindow = false;
    }
    static void* memAlloc(uint32_t size) {
        if (allocationsBeforeFailure == 0) return nullptr;
        if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
        return host::browserFunctions().memalloc(size);
    }
    static NPError getValue(NPP instance, NPNVariable variable, void* value) {
        if (refuseWindow && variable == NPNVWindowNPObject) return NPERR_GENERIC_ERROR;
        return host::browserFunctions().getvalue(instance, variable, value);
    }
    static NPNetscapeFuncs table() {
        NPNetscapeFuncs funcs = host::browserFunctions();
        funcs.memalloc = memAlloc;
        funcs.getvalue = getValue;
        return funcs;
    }
};

class PluginHost : public ::testing::Test {
protected:
    void SetUp() override {
        pcscdouble::reset();
        BrowserFaults::reset();
        std::string error;
        browser_ = host::Browser::load(WEBATM_PLUGIN_PATH, &error);
        ASSERT_TRUE(browser_) << error;
    }
    void TearDown() override {
        browser_.reset();
        BrowserFaults::reset();
        pcscdouble::reset();
    }

    std::unique_ptr<host::Page> open(const std::string& url) {
        auto page = browser_->openPage(url);
        EXPECT_TRUE(page) << "NPP_New answered " << browser_->lastNewError();
        return page;
    }

    template <typename Entry>
    Entry entry(const char* name) {
        return reinterpret_cast<Entry>(browser_->symbol(name));
    }

    // Hands the plug-in the fault-injecting table.
    void useFaultyBrowser() {
        NPNetscapeFuncs funcs = BrowserFaults::table();
        NPPluginFuncs plugin{};
        plugin.size = sizeof(plugin);
        ASSERT_EQ(entry<NP_InitializeFunc>("NP_Initialize")(&funcs, &plugin), NPERR_NO_ERROR);
    }

    std::unique_ptr<host::Browser> browser_;
};

// One page of the allowed site, open for the whole case.
class PluginPage : public PluginHost {
protected:
    void SetUp() override {
        PluginHost::SetUp();
        if (HasFatalFailure()) return;
        page_ = open(allowedPage());
        ASSERT_TRUE(page_);
    }
    void TearDown() override {
        page_.reset();
        PluginHost::TearDown();
    }
    std::unique_ptr<host::Page> page_;
};

}  // namespace webatm
