// A panel host built the way the facility's host is built: with the platform's usual C++ ABI
// (the MSVC one; compiled here by clang for i686-pc-windows-msvc). It loads Corvane.dll the way
// the host does, with LoadLibraryA and GetProcAddress, drives one component through a whole
// life and checks every text that crosses, then destroys it with a plain delete through the
// interface. It prints one line per failed check and a closing "N passed, N failed" line, and
// exits with 1 when anything failed.
//
// Freestanding: there are no MSVC headers or runtime here, so the few kernel32 and msvcrt
// functions it needs are declared below and come from import libraries made from kernel32.def
// and msvcrt.def. Nothing here needs static initialisation, which no runtime would run.

typedef unsigned int size_t;
typedef char* va_list;

extern "C" {
__declspec(dllimport) void* __stdcall LoadLibraryA(const char* name);
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) int __stdcall FreeLibrary(void* module);
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned code);

__declspec(dllimport) int __cdecl _vsnprintf(char* out, size_t size, const char* format,
                                             va_list args);
__declspec(dllimport) void* __cdecl malloc(size_t size);
__declspec(dllimport) void __cdecl free(void* block);
__declspec(dllimport) void* __cdecl memcpy(void* to, const void* from, size_t size);
__declspec(dllimport) void* __cdecl memset(void* to, int value, size_t size);
__declspec(dllimport) int __cdecl strcmp(const char* a, const char* b);
__declspec(dllimport) size_t __cdecl strlen(const char* text);
}

// What the compiler's output refers to without a runtime.
void operator delete(void* block) noexcept {
    free(block);
}
void operator delete(void* block, size_t) noexcept {
    free(block);
}
extern "C" int __cdecl _purecall() {
    ExitProcess(3);
}

// The interface as the host's compiler sees it. In this ABI its table has two slots, both
// called with __thiscall: slot 0 the scalar deleting destructor (flags word; bit 0 frees the
// object; returns this), slot 1 callback. A component built with GCC from a plain
// virtual-destructor interface would look for callback in slot 2, past the end of this table:
// this host then crashes on the component's first command (its first SD, still inside
// load_kova_client_script), executing whatever lies behind the table.
class kova_client_callback {
public:
    virtual ~kova_client_callback() {}
    virtual char* callback(void* data, int code) = 0;
};

// The records the host hands a component, in the host's layout.
struct parsedMessage {
    const char* command;
    const char* sub[32];
    const char* value;
    int subCount;
    bool hasValue;
    char* buffer;
};
struct buttonRecord {
    const void* reserved0;
    const void* reserved1;
    const char* panel;
    const char* id;
    const parsedMessage* message;
};
static_assert(sizeof(void*) == 4, "a 32-bit host");
static_assert(__builtin_offsetof(parsedMessage, value) == 132, "parsedMessage layout");
static_assert(__builtin_offsetof(parsedMessage, subCount) == 136, "parsedMessage layout");
static_assert(__builtin_offsetof(parsedMessage, hasValue) == 140, "parsedMessage layout");
static_assert(__builtin_offsetof(parsedMessage, buffer) == 144, "parsedMessage layout");
static_assert(sizeof(parsedMessage) == 148, "parsedMessage layout");
static_assert(__builtin_offsetof(buttonRecord, panel) == 8, "buttonRecord layout");
static_assert(__builtin_offsetof(buttonRecord, id) == 12, "buttonRecord layout");
static_assert(__builtin_offsetof(buttonRecord, message) == 16, "buttonRecord layout");
static_assert(sizeof(buttonRecord) == 20, "buttonRecord layout");

typedef kova_client_callback*(__cdecl* load_kova_client_script_fn)(kova_client_callback* host,
                                                                   const char* path);

namespace {

int passed = 0;
int failed = 0;

void write(const char* text) {
    unsigned long written = 0;
    WriteFile(GetStdHandle(static_cast<unsigned long>(-11)), text, strlen(text), &written, nullptr);
}

void say(const char* format, ...) {
    char line[512];
    va_list args;
    __builtin_va_start(args, format);
    const int length = _vsnprintf(line, sizeof line - 2, format, args);
    __builtin_va_end(args);
    line[length < 0 ? sizeof line - 3 : length] = 0;
    write(line);
    write("\n");
}

void check(bool ok, const char* what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        say("FAIL: %s", what);
    }
}

void checkText(const char* actual, const char* expected, const char* what) {
    const bool same = actual != nullptr && expected != nullptr ? strcmp(actual, expected) == 0
                                                               : actual == expected;
    if (!same) {
        say("FAIL: %s: got [%s], expected [%s]", what, actual ? actual : "(null)",
            expected ? expected : "(null)");
    }
    check(same, what);
}

