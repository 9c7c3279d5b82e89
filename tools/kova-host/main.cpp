// kova-host: a panel host at the integrator's desk.
//
// It loads a component module as the real host does, drives it from a session script, prints
// every exchange as a trace, and reports every breach of the interface contract as it happens.
// `kova-host validate` runs a fixed battery of checks against a module; `kova-host inspect` tells
// what the loader binds for one.
//
// This file is the command line: the first word picks a command from the table in run(), and
// anything else is a session. Each command reads its own options here and hands over to the
// files that do the work.
#include "child_process.h"
#include "component_module.h"
#include "help.h"
#include "inspect/inspect.h"
#include "inspect/module_loading.h"
#include "line_input.h"
#include "platform.h"
#include "session/answer_table.h"
#include "session/session.h"
#include "session/session_script.h"
#include "session/trace.h"
#include "validate/check_runner.h"
#include "validate/reproducer.h"
#include "validate/validate.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace kova_host;

using arguments = std::vector<std::string>;

int usage(const std::string& message, const char* help = "kova-host --help") {
    std::fprintf(stderr, "kova-host: %s (see %s)\n", message.c_str(), help);
    return 2;
}

void printError(const std::string& error) {
    std::fprintf(stderr, "%s\n", error.c_str());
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

// The module to run when none is named: the Corvane beside kova-host. An installed kova-host
// (the SDK's bin/) has none beside it; then this says what to pass, and gives false.
bool defaultModule(std::string& module) {
    module = kova_beside_executable(kova_component_module_name());
    std::error_code ignored;
    if (std::filesystem::exists(module, ignored)) {
        return true;
    }
    std::fprintf(stderr,
                 "kova-host: no module named, and no %s beside kova-host (%s): name the "
                 "component's module, kova-host --module MODULE [SESSION] or kova-host "
                 "validate MODULE\n",
                 kova_component_module_name(), module.c_str());
    return false;
}

bool parseMilliseconds(const std::string& text, double& seconds) {
    double value = 0;
    if (!parseSeconds(text, value)) {
        return false;
    }
    seconds = value / 1000.0;
    return true;
}

// Opens an input file for readLines, or says why it cannot: "cannot read WHAT 'FILE': reason".
bool openInputFile(line_input& in, const std::string& path, const char* what) {
    if (in.open(path)) {
        return true;
    }
    std::fprintf(stderr, "kova-host: cannot read %s '%s': %s\n", what, path.c_str(),
                 in.error().c_str());
    return false;
}

int printHelp(help_part part) {
    std::fputs(helpText(part, kova_component_module_name()).c_str(), stdout);
    return 0;
}

bool isHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

// kova-host validate [--seed N] [--timeout SECONDS] [--call-budget MS] [--only CHECK]...
//                    [--exclude CHECK=REASON]... [--exclude-file FILE]... [--json]
//                    [--junit FILE] [--reproducers DIR] [MODULE] | --list
int runValidate(const arguments& args) {
    const auto usage = [](const std::string& message) {
        return ::usage(message, "kova-host validate --help");
    };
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
        } else if (arg == "--call-budget") {
            if (!hasValue || !parseMilliseconds(args[++i], options.callBudgetSeconds)) {
                return usage("--call-budget needs a number of milliseconds above 0");
            }
        } else if (arg == "--only") {
            if (!hasValue) {
                return usage("--only needs a check name");
            }
            const std::string name = args[++i];
            if (!isCheckName(name)) {
                return usage("no check named '" + name +
                             "' (kova-host validate --list names them)");
            }
            options.only.push_back(name);
        } else if (arg == "--exclude") {
            if (!hasValue) {
                return usage("--exclude needs CHECK=REASON");
            }
            exclusion excluded;
            std::string error;
            if (!parseExclusion(args[++i], excluded, error)) {
                return usage("--exclude " + args[i] + ": " + error);
            }
            options.excluded.push_back(excluded);
        } else if (arg == "--exclude-file") {
            if (!hasValue) {
                return usage("--exclude-file needs a file");
            }
            const std::string file = args[++i];
            options.exclusionFiles.push_back(file);
            line_input in;
            if (!openInputFile(in, file, "the exclusion file") ||
                !readExclusions(in, file, options.excluded, printError)) {
                return 2;
            }
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--junit") {
            if (!hasValue) {
                return usage("--junit needs a file");
            }
            options.junit = args[++i];
        } else if (arg == "--reproducers") {
            if (!hasValue) {
                return usage("--reproducers needs a directory");
            }
            options.reproducers = args[++i];
        } else if (arg == "--list") {
            list = true;
        } else if (isHelp(arg)) {
            return printHelp(help_part::validate);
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
    if (options.module.empty() && !defaultModule(options.module)) {
        return 2;
    }
    return validate(options);
}

// The child side of validate:
//   --run-check NAME --seed N --module FILE [--call-budget MS] [--reproducer PREFIX]
int runCheckChild(const arguments& args) {
    std::uint64_t seed = 0;
    if (args.size() < 5 || args[1] != "--seed" || !parseSeed(args[2], seed) ||
        args[3] != "--module") {
        return usage("--run-check is kova-host's own");
    }
    check_settings settings;
    for (std::size_t i = 5; i + 1 < args.size(); i += 2) {
        if (args[i] == "--call-budget" &&
            parseMilliseconds(args[i + 1], settings.callBudgetSeconds)) {
            continue;
        }
        if (args[i] == "--reproducer") {
            settings.reproducer = args[i + 1];
            continue;
        }
        return usage("--run-check is kova-host's own");
    }
    if (args.size() % 2 == 0) {
        return usage("--run-check is kova-host's own");
    }
    return runCheck(args[0], args[4], seed, settings);
}

// The child side of a reproducer's trial:
//   --run-trial --module FILE [--answers FILE] [--call-budget MS] SESSION
int runTrialChild(const arguments& args) {
    std::string module;
    std::string answers;
    double callBudget = 0;
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--module") {
            module = args[i + 1];
        } else if (args[i] == "--answers") {
            answers = args[i + 1];
        } else if (!(args[i] == "--call-budget" && parseMilliseconds(args[i + 1], callBudget))) {
            return usage("--run-trial is kova-host's own");
        }
    }
    if (module.empty() || args.size() % 2 == 0) {
        return usage("--run-trial is kova-host's own");
    }
    return runTrial(module, answers, args.back(), callBudget);
}

