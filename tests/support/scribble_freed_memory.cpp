#include "tests/support/scribble_freed_memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<int> scribbling{0};
constexpr unsigned char kFreed = 0xDD;

void release(void* block) noexcept {
    if (!block) return;
    if (scribbling.load(std::memory_order_relaxed) > 0)
        std::memset(block, kFreed, malloc_usable_size(block));
    std::free(block);
}

}  // namespace

namespace testing_support {

ScribbleFreedMemory::ScribbleFreedMemory() {
    ++scribbling;
}
ScribbleFreedMemory::~ScribbleFreedMemory() {
    --scribbling;
}

}  // namespace testing_support

// Under AddressSanitizer the allocator is its own, and it already finds every read of freed memory:
// the replacement would only stand in its way.
#ifndef __SANITIZE_ADDRESS__
// The default operator new takes its blocks from malloc, so these may give them back with free.
void operator delete(void* block) noexcept {
    release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    release(block);
}
void operator delete[](void* block) noexcept {
    release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    release(block);
}
#endif
