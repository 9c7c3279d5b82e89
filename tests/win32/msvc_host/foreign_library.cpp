// The host's calls into its own string library, through GetProcAddress and __thiscall.
#include "foreign_library.h"

#include "../../foreign_string/kova_string.h"
#include "msvc_runtime.h"

namespace {

// These types must match the exported members' real signatures and calling convention, since the
// cast in find checks nothing. With __thiscall the object's address travels in ecx and the callee
// pops the other arguments.
typedef void(__thiscall* construct_fn)(void* self, const char* text);
typedef void(__thiscall* destroy_fn)(void* self);
typedef void*(__thiscall* append_fn)(void* self, const char* text);
typedef unsigned(__thiscall* length_fn)(const void* self);
typedef const char*(__thiscall* text_fn)(const void* self);

// These stay null until loadForeignLibrary fills them, and the two functions after it call through
// them without a test, so they may run only once it has returned true.
construct_fn construct = nullptr;
destroy_fn destroy = nullptr;
append_fn append = nullptr;
length_fn length = nullptr;
text_fn text = nullptr;

// The host's long-lived text: "host" and one '.' per use, as far as it fits.
alignas(kova_string) char kept[sizeof(kova_string)];
unsigned uses = 0;
constexpr unsigned keptCapacity = 63;

template <typename T> bool find(void* library, const char* name, T& function) {
    // The caller's pointer is overwritten even on failure, so a name that isn't found leaves it
    // null.
    function = reinterpret_cast<T>(GetProcAddress(library, name));
    if (function == nullptr) {
        say("FAIL: the host's kova_string.dll does not export %s", name);
    }
    return function != nullptr;
}

} // namespace

bool loadForeignLibrary(const char* path) {
    void* library = LoadLibraryA(path);
    if (library == nullptr) {
        say("FAIL: LoadLibraryA(%s) failed with error %lu", path, GetLastError());
        check(false, "the host loads its own kova_string.dll");
        return false;
    }
    // Every member looked up, so that each missing one is reported.
    const int found = find(library, FOREIGN_STRING_CONSTRUCT, construct) +
                      find(library, FOREIGN_STRING_DESTROY, destroy) +
                      find(library, FOREIGN_STRING_APPEND, append) +
                      find(library, FOREIGN_STRING_LENGTH, length) +
                      find(library, FOREIGN_STRING_TEXT, text);
    // Each successful find adds 1 to the sum, so 5 means that all the pointers are set and
    // construct can be called.
    check(found == 5, "the host's kova_string.dll has the members the host uses");
    if (found != 5) {
        return false;
    }
    // kept is raw storage, so the object begins with this call and lasts until
    // finishForeignLibrary destroys it.
    construct(kept, "host");
    checkText(text(kept), "host", "the host's own library holds the host's text");
    return true;
}

void useForeignLibrary(const char* command) {
    alignas(kova_string) char fresh[sizeof(kova_string)];
    construct(fresh, command);
    // A longer command is expected back cut to its first 63 characters: one of 70 must give length
    // 63, one of 10 gives 10.
    const size_t expected = strlen(command) < keptCapacity ? strlen(command) : keptCapacity;
    // The lengths are compared first, so memcmp reads the library's text only when it holds that
    // many characters.
    const bool same = length(fresh) == expected && memcmp(text(fresh), command, expected) == 0;
    destroy(fresh);
    if (!same) {
        say("FAIL: the host's own library does not give back [%s]", command);
    }
    check(same, "the host's own library answers the host while the component runs");
    // The mark is added whether or not the check passed, and uses rises with it, because
    // finishForeignLibrary works out the expected length from that count.
    append(kept, ".");
    ++uses;
}

void finishForeignLibrary() {
    // The 4 is the length of "host": 10 uses give 14 characters, 59 give 63, and further uses
    // leave it at 63.
    const unsigned expected = 4 + uses < keptCapacity ? 4 + uses : keptCapacity;
    const char* held = text(kept);
    bool intact = length(kept) == expected && memcmp(held, "host", 4) == 0;
    for (unsigned i = 4; intact && i < expected; ++i) {
        intact = held[i] == '.';
    }
    if (!intact) {
        say("FAIL: the host's long-lived text reads [%s], expected host and %u marks", held, uses);
    }
    check(intact, "after the component, the host's own library still holds the host's text");
    say("the host's own library answered %u uses", uses);
    // held points to the text of this object, so the destruction comes after the last message that
    // prints it.
    destroy(kept);
}
