// The browser services on their own, reached through the function table a
// plug-in is given.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "browser/services.h"

namespace webatm::host {
namespace {

// Calls the browser's function table directly, with no plug-in loaded, and checks what each group
// of services promises its callers: identifiers, memory, objects, variants, exceptions and delayed
// calls. Block and foreign-free counts belong to the whole process, so the tests compare them with
// a value taken just before instead of with zero. Objects come from a small counting class, which
// shows when the browser allocates and when it lets go. Calls pass a null instance, as no page is
// open.
const NPNetscapeFuncs& npn() { return browserFunctions(); }

TEST(BrowserTable, EveryEntryIsFilled) {
    const NPNetscapeFuncs& f = npn();
    EXPECT_EQ(f.size, sizeof(NPNetscapeFuncs));
    // The low byte of the version holds the minor number and the bits above it the major one.
    EXPECT_EQ(f.version & 0xff, NP_VERSION_MINOR);
    // The entries are function pointers laid out after size and version.
    const auto* first = reinterpret_cast<const char*>(&f.geturl);
    // The walk starts at the first function pointer, not right after version, since padding may
    // lie between them.
    const auto* end = reinterpret_cast<const char*>(&f) + sizeof f;
    int index = 0;
    for (const char* p = first; p < end; p += sizeof(void*), ++index) {
        void* entry;
        // Copies the pointer's bytes, so entries of many different function types can be compared
        // with null without casting each one.
        std::memcpy(&entry, p, sizeof entry);
        EXPECT_NE(entry, nullptr) << "entry " << index << " after version";
    }
    // Guards the walk itself: a table with entries added or removed fails here, even if each entry
    // it has is filled.
    EXPECT_EQ(index, 58);
}

TEST(BrowserTable, ServicesNotOfferedAnswerAsABrowserWithoutThem) {
    const NPNetscapeFuncs& f = npn();
    NPStream* stream = nullptr;
    EXPECT_EQ(f.geturl(nullptr, "https://a.example/", nullptr), NPERR_GENERIC_ERROR);
    EXPECT_EQ(f.posturl(nullptr, "https://a.example/", nullptr, 0, "", false), NPERR_GENERIC_ERROR);
    EXPECT_EQ(f.newstream(nullptr, nullptr, nullptr, &stream), NPERR_GENERIC_ERROR);
    EXPECT_EQ(f.getJavaEnv(), nullptr);
    EXPECT_EQ(f.scheduletimer(nullptr, 1000, true, nullptr), 0u);
    EXPECT_FALSE(f.convertpoint(nullptr, 0, 0, NPCoordinateSpacePlugin, nullptr, nullptr,
                                NPCoordinateSpaceScreen));
    // An NPString is a pointer with a length, so the 1 is the length of the text "1".
    NPString script = {"1", 1};
    NPVariant result;
    EXPECT_FALSE(f.evaluate(nullptr, nullptr, &script, &result));
    EXPECT_NE(std::strstr(f.uagent(nullptr), "Mozilla/5.0"), nullptr);
    // A variable this browser has no answer for, and one it has.
    void* display = nullptr;
    EXPECT_EQ(f.getvalue(nullptr, NPNVxDisplay, &display), NPERR_GENERIC_ERROR);
    // Starts as false, so the true checked below can only come from the call.
    NPBool scripting = false;
    EXPECT_EQ(f.getvalue(nullptr, NPNVjavascriptEnabledBool, &scripting), NPERR_NO_ERROR);
    EXPECT_TRUE(scripting);
    // No page behind a null instance, so no window object.
    NPObject* window = nullptr;
    EXPECT_EQ(f.getvalue(nullptr, NPNVWindowNPObject, &window), NPERR_GENERIC_ERROR);
}

TEST(Identifiers, AreInterned) {
    const NPNetscapeFuncs& f = npn();
    // Equal text gives the same pointer, which lets a plug-in compare names with ==, as the fake
    // plug-in does. Case matters, the empty string is an identifier of its own, and a null text
    // gives null.
    NPIdentifier pin = f.getstringidentifier("Pin");
    EXPECT_EQ(f.getstringidentifier("Pin"), pin);
    EXPECT_EQ(stringIdentifier("Pin"), pin);
    EXPECT_NE(f.getstringidentifier("pin"), pin);
    EXPECT_NE(f.getstringidentifier(""), pin);
    EXPECT_EQ(f.getstringidentifier(nullptr), nullptr);

    NPIdentifier seven = f.getintidentifier(7);
    EXPECT_EQ(f.getintidentifier(7), seven);
    EXPECT_NE(f.getintidentifier(-7), seven);
    // The text "7" and the number 7 are different identifiers.
    EXPECT_NE(f.getstringidentifier("7"), seven);

    const NPUTF8* names[] = {"Pin", "money", "Pin"};
    NPIdentifier ids[3];
    // The batch call follows the same rule: a repeated name gets the same pointer in both places,
    // equal to what the single call gives.
    f.getstringidentifiers(names, 3, ids);
    EXPECT_EQ(ids[0], pin);
    EXPECT_EQ(ids[1], f.getstringidentifier("money"));
    EXPECT_EQ(ids[2], pin);
}

TEST(Identifiers, TellTheirKindAndValue) {
    const NPNetscapeFuncs& f = npn();
    NPIdentifier name = f.getstringidentifier("ConnectReader");
    NPIdentifier number = f.getintidentifier(42);
    EXPECT_TRUE(f.identifierisstring(name));
    EXPECT_FALSE(f.identifierisstring(number));
    EXPECT_EQ(identifierName(name), "ConnectReader");
    EXPECT_EQ(identifierName(number), "");
    EXPECT_EQ(f.intfromidentifier(number), 42);
    // INT32_MIN stands for "not a number", so a caller who must tell it from a real value has to
    // ask identifierisstring first.
    EXPECT_EQ(f.intfromidentifier(name), INT32_MIN);
    EXPECT_EQ(f.utf8fromidentifier(number), nullptr);
    // The address of a local variable was not handed out as an identifier. The calls below must
    // notice that and answer false or null instead of reading it as one.
    int unknown = 0;  // not an identifier of this browser
    EXPECT_FALSE(f.identifierisstring(&unknown));
    EXPECT_EQ(f.utf8fromidentifier(&unknown), nullptr);

    // The name comes in memory the caller frees with NPN_MemFree.
    std::size_t before = liveBlocks();
    NPUTF8* text = f.utf8fromidentifier(name);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "ConnectReader");
    EXPECT_EQ(liveBlocks(), before + 1);
    f.memfree(text);
    EXPECT_EQ(liveBlocks(), before);
}

TEST(Allocator, CountsLiveBlocksAndRefusesForeignFrees) {
    const NPNetscapeFuncs& f = npn();
    std::size_t before = liveBlocks();
    void* a = f.memalloc(16);
    void* b = f.memalloc(0);  // still a distinct, freeable block
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(liveBlocks(), before + 2);
    f.memfree(a);
    EXPECT_EQ(liveBlocks(), before + 1);

    std::size_t foreignBefore = foreignFrees();
    // Nothing is allocated between the two frees, because a new block could take the same address
    // and make this free a valid one.
    f.memfree(a);  // twice
    int local = 0;
    f.memfree(&local);  // never handed out
    f.memfree(nullptr);  // allowed, and no block
    // The second free of a and the free of the local count as foreign; the null does not. None of
    // the three may change the number of live blocks, where b still remains.
    EXPECT_EQ(foreignFrees(), foreignBefore + 2);
    EXPECT_EQ(liveBlocks(), before + 1);
    f.memfree(b);
    EXPECT_EQ(liveBlocks(), before);
}

// A class that counts its allocations and deallocations.
struct CountingClass {
    // The counts are static because the class callbacks are plain functions without state. They
    // carry over from test to test, so SetUp sets them back to zero.
    static inline int allocated = 0;
    static inline int deallocated = 0;
    static NPObject* allocate(NPP, NPClass*) {
        ++allocated;
        // 99 is wrong on purpose: the creation test expects a count of 1, which shows that the
        // browser overwrites what the allocator left.
        return new NPObject{nullptr, 99};  // the browser sets class and count
    }
    static void deallocate(NPObject* obj) {
        ++deallocated;
        delete obj;
    }
    static NPClass make() {
        // Callbacks not set here stay null, so the class offers nothing but allocation and
        // release.
        NPClass c{};
        c.structVersion = NP_CLASS_STRUCT_VERSION;
        c.allocate = allocate;
        c.deallocate = deallocate;
        return c;
    }
};

// Gives each test its own class structure and fresh counts. Objects point back to that structure,
// so a test must release its objects before the fixture goes away.
class Objects : public ::testing::Test {
protected:
    void SetUp() override { CountingClass::allocated = CountingClass::deallocated = 0; }
    NPClass counting = CountingClass::make();
    const NPNetscapeFuncs& f = npn();
};

TEST_F(Objects, CreationUsesTheClassAllocatorAndHoldsOneReference) {
    NPObject* obj = f.createobject(nullptr, &counting);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(CountingClass::allocated, 1);
    EXPECT_EQ(obj->_class, &counting);
    EXPECT_EQ(obj->referenceCount, 1u);

    EXPECT_EQ(f.retainobject(obj), obj);
    EXPECT_EQ(obj->referenceCount, 2u);
    // Takes the count from 2 to 1, so nothing is deallocated yet; the next release reaches 0 and
    // must call the class's deallocate once.
    f.releaseobject(obj);
    EXPECT_EQ(CountingClass::deallocated, 0);
    f.releaseobject(obj);
    EXPECT_EQ(CountingClass::deallocated, 1);
    EXPECT_EQ(f.createobject(nullptr, nullptr), nullptr);
}

TEST_F(Objects, AClassWithoutAllocatorGetsBrowserMemory) {
    NPClass bare{};
    bare.structVersion = NP_CLASS_STRUCT_VERSION;
    // The class has neither allocate nor deallocate. The object must then be one counted browser
    // block, which the last release frees.
    std::size_t before = liveBlocks();
    NPObject* obj = f.createobject(nullptr, &bare);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->referenceCount, 1u);
    EXPECT_EQ(liveBlocks(), before + 1);
    // Calls the class cannot answer fail rather than crash.
    NPVariant result;
    EXPECT_FALSE(f.invoke(nullptr, obj, stringIdentifier("x"), nullptr, 0, &result));
    EXPECT_FALSE(f.getproperty(nullptr, obj, stringIdentifier("x"), &result));
    EXPECT_FALSE(f.hasmethod(nullptr, obj, stringIdentifier("x")));
    EXPECT_FALSE(f.construct(nullptr, obj, nullptr, 0, &result));
    f.releaseobject(obj);
    EXPECT_EQ(liveBlocks(), before);
}

