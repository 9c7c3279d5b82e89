// The reports of kova-host validate: what each check came to, as it ends, and the totals.
//
// Three forms, all stable (the README lists them):
// - text (the default), on standard output: a heading, one line per check, then
//   "N passed, M failed, K skipped";
// - JSON lines (--json), on standard output instead: one object per check, then a summary object;
// - JUnit XML (--junit FILE), written to FILE at the end, beside either of the two.
// FAIL counts as a failure; CRASHED and TIMEOUT count as failed too (JUnit calls them errors).
#pragma once

#include "validate/check_runner.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kova_host {

// What the heading says about the run.
struct run_facts {
    std::string module;
    std::uint64_t seed = 0;
    double timeoutSeconds = 0;
    double callBudgetSeconds = 0;
};

struct run_totals {
    int passed = 0;
    int failed = 0; // FAIL, CRASHED and TIMEOUT
    int skipped = 0;
    double seconds = 0;

    void add(check_status status);
};

class validate_report {
public:
    virtual ~validate_report() = default;
    virtual void begin(const run_facts& facts) = 0;
    virtual void add(const check_result& result) = 0;
    // False when the report could not be written (a JUnit file that cannot be created).
    virtual bool finish(const run_totals& totals) = 0;
};

std::unique_ptr<validate_report> textReport();
std::unique_ptr<validate_report> jsonReport();
// Null, with error set, when the file cannot be written.
std::unique_ptr<validate_report> junitReport(const std::string& path, std::string& error);

} // namespace kova_host
