// Just enough Markdown reading for checking a document against the code:
// the lines of a section by its heading, and the rows of the tables in them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webatm::docs {

using Row = std::vector<std::string>;  // cells, trimmed, without the outer bars

class MarkdownDocument {
public:
    explicit MarkdownDocument(std::string_view text);
    static std::optional<MarkdownDocument> load(const std::string& path);

    // The lines under the heading whose text (without the '#' marks) is
    // `title`, up to the next heading of the same or a higher level;
    // subsections included. Empty when there is no such heading.
    std::vector<std::string> section(std::string_view title) const;

    // The texts of the headings of that level inside those lines.
    static std::vector<std::string> headings(const std::vector<std::string>& lines, int level);

    // The body rows of every table in those lines: header and separator
    // rows left out.
    static std::vector<Row> tableRows(const std::vector<std::string>& lines);

private:
    std::vector<std::string> lines_;
};

// A cell's text without surrounding backticks; "(empty)" stands for "".
std::string cellValue(std::string_view cell);

// The `names` in backticks within a cell, in order.
std::vector<std::string> backtickedNames(std::string_view cell);

}  // namespace webatm::docs