TEST_F(Objects, ReleasingAVariantFreesItsStringOrReleasesItsObject) {
    NPVariant text;
    char* chars = copyToBrowserMemory("abc");
    STRINGN_TO_NPVARIANT(chars, 3, text);
    // Taken after the text was copied, so the release must bring the count one below it.
    std::size_t before = liveBlocks();
    f.releasevariantvalue(&text);
    EXPECT_EQ(liveBlocks(), before - 1);
    // A released variant is void, so it no longer points to the freed text.
    EXPECT_EQ(text.type, NPVariantType_Void);

    NPVariant object;
    // The variant takes over the single reference from creation, so releasing the variant
    // deallocates the object.
    OBJECT_TO_NPVARIANT(f.createobject(nullptr, &counting), object);
    f.releasevariantvalue(&object);
    EXPECT_EQ(CountingClass::deallocated, 1);
    EXPECT_EQ(object.type, NPVariantType_Void);

    // Values without storage are only made void.
    std::size_t foreignBefore = foreignFrees();
    NPVariant number;
    INT32_TO_NPVARIANT(5, number);
    f.releasevariantvalue(&number);
    EXPECT_EQ(number.type, NPVariantType_Void);
    // Had the 5 been taken for a pointer and freed, the count of foreign frees would have gone up.
    EXPECT_EQ(foreignFrees(), foreignBefore);
    EXPECT_EQ(liveBlocks(), before - 1);
}

