#include "interval.h"

#include <new>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycle = false;  // let the sanitizer see every allocation
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kRecycle = false;
#else
constexpr bool kRecycle = true;
#endif
#else
constexpr bool kRecycle = true;
#endif

// Arrays of up to two intervals with their array cookie, the boxes of the paving, fit
// one block; larger arrays go to the global allocator.
constexpr std::size_t kBlock = 64;

struct FreeBlock {
    FreeBlock* next;
};

// Trivially destructible on purpose: boxes with static storage (the search box) are
// released after thread-local objects are destroyed. Recycled blocks are never given
// back; they are bounded by the largest number of boxes alive at once.
thread_local constinit FreeBlock* freeBlocks = nullptr;

}  // namespace

void* interval::operator new[](std::size_t bytes) {
    if (kRecycle && bytes <= kBlock) {
        if (FreeBlock* b = freeBlocks) {
            freeBlocks = b->next;
            return b;
        }
        return ::operator new(kBlock);
    }
    return ::operator new(bytes);
}

void interval::operator delete[](void* p, std::size_t bytes) noexcept {
    if (kRecycle && bytes <= kBlock) {
        if (!p) return;
        FreeBlock* b = static_cast<FreeBlock*>(p);
        b->next = freeBlocks;
        freeBlocks = b;
        return;
    }
    ::operator delete(p);
}
