// The debug-output channel: OutputDebugStringA on Windows, standard error elsewhere, unless a
// program has set an output of its own.
#include "debug_output.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cstdio>
#endif

namespace {

void writeToChannel(const char* text) {
#if defined(_WIN32)
    OutputDebugStringA(text);
#else
    std::fputs(text, stderr);
    std::fflush(stderr);
#endif
}

kova_debug_output_fn currentOutput = writeToChannel;

} // namespace

void kova_set_debug_output(kova_debug_output_fn output) {
    currentOutput = output != nullptr ? output : writeToChannel;
}

void kova_debug_output(const char* text) {
    if (text == nullptr) {
        return;
    }
    currentOutput(text);
}
