// Reads a loaded module's import directory in memory (the PE image layout of winnt.h, declared
// here for a freestanding program) and finds the module that holds each bound address.
#include "import_binding.h"

#include "msvc_runtime.h"

namespace {

constexpr unsigned long fromAddress = 4;       // GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
constexpr unsigned long unchangedRefcount = 2; // GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT
constexpr unsigned pathSize = 1024;

// IMAGE_IMPORT_DESCRIPTOR
struct import_descriptor {
    unsigned originalFirstThunk; // the names, as RVAs of IMAGE_IMPORT_BY_NAME
    unsigned timeDateStamp;
    unsigned forwarderChain;
    unsigned name;
    unsigned firstThunk; // the import address table
};

template <typename T> const T* at(const unsigned char* base, unsigned rva) {
    return reinterpret_cast<const T*>(base + rva);
}

// The part of path up to and including its last separator.
size_t folderLength(const char* path) {
    size_t length = 0;
    for (size_t i = 0; path[i] != 0; ++i) {
        if (path[i] == '\\' || path[i] == '/') {
            length = i + 1;
        }
    }
    return length;
}

// Checks the functions of one imported DLL, beside as the path of the file beside the module.
int checkDescriptor(const unsigned char* base, const import_descriptor& entry, const char* beside,
                    const char* moduleName) {
    const char* dll = at<char>(base, entry.name);
    const unsigned* names = at<unsigned>(
        base, entry.originalFirstThunk != 0 ? entry.originalFirstThunk : entry.firstThunk);
    void* const* bound = at<void*>(base, entry.firstThunk);
    int wrong = 0;
    int total = 0;
    for (; names[total] != 0; ++total) {
        char name[32];
        const char* importName = name;
        if (names[total] & 0x80000000u) {
            format(name, sizeof name, "#%u", names[total] & 0xFFFFu);
        } else {
            importName = at<char>(base, names[total]) + 2; // after the hint
        }
        void* holder = nullptr;
        char holderPath[pathSize];
        if (!GetModuleHandleExA(fromAddress | unchangedRefcount, bound[total], &holder)) {
            say("  %s of %s is bound to no module: a stub of the loader", importName, dll);
            ++wrong;
            continue;
        }
        const unsigned long length = GetModuleFileNameA(holder, holderPath, pathSize);
        if (length == 0 || length >= pathSize || _stricmp(holderPath, beside) != 0) {
            say("  %s of %s is bound into %s", importName, dll, length ? holderPath : "?");
            ++wrong;
        }
    }
    if (wrong != 0) {
        say("FAIL: %d of the %d functions %s imports from %s are not bound to %s", wrong, total,
            moduleName, dll, beside);
    }
    return wrong;
}

} // namespace

int checkImportsBoundBeside(void* module) {
    char path[pathSize];
    const unsigned long length = GetModuleFileNameA(module, path, pathSize);
    if (length == 0 || length >= pathSize) {
        say("FAIL: GetModuleFileNameA of the module failed");
        return 1;
    }
    const size_t folder = folderLength(path);
    const char* moduleName = path + folder;

    const unsigned char* base = static_cast<const unsigned char*>(module);
    const unsigned peOffset = *at<unsigned>(base, 0x3C); // IMAGE_DOS_HEADER::e_lfanew
    const unsigned optional = peOffset + 4 + 20;         // after "PE\0\0", IMAGE_FILE_HEADER
    const unsigned importRva = *at<unsigned>(base, optional + 104); // DataDirectory[1]
    if (*at<unsigned>(base, peOffset) != 0x4550 || *at<unsigned short>(base, optional) != 0x10B) {
        say("FAIL: %s is no 32-bit PE image in memory", moduleName);
        return 1;
    }
    int wrong = 0;
    for (const import_descriptor* entry = at<import_descriptor>(base, importRva);
         importRva != 0 && entry->name != 0; ++entry) {
        char beside[pathSize];
        const char* dll = at<char>(base, entry->name);
        const size_t dllLength = strlen(dll);
        if (folder + dllLength >= pathSize) {
            continue;
        }
        memcpy(beside, path, folder);
        memcpy(beside + folder, dll, dllLength + 1);
        if (GetFileAttributesA(beside) == 0xFFFFFFFFu) {
            continue; // not one of the module's own neighbours: a system DLL
        }
        wrong += checkDescriptor(base, *entry, beside, moduleName);
    }
    return wrong;
}
