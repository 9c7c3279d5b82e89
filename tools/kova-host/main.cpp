// kova-host: a panel host at the integrator's desk.
//
// It loads a component module as the real host does, drives it from a session script, prints
// every exchange as a trace, and reports every breach of the interface contract as it happens.
// `kova-host validate` runs a fixed battery of checks against a module; `kova-host inspect` tells
// what the loader binds for one.
#include "inspect.h"
#include "platform.h"
#include "script.h"
#include "session.h"
#include "trace.h"
#include "validate.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kova_host;

const char* const helpText =
    R"(kova-host: a panel host for trying out and checking a script component.

Usage:
  kova-host [--module FILE] [--answers FILE]... [--json] [SESSION]
  kova-host validate [--seed N] [--timeout SECONDS] [--only CHECK]... [MODULE]
  kova-host validate --list
  kova-host inspect MODULE [--host-dir DIR]
  kova-host --demo
  kova-host --help

With no SESSION it runs the lights panel's demonstration session (kova-host --demo prints it).
SESSION is a session script, or - to read one from standard input (at a terminal, line by
line: a bad line is reported and skipped). FILE for --module defaults to the %s beside
kova-host. --answers adds a table file to the built-in answers (repeatable, in order).
--json writes one JSON object per line instead of the text trace.

Exit code: 0 when the session met no contract breach, 1 when it did, 2 for a bad command line,
session script, answer table or module.

Texts. A word runs to the next blank. A word that starts with a double quote is a quoted text
up to the closing double quote, with the escapes \\ \" \n \r \t and \xHH; inside a bare word a
double quote is an ordinary character. The bare word null means no text where one may be null.
Lines whose first non-blank character is # are comments, in both formats.

Session script, one host operation a line:
  create [PATH]                load_kova_client_script(host, PATH); PATH defaults to ""
  button PANEL ID [MESSAGE]    code 2 with a button record; MESSAGE defaults to ""
  command TEXT                 code 3; the result is handed back with code 5 at once
  keep TEXT                    code 3; the result is kept (checked unchanged) until release
  release                      hands back every kept result with code 5, oldest first
  timer ID                     code 4 with a 32-bit timer id
  event CODE [VALUE]           any code, with VALUE (default 0; decimal or 0x hex) as its
                               data: 1, 4, 6, 7 or an unknown code; 3 and 5 take only 0 (null)
  answer KEY = ANSWER          changes the answer table from here on (as in a table file)
  answer clear                 drops every answer
  destroy                      destroys the component (through its virtual destructor)
TEXT may be null (command null). A component left alive at the end is destroyed.
Example:
  create panels
  button 1 SW3
  command "myParam=two words"
  answer PS = null
  timer 5
  destroy

Answer table, one answer a line: KEY = ANSWER. KEY is a command word such as PS (answering
every PS) or an exact command text such as SD 'StA PCR House Lights', which wins over its
word; it runs to the first '=' with a blank before it, or is a quoted text. ANSWER is the rest
of the line without its outer blanks, the word null (the host answers null), or one quoted
text ("" is the empty text). The line clear drops every answer before it, the built-in ones
included. Commands without an answer are answered null. Built in:
  SD 'StA PCR House Lights' = 12 1
  SD 'StA PCR Prod Lights' = 12 2
  SD 'StA SCR House Lights' = 12 3
  SD 'StA SCR Prod Lights' = 12 4
  PS = ok

