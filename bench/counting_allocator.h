// Counts heap allocations made anywhere in the benchmark process.
//
// counting_allocator.cpp replaces malloc, calloc, realloc and free for the whole process (the
// string library's shared object included, since the executable's definitions come first in the
// dynamic lookup) and the global operator new and delete, which it routes through malloc and
// free. Every successful malloc, calloc, operator new and growing or shrinking realloc counts as
// one allocation; free counts nothing.
#pragma once

#include <cstdint>

namespace kova_bench {

// Allocations made since the process started.
std::uint64_t allocationCount();

} // namespace kova_bench
