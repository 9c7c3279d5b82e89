// Loading a component module the way a host does: the module file, then its export
// load_kova_client_script looked up by name (dlopen and dlsym, or LoadLibrary and
// GetProcAddress).
#pragma once

#include "recording_host.h"

#include <string>

// The file name of the lights panel module on this platform: Corvane.so or Corvane.dll.
const char* kova_component_module_name();

// The full path of the running executable, or empty when it cannot be found.
std::string kova_own_executable();

#if defined(_WIN32)
// The system's words for a Windows error code (GetLastError), on one line, without the full stop.
std::string kova_system_message(unsigned long code);
#endif

// The path of file in the directory of the running executable.
std::string kova_beside_executable(const std::string& file);

// Loads a component module and resolves load_kova_client_script. The module stays loaded until
// the process ends. On failure returns null and sets error to one line: the path given and the
// path tried, and the system's reason (dlerror natively; the error number and its text on
// Windows), or that the module has no load_kova_client_script export.
load_kova_client_script_fn kova_load_component_module(const std::string& path, std::string& error);