Trace: -> the host calls the component; <- the component calls the host (each command with
the host's answer, each hand-back); result: what a code-3 call returned; !! a contract
breach, with what was expected; == the summary. With --json each line is an object with
"op" (create, button, command, timer, event, destroy, release, answers, created, result,
hand_back, breach, note, summary), "from" (host or component, for exchanges), the fields of
the line and, for host operations, the script "line"; texts are JSON strings whose bytes above
127 read as \u0080 to \u00ff.

Checked as it goes: the answers to SD, XI and TG come back with code 5 exactly once, before
the host's call returns, and no other answer comes back; code-3 results are fresh texts that
stay unchanged until handed back; nothing reaches the host after destruction returns; the
destruction sends AS; codes other than 3 give a null result.

validate runs a fixed battery against MODULE (default: the %s beside kova-host),
each check in a child process of its own with a time limit (--timeout, default 10 s): create
and destroy in a loop, every event code and unknown ones, null, empty, very long, odd and
random command texts, odd and random buttons, kept results, null, empty, very long and
many-word answers to each command, a null host, and a random session, with the checks above
throughout. It prints one line per check, PASS, FAIL, CRASHED or TIMEOUT with the reason, and
ends with "N passed, M failed"; the exit code is 1 when any check did not pass. Random inputs
come from the printed seed; --seed N replays one, --only runs the named checks (after load),
--list names them all.

inspect prints what MODULE is (its version resource, names and exports) and, for each library it
imports, the file the loader binds and whether every imported name is there; it runs nothing of
the module on Windows. DIR is the folder of the host's executable: on Windows a library there
takes the place of a module's own unless its isolation manifest names it; natively the libraries
there that the module needs are loaded first, as by a host linked with them, and the module is
opened with dlopen (RTLD_NOW) in a child process. Exit code: 0 when everything resolves, 1 when
anything does not (every unresolved name is listed, and a mismatch of C++ name schemes is
named), 2 for a file that is not a module.
)";

int usage(const std::string& message) {
    std::fprintf(stderr, "kova-host: %s (see kova-host --help)\n", message.c_str());
    return 2;
}

bool parseSeed(const std::string& text, std::uint64_t& seed) {
    if (text.empty() || text[0] == '-') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') {
        return false;
    }
    seed = value;
    return true;
}

bool parseSeconds(const std::string& text, double& seconds) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value > 0.0) || value > 86400.0) {
        return false;
    }
    seconds = value;
    return true;
}

int runValidate(const std::vector<std::string>& args) {
    validate_options options;
    bool list = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--seed") {
            if (!hasValue || !parseSeed(args[++i], options.seed)) {
                return usage("--seed needs a number from 0 to 18446744073709551615");
            }
        } else if (arg == "--timeout") {
            if (!hasValue || !parseSeconds(args[++i], options.timeoutSeconds)) {
                return usage("--timeout needs a number of seconds above 0");
            }
        } else if (arg == "--only") {
            if (!hasValue) {
                return usage("--only needs a check name");
            }
            const std::string name = args[++i];
            bool known = false;
            for (const std::string& check : checkNames()) {
                known = known || check == name;
            }
            if (!known) {
                return usage("no check named '" + name +
                             "' (kova-host validate --list names them)");
            }
            options.only.push_back(name);
        } else if (arg == "--list") {
            list = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage("unknown option '" + arg + "' for validate");
        } else if (options.module.empty()) {
            options.module = arg;
        } else {
            return usage("validate takes one module");
        }
    }
    if (list) {
        for (const std::string& name : checkNames()) {
            std::printf("%s\n", name.c_str());
        }
        return 0;
    }
    if (options.module.empty()) {
        options.module = kova_beside_executable(kova_component_module_name());
    }
    return validate(options);
}

// Reads a session script line by line and hands each step, parsed and in order, to use, which
// returns false to stop the reading. A bad line is reported as "NAME:LINE: message"; with
// skipBadLines the reading goes on after it, otherwise it ends there and the result is false.
bool readSession(std::istream& in, const std::string& name, bool skipBadLines,
                 const std::function<bool(const session_step&)>& use) {
    std::string line;
    int number = 0;
    session_order order;
    while (readLine(in, line)) {
        ++number;
        std::optional<session_step> step;
        std::string error;
        if (!parseSessionLine(line, step, error) || (step && !order.check(*step, error))) {
            std::fprintf(stderr, "%s:%d: %s\n", name.c_str(), number, error.c_str());
            if (skipBadLines) {
                continue;
            }
            return false;
        }
        if (step) {
            step->line = number;
            if (!use(*step)) {
                break;
            }
        }
    }
    return true;
}

