// Export and import of the string library's symbols, and the compiler attributes its header
// uses: the one place that knows how.
//
// The string library is its own shared library (libkova_string.so, kova_string.dll). It is built
// with KOVA_STRING_BUILDING defined, which exports its classes; every other module imports them.
#pragma once

#if defined(_WIN32)
#if defined(KOVA_STRING_BUILDING)
#define KOVA_STRING_API __declspec(dllexport)
#else
#define KOVA_STRING_API __declspec(dllimport)
#endif
#else
#define KOVA_STRING_API __attribute__((visibility("default")))
#endif

// A function the optimiser always inlines, in the spelling of each compiler (GCC and clang, or
// cl.exe and clang-cl).
#if defined(_MSC_VER)
#define KOVA_STRING_ALWAYS_INLINE __forceinline
#else
#define KOVA_STRING_ALWAYS_INLINE inline __attribute__((always_inline))
#endif

// A function that a coverage-guided fuzzer build (clang's -fsanitize=fuzzer) leaves without
// coverage and comparison tracing: for copies whose tests only choose the width of their loads.
#if defined(__clang__)
#define KOVA_STRING_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define KOVA_STRING_NO_COVERAGE
#endif
