// What the self-check looks at besides the machine itself: where each
// browser keeps its native messaging manifests, and what this build
// expects to find there.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace webatm::selfcheck {

enum class BrowserFamily { Chromium, Firefox };

struct BrowserPlaces {
    std::string name;  // as the customer knows it: "Chromium", "Firefox"
    BrowserFamily family = BrowserFamily::Chromium;
    std::vector<std::string> manifestFolders;
};

struct CheckSettings {
    // The browsers whose manifests are checked. Empty: none found.
    std::vector<BrowserPlaces> browsers;
};

// The browsers installed here, with the install's places for each
// (README's install table): every user's and this user's.
std::vector<BrowserPlaces> installedBrowsers();

// Folders given for a test or by support instead of the install's places:
// entries "browser=FOLDER[:FOLDER...]" (browser one of chromium,
// google-chrome, microsoft-edge, firefox), separated by ';' in
// WEBATM_CHECK_MANIFEST_DIRS. Nothing when an entry is not understood.
std::optional<std::vector<BrowserPlaces>> browsersFromEntries(const std::vector<std::string>& entries);

// The settings of a run: the entries given, else the environment's, else
// the browsers installed. Nothing when an entry is not understood.
std::optional<CheckSettings> settingsFor(const std::vector<std::string>& givenEntries);

}  // namespace webatm::selfcheck