// kova-host inspect MODULE [--host-dir DIR], or its help.
int runInspectCommand(const arguments& args) {
    for (const std::string& arg : args) {
        if (isHelp(arg)) {
            return printHelp(help_part::inspect);
        }
    }
    return runInspect(args);
}

int printSessionHelp(const arguments&) {
    return printHelp(help_part::sessions);
}

int printDemonstration(const arguments&) {
    std::fputs(demonstrationSession(), stdout);
    return 0;
}

// kova-host [--module FILE] [--answers FILE]... [--json] [--call-budget MS] [SESSION | -]
int runSession(const arguments& args) {
    std::string module;
    std::string sessionFile;
    std::vector<std::string> tables;
    bool json = false;
    double callBudget = 0;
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
        } else if (arg == "--call-budget") {
            if (!hasValue || !parseMilliseconds(args[++i], callBudget)) {
                return usage("--call-budget needs a number of milliseconds above 0");
            }
        } else if (isHelp(arg)) {
            return printHelp(help_part::sessions);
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
        line_input in;
        if (!openInputFile(in, table, "the answer table") ||
            !readAnswerTable(in, table, answers, printError)) {
            return 2;
        }
    }

    // A script is read whole, and refused at its first bad line, before anything runs; then it
    // is read again, step by step as it runs, so that nothing of it is held in memory. Standard
    // input cannot be read twice: its lines are held (as text) in between. At a terminal each
    // line runs as it comes.
    const bool interactive = sessionFile == "-" && standardInputIsTerminal();
    const std::string name = sessionFile.empty()  ? std::string("demonstration")
                             : sessionFile == "-" ? std::string("<stdin>")
                                                  : sessionFile;
    line_input script;
    if (sessionFile.empty()) {
        script.openText(demonstrationSession());
    } else if (!openInputFile(script, sessionFile, "the session script")) {
        return 2;
    }
    const auto accept = [](const session_step&) { return true; };
    if (!interactive) {
        if (!script.rewind()) {
            std::string text;
            if (!readLines(script, name, false, printError,
                           [&text](const std::string& line, int, std::string&, bool&) {
                               text += line;
                               text += '\n';
                               return true;
                           })) {
                return 2;
            }
            script.openText(std::move(text));
        }
        if (!readSession(script, name, false, accept, printError) || !script.rewind()) {
            return 2;
        }
    }

    if (module.empty() && !defaultModule(module)) {
        return 2;
    }
    reportCrashes();
    std::string error;
    const load_kova_client_script_fn entry = loadModule(module, error);
    if (entry == nullptr) {
        std::fprintf(stderr, "kova-host: %s\n", error.c_str());
        return 2;
    }

    trace_writer trace(std::cout, json);
    session_runner runner(entry, answers, &trace);
    runner.setCallBudget(callBudget);
    // The second reading: a line that has changed since the first is still refused.
    const bool read = readSession(
        script, name, interactive, [&runner](const session_step& step) { return runner.run(step); },
        printError);
    runner.finish();
    trace.summary(runner.breaches(), runner.stoppedEarly(), runner.slowCalls());
    std::cout.flush();
    if (!read && !interactive) {
        return 2;
    }
    return runner.breaches() == 0 && !runner.stoppedEarly() && runner.slowCalls() == 0 ? 0 : 1;
}

// The commands named by the first word; each gets the words after it.
struct command_entry {
    const char* name;
    int (*run)(const arguments& args);
};

const command_entry commands[] = {
    {"validate", runValidate},      {"inspect", runInspectCommand}, {"--run-check", runCheckChild},
    {"--run-trial", runTrialChild}, {"--help", printSessionHelp},   {"-h", printSessionHelp},
    {"--demo", printDemonstration},
};

int run(arguments args) {
    // A child of kova-host's own is told first where its result goes.
    if (args.size() >= 2 && args[0] == "--result-channel") {
        if (!openResultChannel(args[1])) {
            return usage("--result-channel is kova-host's own");
        }
        args.erase(args.begin(), args.begin() + 2);
    }
    if (!args.empty()) {
        for (const command_entry& command : commands) {
            if (args[0] == command.name) {
                return command.run(arguments(args.begin() + 1, args.end()));
            }
        }
    }
    return runSession(args);
}

} // namespace

int main(int argc, char** argv) {
    useBinaryOutput();
    try {
        return run(arguments(argv + 1, argv + argc));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "kova-host: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "kova-host: unexpected failure\n");
    }
    return 2;
}
