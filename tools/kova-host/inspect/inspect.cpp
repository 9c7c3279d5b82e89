// kova-host inspect: the command line, the report and the exit code.
#include "inspect/inspect.h"

#include "inspect/module_inspection.h"

#include <cstdio>

namespace kova_host {

namespace {

enum class name_scheme { other, itanium, msvc };

// GCC and clang on Linux and MinGW mangle C++ names the Itanium way (_ZN11kova_stringC1EPKc);
// MSVC decorates them its own way (??0kova_string@@QAE@PBD@Z). No name of one scheme can match
// a name of the other.
name_scheme schemeOf(const std::string& name) {
    if (name.compare(0, 2, "_Z") == 0) {
        return name_scheme::itanium;
    }
    if (!name.empty() && name[0] == '?') {
        return name_scheme::msvc;
    }
    return name_scheme::other;
}

const char* describe(name_scheme scheme) {
    return scheme == name_scheme::itanium ? "GCC-mangled C++ names (Itanium scheme, _Z...)"
                                          : "MSVC-decorated C++ names (?...)";
}

// The scheme most of names use, counting C++ names only; other when there are none or as many
// of each.
name_scheme mainScheme(const std::vector<std::string>& names) {
    std::size_t itanium = 0;
    std::size_t msvc = 0;
    for (const std::string& name : names) {
        const name_scheme scheme = schemeOf(name);
        itanium += scheme == name_scheme::itanium;
        msvc += scheme == name_scheme::msvc;
    }
    return itanium > msvc   ? name_scheme::itanium
           : msvc > itanium ? name_scheme::msvc
                            : name_scheme::other;
}

// A plain sentence when the unresolved names and the file's exports are C++ names of two
// different schemes; empty otherwise.
std::string schemeMismatch(const std::vector<std::string>& unresolved,
                           const std::vector<std::string>& exports, const std::string& file) {
    const name_scheme wanted = mainScheme(unresolved);
    const name_scheme offered = mainScheme(exports);
    if (wanted == name_scheme::other || offered == name_scheme::other || wanted == offered) {
        return std::string();
    }
    return "the module imports " + std::string(describe(wanted)) + ", but " + file + " exports " +
           describe(offered) +
           ": the two were built by different C++ compilers, so none of these names can "
           "match; this is not the library the module was built with";
}

void printNames(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::printf("      %s\n", name.c_str());
    }
}

unsigned long count(std::size_t n) {
    return static_cast<unsigned long>(n);
}
unsigned long count(const std::vector<std::string>& names) {
    return count(names.size());
}

int usage(const std::string& message) {
    std::fprintf(stderr, "kova-host: %s (see kova-host --help)\n", message.c_str());
    return 2;
}

} // namespace

std::string nameList(const std::vector<std::string>& names) {
    constexpr std::size_t shown = 8;
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < shown; ++i) {
        list += (i == 0 ? "" : ", ") + names[i];
    }
    if (names.size() > shown) {
        list += " and " + std::to_string(names.size() - shown) + " more";
    }
    return list.empty() ? "none" : list;
}

int runInspect(const std::vector<std::string>& args) {
    std::string module;
    std::string hostDir;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--host-dir") {
            if (i + 1 == args.size()) {
                return usage("--host-dir needs a folder");
            }
            hostDir = args[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return usage("unknown option '" + arg + "' for inspect");
        } else if (module.empty()) {
            module = arg;
        } else {
            return usage("inspect takes one module");
        }
    }
    if (module.empty()) {
        return usage("inspect needs a module file");
    }

    module_report report;
    std::string error;
    if (!inspectModule(module, hostDir, report, error)) {
        std::printf("kova-host inspect: %s: %s\n", module.c_str(), error.c_str());
        return 2;
    }

    for (const auto& line : report.identity) {
        std::printf("%-17s %s\n", line.first.c_str(), line.second.c_str());
    }
    std::size_t unresolved = report.unresolved.size();
    bool failed = report.failed;
    std::printf("imports\n");
    for (const bound_library& library : report.libraries) {
        std::printf("  %s\n", library.name.c_str());
        if (library.file.empty()) {
            std::printf("    binds  nothing: %s\n", library.how.c_str());
            failed = true;
            continue;
        }
        std::printf("    binds  %s (%s)\n", library.file.c_str(), library.how.c_str());
        for (const std::string& line : library.identity) {
            std::printf("    file   %s\n", line.c_str());
        }
        if (!library.checked && library.imported == 0) {
            continue; // the platform ties no names to one library
        }
        if (!library.checked) {
            std::printf("    names  %lu imported, not checked\n", count(library.imported));
        } else if (library.unresolved.empty()) {
            std::printf("    names  %lu imported, all found\n", count(library.imported));
        } else {
            std::printf("    names  %lu imported, %lu missing there:\n", count(library.imported),
                        count(library.unresolved));
            printNames(library.unresolved);
            const std::string mismatch =
                schemeMismatch(library.unresolved, library.exportNames, library.name);
            if (!mismatch.empty()) {
                std::printf("    %s\n", mismatch.c_str());
            }
            unresolved += library.unresolved.size();
        }
    }
    if (report.scopeChecked && report.unresolved.empty()) {
        std::printf("%-17s %lu imported from its libraries together, all found\n", "names",
                    count(report.scopeImported));
    }
    if (!report.unresolved.empty()) {
        std::printf("%-17s %lu imported names are defined by no library the module binds:\n",
                    "missing", count(report.unresolved));
        printNames(report.unresolved);
        const std::string mismatch =
            schemeMismatch(report.unresolved, report.unresolvedAgainst, "its libraries");
        if (!mismatch.empty()) {
            std::printf("    %s\n", mismatch.c_str());
        }
    }
    for (const std::string& note : report.notes) {
        std::printf("%-17s %s\n", "note", note.c_str());
    }
    if (unresolved == 0 && !failed) {
        std::printf("every import resolves\n");
        return 0;
    }
    if (unresolved != 0) {
        std::printf("%lu imported names do not resolve: the host cannot load this module\n",
                    count(unresolved));
    } else {
        std::printf("not every import resolves: the host cannot load this module\n");
    }
    return 1;
}

} // namespace kova_host
