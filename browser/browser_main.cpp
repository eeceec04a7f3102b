// webatm-browser: runs a page in the browser stand-in against the plug-in.
//
//   webatm-browser [--plugin PATH] [--url URL] [--id ID] [--server CMD]
//                  [--transcript] [--values FILE] [--person SCRIPT]
//                  [--host-toolkit gtk2|gtk3|none] PAGE
//
// PAGE is an HTML file (its scripts run, inline and local external ones,
// classic and modules; its <embed>/<object> of the plug-in's type is the
// plug-in instance; then its load handlers, its timers and the person's
// clicks) or a JavaScript file (the plug-in object is `plugin`, and the
// element `ID`). XMLHttpRequest and fetch go to CMD (see page_server.h).
// --transcript writes every call on the plug-in object and every server
// request to standard output (call_transcript.h).
// Exit status: 0, 1 after a script error, 2 when the page could not be run.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include "browser/browser.h"
#include "browser/call_transcript.h"
#include "browser/host_toolkit.h"
#include "browser/html_page.h"
#include "browser/person_clicks.h"
#include "browser/script_engine.h"

namespace {

namespace fs = std::filesystem;
using namespace webatm::host;

constexpr const char* kMimeType = "application/qelt-webatm-plugin";
constexpr const char* kPluginFile = "libnpwebatm.so";
constexpr int kScriptFailed = 1;
constexpr int kCannotRun = 2;

struct Options {
    std::string plugin;
    std::string url;
    std::string id = "plugin";
    std::string server;
    std::string values;
    std::string person;
    bool personGiven = false;
    std::string hostToolkit = "none";
    bool transcript = false;
    bool help = false;
    std::string page;
};

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: webatm-browser [--plugin PATH] [--url URL] [--id ID] [--server CMD]\n"
                 "                      [--transcript] [--values FILE] [--person SCRIPT]\n"
                 "                      [--host-toolkit gtk2|gtk3|none] PAGE.html|SCRIPT.js\n"
                 "  --plugin  the plug-in library (default: $WEBATM_PLUGIN, else %s\n"
                 "            next to this command or in ../plugin/ of it)\n"
                 "  --url     the page address (default: the file's file:// address)\n"
                 "  --id      the plug-in element's id for a script file (default: plugin)\n"
                 "  --server  the command that answers the page's requests: it is run as\n"
                 "            CMD METHOD URL BODY and its output is the response\n"
                 "  --transcript  write every call on the plug-in object with its result and\n"
                 "            uiSW12 and their meanings, every property the page reads or\n"
                 "            writes and every server request to standard output\n"
                 "  --values  a file of ID=VALUE lines: the initial values of the page's\n"
                 "            elements, over those of the page (a PIN stays off the command\n"
                 "            line: --values /dev/stdin)\n"
                 "  --person  what the person does, items separated by ';':\n"
                 "            click=ID,ID...  clicks the page's elements of these ids, in\n"
                 "                            order, each once the page is idle;\n"
                 "            the other items are for the plug-in's windows (WEBATM_PERSON,\n"
                 "            for example countdown=pull@3,insert@6;confirm=move,confirm)\n"
                 "  --host-toolkit  the GTK this process loads and initialises before it\n"
                 "            loads the plug-in, as a browser's plug-in host does: gtk2 (the\n"
                 "            plug-in hosts of NPAPI browsers), gtk3, or none (the default)\n"
                 "  --help    this text\n"
                 "Exit status: 0 when the page ran, 1 after an uncaught script error or a\n"
                 "click that could not be made, 2 when the page could not be run.\n",
                 kPluginFile);
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (arg == "--plugin") {
            if (!value(o.plugin)) return false;
        } else if (arg == "--url") {
            if (!value(o.url)) return false;
        } else if (arg == "--id") {
            if (!value(o.id)) return false;
        } else if (arg == "--server") {
            if (!value(o.server)) return false;
        } else if (arg == "--values") {
            if (!value(o.values)) return false;
        } else if (arg == "--person") {
            if (!value(o.person)) return false;
            o.personGiven = true;
        } else if (arg == "--host-toolkit") {
            if (!value(o.hostToolkit)) return false;
        } else if (arg == "--transcript") {
            o.transcript = true;
        } else if (arg == "-h" || arg == "--help") {
            o.help = true;
            return true;
        } else if ((!arg.empty() && arg[0] == '-') || !o.page.empty()) {
            return false;
        } else {
            o.page = arg;
        }
    }
    return !o.page.empty();
}

fs::path ownDirectory() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return fs::current_path();
    return fs::path(std::string(buf, static_cast<std::size_t>(n))).parent_path();
}

// The plug-in the build made: beside this command, or in the build tree's
// plugin folder beside browser/.
std::string defaultPlugin() {
    if (const char* env = std::getenv("WEBATM_PLUGIN"); env && *env) return env;
    fs::path dir = ownDirectory();
    for (const fs::path& candidate :
         {dir / kPluginFile, dir / ".." / "plugin" / kPluginFile, dir / ".." / "lib" / kPluginFile}) {
        std::error_code ec;
        if (fs::exists(candidate, ec)) return fs::weakly_canonical(candidate, ec).string();
    }
    return (dir / kPluginFile).string();
}

bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// ID=VALUE lines; lines without "=" are skipped.
std::vector<std::pair<std::string, std::string>> parseValues(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        values.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return values;
}

bool isHtml(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    return ext == ".html" || ext == ".htm";
}

