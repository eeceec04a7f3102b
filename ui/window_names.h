// The names the windows give themselves: what tests and accessibility tools
// know them by. Never shown.
#pragma once

namespace webatm::ui {

inline constexpr const char* kConfirmWindow = "ConfirmDlg";
inline constexpr const char* kCountdownWindow = "DetectDlg";

}  // namespace webatm::ui
