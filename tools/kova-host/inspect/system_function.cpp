// Loading a function of a system DLL from the system folder.
#include "inspect/system_function.h"

namespace kova_host {

FARPROC systemFunction(const char* dll, const char* name) {
    const HMODULE library = LoadLibraryExA(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return library == nullptr ? nullptr : GetProcAddress(library, name);
}

} // namespace kova_host
