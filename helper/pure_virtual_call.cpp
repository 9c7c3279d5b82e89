// What a pure virtual call does in a Win32 module built with the helper.
//
// A call that reaches a pure virtual function (a hook of an object that is being destroyed,
// say) goes to the C++ runtime's handler of such calls: __cxa_pure_virtual in GCC's ABI,
// _purecall in the MSVC ABI. This definition takes its place in every module that links the
// helper (the helper's link options make the linker take it in, before any runtime library
// could give its own): one line to the debug output, then an orderly end of the process with
// status 3, the same in a module of either ABI. It is the module's own function; nothing is
// installed for the process, and the host's modules keep their runtime's behaviour.
// - MinGW's C++ runtime leaves __cxa_pure_virtual a weak reference in a module that does not
//   pull its own definition in, so without this the call would jump to address 0.
// - The MSVC runtime's _purecall would end the process through abort() (after a handler set
//   with _set_purecall_handler, which under /MT is the module's own and which nothing here
//   sets): a dialog box in a debug build (/MTd), and no line that says what happened. This one
//   gives the same line and status 3 as in a GCC build instead.
// Natively the C++ runtime's own handler (a message on standard error, then abort) does the job.
#if defined(_WIN32)

#include "debug_output.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// The process ends with this status.
constexpr UINT pureVirtualCallStatus = 3;

[[noreturn]] void endOnPureVirtualCall() {
    kova_debug_output("kova_script_helper: pure virtual function called; ending the process\n");
    ExitProcess(pureVirtualCallStatus);
}

} // namespace

#if defined(_MSC_VER)
extern "C" int __cdecl _purecall() {
    endOnPureVirtualCall();
}
#else
extern "C" [[noreturn]] void __cxa_pure_virtual() noexcept {
    endOnPureVirtualCall();
}
#endif

#endif
