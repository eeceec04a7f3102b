// The module entry points, the instance callbacks and instance creation.
#include <cstring>

#include "plugin_host_fixture.h"

namespace webatm {
namespace {

constexpr char kMIMEDescription[] =
    "application/qelt-webatm-plugin:bsp:Basic Example Plug-in for Mozilla";

// A plug-in table the browser has sized and otherwise filled with a pattern
// that shows which entries the plug-in wrote.
NPPluginFuncs patternedTable() {
    NPPluginFuncs funcs;
    // Covers padding as well as fields, so two tables filled by different calls can later be
    // compared with memcmp.
    std::memset(&funcs, 0xEE, sizeof(funcs));
    // Not the table's real size, so a plug-in that set or checked this field would be noticed.
    funcs.size = 1234;
    return funcs;
}

// True if each of the size bytes from field on still has the pattern. Passing the distance from a
// field to the end of its table checks the whole tail, padding included.
bool untouched(const void* field, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(field);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0xEE) return false;
    }
    return true;
}

using EntryPoints = PluginHost;

TEST_F(EntryPoints, MIMEDescriptionNamesTypeExtensionAndDescription) {
    EXPECT_EQ(browser_->mimeDescription(), kMIMEDescription);
    EXPECT_STREQ(entry<NP_GetMIMEDescriptionFunc>("NP_GetMIMEDescription")(), kMIMEDescription);
}

TEST_F(EntryPoints, GetEntryPointsFillsTheTableUpToSetValue) {
    NPPluginFuncs funcs = patternedTable();
    ASSERT_EQ(entry<NP_GetEntryPointsFunc>("NP_GetEntryPoints")(&funcs), NPERR_NO_ERROR);
    EXPECT_EQ(funcs.size, 1234);
    EXPECT_EQ(funcs.version, 23);
    EXPECT_EQ(funcs.javaClass, nullptr);
    const NPPluginFuncs& loaded = browser_->pluginFunctions();
    EXPECT_EQ(funcs.newp, loaded.newp);
    EXPECT_EQ(funcs.setvalue, loaded.setvalue);
    for (const void* callback :
         {(void*)funcs.newp, (void*)funcs.destroy, (void*)funcs.setwindow, (void*)funcs.newstream,
          (void*)funcs.destroystream, (void*)funcs.asfile, (void*)funcs.writeready,
          (void*)funcs.write, (void*)funcs.print, (void*)funcs.event, (void*)funcs.urlnotify,
          (void*)funcs.getvalue, (void*)funcs.setvalue}) {
        EXPECT_NE(callback, nullptr);
    }
    // setvalue is the last entry filled. The newer entries from gotfocus to the end must keep
    // their pattern, as a browser with a shorter table would have no room for them.
    EXPECT_TRUE(untouched(&funcs.gotfocus, sizeof(NPPluginFuncs) - offsetof(NPPluginFuncs, gotfocus)));
}

TEST_F(EntryPoints, InitializeFillsThePluginTableAsGetEntryPointsDoes) {
    NPPluginFuncs fromEntryPoints = patternedTable();
    entry<NP_GetEntryPointsFunc>("NP_GetEntryPoints")(&fromEntryPoints);
    NPPluginFuncs fromInitialize = patternedTable();
    NPNetscapeFuncs browser = host::browserFunctions();
    auto initialize = entry<NP_InitializeFunc>("NP_Initialize");
    ASSERT_EQ(initialize(&browser, &fromInitialize), NPERR_NO_ERROR);
    // Both tables began with the same pattern, so this also proves that both calls leave the same
    // entries unwritten.
    EXPECT_EQ(std::memcmp(&fromEntryPoints, &fromInitialize, sizeof(NPPluginFuncs)), 0);

    // Neither the table's version nor a missing plug-in table matters.
    browser.version = 0;
    browser.size = 0;
    EXPECT_EQ(initialize(&browser, nullptr), NPERR_NO_ERROR);
}

TEST_F(EntryPoints, InitializeWithoutBrowserTableKeepsTheEarlierOne) {
    NPPluginFuncs funcs = patternedTable();
    EXPECT_EQ(entry<NP_InitializeFunc>("NP_Initialize")(nullptr, &funcs),
              NPERR_INVALID_FUNCTABLE_ERROR);
    // Starts at version because size was set by patternedTable itself. A refused call must not
    // leave a half-filled table.
    EXPECT_TRUE(untouched(&funcs.version, sizeof(NPPluginFuncs) - offsetof(NPPluginFuncs, version)));
    // The browser services still work through the first table.
    auto page = open(allowedPage());
    ASSERT_TRUE(page);
    // Opening a page and reading a text property both need browser functions, so this would fail
    // if the null pointer had replaced the table kept from loading.
    EXPECT_EQ(page->get("TransferTxnID"), Value("2523"));
}

