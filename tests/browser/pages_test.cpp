// Loading a plug-in and opening pages, seen from a minimal plug-in that
// reports what the browser gave it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "browser/browser.h"

namespace webatm::host {
namespace {

using TableFn = const NPNetscapeFuncs* (*)();
using CountFn = int (*)();

// Loads the plug-in anew for each test. The tests then look from both sides: the page's calls show
// what a script would get, while the plug-in's exported functions, reference counts and live
// blocks show what was handed over and given back.
class FakePlugin : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        browser = Browser::load(FAKE_PLUGIN_PATH, &error);
        ASSERT_TRUE(browser) << error;
        // Taken after loading, so later comparisons count only what pages and their values add.
        baseline = liveBlocks();
    }
    int instancesAlive() const {
        // The symbol comes as a plain address and must be cast to its real signature. It needs the
        // browser still loaded, so it cannot be used after browser.reset().
        return reinterpret_cast<CountFn>(browser->symbol("fake_instances_alive"))();
    }
    std::unique_ptr<Browser> browser;
    std::size_t baseline = 0;
};

TEST_F(FakePlugin, GetsTheMimeDescriptionAndTheFullTable) {
    EXPECT_EQ(browser->mimeDescription(), "application/x-fake:fk:Fake plug-in");
    auto table = reinterpret_cast<TableFn>(browser->symbol("fake_browser_table"))();
    EXPECT_EQ(table->size, sizeof(NPNetscapeFuncs));
    // The plug-in keeps a copy of the table, so equal function addresses show that the entries
    // themselves were handed over. The second entry compared lies far into the table, beyond what
    // a shortened copy would hold.
    EXPECT_EQ(table->memalloc, browserFunctions().memalloc);
    EXPECT_EQ(table->setcurrentasyncsurface, browserFunctions().setcurrentasyncsurface);
    EXPECT_NE(browser->pluginFunctions().newp, nullptr);
}

TEST_F(FakePlugin, ThePluginReadsThePageAddressThroughTheWindowObject) {
    auto page = browser->openPage("https://bank.example/atm/index.html?x=1#top");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->get("url"), Value("https://bank.example/atm/index.html?x=1#top"));
    // The plug-in released the window, the location and the address text.
    EXPECT_EQ(page->window()->referenceCount, 1u);
    // The one extra block is the FakeObject, which the plug-in allocates with memalloc. Its url is
    // a std::string and not counted, so an address text left unreleased would show as a second
    // block.
    EXPECT_EQ(liveBlocks(), baseline + 1);  // the object itself
}

TEST_F(FakePlugin, WindowLocationHrefThroughTheBrowserServices) {
    auto page = browser->openPage("https://bank.example/a");
    ASSERT_TRUE(page);
    const NPNetscapeFuncs& f = browserFunctions();
    NPObject* window = nullptr;
    // The window comes with a reference that the caller owns, released further down.
    ASSERT_EQ(f.getvalue(page->instance(), NPNVWindowNPObject, &window), NPERR_NO_ERROR);
    EXPECT_EQ(window, page->window());
    NPVariant location, href;
    ASSERT_TRUE(f.getproperty(page->instance(), window, f.getstringidentifier("location"), &location));
    ASSERT_EQ(location.type, NPVariantType_Object);
    ASSERT_TRUE(f.getproperty(page->instance(), location.value.objectValue,
                              f.getstringidentifier("href"), &href));
    ASSERT_EQ(href.type, NPVariantType_String);
    EXPECT_EQ(Value::fromVariant(href), Value("https://bank.example/a"));
    NPVariant other;
    EXPECT_FALSE(f.getproperty(page->instance(), window, f.getstringidentifier("document"), &other));

    // Counted while href still holds its text, so releasing that variant must lower the count by
    // exactly one.
    std::size_t withText = liveBlocks();
    f.releasevariantvalue(&href);
    EXPECT_EQ(liveBlocks(), withText - 1);

    // A closed page's window answers nothing, even to a reference kept.
    NPObject* kept = f.retainobject(location.value.objectValue);
    // This gives back the variant's reference to the location object; the one taken for kept keeps
    // the object alive past the close.
    f.releasevariantvalue(&location);
    f.releaseobject(window);
    page->close();
    EXPECT_FALSE(f.hasproperty(nullptr, kept, f.getstringidentifier("href")));
    EXPECT_FALSE(f.getproperty(nullptr, kept, f.getstringidentifier("href"), &other));
    f.releaseobject(kept);
}

TEST_F(FakePlugin, SeveralPagesLiveAtOnceEachWithItsOwnInstance) {
    auto first = browser->openPage("https://one.example/");
    auto second = browser->openPage("https://two.example/");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(instancesAlive(), 2);
    EXPECT_EQ(browser->openPages(), 2u);
    EXPECT_NE(first->object(), second->object());
    EXPECT_EQ(first->get("url"), Value("https://one.example/"));
    EXPECT_EQ(second->get("url"), Value("https://two.example/"));

    // Destroying the page runs the plug-in's destroy function for that instance alone, so the
    // second page must still answer with its own address.
    first.reset();
    EXPECT_EQ(instancesAlive(), 1);
    EXPECT_EQ(second->get("url"), Value("https://two.example/"));
    second.reset();
    EXPECT_EQ(instancesAlive(), 0);
    // Each page gave back the object reference it held.
    EXPECT_EQ(liveBlocks(), baseline);
}

