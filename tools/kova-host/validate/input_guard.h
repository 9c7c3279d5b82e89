// validate never writes over one of its own inputs. Before any check runs, every file it may
// write (the JUnit file, and each file a reproducer may leave in its directory) is compared by
// file identity (platform.h), never by name, with every file it reads: the module, each library
// beside the module that it imports (by the names of its import table, inspect's reader), which
// loads with it, kova-host itself and each exclusion file. A name that differs in case, goes
// through a link or starts with ./ is still the same file.
#pragma once

#include "validate/validate.h"

#include <string>
#include <vector>

namespace kova_host {

// The first file validate would write over that is one of its inputs, said as "the JUnit file
// 'OUTPUT' is the module 'INPUT'"; empty when there is none. checks are the checks chosen
// (those excluded write nothing).
std::string overwrittenInput(const validate_options& options,
                             const std::vector<std::string>& checks);

} // namespace kova_host
