// Loading a component module the way a host does, on each platform.
#include "component_module.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

// Looked up by this exact name on both platforms, so a module that exports the function under a
// C++ mangled name is reported as having no such export.
const char* const entryPoint = "load_kova_client_script";

// Keeps the slash, so that a file name can be appended as it is: "bin/kova-host" gives "bin/", and
// a path without a slash gives an empty string.
std::string directoryOf(const std::string& path) {
    const std::string::size_type slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

// When the executable's path cannot be found the directory is empty, and the result is just file,
// relative to the working directory.
std::string kova_beside_executable(const std::string& file) {
    return directoryOf(kova_own_executable()) + file;
}

#if defined(_WIN32)

std::string kova_system_message(unsigned long code) {
    char text[512];
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
    // FormatMessageA returns 0 when it fails, which leaves message empty here and ends as "no
    // description" below.
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    // Line breaks inside the text become spaces one for one, so "\r\n" leaves two.
    for (char& c : message) {
        c = c == '\r' || c == '\n' ? ' ' : c;
    }
    return message.empty() ? std::string("no description") : message;
}

const char* kova_component_module_name() {
    return "Corvane.dll";
}

std::string kova_own_executable() {
    char buffer[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    // A length that fills the buffer means the path was cut short, so nothing is returned rather
    // than part of a path.
    if (length == 0 || length >= sizeof buffer) {
        return std::string();
    }
    return std::string(buffer, length);
}

load_kova_client_script_fn kova_load_component_module(const std::string& path, std::string& error) {
    // A full path lets the module's own directory be searched for the DLLs it imports
    // (kova_string.dll beside Corvane.dll).
    char full[MAX_PATH * 4];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    // GetFullPathNameA returns 0 on failure and the size it needs when full is too small; in both
    // cases the path is used as given.
    const std::string file = length > 0 && length < sizeof full ? std::string(full) : path;
    HMODULE module = LoadLibraryExA(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        // Taken before the message is built, since later calls may replace the thread's last
        // error.
        const DWORD code = GetLastError();
        error = "cannot load '" + path + "' (tried " + file + "): error " + std::to_string(code) +
                ", " + kova_system_message(code);
        return nullptr;
    }
    FARPROC symbol = GetProcAddress(module, entryPoint);
    if (symbol == nullptr) {
        error = "'" + path + "' (" + file + ") loads, but it has no " + entryPoint + " export";
        return nullptr;
    }
    return reinterpret_cast<load_kova_client_script_fn>(reinterpret_cast<void (*)()>(symbol));
}

#else

namespace {

// The path from the working directory when it is relative.
std::string absolute(const std::string& path) {
    // Serves the error messages only; dlopen gets the path without this change. With the working
    // directory "/opt", "./Corvane.so" gives "/opt/Corvane.so".
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    char folder[4096];
    if (getcwd(folder, sizeof folder) == nullptr) {
        return path;
    }
    const std::string relative = path.compare(0, 2, "./") == 0 ? path.substr(2) : path;
    return std::string(folder) + "/" + relative;
}

} // namespace

const char* kova_component_module_name() {
    return "Corvane.so";
}

std::string kova_own_executable() {
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminating zero and cuts a long path without an error, so a length that
    // fills the buffer is taken as cut short.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return std::string();
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

load_kova_client_script_fn kova_load_component_module(const std::string& path, std::string& error) {
    // dlopen searches the library path for a bare name; a module is a file named here.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves the module's functions here, so a missing one is a load failure with a
    // reason instead of the end of the process at its first call. RTLD_LOCAL keeps the module's
    // symbols out of the lookups of libraries loaded later.
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* reason = dlerror();
        error = "cannot load '" + path + "' (tried " + absolute(file) +
                "): " + (reason != nullptr ? reason : "unknown error");
        return nullptr;
    }
    void* symbol = dlsym(module, entryPoint);
    if (symbol == nullptr) {
        error = "'" + path + "' (" + absolute(file) + ") loads, but it has no " + entryPoint +
                " export";
        return nullptr;
    }
    return reinterpret_cast<load_kova_client_script_fn>(symbol);
}

#endif
