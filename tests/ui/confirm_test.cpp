// The confirmation window acted on by the headless person.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/ui/headless_fixture.h"
#include "ui/ConfirmDlg.h"

namespace webatm::ui::testing {
namespace {

using headless::ConfirmAction;
using headless::ControlRecord;
using headless::person;
using headless::WindowRecord;

// Drives the confirmation dialog with scripted clicks and mouse moves and checks its result, its
// controls and where its buttons land. A test queues a script with the shared headless person,
// runs the dialog modally, then reads the window record the person kept: snapshot 0 is taken as
// the run begins, snapshot n after the nth action. Button places and the blinking caption come
// from two replaceable draw sources, positions first and caption second, which have to be set
// before the dialog runs. Result 1 means confirmed, 2 means cancelled or refused.
constexpr const char* kConfirmCaption = "確認";

class ConfirmTest : public HeadlessTest {
protected:
    // The script has to be queued first, because runModal() returns only once the window has
    // ended. An empty list is queued as well; the person then answers with a refusal.
    int run(std::vector<ConfirmAction> actions) {
        person().addConfirmScript(std::move(actions));
        return runUnscripted();
    }
    // Gives all ten fields distinct texts, so one that lands in the wrong control fails a
    // comparison. Fields 1, 2, 5 and 6 carry the word "hidden", which the layout test searches
    // for. The dialog is gone when this returns; the tests inspect the person's record of it.
    int runUnscripted() {
        ConfirmDlg window;
        window.settitleMsg("轉帳確認");
        window.setfield1Msg("hidden 1");
        window.setfield2Msg("hidden 2");
        window.setfield3Msg("轉出帳號");
        window.setfield4Msg("0001234567890123");
        window.setfield5Msg("hidden 5");
        window.setfield6Msg("hidden 6");
        window.setfield7Msg("轉入帳號");
        window.setfield8Msg("9999888877776666");
        window.setfield9Msg("金額");
        window.setfield10Msg("12,345");
        return window.runModal();
    }
    // The newest window at the moment of the call. After a further run it has to be called again,
    // as a reference taken earlier does not move on to the new window.
    const WindowRecord& window() const { return person().windows().back(); }
};

// Draws counted from 0 upwards, so each button's place is known.
struct CountingDraws {
    std::uint32_t next = 0;
    std::uint32_t operator()() { return next++; }
};

// The draws are reduced separately, r1 for x and r2 for y. Draws 195 and 196 give x = 20 + 195 =
// 215 and y = 110 + 196 % 70 = 166.
Rect expectedFrame(std::uint32_t r1, std::uint32_t r2) {
    return Rect{20.0 + r1 % 200, 110.0 + r2 % 70, 50, 30};
}

// One decoy click is forgiven, a second one refuses, whether it hits the same decoy or the other.
// In the "cancel" case the confirm click is left over: one action taken out of two shows that the
// first click ended the window.
TEST_F(ConfirmTest, ResultFollowsTheClicks) {
    struct Case {
        const char* name;
        std::vector<ConfirmAction> actions;
        int result;
        std::size_t actionsTaken;  // the window ends on the last of them
    };
    using A = ConfirmAction;
    const std::vector<Case> cases = {
        {"confirm at once", {A::ClickConfirm}, 1, 1},
        {"confirm with the caption hidden", {A::MoveMouse, A::ClickConfirm}, 1, 2},
        {"cancel", {A::ClickCancel, A::ClickConfirm}, 2, 1},
        {"one decoy, then confirm", {A::ClickDecoy1, A::ClickConfirm}, 1, 2},
        {"one decoy, then cancel", {A::ClickDecoy2, A::ClickCancel}, 2, 2},
        {"the same decoy twice", {A::ClickDecoy1, A::ClickDecoy1, A::ClickConfirm}, 2, 2},
        {"both decoys", {A::ClickDecoy2, A::ClickDecoy1, A::ClickConfirm}, 2, 2},
        {"moves change no result", {A::MoveMouse, A::MoveMouse, A::ClickDecoy1, A::MoveMouse, A::ClickConfirm}, 1, 5},
        {"no script: the person refuses", {}, 2, 1},
    };
    // An odd caption draw empties the caption: the click counts regardless.
    setDrawSourcesForTesting({}, [] { return 1u; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.actions), c.result);
        // One snapshot when the run begins, one after each action.
        EXPECT_EQ(window().snapshots.size(), c.actionsTaken + 1);
        // Hidden and not abandoned together show that the window ended by its own result, not
        // because the person gave up on it.
        EXPECT_TRUE(window().hidden);
        EXPECT_FALSE(window().abandoned);
    }
}

TEST_F(ConfirmTest, ShowsTheThreeLinesAndTheButtons) {
    run({ConfirmAction::ClickConfirm});
    const WindowRecord& w = window();
    EXPECT_EQ(w.name, headless::kConfirmWindow);
    EXPECT_EQ(w.title, "轉帳確認");
    EXPECT_EQ(w.style, WindowStyle::TitledOnly);
    EXPECT_EQ(w.contentRect, (Rect{100, 100, 350, 350}));
    EXPECT_TRUE(w.acceptsMouseMoved);

    const std::vector<std::string> order = {"field3", "field4", "field7", "field8", "field9", "field10",
                                            "btn3", "field11", "decoy1", "btn2", "btn1", "instruction"};
    const headless::Snapshot& controls = w.snapshots.front();
    // Stops the test on a mismatch, since the loop below indexes the controls by the expected
    // count.
    ASSERT_EQ(controls.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(controls[i].name, order[i]);

    struct Line {
        const char* name;
        Rect frame;
        const char* text;
        // Values are bezeled, disabled and not selectable; the captions beside them have no bezel
        // and stay enabled.
        bool isValue;
    };
    const std::vector<Line> lines = {
        {"field3", {20, 310, 200, 20}, "轉出帳號", false},   {"field4", {120, 310, 200, 20}, "0001234567890123", true},
        {"field7", {20, 275, 200, 20}, "轉入帳號", false},   {"field8", {120, 275, 200, 20}, "9999888877776666", true},
        {"field9", {20, 240, 200, 20}, "金額", false},       {"field10", {120, 240, 120, 20}, "12,345", true},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.name);
        const ControlRecord* c = w.find(line.name, 0);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->frame, line.frame);
        EXPECT_EQ(c->text, line.text);
        EXPECT_FALSE(c->drawsBackground);
        EXPECT_FALSE(c->editable);
        EXPECT_EQ(c->bezeled, line.isValue);
        EXPECT_EQ(c->enabled, !line.isValue);
        if (line.isValue) {
            EXPECT_FALSE(c->selectable);
        }
    }
    for (const auto& c : controls) EXPECT_EQ(c.text.find("hidden"), std::string::npos) << c.name;

