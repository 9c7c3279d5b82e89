// kova-host inspect natively: which library a dlopen with RTLD_NOW binds for each one a module
// needs, which of the module's symbols no loaded library defines, and what the host's folder
// holds of the names it needs.
//
// What the dynamic loader binds depends on its whole search (the module's RUNPATH with $ORIGIN,
// LD_LIBRARY_PATH, the cache, the system folders) and on what the process has loaded already,
// so this asks the loader itself: kova-module-probe (module_probe.cpp, beside kova-host) runs as
// a child process that loads the libraries of the host's folder first (--host-dir, as a host
// linked with them has them), opens the module with dlopen and reports, for each needed name,
// the object that now answers to it. When RTLD_NOW fails on a missing symbol, the probe opens
// the module with RTLD_LAZY to learn the bindings all the same, and the missing symbols are
// found here by reading the dynamic symbol tables of every object loaded, each file once.
//
// The probe's report comes on a channel of its own, read up to outputCap (child_process.h) and
// ended by a line of its own: a report cut short is an error, never a shorter list.
#include "inspect/module_inspection.h"

#include "child_process.h"
#include "component_module.h"
#include "inspect/elf_image.h"
#include "inspect/module_file.h"
#include "inspect/read_budget.h"
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <sys/stat.h>

namespace kova_host {

namespace {

namespace fs = std::filesystem;

// Starts each line of the probe's report.
const char* const reportMark = "kova-host-inspect ";
constexpr double childSeconds = 10.0;
// The most the names of the needed libraries may take on the probe's command line, far below
// the system's limit for one.
constexpr std::size_t maxNeededBytes = 64 * 1024;

bool readModule(const std::string& path, elf_image& image, std::string& error,
                read_budget& budget) {
    std::vector<unsigned char> bytes;
    if (!readModuleFile(path, bytes, error)) {
        return false;
    }
    budget.forFile(bytes.size());
    return readElfImage(bytes.data(), bytes.size(), image, error, budget);
}

std::string absolute(const std::string& path) {
    std::error_code failed;
    const fs::path full = fs::weakly_canonical(fs::absolute(path), failed);
    return failed ? path : full.string();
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
    std::vector<std::pair<std::string, std::string>> preloadFailed; // file, reason
    bool whole = false;                                             // its last line came
};

// A text of the report as it was before the probe wrote it (module_probe.cpp).
std::string unescaped(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 1 < field.size()) {
            const char next = field[++i];
            text += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        } else {
            text += field[i];
        }
    }
    return text;
}

std::pair<std::string, std::string> splitAtTab(const std::string& text) {
    const std::size_t tab = text.find('\t');
    return tab == std::string::npos
               ? std::make_pair(unescaped(text), std::string())
               : std::make_pair(unescaped(text.substr(0, tab)), unescaped(text.substr(tab + 1)));
}

