// The host's memory holds the page's PIN and PIN block for a while: it is
// kept out of core dumps and out of reach of other processes of the user,
// and what a request's handling left on the stack is wiped after it.
// (Freed heap blocks are wiped as they are freed: host/wiped_heap.cpp.)
#pragma once

namespace webatm::native {

// No core dump of this process, and no ptrace or /proc/PID/mem for any
// process without CAP_SYS_PTRACE.
void keepMemoryPrivate();

// Wipes the stack below the caller's frame, where the frames of the
// requests just answered were (the JSON reader keeps short texts, a PIN's
// digits among them, in its own frame).
void wipeStackBelow();

}  // namespace webatm::native
