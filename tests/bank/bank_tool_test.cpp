// webatm-bank as a program: its printed MAC and answer equal the plug-in's,
// verify's exit code and verdict line, the key file and usage errors (empty
// input included); and the example bank server's decoding of its form.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "bank/bank_tool.h"
#include "webatm/settings.h"
#include "tests/bank/plugin_mac.h"

namespace webatm::testing {
namespace {

// Holds the command-line tool against the MAC that the plug-in's own code computes in this
// process. A run goes one of two ways: through a shell, where only the exit code and standard
// output come back, or by a direct call to RunBankTool, where the error text is captured too. Both
// end in a ToolRun, so the tests check them alike. Expected values come from PluginMac and
// PluginAnswer, which work through the global card state and reset it afterwards. The last test
// posts form bodies to the example server, which finds the tool through the WEBATM_BANK variable.
struct ToolRun {
    int exitCode;
    std::string out;
    std::string err;
};

// The tool run in-process, for the usage paths.
ToolRun RunInProcess(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = bank::RunBankTool(args, out, err);
    return {code, out.str(), err.str()};
}

// A quote inside the argument closes the quoting, adds an escaped quote and reopens it, so it's
// becomes 'it'\''s'. An empty argument becomes '' and still reaches the program as an argument,
// which the empty --data case needs.
std::string Quote(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A shell command line; its standard output only.
ToolRun RunProgramLine(std::string command) {
    command += " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    // -1 cannot be mistaken for a program's result, since WEXITSTATUS gives 0 to 255.
    if (pipe == nullptr) return {-1, "", "popen failed"};
    std::string out;
    // Output is read to its end before pclose, however long it is, so the child is not cut off
    // while still writing.
    std::array<char, 256> chunk;
    while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) out.append(chunk.data(), n);
    // pclose waits for the shell and gives a wait status, not an exit code, so the code has to be
    // unpacked from it.
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, ""};
}

// The installed program itself, through the shell; standard output only.
ToolRun RunProgram(const std::vector<std::string>& args) {
    std::string command = WEBATM_BANK_TOOL;
    for (const std::string& arg : args) command += " " + Quote(arg);
    return RunProgramLine(command);
}

TEST(BankTool, PrintsThePluginsMacAndAnswer) {
    // No data, plain hex digits, and UTF-8 text with a space, which reaches the tool whole only
    // because of the quoting.
    const std::pair<std::string, std::string> inputs[] = {
        {"0123456789ABCDEF", ""}, {"5A5A5A5A00FF00FF", "A1B2C3D4E5"}, {"9F8E7D6C5B4A3928", "帳號 12345"}};
    for (const auto& [tac, data] : inputs) {
        const ToolRun run = RunProgram({"mac", "--tac", tac, "--data", data});
        EXPECT_EQ(run.exitCode, bank::kExitOk);
        EXPECT_EQ(run.out, PluginMac(tac, data) + "\n") << tac << " / " << data;
    }
    const ToolRun answer = RunProgram({"answer", "--random", "0011223344556677"});
    EXPECT_EQ(answer.exitCode, bank::kExitOk);
    EXPECT_EQ(answer.out, PluginAnswer("0011223344556677") + "\n");
}

TEST(BankTool, VerifyExitsZeroForTheMacAndOneForAChangedByte) {
    const std::string tac = "5A5A5A5A00FF00FF";
    const std::string data = "A1B2C3D4E5";
    const std::string mac = PluginMac(tac, data);
    const ToolRun good = RunProgram({"verify", "--tac", tac, "--data", data, "--mac", mac});
    EXPECT_EQ(good.exitCode, bank::kExitOk);
    // rfind with position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(good.out.rfind("MAC verified", 0), 0u) << good.out;

    std::string changed = mac;
    // Picks a letter that differs from whatever stands there: 'A' becomes 'B', anything else
    // becomes 'A'. The MAC must be longer than 40 characters.
    changed[40] = changed[40] == 'A' ? 'B' : 'A';
    const ToolRun bad = RunProgram({"verify", "--tac", tac, "--data", data, "--mac", changed});
    EXPECT_EQ(bad.exitCode, bank::kExitRefused);
    EXPECT_EQ(bad.out.rfind("MAC refused", 0), 0u) << bad.out;

    // The MAC is unchanged and only the last digit of the data differs, 5 against 6, so the
    // refusal comes from the data.
    const ToolRun otherData = RunProgram({"verify", "--tac", tac, "--data", "A1B2C3D4E6", "--mac", mac});
    EXPECT_EQ(otherData.exitCode, bank::kExitRefused);
}

class BankToolKeyFile : public ::testing::Test {
protected:
    void TearDown() override { std::remove(path_.c_str()); }
    std::string Write(const std::string& content) {
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the tool opens the file.
        std::ofstream(path_) << content;
        return path_;
    }
    // The process id keeps test processes running side by side from overwriting each other's key
    // file.
    const std::string path_ = ::testing::TempDir() + "webatm-bank-key-" + std::to_string(getpid());
};

TEST_F(BankToolKeyFile, UsesTheKeyOfTheFile) {
    // The newline must not count as part of the key, or this MAC would differ from the plug-in's.
    const std::string sameKey = Write(std::string(settings::kMACKey) + "\n");
    EXPECT_EQ(RunInProcess({"mac", "--tac", "0123456789ABCDEF", "--key-file", sameKey}).out,
              PluginMac("0123456789ABCDEF", "") + "\n");
    // 16 characters without the newline: a length the tool accepts, so only the resulting MAC may
    // differ.
    const std::string otherKey = Write("AnotherKey000016\n");
    const ToolRun other = RunInProcess({"mac", "--tac", "0123456789ABCDEF", "--key-file", otherKey});
    EXPECT_EQ(other.exitCode, bank::kExitOk);
    EXPECT_NE(other.out, PluginMac("0123456789ABCDEF", "") + "\n");
}

TEST_F(BankToolKeyFile, RefusesAKeyOfAnotherLengthOrNoFile) {
    EXPECT_EQ(RunInProcess({"mac", "--tac", "AB", "--key-file", Write("short\n")}).exitCode, bank::kExitUsage);
    EXPECT_EQ(RunInProcess({"mac", "--tac", "AB", "--key-file", path_ + ".missing"}).exitCode, bank::kExitUsage);
}

TEST(BankTool, UsageErrorsExitTwoAndPrintNothing) {
    // In order: no command, an unknown one, options absent, without value, repeated or unknown,
    // then a TAC that is too long or empty. The random number must be exactly 16 digits from 0-9
    // and A-F: the cases have 15, 17 and 26 characters, then 16 with a G, with lower case and with
    // a space.
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"seal", "--tac", "AB"},
        {"mac"},
        {"mac", "--tac"},
        {"mac", "--tac", "AB", "--tac", "CD"},
        {"mac", "--tac", "AB", "--colour", "red"},
        {"verify", "--tac", "AB"},
        {"answer"},
        {"mac", "--tac", std::string(113, 'T')},
        {"mac", "--tac", ""},
        {"mac", "--tac", "", "--data", ""},
        {"answer", "--random", ""},
        // Only the card's random number is answered, never a TAC with its data.
        {"answer", "--random", "ZZ"},
        {"answer", "--random", "001122334455667"},
        {"answer", "--random", "00112233445566778"},
        {"answer", "--random", "0011223344556677" "A1B2C3D4E5"},
        {"answer", "--random", "00112233445566G7"},
        {"answer", "--random", "00112233445566aa"},
        {"answer", "--random", "0011223344 55667"},
    };
    for (const auto& args : wrong) {
        const ToolRun run = RunInProcess(args);
        EXPECT_EQ(run.exitCode, bank::kExitUsage) << ::testing::PrintToString(args);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
    }
    // An empty value and a malformed one get different messages, though both exit with the usage
    // code.
    EXPECT_EQ(RunInProcess({"answer", "--random", ""}).err.rfind("webatm-bank: --random is empty", 0), 0u);
    EXPECT_EQ(RunInProcess({"answer", "--random", "ZZ"}).err.rfind("webatm-bank: --random must be the card's", 0), 0u);
}

