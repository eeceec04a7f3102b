/*
 * Turns the text of a JavaScript module into a plain script: one function that receives its import
 * and export helpers as arguments. The text is scanned line by line; an import or export statement
 * at the start of a line is replaced, and other text is copied. Meanwhile the linker collects the
 * paths of the imported modules and a header of export definitions. The header goes before the
 * body, so the exports are defined before any of the module's own code runs.
 */
#include "browser/module_source.h"

#include <algorithm>
#include <filesystem>
#include <regex>

namespace webatm::host {
namespace {

namespace fs = std::filesystem;

const std::string kName = R"([A-Za-z_$][\w$]*)";
// A quoted specifier whose quote is group n and whose text is group n + 1.
std::string quotedPath(int n) { return "(['\"])([^'\"]+)\\" + std::to_string(n); }

// A JavaScript string literal of the text.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// "a, b as c" → {{"a","a"}, {"b","c"}} (local or imported name, exported or local name).
std::vector<std::pair<std::string, std::string>> namesOf(const std::string& list) {
    // A part that is no name, such as the empty one after a trailing comma, is dropped: "a, b,"
    // gives two pairs.
    std::vector<std::pair<std::string, std::string>> out;
    static const std::regex item("\\s*(" + kName + ")(?:\\s+as\\s+(" + kName + "))?\\s*");
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        std::string part = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::smatch m;
        if (std::regex_match(part, m, item)) out.emplace_back(m[1], m[2].matched ? m[2].str() : m[1].str());
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// Gathers what the rewritten statements need outside their own place: import paths and the first
// error go straight into out_, export definitions into header_. It holds out_ by reference, so the
// ModuleSource must outlive it.
class Linker {
public:
    Linker(const std::string& folder, ModuleSource& out) : folder_(folder), out_(out) {}

    // The module's path for a specifier, recorded as an import.
    std::string resolve(const std::string& relative) {
        if (!(relative.starts_with("./") || relative.starts_with("../") || relative.starts_with("/"))) {
            // Only the first error is kept. The specifier is returned unchanged so that the scan
            // can go on; the caller must look at error.
            if (out_.error.empty()) out_.error = "cannot resolve module '" + relative + "': only relative paths are served";
            return relative;
        }
        // With the folder "/app/js", "../lib/x.js" becomes "/app/lib/x.js". A specifier that
        // begins with '/' replaces the folder. Normalising gives two spellings of one path the
        // same text, so the search below records it once.
        std::string path = (fs::path(folder_) / relative).lexically_normal().string();
        if (std::find(out_.imports.begin(), out_.imports.end(), path) == out_.imports.end())
            out_.imports.push_back(path);
        return path;
    }
    // The expression's value is used directly, as in "__import(...).default", so __import must
    // return the exports object itself and not a promise. It may be called several times for the
    // same path.
    std::string module(const std::string& path) { return "__import(" + quoted(resolve(path)) + ")"; }

    void exportAs(const std::string& exported, const std::string& expression) {
        // A getter, so the expression is evaluated at each read: the header can name a variable
        // that the body declares later, and importers see its later assignments.
        header_ += "Object.defineProperty(__exports, " + quoted(exported) +
                   ", {enumerable: true, get: () => " + expression + "}); ";
    }
    void reexportAll(const std::string& path) { header_ += "__reexport(__exports, " + module(path) + "); "; }
    const std::string& header() const { return header_; }

private:
    std::string folder_;
    ModuleSource& out_;
    std::string header_;
};

// The statement at the start of rest rewritten, or false when it is none
// of ours. consumed: how much of rest it took.
bool rewrite(const std::string& rest, Linker& link, std::string& replacement, std::size_t& consumed) {
    // Group 1 is the default import, 2 the list in braces, 3 the name after "* as", 4 the quote
    // and 5 the path. Adding a group before the path shifts the number given to quotedPath and the
    // m[5] below.
    static const std::regex importFrom(
        "import\\s*(?:(" + kName + ")\\s*,?\\s*)?(?:\\{([^}]*)\\}|\\*\\s*as\\s+(" + kName + "))?\\s*from\\s*" + quotedPath(4) + "[ \\t]*;?");
    static const std::regex importBare("import\\s*" + quotedPath(1) + "[ \\t]*;?");
    static const std::regex exportDeclaration(
        "export\\s+((?:async\\s+)?function\\s*\\*?\\s*|class\\s+|const\\s+|let\\s+|var\\s+)(" + kName + ")");
    static const std::regex exportDefaultNamed(
        "export\\s+default\\s+((?:async\\s+)?function\\s*\\*?\\s*|class\\s+)(" + kName + ")");
    static const std::regex exportDefault("export\\s+default\\s+");
    static const std::regex exportList("export\\s*\\{([^}]*)\\}\\s*(?:from\\s*" + quotedPath(2) + ")?[ \\t]*;?");
    static const std::regex exportAll("export\\s*\\*\\s*from\\s*" + quotedPath(1) + "[ \\t]*;?");
    // Ties each match to the start of rest; without it a search would find a statement further
    // down and the text before it would be lost.
    const auto flags = std::regex_constants::match_continuous;
    std::smatch m;
    replacement.clear();
    if (std::regex_search(rest, m, importFrom, flags)) {
        // In the folder "/app", import d, {a, b as c} from "./m.js" becomes const d =
        // __import("/app/m.js").default; const {a, b: c} = __import("/app/m.js");
        std::string module = link.module(m[5]);
        if (m[1].matched) replacement += "const " + m[1].str() + " = " + module + ".default; ";
        if (m[3].matched) replacement += "const " + m[3].str() + " = " + module + "; ";
        if (m[2].matched) {
            std::string names;
            for (auto& [imported, local] : namesOf(m[2]))
                names += (names.empty() ? "" : ", ") + (imported == local ? local : imported + ": " + local);
            replacement += "const {" + names + "} = " + module + "; ";
        }
    } else if (std::regex_search(rest, m, importBare, flags)) {
        replacement = link.module(m[2]) + "; ";
    } else if (std::regex_search(rest, m, exportDefaultNamed, flags)) {
        // Tested before the plain default export, whose pattern would match here too. The
        // declaration stays in the body under its own name, so the module can still call it.
        link.exportAs("default", m[2]);
        replacement = m[1].str() + m[2].str();
    } else if (std::regex_search(rest, m, exportDeclaration, flags)) {
        // "export const x = 1" leaves "const x = 1" in the body and puts a getter for "x" in the
        // header.
        link.exportAs(m[2], m[2]);
        replacement = m[1].str() + m[2].str();
    } else if (std::regex_search(rest, m, exportDefault, flags)) {
        link.exportAs("default", "__default");
        replacement = "const __default = ";
    } else if (std::regex_search(rest, m, exportAll, flags)) {
        // Leaves nothing in the body; the header does all the work.
        link.reexportAll(m[2]);
    } else if (std::regex_search(rest, m, exportList, flags)) {
        for (auto& [local, exported] : namesOf(m[1]))
            link.exportAs(exported, m[3].matched ? link.module(m[3]) + "." + local : local);
    } else {
        // Reached for a dynamic import(...) or a line that begins with import.meta, for instance;
        // the caller then copies the line.
        return false;
    }
    // An import spread over three lines takes two line ends, so two are added back below and the
    // code after it keeps its line numbers.
    consumed = static_cast<std::size_t>(m.length(0));
    // The lines the statement took stay lines.
    replacement += std::string(static_cast<std::size_t>(std::count(rest.begin(), rest.begin() + consumed, '\n')), '\n');
    return true;
}

}  // namespace

ModuleSource moduleScript(std::string_view text, const std::string& folder, const std::string& path) {
    ModuleSource out;
    Linker link(folder, out);
    std::string source(text);
    std::string body;
    static const std::regex meta("import\\.meta\\b");
    // In parentheses, so that import.meta.url turns into a property read on the object. Without a
    // path the url is the empty string.
    std::string metaObject = "({url: " + std::string(path.empty() ? "\"\"" : "\"file://\" + " + quoted(path)) + "})";
    for (std::size_t at = 0; at < source.size();) {
        // Statements of ours begin a line (after indentation).
        std::size_t lineStart = at;
        while (at < source.size() && (source[at] == ' ' || source[at] == '\t')) ++at;
        body.append(source, lineStart, at - lineStart);
        std::string replacement;
        std::size_t consumed = 0;
        // The cheap comparison spares most lines the copy and the patterns. rewrite gets all the
        // remaining text, not just this line, because a statement may span several.
        if ((source.compare(at, 6, "import") == 0 || source.compare(at, 6, "export") == 0) &&
            rewrite(source.substr(at), link, replacement, consumed)) {
            body += replacement;
            at += consumed;
        }
        // After a rewritten statement, at stands behind it, so this copies what is left of that
        // line; otherwise it copies the whole line. The line end is included, which makes the next
        // pass begin on a new line.
        std::size_t end = source.find('\n', at);
        end = end == std::string::npos ? source.size() : end + 1;
        body += std::regex_replace(source.substr(at, end - at), meta, metaObject);
        at = end;
    }
    // An async function, so the module may await at its top level; one
    // that does not await runs to its end at once, as before.
    out.script = "(async function (__import, __exports, __reexport) {'use strict'; " + link.header() + body + "\n})";
    return out;
}

}  // namespace webatm::host
