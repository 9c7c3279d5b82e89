// kova-host validate: the battery of checks (battery.h) run against any component module.
//
// Each check runs in a child process of its own under a time limit (check_runner.h), so a
// component that crashes or hangs is reported as CRASHED or TIMEOUT and the battery goes on.
// Every check drives the component through the recording host, whose contract checks run
// throughout; a check fails on the first breach. Random inputs come from one seed. Checks can
// be excluded with a reason; they are reported as SKIPPED with it. With a reproducer directory,
// each check that does not pass leaves there a minimal session script that fails the same way
// (reproducer.h).
#pragma once

#include "line_format.h"
#include "line_input.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kova_host {

// A check left out of the run, and why.
struct exclusion {
    std::string check;
    std::string reason;
};

struct validate_options {
    std::string module;
    std::uint64_t seed = 20170616;
    double timeoutSeconds = 10.0;
    double callBudgetSeconds = 0.05;
    std::vector<std::string> only; // names of the checks to run; empty: all
    std::vector<exclusion> excluded;
    std::vector<std::string> exclusionFiles; // the files they were read from
    bool json = false;       // JSON lines on standard output instead of the text report
    std::string junit;       // a file for the JUnit report, or empty
    std::string reproducers; // a directory for reproducers, or empty
};

// The exclusion of the named check, the last one given when there are several; null when it
// is not excluded.
const exclusion* findExclusion(const validate_options& options, const std::string& name);

// The names of the battery's checks, in the order they run.
std::vector<std::string> checkNames();
bool isCheckName(const std::string& name);

// Parses "CHECK=REASON" (blanks around either part are dropped): false, with a message, for a
// line without '=', an unknown check or an empty reason.
bool parseExclusion(const std::string& text, exclusion& out, std::string& error);

// Reads an exclusion file: one CHECK=REASON a line; lines whose first non-blank character is #
// are comments, and so are empty ones. A bad line is reported as "FILE:LINE: message".
bool readExclusions(line_input& in, const std::string& name, std::vector<exclusion>& out,
                    const line_error_report& report);

// Runs the battery and reports every check, then the totals. Returns the exit code: 0 when no
// check failed (skipped ones do not count), 1 when any did, 2 when a report cannot be written or
// would be written over one of validate's inputs (input_guard.h), which is refused before any
// check runs.
int validate(const validate_options& options);

} // namespace kova_host
