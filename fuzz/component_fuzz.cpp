// Fuzz target: the whole lights component, driven by a host through the recording host.
//
// The input is a script, one operation a line. The first character names the operation and the
// rest of the line, after one space, is its argument:
//   a WORD TEXT         the host answers the command WORD (SD, PS, XI, TG, TP, ...) with TEXT,
//                       which may be empty, quoted or of many words
//   z WORD              the host answers WORD with null
//   l WORD N TEXT       the host answers WORD with TEXT repeated N times (a long answer)
//   p TEXT              the path of the next creation
//   m                   the next creation makes a lights component with the alarm actions on
//   b PANEL ID MESSAGE  a button press; MESSAGE is the rest of the line, ~ alone for null
//   c TEXT              code 3 with TEXT, its answer handed back with code 5
//   n                   code 3 with null
//   t N                 a timer tick with id N
//   r CODE N            the host calls with CODE and the pointer-sized value N (codes 2, 3 and 5
//                       take null: a null button record, a null text, a null hand-back)
//   x                   destroys the component; the next operation creates a new one
// Other lines are ignored. A component is created before the first operation that needs one
// and destroyed at the end. The recording host checks the ownership rules of the interface as
// the calls happen; any breach aborts, and the sanitizers catch the rest.
#include "corvane.h"
#include "debug_output.h"
#include "kova_entry.h"
#include "recording_host.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The helper's debug output, in place of its channel (standard error natively, where textGet
// diagnostics would bury the fuzzer's own output). It still reads the whole text, so that the
// sanitizers see a diagnostic that runs past its end.
void readDiagnostic(const char* text) {
    volatile std::size_t length = std::strlen(text);
    (void)length;
}

// The lights component with the helper's alarm actions turned on, so that ActionAll and AckAll
// reach the alarm sweep.
class alarm_corvane : public Corvane {
public:
    alarm_corvane(kova_client_callback* host, const char* path) : Corvane(host, path) {
        alarmActions = true;
    }
};

kova_client_callback* makeAlarmCorvane(kova_client_callback* host, const char* path) {
    return new alarm_corvane(host, path);
}

// A long answer reaches every path that a longer one would (texts on the heap, a list that grew
// several times, a sweep over dozens of controls) and no more: past that, length only makes each
// run slower, above all a sweep whose every control is sent and read back at that length.
constexpr std::size_t maxRepeatedAnswer = 256;

// Decimal with an optional '-', wrapping instead of overflowing.
std::int64_t number(std::string_view text) {
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) {
        ++i;
    }
    std::uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<std::uint64_t>(text[i] - '0');
    }
    return static_cast<std::int64_t>(negative ? 0u - value : value);
}

// Splits off the first space-separated word of text.
std::string_view firstWord(std::string_view& text) {
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    return word;
}

class session {
public:
    // The records would only be dropped after each line, and the times of the calls are not
    // checked here: the host makes its checks without either.
    session() {
        host_.keepRecords = false;
        host_.timesCalls = false;
    }
    ~session() {
        destroy();
        check();
    }

    // One line of the script. The texts the component is handed are NUL-terminated copies in
    // buffers of the session's own, which keep their room from one line to the next.
    void run(std::string_view line) {
        if (line.empty()) {
            return;
        }
        std::string_view argument = line.size() > 2 ? line.substr(2) : std::string_view();
        switch (line[0]) {
        case 'a': {
            const std::string_view word = firstWord(argument);
            host_.setAnswer(std::string(word), std::string(argument));
            break;
        }
        case 'z':
            host_.setAnswer(std::string(firstWord(argument)), std::nullopt);
            break;
        case 'l': {
            const std::string_view word = firstWord(argument);
            const std::int64_t times = number(firstWord(argument));
            std::string answer;
            for (std::int64_t i = 0; i < times && !argument.empty() &&
                                     answer.size() + argument.size() <= maxRepeatedAnswer;
                 ++i) {
                answer += argument;
            }
            host_.setAnswer(std::string(word), answer);
            break;
        }
        case 'p':
            path_ = argument;
            break;
        case 'm':
            alarms_ = true;
            break;
        case 'b': {
            panel_ = firstWord(argument);
            id_ = firstWord(argument);
            text_ = argument;
            host_.button(component(), panel_.c_str(), id_.c_str(),
                         argument == "~" ? nullptr : text_.c_str());
            break;
        }
        case 'c':
            text_ = argument;
            host_.command(component(), text_.c_str());
            break;
        case 'n':
            host_.command(component(), nullptr);
            break;
        case 't':
            host_.timer(component(),
                        static_cast<int>(static_cast<std::uint32_t>(number(argument))));
            break;
        case 'r':
            raw(argument);
            break;
        case 'x':
            destroy();
            break;
        default:
            break;
        }
        check();
    }

private:
    kova_client_callback* component() {
        if (component_ == nullptr) {
            component_ =
                host_.create(alarms_ ? makeAlarmCorvane : load_kova_client_script, path_.c_str());
            if (component_ == nullptr) {
                std::fprintf(stderr, "the component could not be created\n");
                std::abort();
            }
        }
        return component_;
    }

    void raw(std::string_view argument) {
        const int code = static_cast<int>(static_cast<std::uint32_t>(number(firstWord(argument))));
        const std::int64_t value = number(argument);
        switch (code) {
        case kova_host_button:
        case kova_host_release:
            host_.send(component(), nullptr, code);
            break;
        case kova_host_command:
            host_.command(component(), nullptr);
            break;
        default:
            host_.send(component(), reinterpret_cast<void*>(static_cast<std::intptr_t>(value)),
                       code);
            break;
        }
    }

    void destroy() {
        if (component_ != nullptr) {
            host_.destroy(component_);
            component_ = nullptr;
        }
    }

    void check() const {
        if (host_.breaches().empty()) {
            return;
        }
        for (const std::string& breach : host_.breaches()) {
            std::fprintf(stderr, "contract breach: %s\n", breach.c_str());
        }
        std::abort();
    }

    recording_host host_;
    kova_client_callback* component_ = nullptr;
    std::string path_ = "panels";
    bool alarms_ = false;
    std::string panel_;
    std::string id_;
    std::string text_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kova_set_debug_output(readDiagnostic);
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    session driver;
    std::size_t start = 0;
    while (start < script.size()) {
        std::size_t end = script.find('\n', start);
        if (end == std::string_view::npos) {
            end = script.size();
        }
        // A NUL ends a line's text the way it ends any C text the component sees.
        const std::string_view line = script.substr(start, end - start);
        driver.run(line.substr(0, line.find('\0')));
        start = end + 1;
    }
    return 0;
}
