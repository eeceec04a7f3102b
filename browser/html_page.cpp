/*
 * Walks the page's text from front to back, moving a single position from tag to tag. The parsing
 * loop asks a scanner for the next start tag; a script's body is then taken raw, so that a '<' in
 * its code is not read as a tag, while other elements are recorded with the text that follows
 * them. Apart from scripts, no element is matched with its end tag, and a construct that is cut
 * off simply ends where the text does.
 */
#include "browser/html_page.h"

#include <algorithm>
#include <cctype>

namespace webatm::host {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast is needed because tolower is undefined for negative values, which the bytes of
    // non-ASCII text may be.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The character references an attribute of a bank's page may hold.
std::string decodeEntities(std::string_view s) {
    static const std::pair<std::string_view, std::string_view> named[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"},
        {"&apos;", "'"}, {"&nbsp;", " "}};
    std::string out;
    // Decoded text is not looked at again, so "&amp;lt;" becomes "&lt;" and not "<". An '&' that
    // begins none of the listed references is copied as it is.
    for (std::size_t i = 0; i < s.size();) {
        bool replaced = false;
        if (s[i] == '&') {
            for (auto& [entity, text] : named) {
                if (s.substr(i, entity.size()) == entity) {
                    out += text;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += s[i++];
    }
    return out;
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// Keeps pos_ from going beyond the length of html_, since substr throws there. The text is only
// viewed, so it must outlive the scanner and the views it hands out.
class Scanner {
public:
    explicit Scanner(std::string_view html) : html_(html) {}

    bool atEnd() const { return pos_ >= html_.size(); }

    // Reads a start tag at '<' into element; false for anything else (text,
    // end tags, comments, declarations), which is skipped.
    bool nextStartTag(HtmlElement& element) {
        std::size_t lt = html_.find('<', pos_);
        if (lt == std::string_view::npos) {
            pos_ = html_.size();
            return false;
        }
        pos_ = lt + 1;
        if (html_.substr(pos_, 3) == "!--") {
            std::size_t end = html_.find("-->", pos_ + 3);
            // A comment that is never closed takes the rest of the page.
            pos_ = end == std::string_view::npos ? html_.size() : end + 3;
            return false;
        }
        if (pos_ >= html_.size() || !std::isalpha(static_cast<unsigned char>(html_[pos_]))) {
            skipPast('>');
            return false;
        }
        element.tag = lower(readName());
        element.attributes.clear();
        readAttributes(element);
        return true;
    }

    // The raw text up to the end tag of a script, and past that end tag.
    std::string_view rawTextUntil(std::string_view endTag) {
        // Lower-casing keeps every byte in its place, so an offset found in the copy holds in
        // html_ too. endTag must be given in lower case; without a match the text runs to the end
        // of the page.
        std::string rest = lower(html_.substr(pos_));
        std::size_t end = rest.find(endTag);
        std::string_view text = html_.substr(pos_, end == std::string::npos ? rest.size() : end);
        pos_ += text.size();
        skipPast('>');
        return text;
    }

    // The text up to the next tag, without moving on.
    std::string textAhead() const {
        std::size_t lt = html_.find('<', pos_);
        // Trimmed before decoding, so a space written as "&nbsp;" at either end is kept.
        return decodeEntities(trimmed(html_.substr(pos_, (lt == std::string_view::npos ? html_.size() : lt) - pos_)));
    }

    int lineAt() const {
        // Counts the line ends before pos_: with two of them the answer is 3.
        return 1 + static_cast<int>(std::count(html_.begin(), html_.begin() + pos_, '\n'));
    }

private:
    void skipPast(char c) {
        std::size_t at = html_.find(c, pos_);
        pos_ = at == std::string_view::npos ? html_.size() : at + 1;
    }
    void skipSpace() {
        while (pos_ < html_.size() && isSpace(html_[pos_])) ++pos_;
    }
    std::string_view readName() {
        std::size_t start = pos_;
        while (pos_ < html_.size() && !isSpace(html_[pos_]) && html_[pos_] != '>' &&
               html_[pos_] != '/' && html_[pos_] != '=')
            ++pos_;
        return html_.substr(start, pos_ - start);
    }
    std::string readValue() {
        if (pos_ < html_.size() && (html_[pos_] == '"' || html_[pos_] == '\'')) {
            char quote = html_[pos_++];
            std::size_t end = html_.find(quote, pos_);
            if (end == std::string_view::npos) end = html_.size();
            std::string value = decodeEntities(html_.substr(pos_, end - pos_));
            // After an unclosed quote, end is the page's length, and the limit stops pos_ from
            // going one past it.
            pos_ = std::min(end + 1, html_.size());
            return value;
        }
        // Without quotes a '/' is part of the value: src=a/b.js gives "a/b.js".
        std::size_t start = pos_;
        while (pos_ < html_.size() && !isSpace(html_[pos_]) && html_[pos_] != '>') ++pos_;
        return decodeEntities(html_.substr(start, pos_ - start));
    }
    void readAttributes(HtmlElement& element) {
        for (;;) {
            skipSpace();
            if (pos_ >= html_.size()) return;
            if (html_[pos_] == '>') {
                ++pos_;
                return;
            }
            if (html_[pos_] == '/') {
                ++pos_;
                continue;
            }
            // Spaces, '>' and '/' are dealt with above, so the name is empty only when an '='
            // stands here. That '=' is consumed below with its value, so the loop still moves on,
            // and the nameless pair is dropped.
            std::string name = lower(readName());
            skipSpace();
            std::string value;
            if (pos_ < html_.size() && html_[pos_] == '=') {
                ++pos_;
                skipSpace();
                value = readValue();
            }
            if (!name.empty()) element.attributes.emplace_back(std::move(name), std::move(value));
        }
    }

    std::string_view html_;
    std::size_t pos_ = 0;
};

bool isJavaScript(const HtmlElement& script) {
    std::optional<std::string> type = script.attribute("type");
    if (!type || type->empty()) return true;
    std::string t = lower(*type);
    return t == "text/javascript" || t == "application/javascript" || t == "text/ecmascript" ||
           t == "application/ecmascript" || t == "module";
}

}  // namespace

std::optional<std::string> HtmlElement::attribute(std::string_view name) const {
    // When a name is given twice the first value wins. The comparison is exact, so name must be in
    // lower case.
    for (auto& [n, v] : attributes)
        if (n == name) return v;
    return std::nullopt;
}

HtmlPage parseHtml(std::string_view html, std::string_view pluginMimeType) {
    HtmlPage page;
    Scanner scanner(html);
    std::string mime = lower(pluginMimeType);
    HtmlElement element;
    while (!scanner.atEnd()) {
        // False still means progress: the scanner has moved past what it skipped.
        if (!scanner.nextStartTag(element)) continue;
        if (element.tag == "script") {
            // Taken before the text is read, while the position is still right after the start
            // tag.
            int line = scanner.lineAt();
            std::string_view text = scanner.rawTextUntil("</script");
            if (!isJavaScript(element)) {
                // isJavaScript is false only for a type that is present and not empty, so there is
                // a value to dereference.
                page.skipped.push_back("script of type " + *element.attribute("type"));
                continue;
            }
            HtmlScript script{std::string(text), element.attribute("src").value_or(""),
                              lower(element.attribute("type").value_or("")) == "module", line};
            if (!script.src.empty()) script.source.clear();
            page.scripts.push_back(std::move(script));
            continue;
        }
        element.text = scanner.textAhead();
        // A copy, as the next start tag overwrites element.
        page.elements.push_back(element);
        if ((element.tag == "embed" || element.tag == "object") && !page.plugin &&
            lower(element.attribute("type").value_or("")) == mime) {
            page.plugin = element;
        } else if (element.tag == "body") {
            page.bodyOnload = element.attribute("onload").value_or("");
        }
    }
    return page;
}

}  // namespace webatm::host
