// What a session leaves in webatm-host's memory, and who may read it: after
// VerifyPIN and DisConnectCard no copy of the PIN or its PIN block is left in
// any form (its digits, the block's hex text, the block's bytes) anywhere in
// the host's writable memory, freed or not; and the host is not dumpable, so
// no core dump holds it and only a process with CAP_SYS_PTRACE reads its
// memory (as this test, run as root, does). A plain build soon reuses most
// freed blocks; the sanitizer run keeps them in its quarantine instead, so
// there the scan also sees every freed block that was not wiped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness/virtual_reader.h"
#include "tests/native_host/host_page.h"

namespace webatm::native::test {
namespace {

// A PIN no library or card record holds by chance (default.card's 123456
// is in libc's digit tables and in the card's account numbers).
const char kPin[] = "86429753";
const char kPinBlock[] = "86429753FFFFFFFF";
const unsigned char kPinBlockBytes[] = {0x86, 0x42, 0x97, 0x53, 0xFF, 0xFF, 0xFF, 0xFF};

// default.card with another PIN, in a file of the test's own.
std::string profileWithPin(const char* pin) {
    std::ifstream in(e2e::profilePath("default.card"));
    std::string path = testing::TempDir() + "webatm-memory-" + std::to_string(::getpid()) + ".card";
    std::ofstream out(path);
    for (std::string line; std::getline(in, line);) {
        out << (line.starts_with("pin =") ? std::string("pin = ") + pin : line) << "\n";
    }
    return path;
}

constexpr unsigned long kLargestRegion = 1UL << 32;
constexpr std::size_t kPiece = 1 << 20;
constexpr std::size_t kOverlap = 64;  // longer than every pattern

struct Found {
    std::string pattern;
    std::string mapping;  // the maps line of the region
    unsigned long offset = 0;
};

// Every occurrence of the patterns in the process's writable memory, read
// through /proc/PID/mem; errno is set when that could not be opened.
std::vector<Found> searchMemory(pid_t pid, const std::vector<std::string>& patterns, int* openErrno) {
    std::vector<Found> found;
    *openErrno = 0;
    int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0) {
        *openErrno = errno;
        return found;
    }
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        unsigned long start = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3) continue;
        // Writable regions, but for the sanitizer's shadow (terabytes reserved, none of it data).
        if (perms[0] != 'r' || perms[1] != 'w' || end - start > kLargestRegion) continue;
        // In pieces, each with the end of the last one, so a pattern across two is found.
        std::vector<char> bytes(kPiece + kOverlap);
        std::size_t carried = 0;
        for (unsigned long at = start; at < end;) {
            const std::size_t want = std::min<unsigned long>(kPiece, end - at);
            ssize_t got = ::pread(mem, bytes.data() + carried, want, static_cast<off_t>(at));
            if (got <= 0) break;
            std::string_view piece(bytes.data(), carried + static_cast<std::size_t>(got));
            for (const std::string& pattern : patterns) {
                for (std::size_t hit = piece.find(pattern); hit != std::string_view::npos;
                     hit = piece.find(pattern, hit + 1)) {
                    if (hit + pattern.size() > carried) found.push_back({pattern, line, at - start + hit - carried});
                }
            }
            at += static_cast<unsigned long>(got);
            carried = std::min(kOverlap, piece.size());
            std::memmove(bytes.data(), piece.data() + piece.size() - carried, carried);
        }
    }
    ::close(mem);
    return found;
}

std::string describe(const std::vector<Found>& found) {
    std::ostringstream text;
    for (const Found& f : found) {
        std::string shown;
        for (unsigned char c : f.pattern) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", c);
            shown += std::isprint(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
        }
        text << "  " << shown << " at +0x" << std::hex << f.offset << std::dec << " of " << f.mapping << "\n";
    }
    return text.str();
}

