// Refusing a run of validate that would write over one of its inputs.
#include "validate/input_guard.h"

#include "component_module.h"
#include "inspect/module_inspection.h"
#include "platform.h"
#include "validate/reproducer.h"

namespace kova_host {

namespace {

struct named_file {
    std::string what;
    std::string path;
};

} // namespace

std::string overwrittenInput(const validate_options& options,
                             const std::vector<std::string>& checks) {
    std::vector<named_file> inputs = {{"the module", options.module},
                                      {"kova-host's own program", kova_own_executable()}};
    for (const std::string& file : options.exclusionFiles) {
        inputs.push_back({"the exclusion file", file});
    }
    // The libraries beside the module that it imports: its own string library, loaded with it.
    const std::string folder = folderOf(options.module);
    for (const std::string& name : importedLibraries(options.module)) {
        if (name.find_first_of("/\\") == std::string::npos) {
            inputs.push_back({"a library the module imports", inFolder(folder, name)});
        }
    }
    std::vector<named_file> outputs;
    if (!options.junit.empty()) {
        outputs.push_back({"the JUnit file", options.junit});
    }
    if (!options.reproducers.empty()) {
        for (const std::string& check : checks) {
            if (findExclusion(options, check) != nullptr) {
                continue; // a check that does not run writes nothing
            }
            for (const std::string& file : reproducerFiles(options.reproducers, check)) {
                outputs.push_back({"the reproducer file", file});
            }
        }
    }

    std::vector<std::pair<file_identity, const named_file*>> known;
    for (const named_file& input : inputs) {
        file_identity identity;
        if (!input.path.empty() && fileIdentity(input.path, identity)) {
            known.emplace_back(identity, &input);
        }
    }
    for (const named_file& output : outputs) {
        file_identity identity;
        if (!fileIdentity(output.path, identity)) {
            continue; // no file there yet: it can be none of the inputs
        }
        for (const auto& input : known) {
            if (input.first == identity) {
                return output.what + " '" + output.path + "' is " + input.second->what + " '" +
                       input.second->path + "'";
            }
        }
    }
    return std::string();
}

} // namespace kova_host