// A page's instance: the element's attributes go to NPP_New as a browser
// passes them.
std::unique_ptr<Page> openPage(Browser& browser, const std::string& url, const HtmlElement* element) {
    PageOptions options;
    options.url = url;
    options.mimeType = kMimeType;
    if (element) options.attributes = element->attributes;
    return browser.openPage(std::move(options));
}

bool isRemote(const std::string& src) {
    return src.starts_with("//") || src.find("://") != std::string::npos;
}

// The page's scripts in the order a browser runs them: classic ones as they
// come, modules after them. External scripts are read from beside the page;
// those of another site are not run.
void runScripts(ScriptEngine& engine, const HtmlPage& html, const std::string& pagePath) {
    std::string name = fs::path(pagePath).filename().string();
    fs::path folder = fs::path(pagePath).parent_path();
    for (bool modules : {false, true}) {
        for (const HtmlScript& s : html.scripts) {
            if (s.module != modules) continue;
            if (s.src.empty()) {
                if (s.module)
                    engine.runModule(s.source, name, s.line, folder.string());
                else
                    engine.run(s.source, name, s.line);
                continue;
            }
            if (isRemote(s.src)) {
                std::fprintf(stderr, "webatm-browser: not run: external script %s\n", s.src.c_str());
                continue;
            }
            fs::path file = (folder / s.src).lexically_normal();
            std::string text;
            if (!readFile(file.string(), text)) {
                std::fprintf(stderr, "webatm-browser: not run: external script %s (cannot read %s)\n",
                             s.src.c_str(), file.c_str());
                continue;
            }
            if (s.module)
                engine.runModuleFile(file.string());
            else
                engine.run(text, file.filename().string());
        }
    }
}

int runPage(const Options& o, const std::string& text, const std::string& values,
            const PersonScript& person) {
    std::string error;
    // The process ends with the page, so the library stays mapped to the end:
    // unloading it first would only orphan its libraries' start-up memory.
    std::unique_ptr<Browser> browser = Browser::load(o.plugin, &error, {.keepLoaded = true});
    if (!browser) {
        std::fprintf(stderr, "webatm-browser: %s\n", error.c_str());
        return kCannotRun;
    }
    HtmlPage html;
    ScriptPage script;
    script.href = o.url;
    script.server = o.server;
    script.mimeDescription = browser->mimeDescription();
    script.pluginFile = fs::path(o.plugin).filename().string();
    if (isHtml(o.page)) {
        html = parseHtml(text, kMimeType);
        for (const std::string& s : html.skipped)
            std::fprintf(stderr, "webatm-browser: not run: %s\n", s.c_str());
        script.elements = html.elements;
        if (html.plugin) {
            script.pluginId = html.plugin->attribute("id").value_or("");
            script.pluginGlobal = script.pluginId;  // named access, as browsers give it
        }
    } else {
        html.scripts.push_back({text, "", false, 1});
        html.plugin = HtmlElement{"embed", {{"type", kMimeType}, {"id", o.id}}, ""};
        script.pluginId = o.id;
        script.pluginGlobal = "plugin";
    }
    for (auto& value : parseValues(values)) script.initialValues.push_back(std::move(value));
    CallTranscript transcript(stdout);
    if (o.transcript) script.observer = &transcript;

    std::unique_ptr<Page> page;
    if (html.plugin) {
        page = openPage(*browser, o.url, &*html.plugin);
        if (!page) {
            std::fprintf(stderr, "webatm-browser: NPP_New answered %d\n", browser->lastNewError());
            return kCannotRun;
        }
        script.plugin = page->object();
    }
    std::fflush(stdout);  // the plug-in writes to the same standard output
    if (o.transcript) transcript.begin(o.url);

    int errors = 0;
    {
        ScriptEngine engine(script);
        if (isHtml(o.page))
            runScripts(engine, html, o.page);
        else
            engine.run(text, fs::path(o.page).filename().string());
        engine.fireLoad(html.bodyOnload);
        engine.runEventLoop();
        int refusedClicks = 0;
        for (const std::string& id : person.clicks) {
            if (!engine.click(id)) ++refusedClicks;
            engine.runEventLoop();
        }
        errors = engine.errors() + refusedClicks;
    }
    page.reset();
    browser.reset();
    return errors ? kScriptFailed : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        usage(stderr);
        return kCannotRun;
    }
    if (o.help) {
        usage(stdout);
        return 0;
    }
    PersonScript person;
    if (o.personGiven) {
        person = splitPersonScript(o.person);
        // The plug-in's windows read their part when they open.
        if (person.windows.empty())
            unsetenv("WEBATM_PERSON");
        else
            setenv("WEBATM_PERSON", person.windows.c_str(), 1);
    }
    if (o.plugin.empty()) o.plugin = defaultPlugin();
    if (std::string error; !startHostToolkit(o.hostToolkit, &error)) {
        std::fprintf(stderr, "webatm-browser: %s\n", error.c_str());
        return kCannotRun;
    }
    std::string text;
    if (!readFile(o.page, text)) {
        std::fprintf(stderr, "webatm-browser: cannot read %s\n", o.page.c_str());
        return kCannotRun;
    }
    std::string values;
    if (!o.values.empty() && !readFile(o.values, values)) {
        std::fprintf(stderr, "webatm-browser: cannot read %s\n", o.values.c_str());
        return kCannotRun;
    }
    if (o.url.empty()) o.url = "file://" + fs::absolute(o.page).lexically_normal().string();
    return runPage(o, text, values, person);
}
