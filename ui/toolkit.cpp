// Chooses the backend of the process: GTK when a display can be opened,
// headless otherwise or when WEBATM_TOOLKIT=headless.
#include "ui/toolkit.h"

#include <cstdlib>
#include <cstring>

#include "ui/gtk/gtk_toolkit.h"
#include "ui/headless/headless_toolkit.h"

namespace webatm::ui {
namespace {

struct Chosen {
    std::unique_ptr<Toolkit> toolkit;
    Backend backend = Backend::Headless;
};

Chosen& chosen() {
    static Chosen c;
    return c;
}

bool envIs(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}

bool displayNamed() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

Backend install(Backend wanted) {
    Chosen& c = chosen();
    if (c.toolkit && c.backend == wanted) return wanted;
    if (wanted == Backend::Gtk) {
        if (auto gtk = gtk::createGtkToolkit()) {
            c.toolkit = std::move(gtk);
            c.backend = Backend::Gtk;
            return Backend::Gtk;
        }
    }
    c.toolkit = headless::createHeadlessToolkit();
    c.backend = Backend::Headless;
    return Backend::Headless;
}

Backend defaultBackend() {
    if (envIs("WEBATM_TOOLKIT", "headless")) return Backend::Headless;
    if (envIs("WEBATM_TOOLKIT", "gtk")) return Backend::Gtk;
    return displayNamed() ? Backend::Gtk : Backend::Headless;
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

}  // namespace webatm::ui
