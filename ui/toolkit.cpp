// Chooses the backend of the process: the GTK module for the GTK the
// process holds when a display is named and the module starts, no windows
// otherwise; headless when asked for, in builds that have it.
#include "ui/toolkit.h"

#include <cstdlib>
#include <cstring>

#include "ui/no_window_toolkit.h"
#include "ui/toolkit_loader.h"
#ifdef WEBATM_TEST_TOOLKIT
#include "ui/headless/headless_toolkit.h"
#endif

namespace webatm::ui {
namespace {

struct Chosen {
    std::unique_ptr<Toolkit> toolkit;
    Backend backend = Backend::NoWindows;
    std::string moduleFolder;
};

Chosen& chosen() {
    static Chosen c;
    return c;
}

bool displayNamed() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

std::unique_ptr<Toolkit> startGtk() {
    if (!displayNamed()) return nullptr;  // no GTK is mapped into a process that cannot use it
    Chosen& c = chosen();
    if (c.moduleFolder.empty()) c.moduleFolder = moduleFolderBeside(reinterpret_cast<const void*>(&startGtk));
    return loadGtkToolkit(c.moduleFolder, gtkInProcess());
}

Backend install(Backend wanted) {
    Chosen& c = chosen();
    if (c.toolkit && c.backend == wanted) return wanted;
    std::unique_ptr<Toolkit> kit;
    Backend got = Backend::NoWindows;
    if (wanted == Backend::Gtk) {
        kit = startGtk();
        got = Backend::Gtk;
    }
#ifdef WEBATM_TEST_TOOLKIT
    if (wanted == Backend::Headless) {
        kit = headless::createHeadlessToolkit();
        got = Backend::Headless;
    }
#endif
    if (!kit) {
        kit = createNoWindowToolkit();
        got = Backend::NoWindows;
    }
    c.toolkit = std::move(kit);
    c.backend = got;
    return got;
}

Backend defaultBackend() {
#ifdef WEBATM_TEST_TOOLKIT
    const char* asked = std::getenv("WEBATM_TOOLKIT");
    if (asked && std::strcmp(asked, "headless") == 0) return Backend::Headless;
#endif
    return Backend::Gtk;
}

}  // namespace

Toolkit& toolkit() {
    if (!chosen().toolkit) install(defaultBackend());
    return *chosen().toolkit;
}

Backend activeBackend() {
    toolkit();
    return chosen().backend;
}

Backend selectBackend(Backend wanted) { return install(wanted); }

void useModuleFolder(std::string folder) { chosen().moduleFolder = std::move(folder); }

}  // namespace webatm::ui
