// Running one check of the validation battery in a child process, and what came of it.
//
// The parent runs this program again as
//   kova-host --result-channel N --run-check NAME --seed N --module FILE
//             [--call-budget MS] [--reproducer PREFIX]
// under a time limit (child_process.h). The child (runCheck) loads the module, runs the check
// and writes its result on the result channel, "PASS note" or "FAIL reason"; the last such line
// counts, and its exit code must agree (0 for PASS, 1 for FAIL). A line "UNWRITTEN reason" says
// that the check's reproducer could not be written (session_log.h). The parent (classifyCheck)
// turns the way the child ended into the check's result: a child killed at the time limit
// TIMEOUT, one that died of a signal or an exception CRASHED, and so does one that exited
// without a result or with an exit code that contradicts it. What the child wrote to its
// standard output is the module's, reported beside the result.
#pragma once

#include "child_process.h"

#include <cstdint>
#include <string>

namespace kova_host {

enum class check_status { pass, fail, crashed, timed_out, skipped };

// "PASS", "FAIL", "CRASHED", "TIMEOUT" or "SKIPPED".
const char* statusName(check_status status);

struct check_result {
    std::string name;
    check_status status = check_status::fail;
    std::string detail; // why it did not pass, why it was skipped; for a pass, the check's note
    double seconds = 0;
    std::string output;            // what the module wrote to standard output (its first bytes)
    std::uint64_t outputBytes = 0; // how much it wrote in all
    std::string reproducer;        // the session script written for a failure, if any
    std::string reproducerAnswers; // its answer table, where one is needed
    std::string replay;            // or else the command that runs the check again, failing so
    std::string reproducerError;   // why the check's child could not write its session, if so
};

// What a check's child is given besides the check, the module and the seed.
struct check_settings {
    double callBudgetSeconds = 0.05;
    std::string reproducer; // a path prefix: write the check's session there as it runs
};

// The parent's side: runs the named check in a child and classifies how it ended.
check_result runCheckInChild(const std::string& name, const std::string& module, std::uint64_t seed,
                             const check_settings& settings, double timeoutSeconds);

// How a child that ran the named check ended, as the check's result.
check_result classifyCheck(const std::string& name, const child_outcome& outcome,
                           double timeoutSeconds);

// The child's side: runs one check and writes its result. Returns the child's exit code.
int runCheck(const std::string& name, const std::string& module, std::uint64_t seed,
             const check_settings& settings);

// The child's side of any run that reports "PASS note" or "FAIL reason": writes that result
// on the result channel, and gives the exit code that goes with it.
int reportResult(const std::string& reason, const std::string& note);

// The child's side: says on the result channel that the check's reproducer could not be written,
// and why.
void reportReproducerError(const std::string& error);

// One line, at most a few hundred characters: a reason may quote a megabyte of text.
std::string oneLine(const std::string& text);

// A number of seconds as the time limit is written: 10, 2.5.
std::string secondsText(double seconds);

} // namespace kova_host
