// Reproducers: the session a failing check left, made minimal by delta debugging over its steps
// and its answers, each candidate run as a trial in a child process.
#include "validate/reproducer.h"

#include "child_process.h"
#include "component_module.h"
#include "inspect/module_loading.h"
#include "line_input.h"
#include "platform.h"
#include "session/session_script.h"
#include "validate/battery.h"
#include "validate/check_session.h"
#include "validate/minimise.h"
#include "validate/validate.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace kova_host {

// The answers and steps a check's child wrote, read back.
struct written_session {
    // Minimisation may drop answers as well as steps: makeSession numbers these from 0 and the
    // steps after them.
    std::vector<answer_entry> answers;
    std::vector<session_step> steps;
};

namespace {

// A trial may be asked this many times at most for one check.
const std::size_t maxTrials = 2000;

// The error_code overload does not throw for a path that cannot be examined; such a path counts as
// missing.
bool exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

// A missing file or a failed removal is ignored, so callers remove without looking first.
void removeFile(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Empty when the file cannot be opened or has no line. make then has no reason to give and goes on
// to read the session.
std::string firstLineOf(const std::string& path) {
    line_input in;
    std::string line;
    if (!in.open(path) || in.next(line) != line_input::status::line) {
        return std::string();
    }
    return line;
}

// Writes a trial's file; false, with "cannot write FILE: reason", when that fails.
bool writeFile(const std::string& path, const std::string& text, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // A short write counts as a failure, and the flush brings out errors that buffering would hide
    // until the close.
    bool written = file != nullptr &&
                   std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
                   std::fflush(file) == 0;
    // The file is closed even after a failed write, and a failed close spoils a write that looked
    // complete.
    if (file != nullptr && std::fclose(file) != 0) {
        written = false;
    }
    if (!written) {
        error = "cannot write " + path + ": " + std::strerror(errno);
    }
    return written;
}

// The files of one check's reproducer, from its path prefix.
struct reproducer_files {
    // The trials have file names of their own, so the session and answers the check left stay as
    // they are until makeSession replaces them with the minimal ones.
    explicit reproducer_files(const std::string& prefix)
        : session(prefix + ".session"), answers(prefix + ".answers"), none(prefix + ".none"),
          trialSession(prefix + ".trial.session"), trialAnswers(prefix + ".trial.answers") {}
    std::string session;
    std::string answers;
    std::string none;
    std::string trialSession;
    std::string trialAnswers;
};

// error must be empty on entry: a message from the parser is kept, and the general "cannot read"
// is used only when there is none, as when the file does not open. The steps are only collected
// here, not run.
bool readWritten(const std::string& prefix, written_session& out, std::string& error) {
    const auto report = [&error](const std::string& problem) { error = problem; };
    line_input answers;
    answer_table table;
    if (!answers.open(prefix + ".answers") ||
        !readAnswerTable(answers, prefix + ".answers", table, report)) {
        error = error.empty() ? "cannot read " + prefix + ".answers" : error;
        return false;
    }
    out.answers = table.entries();
    line_input steps;
    if (!steps.open(prefix + ".session") || !readSession(
                                                steps, prefix + ".session", false,
                                                [&out](const session_step& step) {
                                                    out.steps.push_back(step);
                                                    return true;
                                                },
                                                report)) {
        error = error.empty() ? "cannot read " + prefix + ".session" : error;
        return false;
    }
    return true;
}

std::string answersText(const std::vector<answer_entry>& answers) {
    // runTrial reads this file into a table that already holds the default answers, so an entry
    // that a trial leaves out could otherwise still be answered from the defaults.
    std::string text = "clear\n";
    for (const answer_entry& entry : answers) {
        text += answerLine(entry) + "\n";
    }
    return text;
}

// Whether steps make a session that can run at all: in order, and with a creation.
bool runnable(const std::vector<session_step>& steps) {
    // The order carries state from one step to the next, so each candidate set starts with a fresh
    // one.
    session_order order;
    bool created = false;
    for (const session_step& step : steps) {
        std::string ignored;
        if (!order.check(step, ignored)) {
            return false;
        }
        created = created || step.what == session_step::kind::create;
    }
    return created;
}

} // namespace

// Two failures count as the same when their signatures are equal. That is how makeSession judges a
// trial and how make judges a second run of the check, so a looser signature accepts other
// failures as this one, and a stricter one rejects true repeats.
std::string failureSignature(check_status status, const std::string& detail) {
    std::string signature = std::string(statusName(status)) + ":";
    // A timeout is compared by status alone, so its detail plays no part.
    if (status == check_status::timed_out) {
        return signature;
    }
    if (status == check_status::crashed) {
        // On Windows a crash names its place too: an address in no module, on the heap, differs
        // from one process to the next.
        return signature + crashCause(detail);
    }
    if (status != check_status::fail) {
        return signature + detail;
    }
    std::string reason;
    // The reason is cut at the first quote or parenthesis, so what is quoted or bracketed may
    // differ between runs: "call took 201 ms (limit 100 ms)" leaves "call took 201 ms ".
    for (const char c : detail) {
        if (c == '\'' || c == '"' || c == '(') {
            break;
        }
        reason += c;
    }
    // "201 ms" and "199 ms" are the same failure.
    std::string normal;
    // Only a run of digits directly before " ms" becomes #; other numbers still tell failures
    // apart. "2 of 3 calls took 201 ms" becomes "2 of 3 calls took # ms".
    for (std::size_t i = 0; i < reason.size(); ++i) {
        std::size_t digits = i;
        while (digits < reason.size() && std::isdigit(static_cast<unsigned char>(reason[digits]))) {
            ++digits;
        }
        if (digits > i && reason.compare(digits, 3, " ms") == 0) {
            normal += "#";
            // Stops on the last digit, since the loop's own increment then moves on to the space.
            i = digits - 1;
        } else {
            normal += reason[i];
        }
    }
    // The cut before a quote or parenthesis leaves the space that stood there.
    while (!normal.empty() && normal.back() == ' ') {
        normal.pop_back();
    }
    return signature + normal;
}

// Gives nullptr, with error set, unless the directory exists or can be made and a file can be
// written in it.
std::unique_ptr<reproducer_maker> reproducer_maker::open(const validate_options& options,
                                                         std::string& error) {
    std::error_code failed;
    // A directory that is already there is no error. The test after it catches a path that is
    // something else, and the message then has no system error to quote.
    std::filesystem::create_directories(options.reproducers, failed);
    if (failed || !std::filesystem::is_directory(options.reproducers, failed)) {
        error = "cannot make the reproducer directory '" + options.reproducers +
                "': " + (failed ? failed.message() : std::string("it is not a directory"));
        return nullptr;
    }
    std::string reason;
    // A directory can exist and still refuse new files, so one name in it is tried.
    if (!checkWritable((std::filesystem::path(options.reproducers) / "load.session").string(),
                       reason)) {
        error = "cannot write in the reproducer directory '" + options.reproducers + "': " + reason;
        return nullptr;
    }
    return std::unique_ptr<reproducer_maker>(new reproducer_maker(options));
}

// Names only, whether or not the files exist. The prefix is built as in prefixFor, and the two
// must stay alike or this list misses the files that make works on.
std::vector<std::string> reproducerFiles(const std::string& dir, const std::string& check) {
    const reproducer_files files((std::filesystem::path(dir) / check).string());
    return {files.session, files.answers, files.none, files.trialSession, files.trialAnswers};
}

std::string reproducer_maker::prefixFor(const std::string& check) const {
    return (std::filesystem::path(options_.reproducers) / check).string();
}

// For a failed check this ends in one of three ways: makeSession fills in the reproducer's files,
// the check's own command line becomes the replay, or the detail gains the reason why there is
// neither. The comparisons use the detail as the check left it, so text is appended only just
// before returning.
void reproducer_maker::make(check_result& result) {
    const reproducer_files files(prefixFor(result.name));
    const auto removeSession = [&files]() {
        removeFile(files.session);
        removeFile(files.answers);
    };
    // A check that did not fail keeps no files, so none from its session lie about as if they were
    // a reproducer.
    if (result.status == check_status::pass || result.status == check_status::skipped) {
        removeSession();
        removeFile(files.none);
        return;
    }
    // With an error already recorded, neither a trial nor a second run of the check is made.
    if (!result.reproducerError.empty()) {
        removeSession();
        removeFile(files.none);
        result.detail += " (no reproducer: " + result.reproducerError + ")";
        return;
    }
    // A reason in why skips the session altogether and leads to the second run below. The reason
    // fixed in the check's entry goes before one found in the file.
    const check_entry* check = findCheck(result.name);
    std::string why; // why there is no session that fails the same way
    if (check != nullptr && check->noSession != nullptr) {
        why = check->noSession;
    } else if (exists(files.none)) {
        why = firstLineOf(files.none);
    }
    // Has to come after the line has been read, and happens whether or not the file was used.
    removeFile(files.none);
    written_session written;
    std::string error;
    if (why.empty() && !readWritten(prefixFor(result.name), written, error)) {
        why = "the check's session could not be read back: " + error;
    }
    if (why.empty()) {
        std::string unwritten;
        // A false result has two meanings. With unwritten set, a file could not be written, and
        // the work ends there; with it empty, the session did not reproduce the failure, and the
        // check itself gets its turn.
        if (makeSession(result, written, unwritten)) {
            return;
        }
        if (!unwritten.empty()) {
            removeSession();
            result.detail += " (no reproducer: " + unwritten + ")";
            return;
        }
        why = "replayed, the check's session does not fail the same way";
    }
    // From here on no session stands for the failure, so the files of the one that was tried must
    // not stay behind.
    removeSession();

    // No session says it: the check itself, run once more, does when it fails the same way.
    check_settings settings;
    settings.callBudgetSeconds = options_.callBudgetSeconds;
    // The seed, call budget and timeout are those of this run, so the second run is given the same
    // conditions as the first.
    const check_result again = runCheckInChild(result.name, options_.module, options_.seed,
                                               settings, options_.timeoutSeconds);
    if (failureSignature(again.status, again.detail) ==
        failureSignature(result.status, result.detail)) {
        result.replay = checkReplay(result.name);
        return;
    }
    result.detail +=
        " (no reproducer: " + why + "; run again, the check did not fail the same way)";
}

// The seed is always written out, while the limits appear only when they differ from the defaults,
// which a replay gets anyway.
std::string reproducer_maker::checkReplay(const std::string& check) const {
    const validate_options defaults;
    std::string replay =
        "kova-host validate --only " + check + " --seed " + std::to_string(options_.seed);
    if (options_.timeoutSeconds != defaults.timeoutSeconds) {
        replay += " --timeout " + secondsText(options_.timeoutSeconds);
    }
    if (options_.callBudgetSeconds != defaults.callBudgetSeconds) {
        replay += " --call-budget " + secondsText(options_.callBudgetSeconds * 1000.0);
    }
    return replay + " " + options_.module;
}

// unwritten must be empty on entry, because a text in it stops all trials. True is returned only
// once the files are in place and result names them.
bool reproducer_maker::makeSession(check_result& result, const written_session& written,
                                   std::string& unwritten) {
    const reproducer_files files(prefixFor(result.name));
    const check_entry* check = findCheck(result.name);
    // Only a timed check passes the call budget on, both to its trials and to the replay line.
    const bool timed = check != nullptr && check->timed;
    const std::string target = failureSignature(result.status, result.detail);
    // The border between the two kinds of part: with 3 answers and 5 steps, parts 0 to 2 are
    // answers and 3 to 7 are steps, so part 4 is written.steps[1].
    const std::size_t answerCount = written.answers.size();
    // A trial of the parts given (answers first, then steps): does it fail as the check did?
    // Once a trial's file cannot be written, no trial runs: unwritten says why.
    const auto trial = [&](const std::vector<std::size_t>& parts, bool withAnswers) {
        if (!unwritten.empty()) {
            return false;
        }
        std::vector<answer_entry> answers;
        std::vector<session_step> steps;
        for (const std::size_t part : parts) {
            if (part < answerCount) {
                answers.push_back(written.answers[part]);
            } else {
                steps.push_back(written.steps[part - answerCount]);
            }
        }
        // Dropping parts can leave steps that cannot run in sequence. Such a set counts as not
        // failing and costs no child process, though minimise still counts it against maxTrials.
        if (!runnable(steps)) {
            return false;
        }
        std::string script;
        for (const session_step& step : steps) {
            script += stepLine(step) + "\n";
        }
        // writeFile puts its message in unwritten, which turns every later trial into an immediate
        // false.
        if (!writeFile(files.trialSession, script, unwritten) ||
            (withAnswers && !writeFile(files.trialAnswers, answersText(answers), unwritten))) {
            return false;
        }
        // The trial runs in a child of this same program, so a component that crashes or hangs
        // there does not take the minimising down with it.
        std::vector<std::string> args = {"--run-trial", "--module", options_.module};
        if (withAnswers) {
            args.push_back("--answers");
            args.push_back(files.trialAnswers);
        }
        if (timed) {
            args.push_back("--call-budget");
            args.push_back(secondsText(options_.callBudgetSeconds * 1000.0));
        }
        args.push_back(files.trialSession);
        // The outcome is classified under the check's name and with the timeout it was run with,
        // so that its signature can be compared with the target.
        const check_result outcome = classifyCheck(
            result.name, runSelf(args, options_.timeoutSeconds), options_.timeoutSeconds);
        return failureSignature(outcome.status, outcome.detail) == target;
    };
    const auto removeTrials = [&files]() {
        removeFile(files.trialSession);
        removeFile(files.trialAnswers);
    };

    // The whole of what was written must fail the same way, or there is nothing to minimise: a
    // failure that depends on more than the session, or one that comes and goes.
    std::vector<std::size_t> all(answerCount + written.steps.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = i;
    }
    // This also establishes what minimise takes for granted, that the full set fails.
    if (!trial(all, true)) {
        removeTrials();
        return false;
    }
    const std::vector<std::size_t> kept = minimise(
        answerCount + written.steps.size(),
        [&trial](const std::vector<std::size_t>& parts) { return trial(parts, true); }, maxTrials);
    std::vector<answer_entry> answers;
    std::vector<std::size_t> stepParts;
    // The kept parts come in ascending order, so the steps stay in the order of the session.
    for (const std::size_t part : kept) {
        if (part < answerCount) {
            answers.push_back(written.answers[part]);
        } else {
            stepParts.push_back(part);
        }
    }
    // Without an answer table, kova-host answers from its built-in one.
    const bool needsAnswers = !trial(stepParts, false);
    // Comes before the test of unwritten, so the trial files go on either way out. That test is
    // needed because a write error makes trials answer false, which would look like a finished
    // minimisation.
    removeTrials();
    if (!unwritten.empty()) {
        return false;
    }

    std::string replay = "kova-host --module " + options_.module;
    if (needsAnswers) {
        replay += " --answers " + files.answers;
    }
    if (timed) {
        replay += " --call-budget " + secondsText(options_.callBudgetSeconds * 1000.0);
    }
    replay += " " + files.session;
    // The detail and the replay line are each put on one line: a line break in them would leave
    // the rest without its # and so among the steps.
    std::string script = "# " + result.name + ": " + statusName(result.status) + " " +
                         oneLine(result.detail) + "\n# replay: " + oneLine(replay) + "\n";
    for (const std::size_t part : stepParts) {
        script += stepLine(written.steps[part - answerCount]) + "\n";
    }
    std::string error;
    // Replaces the check's full session with the minimal one. If the answers then fail to be
    // written, make removes both files.
    if (!writeWholeFile(files.session, script, error)) {
        unwritten = "cannot write " + files.session + ": " + error;
        return false;
    }
    if (needsAnswers && !writeWholeFile(files.answers, answersText(answers), error)) {
        unwritten = "cannot write " + files.answers + ": " + error;
        return false;
    }
    // The check left an answers file of its own, which would otherwise lie beside a session that
    // does not use it.
    if (!needsAnswers) {
        removeFile(files.answers);
    }
    result.reproducer = files.session;
    result.reproducerAnswers = needsAnswers ? files.answers : std::string();
    return true;
}

// The child's side of a trial. Problems with the inputs or the module are also handed to
// reportResult, so the parent gets a reason for them as it does for a failed session.
int runTrial(const std::string& module, const std::string& answers, const std::string& session,
             double callBudgetSeconds) {
    prepareChild();
    const auto report = [](const std::string& problem) {
        std::fprintf(stderr, "kova-host: %s\n", problem.c_str());
    };
    answer_table table = defaultAnswers();
    if (!answers.empty()) {
        line_input in;
        if (!in.open(answers) || !readAnswerTable(in, answers, table, report)) {
            return reportResult("the trial's answer table cannot be read", "");
        }
    }
    // The script is read twice. The first pass runs no step, so a line that cannot be read is
    // found before the module is loaded and not halfway through a session; the rewind makes the
    // second pass start at the top.
    line_input script;
    if (!script.open(session) ||
        !readSession(
            script, session, false, [](const session_step&) { return true; }, report) ||
        !script.rewind()) {
        return reportResult("the trial's session cannot be read", "");
    }
    std::string error;
    const load_kova_client_script_fn entry = loadModule(module, error);
    if (entry == nullptr) {
        return reportResult(error, "");
    }
    session_runner runner(entry, table, nullptr);
    runner.setCallBudget(callBudgetSeconds);
    // The return value is not used: the verdict comes from the runner, which has seen each step
    // that ran.
    readSession(
        script, session, false, [&runner](const session_step& step) { return runner.run(step); },
        report);
    // Comes before sessionFailure, so the verdict is taken on a session that has been brought to
    // its end.
    runner.finish();
    return reportResult(sessionFailure(runner), "");
}

} // namespace kova_host