TEST_F(FakePlugin, ABrowserClosesThePagesLeftOpen) {
    auto page = browser->openPage("https://one.example/");
    ASSERT_TRUE(page);
    // The page outlives its browser here. Destroying the browser closes the page, and the page
    // object, still owned by the test, must then answer with nothing instead of reaching into the
    // plug-in.
    browser.reset();
    EXPECT_FALSE(page->isOpen());
    EXPECT_EQ(page->object(), nullptr);
    EXPECT_EQ(page->get("url"), std::nullopt);
    EXPECT_EQ(liveBlocks(), baseline);
}

TEST_F(FakePlugin, ValuesOfEveryKindRoundTrip) {
    auto page = browser->openPage("https://one.example/");
    ASSERT_TRUE(page);
    {
        // The inner scope ends the array's own reference to the window before the final count. The
        // length 3 keeps the zero byte inside "x\0y", and the empty string must come back as a
        // string, not as void.
        const Value cases[] = {Value(),           Value::null(),        Value(true),
                               Value(false),      Value(int32_t{-7}),   Value(2.5),
                               Value(""),         Value(std::string("x\0y", 3)),
                               Value("訊息"),     Value::object(page->window())};
        for (const Value& v : cases) {
            ASSERT_TRUE(page->set("stored", v)) << v;
            // Taken after the set, so what the plug-in stores is already included. Reading a
            // string back makes the plug-in allocate a copy, which must be freed by the end of the
            // comparison.
            std::size_t before = liveBlocks();
            EXPECT_EQ(page->get("stored"), v);
            EXPECT_EQ(liveBlocks(), before) << "the copy handed over was not freed for " << v;
        }
    }
    // The plug-in and the values let go of every reference to the window.
    ASSERT_TRUE(page->set("stored", Value()));
    // Storing void made the plug-in release the window, which leaves the page's own reference.
    EXPECT_EQ(page->window()->referenceCount, 1u);
}

TEST_F(FakePlugin, CallsGiveTheResultOrNothing) {
    auto page = browser->openPage("https://one.example/");
    ASSERT_TRUE(page);
    const Value args[] = {Value(int32_t{1}), Value("two"), Value::null()};
    // The method answers its argument count, 3 here and 0 below. A refused call gives nullopt,
    // which differs from a call that succeeds with a void value.
    EXPECT_EQ(page->call("count", args), 3);
    EXPECT_EQ(page->call("count"), 0);
    EXPECT_TRUE(page->hasMethod("fail"));
    // A method that exists but answers false looks to the caller just like one that does not
    // exist.
    EXPECT_EQ(page->call("fail"), std::nullopt);
    EXPECT_EQ(page->call("nothing"), std::nullopt);
    EXPECT_FALSE(page->hasMethod("url"));
    EXPECT_TRUE(page->hasProperty("url"));
    // The plug-in's setProperty accepts only "stored", so url can be read but not written.
    EXPECT_FALSE(page->set("url", Value("x")));
    EXPECT_EQ(page->get("nothing"), std::nullopt);
    // Callbacks the class leaves out.
    EXPECT_EQ(page->invokeDefault(), std::nullopt);
    EXPECT_EQ(page->construct(), std::nullopt);
    EXPECT_EQ(page->enumerate(), std::nullopt);
    EXPECT_FALSE(page->removeProperty("stored"));
}

TEST_F(FakePlugin, AFailedInstanceLeavesNoPage) {
    PageOptions options;
    options.url = "https://one.example/";
    // With fail="1" the plug-in returns before it creates an object, so there is neither an
    // instance nor a page to clean up.
    options.attributes = {{"id", "atm"}, {"fail", "1"}};
    EXPECT_EQ(browser->openPage(options), nullptr);
    EXPECT_EQ(browser->lastNewError(), NPERR_GENERIC_ERROR);
    EXPECT_EQ(browser->openPages(), 0u);
    // The attribute's value decides, not its presence: "0" opens a page, and the recorded error
    // goes back to none.
    options.attributes = {{"fail", "0"}};
    EXPECT_NE(browser->openPage(options), nullptr);
    EXPECT_EQ(browser->lastNewError(), NPERR_NO_ERROR);
}

TEST(Loading, FailsWithAReason) {
    struct Case {
        const char* path;
        const char* reasonPart;
    } cases[] = {
        {"/nonexistent/libnothing.so", "cannot load"},
        {"libc.so.6", "lacks NP_GetMIMEDescription"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(Browser::load(c.path, &error), nullptr) << c.path;
        EXPECT_NE(error.find(c.reasonPart), std::string::npos) << error;
    }
}

TEST(Loading, APluginThatRefusesToInitializeIsNotUsed) {
    // The plug-in reads this variable inside NP_Initialize, in this same process. It must be unset
    // again, or every later load in the process would be refused too.
    setenv("FAKE_PLUGIN_REFUSE_INIT", "1", 1);
    std::string error;
    EXPECT_EQ(Browser::load(FAKE_PLUGIN_PATH, &error), nullptr);
    unsetenv("FAKE_PLUGIN_REFUSE_INIT");
    // 8 is NPERR_INCOMPATIBLE_VERSION_ERROR, which the plug-in returns when the variable is set.
    EXPECT_NE(error.find("NP_Initialize answered 8"), std::string::npos) << error;
}

}  // namespace
}  // namespace webatm::host
