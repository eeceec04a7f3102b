// Where each browser looks for native messaging manifests, as the install
// writes them (README, "Install"), and which browsers are installed.
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "selfcheck/build_facts.h"
#include "selfcheck/check_settings.h"

namespace webatm::selfcheck {
namespace {

// One table row per supported browser. The views point at string literals, so a row stays valid
// for the life of the process.
struct KnownBrowser {
    std::string_view option;  // the name in WEBATM_CHECK_MANIFEST_DIRS
    std::string_view name;
    BrowserFamily family;
    std::string_view systemFolder;  // empty: Firefox's, from the build
    std::string_view userFolder;    // below the home folder
    // A browser with fewer than three known paths fills the rest with "", which installed() skips.
    std::array<std::string_view, 3> programs;
};

// Row order is the order of the browsers in the report when no folders are given. The option names
// are also listed in the usage text, so change both together.
constexpr std::array<KnownBrowser, 4> kBrowsers = {{
    {"chromium", "Chromium", BrowserFamily::Chromium, "/etc/chromium/native-messaging-hosts",
     ".config/chromium/NativeMessagingHosts", {"/usr/bin/chromium", "/usr/bin/chromium-browser", ""}},
    {"google-chrome", "Google Chrome", BrowserFamily::Chromium, "/etc/opt/chrome/native-messaging-hosts",
     ".config/google-chrome/NativeMessagingHosts",
     {"/usr/bin/google-chrome", "/usr/bin/google-chrome-stable", "/opt/google/chrome/chrome"}},
    {"microsoft-edge", "Microsoft Edge", BrowserFamily::Chromium, "/etc/opt/edge/native-messaging-hosts",
     ".config/microsoft-edge/NativeMessagingHosts",
     {"/usr/bin/microsoft-edge", "/usr/bin/microsoft-edge-stable", "/opt/microsoft/msedge/msedge"}},
    {"firefox", "Firefox", BrowserFamily::Firefox, "", ".mozilla/native-messaging-hosts",
     {"/usr/bin/firefox", "/usr/bin/firefox-esr", ""}},
}};

// One executable path is enough. The view is copied into a std::string because access() needs a
// NUL-terminated path.
bool installed(const KnownBrowser& browser) {
    for (std::string_view program : browser.programs) {
        if (!program.empty() && ::access(std::string(program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// An unset HOME becomes an empty string, since building a std::string from a null pointer is
// undefined.
std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

// The match is exact and case-sensitive. The pointer leads into the static table, so the caller
// frees nothing.
const KnownBrowser* browserNamed(std::string_view option) {
    for (const KnownBrowser& browser : kBrowsers) {
        if (browser.option == option) return &browser;
    }
    return nullptr;
}

// Empty parts are dropped: "/a::/b:" split at ':' gives "/a" and "/b".
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

}  // namespace

std::vector<BrowserPlaces> installedBrowsers() {
    std::vector<BrowserPlaces> found;
    const std::string home = homeFolder();
    for (const KnownBrowser& browser : kBrowsers) {
        if (!installed(browser)) continue;
        BrowserPlaces places{std::string(browser.name), browser.family, {}};
        places.manifestFolders.push_back(browser.systemFolder.empty() ? std::string(build::kFirefoxSystemFolder)
                                                                      : std::string(browser.systemFolder));
        // Without a home folder the path would start at the root, so just the system folder is
        // searched.
        if (!home.empty()) places.manifestFolders.push_back(home + "/" + std::string(browser.userFolder));
        found.push_back(std::move(places));
    }
    return found;
}

// One bad entry rejects the whole list, so a mistyped browser name is reported instead of silently
// narrowing the check.
std::optional<std::vector<BrowserPlaces>> browsersFromEntries(const std::vector<std::string>& entries) {
    std::vector<BrowserPlaces> given;
    for (const std::string& entry : entries) {
        // The first '=' ends the name; later ones belong to the folders. "firefox=/a=b:/c" gives
        // Firefox the folders "/a=b" and "/c".
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos) return std::nullopt;
        const KnownBrowser* browser = browserNamed(std::string_view(entry).substr(0, equals));
        if (!browser) return std::nullopt;
        given.push_back({std::string(browser->name), browser->family, split(entry.substr(equals + 1), ':')});
    }
    return given;
}

// The sources are not merged: given entries hide the environment, and either one replaces the
// installed browsers.
std::optional<CheckSettings> settingsFor(const std::vector<std::string>& givenEntries) {
    std::vector<std::string> entries = givenEntries;
    if (entries.empty()) {
        const char* fromEnvironment = std::getenv("WEBATM_CHECK_MANIFEST_DIRS");
        if (fromEnvironment && *fromEnvironment) entries = split(fromEnvironment, ';');
    }
    if (entries.empty()) return CheckSettings{installedBrowsers()};
    auto browsers = browsersFromEntries(entries);
    if (!browsers) return std::nullopt;
    return CheckSettings{std::move(*browsers)};
}

}  // namespace webatm::selfcheck
