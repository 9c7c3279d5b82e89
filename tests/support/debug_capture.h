// debug_capture: collects what the debug-output channel writes while it lives.
//
// Natively the channel is standard error, which is redirected into a temporary file for the
// capture's lifetime. On Windows the channel is the real OutputDebugStringA: a vectored
// exception handler receives the DBG_PRINTEXCEPTION_C that it raises and keeps its text.
// One capture at a time.
#pragma once

#include <cstdio>
#include <string>

class debug_capture {
public:
    debug_capture();
    ~debug_capture();
    debug_capture(const debug_capture&) = delete;
    debug_capture& operator=(const debug_capture&) = delete;

    // Everything written since the capture started.
    std::string text() const;

private:
#if defined(_WIN32)
    void* handler_; // the vectored exception handler's registration
#else
    std::FILE* file_; // where standard error goes meanwhile
    int savedStderr_; // the original standard error, restored at the end
#endif
};
