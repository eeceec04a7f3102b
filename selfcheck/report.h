// What one run of the self-check found: its lines in order, each a finding
// of the table with its subject and detail.
#pragma once

#include <string>
#include <vector>

#include "selfcheck/findings.h"

namespace webatm::selfcheck {

struct Line {
    Finding finding = Finding::Build;
    std::string subject;
    std::string detail;
};

struct Report {
    std::vector<Line> lines;
    bool allWell() const;
    int problems() const;
};

// A line's words with its subject and detail filled in.
std::string filledIn(std::string_view text, const Line& line);

// The report as the command prints it and the extension's page copies it:
// one entry per line, its verdict, key and both languages, then what to do.
std::string reportText(const Report& report);

}  // namespace webatm::selfcheck
