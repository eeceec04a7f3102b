// What the browser stand-in takes from an HTML page: its inline scripts, the
// element that embeds the plug-in, the elements with an id, and the body's
// load handler. A tag scanner, not an HTML parser: enough for a bank's page.
#ifndef WEBATM_HOST_HTML_PAGE_H
#define WEBATM_HOST_HTML_PAGE_H

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace webatm::host {

struct HtmlElement {
    std::string tag;  // lower case
    std::vector<std::pair<std::string, std::string>> attributes;  // names lower case, in order
    std::string text;  // the text right after the start tag, trimmed

    // The attribute's value, nullopt when absent.
    std::optional<std::string> attribute(std::string_view name) const;
};

struct HtmlScript {
    std::string source;  // inline text (empty for an external one)
    std::string src;     // the external script's address as the page gives it, else ""
    bool module = false; // type="module"
    int line = 1;        // where the script's text starts in the page
};

struct HtmlPage {
    std::vector<HtmlScript> scripts;  // JavaScript, inline and external, in page order
    std::vector<std::string> skipped;  // scripts of another language, not run
    std::optional<HtmlElement> plugin;  // the first <embed>/<object> of the given type
    std::vector<HtmlElement> elements;  // every element but the scripts, in page order
    std::string bodyOnload;
};

HtmlPage parseHtml(std::string_view html, std::string_view pluginMimeType);

}  // namespace webatm::host

#endif