TEST(SetException, KeepsTheLastMessageUntilTaken) {
    npn().setexception(nullptr, "first");
    npn().setexception(nullptr, "second");
    // The second message replaced the first, and taking it clears it, so the next take gives an
    // empty text.
    EXPECT_EQ(takeException(), "second");
    EXPECT_EQ(takeException(), "");
}

TEST(AsyncCalls, RunInOrderWhenTheBrowserGetsToThem) {
    // Static so that the lambda can use it without a capture; only a lambda without captures
    // converts to the plain function pointer the table wants.
    static std::string order;
    order.clear();
    auto append = [](void* letter) { order += *static_cast<const char*>(letter); };
    // The queue gets only the addresses of these letters, which must stay valid until
    // runAsyncCalls reads them.
    static const char a = 'a', b = 'b';
    npn().pluginthreadasynccall(nullptr, append, const_cast<char*>(&a));
    npn().pluginthreadasynccall(nullptr, append, const_cast<char*>(&b));
    // Scheduling must not run anything by itself. The calls wait for runAsyncCalls, which answers
    // how many it ran, first 2 and then 0 because the queue was emptied.
    EXPECT_EQ(order, "");
    EXPECT_EQ(runAsyncCalls(), 2u);
    EXPECT_EQ(order, "ab");
    EXPECT_EQ(runAsyncCalls(), 0u);
}

}  // namespace
}  // namespace webatm::host
