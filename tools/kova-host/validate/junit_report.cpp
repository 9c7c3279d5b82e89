// The JUnit XML report of validate (--junit FILE): one testsuite, one testcase per check with
// its time; a FAIL carries a failure element, CRASHED and TIMEOUT an error element, SKIPPED a
// skipped element, each with the message; what the module wrote to standard output goes into
// the testcase's system-out. Every element and attribute that the common JUnit schema requires
// is there (properties, timestamp, hostname, system-out and system-err of the suite).
//
// Before the first check the file is known to be writable (checkWritable), so that a path that
// cannot be written stops the run before it starts; it is written at the end, whole or not at
// all (writeWholeFile): a run that ends early, or a disk that fills up, leaves the file that was
// there before as it was.
#include "validate/validate_report.h"

#include "platform.h"
#include "text_encoding.h"

#include <cstdio>
#include <ctime>
#include <vector>

namespace kova_host {

namespace {

// Text for XML, in UTF-8: its characters as text_encoding.h reads them; the markup characters
// as entities; each control character (below U+0020, U+007F to U+009F) and U+FFFE and U+FFFF,
// which XML cannot hold or a reader would not see, as \xHH for each of its UTF-8 bytes. Line
// ends stay where asked.
std::string xmlText(const std::string& text, bool keepLineEnds) {
    std::string out;
    forEachCharacter(text, [&out, keepLineEnds](std::uint32_t c) {
        switch (c) {
        case '&':
            out += "&amp;";
            return;
        case '<':
            out += "&lt;";
            return;
        case '>':
            out += "&gt;";
            return;
        case '"':
            out += "&quot;";
            return;
        case '\'':
            out += "&apos;";
            return;
        default:
            break;
        }
        const bool control = isControlCharacter(c) || c == 0xFFFE || c == 0xFFFF;
        if (!control || ((c == '\n' || c == '\t') && keepLineEnds)) {
            appendUtf8(out, c);
            return;
        }
        appendEscapedUtf8(out, c, false);
    });
    return out;
}

std::string attribute(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + xmlText(value, false) + "\"";
}

std::string secondsValue(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    const std::tm* utc = std::gmtime(&now);
    char text[32] = "1970-01-01T00:00:00";
    if (utc != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", utc);
    }
    return text;
}

class junit_report : public validate_report {
public:
    explicit junit_report(std::string path) : path_(std::move(path)) {}

    void begin(const run_facts& facts) override {
        facts_ = facts;
        timestamp_ = utcNow();
    }

    // False, with error set, when the file cannot be written.
    bool open(std::string& error) {
        std::string reason;
        if (!checkWritable(path_, reason)) {
            error = "cannot write the JUnit file '" + path_ + "': " + reason;
            return false;
        }
        return true;
    }

    void add(const check_result& result) override {
        std::string testcase = "    <testcase" + attribute("name", result.name) +
                               attribute("classname", "kova-host.validate") +
                               attribute("time", secondsValue(result.seconds));
        std::string message = result.detail;
        if (!result.reproducer.empty()) {
            message += "\nreproducer: " + result.reproducer;
            if (!result.reproducerAnswers.empty()) {
                message += "\nanswers: " + result.reproducerAnswers;
            }
        }
        if (!result.replay.empty()) {
            message += "\nreplay: " + result.replay;
        }
        std::string inside;
        switch (result.status) {
        case check_status::pass:
            break;
        case check_status::skipped:
            inside = "      <skipped" + attribute("message", result.detail) + "/>\n";
            ++skipped_;
            break;
        case check_status::fail:
            inside = "      <failure" + attribute("message", result.detail) +
                     attribute("type", "FAIL") + ">" + xmlText(message, true) + "</failure>\n";
            ++failures_;
            break;
        case check_status::crashed:
        case check_status::timed_out:
            inside = "      <error" + attribute("message", result.detail) +
                     attribute("type", statusName(result.status)) + ">" + xmlText(message, true) +
                     "</error>\n";
            ++errors_;
            break;
        }
        if (result.outputBytes > 0) {
            inside += "      <system-out>" + xmlText(result.output, true) + "</system-out>\n";
        }
        testcases_ += testcase + (inside.empty() ? "/>\n" : ">\n" + inside + "    </testcase>\n");
        ++tests_;
    }

    bool finish(const run_totals& totals) override {
        const std::string counts = attribute("tests", std::to_string(tests_)) +
                                   attribute("failures", std::to_string(failures_)) +
                                   attribute("errors", std::to_string(errors_)) +
                                   attribute("skipped", std::to_string(skipped_)) +
                                   attribute("time", secondsValue(totals.seconds));
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        xml += "<testsuites" + attribute("name", "kova-host validate") + counts + ">\n";
        xml += "  <testsuite" + attribute("name", "kova-host validate " + facts_.module) + counts +
               attribute("timestamp", timestamp_) + attribute("hostname", hostName()) + ">\n";
        xml += "    <properties>\n";
        xml += "      <property" + attribute("name", "module") + attribute("value", facts_.module) +
               "/>\n";
        xml += "      <property" + attribute("name", "seed") +
               attribute("value", std::to_string(facts_.seed)) + "/>\n";
        xml += "      <property" + attribute("name", "timeout") +
               attribute("value", secondsText(facts_.timeoutSeconds)) + "/>\n";
        xml += "      <property" + attribute("name", "callBudgetMs") +
               attribute("value", secondsText(facts_.callBudgetSeconds * 1000.0)) + "/>\n";
        xml += "    </properties>\n";
        xml += testcases_;
        xml += "    <system-out/>\n    <system-err/>\n  </testsuite>\n</testsuites>\n";
        std::string error;
        if (!writeWholeFile(path_, xml, error)) {
            std::fprintf(stderr, "kova-host: cannot write the JUnit file '%s': %s\n", path_.c_str(),
                         error.c_str());
            return false;
        }
        return true;
    }

private:
    std::string path_;
    run_facts facts_;
    std::string timestamp_;
    std::string testcases_;
    int tests_ = 0;
    int failures_ = 0;
    int errors_ = 0;
    int skipped_ = 0;
};

} // namespace

std::unique_ptr<validate_report> junitReport(const std::string& path, std::string& error) {
    auto report = std::make_unique<junit_report>(path);
    if (!report->open(error)) {
        return nullptr;
    }
    return report;
}

} // namespace kova_host
