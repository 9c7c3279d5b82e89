// Running one check of the validation battery in a child process, and what came of it.
//
// The parent runs this program again as
//   kova-host --run-check NAME --seed N --module FILE
// under a time limit. The child (runCheck) loads the module, runs the check and writes its
// result on a line of its own, "kova-host-result PASS note" or "kova-host-result FAIL reason";
// the last such line of its standard output counts, and its exit code must agree (0 for PASS, 1
// for FAIL). The parent (classifyCheck) turns the way the child ended into the check's result:
// a child killed at the time limit TIMEOUT, one that died of a signal or an exception CRASHED,
// and so does one that exited without a result line or with an exit code that contradicts it.
#pragma once

#include "platform.h"

#include <cstdint>
#include <string>

namespace kova_host {

enum class check_status { pass, fail, crashed, timed_out };

// "PASS", "FAIL", "CRASHED" or "TIMEOUT".
const char* statusName(check_status status);

struct check_result {
    std::string name;
    check_status status = check_status::fail;
    std::string detail; // why it did not pass; for a pass, the check's note (may be empty)
};

// The parent's side: runs the named check in a child and classifies how it ended.
check_result runCheckInChild(const std::string& name, const std::string& module, std::uint64_t seed,
                             double timeoutSeconds);

// How a child that ran the named check ended, as the check's result.
check_result classifyCheck(const std::string& name, const child_outcome& outcome,
                           double timeoutSeconds);

// The child's side: runs one check and writes its result line. Returns the child's exit code.
int runCheck(const std::string& name, const std::string& module, std::uint64_t seed);

// A number of seconds as the time limit is written: 10, 2.5.
std::string secondsText(double seconds);

} // namespace kova_host
