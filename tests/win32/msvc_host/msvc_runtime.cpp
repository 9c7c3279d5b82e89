// The MSVC-ABI test programs' stand-ins for a runtime, and their output.
#include "msvc_runtime.h"

// What the compiler's output refers to without a runtime.
void operator delete(void* block) noexcept {
    free(block);
}
void operator delete(void* block, size_t) noexcept {
    free(block);
}
extern "C" int __cdecl _purecall() {
    // Status 3 sets this end apart from the 0, 1 and 2 that host_main's own paths exit with.
    ExitProcess(3);
}

namespace {

int passed = 0;
int failed = 0;

void write(const char* text) {
    unsigned long written = 0;
    WriteFile(GetStdHandle(static_cast<unsigned long>(-11)), text, strlen(text), &written, nullptr);
}

} // namespace

void say(const char* format, ...) {
    char line[512];
    va_list args;
    __builtin_va_start(args, format);
    const int length = _vsnprintf(line, sizeof line - 2, format, args);
    __builtin_va_end(args);
    // _vsnprintf returns a negative number when the text doesn't fit and may then leave it
    // unterminated. With 512 bytes, up to 510 characters are kept whole, and a longer line is cut
    // to 509.
    line[length < 0 ? sizeof line - 3 : length] = 0;
    write(line);
    write("\n");
}

void format(char* out, size_t size, const char* pattern, ...) {
    va_list args;
    __builtin_va_start(args, pattern);
    const int length = _vsnprintf(out, size - 1, pattern, args);
    __builtin_va_end(args);
    // size must be at least 1. With 32, a text of 31 characters fits exactly, and a longer one is
    // cut to 31.
    out[length < 0 ? size - 1 : length] = 0;
}

void check(bool ok, const char* what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        say("FAIL: %s", what);
    }
}

void checkText(const char* actual, const char* expected, const char* what) {
    // If either text is null the pointers themselves are compared, so strcmp never gets a null.
    const bool same = actual != nullptr && expected != nullptr ? strcmp(actual, expected) == 0
                                                               : actual == expected;
    if (!same) {
        say("FAIL: %s: got [%s], expected [%s]", what, actual ? actual : "(null)",
            expected ? expected : "(null)");
    }
    // A mismatch prints two FAIL lines, the texts above and the one from check, but counts as one
    // failure.
    check(same, what);
}

int checksPassed() {
    return passed;
}

int checksFailed() {
    return failed;
}
