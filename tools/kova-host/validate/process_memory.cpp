// The process's memory counters, on each system.
#include "validate/process_memory.h"

#if defined(_WIN32)
#define PSAPI_VERSION 2 // GetProcessMemoryInfo from kernel32 itself
#include <windows.h>
// windows.h first
#include <psapi.h>
#elif defined(__SANITIZE_ADDRESS__)
#include <cstddef>
// The sanitizer runtime's count of the heap in use (declared in clang's
// sanitizer/allocator_interface.h, which GCC does not ship).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace kova_host {

#if defined(_WIN32)

bool processMemory(std::uint64_t& bytes) {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(),
                              reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof counters)) {
        return false;
    }
    // The commit charge: what Windows documents as PrivateUsage too. Wine leaves PrivateUsage
    // at 0 and fills this one.
    bytes = counters.PagefileUsage;
    return true;
}

const char* processMemoryCounter() {
    return "private bytes (commit charge), GetProcessMemoryInfo";
}

#elif defined(__SANITIZE_ADDRESS__)

bool processMemory(std::uint64_t& bytes) {
    bytes = __sanitizer_get_current_allocated_bytes();
    return true;
}

const char* processMemoryCounter() {
    return "heap in use, the sanitizer's allocator";
}

#else

bool processMemory(std::uint64_t& bytes) {
    const struct mallinfo2 heap = mallinfo2();
    bytes = heap.uordblks + heap.hblkhd;
    return true;
}

const char* processMemoryCounter() {
    return "heap in use, mallinfo2";
}

#endif

} // namespace kova_host
