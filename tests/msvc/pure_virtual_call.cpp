// A pure virtual call in a Microsoft-ABI program linked with the helper library as the SDK builds
// it from its sources with clang-cl (tests/msvc): the table slot of a pure virtual function names
// _purecall, which the helper's link option takes from the helper. Its line to the debug output
// is copied to standard output here, and the process must end with status 3 right after it.
//
// Freestanding, as the MSVC-ABI test programs are (tests/win32/msvc_host): the few kernel32
// functions it calls are declared below; the stand-in's runtime gives operator delete, which
// the classes' deleting destructors name.
#include "../win32/pure_virtual_hook.h"

extern "C" {
__declspec(dllimport) void* __stdcall AddVectoredExceptionHandler(
    unsigned long first, long(__stdcall* handler)(struct exceptionPointers* pointers));
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned code);
}

// EXCEPTION_RECORD and EXCEPTION_POINTERS, as far as they are read here.
struct exceptionRecord {
    unsigned long code;
    unsigned long flags;
    exceptionRecord* next;
    void* address;
    unsigned long parameterCount;
    unsigned long parameters[15];
};
struct exceptionPointers {
    exceptionRecord* record;
    void* context;
};

namespace {

constexpr unsigned long debugPrintException = 0x40010006; // DBG_PRINTEXCEPTION_C
constexpr long continueSearch = 0;
constexpr long continueExecution = -1;
constexpr unsigned long standardOutput = static_cast<unsigned long>(-11);

void writeOut(const char* text) {
    unsigned long length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    unsigned long written = 0;
    WriteFile(GetStdHandle(standardOutput), text, length, &written, nullptr);
}

// OutputDebugStringA raises DBG_PRINTEXCEPTION_C with the text and its length.
long __stdcall echoDebugOutput(exceptionPointers* pointers) {
    const exceptionRecord* record = pointers->record;
    if (record->code != debugPrintException || record->parameterCount < 2) {
        return continueSearch;
    }
    writeOut(reinterpret_cast<const char*>(record->parameters[1]));
    return continueExecution;
}

} // namespace

extern "C" int host_main() {
    AddVectoredExceptionHandler(1, echoDebugOutput);
    writeOut("calling a pure virtual function\n");
    {
        hooked_derived object; // its base's destructor makes the call as the block ends
    }
    writeOut("the call returned\n");
    ExitProcess(0);
}
