// webatm-host --check against the real pcscd with the emulated card in each
// state the customer meets, and against manifests right and wrong: each
// line's verdict and the exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <winscard.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "selfcheck/build_facts.h"
#include "tests/e2e/harness/virtual_reader.h"

namespace {

namespace fs = std::filesystem;
using webatm::e2e::cardReader;
using webatm::e2e::profilePath;
using webatm::e2e::putFreshCard;
using webatm::e2e::spareReader;

// Runs the host's check command as a child process and compares its printed lines and exit status
// with what each situation calls for. A test first arranges the virtual readers, the manifests and
// the environment, then runCheck collects the output, verdictOf finds the line for a key and
// subject, and expectLines compares the verdicts. The readers belong to a running pcscd and are
// shared between tests, so the fixture puts the default card back before and after each one. Exit
// status 0 means no line failed, 1 that one did, and 2 a usage error.
struct CheckRun {
    int status = -1;
    std::string output;
};

// The command through the shell, with the environment's changes in front.
CheckRun runCheck(const std::string& environment, const std::string& arguments = "") {
    // The environment text comes first, so it has to be a command prefix such as "env NAME=value".
    // Both texts reach the shell unquoted, and characters special to it need quotes of their own.
    // Error output is joined to the rest so that failure messages show it.
    const std::string command = environment + " " WEBATM_HOST_PATH " --check " + arguments + " 2>&1";
    CheckRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    // The status stays -1, which matches none of the expected exit statuses.
    if (!pipe) return run;
    char buffer[4096];
    // Reads until the command closes its end; only then does pclose wait for it, so a long output
    // cannot block the child on a full pipe.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The verdict ("ok", "note", "FAIL") of the line of that key that holds
// the subject, or "" when there is none.
std::string verdictOf(const std::string& output, const std::string& key, const std::string& subject = "") {
    std::istringstream lines(output);
    // The optional spaces accept the shorter "ok" padded to the width of the other verdicts. The
    // key is matched up to its colon, so "card" does not match a "card-held" line, which lets a
    // test demand one and rule out the other.
    const std::regex head(R"(^\[ ?(ok|note|FAIL) ?\] ([a-z-]+): )");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        // The first matching line decides. The subject is sought case-sensitively in the whole
        // line, and an empty one fits any line with the key.
        if (std::regex_search(line, match, head) && match[2] == key && line.find(subject) != std::string::npos) {
            return match[1];
        }
    }
    return "";
}

// One line the output must or must not hold. The subject picks among lines that share a key, such
// as one for each reader.
struct Expected {
    const char* key;
    std::string subject;
    const char* verdict;  // "" for a line that must not be there
};

// Lines of the output that the list does not name are not checked, so an unwanted line has to be
// listed with an empty verdict.
void expectLines(const CheckRun& run, const std::vector<Expected>& lines) {
    for (const Expected& line : lines) {
        EXPECT_EQ(verdictOf(run.output, line.key, line.subject), line.verdict)
            << line.key << " " << line.subject << " in:\n" << run.output;
    }
}

// Writes a native-messaging manifest under the host's name. The key of the allowed list is a
// parameter because Chromium browsers use allowed_origins and Firefox allowed_extensions. The
// values go into the JSON unescaped, so they must not hold quotes or backslashes.
void writeManifest(const fs::path& folder, const std::string& allowedList, const std::string& allowed,
                   const std::string& hostPath) {
    fs::create_directories(folder);
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the command reads it.
    std::ofstream(folder / (std::string(webatm::selfcheck::build::kNativeHostName) + ".json"))
        << "{\"name\": \"" << webatm::selfcheck::build::kNativeHostName << "\", \"path\": \"" << hostPath
        << "\", \"type\": \"stdio\", \"" << allowedList << "\": [\"" << allowed << "\"]}\n";
}

// Chromium manifests name an extension by its origin with the closing slash, Firefox ones by the
// bare id.
const std::string kChromiumOrigin = std::string("chrome-extension://") +
                                    webatm::selfcheck::build::kChromiumExtensionId + "/";

class CheckCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps runs side by side apart, and removing the folder first clears what
        // an earlier run with the same id left.
        folder_ = fs::temp_directory_path() / ("webatm-check-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        writeManifest(folder_ / "chromium", "allowed_origins", kChromiumOrigin, WEBATM_HOST_PATH);
        writeManifest(folder_ / "firefox", "allowed_extensions", webatm::selfcheck::build::kFirefoxExtensionId,
                      WEBATM_HOST_PATH);
        ASSERT_TRUE(putFreshCard(cardReader(), profilePath("default.card")));
    }
    void TearDown() override {
        fs::remove_all(folder_);
        // The readers outlive the test, so a card that was pulled or swapped is replaced and the
        // spare reader emptied.
        putFreshCard(cardReader(), profilePath("default.card"));
        webatm::e2e::pullCard(spareReader());
    }
    // Right manifests for both browsers: only the state under test fails.
    std::string goodManifests() const {
        return "--manifest-dir chromium=" + (folder_ / "chromium").string() +
               " --manifest-dir firefox=" + (folder_ / "firefox").string();
    }
    // Without a display but where one is asked for: the windows' line is
    // then the same failure in every case, and no X server is needed.
    CheckRun check(const std::string& environment = "", const std::string& display = "") const {
        // Both display variables are set even when empty, which hides those of the surrounding
        // session. The caller's assignments come last, so they win over these.
        return runCheck("env XDG_STATE_HOME=" + (folder_ / "state").string() + " DISPLAY=" + display +
                            " WAYLAND_DISPLAY= " + environment,
                        goodManifests());
    }

