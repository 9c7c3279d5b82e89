// kova-host --help: the reference of its command line, its two input formats, the trace and
// validate.
#pragma once

#include <string>

namespace kova_host {

// The help text, for a kova-host whose default module is the file moduleName beside it.
std::string helpText(const std::string& moduleName);

} // namespace kova_host
