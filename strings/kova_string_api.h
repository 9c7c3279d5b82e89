// Export and import of the string library's symbols: the one place that knows how.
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