    // Cancel starts at x = 270, while a drawn button reaches at most 219 + 50 = 269, so no draw
    // can put one over it.
    const ControlRecord* cancel = w.find("btn3", 0);
    EXPECT_EQ(cancel->frame, (Rect{270, 235, 50, 30}));
    EXPECT_EQ(cancel->text, "取消");
    // The box spans x 20 to 325 and y 110 to 230. That holds the whole drawing area, whose
    // farthest button ends at x 269 and y 209.
    const ControlRecord* box = w.find("field11", 0);
    EXPECT_EQ(box->frame, (Rect{20, 110, 305, 120}));
    EXPECT_TRUE(box->grooveBorder);
    EXPECT_TRUE(box->titleAtTop);
    EXPECT_EQ(box->text, "");
    // Of the three drawn buttons just this one has a caption; btn2 is the second decoy and starts
    // as blank as decoy1.
    EXPECT_EQ(w.find("btn1", 0)->text, kConfirmCaption);
    EXPECT_EQ(w.find("btn2", 0)->text, "");
    EXPECT_EQ(w.find("decoy1", 0)->text, "");
    const ControlRecord* instruction = w.find("instruction", 0);
    // The top edge lies at -35 + 120 = 85, below the button box that begins at 110.
    EXPECT_EQ(instruction->frame, (Rect{20, -35, 350, 120}));
    EXPECT_EQ(instruction->text,
              "請移動滑鼠,點選曾經出現[確定]按鈕\r\n若兩次未能正確點選[確定]按鈕,僅能按[取消]按鈕取消此交易");
    EXPECT_FALSE(instruction->bezeled);
    EXPECT_FALSE(instruction->drawsBackground);
}

