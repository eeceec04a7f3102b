/*
 * Turns the collected lines into the text the customer reads, and counts the failures among them.
 * A line carries just its finding, subject and detail; its verdict and words come from the
 * findings table through rowOf(). The count decides both the closing sentence and allWell().
 */
#include "selfcheck/report.h"

#include <algorithm>

namespace webatm::selfcheck {
namespace {

std::string_view verdictMark(Verdict verdict) {
    switch (verdict) {
        case Verdict::Ok: return "[ ok ]";
        case Verdict::Note: return "[note]";
        case Verdict::Fail: return "[FAIL]";
    }
    return "[????]";
}

void replaceAll(std::string& text, std::string_view placeholder, const std::string& value) {
    // The search resumes after the inserted value, so a value that contains the placeholder itself
    // cannot loop forever.
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

}  // namespace

bool Report::allWell() const { return problems() == 0; }

int Report::problems() const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [](const Line& l) { return rowOf(l.finding).verdict == Verdict::Fail; }));
}

std::string filledIn(std::string_view text, const Line& line) {
    std::string out(text);
    replaceAll(out, "{subject}", line.subject);
    replaceAll(out, "{detail}", line.detail);
    return out;
}

std::string reportText(const Report& report) {
    std::string out = "webatm-host --check: 卡片服務自我檢查 / card service self-check\n";
    for (const Line& line : report.lines) {
        const FindingRow& row = rowOf(line.finding);
        out += std::string(verdictMark(row.verdict)) + " " + std::string(row.key) + ": " + filledIn(row.zh, line) +
               " " + filledIn(row.en, line) + "\n";
        // Seven spaces, the width of the mark and its blank, put the advice under the key.
        if (!row.doZh.empty()) out += "       → " + filledIn(row.doZh, line) + " " + filledIn(row.doEn, line) + "\n";
    }
    const int problems = report.problems();
    if (problems == 0) {
        out += "一切正常。 All is well.\n";
    } else {
        // The English plural follows the count: 1 gives "1 problem found.", 2 gives "2 problems
        // found."
        out += "發現 " + std::to_string(problems) + " 個問題。 " + std::to_string(problems) +
               (problems == 1 ? " problem found.\n" : " problems found.\n");
    }
    return out;
}

}  // namespace webatm::selfcheck
