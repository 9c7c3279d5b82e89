// The help of kova-host, one part for each command: kova-host --help (the usage of every command,
// then sessions: the command line, the two input formats, the trace), kova-host validate --help
// and kova-host inspect --help.
#pragma once

#include <string>

namespace kova_host {

enum class help_part { sessions, validate, inspect };

// A part of the help text, for a kova-host whose default module is the file moduleName beside it.
std::string helpText(help_part part, const std::string& moduleName);

} // namespace kova_host
