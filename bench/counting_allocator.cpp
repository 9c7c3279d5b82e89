// The counting allocator of the native build: glibc's allocator underneath, with a counter in
// front of it.
//
// glibc exports its allocator under the names __libc_malloc and friends, so these replacements
// reach it without dlsym (which may itself allocate while it looks the names up).
#include "counting_allocator.h"

#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
}

namespace {

// The benchmarks run on one thread; a relaxed atomic would cost more than it protects here.
std::uint64_t allocations = 0;

} // namespace

namespace kova_bench {

void startCountingAllocations() {
    // The replacements below count from the start of the process.
}

std::uint64_t allocationCount() {
    return allocations;
}

} // namespace kova_bench

#define KOVA_BENCH_EXPORT __attribute__((visibility("default")))

extern "C" {

KOVA_BENCH_EXPORT void* malloc(std::size_t size) {
    void* block = __libc_malloc(size);
    if (block != nullptr) {
        ++allocations;
    }
    return block;
}

KOVA_BENCH_EXPORT void* calloc(std::size_t count, std::size_t size) {
    void* block = __libc_calloc(count, size);
    if (block != nullptr) {
        ++allocations;
    }
    return block;
}

KOVA_BENCH_EXPORT void* realloc(void* block, std::size_t size) {
    void* moved = __libc_realloc(block, size);
    if (moved != nullptr && size != 0) {
        ++allocations;
    }
    return moved;
}

KOVA_BENCH_EXPORT void free(void* block) {
    __libc_free(block);
}

} // extern "C"

// operator new and delete go through the counted malloc and free above.
void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* operator new[](std::size_t size) {
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