child_report parseChild(const std::string& output) {
    child_report parsed;
    const std::string mark = reportMark;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            break; // a line cut short
        }
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        if (line.compare(0, mark.size(), mark) != 0) {
            continue;
        }
        const std::string rest = line.substr(mark.size());
        const std::size_t blank = rest.find(' ');
        const std::string what = rest.substr(0, blank);
        const std::string text = blank == std::string::npos ? "" : rest.substr(blank + 1);
        if (what == "bound") {
            parsed.bound.push_back(splitAtTab(text));
        } else if (what == "loaded") {
            parsed.loaded.push_back(unescaped(text));
        } else if (what == "now-failed") {
            parsed.nowFailed = unescaped(text);
        } else if (what == "lazy-failed") {
            parsed.lazyFailed = unescaped(text);
        } else if (what == "preload-failed") {
            parsed.preloadFailed.push_back(splitAtTab(text));
        } else if (what == "end") {
            parsed.whole = true;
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

// What one file read says: its soname, and the scheme of its exports. The exports themselves go
// to the caller's list of every name defined.
struct file_facts {
    bool readable = false;
    std::string reason; // when it is not
    std::string soname;
    scheme_tally exports;
};

// Reads each file once, within what the run has left; the facts by absolute path.
class file_reader {
public:
    explicit file_reader(std::uint64_t left) : left_(left) {}

    // Returns null, with error, when the file names more than inspect keeps.
    const file_facts* read(const std::string& file, std::vector<std::string>* defined,
                           std::string& error) {
        const std::string key = absolute(file);
        const auto known = facts_.find(key);
        if (known != facts_.end()) {
            return &known->second;
        }
        file_facts& facts = facts_[key];
        elf_image image;
        read_budget budget(left_);
        facts.readable = readModule(file, image, facts.reason, budget);
        if (budget.met()) {
            error = file + ": " + facts.reason;
            return nullptr;
        }
        left_ -= budget.used();
        if (facts.readable) {
            facts.soname = image.soname;
            facts.exports.add(image.exports);
            if (defined != nullptr) {
                std::move(image.exports.begin(), image.exports.end(), std::back_inserter(*defined));
            }
        }
        return &facts;
    }

private:
    std::uint64_t left_;
    std::map<std::string, file_facts> facts_;
};

// Whether the host's library hostFile of a needed name is the one bound (the file bound, empty
// for none), and when it is not, what is bound instead and why.
std::string hostBinding(const std::string& name, const std::string& bound,
                        const std::string& hostFile, const file_facts& facts,
                        const std::string* loadFailure) {
    if (loadFailure != nullptr) {
        return "not bound: it does not load: " + *loadFailure;
    }
    if (!bound.empty() && absolute(bound) == absolute(hostFile)) {
        return "bound: loaded before the module, it answers to " + name;
    }
    const std::string instead =
        bound.empty() ? std::string("nothing is bound") : bound + " is bound instead";
    return facts.readable && facts.soname != name
               ? "not bound: its soname is " + (facts.soname.empty() ? "empty" : facts.soname) +
                     ", not " + name + ", so the loader looks further: " + instead
               : "not bound: " + instead;
}

} // namespace

std::vector<std::string> importedLibraries(const std::string& module) {
    elf_image image;
    read_budget budget;
    std::string error;
    return readModule(module, image, error, budget) ? std::move(image.needed)
                                                    : std::vector<std::string>();
}

bool isHostFolder(const std::string& dir, std::string& error) {
    struct stat info {};
    if (stat(dir.c_str(), &info) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = "not a folder";
        return false;
    }
    return true;
}

