/*
 * Gathers debug output between construction and destruction, with the Windows or the POSIX
 * implementation chosen at compile time. On Windows the handler appends to one string shared by
 * the whole file, which each new capture clears. Elsewhere the output collects in a temporary
 * file, which text() reads from the start at each call.
 */
#include "debug_capture.h"

#if defined(_WIN32)

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// What the running capture has received.
std::string captured;

// OutputDebugStringA raises DBG_PRINTEXCEPTION_C with the text's length (NUL included) and the
// text as its two parameters. Continuing the execution tells it the text was taken.
LONG CALLBACK onException(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    // Other exceptions go on to the next handler, so a real crash is not swallowed.
    if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const ULONG_PTR length = record->ExceptionInformation[0];
    const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    if (text != nullptr && length > 0) {
        // The length includes the NUL: "ok" arrives as 3 and adds 2 characters.
        captured.append(text, length - 1);
    }
    return EXCEPTION_CONTINUE_EXECUTION;
}

} // namespace

debug_capture::debug_capture() : handler_(nullptr) {
    captured.clear();
    handler_ = AddVectoredExceptionHandler(1, onException);
}

debug_capture::~debug_capture() {
    if (handler_ != nullptr) {
        RemoveVectoredExceptionHandler(handler_);
    }
}

std::string debug_capture::text() const {
    return captured;
}

#else

#include <unistd.h>

debug_capture::debug_capture() : file_(std::tmpfile()), savedStderr_(-1) {
    if (file_ == nullptr) {
        return;
    }
    // Text buffered before the capture must reach the old target, not the file.
    std::fflush(stderr);
    savedStderr_ = dup(STDERR_FILENO);
    dup2(fileno(file_), STDERR_FILENO);
}

debug_capture::~debug_capture() {
    if (file_ == nullptr) {
        return;
    }
    // Flushed before the descriptor is restored, or captured text still buffered would land on the
    // real standard error.
    std::fflush(stderr);
    if (savedStderr_ >= 0) {
        dup2(savedStderr_, STDERR_FILENO);
        close(savedStderr_);
    }
    std::fclose(file_);
}

std::string debug_capture::text() const {
    std::string result;
    if (file_ == nullptr) {
        return result;
    }
    std::fflush(stderr);
    char chunk[512];
    off_t offset = 0;
    for (;;) {
        // pread leaves the file offset alone. Standard error shares that offset after dup2, so
        // moving it would misplace later output.
        const ssize_t got = pread(fileno(file_), chunk, sizeof chunk, offset);
        if (got <= 0) {
            break;
        }
        result.append(chunk, static_cast<std::size_t>(got));
        offset += got;
    }
    return result;
}

#endif
