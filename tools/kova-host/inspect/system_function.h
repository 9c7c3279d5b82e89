// A function of one of the system's own DLLs, loaded when first asked for and from the system
// folder alone: no DLL of that name beside kova-host or in the current folder can stand in for
// the system's, and kova-host's other commands never load it. Windows builds only.
#pragma once

#include <windows.h>

namespace kova_host {

// The function name of the system's dll, or null when either is not there. The DLL stays
// loaded.
FARPROC systemFunction(const char* dll, const char* name);

// The same as a pointer of the function's type.
template <typename Function> Function systemFunction(const char* dll, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(systemFunction(dll, name)));
}

} // namespace kova_host
