/*
 * Builds the JSON replies to two requests: one runs the self-check, the other reads or changes the
 * support trace's wish. Both give back an Answer of two texts, the serialized reply and a short
 * summary. Conditions that stop a request are tested first and return an error answer, so the
 * success object is begun only once they have passed.
 */
#include "host/support_answers.h"

#include <nlohmann/json.hpp>

#include "host/answers.h"
#include "selfcheck/checks.h"
#include "support_trace/trace_folder.h"

namespace webatm::native {
namespace {

using nlohmann::ordered_json;

std::string_view verdictName(selfcheck::Verdict verdict) {
    switch (verdict) {
        case selfcheck::Verdict::Ok: return "ok";
        case selfcheck::Verdict::Note: return "note";
        case selfcheck::Verdict::Fail: return "fail";
    }
    // Reached only by a value outside the enumerators, which then counts as a failure instead of
    // passing as ok.
    return "fail";
}

// The finding selects the row of fixed texts; the line itself is passed along with each text to be
// filled in.
ordered_json lineOf(const selfcheck::Line& line) {
    const selfcheck::FindingRow& row = selfcheck::rowOf(line.finding);
    return ordered_json{{"verdict", verdictName(row.verdict)},
                        {"key", row.key},
                        {"zh", selfcheck::filledIn(row.zh, line)},
                        {"en", selfcheck::filledIn(row.en, line)},
                        {"doZh", selfcheck::filledIn(row.doZh, line)},
                        {"doEn", selfcheck::filledIn(row.doEn, line)}};
}

// Compact output on one line, with non-ASCII characters left unescaped. The replace handler puts
// U+FFFD where a string holds invalid UTF-8; the default handler would throw.
std::string text(const ordered_json& answer) {
    return answer.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace

Answer checkAnswer(int64_t id) {
    // The manifest folders from the environment, as for the command.
    auto settings = selfcheck::settingsFor({});
    if (!settings) return {errorAnswer(id, ErrorCode::BadField, "WEBATM_CHECK_MANIFEST_DIRS is not understood"),
                           "check: bad manifest folders"};
    // Without a trace folder only this cleanup is skipped; the checks still run.
    if (auto folder = support::traceFolder()) support::removeOldTraces(*folder);
    const selfcheck::Report report = selfcheck::runChecks(*settings);
    ordered_json answer{{"type", "check"}, {"id", id}, {"ok", true}};
    answer["allWell"] = report.allWell();
    answer["problems"] = report.problems();
    ordered_json lines = ordered_json::array();
    for (const selfcheck::Line& line : report.lines) lines.push_back(lineOf(line));
    answer["lines"] = std::move(lines);
    answer["text"] = selfcheck::reportText(report);
    return {text(answer), "check: " + std::to_string(report.problems()) + " problems"};
}

Answer traceAnswer(int64_t id, const TraceRequest& request) {
    auto folder = support::traceFolder();
    if (!folder) return {errorAnswer(id, ErrorCode::Refused, "no trace folder: HOME is not set"), "trace: no folder"};
    // Tests whether a wish was sent, not its value: a wish of false is written too, and a request
    // without one only reads.
    if (request.nextSession && !support::setNextSessionWish(*folder, *request.nextSession)) {
        return {errorAnswer(id, ErrorCode::Refused, "the trace folder cannot be written"), "trace: not written"};
    }
    ordered_json answer{{"type", "trace"}, {"id", id}, {"ok", true}};
    // Read back from the folder, so the reply tells what is stored there instead of echoing the
    // request.
    answer["nextSession"] = support::nextSessionWished(*folder);
    answer["folder"] = *folder;
    // count() drops the unit, so the field's name holds only while kTraceLifetime is a duration in
    // hours.
    answer["keptHours"] = support::kTraceLifetime.count();
    answer["files"] = support::traceFiles(*folder);
    return {text(answer), "trace"};
}

}  // namespace webatm::native
