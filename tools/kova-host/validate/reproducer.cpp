// Reproducers: the session a failing check left, made minimal by delta debugging over its steps
// and its answers, each candidate run as a trial in a child process.
#include "validate/reproducer.h"

#include "child_process.h"
#include "component_module.h"
#include "inspect/module_loading.h"
#include "line_input.h"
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

namespace {

// A trial may be asked this many times at most for one check.
const std::size_t maxTrials = 2000;

bool exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

void removeFile(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

std::string firstLineOf(const std::string& path) {
    line_input in;
    std::string line;
    if (!in.open(path) || in.next(line) != line_input::status::line) {
        return std::string();
    }
    return line;
}

bool writeFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// The answers and steps a check's child wrote, read back.
struct written_session {
    std::vector<answer_entry> answers;
    std::vector<session_step> steps;
};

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
    std::string text = "clear\n";
    for (const answer_entry& entry : answers) {
        text += answerLine(entry) + "\n";
    }
    return text;
}

// Whether steps make a session that can run at all: in order, and with a creation.
bool runnable(const std::vector<session_step>& steps) {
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

std::string failureSignature(check_status status, const std::string& detail) {
    std::string signature = std::string(statusName(status)) + ":";
    if (status == check_status::timed_out) {
        return signature;
    }
    if (status != check_status::fail) {
        return signature + detail;
    }
    std::string reason;
    for (const char c : detail) {
        if (c == '\'' || c == '"' || c == '(') {
            break;
        }
        reason += c;
    }
    // "201 ms" and "199 ms" are the same failure.
    std::string normal;
    for (std::size_t i = 0; i < reason.size(); ++i) {
        std::size_t digits = i;
        while (digits < reason.size() && std::isdigit(static_cast<unsigned char>(reason[digits]))) {
            ++digits;
        }
        if (digits > i && reason.compare(digits, 3, " ms") == 0) {
            normal += "#";
            i = digits - 1;
        } else {
            normal += reason[i];
        }
    }
    while (!normal.empty() && normal.back() == ' ') {
        normal.pop_back();
    }
    return signature + normal;
}

std::unique_ptr<reproducer_maker> reproducer_maker::open(const validate_options& options,
                                                         std::string& error) {
    std::error_code failed;
    std::filesystem::create_directories(options.reproducers, failed);
    if (failed || !std::filesystem::is_directory(options.reproducers, failed)) {
        error = "cannot make the reproducer directory '" + options.reproducers +
                "': " + (failed ? failed.message() : std::string("it is not a directory"));
        return nullptr;
    }
    return std::unique_ptr<reproducer_maker>(new reproducer_maker(options));
}

std::vector<std::string> reproducerFiles(const std::string& dir, const std::string& check) {
    const std::string prefix = (std::filesystem::path(dir) / check).string();
    return {prefix + ".session", prefix + ".answers", prefix + ".none", prefix + ".trial.session",
            prefix + ".trial.answers"};
}

std::string reproducer_maker::prefixFor(const std::string& check) const {
    return (std::filesystem::path(options_.reproducers) / check).string();
}

void reproducer_maker::make(check_result& result) {
    const std::string prefix = prefixFor(result.name);
    const std::string noneFile = prefix + ".none";
    if (result.status == check_status::pass || result.status == check_status::skipped) {
        removeFile(prefix + ".session");
        removeFile(prefix + ".answers");
        removeFile(noneFile);
        return;
    }
    const check_entry* check = findCheck(result.name);
    std::string why;
    if (check != nullptr && check->noSession != nullptr) {
        why = check->noSession;
    } else if (exists(noneFile)) {
        why = firstLineOf(noneFile);
        removeFile(noneFile);
    }
    written_session written;
    std::string error;
    if (why.empty() && !readWritten(prefix, written, error)) {
        why = "the check's session could not be read back: " + error;
    }
    if (!why.empty()) {
        removeFile(prefix + ".session");
        removeFile(prefix + ".answers");
        result.detail += " (no reproducer: " + why + ")";
        return;
    }

    const bool timed = check != nullptr && check->timed;
    const std::string target = failureSignature(result.status, result.detail);
    const std::string trialSession = prefix + ".trial.session";
    const std::string trialAnswers = prefix + ".trial.answers";
    const std::size_t answerCount = written.answers.size();
    // A trial of the parts given (answers first, then steps): does it fail as the check did?
    const auto trial = [&](const std::vector<std::size_t>& parts, bool withAnswers) {
        std::vector<answer_entry> answers;
        std::vector<session_step> steps;
        for (const std::size_t part : parts) {
            if (part < answerCount) {
                answers.push_back(written.answers[part]);
            } else {
                steps.push_back(written.steps[part - answerCount]);
            }
        }
        if (!runnable(steps)) {
            return false;
        }
        std::string script;
        for (const session_step& step : steps) {
            script += stepLine(step) + "\n";
        }
        if (!writeFile(trialSession, script) ||
            (withAnswers && !writeFile(trialAnswers, answersText(answers)))) {
            return false;
        }
        std::vector<std::string> args = {"--run-trial", "--module", options_.module};
        if (withAnswers) {
            args.push_back("--answers");
            args.push_back(trialAnswers);
        }
        if (timed) {
            args.push_back("--call-budget");
            args.push_back(secondsText(options_.callBudgetSeconds * 1000.0));
        }
        args.push_back(trialSession);
        const check_result outcome = classifyCheck(
            result.name, runSelf(args, options_.timeoutSeconds), options_.timeoutSeconds);
        return failureSignature(outcome.status, outcome.detail) == target;
    };

    // The whole of what was written must fail the same way, or there is nothing to minimise: a
    // failure that depends on more than the session, or one that comes and goes.
    std::vector<std::size_t> all(answerCount + written.steps.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = i;
    }
    if (!trial(all, true)) {
        removeFile(trialSession);
        removeFile(trialAnswers);
        removeFile(prefix + ".session");
        removeFile(prefix + ".answers");
        result.detail +=
            " (no reproducer: replayed, the check's session does not fail the same way)";
        return;
    }
    const std::vector<std::size_t> kept = minimise(
        answerCount + written.steps.size(),
        [&trial](const std::vector<std::size_t>& parts) { return trial(parts, true); }, maxTrials);
    std::vector<answer_entry> answers;
    std::vector<std::size_t> stepParts;
    for (const std::size_t part : kept) {
        if (part < answerCount) {
            answers.push_back(written.answers[part]);
        } else {
            stepParts.push_back(part);
        }
    }
    // Without an answer table, kova-host answers from its built-in one.
    const bool needsAnswers = !trial(stepParts, false);
    removeFile(trialSession);
    removeFile(trialAnswers);

    const std::string sessionFile = prefix + ".session";
    const std::string answersFile = prefix + ".answers";
    std::string replay = "kova-host --module " + options_.module;
    if (needsAnswers) {
        replay += " --answers " + answersFile;
    }
    if (timed) {
        replay += " --call-budget " + secondsText(options_.callBudgetSeconds * 1000.0);
    }
    replay += " " + sessionFile;
    std::string script = "# " + result.name + ": " + statusName(result.status) + " " +
                         oneLine(result.detail) + "\n# replay: " + oneLine(replay) + "\n";
    for (const std::size_t part : stepParts) {
        script += stepLine(written.steps[part - answerCount]) + "\n";
    }
    if (!writeFile(sessionFile, script) ||
        (needsAnswers && !writeFile(answersFile, answersText(answers)))) {
        result.detail += " (no reproducer: " + sessionFile + " could not be written)";
        return;
    }
    if (!needsAnswers) {
        removeFile(answersFile);
    }
    result.reproducer = sessionFile;
    result.reproducerAnswers = needsAnswers ? answersFile : std::string();
}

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
    readSession(
        script, session, false, [&runner](const session_step& step) { return runner.run(step); },
        report);
    runner.finish();
    return reportResult(sessionFailure(runner), "");
}

} // namespace kova_host
