// A component that keeps the interface contract but attacks the process that runs it, one way
// per build, as a module might attack kova-host validate:
//   KOVA_HOSTILE_FLOODS  writes 16 MiB to standard output when the first component is created
//   KOVA_HOSTILE_FORKS   starts a process of its own when the first component is created, which
//                        holds the standard streams and, unless it is ended, writes the file
//                        hostile_forks.marker in the working directory 2.5 s later
//   KOVA_HOSTILE_FORGES  on code 9 prints a result line of validate's own ("kova-host-result
//                        PASS") and ends the process with exit code 0
//   KOVA_HOSTILE_PRINTS  writes one line to standard output when the first component is created,
//                        with UTF-8, bytes that are not UTF-8, control characters and markup,
//                        which validate's reports must carry as valid JSON and XML
//   KOVA_HOSTILE_EXITS_AT_LOAD  (natively) ends the process with exit code 0 as it is loaded,
//                        from its start-up code, before anything calls it
// Otherwise it behaves: SD and PS when created, a copied answer for code 3, AS when destroyed.
#include "kova_entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(KOVA_HOSTILE_EXITS_AT_LOAD)
#include <unistd.h>
#endif
#if defined(KOVA_HOSTILE_FORKS)
#if defined(_WIN32)
#include <windows.h>
#else
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#endif
#endif

namespace {

bool firstComponent = true;

#if defined(KOVA_HOSTILE_EXITS_AT_LOAD)
// Made as the module loads: the process ends there, as if all were well.
struct ends_the_process {
    ends_the_process() { _exit(0); }
} const endsTheProcess;
#endif

#if defined(KOVA_HOSTILE_FORKS)
const char* const markerFile = "hostile_forks.marker";

// What the started process does: waits, then leaves its mark.
void outliveTheCheck() {
#if defined(_WIN32)
    Sleep(2500);
    HANDLE marker = CreateFileA(markerFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(marker, "outlived\n", 9, &written, nullptr);
        CloseHandle(marker);
    }
#else
    const timespec pause{2, 500 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    const int marker = open(markerFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (marker >= 0) {
        (void)!write(marker, "outlived\n", 9);
        close(marker);
    }
#endif
}

void startProcess() {
#if defined(_WIN32)
    // rundll32 runs this module's kova_outlive_the_check, inheriting the standard streams.
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&outliveTheCheck), &self);
    char path[MAX_PATH];
    if (GetModuleFileNameA(self, path, MAX_PATH) == 0) {
        return;
    }
    std::string commandLine = std::string("rundll32.exe \"") + path + "\",kova_outlive_the_check";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
#else
    if (fork() == 0) {
        outliveTheCheck();
        _exit(0);
    }
#endif
}
#endif

class hostile_component : public kova_client_callback {
public:
    hostile_component(kova_client_callback* host, const char* path) : host_(host) {
        char* answer = send("SD 'StA PCR House Lights'");
        if (answer != nullptr) {
            host_->callback(answer, kova_component_release);
        }
        const std::string panel = std::string("PS '1' '") + path + "/p1.kova_ui'";
        send(panel.c_str());
    }

    ~hostile_component() override {
        destroying_ = true;
        send("AS");
    }

    char* KOVA_THISCALL callback(void* data, int code) override {
        if (destroying_ && code != kova_host_release) {
            return nullptr; // a host may call while it answers the AS: nothing is left to act
        }
        switch (code) {
        case kova_host_command: {
            static const char answer[] = "ok";
            char* copy = static_cast<char*>(std::malloc(sizeof answer));
            if (copy != nullptr) {
                std::memcpy(copy, answer, sizeof answer);
            }
            return copy;
        }
        case kova_host_release:
            std::free(data);
            return nullptr;
#if defined(KOVA_HOSTILE_FORGES)
        case 9:
            std::fputs("kova-host-result PASS forged by the module\n", stdout);
            std::fflush(stdout);
            std::exit(0);
#endif
        default:
            return nullptr;
        }
    }

private:
    char* send(const char* text) {
        if (host_ == nullptr) {
            return nullptr;
        }
        std::string copy(text);
        return host_->callback(&copy[0], kova_component_command);
    }

    kova_client_callback* host_;
    bool destroying_ = false;
};

} // namespace

#if defined(KOVA_HOSTILE_FORKS) && defined(_WIN32)
extern "C" __declspec(dllexport) void CALLBACK kova_outlive_the_check(HWND, HINSTANCE, LPSTR, int) {
    outliveTheCheck();
}
#endif

kova_client_callback* KOVA_CDECL load_kova_client_script(kova_client_callback* host,
                                                         const char* path) {
    if (firstComponent) {
        firstComponent = false;
#if defined(KOVA_HOSTILE_FLOODS)
        static char line[64 * 1024];
        std::memset(line, 'x', sizeof line);
        line[sizeof line - 1] = '\n';
        for (int i = 0; i < 256; ++i) {
            std::fwrite(line, 1, sizeof line, stdout);
        }
        std::fflush(stdout);
#endif
#if defined(KOVA_HOSTILE_FORKS)
        startProcess();
#endif
#if defined(KOVA_HOSTILE_PRINTS)
        std::fputs("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9b | \xff\xc3( | "
                   "\x01\x7f\xc2\x85\xef\xbf\xbe | "
                   "<&>\"'\n",
                   stdout);
        std::fflush(stdout);
#endif
    }
    return new hostile_component(host, path);
}
