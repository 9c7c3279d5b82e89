// Counts heap allocations made in the benchmark process, by the component's code (linked into
// the benchmark) and by the string library (its own shared library or DLL) alike.
//
// Natively, counting_allocator.cpp replaces malloc, calloc, realloc and free for the whole process
// (the string library's shared object included, since the executable's definitions come first in
// the dynamic lookup) and the global operator new and delete, which it routes through malloc and
// free.
//
// In the Win32 build every module takes malloc and free from msvcrt.dll through its import table,
// and a program cannot replace them by defining its own. counting_allocator_win32.cpp therefore
// rewrites, in the benchmark's own process, the import table entries for malloc, calloc, realloc
// and free of kova-bench.exe (the component's code, and operator new of the statically linked
// C++ library) and of kova_string.dll, so that each call goes through a counter to msvcrt's own
// function: the heap that the shipped DLLs use.
//
// Either way every successful malloc, calloc, operator new and growing or shrinking realloc counts
// as one allocation; free counts nothing.
#pragma once

#include <cstdint>

namespace kova_bench {

// Starts counting; call first thing in main. Exits the program when counting cannot be set up
// (an allocation goal checked without it would pass for the wrong reason).
void startCountingAllocations();

// Allocations made since counting started.
std::uint64_t allocationCount();

} // namespace kova_bench
