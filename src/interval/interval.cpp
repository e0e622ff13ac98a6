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

constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = 16;  // blocks of up to 256 bytes are recycled

struct FreeBlock {
    FreeBlock* next;
};

// Trivially destructible on purpose: boxes with static storage (the search box) are
// released after thread-local objects are destroyed. Recycled blocks are never given
// back; they are bounded by the largest number of boxes alive at once.
struct FreeLists {
    FreeBlock* head[kClasses];
};

thread_local constinit FreeLists lists{};

std::size_t ClassOf(std::size_t bytes) { return (bytes + kGrain - 1) / kGrain - 1; }

}  // namespace

void* interval::operator new[](std::size_t bytes) {
    const std::size_t c = ClassOf(bytes);
    if (kRecycle && c < kClasses) {
        if (FreeBlock* b = lists.head[c]) {
            lists.head[c] = b->next;
            return b;
        }
        return ::operator new((c + 1) * kGrain);
    }
    return ::operator new(bytes);
}

void interval::operator delete[](void* p, std::size_t bytes) noexcept {
    if (!p) return;
    const std::size_t c = ClassOf(bytes);
    if (kRecycle && c < kClasses) {
        FreeBlock* b = static_cast<FreeBlock*>(p);
        b->next = lists.head[c];
        lists.head[c] = b;
        return;
    }
    ::operator delete(p);
}
