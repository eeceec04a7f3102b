// The transfer shown to the person in the confirmation window.
#pragma once

namespace webatm {

// Shows the outgoing account, the incoming account and the amount in the
// confirmation window and gives back true only when the person confirmed.
bool transferConfirmed();

}  // namespace webatm
