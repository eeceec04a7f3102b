#include "host/card_release.h"

#include "card/session_end.h"

namespace webatm::native {

// The card layer's own end of a session, the same as the plug-in's
// NP_Shutdown: the PIN is wiped too.
void releaseCardAtEnd() { releaseCardSession(); }

}  // namespace webatm::native
