// The scriptable object: its methods and the callbacks of the object as a
// whole, as a page reaches them through the browser.
#include "plugin_host_fixture.h"

namespace webatm {
namespace {

using ScriptObject = PluginPage;

// Reaches the plug-in's script object through an open page and checks which names are methods,
// what calls to them return, and what the remaining object callbacks do. Card methods run over the
// PC/SC double, where a case arms a failure or adds a reader before it makes the call. Results
// come back as integers, while data such as reader names is left in properties to be read
// afterwards.
TEST_F(ScriptObject, AnswersTheMethodNamesOnly) {
    for (const std::string& name : kCardMethods) EXPECT_TRUE(page_->hasMethod(name)) << name;
    EXPECT_TRUE(page_->hasMethod("GetStatus"));
    // Names that differ in case, are only the start of a method's name, belong to properties or
    // are empty.
    for (const char* name : {"connectReader", "Connect", "iNoR", "SupportURL", ""}) {
        EXPECT_FALSE(page_->hasMethod(name)) << name;
        EXPECT_EQ(page_->invoke(name), std::nullopt) << name;
    }
}

TEST_F(ScriptObject, GetStatusIsAMethodWhoseCallFails) {
    // hasMethod says yes to this name, but the call itself fails and gives no value, unlike the
    // card methods.
    EXPECT_EQ(page_->invoke("GetStatus"), std::nullopt);
}

TEST_F(ScriptObject, EveryCardMethodGivesBackAnInteger) {
    for (const std::string& name : kCardMethods) {
        std::optional<Value> result = page_->invoke(name);
        ASSERT_TRUE(result) << name;
        EXPECT_TRUE(result->isInt()) << name << " gave " << *result;
    }
}

TEST_F(ScriptObject, PCSCErrorsArriveAsNegativeNumbers) {
    pcscdouble::failCall("SCardEstablishContext", 1, 0x80100069L);  // SCARD_W_REMOVED_CARD
    // The 32-bit code read as signed: 0x80100069 is 2148532329, less 4294967296 gives -2146434967.
    // Page scripts have to compare with the negative number.
    EXPECT_EQ(page_->call("ConnectReader"), -2146434967);
}

TEST_F(ScriptObject, ListingReadersGivesBackZero) {
    pcscdouble::addReader("Test Reader 00 00");
    EXPECT_EQ(page_->call("ConnectReader"), 0);
    // The result is a status, not a count. The number of readers goes to iNoR and the names to
    // caReader1 and on.
    EXPECT_EQ(page_->call("ListReaders"), 0);
    EXPECT_EQ(page_->get("iNoR"), Value(int32_t{1}));
    EXPECT_EQ(page_->get("caReader1"), Value("Test Reader 00 00"));
}

TEST_F(ScriptObject, ArgumentsAreIgnored) {
    const Value args[] = {Value("x"), Value(int32_t{7}), Value::null()};
    pcscdouble::failCall("SCardEstablishContext", 1, 0x8010001DL);
    std::optional<int32_t> without = page_->call("ConnectReader");
    // Armed again so that both calls meet the same failure; otherwise the second would run under
    // other conditions and prove nothing about the arguments.
    pcscdouble::failCall("SCardEstablishContext", 1, 0x8010001DL);
    std::optional<int32_t> with = page_->call("ConnectReader", args);
    ASSERT_TRUE(without);
    EXPECT_EQ(with, without);
    EXPECT_EQ(page_->invokeDefault(args), Value("foo return val"));
}

TEST_F(ScriptObject, CalledAsAFunctionItAnswersAString) {
    std::size_t blocks = host::liveBlocks();
    EXPECT_EQ(page_->invokeDefault(), Value("foo return val"));
    EXPECT_EQ(host::liveBlocks(), blocks);  // the browser freed the answer
}

TEST_F(ScriptObject, ConstructRemoveAndEnumerateDoNothing) {
    EXPECT_EQ(page_->construct(), Value());
    EXPECT_TRUE(page_->removeProperty("Pin"));
    // removeProperty reports success, yet the property is still there.
    EXPECT_TRUE(page_->hasProperty("Pin"));
    std::optional<std::vector<NPIdentifier>> names = page_->enumerate();
    ASSERT_TRUE(names);
    EXPECT_TRUE(names->empty());
}

TEST_F(ScriptObject, WithoutBrowserMemoryTheDefaultCallFails) {
    useFaultyBrowser();
    // The answer string has to be in browser memory, as the browser frees it, so without memory
    // the call can only fail.
    BrowserFaults::allocationsBeforeFailure = 0;
    EXPECT_EQ(page_->invokeDefault(), std::nullopt);
}

}  // namespace
}  // namespace webatm
