// NPN_MemAlloc / NPN_MemFree with a record of every live block, so tests can
// tell that what the plug-in hands over is freed and nothing leaks.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "browser/service_entries.h"
#include "browser/services.h"

namespace webatm::host {
namespace {

struct Blocks {
    std::mutex mutex;
    std::unordered_set<void*> live;
    std::size_t foreignFrees = 0;
};

Blocks& blocks() {
    static Blocks* b = new Blocks;  // outlives every static destructor
    return *b;
}

}  // namespace

void* memAlloc(uint32_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) return nullptr;
    std::lock_guard lock(blocks().mutex);
    blocks().live.insert(p);
    return p;
}

void memFree(void* ptr) {
    if (!ptr) return;
    {
        std::lock_guard lock(blocks().mutex);
        if (blocks().live.erase(ptr) == 0) {
            ++blocks().foreignFrees;
            return;
        }
    }
    std::free(ptr);
}

uint32_t memFlush(uint32_t) { return 0; }

std::size_t liveBlocks() {
    std::lock_guard lock(blocks().mutex);
    return blocks().live.size();
}

std::size_t foreignFrees() {
    std::lock_guard lock(blocks().mutex);
    return blocks().foreignFrees;
}

char* copyToBrowserMemory(std::string_view text) {
    auto* p = static_cast<char*>(memAlloc(static_cast<uint32_t>(text.size() + 1)));
    if (!p) return nullptr;
    std::memcpy(p, text.data(), text.size());
    p[text.size()] = '\0';
    return p;
}

}  // namespace webatm::host
