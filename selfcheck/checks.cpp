/*
 * Runs the table's checks in order on one shared report, so its lines follow the order of kChecks,
 * build first.
 */
#include "selfcheck/checks.h"

#include "selfcheck/build_facts.h"

namespace webatm::selfcheck {

void checkBuild(const CheckSettings&, Report& report) {
    report.lines.push_back({Finding::Build, build::kAllowedHost, build::kVersion});
}

Report runChecks(const CheckSettings& settings) {
    Report report;
    for (const Check& check : kChecks) check.run(settings, report);
    return report;
}

}  // namespace webatm::selfcheck
