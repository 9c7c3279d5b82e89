// failing_allocator: the replacements of malloc, calloc, realloc, free, operator new and
// operator delete, and the count that decides which allocation fails.
//
// The next definitions are looked up with dlsym(RTLD_NEXT) on first use. dlsym may allocate while
// it looks, so allocations made during the lookup come from a small static arena, which is never
// handed to the next free.
#include "failing_allocator.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using malloc_function = void* (*)(std::size_t);
using calloc_function = void* (*)(std::size_t, std::size_t);
using realloc_function = void* (*)(void*, std::size_t);
using free_function = void (*)(void*);

struct next_allocator {
    malloc_function malloc = nullptr;
    calloc_function calloc = nullptr;
    realloc_function realloc = nullptr;
    free_function free = nullptr;
};

next_allocator next;
bool resolving = false;

// ---- the arena for allocations made while the next definitions are looked up

constexpr std::size_t arenaSize = 64 * 1024;
constexpr std::size_t arenaHeader = 16; // keeps the block's size, and the alignment of malloc
alignas(16) unsigned char arena[arenaSize];
std::size_t arenaUsed = 0;

bool inArena(const void* block) {
    const auto* p = static_cast<const unsigned char*>(block);
    return p >= arena && p < arena + arenaSize;
}

void* arenaAllocate(std::size_t size) {
    const std::size_t rounded = (size + 15) / 16 * 16;
    if (rounded + arenaHeader > arenaSize - arenaUsed) {
        return nullptr;
    }
    unsigned char* block = arena + arenaUsed;
    arenaUsed += rounded + arenaHeader;
    std::memcpy(block, &size, sizeof size);
    return block + arenaHeader; // zeroed already: the arena is never reused
}

std::size_t arenaBlockSize(const void* block) {
    std::size_t size;
    std::memcpy(&size, static_cast<const unsigned char*>(block) - arenaHeader, sizeof size);
    return size;
}

void resolve() {
    if (next.free != nullptr || resolving) {
        return;
    }
    resolving = true;
    next_allocator found;
    found.malloc = reinterpret_cast<malloc_function>(dlsym(RTLD_NEXT, "malloc"));
    found.calloc = reinterpret_cast<calloc_function>(dlsym(RTLD_NEXT, "calloc"));
    found.realloc = reinterpret_cast<realloc_function>(dlsym(RTLD_NEXT, "realloc"));
    found.free = reinterpret_cast<free_function>(dlsym(RTLD_NEXT, "free"));
    if (found.malloc == nullptr || found.calloc == nullptr || found.realloc == nullptr ||
        found.free == nullptr) {
        std::abort();
    }
    next = found;
    resolving = false;
}

// ---- the count

bool armed = false;
unsigned long countedSoFar = 0;
unsigned long failedSoFar = 0;
unsigned long failing = 0;
bool onward = false;

// True when this allocation is to fail. Counts it when armed.
bool shouldFail(bool failable) {
    if (!armed || !failable) {
        return false;
    }
    ++countedSoFar;
    const bool fail =
        failing != 0 && (countedSoFar == failing || (onward && countedSoFar > failing));
    if (fail) {
        ++failedSoFar;
    }
    return fail;
}

// ---- the blocks allocated while armed and not freed yet
//
// An open-addressing table with linear probing. It keeps each pointer bit-inverted, so that the
// leak check of a sanitizer build does not take the table for a reference to the block.

constexpr std::size_t tableSize = 1u << 14;
std::uintptr_t table[tableSize];
unsigned long liveCount = 0;

std::size_t home(std::uintptr_t key) {
    return static_cast<std::size_t>((key >> 4) * 0x9E3779B97F4A7C15ull >> 50) & (tableSize - 1);
}

void track(void* block) {
    const std::uintptr_t key = ~reinterpret_cast<std::uintptr_t>(block);
    if (liveCount * 2 >= tableSize) {
        std::abort(); // far more live blocks than any test makes
    }
    std::size_t i = home(key);
    while (table[i] != 0) {
        i = (i + 1) & (tableSize - 1);
    }
    table[i] = key;
    ++liveCount;
}