char* copyText(const char* text) {
    const size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(size));
    memcpy(copy, text, size);
    return copy;
}

// Everything the component sends: commands as they stand, texts handed back as "back:" and
// the text. Texts the component sends are valid only during the call, so they are copied.
constexpr int maxEntries = 48;
constexpr int entryLength = 96;
char journal[maxEntries][entryLength];

// The recording host. It answers each SD from a table with a fresh allocation, which the
// component must hand back with code 5 before its next command; the PS answer is a text of
// its own that must never come back.
class TestHost : public kova_client_callback {
public:
    int entries = 0;
    char* outstanding = nullptr; // the SD answer not yet handed back
    int strayHandBacks = 0;      // code 5 with a text the host does not expect back
    int otherCodes = 0;

    ~TestHost() override {}

    char* callback(void* data, int code) override {
        const char* text = static_cast<const char*>(data);
        if (code == 5) {
            record("back:", text);
            if (data == nullptr || data != outstanding) {
                ++strayHandBacks;
                return nullptr;
            }
            free(outstanding);
            outstanding = nullptr;
            return nullptr;
        }
        if (code != 0 || text == nullptr) {
            ++otherCodes;
            return nullptr;
        }
        record("", text);
        if (outstanding != nullptr) {
            ++strayHandBacks; // a new command before the last answer came back
        }
        static const char* const lookups[][2] = {
            {"SD 'StA PCR House Lights'", "12 3"},
            {"SD 'StA PCR Prod Lights'", "12 4"},
            {"SD 'StA SCR House Lights'", "12 5"},
            {"SD 'StA SCR Prod Lights'", "12 6"},
        };
        for (const auto& lookup : lookups) {
            if (strcmp(text, lookup[0]) == 0) {
                outstanding = copyText(lookup[1]);
                return outstanding;
            }
        }
        if (text[0] == 'P' && text[1] == 'S') {
            return panelShown;
        }
        return nullptr;
    }

    // Checks the traffic since the last call of expect and clears the journal.
    void expect(const char* const* lines, int count, const char* what) {
        bool same = entries == count;
        for (int i = 0; same && i < count; ++i) {
            same = strcmp(journal[i], lines[i]) == 0;
        }
        if (!same) {
            say("FAIL: %s: the host saw %d texts:", what, entries);
            for (int i = 0; i < entries; ++i) {
                say("    %s", journal[i]);
            }
            say("  expected %d:", count);
            for (int i = 0; i < count; ++i) {
                say("    %s", lines[i]);
            }
        }
        check(same, what);
        entries = 0;
    }
    void expectNothing(const char* what) { expect(nullptr, 0, what); }

private:
    void record(const char* prefix, const char* text) {
        if (entries == maxEntries) {
            return;
        }
        char* entry = journal[entries++];
        const size_t prefixLength = strlen(prefix);
        memcpy(entry, prefix, prefixLength);
        size_t length = text ? strlen(text) : 6;
        if (prefixLength + length >= entryLength) {
            length = entryLength - 1 - prefixLength;
        }
        memcpy(entry + prefixLength, text ? text : "(null)", length);
        entry[prefixLength + length] = 0;
    }

    char panelShown[3] = {'o', 'k', 0};
};

// Calls the entry point the way the host does, and returns how far the stack pointer moved
// across the call: a __cdecl function leaves its two arguments (8 bytes) for the caller to pop.
kova_client_callback* create(load_kova_client_script_fn entry, kova_client_callback* host,
                             const char* path, int* stackLeft) {
    kova_client_callback* result;
    int left;
    const char* pathArgument = path;
    __asm__ volatile("movl %%esp, %%esi\n\t"
                     "pushl %%edx\n\t"
                     "pushl %%edi\n\t"
                     "calll *%%ebx\n\t"
                     "movl %%esi, %%ecx\n\t"
                     "subl %%esp, %%ecx\n\t"
                     "movl %%esi, %%esp\n\t"
                     : "=a"(result), "=c"(left), "+d"(pathArgument)
                     : "b"(entry), "D"(host)
                     : "esi", "memory", "cc");
    *stackLeft = left;
    return result;
}

void pressButton(kova_client_callback* component, const char* panel, const char* id) {
    // The host's own record of the control's message; the lights component does not read it.
    char text[] = "press";
    parsedMessage message;
    memset(&message, 0, sizeof message);
    message.command = text;
    message.value = text + 5;
    for (const char*& sub : message.sub) {
        sub = text + 5;
    }
    message.buffer = text;
    buttonRecord record = {nullptr, nullptr, panel, id, &message};
    char* result = component->callback(&record, 2);
    check(result == nullptr, "a button returns null");
}

