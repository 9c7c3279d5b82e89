// kova-host validate: the battery of checks (battery.h) run against any component module.
//
// Each check runs in a child process of its own under a time limit (check_runner.h), so a
// component that crashes or hangs is reported as CRASHED or TIMEOUT and the battery goes on.
// Every check drives the component through the recording host, whose contract checks run
// throughout; a check fails on the first breach. Random inputs come from one seed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kova_host {

struct validate_options {
    std::string module;
    std::uint64_t seed = 20170616;
    double timeoutSeconds = 10.0;
    std::vector<std::string> only; // names of the checks to run; empty: all
};

// The names of the battery's checks, in the order they run.
std::vector<std::string> checkNames();

// Runs the battery and prints one line per check, then "N passed, M failed". Returns the exit
// code: 0 when every check passed.
int validate(const validate_options& options);

} // namespace kova_host