TEST_F(EntryPoints, GetValueWithoutInstanceAndShutdown) {
    auto getValue = entry<NP_GetValueFunc>("NP_GetValue");
    for (NPPVariable variable : {NPPVpluginNameString, NPPVpluginDescriptionString,
                                 NPPVpluginNeedsXEmbed, NPPVpluginScriptableNPObject}) {
        // Points at the variable itself as a marker, an address the plug-in could not give by
        // chance; the check below shows that the refused call wrote nothing.
        void* value = &variable;
        EXPECT_EQ(getValue(nullptr, variable, &value), NPERR_INVALID_INSTANCE_ERROR) << variable;
        EXPECT_EQ(value, &variable);
    }
    EXPECT_EQ(entry<NP_ShutdownFunc>("NP_Shutdown")(), NPERR_NO_ERROR);
}

using InstanceCallbacks = PluginHost;

TEST_F(InstanceCallbacks, NullInstanceIsRefusedEverywhere) {
    const NPPluginFuncs& f = browser_->pluginFunctions();
    NPStream stream{};
    uint16_t type = NP_NORMAL;
    char mime[] = "application/qelt-webatm-plugin";
    void* value = nullptr;
    EXPECT_EQ(f.newp(mime, nullptr, NP_EMBED, 0, nullptr, nullptr, nullptr),
              NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(f.destroy(nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(f.setwindow(nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(f.newstream(nullptr, mime, &stream, false, &type), NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(f.destroystream(nullptr, &stream, NPRES_DONE), NPERR_INVALID_INSTANCE_ERROR);
    // writeready and write normally return byte counts, yet here they give the error code as a
    // plain number.
    EXPECT_EQ(f.writeready(nullptr, &stream), NPERR_INVALID_INSTANCE_ERROR);
    // The null buffer comes with a length of 16, so the instance has to be checked before the data
    // is touched.
    EXPECT_EQ(f.write(nullptr, &stream, 0, 16, nullptr), NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(f.getvalue(nullptr, NPPVpluginScriptableNPObject, &value),
              NPERR_INVALID_INSTANCE_ERROR);
    EXPECT_EQ(f.setvalue(nullptr, NPNVprivateModeBool, &value), NPERR_INVALID_INSTANCE_ERROR);
    // event has no error code to return; 0 says that the event was not handled.
    EXPECT_EQ(f.event(nullptr, nullptr), 0);
    EXPECT_EQ(value, nullptr);
}

TEST_F(InstanceCallbacks, DrawingStreamsAndEventsHaveFixedAnswers) {
    auto page = open(allowedPage());
    ASSERT_TRUE(page);
    const NPPluginFuncs& f = browser_->pluginFunctions();
    NPP instance = page->instance();
    NPWindow window{};
    NPStream stream{};
    char mime[] = "text/plain";
    char data[4096] = {};
    // Set to something other than the usual NP_NORMAL, so the check after newstream shows that the
    // plug-in leaves the browser's choice alone.
    uint16_t type = NP_ASFILE;
    EXPECT_EQ(f.setwindow(instance, nullptr), NPERR_GENERIC_ERROR);
    EXPECT_EQ(f.setwindow(instance, &window), NPERR_NO_ERROR);
    EXPECT_EQ(f.newstream(instance, mime, &stream, true, &type), NPERR_NO_ERROR);
    EXPECT_EQ(type, NP_ASFILE);
    EXPECT_EQ(f.writeready(instance, &stream), 0x0FFFFFFF);
    // The full length counts as taken, so a browser would go on sending the stream and not retry
    // or abort it.
    EXPECT_EQ(f.write(instance, &stream, 0, 4096, data), 4096);
    EXPECT_EQ(f.destroystream(instance, &stream, NPRES_DONE), NPERR_NO_ERROR);
    EXPECT_EQ(f.event(instance, data), 0);
    int privateMode = 1;
    EXPECT_EQ(f.setvalue(instance, NPNVprivateModeBool, &privateMode), NPERR_NO_ERROR);
}

TEST_F(InstanceCallbacks, FileStreamPrintAndURLNotifyDoNothing) {
    auto page = open(allowedPage());
    ASSERT_TRUE(page);
    const NPPluginFuncs& f = browser_->pluginFunctions();
    NPP instance = page->instance();
    NPStream stream;
    NPPrint print;
    // These callbacks return nothing, so their lack of effect has to be seen from outside: in the
    // patterned structures, the notify data, the PC/SC calls and the properties.
    std::memset(&stream, 0xEE, sizeof(stream));
    std::memset(&print, 0xEE, sizeof(print));
    int notifyData = 7;
    page->set("money", Value("1000"));
    // Read back, not compared with "1000", because the setter pads the amount with zeros on the
    // left to 14 characters.
    const std::optional<Value> money = page->get("money");
    const std::size_t pcscCalls = pcscdouble::calls().size();

    f.asfile(instance, &stream, "/nonexistent");
    f.print(instance, &print);
    f.print(instance, nullptr);
    f.urlnotify(instance, "https://other.example/", NPRES_DONE, &notifyData);

    EXPECT_TRUE(untouched(&stream, sizeof(stream)));
    EXPECT_TRUE(untouched(&print, sizeof(print)));
    EXPECT_EQ(notifyData, 7);
    EXPECT_EQ(pcscdouble::calls().size(), pcscCalls) << pcscdouble::trace();
    EXPECT_EQ(page->get("money"), money);
    EXPECT_EQ(page->get("TransferTxnID"), Value("2523"));
}

TEST_F(InstanceCallbacks, ScriptableObjectIsTheSameWithOneMoreReferenceEachTime) {
    auto page = open(allowedPage());
    ASSERT_TRUE(page);
    NPObject* first = nullptr;
    NPObject* second = nullptr;
    // Taken as a difference because the page already holds references of its own; their number
    // doesn't matter here.
    uint32_t before = page->object()->referenceCount;
    ASSERT_EQ(page->getValue(NPPVpluginScriptableNPObject, &first), NPERR_NO_ERROR);
    ASSERT_EQ(page->getValue(NPPVpluginScriptableNPObject, &second), NPERR_NO_ERROR);
    EXPECT_EQ(first, page->object());
    EXPECT_EQ(second, page->object());
    EXPECT_EQ(page->object()->referenceCount, before + 2);
    // Each successful getValue hands over a reference that the caller must give back, or the
    // object would outlive its page.
    host::releaseObject(first);
    host::releaseObject(second);

    for (NPPVariable variable : {NPPVpluginNameString, NPPVpluginDescriptionString}) {
        // The comparison below is of pointers: the call reports success but must leave the
        // caller's variable as it was.
        const char* marker = "untouched";
        const char* value = marker;
        EXPECT_EQ(page->getValue(variable, &value), NPERR_NO_ERROR);
        EXPECT_EQ(value, marker);
    }
}

using InstanceCreation = PluginHost;

TEST_F(InstanceCreation, WritesThePageAddressToStandardOutput) {
    ::testing::internal::CaptureStdout();
    auto page = open(allowedPage("/atm/login.html?step=2"));
    // The address is written with its query, after two spaces and with no line end.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "  GET_URL=" + allowedPage("/atm/login.html?step=2"));
}

TEST_F(InstanceCreation, WithoutMemoryForTheRecord) {
    useFaultyBrowser();
    // Counted after the faulty table is in place, so only blocks from the failed creation can
    // change the number.
    std::size_t blocks = host::liveBlocks();
    // Fails the very first allocation. The address is not printed in that case, so the record
    // comes before any output.
    BrowserFaults::allocationsBeforeFailure = 0;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(browser_->openPage(allowedPage()), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(browser_->lastNewError(), NPERR_OUT_OF_MEMORY_ERROR);
    EXPECT_EQ(host::liveBlocks(), blocks);
}

TEST_F(InstanceCreation, ObjectRefusedByTheBrowser) {
    useFaultyBrowser();
    std::size_t blocks = host::liveBlocks();
    // The counter drops from 1 to 0 on the first allocation, and the second gets null.
    BrowserFaults::allocationsBeforeFailure = 1;  // the record, not the object
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(browser_->openPage(allowedPage()), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "NPN_CreateObject failed to create an object, can't create a plugin instance\n");
    EXPECT_EQ(browser_->lastNewError(), NPERR_GENERIC_ERROR);
    // The record was already allocated when the object failed, so the plug-in has to free it on
    // this path.
    EXPECT_EQ(host::liveBlocks(), blocks);
}

TEST_F(InstanceCreation, PageWithoutWindowIsCreatedButRefused) {
    useFaultyBrowser();
    // Without the window object the plug-in can't learn the page's address, hence the empty
    // GET_URL above the refusals. NPP_New still succeeds; the refusal comes with the calls, as it
    // does for a page of a foreign site.
    BrowserFaults::refuseWindow = true;
    ::testing::internal::CaptureStdout();
    auto page = open(allowedPage());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "  GET_URL=");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->call("ConnectCard"), 1016);
    EXPECT_EQ(page->get("SupportURL"), Value("-1"));
}

TEST_F(InstanceCreation, CardStateOutlivesThePage) {
    auto first = open(allowedPage());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->set("ICC", Value("0123")));
    EXPECT_TRUE(first->set("Pin", Value("123456")));
    EXPECT_TRUE(first->set("uiSW12", Value(int32_t{36864})));
    // This was the only instance, so closing it triggers the wiping of the PIN. The other values
    // belong to the loaded library, not to the page, and stay until it is unloaded.
    first->close();
    EXPECT_EQ(first->destroyResult(), NPERR_NO_ERROR);

    auto reloaded = open(allowedPage());
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->get("ICC"), Value("0123"));
    EXPECT_EQ(reloaded->get("Pin"), Value("")) << "but for the PIN, wiped with the last instance";
    EXPECT_EQ(reloaded->get("uiSW12"), Value(int32_t{36864}));
}

}  // namespace
}  // namespace webatm
