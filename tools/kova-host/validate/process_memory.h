// The process's own count of the memory it uses privately, for memory-flat: the heap in use
// natively (mallinfo2, or the sanitizer's allocator in a sanitizer build), the private bytes on
// Windows (GetProcessMemoryInfo).
#pragma once

#include <cstdint>

namespace kova_host {

// The bytes in use now; false when the count cannot be had.
bool processMemory(std::uint64_t& bytes);

// Which counter processMemory reads, in words.
const char* processMemoryCounter();

} // namespace kova_host