bool inspectModule(const std::string& module, const std::string& hostDir, module_report& report,
                   std::string& error, inspect_depth) {
    elf_image image;
    read_budget moduleBudget;
    if (!readModule(module, image, error, moduleBudget)) {
        return false;
    }
    const std::string path = absolute(module);
    describeModule(path, image, report);

    std::vector<std::string> args{path};
    std::size_t neededBytes = 0;
    for (const std::string& name : image.needed) {
        neededBytes += name.size();
        args.insert(args.end(), {"--needed", name});
    }
    if (neededBytes > maxNeededBytes) {
        error = "the names of the libraries it needs come to more than " +
                std::to_string(maxNeededBytes / 1024) + " KiB, more than inspect passes on";
        return false;
    }
    // The host's libraries of the names the module needs, by needed name.
    std::map<std::string, std::string> hostFiles;
    const std::string hostFolder = hostDir.empty() ? std::string() : absolute(hostDir);
    if (!hostFolder.empty()) {
        for (const std::string& name : image.needed) {
            const fs::path library = fs::path(hostFolder) / name;
            std::error_code failed;
            if (name.find('/') == std::string::npos && fs::is_regular_file(library, failed) &&
                hostFiles.emplace(name, library.string()).second) {
                args.insert(args.end(), {"--preload", library.string()});
            }
        }
    }
    const child_outcome outcome =
        runChild(kova_beside_executable("kova-module-probe"), args, childSeconds);
    const child_report child = parseChild(outcome.result);
    const bool exited = outcome.how == child_outcome::ending::exited && outcome.exitCode == 0;
    if (exited && !child.whole && outcome.result.size() >= outputCap) {
        error = "kova-module-probe's report of what the loader bound is longer than " +
                std::to_string(outputCap / 1024) + " KiB, more than inspect reads";
        return false;
    }
    // A probe that exits 0 before its last line did not end itself: the module's constructors,
    // run by dlopen, did.
    const bool probed = exited && child.whole;
    if (!probed) {
        report.notes.push_back(
            "opening the module in a child process " +
            (exited ? std::string("ended before its report was whole: the module's start-up "
                                  "code ended the process")
                    : describeEnding(outcome)));
        report.failed = true;
    }
    std::map<std::string, std::string> preloadFailed(child.preloadFailed.begin(),
                                                     child.preloadFailed.end());
    for (const auto& failure : child.preloadFailed) {
        report.notes.push_back("the host's library could not be loaded: " + failure.first + ": " +
                               failure.second);
    }
    if (!child.nowFailed.empty()) {
        report.notes.push_back("dlopen with RTLD_NOW fails: " + child.nowFailed);
    }
    if (!child.lazyFailed.empty()) {
        report.failed = true;
    }

    // Every object in the child's process, each read once: what they define together.
    file_reader files(inspectCeiling - moduleBudget.used());
    std::vector<std::string> defined;
    for (const std::string& file : child.loaded) {
        if (files.read(file, &defined, error) == nullptr) {
            return false;
        }
    }
    std::sort(defined.begin(), defined.end());
    defined.erase(std::unique(defined.begin(), defined.end()), defined.end());

    const std::map<std::string, std::string> boundTo(child.bound.begin(), child.bound.end());
    scheme_tally boundExports;
    for (const std::string& name : image.needed) {
        report.libraries.emplace_back();
        bound_library& library = report.libraries.back();
        library.name = name;
        const auto bound = boundTo.find(name);
        if (bound != boundTo.end()) {
            library.file = bound->second;
        }
        const auto host = hostFiles.find(name);
        if (host != hostFiles.end()) {
            library.host.file = host->second;
            library.host.whose =
                "whose it is cannot be told: an ELF library carries no version resource";
            const auto failed = preloadFailed.find(host->second);
            const file_facts* facts = files.read(host->second, nullptr, error);
            if (facts == nullptr) {
                return false;
            }
            library.host.binding =
                hostBinding(name, library.file, host->second, *facts,
                            failed == preloadFailed.end() ? nullptr : &failed->second);
        }
        if (library.file.empty()) {
            library.how = child.lazyFailed.empty() ? "the dynamic loader binds nothing to it"
                                                   : "dlopen fails: " + child.lazyFailed;
            continue;
        }
        const std::string folder = folderOf(absolute(library.file));
        library.how = folder == folderOf(path) ? "beside the module"
                      : !hostFolder.empty() && folder == hostFolder
                          ? "the host's folder: the host's own library of that name, "
                            "loaded before the module"
                          : "found on the library search path";
        const file_facts* facts = files.read(library.file, nullptr, error);
        if (facts == nullptr) {
            return false;
        }
        if (facts->readable) {
            library.identity.push_back("soname " +
                                       (facts->soname.empty() ? "(none)" : facts->soname));
            boundExports.itanium += facts->exports.itanium;
            boundExports.msvc += facts->exports.msvc;
        } else {
            library.identity.push_back("cannot be read as a module: " + facts->reason);
        }
    }

    // Every symbol the module needs, against every object in the child's process.
    if (child.lazyFailed.empty() && probed) {
        for (std::string& name : image.undefined) {
            if (!std::binary_search(defined.begin(), defined.end(), name)) {
                report.unresolved.push_back(std::move(name));
            }
        }
        std::sort(report.unresolved.begin(), report.unresolved.end());
        report.unresolvedAgainst = boundExports.main();
        report.scopeImported = image.undefined.size();
        report.scopeChecked = true;
    }
    if (!child.nowFailed.empty() && report.unresolved.empty()) {
        report.failed = true;
    }
    return true;
}

} // namespace kova_host
