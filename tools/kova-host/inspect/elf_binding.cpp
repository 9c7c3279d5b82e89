// kova-host inspect natively: which library a dlopen with RTLD_NOW binds for each one a module
// needs, and which of the module's symbols no loaded library defines.
//
// What the dynamic loader binds depends on its whole search (the module's RUNPATH with $ORIGIN,
// LD_LIBRARY_PATH, the cache, the system folders) and on what the process has loaded already,
// so this asks the loader itself: kova-module-probe (module_probe.cpp, beside kova-host) runs as
// a child process that loads the libraries of the host's folder first (--host-dir, as a host
// linked with them has them), opens the module with dlopen and reports, for each needed name,
// the object that now answers to it. When RTLD_NOW fails on a missing symbol, the probe opens
// the module with RTLD_LAZY to learn the bindings all the same, and the missing symbols are
// found here by reading the dynamic symbol tables of every object loaded.
#include "inspect/module_inspection.h"

#include "child_process.h"
#include "component_module.h"
#include "inspect/elf_image.h"
#include "inspect/module_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

namespace kova_host {

namespace {

namespace fs = std::filesystem;

// Starts each line of the probe's report.
const char* const reportMark = "kova-host-inspect ";
constexpr double childSeconds = 10.0;

bool readModule(const std::string& path, elf_image& image, std::string& error) {
    std::vector<unsigned char> bytes;
    return readModuleFile(path, bytes, error) &&
           readElfImage(bytes.data(), bytes.size(), image, error);
}

std::string absolute(const std::string& path) {
    std::error_code failed;
    const fs::path full = fs::weakly_canonical(fs::absolute(path), failed);
    return failed ? path : full.string();
}

std::string folderOf(const std::string& path) {
    return fs::path(path).parent_path().string();
}

void describeModule(const std::string& path, const elf_image& image, module_report& report) {
    report.identity.emplace_back("module", path);
    report.identity.emplace_back("type", "ELF shared object");
    report.identity.emplace_back("version", "none: an ELF module carries no version resource");
    report.identity.emplace_back("soname", image.soname.empty() ? "(none)" : image.soname);
    report.identity.emplace_back("runpath", image.runpath.empty() ? "(none)" : image.runpath);
    report.identity.emplace_back("exports", nameList(image.exports));
}

// What the child said, line by line.
struct child_report {
    std::vector<std::pair<std::string, std::string>> bound; // needed name, file
    std::vector<std::string> loaded;
    std::string nowFailed;
    std::string lazyFailed;
    std::vector<std::string> preloadFailed;
};

child_report parseChild(const std::string& output) {
    child_report parsed;
    const std::string mark = reportMark;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            end = output.size();
        }
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        if (line.compare(0, mark.size(), mark) != 0) {
            continue; // the module's own output
        }
        const std::string rest = line.substr(mark.size());
        const std::size_t blank = rest.find(' ');
        const std::string what = rest.substr(0, blank);
        const std::string text = blank == std::string::npos ? "" : rest.substr(blank + 1);
        if (what == "bound") {
            const std::size_t tab = text.find('\t');
            if (tab != std::string::npos) {
                parsed.bound.emplace_back(text.substr(0, tab), text.substr(tab + 1));
            }
        } else if (what == "loaded") {
            parsed.loaded.push_back(text);
        } else if (what == "now-failed") {
            parsed.nowFailed = text;
        } else if (what == "lazy-failed") {
            parsed.lazyFailed = text;
        } else if (what == "preload-failed") {
            parsed.preloadFailed.push_back(text);
        }
    }
    return parsed;
}

std::string describeEnding(const child_outcome& outcome) {
    switch (outcome.how) {
    case child_outcome::ending::crashed:
        return "crashed (" + outcome.crash + ")";
    case child_outcome::ending::timed_out:
        return "did not finish within " + std::to_string(static_cast<int>(childSeconds)) + " s";
    case child_outcome::ending::not_started:
        return "could not be started";
    case child_outcome::ending::exited:
        break;
    }
    return "ended with exit code " + std::to_string(outcome.exitCode);
}

} // namespace