TEST(HostMemory, NoPinOrPinBlockIsLeftAfterVerifyPinAndDisconnect) {
    const std::string profile = profileWithPin(kPin);
    std::string error;
    ASSERT_TRUE(e2e::putFreshCard(e2e::cardReader(), profile, &error)) << error;
    HostPage page({{"WEBATM_CARDSIM_CONTROL", e2e::cardReader().controlSocket}});
    ASSERT_EQ(page.hello()["allowed"], true);
    ASSERT_EQ(page.result("ConnectReader"), 0);
    ASSERT_EQ(page.result("ListReaders"), 0);
    page.set("baReaderName", e2e::cardReader().name);
    ASSERT_EQ(page.result("ConnectCard"), 0);
    // The page's two ways of giving the PIN: its digits in Pin, its block in baBuf.
    ASSERT_EQ(page.set("Pin", kPin)["changed"]["Pin"], kPinBlock);
    page.set("baBuf", kPinBlock);
    page.set("bPq", 16);
    ASSERT_EQ(page.result("VerifyPIN"), 0);
    EXPECT_EQ(page.mirror()["uiSW12"], 36864) << "the card took the PIN";
    // A balance inquiry, which presents the PIN again.
    ASSERT_EQ(page.result("FiscListAccounts"), 0);
    page.set("curAccntIndex", 1);
    page.set("FdChkCode", "12345678");
    page.set("OptionData1", "");
    ASSERT_EQ(page.result("FiscCardInquiry"), 0);
    EXPECT_EQ(page.mirror()["uiSW12"], 36864) << "the card took the PIN";
    page.set("iDisConnectType", 0);
    json disconnect = page.call("DisConnectCard");
    ASSERT_EQ(disconnect["result"], 0);
    EXPECT_EQ(disconnect["changed"]["Pin"], "") << "the PIN is wiped with the card session";
    EXPECT_EQ(disconnect["changed"]["baBuf"], "");
    std::remove(profile.c_str());

    const std::vector<std::string> patterns = {
        kPin, std::string(reinterpret_cast<const char*>(kPinBlockBytes), sizeof kPinBlockBytes)};
    int openErrno = 0;
    std::vector<Found> found = searchMemory(page.host().pid(), patterns, &openErrno);
    if (openErrno == EACCES || openErrno == EPERM) {
        GTEST_SKIP() << "this test may not read the host's memory (it needs root with CAP_SYS_PTRACE): "
                     << std::strerror(openErrno);
    }
    ASSERT_EQ(openErrno, 0) << std::strerror(openErrno);
    EXPECT_TRUE(found.empty()) << "the host's memory still holds the PIN:\n" << describe(found);

    // The scan finds what is there: the PIN set again, before any wipe.
    page.set("Pin", kPin);
    EXPECT_FALSE(searchMemory(page.host().pid(), {kPinBlock}, &openErrno).empty());
}

// A program started as the user nobody, its standard input a pipe of ours
// (the host waits on it), in a folder nobody may read.
class AsNobody {
public:
    explicit AsNobody(const std::string& program, bool copy) {
        std::string path = program;
        if (copy) {
            char folder[] = "/tmp/webatm-nobody-XXXXXX";
            folder_ = ::mkdtemp(folder);
            ::chmod(folder_.c_str(), 0755);
            path = folder_ + "/" + program.substr(program.rfind('/') + 1);
            std::ifstream in(program, std::ios::binary);
            std::ofstream(path, std::ios::binary) << in.rdbuf();
            ::chmod(path.c_str(), 0755);
        }
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            ::dup2(fds[0], STDIN_FILENO);
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(126);
            ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(fds[0]);
        input_ = fds[1];
    }
    ~AsNobody() {
        if (input_ >= 0) ::close(input_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    std::string folder_;
};

// The owner of /proc/PID/status once the program has run for a while: the
// process's own user while it is dumpable, root once it is not (proc(5)).
// -1 when the process is gone.
long procOwnerAfterStart(pid_t pid) {
    long owner = -1;
    for (int i = 0; i < 40 && owner != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        struct stat status {};
        owner = ::stat(("/proc/" + std::to_string(pid) + "/status").c_str(), &status) == 0 ? status.st_uid : -1;
    }
    return owner;
}

TEST(HostMemory, TheHostIsNotDumpable) {
    if (::geteuid() != 0) GTEST_SKIP() << "starts the host as another user: needs root";
    AsNobody host(WEBATM_HOST_PATH, true);
    ASSERT_GT(host.pid(), 0);
    EXPECT_EQ(procOwnerAfterStart(host.pid()), 0)
        << "the host is dumpable: a core dump, and any process of its user, can read its memory";
    // The same check of a program that is dumpable (cat waits on the pipe too).
    AsNobody reader("/bin/cat", false);
    EXPECT_EQ(procOwnerAfterStart(reader.pid()), 65534);
}

}  // namespace
}  // namespace webatm::native::test
