// malloc, calloc, realloc and free of every module the stand-in toolchain links, over a heap of
// the module's own, so that the rule of a static C runtime (/MT) is enforced: a block goes back
// to the module whose runtime gave it. A real MSVC build is less strict: each module's runtime
// takes from the one process heap (since Visual Studio 2012), and only the debug runtime (/MTd),
// with a debug heap of its own in each module, may notice a block of another module's.
// msvc_host's import library would hand every module the one heap of msvcrt.dll, where such a
// block goes unnoticed too. Here a free (or realloc) of it ends the process with one line on the
// debug output and status 0x4B48 ("KH").
//
// The compiler calls these through the import entries that Wine's headers declare them with
// (__declspec(dllimport)), so the entries are defined here, before the import library could
// give msvcrt.dll's.
typedef unsigned int size_t;

extern "C" {
__declspec(dllimport) void* __stdcall HeapCreate(unsigned long options, size_t initial,
                                                 size_t maximum);
__declspec(dllimport) void* __stdcall HeapAlloc(void* heap, unsigned long flags, size_t size);
__declspec(dllimport) void* __stdcall HeapReAlloc(void* heap, unsigned long flags, void* block,
                                                  size_t size);
__declspec(dllimport) int __stdcall HeapFree(void* heap, unsigned long flags, void* block);
__declspec(dllimport) int __stdcall HeapValidate(void* heap, unsigned long flags,
                                                 const void* block);
__declspec(dllimport) void __stdcall OutputDebugStringA(const char* text);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned code);
}

namespace {

constexpr unsigned long zeroMemory = 0x8;
constexpr unsigned foreignBlockStatus = 0x4B48;

// Made on first use: nothing orders the static initialisers of a module's objects.
void* moduleHeap() {
    static void* heap = nullptr;
    if (heap == nullptr) {
        heap = HeapCreate(0, 0, 0);
    }
    return heap;
}

// Ends the process unless block belongs to this module's heap.
void checkOwn(const void* block, const char* operation) {
    if (HeapValidate(moduleHeap(), 0, block) == 0) {
        OutputDebugStringA(operation);
        OutputDebugStringA(": a block this module did not allocate; ending the process\n");
        ExitProcess(foreignBlockStatus);
    }
}

void* __cdecl moduleMalloc(size_t size) {
    return HeapAlloc(moduleHeap(), 0, size != 0 ? size : 1);
}

void* __cdecl moduleCalloc(size_t count, size_t size) {
    if (size != 0 && count > static_cast<size_t>(-1) / size) {
        return nullptr;
    }
    const size_t total = count * size;
    return HeapAlloc(moduleHeap(), zeroMemory, total != 0 ? total : 1);
}

void* __cdecl moduleRealloc(void* block, size_t size) {
    if (block == nullptr) {
        return moduleMalloc(size);
    }
    checkOwn(block, "realloc");
    return HeapReAlloc(moduleHeap(), 0, block, size != 0 ? size : 1);
}

void __cdecl moduleFree(void* block) {
    if (block != nullptr) {
        checkOwn(block, "free");
        HeapFree(moduleHeap(), 0, block);
    }
}

} // namespace

// The import entries: __imp__malloc and so on, as the linker names them.
extern "C" void* (*const _imp__malloc)(size_t) = moduleMalloc;
extern "C" void* (*const _imp__calloc)(size_t, size_t) = moduleCalloc;
extern "C" void* (*const _imp__realloc)(void*, size_t) = moduleRealloc;
extern "C" void (*const _imp__free)(void*) = moduleFree;
