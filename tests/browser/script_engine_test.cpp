// The page script engine over the minimal plug-in: every reference and every
// block the script takes is given back when the engine ends, and a page's
// own object held by the plug-in answers nothing after that.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "browser/browser.h"
#include "browser/script_engine.h"

namespace webatm::host {
namespace {

// Runs page scripts against the fake plug-in's object and checks what they print, how their errors
// are reported and what is left once the engine is gone. The fixture opens a page, notes its block
// and reference counts, and offers the object to scripts as the global "plugin". Each test builds
// its own engine on that, writing to two temporary files. Tests that look for leaks keep the
// engine in an inner scope, so that it is destroyed before the counts are compared. Timers need
// runEventLoop before their output is read.
class ScriptOnFakePlugin : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        browser = Browser::load(FAKE_PLUGIN_PATH, &error);
        ASSERT_TRUE(browser) << error;
        page = browser->openPage("https://one.example/");
        ASSERT_TRUE(page);
        // Both counts are taken with the page open, so its own object and references belong to the
        // starting point.
        baseline = liveBlocks();
        references = page->object()->referenceCount;
        out = std::tmpfile();
        err = std::tmpfile();
        script.plugin = page->object();
        script.pluginId = "plugin";
        script.pluginGlobal = "plugin";
    }
    void TearDown() override {
        std::fclose(out);
        std::fclose(err);
    }
    static std::string text(std::FILE* f) {
        // Reads from the start to the end of the file, which leaves the position at the end. An
        // engine can therefore go on writing afterwards, as the top-level await test does.
        std::rewind(f);
        std::string s;
        for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
        return s;
    }
    std::unique_ptr<Browser> browser;
    // Declared after the browser and so destroyed before it.
    std::unique_ptr<Page> page;
    std::size_t baseline = 0;
    uint32_t references = 0;  // the page's and the plug-in's own
    ScriptPage script;
    std::FILE* out = nullptr;
    std::FILE* err = nullptr;
};

