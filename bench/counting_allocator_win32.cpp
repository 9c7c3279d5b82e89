// The counting allocator of the Win32 build: msvcrt's heap underneath, reached through import
// table entries that this program rewrites in its own process (see counting_allocator.h).
#include "counting_allocator.h"

#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using malloc_fn = void*(__cdecl*)(std::size_t);
using calloc_fn = void*(__cdecl*)(std::size_t, std::size_t);
using realloc_fn = void*(__cdecl*)(void*, std::size_t);
using free_fn = void(__cdecl*)(void*);

// These stay null until startCountingAllocations fills them from msvcrt.dll. The counted functions
// call through them without a test, so all four must be set before the first import entry is
// redirected.
malloc_fn realMalloc;
calloc_fn realCalloc;
realloc_fn realRealloc;
free_fn realFree;

// The benchmarks run on one thread.
std::uint64_t allocations = 0;

// Callers arrive here through an import entry that they believe leads to msvcrt's malloc, so the
// signature and __cdecl must match that function exactly.
void* __cdecl countedMalloc(std::size_t size) {
    void* block = realMalloc(size);
    if (block != nullptr) {
        ++allocations;
    }
    return block;
}

void* __cdecl countedCalloc(std::size_t count, std::size_t size) {
    void* block = realCalloc(count, size);
    if (block != nullptr) {
        ++allocations;
    }
    return block;
}

void* __cdecl countedRealloc(void* block, std::size_t size) {
    void* moved = realRealloc(block, size);
    // A null block with a size counts like a malloc. A failed call is not counted, and neither is
    // size 0, which asks for the block to be freed.
    if (moved != nullptr && size != 0) {
        ++allocations;
    }
    return moved;
}

// Adds nothing to the count, but its redirected entry adds to the total that redirectImports
// returns.
void __cdecl countedFree(void* block) {
    realFree(block);
}

// A function that module exports, as the type it has (GetProcAddress knows no types).
template <typename Function> Function exported(HMODULE module, const char* name) {
    Function function;
    const FARPROC address = GetProcAddress(module, name);
    static_assert(sizeof function == sizeof address, "function pointers of one size");
    // Copying the bits avoids a cast between unrelated function pointer types. A name that is not
    // exported gives a null address, and so a null function for the caller to test.
    std::memcpy(&function, &address, sizeof function);
    return function;
}

void* replacementFor(const char* name) {
    if (std::strcmp(name, "malloc") == 0) {
        return reinterpret_cast<void*>(countedMalloc);
    }
    if (std::strcmp(name, "calloc") == 0) {
        return reinterpret_cast<void*>(countedCalloc);
    }
    if (std::strcmp(name, "realloc") == 0) {
        return reinterpret_cast<void*>(countedRealloc);
    }
    if (std::strcmp(name, "free") == 0) {
        return reinterpret_cast<void*>(countedFree);
    }
    return nullptr;
}

// Points module's imports of the allocator from msvcrt.dll at the counters; returns how many
// entries it rewrote.
int redirectImports(HMODULE module) {
    // A module handle is the address where the image is mapped, and the offsets in its headers are
    // relative to that address.
    auto* const base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) {
        return 0;
    }
    int rewritten = 0;
    // The descriptor array carries no count; an entry with a zero Name ends it.
    for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         import->Name != 0; ++import) {
        // Module names compare without regard to case. Without OriginalFirstThunk there is no
        // separate name table to read, because the loader has overwritten the FirstThunk entries
        // with addresses.
        if (lstrcmpiA(reinterpret_cast<const char*>(base + import->Name), "msvcrt.dll") != 0 ||
            import->OriginalFirstThunk == 0) {
            continue;
        }
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
        auto* entries = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        // The two arrays run in parallel: names still identifies the function whose loaded address
        // sits in entries, so both must advance together, also past skipped imports.
        for (; names->u1.AddressOfData != 0; ++names, ++entries) {
            // An import by ordinal has no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            void* replacement = replacementFor(reinterpret_cast<const char*>(byName->Name));
            if (replacement == nullptr) {
                continue;
            }
            DWORD protection;
            // The import table may be read-only once the module is loaded, so the entry is made
            // writable for the store and then given back its former protection.
            VirtualProtect(&entries->u1.Function, sizeof entries->u1.Function, PAGE_READWRITE,
                           &protection);
            entries->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&entries->u1.Function, sizeof entries->u1.Function, protection,
                           &protection);
            ++rewritten;
        }
    }
    return rewritten;
}

} // namespace

namespace kova_bench {

void startCountingAllocations() {
    HMODULE runtime = GetModuleHandleA("msvcrt.dll");
    HMODULE strings = GetModuleHandleA("kova_string.dll");
    if (runtime != nullptr) {
        // GetProcAddress reads the export table, not the import entries rewritten below, so the
        // counters reach msvcrt's functions and not themselves.
        realMalloc = exported<malloc_fn>(runtime, "malloc");
        realCalloc = exported<calloc_fn>(runtime, "calloc");
        realRealloc = exported<realloc_fn>(runtime, "realloc");
        realFree = exported<free_fn>(runtime, "free");
    }
    // A missing msvcrt.dll leaves all four pointers null, so this test covers it as well as a
    // missing export. It must come before any redirection.
    if (realMalloc == nullptr || realCalloc == nullptr || realRealloc == nullptr ||
        realFree == nullptr || strings == nullptr) {
        std::fprintf(stderr, "kova-bench: msvcrt.dll or kova_string.dll is not loaded\n");
        std::exit(2);
    }
    // Both modules must take malloc and free from msvcrt.dll, or their allocations go uncounted.
    const int own = redirectImports(GetModuleHandleA(nullptr));
    const int library = redirectImports(strings);
    // Two entries are the least accepted, as from a module that imports just malloc and free.
    if (own < 2 || library < 2) {
        std::fprintf(stderr,
                     "kova-bench: allocations cannot be counted (kova-bench.exe: %d, "
                     "kova_string.dll: %d import entries of msvcrt's allocator)\n",
                     own, library);
        std::exit(2);
    }
}

// The count is not reset, so the cost of a stretch of code is the difference between two readings.
std::uint64_t allocationCount() {
    return allocations;
}

} // namespace kova_bench
