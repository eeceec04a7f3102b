// The windows: a display they can open on, and the font of their texts.
#include <fontconfig/fontconfig.h>

#include <cstdlib>

#include "selfcheck/checks.h"
#include "ui/toolkit.h"

namespace webatm::selfcheck {
namespace {

// The font the package pulls in for the windows' Traditional Chinese.
constexpr const char* kWindowFontFamily = "WenQuanYi Micro Hei";

std::string displayName() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return std::string(variable) + "=" + value;
    }
    return "";
}

// A configuration of its own, let go afterwards: nothing of fontconfig
// stays behind in the process.
bool familyInstalled(const char* family) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return false;
    FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, nullptr);
    FcObjectSet* wanted = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = pattern && wanted ? FcFontList(config, pattern, wanted) : nullptr;
    const bool found = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    if (wanted) FcObjectSetDestroy(wanted);
    if (pattern) FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return found;
}

}  // namespace

void checkDisplay(const CheckSettings&, Report& report) {
    const std::string display = displayName();
    if (display.empty()) {
        report.lines.push_back({Finding::DisplayNone, "", ""});
        return;
    }
    // The toolkit the windows will use, chosen as a method would choose it.
    ui::toolkit();
    const bool opens = ui::activeBackend() == ui::Backend::Gtk;
    report.lines.push_back({opens ? Finding::DisplayUsable : Finding::DisplayUnusable, "", display});
}

void checkFont(const CheckSettings&, Report& report) {
    const bool found = familyInstalled(kWindowFontFamily);
    report.lines.push_back({found ? Finding::FontInstalled : Finding::FontMissing, "", kWindowFontFamily});
}

}  // namespace webatm::selfcheck