TEST_F(ScriptOnFakePlugin, GivesBackEveryReferenceAndBlockWhenItEnds) {
    {
        ScriptEngine engine(script, out, err);
        // Four values are kept in each of 50 rounds, hence the 200, and count(1, 2) answers 2.
        // Storing null at the end matters: until then the plug-in holds a reference to its own
        // object.
        ASSERT_TRUE(engine.run(R"(
            const kept = [];
            for (let i = 0; i < 50; ++i) {
                kept.push(plugin.url, plugin.count, plugin);   // texts, method functions, the object
                plugin.stored = plugin;
                kept.push(plugin.stored);                      // the object handed back
            }
            plugin.stored = null;
            console.log(`${kept.length} ${plugin.count(1, 2)}`);
        )", "refs.js"));
        // Shows that the script really held references, so the equal counts after the scope mean
        // they were given back.
        EXPECT_GT(page->object()->referenceCount, 50u);
    }
    EXPECT_EQ(text(out), "200 2\n");
    EXPECT_EQ(text(err), "");
    EXPECT_EQ(page->object()->referenceCount, references);
    EXPECT_EQ(liveBlocks(), baseline);
}

TEST_F(ScriptOnFakePlugin, APageObjectTheScriptEndedAnswersNothing) {
    {
        ScriptEngine engine(script, out, err);
        // The plug-in sees the script's object as an ordinary object variant. Handed back, it must
        // be the same object to the script, not a new wrapper, which the === checks.
        ASSERT_TRUE(engine.run(R"(
            const own = { a: 'text' };
            plugin.stored = own;
            console.log(plugin.storedType, plugin.stored === own, plugin.stored.a);
        )", "own.js"));
        std::optional<Value> stored = page->get("stored");
        ASSERT_TRUE(stored && stored->isObject());
        NPVariant a;
        const NPNetscapeFuncs& f = browserFunctions();
        // Reads the script's property from outside, as a plug-in would, while the engine still
        // lives.
        ASSERT_TRUE(f.getproperty(nullptr, stored->asObject(), f.getstringidentifier("a"), &a));
        EXPECT_EQ(Value::fromVariant(a), Value("text"));
        // The text is a copy in browser memory; unreleased, it would spoil the block count at the
        // end.
        f.releasevariantvalue(&a);
    }
    EXPECT_EQ(text(out), "Object true text\n");
    // The plug-in still holds its reference, so the object exists although its engine is gone, and
    // asking it must be harmless.
    std::optional<Value> stored = page->get("stored");
    ASSERT_TRUE(stored && stored->isObject());
    const NPNetscapeFuncs& f = browserFunctions();
    EXPECT_FALSE(f.hasproperty(nullptr, stored->asObject(), f.getstringidentifier("a")));
    ASSERT_TRUE(page->set("stored", Value()));
    EXPECT_EQ(liveBlocks(), baseline);
}

TEST_F(ScriptOnFakePlugin, TimersPromisesAndErrorsInTheirOrder) {
    ScriptEngine engine(script, out, err);
    // The interval first fires with three entries in the list and makes it four, so it goes on;
    // the second time makes five and clears it. That is why "interval" appears exactly twice. The
    // list is printed at 400 ms, after all the other timers are due.
    ASSERT_TRUE(engine.run(R"(
        const order = [];
        // Due times far apart, so a loaded machine cannot reorder them.
        setTimeout(() => order.push('timer 200'), 200);
        setTimeout(() => order.push('timer 0'), 0);
        const every = setInterval(() => { order.push('interval'); if (order.length > 4) clearInterval(every); }, 1);
        Promise.resolve().then(() => order.push('microtask'));
        (async () => { await new Promise((r) => setTimeout(r, 100)); order.push('awaited'); })();
        setTimeout(() => console.log(order.join(', ')), 400);
        setTimeout(async () => { await null; throw new Error('late'); }, 300);
        order.push('script');
    )", "timers.js", 7));
    engine.runEventLoop();
    EXPECT_EQ(text(out), "script, microtask, timer 0, interval, interval, awaited, timer 200\n");
    EXPECT_EQ(text(err), "uncaught (in promise) Error: late (timers.js:16)\n");
    EXPECT_EQ(engine.errors(), 1);
}

// Modules linked by the stand-in keep their line numbers through a
// statement of several lines, and a specifier it cannot serve is an error
// of the page, not a crash.
TEST_F(ScriptOnFakePlugin, ModulesKeepTheirLinesAndRefuseBareSpecifiers) {
    namespace fs = std::filesystem;
    fs::path folder = fs::path(::testing::TempDir()) / "modules_test";
    fs::create_directories(folder);
    std::ofstream(folder / "lib.js") << "export const one = 1;\nexport function two() { return 2; }\n";
    std::ofstream(folder / "main.js") << "import {\n  one,\n  two\n} from './lib.js';\n"
                                         "console.log(one + two());\nthrow new Error('line 6');\n";
    ScriptEngine engine(script, out, err);
    // The module prints 1 + 2 before it throws, so the result is false although its output
    // arrived.
    EXPECT_FALSE(engine.runModuleFile((folder / "main.js").string()));
    EXPECT_FALSE(engine.runModule("import x from 'lib';", "page.html", 3, folder.string()));
    EXPECT_EQ(text(out), "3\n");
    EXPECT_EQ(text(err),
              "uncaught Error: line 6 (main.js:6)\n"
              "uncaught SyntaxError: cannot resolve module 'lib': only relative paths are served (page.html)\n");
    // Both failures count on the same engine: the first did not keep it from running the second
    // module.
    EXPECT_EQ(engine.errors(), 2);
}

// A module may await at its top level (ES2022): its later statements wait,
// and a failure after the await is as uncaught as one before it.
TEST_F(ScriptOnFakePlugin, ModulesAwaitAtTheirTopLevel) {
    namespace fs = std::filesystem;
    fs::path folder = fs::path(::testing::TempDir()) / "top_level_await_test";
    fs::create_directories(folder);
    std::ofstream(folder / "wait.js") << "const value = await new Promise((r) => setTimeout(() => r(41), 10));\n"
                                         "console.log(value + 1);\n"
                                         "await null;\n"
                                         "throw new Error('after the await');\n";
    ScriptEngine engine(script, out, err);
    engine.runModuleFile((folder / "wait.js").string());
    // The module is still waiting for its 10 ms timer, so nothing is printed until the event loop
    // runs.
    EXPECT_EQ(text(out), "");
    engine.runEventLoop();
    EXPECT_EQ(text(out), "42\n");
    // Reported like an ordinary uncaught error, without the "(in promise)" that a failed async
    // function gets.
    EXPECT_EQ(text(err), "uncaught Error: after the await (wait.js:4)\n");
    EXPECT_EQ(engine.errors(), 1);
}

}  // namespace
}  // namespace webatm::host
