// Loading the component module for a session, a check or a trial, and saying in one line why it
// does not load: the path tried and the system's reason (component_module.h) and, on Windows,
// when a DLL it imports is found nowhere or lacks a name it imports, which DLL and which name,
// found with inspect's model of the loader's search (pe_binding.cpp) at the depth of bindings
// alone: no version resources, signatures or host's libraries. Natively dlerror names both.
#pragma once

#include "kova_entry.h"

#include <string>

namespace kova_host {

load_kova_client_script_fn loadModule(const std::string& path, std::string& error);

// For a module that does not load: the first import that the loader cannot resolve, as a few
// words, or empty when none is found that way (always empty natively).
std::string unresolvedImport(const std::string& path);

} // namespace kova_host
