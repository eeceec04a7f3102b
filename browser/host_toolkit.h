// The GTK a browser's plug-in host holds before it loads any plug-in: the
// stand-in can play a GTK2 host (as the plug-in hosts of NPAPI browsers
// are), a GTK3 one, or one without a toolkit. It loads and initialises that
// GTK itself, by name, so it links none.
#ifndef WEBATM_HOST_HOST_TOOLKIT_H
#define WEBATM_HOST_HOST_TOOLKIT_H

#include <string>

namespace webatm::host {

// "gtk2", "gtk3" or "none". False, with the reason in `error`, for another
// name, a GTK that cannot be loaded, or a display it cannot open.
bool startHostToolkit(const std::string& which, std::string* error);

}  // namespace webatm::host

#endif
