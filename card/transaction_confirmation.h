// The transfer shown to the person in the confirmation window.
#pragma once

namespace webatm {

enum class Confirmation { Confirmed, Refused, CannotOpen };

// Shows the outgoing account, the incoming account and the amount in the
// confirmation window: Confirmed only when the person confirmed there;
// CannotOpen when no window can be opened here.
Confirmation transferConfirmation();

}  // namespace webatm
