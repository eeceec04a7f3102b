// The windows: a display they can open on, and the font of their texts.
#include <fontconfig/fontconfig.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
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
constexpr int kDisplayPatienceMs = 5000;

// Whether the windows' toolkit starts on the display, tried in a child
// process: this process keeps its own toolkit untouched, and a display that
// never answers (an X server that hangs) is a finding, not a hang.
bool toolkitStartsInChild() {
    int result[2];
    if (::pipe(result) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(result[0]);
        ::close(result[1]);
        return false;
    }
    if (child == 0) {
        ::close(result[0]);
        // The real windows' toolkit, whatever a test build would choose.
        const char started = ui::selectBackend(ui::Backend::Gtk) == ui::Backend::Gtk ? 'y' : 'n';
        (void)!::write(result[1], &started, 1);
        ::_exit(0);
    }
    ::close(result[1]);
    pollfd answer{result[0], POLLIN, 0};
    char started = 'n';
    const bool answered = ::poll(&answer, 1, kDisplayPatienceMs) > 0 && ::read(result[0], &started, 1) == 1;
    ::close(result[0]);
    if (!answered) ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return answered && started == 'y';
}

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
    const bool opens = toolkitStartsInChild();
    report.lines.push_back({opens ? Finding::DisplayUsable : Finding::DisplayUnusable, "", display});
}

void checkFont(const CheckSettings&, Report& report) {
    const bool found = familyInstalled(kWindowFontFamily);
    report.lines.push_back({found ? Finding::FontInstalled : Finding::FontMissing, "", kWindowFontFamily});
}

}  // namespace webatm::selfcheck
