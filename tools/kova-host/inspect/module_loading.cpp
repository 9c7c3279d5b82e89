// Loading the component module, with the unresolved import named on Windows.
#include "inspect/module_loading.h"

#include "component_module.h"
#include "inspect/module_inspection.h"
#include "platform.h"

namespace kova_host {

std::string unresolvedImport(const std::string& path) {
#if defined(_WIN32)
    // The host here is kova-host itself: the application's folder is its own.
    const std::string self = kova_own_executable();
    const std::string hostDir = self.empty() ? std::string() : folderOf(self);
    module_report report;
    std::string error;
    // When the inspection itself fails, its error is dropped and the result is empty, so
    // loadModule keeps the loader's message as it was.
    if (!inspectModule(path, hostDir, report, error, inspect_depth::bindings)) {
        return std::string();
    }
    // The first library with a problem, in import order, ends the search. An API set has its own
    // name as file and is never read, so its unresolved list stays empty and it is passed over.
    for (const bound_library& library : report.libraries) {
        if (library.file.empty()) {
            return "it imports " + library.name + ", which is in none of the folders searched";
        }
        if (!library.unresolved.empty()) {
            return "it imports " + nameList(library.unresolved) + " from " + library.name +
                   ", and " + library.file + " does not export " +
                   (library.unresolved.size() == 1 ? "it" : "them");
        }
    }
#else
    (void)path;
#endif
    return std::string();
}

load_kova_client_script_fn loadModule(const std::string& path, std::string& error) {
    const load_kova_client_script_fn entry = kova_load_component_module(path, error);
    // The prefix is 12 characters long with its final space. Only an error that starts with it
    // gets the import appended after a semicolon; others are returned unchanged.
    if (entry == nullptr && error.compare(0, 12, "cannot load ") == 0) {
        const std::string import = unresolvedImport(path);
        if (!import.empty()) {
            error += "; " + import;
        }
    }
    return entry;
}

} // namespace kova_host
