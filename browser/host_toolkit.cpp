#include "browser/host_toolkit.h"

#include <dlfcn.h>

namespace webatm::host {
namespace {

// gtk_init_check has the same form in GTK2 and GTK3.
using GtkInitCheck = int (*)(int* argc, char*** argv);

const char* libraryFor(const std::string& which) {
    if (which == "gtk2") return "libgtk-x11-2.0.so.0";
    if (which == "gtk3") return "libgtk-3.so.0";
    return nullptr;
}

}  // namespace

bool startHostToolkit(const std::string& which, std::string* error) {
    if (which == "none") return true;
    const char* library = libraryFor(which);
    if (!library) {
        *error = "--host-toolkit takes gtk2, gtk3 or none, not " + which;
        return false;
    }
    // Global, as a host linked against it would have it.
    void* gtk = dlopen(library, RTLD_NOW | RTLD_GLOBAL);
    if (!gtk) {
        const char* why = dlerror();
        *error = why ? why : library;
        return false;
    }
    auto init = reinterpret_cast<GtkInitCheck>(dlsym(gtk, "gtk_init_check"));
    if (!init || !init(nullptr, nullptr)) {
        *error = std::string(library) + ": cannot open the display";
        return false;
    }
    return true;
}

}  // namespace webatm::host
