/*
 * Turns the arguments into a self-check, a request to trace the next session, or nothing, in which
 * case the process goes on as the browser's native host. A check builds its settings from the
 * arguments, runs the table of checks and prints the report to standard output. The exit status
 * tells a script the outcome, with a separate value for wrong usage.
 */
#include "selfcheck/command.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "selfcheck/checks.h"
#include "support_trace/trace_folder.h"

namespace webatm::selfcheck {
namespace {

constexpr int kAllWell = 0;
constexpr int kProblems = 1;
constexpr int kUsage = 2;

int usage() {
    std::fputs("usage: webatm-host --check [--manifest-dir BROWSER=FOLDER[:FOLDER...]]...\n"
               "       webatm-host --trace-next-session\n"
               "BROWSER: chromium, google-chrome, microsoft-edge, firefox\n",
               stderr);
    return kUsage;
}

int check(int argc, char** argv) {
    std::vector<std::string> entries;
    // Index 0 is the program and 1 is --check, so options start at 2.
    for (int i = 2; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // A --manifest-dir at the very end has no value, so i + 1 < argc fails and the usage is
        // shown.
        if (argument == "--manifest-dir" && i + 1 < argc) {
            entries.emplace_back(argv[++i]);
        } else {
            return usage();
        }
    }
    auto settings = settingsFor(entries);
    if (!settings) return usage();
    if (auto folder = support::traceFolder()) support::removeOldTraces(*folder);
    const Report report = runChecks(*settings);
    std::fputs(reportText(report).c_str(), stdout);
    return report.allWell() ? kAllWell : kProblems;
}

int traceNextSession() {
    auto folder = support::traceFolder();
    if (!folder || !support::setNextSessionWish(*folder, true)) {
        std::fprintf(stderr, "無法寫入記錄資料夾 / the trace folder cannot be written: %s\n",
                     folder ? folder->c_str() : "(HOME is not set)");
        return kProblems;
    }
    std::printf("下一次網路 ATM 使用將會被記錄於 / the next web ATM session will be traced in:\n  %s\n"
                "記錄檔保留一天後刪除。 Each trace is deleted a day after it was written.\n",
                folder->c_str());
    return kAllWell;
}

}  // namespace

std::optional<int> runCommandLine(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    const std::string_view first = argv[1];
    if (first == "--check") return check(argc, argv);
    // Takes no further arguments: anything after it gives the usage text.
    if (first == "--trace-next-session") return argc == 2 ? traceNextSession() : usage();
    return std::nullopt;
}

}  // namespace webatm::selfcheck