// Sends a property command; its answer must be the expected text (null for none), and goes
// back to the component with code 5.
void property(kova_client_callback* component, const char* command, const char* expected) {
    char text[64];
    memcpy(text, command, strlen(command) + 1);
    char* answer = component->callback(text, 3);
    checkText(answer, expected, command);
    if (answer != nullptr) {
        check(component->callback(answer, 5) == nullptr, "a hand-back returns null");
    }
}

void runOnce(load_kova_client_script_fn entry, int round) {
    say("round %d", round);
    TestHost host;

    int stackLeft = 0;
    kova_client_callback* component = create(entry, &host, "panels", &stackLeft);
    check(component != nullptr, "load_kova_client_script returns a component");
    check(stackLeft == 8, "load_kova_client_script is __cdecl (leaves its arguments)");
    if (component == nullptr) {
        return;
    }
    const char* const construction[] = {
        "SD 'StA PCR House Lights'",  "back:12 3", "SD 'StA PCR Prod Lights'", "back:12 4",
        "SD 'StA SCR House Lights'",  "back:12 5", "SD 'StA SCR Prod Lights'", "back:12 6",
        "PS '1' 'panels/p1.kova_ui'",
    };
    host.expect(construction, 9, "construction: four lookups, each answer handed back, then PS");
    check(host.outstanding == nullptr && host.strayHandBacks == 0,
          "every SD answer, and only those, handed back at once");

    static const char* const ids[] = {"SW1", "SW2", "SW3", "SW4", "SW5", "SW6", "SW7", "SW8"};
    for (const char* id : ids) {
        pressButton(component, "1", id);
    }
    const char* const switches[] = {
        "GS 12 3 1 0", "GS 12 3 0 0", "GS 12 4 1 0", "GS 12 4 0 0",
        "GS 12 5 1 0", "GS 12 5 0 0", "GS 12 6 1 0", "GS 12 6 0 0",
    };
    host.expect(switches, 8, "buttons SW1 to SW8 on panel 1 switch the four circuits");
    pressButton(component, "2", "SW3");
    pressButton(component, "1", "SW9");
    pressButton(component, "1", "XY1");
    host.expectNothing("buttons off panel 1 or outside SW1 to SW8 send nothing");

    property(component, "myParam=hello", nullptr);
    property(component, "return=myParam", "myParam=hello");
    property(component, "return=all", "myParam=hello");
    property(component, "instance=A", nullptr);
    property(component, "return=instance", nullptr);
    property(component, "_events", "notify=*");
    property(component, "_commands", "myParam=[value]");
    property(component, "colour=red", nullptr);
    check(component->callback(nullptr, 3) == nullptr, "a null property command answers null");
    check(component->callback(nullptr, 5) == nullptr, "a null hand-back is ignored");
    host.expectNothing("property commands send nothing to the host");

    component->callback(reinterpret_cast<void*>(5), 4);
    component->callback(reinterpret_cast<void*>(-7), 4);
    const char* const timers[] = {"ET 5", "ET -7"};
    host.expect(timers, 2, "each timer tick ends its timer");

    static const int ignored[] = {0, 1, 6, 7, 8, -1};
    for (int code : ignored) {
        check(component->callback(reinterpret_cast<void*>(1), code) == nullptr,
              "codes 0, 1, 6, 7 and others return null");
    }
    host.expectNothing("codes 0, 1, 6, 7 and others send nothing");

    // Slot 0 of the host's table, with bit 0 set: the component's destructors, then its memory.
    delete component;
    const char* const closing[] = {"AS"};
    host.expect(closing, 1, "delete through the interface: the helper's destructor sends AS");
    check(host.outstanding == nullptr && host.strayHandBacks == 0 && host.otherCodes == 0,
          "no stray hand-backs or codes over the whole life");
}

} // namespace

extern "C" int __cdecl host_main() {
    void* module = LoadLibraryA("Corvane.dll");
    check(module != nullptr, "LoadLibraryA(Corvane.dll) beside the host, with kova_string.dll");
    if (module != nullptr) {
        auto entry = reinterpret_cast<load_kova_client_script_fn>(
            GetProcAddress(module, "load_kova_client_script"));
        check(entry != nullptr, "GetProcAddress finds load_kova_client_script by its plain name");
        if (entry != nullptr) {
            // Twice over: the first component's deletion must leave the DLL's heap sound.
            runOnce(entry, 1);
            runOnce(entry, 2);
        }
        check(FreeLibrary(module) != 0, "FreeLibrary");
    }
    say("msvc_abi_host: %d passed, %d failed", passed, failed);
    ExitProcess(failed == 0 ? 0 : 1);
}