int runSession(const std::vector<std::string>& args) {
    std::string module;
    std::string sessionFile;
    std::vector<std::string> tables;
    bool json = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--module") {
            if (!hasValue) {
                return usage("--module needs a file");
            }
            module = args[++i];
        } else if (arg == "--answers") {
            if (!hasValue) {
                return usage("--answers needs a file");
            }
            tables.push_back(args[++i]);
        } else if (arg == "--json") {
            json = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage("unknown option '" + arg + "'");
        } else if (sessionFile.empty()) {
            sessionFile = arg;
        } else {
            return usage("one session script at a time");
        }
    }

    answer_table answers = defaultAnswers();
    for (const std::string& table : tables) {
        std::ifstream in(table, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "kova-host: cannot read the answer table '%s'\n", table.c_str());
            return 2;
        }
        std::string error;
        if (!readAnswerTable(in, table, answers, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
    }

    // A script is read whole, and refused at its first bad line, before anything runs; at a
    // terminal each line runs as it comes.
    const bool interactive = sessionFile == "-" && standardInputIsTerminal();
    std::vector<session_step> steps;
    if (!interactive) {
        const auto collect = [&steps](const session_step& step) {
            steps.push_back(step);
            return true;
        };
        bool read = false;
        if (sessionFile.empty()) {
            std::istringstream demonstration(demonstrationSession());
            read = readSession(demonstration, "demonstration", false, collect);
        } else if (sessionFile == "-") {
            read = readSession(std::cin, "<stdin>", false, collect);
        } else {
            std::ifstream file(sessionFile, std::ios::binary);
            if (!file) {
                std::fprintf(stderr, "kova-host: cannot read the session script '%s'\n",
                             sessionFile.c_str());
                return 2;
            }
            read = readSession(file, sessionFile, false, collect);
        }
        if (!read) {
            return 2;
        }
    }

    if (module.empty()) {
        module = kova_beside_executable(kova_component_module_name());
    }
    std::string error;
    const kova_component_factory factory = kova_load_component_module(module, error);
    if (factory == nullptr) {
        std::fprintf(stderr, "kova-host: %s\n", error.c_str());
        return 2;
    }

    trace_writer trace(std::cout, json);
    session_runner runner(factory, answers, trace);
    if (interactive) {
        readSession(std::cin, "<stdin>", true, [&runner](const session_step& step) {
            if (!runner.run(step)) {
                return false;
            }
            std::cout.flush();
            return true;
        });
    } else {
        for (const session_step& step : steps) {
            if (!runner.run(step)) {
                break;
            }
        }
    }
    runner.finish();
    trace.summary(runner.breaches());
    std::cout.flush();
    return runner.breaches() == 0 ? 0 : 1;
}

int run(const std::vector<std::string>& args) {
    if (args.size() >= 2 && args[0] == "--run-check") {
        // The child side of validate: --run-check NAME --seed N --module FILE.
        std::uint64_t seed = 0;
        if (args.size() != 6 || args[2] != "--seed" || !parseSeed(args[3], seed) ||
            args[4] != "--module") {
            return usage("--run-check is kova-host's own");
        }
        return runCheck(args[1], args[5], seed);
    }
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        const std::string module = kova_component_module_name();
        std::printf(helpText, module.c_str(), module.c_str());
        return 0;
    }
    if (!args.empty() && args[0] == "--demo") {
        std::fputs(demonstrationSession(), stdout);
        return 0;
    }
    if (!args.empty() && args[0] == "inspect") {
        return runInspect(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    if (!args.empty() && args[0] == "validate") {
        return runValidate(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    return runSession(args);
}

} // namespace

int main(int argc, char** argv) {
    useBinaryOutput();
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "kova-host: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "kova-host: unexpected failure\n");
    }
    return 2;
}
