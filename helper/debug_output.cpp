// The debug-output channel: OutputDebugStringA on Windows, standard error elsewhere.
#include "debug_output.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cstdio>
#endif

void kova_debug_output(const char* text) {
    if (text == nullptr) {
        return;
    }
#if defined(_WIN32)
    OutputDebugStringA(text);
#else
    std::fputs(text, stderr);
    std::fflush(stderr);
#endif
}
