/*
 * Works out which GTK is already mapped into the process, maps that to a module file name, and
 * opens the module from a given folder to get a toolkit from its exported factory. Failures to
 * locate or load come back as an empty string or nullptr.
 */
#include "ui/toolkit_loader.h"

#include <dlfcn.h>

#include <filesystem>

#include "ui/toolkit_module.h"

namespace webatm::ui {
namespace {

bool loaded(const char* soname) {
    void* handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return false;
    dlclose(handle);  // drops only the reference NOLOAD took
    return true;
}

void say(std::string* why, std::string text) {
    if (why) *why = std::move(text);
}

}  // namespace

GtkMajor gtkInProcess() {
    // GTK2 is asked for first, so it wins if both libraries are found.
    if (loaded("libgtk-x11-2.0.so.0")) return GtkMajor::Gtk2;
    if (loaded("libgtk-3.so.0")) return GtkMajor::Gtk3;
    return GtkMajor::None;
}

const char* gtkModuleFile(GtkMajor held) {
    return held == GtkMajor::Gtk2 ? "libwebatm-toolkit-gtk2.so" : "libwebatm-toolkit-gtk3.so";
}

std::string moduleFolderBeside(const void* codeAddress) {
    Dl_info info{};
    if (dladdr(codeAddress, &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
    std::error_code error;
    // Symbolic links are resolved first, so a linked /a/lib.so whose real file is
    // /opt/w/plugins/lib.so yields /opt/w/webatm.
    std::filesystem::path binary = std::filesystem::canonical(info.dli_fname, error);
    if (error) return {};
    return (binary.parent_path().parent_path() / "webatm").string();
}

std::unique_ptr<Toolkit> loadGtkToolkit(const std::string& folder, GtkMajor held, std::string* why) {
    if (folder.empty()) {
        say(why, "no module folder");
        return nullptr;
    }
    const std::string path = folder + "/" + gtkModuleFile(held);
    // RTLD_NOW makes unresolved functions fail here, not at a later call.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        // Reading dlerror clears it, so its result is kept.
        const char* error = dlerror();
        say(why, error ? error : path + ": cannot be loaded");
        return nullptr;
    }
    auto create = reinterpret_cast<CreateToolkitFunction>(dlsym(module, kCreateToolkitSymbol));
    if (!create) {
        say(why, path + ": not a toolkit module");
        return nullptr;
    }
    // The handle stays open because the toolkit's code lives in the module.
    std::unique_ptr<Toolkit> kit(create(kToolkitInterfaceVersion));
    if (!kit) say(why, path + ": the display cannot be opened, or the module is of another version");
    return kit;
}

}  // namespace webatm::ui
