// kova-host validate: which checks run, in what order, and the text report of their results.
#include "validate.h"

#include "battery.h"
#include "check_runner.h"

#include <cstdio>

namespace kova_host {

namespace {

// The checks the options ask for, in the battery's order; load always comes first.
std::vector<std::string> chosenChecks(const validate_options& options) {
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

// The plain text report: a heading, a line per check as it ends, and the totals.
class text_report {
public:
    explicit text_report(const validate_options& options) {
        const std::string seed = std::to_string(options.seed);
        std::printf("kova-host validate %s\n", options.module.c_str());
        std::printf("seed %s (replay with --seed %s), time limit %s s a check\n", seed.c_str(),
                    seed.c_str(), secondsText(options.timeoutSeconds).c_str());
        std::fflush(stdout);
    }

    void add(const check_result& result) {
        if (result.status == check_status::pass) {
            ++passed_;
            std::printf("PASS     %s%s\n", result.name.c_str(),
                        result.detail.empty() ? "" : (" (" + result.detail + ")").c_str());
        } else {
            ++failed_;
            std::printf("%-8s %s: %s\n", statusName(result.status), result.name.c_str(),
                        result.detail.c_str());
        }
        std::fflush(stdout);
    }

    // The exit code.
    int finish() {
        std::printf("%d passed, %d failed\n", passed_, failed_);
        return failed_ == 0 ? 0 : 1;
    }

private:
    int passed_ = 0;
    int failed_ = 0;
};

} // namespace

std::vector<std::string> checkNames() {
    std::vector<std::string> names;
    for (const check_entry& check : battery()) {
        names.push_back(check.name);
    }
    return names;
}

int validate(const validate_options& options) {
    text_report report(options);
    for (const std::string& name : chosenChecks(options)) {
        const check_result result =
            runCheckInChild(name, options.module, options.seed, options.timeoutSeconds);
        report.add(result);
        if (name == "load" && result.status != check_status::pass) {
            break; // nothing else can run
        }
    }
    return report.finish();
}

} // namespace kova_host