// As a page's encodeURIComponent writes a form field.
std::string FormEncoded(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    // The byte must be unsigned: a UTF-8 byte above 0x7F could otherwise be negative, which
    // isalnum does not allow and which would index before the digits. 帳 is E5 B8 B3 and becomes
    // %E5%B8%B3.
    for (unsigned char c : text) {
        if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += digits[c >> 4];
            encoded += digits[c & 0xF];
        }
    }
    return encoded;
}

// The example bank server through the shell, as the browser stand-in runs it.
ToolRun RunExampleServer(const std::string& url, const std::string& body) {
    // The assignment in front of the command sets the variable for this one run only.
    return RunProgramLine("WEBATM_BANK=" + Quote(WEBATM_BANK_TOOL) + " " + Quote(WEBATM_BANK_SERVER) + " POST " +
                          Quote(url) + " " + Quote(body));
}

TEST(ExampleBankServer, DecodesItsFormFields) {
    const std::string tac = "5A5A5A5A00FF00FF";
    // Each value holds something a careless decoder would change: the separators & and =, a bare
    // %, a plus next to a space (%2B and %20), multi-byte text, and a backslash with shell
    // wildcards.
    for (const std::string data : {"", "A1B2C3D4E5", "a&b=c", "100%", "x+y z", "帳號 12345", "\\n*?"}) {
        SCOPED_TRACE(data);
        const std::string mac = PluginMac(tac, data);
        const ToolRun verdict = RunExampleServer(
            "/atm/verify", "tac=" + tac + "&data=" + FormEncoded(data) + "&mac=" + FormEncoded(mac));
        EXPECT_EQ(verdict.exitCode, bank::kExitOk);
        EXPECT_EQ(verdict.out.rfind("MAC verified", 0), 0u) << verdict.out;
    }
    // The MAC sent is that of "a" alone. A server that decoded %26 before splitting the fields
    // would cut the data to "a" and wrongly accept it.
    const ToolRun refused = RunExampleServer(
        "/atm/verify", "tac=" + tac + "&data=" + FormEncoded("a&b") + "&mac=" + PluginMac(tac, "a"));
    EXPECT_EQ(refused.exitCode, bank::kExitRefused) << "the data after the encoded & counts";
    EXPECT_EQ(RunExampleServer("/atm/auth", "random=0011223344556677").out, PluginAnswer("0011223344556677") + "\n");
}

}  // namespace
}  // namespace webatm::testing
