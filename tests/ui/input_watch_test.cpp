// Input watches of the headless toolkit: served at every step of a modal
// run and in the idle loop, and the end of every run at once when the
// watched input closes. Each test has a toolkit of its own: ending all runs
// is for good.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "tests/ui/headless_fixture.h"
#include "ui/headless/headless_toolkit.h"

namespace webatm::ui::testing {
namespace {

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (pipe(fds) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe() {
        closeWrite();
        if (read >= 0) close(read);
    }
    void closeWrite() {
        if (write >= 0) close(write);
        write = -1;
    }
    void put(const char* bytes) { ASSERT_GT(::write(write, bytes, std::strlen(bytes)), 0); }
    // One byte, or 0 at end of input.
    char take() {
        char c = 0;
        return ::read(read, &c, 1) == 1 ? c : 0;
    }
};

class InputWatchTest : public HeadlessTest {
protected:
    std::unique_ptr<Toolkit> kit = headless::createHeadlessToolkit();
    Pipe input;
};

TEST_F(InputWatchTest, InputClosingInTheMiddleOfAWindowEndsEveryRunAndWhatFollows) {
    auto window = kit->createWindow({0, 0, 100, 100}, WindowStyle::Borderless, "");
    int ticks = 0;
    auto timer = kit->scheduleRepeatingTimer(1.0, [&] {
        if (++ticks == 5) input.closeWrite();  // the browser goes away at second 5
    });
    bool endSeen = false;
    auto watch = kit->watchInput(input.read, [&] {
        if (input.take() == 0) {
            endSeen = true;
            kit->abortAllModalRuns();
        }
    });
    const double start = headless::virtualNow();
    kit->runModal(*window);  // nothing else ends it: the person would wait an hour
    EXPECT_TRUE(endSeen);
    EXPECT_EQ(ticks, 5);
    EXPECT_LE(headless::virtualNow() - start, 5.0);
    EXPECT_FALSE(headless::person().windows().back().abandoned);

    // What the method does after its window returns at once.
    auto next = kit->createWindow({0, 0, 100, 100}, WindowStyle::TitledOnly, "next");
    kit->runModal(*next);
    kit->alert("訊息", "after the end");
    EXPECT_EQ(ticks, 5);
    EXPECT_TRUE(headless::person().alerts().empty());
    timer->invalidate();
}

TEST_F(InputWatchTest, IdleLoopServesInputUntilStopped) {
    std::vector<char> seen;
    auto watch = kit->watchInput(input.read, [&] {
        seen.push_back(input.take());
        if (seen.size() >= 3) kit->stopServing();
    });
    input.put("abcd");
    kit->serveEvents(-1);
    EXPECT_EQ(seen, (std::vector<char>{'a', 'b', 'c'}));
    kit->serveEvents(-1);  // "d" is still there
    EXPECT_EQ(seen.size(), 4u);
}

TEST_F(InputWatchTest, HandlerIsServedAgainInsideTheWindowItOpened) {
    auto window = kit->createWindow({0, 0, 100, 100}, WindowStyle::TitledOnly, "call");
    std::vector<int> depths;
    int depth = 0;
    auto watch = kit->watchInput(input.read, [&] {
        input.take();
        depths.push_back(++depth);
        if (depth == 1) {
            input.put("2");  // a second request while the first one's window is open
            auto timer = kit->scheduleRepeatingTimer(1.0, [&] { kit->stopModal(*window); });
            kit->runModal(*window);
            timer->invalidate();
        }
        --depth;
        if (depth == 0) kit->stopServing();
    });
    input.put("1");
    kit->serveEvents(-1);
    EXPECT_EQ(depths, (std::vector<int>{1, 2}));
}

TEST_F(InputWatchTest, EndedWatchIsNoLongerServed) {
    int calls = 0;
    auto watch = kit->watchInput(input.read, [&] { ++calls; });
    watch.reset();
    input.put("x");
    kit->serveEvents(-1);  // no watch left: returns at once
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace webatm::ui::testing
