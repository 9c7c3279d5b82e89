// The validation battery's child processes: the result protocol on both sides, and the
// classification of how a child ended.
#include "validate/check_runner.h"

#include "component_module.h"
#include "inspect/module_loading.h"
#include "validate/battery.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace kova_host {

namespace {

// Both sides of the protocol use this prefix: reportReproducerError writes it and classifyCheck
// cuts it off by its length, so the trailing space belongs to it.
const char* const unwritten = "UNWRITTEN ";

} // namespace

const char* statusName(check_status status) {
    switch (status) {
    case check_status::pass:
        return "PASS";
    case check_status::fail:
        return "FAIL";
    case check_status::crashed:
        return "CRASHED";
    case check_status::timed_out:
        return "TIMEOUT";
    case check_status::skipped:
        return "SKIPPED";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new status is not handled.
    return "FAIL";
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// Keeps a result to one line of the protocol: a line end inside a reason becomes '?' and cannot
// start a false PASS or FAIL line. A text of 300 bytes comes back whole; one of 301 is cut to 300
// and gets "...".
std::string oneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        if (line.size() >= 300) {
            return line + "...";
        }
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would count as below 32;
        // the cast lets it through unchanged.
        const unsigned char byte = static_cast<unsigned char>(c);
        line += byte < 32 || byte == 127 ? '?' : c;
    }
    return line;
}

check_result classifyCheck(const std::string& name, const child_outcome& outcome,
                           double timeoutSeconds) {
    check_result result;
    result.name = name;
    const std::string notWritten = lastLine(outcome.result, {unwritten});
    // With no such line the text is empty, and min gives 0, since substr throws when its start
    // lies past the end.
    result.reproducerError = notWritten.substr(std::min(notWritten.size(), std::strlen(unwritten)));
    result.seconds = outcome.seconds;
    result.output = outcome.output;
    result.outputBytes = outcome.outputBytes;
    switch (outcome.how) {
    case child_outcome::ending::not_started:
        result.status = check_status::fail;
        result.detail = "could not start a child process for the check";
        break;
    case child_outcome::ending::timed_out:
        result.status = check_status::timed_out;
        result.detail = "no result within " + secondsText(timeoutSeconds) + " s";
        break;
    case child_outcome::ending::crashed:
        result.status = check_status::crashed;
        result.detail = outcome.crash;
        break;
    case child_outcome::ending::exited: {
        const std::string line = lastLine(outcome.result, {"PASS", "FAIL"});
        const bool passed = line.compare(0, 4, "PASS") == 0;
        const bool said = !line.empty();
        // The result line and the exit code have to agree: PASS with 0, FAIL with 1. "FAIL bad id"
        // with code 1 gives the detail "bad id", the text after the first five characters.
        if (said && outcome.exitCode == (passed ? 0 : 1)) {
            result.status = passed ? check_status::pass : check_status::fail;
            result.detail = line.size() > 5 ? line.substr(5) : std::string();
        } else {
            // A child that wrote PASS and then exited with 3 lands here as "exited with code 3
            // after its result", so a module that breaks the process on its way out does not pass.
            result.status = check_status::crashed;
            result.detail = "exited with code " + std::to_string(outcome.exitCode) +
                            (said ? " after its result" : " before its result");
        }
        break;
    }
    }
    return result;
}

check_result runCheckInChild(const std::string& name, const std::string& module, std::uint64_t seed,
                             const check_settings& settings, double timeoutSeconds) {
    std::vector<std::string> args = {"--run-check",        name,       "--seed",
                                     std::to_string(seed), "--module", module};
    args.push_back("--call-budget");
    // The option takes milliseconds: the default of 0.05 s is passed as "50".
    args.push_back(secondsText(settings.callBudgetSeconds * 1000.0));
    if (!settings.reproducer.empty()) {
        args.push_back("--reproducer");
        args.push_back(settings.reproducer);
    }
    return classifyCheck(name, runSelf(args, timeoutSeconds), timeoutSeconds);
}

void reportReproducerError(const std::string& error) {
    writeResult(unwritten + oneLine(error) + "\n");
}

int reportResult(const std::string& reason, const std::string& note) {
    // Pushes out what is still buffered for standard output before the result goes to its own
    // channel.
    std::fflush(stdout);
    writeResult(std::string(reason.empty() ? "PASS " : "FAIL ") +
                oneLine(reason.empty() ? note : reason) + "\n");
    return reason.empty() ? 0 : 1;
}

int runCheck(const std::string& name, const std::string& module, std::uint64_t seed,
             const check_settings& settings) {
    prepareChild();
    std::string reason;
    std::string note;
    const check_entry* check = findCheck(name);
    std::string error;
    // The module is loaded only for a known check; a wrong name is reported without running any
    // module code.
    const load_kova_client_script_fn entry = check != nullptr ? loadModule(module, error) : nullptr;
    if (check == nullptr) {
        reason = "no check named '" + name + "'";
    } else if (entry == nullptr) {
        reason = error;
    } else {
        check_context context{entry, checkRandom(seed, name), std::string(), settings};
        try {
            // A standard exception that leaves the check becomes a FAIL with its text, instead of
            // ending the child without a result line.
            reason = check->run(context);
        } catch (const std::exception& failure) {
            reason = std::string("the check itself failed: ") + failure.what();
        }
        note = context.note;
    }
    return reportResult(reason, note);
}

} // namespace kova_host
