/*
 * Reads a Markdown text line by line into a form that tests can question. The constructor blanks
 * fenced code once, and section() then cuts the lines under one heading out of what is left. Those
 * lines go to headings() or tableRows(), which are static and keep no state, and cellValue() and
 * backtickedNames() take single cells apart. A file that cannot be opened gives nullopt, while a
 * heading that is not found gives an empty list, so callers must check for emptiness themselves.
 */
#include "tests/docs/markdown_tables.h"

#include <fstream>
#include <sstream>

namespace webatm::docs {

namespace {

// The set for the end also holds '\r', which getline leaves on lines that end in CRLF.
std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Indented fences and fences with a language name count too. Opening and closing lines are not
// told apart here.
bool isFence(std::string_view line) { return trim(line).starts_with("```"); }

// The heading's level (number of leading '#'), or 0 for another line.
int headingLevel(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && line[n] == '#') ++n;
    // A space must follow the marks: "### Title" gives 3, while "#include" and a bare "###" give
    // 0.
    return n > 0 && n < line.size() && line[n] == ' ' ? static_cast<int>(n) : 0;
}

bool isTableLine(std::string_view line) { return trim(line).starts_with('|'); }

// A row made of nothing but bars, dashes, colons and spaces, such as "|---|:-:|".
bool isSeparatorRow(std::string_view line) {
    return isTableLine(line) && trim(line).find_first_not_of("|-: ") == std::string_view::npos;
}

// The line must pass isTableLine first, because the first character is removed unchecked. "| a | b
// |" becomes " a | b " and then the cells "a" and "b". The result has at least one cell, so
// front() on it is valid.
Row cellsOf(std::string_view line) {
    std::string_view rest = trim(line);
    rest.remove_prefix(1);  // the leading bar
    if (rest.ends_with('|')) rest.remove_suffix(1);
    Row cells;
    for (std::size_t at = 0;;) {
        const auto bar = rest.find('|', at);
        cells.emplace_back(trim(rest.substr(at, bar == std::string_view::npos ? bar : bar - at)));
        if (bar == std::string_view::npos) break;
        at = bar + 1;
    }
    return cells;
}

// The lines of the text with fenced code blocks blanked, so that a '#' or a
// '|' in an example is never read as structure.
std::vector<std::string> structuralLines(std::string_view text) {
    std::vector<std::string> lines;
    bool inFence = false;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        if (isFence(line)) {
            inFence = !inFence;
            // The fence line is replaced by an empty line, not dropped. After a fence that is not
            // closed, the rest of the text is blanked.
            lines.emplace_back();
        } else {
            lines.push_back(inFence ? std::string() : line);
        }
    }
    return lines;
}

}  // namespace

MarkdownDocument::MarkdownDocument(std::string_view text) : lines_(structuralLines(text)) {}

std::optional<MarkdownDocument> MarkdownDocument::load(const std::string& path) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return MarkdownDocument(text.str());
}

std::vector<std::string> MarkdownDocument::section(std::string_view title) const {
    std::vector<std::string> lines;
    // Zero means that the heading has not been found yet; afterwards this is its level. With a
    // heading of level 2, a "###" line is kept as content and the next "##" or "#" ends the
    // section.
    int level = 0;
    for (const std::string& line : lines_) {
        const int here = headingLevel(line);
        if (level == 0) {
            if (here > 0 && trim(std::string_view(line).substr(here)) == title) level = here;
            continue;
        }
        if (here > 0 && here <= level) break;
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> MarkdownDocument::headings(const std::vector<std::string>& lines,
                                                    int level) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        // The level must be at least 1, since headingLevel gives 0 for ordinary lines.
        if (headingLevel(line) == level) found.emplace_back(trim(std::string_view(line).substr(level)));
    }
    return found;
}

std::vector<Row> MarkdownDocument::tableRows(const std::vector<std::string>& lines) {
    std::vector<Row> rows;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!isTableLine(lines[i]) || isSeparatorRow(lines[i])) continue;
        // A header row looks like a body row; what gives it away is the separator on the next
        // line, so the loop looks one line ahead.
        const bool header = i + 1 < lines.size() && isSeparatorRow(lines[i + 1]);
        if (!header) rows.push_back(cellsOf(lines[i]));
    }
    return rows;
}

std::string cellValue(std::string_view cell) {
    cell = trim(cell);
    // Tested before the backticks are removed, so a cell with (empty) inside backticks yields that
    // word itself.
    if (cell == "(empty)") return {};
    if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`') {
        cell = cell.substr(1, cell.size() - 2);
    }
    return std::string(cell);
}

std::vector<std::string> backtickedNames(std::string_view cell) {
    std::vector<std::string> names;
    for (std::size_t at = cell.find('`'); at != std::string_view::npos;) {
        const auto end = cell.find('`', at + 1);
        if (end == std::string_view::npos) break;
        names.emplace_back(cell.substr(at + 1, end - at - 1));
        // The search resumes after the closing backtick, so that one is not taken for the next
        // opening: "`a` and `b`" gives a and b. A last backtick without a partner is ignored.
        at = cell.find('`', end + 1);
    }
    return names;
}

}  // namespace webatm::docs
