// The per-instance services: what the browser tells an instance about its
// page, and calls queued back onto the browser's thread.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "browser/page.h"
#include "browser/service_entries.h"
#include "browser/services.h"

namespace webatm::host {
namespace {

// GTK 2, the toolkit a Linux NPAPI browser reports.
constexpr int kToolkitGtk2 = 2;

Page* pageOf(NPP instance) { return instance ? static_cast<Page*>(instance->ndata) : nullptr; }

NPError answerBool(void* value, bool answer) {
    *static_cast<NPBool*>(value) = answer;
    return NPERR_NO_ERROR;
}

// Functions with their arguments, run in the order they came; mutex guards calls.
struct AsyncQueue {
    std::mutex mutex;
    std::condition_variable queued;
    std::deque<std::pair<void (*)(void*), void*>> calls;
};

AsyncQueue& asyncQueue() {
    static auto* q = new AsyncQueue;
    return *q;
}

}  // namespace

// The type behind value depends on variable: an NPObject* for the window, an int for the toolkit,
// an NPBool for the yes-or-no questions. On an error nothing is written to it.
NPError getValue(NPP instance, NPNVariable variable, void* value) {
    if (!value) return NPERR_INVALID_PARAM;
    switch (variable) {
    case NPNVWindowNPObject: {
        Page* page = pageOf(instance);
        if (!page || !page->window()) return NPERR_GENERIC_ERROR;
        *static_cast<NPObject**>(value) = retainObject(page->window());  // the caller's reference
        return NPERR_NO_ERROR;
    }
    case NPNVjavascriptEnabledBool: return answerBool(value, true);
    case NPNVasdEnabledBool:
    case NPNVisOfflineBool:
    case NPNVprivateModeBool:
    case NPNVSupportsXEmbedBool:
    case NPNVSupportsWindowless: return answerBool(value, false);
    case NPNVToolkit:
        *static_cast<int*>(value) = kToolkitGtk2;
        return NPERR_NO_ERROR;
    default:
        // No X display, no element object, no document origin.
        return NPERR_GENERIC_ERROR;
    }
}

// Only queues the function; it runs when runAsyncCalls reaches it. The instance is ignored, so one
// queue serves them all.
void pluginThreadAsyncCall(NPP, void (*func)(void*), void* userData) {
    if (!func) return;
    {
        std::lock_guard lock(asyncQueue().mutex);
        asyncQueue().calls.emplace_back(func, userData);
    }
    asyncQueue().queued.notify_all();
}

// Waits but runs nothing. True at once when a call is already queued, false when the time passes
// with the queue still empty; the predicate absorbs spurious wake-ups.
bool waitForAsyncCall(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(asyncQueue().mutex);
    return asyncQueue().queued.wait_until(lock, until, [] { return !asyncQueue().calls.empty(); });
}

std::size_t runAsyncCalls() {
    std::size_t ran = 0;
    for (;;) {
        std::pair<void (*)(void*), void*> call;
        {
            std::lock_guard lock(asyncQueue().mutex);
            if (asyncQueue().calls.empty()) return ran;
            // Taken off under the lock but run after its release, so that a call may itself queue
            // another without a deadlock. Such a new call runs in this same pass, since the loop
            // ends only on an empty queue.
            call = asyncQueue().calls.front();
            asyncQueue().calls.pop_front();
        }
        call.first(call.second);
        ++ran;
    }
}

}  // namespace webatm::host
