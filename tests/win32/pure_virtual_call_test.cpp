// A pure virtual call in a module that links the helper: one line to the debug output, then the
// process ends with status 3, instead of a jump to whatever the weak reference pointed at.
#include "kova_script_helper.h"
#include "pure_virtual_hook.h"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

namespace {

// Copies what the debug output receives to standard error at once, where the death test reads
// it: the handler ends the process right after writing.
LONG CALLBACK echoDebugOutput(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    std::fputs(reinterpret_cast<const char*>(record->ExceptionInformation[1]), stderr);
    std::fflush(stderr);
    return EXCEPTION_CONTINUE_EXECUTION;
}

TEST(pure_virtual_call, WritesOneLineAndEndsTheProcess) {
    EXPECT_EXIT(
        {
            AddVectoredExceptionHandler(1, echoDebugOutput);
            hooked_base* object = new hooked_derived;
            delete object;
        },
        ::testing::ExitedWithCode(3),
        "^kova_script_helper: pure virtual function called; ending "
        "the process\n$");
}

} // namespace
