// A descriptor watch on GLib's default main context, so the browser's loop,
// our modal runs and the idle loop all serve it.
#pragma once

#include <functional>
#include <memory>

#include "ui/toolkit.h"

namespace webatm::ui::gtk {

std::unique_ptr<InputWatch> createInputWatch(int fd, std::function<void()> onReadableOrHangup);

}  // namespace webatm::ui::gtk