// Queues its script by hand because run() would fill the fields, and here no setter may be called.
TEST_F(ConfirmTest, UnsetTextsShowEmpty) {
    person().addConfirmScript({ConfirmAction::ClickCancel});
    ConfirmDlg bare;
    EXPECT_EQ(bare.runModal(), 2);
    EXPECT_EQ(window().title, "");
    for (const char* name : {"field3", "field4", "field7", "field8", "field9", "field10"}) {
        EXPECT_EQ(window().find(name, 0)->text, "") << name;
    }
}

TEST_F(ConfirmTest, ButtonsTakeTheirPlacesFromTheDrawsXFirst) {
    // Starting at 195 makes the x draws pass 200 after the click: draw 201 gives 20 + 201 % 200 =
    // 21, so the wrap is covered too.
    setDrawSourcesForTesting(CountingDraws{195}, {});
    run({ConfirmAction::ClickDecoy2, ConfirmAction::ClickConfirm});
    const WindowRecord& w = window();
    // Draws 195 .. 200 at creation: decoy 1, decoy 2, confirm.
    EXPECT_EQ(w.find("decoy1", 0)->frame, expectedFrame(195, 196));
    EXPECT_EQ(w.find("btn2", 0)->frame, expectedFrame(197, 198));
    EXPECT_EQ(w.find("btn1", 0)->frame, expectedFrame(199, 200));
    // A decoy click moves the second decoy, then the confirm button.
    EXPECT_EQ(w.find("decoy1", 1)->frame, expectedFrame(195, 196));
    EXPECT_EQ(w.find("btn2", 1)->frame, expectedFrame(201, 202));
    EXPECT_EQ(w.find("btn1", 1)->frame, expectedFrame(203, 204));
    EXPECT_EQ(w.find("btn1", 1)->text, kConfirmCaption);
}

TEST_F(ConfirmTest, EveryButtonOriginStaysInTheArea) {
    // The edges of the rule first, then the operating system's draws.
    const std::vector<std::uint32_t> edges = {199, 69, 200, 70, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 399, 139};
    std::size_t at = 0;
    setDrawSourcesForTesting([&] { return edges[at++ % edges.size()]; }, {});
    run({ConfirmAction::ClickDecoy1, ConfirmAction::ClickConfirm});
    EXPECT_EQ(window().find("decoy1", 0)->frame, (Rect{219, 179, 50, 30}));
    EXPECT_EQ(window().find("btn2", 0)->frame, (Rect{20, 110, 50, 30}));
    // Returns to the default draws for the rounds below and drops the source that refers to the
    // local edges and counter.
    setDrawSourcesForTesting({}, {});

    for (int round = 0; round < 50; ++round) {
        run({ConfirmAction::ClickDecoy1, ConfirmAction::MoveMouse, ConfirmAction::ClickDecoy2});
    }
    // The records cover all windows of this test, so the edge-value window is checked here as
    // well, including its places after the decoy click.
    for (const WindowRecord& w : person().windows()) {
        for (const headless::Snapshot& s : w.snapshots) {
            for (const ControlRecord& c : s) {
                if (c.kind != ControlRecord::Kind::Button || c.name == "btn3") continue;
                EXPECT_GE(c.frame.x, 20);
                EXPECT_LE(c.frame.x, 219);
                EXPECT_GE(c.frame.y, 110);
                EXPECT_LE(c.frame.y, 179);
                EXPECT_EQ(c.frame.width, 50);
                EXPECT_EQ(c.frame.height, 30);
                EXPECT_EQ(c.frame.x, static_cast<int>(c.frame.x));
                EXPECT_EQ(c.frame.y, static_cast<int>(c.frame.y));
            }
        }
    }
}

