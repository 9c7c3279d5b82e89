// The text report of validate:
//   kova-host validate MODULE
//   seed N (replay with --seed N), time limit T s a check, call budget B ms
//   STATUS   NAME: reason (reproducer FILE[, answers FILE])     or   PASS     NAME (note)
//   STATUS   NAME: reason (replay: kova-host validate --only NAME ...)
//            the module wrote N bytes to standard output: "its first line"
//   N passed, M failed, K skipped
// STATUS is PASS, FAIL, CRASHED, TIMEOUT or SKIPPED, padded to 8 characters.
#include "validate/validate_report.h"

#include "session/trace.h"

#include <cstdio>

namespace kova_host {

void run_totals::add(check_status status) {
    switch (status) {
    case check_status::pass:
        ++passed;
        break;
    case check_status::skipped:
        ++skipped;
        break;
    case check_status::fail:
    case check_status::crashed:
    case check_status::timed_out:
        ++failed;
        break;
    }
}

namespace {

// The first line of what the module wrote, quoted, at most 120 bytes of it.
std::string firstLine(const std::string& output) {
    std::string line = output.substr(0, output.find('\n'));
    const bool cut = line.size() > 120;
    line = quoteText(line.substr(0, 120));
    return cut || output.find('\n') + 1 < output.size() ? line + " ..." : line;
}

class text_report : public validate_report {
public:
    void begin(const run_facts& facts) override {
        const std::string seed = std::to_string(facts.seed);
        std::printf("kova-host validate %s\n", facts.module.c_str());
        std::printf("seed %s (replay with --seed %s), time limit %s s a check, call budget %s ms\n",
                    seed.c_str(), seed.c_str(), secondsText(facts.timeoutSeconds).c_str(),
                    secondsText(facts.callBudgetSeconds * 1000.0).c_str());
        std::fflush(stdout);
    }

    void add(const check_result& result) override {
        std::string line =
            result.status == check_status::pass ? "PASS     " + result.name : std::string();
        if (result.status == check_status::pass) {
            if (!result.detail.empty()) {
                line += " (" + result.detail + ")";
            }
        } else {
            char status[16];
            std::snprintf(status, sizeof status, "%-8s ", statusName(result.status));
            line = status + result.name + ": " + result.detail;
        }
        if (!result.reproducer.empty()) {
            line += " (reproducer " + result.reproducer +
                    (result.reproducerAnswers.empty() ? std::string()
                                                      : ", answers " + result.reproducerAnswers) +
                    ")";
        }
        if (!result.replay.empty()) {
            line += " (replay: " + result.replay + ")";
        }
        std::printf("%s\n", line.c_str());
        if (result.outputBytes > 0) {
            const std::string kept =
                result.outputBytes > result.output.size()
                    ? ", the first " + std::to_string(result.output.size()) + " kept"
                    : std::string();
            std::printf("         the module wrote %llu bytes to standard output%s: %s\n",
                        static_cast<unsigned long long>(result.outputBytes), kept.c_str(),
                        firstLine(result.output).c_str());
        }
        std::fflush(stdout);
    }

    bool finish(const run_totals& totals) override {
        std::printf("%d passed, %d failed, %d skipped\n", totals.passed, totals.failed,
                    totals.skipped);
        std::fflush(stdout);
        return true;
    }
};

} // namespace

std::unique_ptr<validate_report> textReport() {
    return std::make_unique<text_report>();
}

} // namespace kova_host