    fs::path folder_;
};

// cardReader() is the first of these; the second normally stays empty and earns a note, which does
// not fail the check.
const std::string kReader0 = "Virtual PCD 00 00";
const std::string kReader1 = "Virtual PCD 00 01";

// On the private X server of the test: the one run where all is well.
TEST_F(CheckCommand, TheCardInTheReaderIsAllWell) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "run under tests/ui/run_under_xvfb.sh";
    CheckRun run = check("", display);
    // The closing bracket after the reader's name ties the match to the end of that name. The
    // empty verdict for no-card demands that the line is absent.
    expectLines(run, {{"build", webatm::selfcheck::build::kAllowedHost, "ok"},
                      {"pcscd", "", "ok"},
                      {"readers", "2", "ok"},
                      {"card", kReader0 + "」", "ok"},
                      {"card", "3B880157454241544D534391", "ok"},
                      {"reader-empty", kReader1, "note"},
                      {"no-card", "", ""},
                      {"manifest", "Chromium", "ok"},
                      {"manifest", "Firefox", "ok"},
                      {"display", "DISPLAY=", "ok"},
                      {"font", "", "ok"}});
    EXPECT_NE(run.output.find("All is well."), std::string::npos) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
}

// Each state a customer meets, with the line that says so; every one of
// them fails the check.
TEST_F(CheckCommand, EachStateOfServiceReaderAndCardHasItsLineAndFails) {
    struct Case {
        const char* name;
        std::function<bool()> setUp;
        std::string environment;
        std::vector<Expected> lines;
    };
    // The cases run one after another without a reset, so their order counts: the first leaves the
    // card in, the second pulls it, the third inserts another. For the first, the socket variable
    // points the client at a path that does not exist, so the real pcscd can keep running.
    const std::vector<Case> cases = {
        {"no pcscd", [] { return true; }, "PCSCLITE_CSOCK_NAME=/nonexistent/pcscd.comm",
         {{"pcscd-missing", "0x8010001D", "FAIL"}, {"pcscd", "", ""}, {"readers", "", ""}}},
        {"no card", [] { return webatm::e2e::pullCard(cardReader()); }, "",
         {{"pcscd", "", "ok"},
          {"reader-empty", kReader0, "note"},
          {"reader-empty", kReader1, "note"},
          {"no-card", "", "FAIL"}}},
        {"a card without the application",
         [] { return putFreshCard(cardReader(), profilePath("no-application.card")); }, "",
         {{"card-no-application", kReader0, "FAIL"}, {"card-no-application", "6A82", "FAIL"}, {"card", "", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.setUp());
        CheckRun run = check(c.environment);
        expectLines(run, c.lines);
        // No display is passed, so this line fails in every case and status 1 alone proves little;
        // the case's own lines show that its state was noticed.
        expectLines(run, {{"display-none", "", "FAIL"}});
        EXPECT_EQ(run.status, 1) << run.output;
    }
}

TEST_F(CheckCommand, ACardHeldExclusivelyByAnotherProgramIsNamed) {
    SCARDCONTEXT context = 0;
    ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context), SCARD_S_SUCCESS);
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    ASSERT_EQ(SCardConnect(context, kReader0.c_str(), SCARD_SHARE_EXCLUSIVE, SCARD_PROTOCOL_T1, &card, &protocol),
              SCARD_S_SUCCESS);
    // The command has to run while this process still holds the card. The card is let go before
    // the results are compared, so TearDown can replace it.
    CheckRun run = check();
    SCardDisconnect(card, SCARD_LEAVE_CARD);
    SCardReleaseContext(context);
    expectLines(run, {{"card-held", kReader0, "FAIL"}, {"card-held", "0x8010000B", "FAIL"}, {"card", "", ""}});
    EXPECT_EQ(run.status, 1) << run.output;
}