TEST_F(ConfirmTest, MouseMovesBlinkOnlyTheConfirmCaption) {
    // Odd clears the caption, even shows it. The repeated 3 must leave it empty, which tells
    // setting the caption by the draw from merely toggling it.
    const std::vector<std::uint32_t> coins = {1, 2, 3, 3, 4};
    std::size_t at = 0;
    // at() throws on a sixth draw, and the count at the end of the test catches too few.
    setDrawSourcesForTesting({}, [&] { return coins.at(at++); });
    using A = ConfirmAction;
    run({A::MoveMouse, A::MoveMouse, A::MoveMouse, A::ClickDecoy1, A::MoveMouse, A::MoveMouse, A::ClickConfirm});
    const WindowRecord& w = window();
    const std::vector<std::string> captions = {kConfirmCaption, "", kConfirmCaption, "", "", "", kConfirmCaption,
                                               kConfirmCaption};
    ASSERT_EQ(w.snapshots.size(), captions.size());
    for (std::size_t i = 0; i < w.snapshots.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w.find("btn1", i)->text, captions[i]);
        EXPECT_EQ(w.find("btn2", i)->text, "");
        EXPECT_EQ(w.find("decoy1", i)->text, "");
        EXPECT_EQ(w.find("decoy1", i)->frame, w.find("decoy1", 0)->frame);
        // Snapshot 4 follows the fourth action, the decoy click, which is the one step here
        // allowed to move btn1 and btn2.
        const bool decoyClickBefore = i == 4;
        if (i > 0 && !decoyClickBefore) {
            EXPECT_EQ(w.find("btn1", i)->frame, w.find("btn1", i - 1)->frame);
            EXPECT_EQ(w.find("btn2", i)->frame, w.find("btn2", i - 1)->frame);
        }
    }
    EXPECT_EQ(at, coins.size());  // one draw per movement, none for clicks
}

TEST_F(ConfirmTest, PositionsDifferFromWindowToWindow) {
    // Drawn from the operating system's entropy: two windows agreeing on all
    // six coordinates would be a one in 10^23 chance.
    run({ConfirmAction::ClickCancel});
    run({ConfirmAction::ClickCancel});
    const auto& a = person().windows()[0];
    const auto& b = person().windows()[1];
    // Holds only if all three buttons agree; one place shared by chance is no failure.
    const bool same = a.find("decoy1", 0)->frame == b.find("decoy1", 0)->frame &&
                      a.find("btn2", 0)->frame == b.find("btn2", 0)->frame &&
                      a.find("btn1", 0)->frame == b.find("btn1", 0)->frame;
    EXPECT_FALSE(same);
}

TEST_F(ConfirmTest, ScriptFromTextDrivesTheWindows) {
    // A semicolon separates windows, a comma the actions within one, and blanks after either are
    // accepted.
    ASSERT_TRUE(person().loadScript("confirm=decoy1, confirm; confirm=move,cancel"));
    EXPECT_EQ(runUnscripted(), 1);
    EXPECT_EQ(runUnscripted(), 2);
    EXPECT_EQ(runUnscripted(), 2);  // script used up: refused
    // Among the rejected forms are ticks that run backwards (5, then 3), a path after pull, and an
    // insert with a colon but no path.
    for (const char* bad : {"confirm=click", "confirm", "unknown=x", "countdown=pull", "countdown=pull@x",
                            "countdown=insert@5,pull@3", "countdown=insert@3:", "countdown=pull@3:/x", "pin=1/2/3/4"}) {
        EXPECT_FALSE(person().loadScript(bad)) << bad;
    }
    EXPECT_TRUE(person().loadScript("countdown=never;countdown=pull@3,insert@6:/tmp/other.card"));
    EXPECT_TRUE(person().loadScript("pin=123456;pin=cancel;pin=never;pin=123456/654321/654321"));
}

TEST_F(ConfirmTest, PersonTakesItsScriptFromTheEnvironment) {
    setenv("WEBATM_PERSON", "confirm=decoy2,confirm", 1);
    EXPECT_TRUE(person().configureFromEnvironment());
    EXPECT_EQ(runUnscripted(), 1);
    // "approve" is not an action, so loading fails and the person, left without a script, refuses
    // the window below.
    setenv("WEBATM_PERSON", "confirm=approve", 1);
    EXPECT_FALSE(person().configureFromEnvironment());
    // Cleared so that the setting does not outlast this test in the process.
    unsetenv("WEBATM_PERSON");
    EXPECT_EQ(runUnscripted(), 2);
}

}  // namespace
}  // namespace webatm::ui::testing
