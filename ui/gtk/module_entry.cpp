// The module's entry point; nothing else of it is visible outside.
#include "ui/toolkit_module.h"

#include <type_traits>

#include "ui/gtk/gtk_toolkit.h"

extern "C" __attribute__((visibility("default"))) webatm::ui::Toolkit* webatm_toolkit_create(
    unsigned interfaceVersion) noexcept {
    static_assert(std::is_same_v<decltype(&webatm_toolkit_create), webatm::ui::CreateToolkitFunction>);
    if (interfaceVersion != webatm::ui::kToolkitInterfaceVersion) return nullptr;
    try {
        return webatm::ui::gtk::createGtkToolkit().release();
    } catch (...) {
        return nullptr;  // nothing may cross the C boundary
    }
}
