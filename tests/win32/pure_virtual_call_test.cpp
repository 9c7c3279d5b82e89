// A pure virtual call in a module that links the helper: one line to the debug output, then the
// process ends with status 3, instead of a jump to whatever the weak reference pointed at.
#include "kova_script_helper.h"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

// Outside the anonymous namespace: there the optimiser would know every class derived from
// hooked_base, and call hooked_derived::hook directly.
class hooked_base;
void callHook(hooked_base* object);

// Its destructor calls a hook through the table while only the base part is left, the way a
// destructor that calls its own virtual functions does by mistake.
class hooked_base {
public:
    virtual ~hooked_base() { callHook(this); }
    virtual void hook() = 0;
};

// The object is hidden from the optimiser, so that the call goes through the table as it stands.
__attribute__((noinline)) void callHook(hooked_base* object) {
    __asm__("" : "+r"(object));
    object->hook();
}

class hooked_derived : public hooked_base {
public:
    void hook() override {}
};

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
