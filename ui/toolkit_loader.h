// Finds and loads the GTK backend module that fits the process. GTK2 and
// GTK3 cannot live in one process, and a browser's plug-in host may hold
// either: the plug-in links no toolkit and loads, from a private folder of
// its own, the module built for the GTK already there (GTK3 when there is
// none). The folder is never the browser's plug-in folder: a browser tries
// every library there as a plug-in.
#pragma once

#include <memory>
#include <string>

#include "ui/toolkit.h"

namespace webatm::ui {

enum class GtkMajor { None, Gtk2, Gtk3 };

// The GTK the process holds now, asked without loading anything.
GtkMajor gtkInProcess();

// The module's file name for a process holding `held`.
const char* gtkModuleFile(GtkMajor held);

// The folder "webatm" beside the folder of the binary (library or
// executable) that holds `codeAddress`; empty when that binary is unknown.
std::string moduleFolderBeside(const void* codeAddress);

// A toolkit from the module for `held` in `folder`, or nullptr (with the
// reason in `why`) when the module cannot be loaded, was built for another
// interface version, or cannot open the display. The module stays loaded
// for the life of the process (a GTK cannot be unloaded).
std::unique_ptr<Toolkit> loadGtkToolkit(const std::string& folder, GtkMajor held, std::string* why = nullptr);

}  // namespace webatm::ui
