/*
 * Allocates what the interval free list cannot supply: fresh aligned blocks, and larger arrays.
 */
#include "interval.h"

#include <new>

namespace interval_recycling {

void* NewBlock() { return ::operator new(kBlock, std::align_val_t{kBlock}); }

void* NewLarge(std::size_t bytes) {
    // Checked first, because a wrapped sum would allocate less than was asked for.
    if (bytes > static_cast<std::size_t>(-1) - kLargeOffset) throw std::bad_array_new_length();
    return static_cast<char*>(::operator new(bytes + kLargeOffset, std::align_val_t{kBlock})) + kLargeOffset;
}

void DeleteLarge(void* p) noexcept {
    ::operator delete(static_cast<char*>(p) - kLargeOffset, std::align_val_t{kBlock});
}

}  // namespace interval_recycling
