// The names the windows give themselves: what tests and accessibility tools
// know them by. Never shown.
#pragma once

namespace webatm::ui {

inline constexpr const char* kConfirmWindow = "ConfirmDlg";
inline constexpr const char* kCountdownWindow = "DetectDlg";
inline constexpr const char* kPinWindow = "PinDlg";

// The PIN window's controls the person acts on: its PIN fields in order
// (the PIN, or the old PIN, the new one and the new one again), OK, cancel.
inline constexpr const char* kPinFieldNames[] = {"pin1", "pin2", "pin3"};
inline constexpr const char* kPinOkButton = "ok";
inline constexpr const char* kPinCancelButton = "cancel";

}  // namespace webatm::ui
