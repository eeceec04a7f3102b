// Every block webatm-host frees through operator delete is wiped first. The
// request and answer texts, the property snapshots and the JSON library's
// own copies of them (its parser's tokens, its values, its output) may hold
// a PIN or a PIN block, and free() leaves a block's bytes where they were
// until the block is used again. Wiping at the one place every C++ block
// goes through leaves no copy behind, whichever code made it. Linked into
// the host program only.
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

#define WEBATM_REPLACED [[gnu::visibility("default")]]

namespace {

void* allocate(std::size_t size) {
    if (size == 0) size = 1;
    for (;;) {
        if (void* block = std::malloc(size)) return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc takes only whole multiples of the alignment.
    size = size == 0 ? align : (size + align - 1) / align * align;
    for (;;) {
        if (void* block = std::aligned_alloc(align, size)) return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* allocateOrNothing(std::size_t size) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}

void* allocateAlignedOrNothing(std::size_t size, std::align_val_t alignment) noexcept {
    try {
        return allocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

void release(void* block) noexcept {
    if (!block) return;
    explicit_bzero(block, malloc_usable_size(block));
    std::free(block);
}

}  // namespace

// Every form, so that none of the C++ library's own calls bypasses the wipe.
WEBATM_REPLACED void* operator new(std::size_t size) { return allocate(size); }
WEBATM_REPLACED void* operator new[](std::size_t size) { return allocate(size); }
WEBATM_REPLACED void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNothing(size); }
WEBATM_REPLACED void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNothing(size); }
WEBATM_REPLACED void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
WEBATM_REPLACED void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
WEBATM_REPLACED void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAlignedOrNothing(size, alignment);
}
WEBATM_REPLACED void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAlignedOrNothing(size, alignment);
}

WEBATM_REPLACED void operator delete(void* block) noexcept { release(block); }
WEBATM_REPLACED void operator delete[](void* block) noexcept { release(block); }
WEBATM_REPLACED void operator delete(void* block, std::size_t) noexcept { release(block); }
WEBATM_REPLACED void operator delete[](void* block, std::size_t) noexcept { release(block); }
WEBATM_REPLACED void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
WEBATM_REPLACED void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
WEBATM_REPLACED void operator delete(void* block, std::align_val_t) noexcept { release(block); }
WEBATM_REPLACED void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
WEBATM_REPLACED void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
WEBATM_REPLACED void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
WEBATM_REPLACED void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
WEBATM_REPLACED void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    release(block);
}
