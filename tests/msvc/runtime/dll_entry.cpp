// The entry point of every DLL the stand-in toolchain links, in place of the C runtime's: it
// runs the module's static initialisers when the module is loaded, and the functions atexit
// registered when it is unloaded.
//
// The compiler puts a pointer to each initialiser in a section .CRT$XCU; the linker sorts the
// sections .CRT$XC* by name, so the two markers below bound them all.
typedef void(__cdecl* initialiser)();

#pragma section(".CRT$XCA", read)
#pragma section(".CRT$XCZ", read)
extern "C" __declspec(allocate(".CRT$XCA")) const initialiser kovaFirstInitialiser = nullptr;
extern "C" __declspec(allocate(".CRT$XCZ")) const initialiser kovaLastInitialiser = nullptr;

namespace {

constexpr unsigned long processAttach = 1;
constexpr unsigned long processDetach = 0;

// Room for the exit functions of one module; atexit refuses any beyond.
constexpr int exitRoom = 32;
initialiser exitFunctions[exitRoom];
int exitCount = 0;

} // namespace

// A static object's destructor, registered by its initialiser: run when the module is unloaded.
extern "C" int __cdecl atexit(initialiser function) {
    if (exitCount == exitRoom) {
        return -1;
    }
    exitFunctions[exitCount++] = function;
    return 0;
}

extern "C" int __stdcall _DllMainCRTStartup(void*, unsigned long reason, void*) {
    if (reason == processAttach) {
        for (const initialiser* p = &kovaFirstInitialiser + 1; p < &kovaLastInitialiser; ++p) {
            if (*p != nullptr) {
                (*p)();
            }
        }
    } else if (reason == processDetach) {
        while (exitCount > 0) {
            exitFunctions[--exitCount]();
        }
    }
    return 1;
}