TEST_F(CheckCommand, APcscdWithoutReadersSaysToPlugOneIn) {
    // Calls runCheck directly because the wrapper that starts a pcscd without readers has to stand
    // in front of env. Its status 77 says it could not do so, and the test is skipped.
    CheckRun run = runCheck(WEBATM_WITHOUT_READERS " env DISPLAY=", goodManifests());
    if (run.status == 77) GTEST_SKIP() << "needs root for a pcscd of its own";
    expectLines(run, {{"pcscd", "", "ok"}, {"readers-none", "0x8010002E", "FAIL"}, {"card", "", ""}});
    EXPECT_EQ(run.status, 1) << run.output;
}

TEST_F(CheckCommand, NoDisplayOrOneThatCannotBeOpenedSaysTheWindowsCannotOpen) {
    CheckRun none = check();
    // The card line must still be ok, so a missing display does not keep the card from being
    // checked.
    expectLines(none, {{"display-none", "", "FAIL"}, {"card", kReader0, "ok"}, {"display", "", ""}});
    EXPECT_EQ(none.status, 1) << none.output;
    // A display is named here but cannot be opened, which has to give a key different from that of
    // an empty one.
    CheckRun unusable = check("", ":99999");
    expectLines(unusable, {{"display-unusable", "DISPLAY=:99999", "FAIL"}, {"display", "", ""}});
    EXPECT_EQ(unusable.status, 1) << unusable.output;
}

// Manifests missing, naming another extension or a host that is not there,
// from the option and from the environment alike.
TEST_F(CheckCommand, ManifestsMissingOrWrongAreNamed) {
    writeManifest(folder_ / "other-id", "allowed_origins", "chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/",
                  WEBATM_HOST_PATH);
    writeManifest(folder_ / "other-firefox-id", "allowed_extensions", "someone-else@example.org", WEBATM_HOST_PATH);
    writeManifest(folder_ / "no-host", "allowed_origins", kChromiumOrigin, "/nonexistent/webatm-host");
    fs::create_directories(folder_ / "empty");
    // Semicolons separate browsers and a colon separates folders of one browser. Microsoft Edge
    // gets two folders, no-host and chromium, and so is expected to have both a failing line and
    // an ok one.
    const std::string entries = "chromium=" + (folder_ / "other-id").string() +
                                ";firefox=" + (folder_ / "other-firefox-id").string() +
                                ";google-chrome=" + (folder_ / "empty").string() +
                                ";microsoft-edge=" + (folder_ / "no-host").string() + ":" +
                                (folder_ / "chromium").string();
    // The last row requires that Chromium has no ok line, since its only folder names another
    // extension. The lower-case "chromium" in Edge's folder path does not count as a match.
    const std::vector<Expected> lines = {{"manifest-other-id", "Chromium", "FAIL"},
                                         {"manifest-other-id", "Firefox", "FAIL"},
                                         {"manifest-missing", "Google Chrome", "FAIL"},
                                         {"manifest-host-missing", "/nonexistent/webatm-host", "FAIL"},
                                         {"manifest", "Microsoft Edge", "ok"},
                                         {"manifest", "Chromium", ""}};
    // The single quotes keep the shell from ending the command at the first semicolon.
    CheckRun fromEnvironment = runCheck("env DISPLAY= WEBATM_CHECK_MANIFEST_DIRS='" + entries + "'");
    expectLines(fromEnvironment, lines);
    EXPECT_EQ(fromEnvironment.status, 1) << fromEnvironment.output;

    std::string options;
    // Turns each entry into an option of its own. The last one has no semicolon, so its end is the
    // text's size, and start then passes it and ends the loop.
    for (std::size_t start = 0; start < entries.size();) {
        std::size_t end = entries.find(';', start);
        if (end == std::string::npos) end = entries.size();
        options += " --manifest-dir " + entries.substr(start, end - start);
        start = end + 1;
    }
    CheckRun fromOptions = runCheck("env DISPLAY=", options);
    expectLines(fromOptions, lines);
    EXPECT_EQ(fromOptions.status, 1) << fromOptions.output;
}

// Status 2 keeps a wrong command line apart from a check that ran and failed. The second call is
// well formed except for a browser name the command does not know.
TEST(CheckCommandLine, AnUnknownOptionOrBrowserIsAUsageError) {
    EXPECT_EQ(runCheck("env", "--verbose").status, 2);
    EXPECT_EQ(runCheck("env", "--manifest-dir opera=/tmp").status, 2);
}

}  // namespace
