// What a pure virtual call does in a Win32 module built with the helper.
//
// A call that reaches a pure virtual function (a hook of an object that is being destroyed,
// say) goes to __cxa_pure_virtual. MinGW's C++ runtime leaves that name a weak reference in a
// module that does not pull its own definition in, so the call would jump to address 0, or to
// whatever the weak reference defaulted to. This definition takes its place in every module
// that links the helper (the helper's link options make the linker take it in): one line to
// the debug output, then an orderly end of the process. Natively the C++ runtime's own handler
// (a message on standard error, then abort) does the same job.
#if defined(_WIN32)

#include "debug_output.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// The process ends with this status.
constexpr UINT pureVirtualCallStatus = 3;

extern "C" [[noreturn]] void __cxa_pure_virtual() noexcept {
    kova_debug_output("kova_script_helper: pure virtual function called; ending the process\n");
    ExitProcess(pureVirtualCallStatus);
}

#endif
