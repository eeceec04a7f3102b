// The control socket's transport: the server answering lines, the client
// reading replies, and the socket file's life.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "cardsim/control_client.h"
#include "cardsim/control_server.h"
#include "cardsim/unix_socket.h"

namespace cardsim {
namespace {

// A control server answering "echo: <line>" (and "ok <hex>..." to
// "messages") on its own thread.
class RunningServer {
public:
    // Listens before the thread starts, so a client may connect as soon as the constructor
    // returns. The thread then polls and serves until stop_ is set.
    explicit RunningServer(std::string path) : path_(std::move(path)) {
        std::string error;
        listening_ = server_.listen(path_, &error);
        EXPECT_TRUE(listening_) << error;
        thread_ = std::thread([this] {
            while (!stop_) {
                // Rebuilt on each turn, since clients come and go. The poll below waits at most 20
                // ms, which bounds how long the destructor waits for the thread.
                std::vector<pollfd> fds;
                server_.addPollFds(fds);
                ::poll(fds.data(), fds.size(), 20);
                server_.service(fds, [](std::string_view line) {
                    if (line == "messages") return std::string("ok 3132 ABCD");
                    if (line == "state") return std::string("ok absent");
                    return "echo: " + std::string(line);
                });
            }
        });
    }
    ~RunningServer() {
        // The flag has to be set before join, or the loop would not end. Joining here also keeps
        // the thread from using server_ after it is destroyed.
        stop_ = true;
        thread_.join();
    }

private:
    std::string path_;
    ControlServer server_;
    bool listening_ = false;
    // Atomic because the test's thread writes it while the server's thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class ControlSocket : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name make the path unique, so tests running at the same time do not
        // meet on one socket.
        path = (std::filesystem::temp_directory_path() /
                ("cardsim-ctl-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sock"))
                   .string();
    }
    std::string path;
};

TEST_F(ControlSocket, ClientGetsTheReplyLine) {
    RunningServer server(path);
    const ControlClient client(path);
    EXPECT_EQ(client.request("pull"), "echo: pull");
    EXPECT_FALSE(client.pull());  // "echo: pull" is no "ok"
    EXPECT_EQ(client.lastError(), "echo: pull");
    EXPECT_EQ(client.present(), false);
    const auto messages = client.messages();
    ASSERT_TRUE(messages);
    // The words after "ok" are hex, one message each: 3132 becomes the bytes 31 and 32.
    EXPECT_EQ(*messages, (std::vector<Bytes>{{0x31, 0x32}, {0xAB, 0xCD}}));
}

TEST_F(ControlSocket, SeveralLinesOnOneConnectionAreAnsweredInOrder) {
    RunningServer server(path);
    const int fd = connectUnix(path, nullptr);
    ASSERT_GE(fd, 0);
    // Both line endings are covered, and "thr" has no end yet: the server must hold it until "ee"
    // and a newline arrive.
    const std::string lines = "one\r\ntwo\nthr";
    ASSERT_EQ(::send(fd, lines.data(), lines.size(), 0), static_cast<ssize_t>(lines.size()));
    ASSERT_EQ(::send(fd, "ee\n", 3, 0), 3);
    std::string replies;
    char chunk[256];
    // A stream may deliver the replies in pieces, so this reads on until the expected length is
    // there.
    while (replies.size() < std::string("echo: one\necho: two\necho: three\n").size()) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        ASSERT_GT(n, 0);
        replies.append(chunk, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(replies, "echo: one\necho: two\necho: three\n");
    ::close(fd);
}

TEST_F(ControlSocket, OverlongLineDropsTheClient) {
    RunningServer server(path);
    const int fd = connectUnix(path, nullptr);
    ASSERT_GE(fd, 0);
    // No newline in 8192 bytes. The server may close while they are being sent, and MSG_NOSIGNAL
    // turns the resulting SIGPIPE into a plain error.
    const std::string flood(8192, 'x');
    ::send(fd, flood.data(), flood.size(), MSG_NOSIGNAL);
    char byte;
    EXPECT_LE(::recv(fd, &byte, 1, 0), 0);  // closed (or reset) without a reply
    ::close(fd);
    // A new client is still answered, so the flood cost just its own connection.
    EXPECT_EQ(ControlClient(path).request("still"), "echo: still");
}

TEST_F(ControlSocket, NoServerIsReportedNotAnswered) {
    const ControlClient client(path);
    EXPECT_FALSE(client.request("state"));
    EXPECT_NE(client.lastError().find("cannot connect to " + path), std::string::npos);
    EXPECT_FALSE(client.present());
    EXPECT_FALSE(client.waitUntilReachable(std::chrono::milliseconds(100)));
}

TEST_F(ControlSocket, StaleFileIsReplacedButALiveServerIsNot) {
    {
        // Closing a Unix socket does not remove its file, which leaves the path taken with nobody
        // listening.
        const int fd = listenUnix(path, nullptr);
        ASSERT_GE(fd, 0);
        ::close(fd);  // a program that died: its file stays
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    RunningServer server(path);
    EXPECT_EQ(ControlClient(path).request("x"), "echo: x");

    std::string error;
    // This time a server is running behind the file, so listening is refused instead of replacing
    // it.
    EXPECT_EQ(listenUnix(path, &error), -1);
    EXPECT_EQ(error, "another program already listens on " + path);
}

TEST_F(ControlSocket, ServerRemovesItsFileWhenItEnds) {
    { RunningServer server(path); }
    // The server's scope has ended: its thread is joined first, then ControlServer is destroyed
    // and the file is gone.
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace cardsim
