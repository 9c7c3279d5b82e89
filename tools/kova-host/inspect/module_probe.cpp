// kova-module-probe: opens a module with dlopen the way a host does and reports what the dynamic
// loader bound. kova-host inspect runs it as a child process (elf_binding.cpp) and reads its
// report; it is a program of its own so that nothing but the C library is loaded before the
// module, as in a host that has loaded nothing of ours.
//
//   kova-module-probe --result-channel FD MODULE [--needed NAME]... [--preload FILE]...
//
// Each FILE is loaded first (RTLD_NOW | RTLD_GLOBAL), as the libraries a host is linked with.
// Then MODULE is opened with RTLD_NOW; when that fails, with RTLD_LAZY, which binds the same
// libraries without resolving functions. The report goes to descriptor FD, a channel of its own
// (child_process.h), so that what the module's start-up code prints cannot mix with it; one line
// per fact, each starting "kova-host-inspect ", with a backslash, a tab and a line end in a text
// (a file name, or the loader's message, which names the module's symbols) written \\, \t, \n:
//   preload-failed FILE<tab>REASON    now-failed REASON    lazy-failed REASON
//   bound NAME<tab>FILE               the object that answers to needed NAME after the open
//   loaded FILE                       every object in the process, at the end
//   end                               the last line: the report is whole
// Exit code 0, or 2 for a bad command line. The module's own start-up code runs here.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int channel = -1;

// A text for the report: nothing in it can end its field or its line.
std::string field(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out += c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : std::string(1, c);
    }
    return out;
}

void tell(const char* what, const std::string& text) {
    // Written at once: a crash of the module's start-up code must not lose what came before.
    std::string line = std::string("kova-host-inspect ") + what;
    line += text.empty() ? "\n" : " " + text + "\n";
    for (std::size_t done = 0; done < line.size();) {
        const ssize_t written = write(channel, line.data() + done, line.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

std::string lastError() {
    const char* reason = dlerror();
    return reason != nullptr ? reason : "unknown error";
}

int listLoaded(dl_phdr_info* info, std::size_t, void*) {
    if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/') {
        tell("loaded", field(info->dlpi_name));
    }
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: kova-module-probe --result-channel FD MODULE [--needed NAME]... "
                         "[--preload FILE]...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // A module that crashes here is a finding, not a core file.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    if (argc < 4 || argc % 2 != 0 || std::strcmp(argv[1], "--result-channel") != 0) {
        return usage();
    }
    char* end = nullptr;
    channel = static_cast<int>(std::strtol(argv[2], &end, 10));
    if (*end != '\0' || channel < 0 || fcntl(channel, F_SETFD, FD_CLOEXEC) != 0) {
        return usage(); // and the channel is not passed on to programs the module runs
    }
    const char* module = argv[3];
    std::vector<std::string> needed;
    for (int i = 4; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--preload") == 0) {
            if (dlopen(argv[i + 1], RTLD_NOW | RTLD_GLOBAL) == nullptr) {
                tell("preload-failed", field(argv[i + 1]) + "\t" + field(lastError()));
            }
        } else if (std::strcmp(argv[i], "--needed") == 0) {
            needed.emplace_back(argv[i + 1]);
        } else {
            std::fprintf(stderr, "kova-module-probe: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (dlopen(module, RTLD_NOW | RTLD_LOCAL) == nullptr) {
        tell("now-failed", field(lastError()));
        if (dlopen(module, RTLD_LAZY | RTLD_LOCAL) == nullptr) {
            tell("lazy-failed", field(lastError()));
        }
    }
    for (const std::string& name : needed) {
        // With RTLD_NOLOAD a bare name finds the object already loaded under that name or soname.
        void* library = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        link_map* map = nullptr;
        if (library != nullptr && dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) {
            tell("bound", field(name) + "\t" + field(map->l_name));
        }
        if (library != nullptr) {
            dlclose(library);
        }
    }
    dl_iterate_phdr(listLoaded, nullptr);
    tell("end", "");
    return 0;
}
