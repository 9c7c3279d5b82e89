// kova-host inspect: what a module is, and whether the loader can bind everything it imports,
// for an integrator on site before the first start.
//
//   kova-host inspect MODULE [--host-dir DIR]
//
// It prints the module's identity (version, names, exports) and, for each library it imports,
// the file the loader binds and whether every imported name exists there. DIR is the folder of
// the host's executable, whose libraries can take the place of the module's own. The module
// file is read as untrusted data: nothing in it is run, except natively, where the module is
// opened with dlopen in a child process of its own (kova-module-probe) to learn what the dynamic
// loader binds.
#pragma once

#include <string>
#include <vector>

namespace kova_host {

// Runs the command with the arguments after the word inspect, and returns the exit code: 0 when
// every import resolves, 1 when anything does not (each unresolved name is listed) or the system
// does not load the module at all (on Windows, an isolation manifest that does not count), 2 for
// a file that is not a module, or a bad command line.
int runInspect(const std::vector<std::string>& args);

} // namespace kova_host
