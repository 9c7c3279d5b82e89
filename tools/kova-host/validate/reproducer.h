// Reproducers: for a check that did not pass, a minimal session script, and an answer table
// where one is needed, on which kova-host fails the same way:
//   kova-host --module MODULE --answers DIR/CHECK.answers DIR/CHECK.session
// (with --call-budget MS for host-call-budget, whose failure is a slow call).
//
// The check's child writes its session as it runs (check_session.h), ending with the step at
// which it failed (or crashed, or hung). Here, in the parent, the session and its answers are
// made minimal by delta debugging (minimise.h): each candidate is run as a trial in a child of
// its own,
//   kova-host --result-channel N --run-trial --module FILE [--answers FILE]
//             [--call-budget MS] SESSION
// and counts as failing when it ends the same way as the check: the same status, for a FAIL
// the same reason up to its first quoted or bracketed part, milliseconds aside, and for a
// CRASHED the same signal or exception, wherever it happened. No single step or answer can be
// removed from the result and the failure still occur. When the built-in answers serve as well,
// no answer table is written. The files are written whole or not at all (writeWholeFile).
//
// A check whose failure no session says (it runs none, it left the reason in DIR/CHECK.none, or
// its session does not fail the same way when replayed) is run once more, alone; when it fails
// the same way again, the command that does so is the reproducer:
//   kova-host validate --only CHECK --seed N [--timeout S] [--call-budget MS] MODULE
// A file that cannot be written, by the check's child (session_log.h) or here, is named in the
// result with the system's reason, and there is no reproducer.
#pragma once

#include "validate/check_runner.h"

#include <memory>
#include <string>
#include <vector>

namespace kova_host {

struct validate_options;
struct written_session; // what a check's child wrote, read back

class reproducer_maker {
public:
    // The maker for a run; null, with error set, when the directory cannot be made or written.
    static std::unique_ptr<reproducer_maker> open(const validate_options& options,
                                                  std::string& error);

    // Where the check's child writes its session as it runs (a path without extension).
    std::string prefixFor(const std::string& check) const;
    // For a check that did not pass: makes its session minimal and names the files in the
    // result, or else names the command that runs the check again, or says in the result why
    // there is neither. For one that passed: removes what its child wrote.
    void make(check_result& result);

private:
    explicit reproducer_maker(const validate_options& options) : options_(options) {}
    // Makes the session the check's child wrote minimal and writes it: false when the whole of
    // it does not fail the same way, or, with unwritten set, when a file cannot be written.
    bool makeSession(check_result& result, const written_session& written, std::string& unwritten);
    // The command line that runs the check alone again, as this run did.
    std::string checkReplay(const std::string& check) const;

    const validate_options& options_;
};

// Every file that a check's reproducer may leave in dir, from the check's child or from the
// trials: DIR/CHECK.session and .answers, .none (why there is none), .trial.session and
// .trial.answers.
std::vector<std::string> reproducerFiles(const std::string& dir, const std::string& check);

// The child's side of a trial: runs the session on the module, untraced, and reports how it
// failed (the reason a check would give) on the result channel. Returns the exit code.
int runTrial(const std::string& module, const std::string& answers, const std::string& session,
             double callBudgetSeconds);

// What makes two failures the same for minimising: the status, for a FAIL the reason up to its
// first quoted or bracketed part, with the milliseconds of a time left out, and for a CRASHED
// the signal or exception without its place (crashCause).
std::string failureSignature(check_status status, const std::string& detail);

} // namespace kova_host
