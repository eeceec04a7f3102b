// The browsers' way to the card service: each installed browser's native
// messaging manifest names a host that is there and allows this build's
// extension.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "selfcheck/build_facts.h"
#include "selfcheck/checks.h"

namespace webatm::selfcheck {
namespace {

using nlohmann::json;

// The entry is compared as a whole string, so Chromium's needs the scheme and the closing slash,
// while Firefox lists the bare extension id.
std::string allowedEntry(BrowserFamily family) {
    if (family == BrowserFamily::Firefox) return build::kFirefoxExtensionId;
    return std::string("chrome-extension://") + build::kChromiumExtensionId + "/";
}

const char* allowedListName(BrowserFamily family) {
    return family == BrowserFamily::Firefox ? "allowed_extensions" : "allowed_origins";
}

// A missing match, a list of another type and items that are not strings all give false; none of
// them throws.
bool listHolds(const json& list, const std::string& entry) {
    if (!list.is_array()) return false;
    for (const json& item : list) {
        if (item.is_string() && item.get<std::string>() == entry) return true;
    }
    return false;
}

// Tests in order and returns the first fault, so each step can rely on the ones before it.
Line judge(const BrowserPlaces& browser, const std::string& file) {
    std::ifstream in(file);
    // With exceptions off, a parse error gives a discarded value. A file that cannot be opened
    // reads as empty input and ends the same way.
    json manifest = json::parse(in, nullptr, false);
    // contains() comes before manifest["name"], because the index operator on a non-const object
    // would insert a missing key.
    if (manifest.is_discarded() || !manifest.is_object() || !manifest.contains("name") ||
        manifest["name"] != build::kNativeHostName) {
        return {Finding::ManifestUnreadable, browser.name, file};
    }
    auto path = manifest.find("path");
    if (path == manifest.end() || !path->is_string() || ::access(path->get<std::string>().c_str(), X_OK) != 0) {
        // The detail shows the path the manifest names, or "?" when it has none or it is not a
        // string.
        return {Finding::ManifestHostMissing, browser.name,
                file + ": " + (path != manifest.end() && path->is_string() ? path->get<std::string>() : "?")};
    }
    auto allowed = manifest.find(allowedListName(browser.family));
    if (allowed == manifest.end() || !listHolds(*allowed, allowedEntry(browser.family))) {
        return {Finding::ManifestOtherId, browser.name, file + " " + allowedEntry(browser.family)};
    }
    return {Finding::ManifestFine, browser.name, file};
}

}  // namespace

// A browser gets one line per manifest found, or a single ManifestMissing line naming the folders
// tried, such as "/a, /b".
void checkManifests(const CheckSettings& settings, Report& report) {
    if (settings.browsers.empty()) {
        report.lines.push_back({Finding::NoBrowser, "", ""});
        return;
    }
    const std::string fileName = std::string(build::kNativeHostName) + ".json";
    for (const BrowserPlaces& browser : settings.browsers) {
        std::string searched;
        bool found = false;
        for (const std::string& folder : browser.manifestFolders) {
            const std::string file = folder + "/" + fileName;
            searched += (searched.empty() ? "" : ", ") + folder;
            // With an error code exists() does not throw: a folder that cannot be looked into
            // counts as having no manifest.
            std::error_code ignored;
            if (!std::filesystem::exists(file, ignored)) continue;
            found = true;
            // Each manifest found is judged: the browser may take any of them.
            report.lines.push_back(judge(browser, file));
        }
        if (!found) report.lines.push_back({Finding::ManifestMissing, browser.name, searched});
    }
}

}  // namespace webatm::selfcheck