// Forgets block; false when it was not tracked.
bool untrack(void* block) {
    if (liveCount == 0 || block == nullptr) {
        return false;
    }
    const std::uintptr_t key = ~reinterpret_cast<std::uintptr_t>(block);
    std::size_t i = home(key);
    while (table[i] != key) {
        if (table[i] == 0) {
            return false;
        }
        i = (i + 1) & (tableSize - 1);
    }
    // Backward-shift deletion: later entries of the run move up where their probe allows.
    std::size_t hole = i;
    for (std::size_t j = (i + 1) & (tableSize - 1); table[j] != 0; j = (j + 1) & (tableSize - 1)) {
        const std::size_t want = home(table[j]);
        const bool staysPut = hole <= j ? (hole < want && want <= j) : (hole < want || want <= j);
        if (!staysPut) {
            table[hole] = table[j];
            hole = j;
        }
    }
    table[hole] = 0;
    --liveCount;
    return true;
}

// ---- the allocator itself

void* allocate(std::size_t size, bool failable) {
    resolve();
    if (next.malloc == nullptr) {
        return arenaAllocate(size);
    }
    if (shouldFail(failable)) {
        return nullptr;
    }
    void* block = next.malloc(size);
    if (block != nullptr && armed && failable) {
        track(block);
    }
    return block;
}

void release(void* block) {
    if (block == nullptr || inArena(block)) {
        return;
    }
    untrack(block);
    resolve();
    next.free(block);
}

} // namespace

namespace failing_allocator {

armed_scope::armed_scope() : saved_(armed) {
    armed = true;
}

armed_scope::~armed_scope() {
    armed = saved_;
}

unarmed_scope::unarmed_scope() : saved_(armed) {
    armed = false;
}

unarmed_scope::~unarmed_scope() {
    armed = saved_;
}

void reset(unsigned long failingAllocation, bool failOnward) {
    countedSoFar = 0;
    failedSoFar = 0;
    failing = failingAllocation;
    onward = failOnward;
}

unsigned long counted() {
    return countedSoFar;
}

unsigned long failed() {
    return failedSoFar;
}

unsigned long liveBlocks() {
    return liveCount;
}

} // namespace failing_allocator

extern "C" {

void* malloc(std::size_t size) {
    return allocate(size, true);
}

void* calloc(std::size_t count, std::size_t size) {
    resolve();
    if (next.calloc == nullptr) {
        if (size != 0 && count > SIZE_MAX / size) {
            return nullptr;
        }
        return arenaAllocate(count * size);
    }
    if (shouldFail(true)) {
        return nullptr;
    }
    void* block = next.calloc(count, size);
    if (block != nullptr && armed) {
        track(block);
    }
    return block;
}

void* realloc(void* block, std::size_t size) {
    if (block == nullptr) {
        return malloc(size);
    }
    if (inArena(block)) {
        // Moves out of the arena into a block of the next allocator.
        void* moved = malloc(size);
        if (moved != nullptr) {
            const std::size_t old = arenaBlockSize(block);
            std::memcpy(moved, block, old < size ? old : size);
        }
        return moved;
    }
    resolve();
    if (size != 0 && shouldFail(true)) {
        return nullptr; // the block stays as it was, as realloc promises
    }
    const bool wasTracked = untrack(block);
    void* moved = next.realloc(block, size);
    if (moved == nullptr) {
        if (wasTracked && size != 0) {
            track(block); // the next allocator failed by itself: the block is still there
        }
        return nullptr;
    }
    if (wasTracked || armed) {
        track(moved);
    }
    return moved;
}

void free(void* block) {
    release(block);
}

} // extern "C"

void* operator new(std::size_t size) {
    void* block = allocate(size == 0 ? 1 : size, false);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* operator new[](std::size_t size) {
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size == 0 ? 1 : size, true);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size == 0 ? 1 : size, true);
}

void operator delete(void* block) noexcept {
    release(block);
}

void operator delete[](void* block) noexcept {
    release(block);
}

void operator delete(void* block, std::size_t) noexcept {
    release(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    release(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
    release(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
    release(block);
}
