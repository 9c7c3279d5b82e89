// What kova-host inspect finds out about a module, the same on every platform. The platform's
// side (pe_binding.cpp on Windows, elf_binding.cpp natively) defines inspectModule and fills in
// the report; inspect.cpp prints it and turns it into the exit code. What a file says of itself
// is a list of lines (identity), so that a new fact about the module or a library it binds is
// one more line there.
#pragma once

#include "inspect/name_scheme.h"

#include <string>
#include <utility>
#include <vector>

namespace kova_host {

// The library in the host's folder that has the name of one the module imports.
struct host_library {
    std::string file;    // its path; empty when the host's folder has none of that name
    std::string whose;   // whether it is ours, and how that is told: "not ours: ..."
    std::string binding; // "bound: ..." or "not bound: " what binds instead, and why
};

// One library the module imports, and the file the loader binds for it.
struct bound_library {
    std::string name;                    // as the module names it: kova_string.dll
    std::string file;                    // the file bound; empty when none is found
    std::string how;                     // why that one: "beside the module, through ..."
    std::vector<std::string> identity;   // what the file says of itself (its version resource)
    std::size_t imported = 0;            // names the module imports from it
    bool checked = false;                // its exports were read and compared
    std::vector<std::string> unresolved; // imported names the file does not export
    name_scheme exportScheme = name_scheme::other; // the C++ scheme most of its exports use
    host_library host;
};

struct module_report {
    // What the module says of itself, as label and text: its version, names and exports.
    std::vector<std::pair<std::string, std::string>> identity;
    std::vector<bound_library> libraries; // in the module's order
    // Names that no library in the module's reach defines, where the platform does not tie an
    // imported name to one library (ELF); with the scheme of the libraries' exports.
    std::size_t scopeImported = 0; // the names checked that way
    bool scopeChecked = false;
    std::vector<std::string> unresolved;
    name_scheme unresolvedAgainst = name_scheme::other;
    std::vector<std::string> notes; // anything else the integrator should know
    bool failed = false;            // something does not resolve, beyond the lists above
    // Why the system does not load the module at all, whatever it binds (on Windows, an isolation
    // manifest that does not count); empty when it does.
    std::string refused;
};

// How much inspectModule finds out.
enum class inspect_depth {
    whole,    // all that inspect prints
    bindings, // on Windows only the file each import binds and the names it lacks there: no
              // version resources, signatures or libraries of the host's folder (natively the
              // probe tells all at once)
};

// Fills in report for the module file. Returns false, with error, when the file cannot be read,
// is not a module of this platform, or names more than inspect reads (read_budget.h); that is
// exit code 2. hostDir is the host's folder, or empty when it is not known.
bool inspectModule(const std::string& module, const std::string& hostDir, module_report& report,
                   std::string& error, inspect_depth depth = inspect_depth::whole);

// The names of the libraries the module file imports, in its order, as it names them (the DLLs
// of its PE import table; its ELF DT_NEEDED entries); none when it cannot be read as a module.
std::vector<std::string> importedLibraries(const std::string& module);

// True when dir is a folder; false, with the system's reason, when it does not exist, cannot be
// reached or is something else.
bool isHostFolder(const std::string& dir, std::string& error);

// names joined by ", ", the first eight of them and "and N more"; "none" for none.
std::string nameList(const std::vector<std::string>& names);

} // namespace kova_host