bool inspectModule(const std::string& module, const std::string& hostDir, module_report& report,
                   std::string& error) {
    elf_image image;
    if (!readModule(module, image, error)) {
        return false;
    }
    const std::string path = absolute(module);
    describeModule(path, image, report);

    std::vector<std::string> args{path};
    for (const std::string& name : image.needed) {
        args.insert(args.end(), {"--needed", name});
    }
    std::string hostFolder;
    if (!hostDir.empty()) {
        hostFolder = absolute(hostDir);
        std::error_code failed;
        if (!fs::is_directory(hostFolder, failed)) {
            report.notes.push_back("the host's folder " + hostDir + " does not exist");
        }
        for (const std::string& name : image.needed) {
            const fs::path library = fs::path(hostFolder) / name;
            if (fs::is_regular_file(library, failed)) {
                args.insert(args.end(), {"--preload", library.string()});
            }
        }
    }
    const child_outcome outcome =
        runProgram(kova_beside_executable("kova-module-probe"), args, childSeconds);
    const child_report child = parseChild(outcome.output);
    if (outcome.how != child_outcome::ending::exited || outcome.exitCode != 0) {
        report.notes.push_back("opening the module in a child process " + describeEnding(outcome));
        report.failed = true;
    }
    for (const std::string& failure : child.preloadFailed) {
        report.notes.push_back("the host's library could not be loaded: " + failure);
    }
    if (!child.nowFailed.empty()) {
        report.notes.push_back("dlopen with RTLD_NOW fails: " + child.nowFailed);
    }
    if (!child.lazyFailed.empty()) {
        report.failed = true;
    }

    std::vector<std::string> boundExports;
    for (const std::string& name : image.needed) {
        bound_library library;
        library.name = name;
        for (const auto& bound : child.bound) {
            if (bound.first == name) {
                library.file = bound.second;
            }
        }
        if (library.file.empty()) {
            library.how = child.lazyFailed.empty() ? "the dynamic loader binds nothing to it"
                                                   : "dlopen fails: " + child.lazyFailed;
            report.libraries.push_back(library);
            continue;
        }
        const std::string folder = folderOf(absolute(library.file));
        library.how = folder == folderOf(path) ? "beside the module"
                      : !hostFolder.empty() && folder == hostFolder
                          ? "the host's folder: the host's own library of that name, "
                            "loaded before the module"
                          : "found on the library search path";
        elf_image bound;
        std::string reason;
        if (readModule(library.file, bound, reason)) {
            library.identity.push_back("soname " +
                                       (bound.soname.empty() ? "(none)" : bound.soname));
            boundExports.insert(boundExports.end(), bound.exports.begin(), bound.exports.end());
        } else {
            library.identity.push_back("cannot be read as a module: " + reason);
        }
        report.libraries.push_back(library);
    }

    // Every symbol the module needs, against every object in the child's process.
    std::set<std::string> defined;
    for (const std::string& file : child.loaded) {
        elf_image loaded;
        std::string reason;
        if (readModule(file, loaded, reason)) {
            defined.insert(loaded.exports.begin(), loaded.exports.end());
        }
    }
    if (child.lazyFailed.empty() && outcome.how == child_outcome::ending::exited) {
        for (const std::string& name : image.undefined) {
            if (defined.count(name) == 0) {
                report.unresolved.push_back(name);
            }
        }
        std::sort(report.unresolved.begin(), report.unresolved.end());
        report.unresolvedAgainst = boundExports;
        report.scopeImported = image.undefined.size();
        report.scopeChecked = true;
    }
    if (!child.nowFailed.empty() && report.unresolved.empty()) {
        report.failed = true;
    }
    return true;
}

} // namespace kova_host
