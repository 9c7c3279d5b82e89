// A panel host built the way the facility's host is built: with the platform's usual C++ ABI
// (the MSVC one; compiled here by clang for i686-pc-windows-msvc). It loads a component module
// the way the host does, with LoadLibraryA and GetProcAddress, checks where the loader bound the
// module's imports, and drives components through whole lives (component_expectations.h), then
// destroys each with a plain delete through the interface.
//
//   msvc_abi_host [--foreign LIBRARY] [MODULE]
//
// MODULE defaults to the component's file name, found beside the host. With --foreign the host
// first loads LIBRARY, its own string library (normally a kova_string.dll of another maker in
// the host's folder), and keeps calling into it for every command the component sends and
// after the component is gone, as a facility's host does.
//
// It prints one line per failed check and a closing "N passed, N failed" line, and exits with 1
// when anything failed, 2 for a bad command line.
#include "component_expectations.h"
#include "foreign_library.h"
#include "import_binding.h"
#include "msvc_runtime.h"
#include "test_host.h"

namespace {

constexpr int rounds = 2; // the first life's deletion must leave the module's heap sound

[[noreturn]] void finish() {
    say("msvc_abi_host: %d passed, %d failed", checksPassed(), checksFailed());
    ExitProcess(checksFailed() == 0 ? 0 : 1);
}

void runModule(const char* path) {
    void* module = LoadLibraryA(path);
    if (module == nullptr) {
        // Windows refuses a module with an import it cannot resolve: error 127.
        say("FAIL: LoadLibraryA(%s) failed with error %lu", path, GetLastError());
        check(false, "the host loads the module");
        return;
    }
    check(true, "the host loads the module");
    // Under Wine an unresolved import is a stub that aborts on its first call: the lives are
    // run only when every import of the module's own neighbours is bound to them.
    const int wrong = checkImportsBoundBeside(module);
    check(wrong == 0, "the module's imports of the DLLs beside it are bound to those files");
    if (wrong == 0) {
        auto entry = reinterpret_cast<load_kova_client_script_fn>(
            GetProcAddress(module, "load_kova_client_script"));
        check(entry != nullptr, "GetProcAddress finds load_kova_client_script by its plain name");
        for (int round = 1; entry != nullptr && round <= rounds; ++round) {
            runComponentLife(entry, round);
        }
    }
    check(FreeLibrary(module) != 0, "FreeLibrary");
}

} // namespace

extern "C" int __cdecl host_main() {
    int argc = 0;
    char** argv = nullptr;
    char** env = nullptr;
    int startInfo = 0;
    if (__getmainargs(&argc, &argv, &env, 0, &startInfo) != 0) {
        ExitProcess(2);
    }
    const char* foreign = nullptr;
    const char* module = componentModuleName;
    int modules = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--foreign") == 0 && i + 1 < argc) {
            foreign = argv[++i];
        } else if (argv[i][0] != '-' && modules++ == 0) {
            module = argv[i];
        } else {
            say("usage: msvc_abi_host [--foreign LIBRARY] [MODULE]");
            ExitProcess(2);
        }
    }

    if (foreign != nullptr) {
        if (!loadForeignLibrary(foreign)) {
            finish();
        }
        TestHost::onCommand = useForeignLibrary;
    }
    runModule(module);
    if (foreign != nullptr) {
        finishForeignLibrary();
    }
    finish();
}
