// kova-host inspect: the command line, the report and the exit code.
#include "inspect/inspect.h"

#include "inspect/module_inspection.h"
#include "inspect/name_scheme.h"
#include "text_encoding.h"

#include <cstdio>

namespace kova_host {

namespace {

// text as it is printed, in UTF-8: its characters as text_encoding.h reads them (a path or a
// system message on Windows is in the ANSI code page, a version resource's text in UTF-8), and
// each control character, which a module's names may hold to move the cursor or end a line, as
// \xHH for each of its UTF-8 bytes.
std::string shown(const std::string& text) {
    std::string out;
    // Only a starting size: a newline, one byte, becomes the four characters of \x0A.
    out.reserve(text.size());
    forEachCharacter(text, [&out](std::uint32_t c) {
        if (isControlCharacter(c)) {
            appendEscapedUtf8(out, c, true);
        } else {
            appendUtf8(out, c);
        }
    });
    return out;
}

void printLine(const char* label, const std::string& text) {
    // The label is padded to 17 columns and printed as it is; only text goes through shown, so
    // callers pass it unescaped.
    std::printf("%-17s %s\n", label, shown(text).c_str());
}

// A plain sentence when the unresolved names and the file's exports are C++ names of two
// different schemes; empty otherwise.
std::string schemeMismatch(const std::vector<std::string>& unresolved, name_scheme offered,
                           const std::string& file) {
    const name_scheme wanted = mainScheme(unresolved);
    // An unrecognised scheme on either side proves nothing, so it gives no sentence, just as two
    // equal schemes do.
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
        std::printf("      %s\n", shown(name).c_str());
    }
}

// %lu expects an unsigned long, which is narrower than size_t on 64-bit Windows; the cast makes
// the argument fit the format.
unsigned long count(std::size_t n) {
    return static_cast<unsigned long>(n);
}
unsigned long count(const std::vector<std::string>& names) {
    return count(names.size());
}

// Returns the exit code for a bad command line, so a caller can report and leave in one statement.
// This goes to stderr, while the report and the other errors go to stdout.
int usage(const std::string& message) {
    std::fprintf(stderr, "kova-host: %s (see kova-host --help)\n", shown(message).c_str());
    return 2;
}

// The lines of one library the module imports; false when it binds nothing.
bool printLibrary(const bound_library& library) {
    std::printf("  %s\n", shown(library.name).c_str());
    bool bound = true;
    // An empty file is the mark of a library that was not found; how then holds the reason.
    if (library.file.empty()) {
        std::printf("    binds  nothing: %s\n", shown(library.how).c_str());
        bound = false;
    } else {
        std::printf("    binds  %s (%s)\n", shown(library.file).c_str(),
                    shown(library.how).c_str());
        for (const std::string& line : library.identity) {
            std::printf("    file   %s\n", shown(line).c_str());
        }
        // Unchecked names are reported only when there are some. Missing names do not make the
        // result false: runInspect counts them itself from library.unresolved.
        if (!library.checked && library.imported != 0) {
            std::printf("    names  %lu imported, not checked\n", count(library.imported));
        } else if (library.checked && library.unresolved.empty()) {
            std::printf("    names  %lu imported, all found\n", count(library.imported));
        } else if (library.checked) {
            std::printf("    names  %lu imported, %lu missing there:\n", count(library.imported),
                        count(library.unresolved));
            printNames(library.unresolved);
            const std::string mismatch =
                schemeMismatch(library.unresolved, library.exportScheme, library.name);
            if (!mismatch.empty()) {
                std::printf("    %s\n", shown(mismatch).c_str());
            }
        }
    }
    // Printed whether or not the library was bound above, and without effect on the result.
    if (!library.host.file.empty()) {
        std::printf("    host   %s (%s)\n", shown(library.host.file).c_str(),
                    shown(library.host.whose).c_str());
        std::printf("           %s\n", shown(library.host.binding).c_str());
    }
    return bound;
}

} // namespace

// Joins at most eight names and counts the rest: ten names give eight, then " and 2 more". The
// names are not escaped here, so text built from them still has to go through shown before it is
// printed.
std::string nameList(const std::vector<std::string>& names) {
    constexpr std::size_t shownNames = 8;
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < shownNames; ++i) {
        list += (i == 0 ? "" : ", ") + names[i];
    }
    if (names.size() > shownNames) {
        list += " and " + std::to_string(names.size() - shownNames) + " more";
    }
    return list.empty() ? "none" : list;
}

// Checks the arguments and the host folder, has inspectModule fill the report, then prints it from
// identity to verdict. The verdict rests on three things gathered on the way: the count of
// unresolved names, failed, and report.refused.
int runInspect(const std::vector<std::string>& args) {
    std::string module;
    std::string hostDir;
    bool hostDirGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--host-dir") {
            if (i + 1 == args.size()) {
                return usage("--host-dir needs a folder");
            }
            // Takes the next argument whatever it looks like, so a folder whose name starts with a
            // dash is accepted here.
            hostDir = args[++i];
            // Kept apart from hostDir so that an empty folder name, given explicitly, is still
            // checked below instead of passing for no option.
            hostDirGiven = true;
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
    std::string error;
    // A host's folder that is not one would leave out the libraries the host brings.
    if (hostDirGiven && !isHostFolder(hostDir, error)) {
        std::printf("kova-host inspect: --host-dir %s: %s\n", shown(hostDir).c_str(),
                    shown(error).c_str());
        return 2;
    }

    module_report report;
    if (!inspectModule(module, hostDir, report, error)) {
        std::printf("kova-host inspect: %s: %s\n", shown(module).c_str(), shown(error).c_str());
        return 2;
    }

    for (const auto& line : report.identity) {
        printLine(line.first.c_str(), line.second);
    }
    // Starts with the names missing from all the libraries together; the loop adds those missing
    // from each one. Two here and three in one library make five in the verdict.
    std::size_t unresolved = report.unresolved.size();
    bool failed = report.failed;
    std::printf("imports\n");
    for (const bound_library& library : report.libraries) {
        // printLibrary must stay on the left of ||: the other way round, the first failure would
        // stop every later library from being printed.
        failed = !printLibrary(library) || failed;
        unresolved += library.unresolved.size();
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
            std::printf("    %s\n", shown(mismatch).c_str());
        }
    }
    for (const std::string& note : report.notes) {
        printLine("note", note);
    }
    if (!report.refused.empty()) {
        printLine("refused", report.refused);
    }
    // A refused manifest alone is enough to deny success, even when every name was found.
    if (unresolved == 0 && !failed && report.refused.empty()) {
        std::printf("every import resolves\n");
        return 0;
    }
    // The order matters: missing names are reported ahead of a library that binds nothing, and the
    // last branch is reached only when report.refused is the sole reason.
    if (unresolved != 0) {
        std::printf("%lu imported names do not resolve: the host cannot load this module\n",
                    count(unresolved));
    } else if (failed) {
        std::printf("not every import resolves: the host cannot load this module\n");
    } else {
        std::printf("its isolation manifest does not count: the host cannot load this module on "
                    "Windows\n");
    }
    return 1;
}

} // namespace kova_host
