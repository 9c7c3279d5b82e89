// kova-host validate: which checks run and in what order, exclusions, and handing each result to
// the reports.
#include "validate/validate.h"

#include "validate/battery.h"
#include "validate/check_runner.h"
#include "validate/input_guard.h"
#include "validate/reproducer.h"
#include "validate/validate_report.h"

#include <chrono>
#include <cstdio>
#include <memory>

namespace kova_host {

namespace {

// The checks the options ask for, in the battery's order; load always comes first.
std::vector<std::string> chosenChecks(const validate_options& options) {
    // Walks the battery, not options.only, so the order and repeats of the names asked for do not
    // matter: a name given twice still runs once, and a name the battery lacks adds nothing.
    std::vector<std::string> names;
    for (const check_entry& check : battery()) {
        bool wanted = options.only.empty() || check.name == "load";
        for (const std::string& only : options.only) {
            wanted = wanted || only == check.name;
        }
        if (wanted) {
            names.push_back(check.name);
        }
    }
    return names;
}

// The steady clock does not jump when the system time is set, so neither does the run's length.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// The pointer leads into options.excluded and holds only while that vector is left unchanged. The
// search goes on past a match, so that a later entry overrides an earlier one.
const exclusion* findExclusion(const validate_options& options, const std::string& name) {
    const exclusion* found = nullptr;
    for (const exclusion& excluded : options.excluded) {
        if (excluded.check == name) {
            found = &excluded; // the last one given wins
        }
    }
    return found;
}

std::vector<std::string> checkNames() {
    std::vector<std::string> names;
    for (const check_entry& check : battery()) {
        names.push_back(check.name);
    }
    return names;
}

bool isCheckName(const std::string& name) {
    return findCheck(name) != nullptr;
}

bool parseExclusion(const std::string& text, exclusion& out, std::string& error) {
    // Splits at the first '=', so the reason may hold more of them: "load = a=b" gives the check
    // load and the reason "a=b". When the check or the reason is refused below, out has already
    // been overwritten, so its content counts only after true.
    const std::string::size_type equals = text.find('=');
    if (equals == std::string::npos) {
        error = "expected CHECK=REASON";
        return false;
    }
    out.check = trim(text.substr(0, equals));
    out.reason = trim(text.substr(equals + 1));
    if (!isCheckName(out.check)) {
        error = "no check named '" + out.check + "' (kova-host validate --list names them)";
        return false;
    }
    if (out.reason.empty()) {
        error = "excluding " + out.check + " needs a reason after '='";
        return false;
    }
    return true;
}

bool readExclusions(line_input& in, const std::string& name, std::vector<exclusion>& out,
                    const line_error_report& report) {
    return readLines(in, name, false, report,
                     [&out](const std::string& line, int, std::string& problem, bool&) {
                         if (isComment(line)) {
                             return true;
                         }
                         exclusion excluded;
                         if (!parseExclusion(line, excluded, problem)) {
                             return false;
                         }
                         // Reached only by a line that parsed, so a bad line adds nothing to out,
                         // while the entries before it stay.
                         out.push_back(excluded);
                         return true;
                     });
}

// Settles what can be refused up front before the first check runs: an input that would be
// overwritten, the JUnit file, the reproducer directory. Then each chosen check yields one result,
// which goes to the totals and to each report in turn.
int validate(const validate_options& options) {
    const std::vector<std::string> checks = chosenChecks(options);
    const std::string overwritten = overwrittenInput(options, checks);
    if (!overwritten.empty()) {
        std::fprintf(stderr, "kova-host: %s: kova-host never writes over one of its inputs\n",
                     overwritten.c_str());
        return 2;
    }
    std::vector<std::unique_ptr<validate_report>> reports;
    reports.push_back(options.json ? jsonReport() : textReport());
    if (!options.junit.empty()) {
        std::string error;
        std::unique_ptr<validate_report> junit = junitReport(options.junit, error);
        if (!junit) {
            std::fprintf(stderr, "kova-host: %s\n", error.c_str());
            return 2;
        }
        reports.push_back(std::move(junit));
    }
    // Stays null when no directory is given, which the loop below takes as no reproducers wanted.
    // The maker holds a reference to options, so options must outlive it.
    std::unique_ptr<reproducer_maker> reproducers;
    if (!options.reproducers.empty()) {
        std::string error;
        reproducers = reproducer_maker::open(options, error);
        if (!reproducers) {
            std::fprintf(stderr, "kova-host: %s\n", error.c_str());
            return 2;
        }
    }

    const auto start = std::chrono::steady_clock::now();
    const run_facts facts{options.module, options.seed, options.timeoutSeconds,
                          options.callBudgetSeconds};
    for (auto& report : reports) {
        report->begin(facts);
    }
    run_totals totals;
    bool loaded = true;
    for (const std::string& name : checks) {
        check_result result;
        // The exclusion is looked up before loaded, so an excluded check keeps its own reason even
        // when the module did not load. Excluding load itself leaves loaded true, and the other
        // checks still run.
        if (const exclusion* excluded = findExclusion(options, name)) {
            result.name = name;
            result.status = check_status::skipped;
            result.detail = excluded->reason;
        } else if (!loaded) {
            result.name = name;
            result.status = check_status::skipped;
            result.detail = "the module did not load";
        } else {
            check_settings settings;
            settings.callBudgetSeconds = options.callBudgetSeconds;
            if (reproducers) {
                settings.reproducer = reproducers->prefixFor(name);
            }
            result = runCheckInChild(name, options.module, options.seed, settings,
                                     options.timeoutSeconds);
            if (reproducers) {
                // Called for a pass too, since make then removes what the child wrote. It must
                // come before the reports get the result, because it fills in the file names or
                // the replay command that they print.
                reproducers->make(result);
            }
            if (name == "load" && result.status != check_status::pass) {
                loaded = false; // nothing else can run
            }
        }
        totals.add(result.status);
        for (auto& report : reports) {
            report->add(result);
        }
    }
    totals.seconds = secondsSince(start);
    bool written = true;
    for (auto& report : reports) {
        // finish stands left of &&, so each report is finished even after another has failed.
        written = report->finish(totals) && written; // a report that fails says why
    }
    // An unwritten report outranks failed checks: the exit code is 2 even when totals.failed is
    // not 0.
    if (!written) {
        return 2;
    }
    return totals.failed == 0 ? 0 : 1;
}

} // namespace kova_host
