// The validation battery's child processes: the result-line protocol on both sides, and the
// classification of how a child ended.
#include "check_runner.h"

#include "battery.h"
#include "component_module.h"

#include <cstdio>
#include <exception>
#include <iostream>

namespace kova_host {

namespace {

// Starts the line with which a child reports its check.
const char* const resultMark = "kova-host-result ";

// One line, at most a few hundred characters: a reason may quote a megabyte of text.
std::string oneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        // The cap is tested before each character is added, so a text of exactly 300 characters
        // comes back whole, and one of 301 becomes its first 300 plus "...".
        if (line.size() >= 300) {
            return line + "...";
        }
        // Where char is signed, bytes from 128 up, as in UTF-8 text, would be negative and pass
        // the test below 32; as unsigned they are kept. Newlines do become '?', because resultLine
        // stops at the first one.
        const unsigned char byte = static_cast<unsigned char>(c);
        line += byte < 32 || byte == 127 ? '?' : c;
    }
    return line;
}

// The text after the last result mark, to the end of its line; empty when there is none.
std::string resultLine(const std::string& output) {
    const std::string::size_type mark = output.rfind(resultMark);
    if (mark == std::string::npos) {
        return std::string();
    }
    const std::string line = output.substr(mark + std::string(resultMark).size());
    // Without a newline, find gives npos and substr keeps everything up to the end.
    return line.substr(0, line.find('\n'));
}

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
    }
    // Reached only by a value outside the enumerators; with no default label, compilers can warn
    // when a new status lacks a case.
    return "FAIL";
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

check_result classifyCheck(const std::string& name, const child_outcome& outcome,
                           double timeoutSeconds) {
    check_result result;
    result.name = name;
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
        const std::string line = resultLine(outcome.output);
        // An empty line, meaning no mark was found, matches neither word, so said stays false.
        const bool passed = line.compare(0, 4, "PASS") == 0;
        const bool said = passed || line.compare(0, 4, "FAIL") == 0;
        // Word and exit code must agree: "PASS" with code 3 becomes CRASHED, "exited with code 3
        // after its result".
        if (said && outcome.exitCode == (passed ? 0 : 1)) {
            result.status = passed ? check_status::pass : check_status::fail;
            // Skips the word and its space: "FAIL bad size" gives "bad size", while "PASS " from
            // an empty note has just 5 characters and gives an empty detail.
            result.detail = line.size() > 5 ? line.substr(5) : std::string();
        } else {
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
                             double timeoutSeconds) {
    const child_outcome outcome = runSelf(
        {"--run-check", name, "--seed", std::to_string(seed), "--module", module}, timeoutSeconds);
    return classifyCheck(name, outcome, timeoutSeconds);
}

int runCheck(const std::string& name, const std::string& module, std::uint64_t seed) {
    // Comes before the module is loaded, so that a crash while loading is already handled as
    // prepareChild arranges.
    prepareChild();
    std::string reason;
    std::string note;
    const check_entry* check = findCheck(name);
    std::string error;
    const load_kova_client_script_fn entry =
        check != nullptr ? kova_load_component_module(module, error) : nullptr;
    if (check == nullptr) {
        reason = "no check named '" + name + "'";
    } else if (entry == nullptr) {
        reason = error;
    } else {
        check_context context{entry, checkRandom(seed, name), std::string()};
        try {
            // An empty reason means the check passed.
            reason = check->run(context);
        } catch (const std::exception& failure) {
            reason = std::string("the check itself failed: ") + failure.what();
        }
        note = context.note;
    }
    // The last mark in the output counts, so text still buffered in cout has to go out ahead of
    // the result line.
    std::cout.flush();
    // On a line of its own, whatever the component wrote before.
    std::printf("\n%s%s %s\n", resultMark, reason.empty() ? "PASS" : "FAIL",
                oneLine(reason.empty() ? note : reason).c_str());
    // Stdout to a pipe is normally fully buffered; flushing here gets the result to the parent
    // even if the process dies while shutting down.
    std::fflush(stdout);
    return reason.empty() ? 0 : 1;
}

} // namespace kova_host
