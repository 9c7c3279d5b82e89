// The JSON report of validate, one object a line:
//   {"name":"event-1","status":"PASS","seconds":0.004,"message":"","seed":20170616}
// with, where there is one, "reproducer" and "answers" (the files written) or "replay" (the
// command that runs the check again), and "output" and "outputBytes" (what the module wrote to
// standard output, its first bytes, and how much);
// then the summary:
//   {"summary":true,"passed":52,"failed":0,"skipped":0,"seconds":0.3,"module":"...","seed":N}
#include "validate/validate_report.h"

#include "session/trace.h"

#include <cstdio>

namespace kova_host {

namespace {

std::string secondsValue(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

class json_report : public validate_report {
public:
    void begin(const run_facts& facts) override { facts_ = facts; }

    void add(const check_result& result) override {
        std::string line =
            "{\"name\":" + jsonText(result.name) + ",\"status\":\"" + statusName(result.status) +
            "\",\"seconds\":" + secondsValue(result.seconds) +
            ",\"message\":" + jsonText(result.detail) + ",\"seed\":" + std::to_string(facts_.seed);
        if (!result.reproducer.empty()) {
            line += ",\"reproducer\":" + jsonText(result.reproducer);
        }
        if (!result.reproducerAnswers.empty()) {
            line += ",\"answers\":" + jsonText(result.reproducerAnswers);
        }
        if (!result.replay.empty()) {
            line += ",\"replay\":" + jsonText(result.replay);
        }
        if (result.outputBytes > 0) {
            line += ",\"output\":" + jsonText(result.output) +
                    ",\"outputBytes\":" + std::to_string(result.outputBytes);
        }
        std::printf("%s}\n", line.c_str());
        std::fflush(stdout);
    }

    bool finish(const run_totals& totals) override {
        std::printf("{\"summary\":true,\"passed\":%d,\"failed\":%d,\"skipped\":%d,\"seconds\":%s,"
                    "\"module\":%s,\"seed\":%llu}\n",
                    totals.passed, totals.failed, totals.skipped,
                    secondsValue(totals.seconds).c_str(), jsonText(facts_.module).c_str(),
                    static_cast<unsigned long long>(facts_.seed));
        std::fflush(stdout);
        return true;
    }

private:
    run_facts facts_;
};

} // namespace

std::unique_ptr<validate_report> jsonReport() {
    return std::make_unique<json_report>();
}

} // namespace kova_host
