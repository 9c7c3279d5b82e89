// recording_host: a panel host that answers from a table, records every exchange and checks the
// ownership rules of kova_client_callback as they happen.
//
// Memory: every answer the host gives is a malloc'd block of its own, kept in issued_ until the
// outermost host operation ends (or the host is destroyed) and freed exactly once then. A hand
// back marks an answer returned and overwrites its text, so that a second hand back of the same
// pointer is still seen as such and a read after the hand back finds no answer; a pointer the
// host does not know is never freed.
#include "recording_host.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

// The command word of a text: everything before the first space.
std::string_view commandWord(std::string_view text) {
    return text.substr(0, text.find(' '));
}

// The commands whose answers the component must hand back.
bool answerComesBack(std::string_view word) {
    return word == "SD" || word == "XI" || word == "TG";
}

std::string quoted(const char* text) {
    return text == nullptr ? std::string("(null)") : "'" + std::string(text) + "'";
}

// A time as "201 ms" (whole milliseconds, or a tenth below 10 ms).
std::string millisecondsText(double seconds) {
    char text[32];
    const double ms = seconds * 1000.0;
    std::snprintf(text, sizeof text, ms < 10 ? "%.1f ms" : "%.0f ms", ms);
    return text;
}

host_record recordOf(host_record::kind what, int code = 0) {
    host_record entry;
    entry.what = what;
    entry.code = code;
    return entry;
}

// A host event in words, for the records.
std::string describeEvent(const void* data, int code) {
    switch (code) {
    case kova_host_button: {
        const auto* button = static_cast<const buttonRecord*>(data);
        if (button == nullptr) {
            return "button (null record)";
        }
        std::string text = "button panel " + quoted(button->panel) + " id " + quoted(button->id);
        if (button->message != nullptr) {
            text += " command " + quoted(button->message->command) + " value " +
                    quoted(button->message->value);
        }
        return text;
    }
    case kova_host_command:
        return data == nullptr ? std::string() : std::string(static_cast<const char*>(data));
    case kova_host_timer:
        return std::to_string(static_cast<int>(reinterpret_cast<std::intptr_t>(data)));
    default:
        return std::to_string(reinterpret_cast<std::intptr_t>(data));
    }
}

} // namespace

bool recording_host::text_order::operator()(std::string_view a, std::string_view b) const {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
        }
    }
    return a.size() < b.size();
}

recording_host::recording_host() {
    // Room for the answers of a creation (four SD and a PS) from the start, so that the first
    // host call of a short session does not grow them step by step.
    issued_.reserve(8);
    issuedCommands_.reserve(256);
}

recording_host::~recording_host() {
    retireAnswers();
    // Code-3 answers a driver never handed back: the helper allocates them with malloc.
    for (const auto& pending : pendingResults_) {
        std::free(const_cast<char*>(pending.first));
    }
}

void recording_host::setAnswer(const std::string& textOrWord, std::optional<std::string> answer) {
    answers_[textOrWord] = std::move(answer);
}

void recording_host::clearAnswers() {
    answers_.clear();
}

const std::optional<std::string>* recording_host::lookupAnswer(std::string_view text) const {
    auto exact = answers_.find(text);
    if (exact != answers_.end()) {
        return &exact->second;
    }
    auto word = answers_.find(commandWord(text));
    if (word != answers_.end()) {
        return &word->second;
    }
    return nullptr;
}

kova_client_callback* recording_host::create(load_kova_client_script_fn factory, const char* path) {
    if (factory == nullptr) {
        return nullptr;
    }
    beginOperation();
    if (recording()) {
        host_record event = recordOf(host_record::kind::event);
        event.text = "create path " + quoted(path);
        record(std::move(event));
    }
    destroyed_ = false;
    sawClose_ = false;
    const double started = callStart();
    const double hostBefore = hostSeconds_;
    kova_client_callback* component = factory(this, path);
    callEnd(started, hostBefore, [path]() { return "create path " + quoted(path); });
    if (component != nullptr) {
        ++live_;
    }
    host_record result = recordOf(host_record::kind::created);
    if (component == nullptr) {
        result.textNull = true;
    } else {
        result.text = "component";
    }
    record(std::move(result));
    endOperation();
    return component;
}

char* recording_host::send(kova_client_callback* component, void* data, int code) {
    if (component == nullptr) {
        breach("expected a component to call, got null");
        return nullptr;
    }
    if (code == kova_host_release) {
        // A code-3 answer handed back the raw way gets the same checks as releaseResult.
        releaseResult(component, static_cast<char*>(data));
        return nullptr;
    }

    beginOperation();
    if (recording()) {
        host_record event = recordOf(host_record::kind::event, code);
        event.text = describeEvent(data, code);
        event.textNull = code == kova_host_command && data == nullptr;
        record(std::move(event));
    }

    const double started = callStart();
    const double hostBefore = hostSeconds_;
    char* result = component->callback(data, code);
    callEnd(started, hostBefore, [data, code]() {
        return "code " + std::to_string(code) + " (" + describeEvent(data, code) + ")";
    });

    host_record entry = recordOf(host_record::kind::result, code);
    if (result == nullptr) {
        entry.textNull = true;
    } else if (code != kova_host_command) {
        breach("expected a null result for code " + std::to_string(code) +
               ", got a non-null pointer");
    } else {
        const bool hostsAnswer =
            std::any_of(issued_.begin(), issued_.end(),
                        [result](const issued_answer& answer) { return answer.text == result; });
        // A refused result goes no further: the driver gets null, so it never hands the text back
        // (for the component to free) as if it were a new one.
        if (hostsAnswer) {
            breach("expected a fresh allocation as the code-3 answer, got an answer of the host's");
            result = nullptr;
        } else if (pendingResults_.count(result) != 0) {
            breach("expected a fresh allocation as the code-3 answer, got a text already handed "
                   "out and not yet handed back");
            result = nullptr;
        } else {
            entry.text = result;
            pendingResults_.emplace(result, code3_answer{entry.text, resultOrder_++});
            if (destroying_) {
                // Taken in, so that it is handed back (and freed) with the others.
                breach("expected a null result for code 3 once the component's destruction had "
                       "begun, got '" +
                       entry.text + "'");
            }
        }
    }
    if (recording()) {
        record(std::move(entry));
    }
    endOperation();
    return result;
}

void recording_host::event(kova_client_callback* component, void* data, int code) {
    char* result = send(component, data, code);
    if (code == kova_host_command && result != nullptr) {
        releaseResult(component, result);
    }
}

void recording_host::button(kova_client_callback* component, const char* panel, const char* id,
                            const char* messageText) {
    const parsedMessage message(messageText);
    buttonRecord record{nullptr, nullptr, panel != nullptr ? panel : "", id != nullptr ? id : "",
                        &message};
    send(component, &record, kova_host_button);
}

void recording_host::pressEach(kova_client_callback* component,
                               const std::vector<std::string>& panels,
                               const std::vector<std::string>& ids,
                               const std::vector<std::string>& messages) {
    for (const std::string& panel : panels) {
        for (const std::string& id : ids) {
            for (const std::string& message : messages) {
                button(component, panel.c_str(), id.c_str(), message.c_str());
            }
        }
    }
}

char* recording_host::keep(kova_client_callback* component, const char* text) {
    // A text of the host's own for the length of the call, as a host passes one.
    std::vector<char> copy;
    if (text != nullptr) {
        copy.assign(text, text + std::strlen(text) + 1);
    }
    return send(component, text != nullptr ? copy.data() : nullptr, kova_host_command);
}

std::optional<std::string> recording_host::command(kova_client_callback* component,
                                                   const char* text) {
    beginOperation();
    char* result = keep(component, text);
    std::optional<std::string> answer;
    if (result != nullptr) {
        // send returns only a result it took in, so it is pending until handed back here.
        answer = pendingResults_.at(result).snapshot;
        releaseResult(component, result);
    }
    endOperation();
    return answer;
}

void recording_host::timer(kova_client_callback* component, int id) {
    send(component, reinterpret_cast<void*>(static_cast<std::intptr_t>(id)), kova_host_timer);
}

void recording_host::destroy(kova_client_callback* component) {
    if (component == nullptr) {
        return;
    }
    beginOperation();
    // Every code-3 answer goes back before the component does, oldest first.
    if (!pendingResults_.empty()) {
        std::vector<std::pair<std::uint64_t, char*>> left;
        for (const auto& pending : pendingResults_) {
            left.emplace_back(pending.second.order, const_cast<char*>(pending.first));
        }
        std::sort(left.begin(), left.end());
        for (const auto& pending : left) {
            breach("expected the code-3 answer '" + pendingResults_.at(pending.second).snapshot +
                   "' handed back before the component's destruction");
            releaseResult(component, pending.second);
        }
    }
    host_record event = recordOf(host_record::kind::event);
    event.text = "destroy";
    record(std::move(event));
    destroying_ = true;
    sawClose_ = false;
    const std::uint64_t firstDuring = resultOrder_;
    const double started = callStart();
    const double hostBefore = hostSeconds_;
    kova_destroy_component(component);
    callEnd(started, hostBefore, []() { return std::string("destroy"); });
    destroying_ = false;
    // A code-3 result given during the destruction (a breach) and not handed back has nobody
    // left to free it.
    for (auto pending = pendingResults_.begin(); pending != pendingResults_.end();) {
        if (pending->second.order >= firstDuring) {
            std::free(const_cast<char*>(pending->first));
            pending = pendingResults_.erase(pending);
        } else {
            ++pending;
        }
    }
    if (!sawClose_) {
        breach("expected AS from the component's destruction; none came");
    }
    endOperation();
    // With several components on one host, the others may still call it.
    if (live_ > 0) {
        --live_;
    }
    destroyed_ = live_ == 0;
}

void recording_host::beginOperation() {
    ++depth_;
}

void recording_host::endOperation() {
    if (depth_ <= 0) {
        breach("expected endOperation after a beginOperation");
        return;
    }
    if (--depth_ == 0) {
        checkOutstanding("before the host's call returned");
        retireAnswers();
    }
}

void recording_host::releaseResult(kova_client_callback* component, char* result) {
    auto pending = pendingResults_.end();
    if (result != nullptr) {
        pending = pendingResults_.find(result);
        if (pending == pendingResults_.end()) {
            // Not one the component handed out (or already handed back): never pass it on, since
            // the component would free it.
            breach("expected a code-3 answer of the component's to hand back, got an unknown "
                   "pointer");
            return;
        }
    }
    beginOperation();
    host_record entry = recordOf(host_record::kind::release, kova_host_release);
    if (result == nullptr) {
        entry.textNull = true; // nothing to check, but the component still gets the call
    } else {
        if (pending->second.snapshot != result) {
            breach("expected the code-3 answer '" + pending->second.snapshot +
                   "' unchanged until it was handed back, found '" + std::string(result) + "'");
        }
        if (recording()) {
            entry.text = result;
        }
        pendingResults_.erase(pending);
    }
    record(std::move(entry));
    if (component != nullptr) {
        const double started = callStart();
        const double hostBefore = hostSeconds_;
        char* const answer = component->callback(result, kova_host_release);
        callEnd(started, hostBefore,
                []() { return std::string("code 5 (a code-3 answer handed back)"); });
        if (answer != nullptr) {
            breach("expected a null result for code 5, got a non-null pointer");
        }
    }
    endOperation();
}

double recording_host::now() {
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

double recording_host::callStart() {
    return timesCalls ? now() : 0;
}

void recording_host::callEnd(double started, double hostBefore,
                             const std::function<std::string()>& what) {
    if (!timesCalls) {
        return;
    }
    const double seconds = now() - started - (hostSeconds_ - hostBefore);
    if (seconds <= slowest_.seconds && (callBudgetSeconds <= 0 || seconds <= callBudgetSeconds)) {
        return;
    }
    const std::string call = what();
    if (seconds > slowest_.seconds) {
        slowest_.seconds = seconds;
        slowest_.what = call;
    }
    if (callBudgetSeconds > 0 && seconds > callBudgetSeconds) {
        ++slowCalls_;
        host_record entry = recordOf(host_record::kind::slow_call);
        entry.text = call + " took " + millisecondsText(seconds) + ", over the budget of " +
                     millisecondsText(callBudgetSeconds);
        record(std::move(entry));
    }
}

std::vector<std::string> recording_host::textsOf(host_record::kind what) const {
    std::vector<std::string> texts;
    for (const host_record& entry : records_) {
        if (entry.what == what) {
            texts.push_back(entry.text);
        }
    }
    return texts;
}

std::vector<std::string> recording_host::commands() const {
    return textsOf(host_record::kind::command);
}

std::vector<std::string> recording_host::handBacks() const {
    return textsOf(host_record::kind::hand_back);
}

// Breaches stay listed: a test that clears the records between steps still sees them all.
void recording_host::clearRecords() {
    records_.clear();
}

char* KOVA_THISCALL recording_host::callback(void* data, int code) {
    // The host's own time, left out of the time of the component's call around it.
    const bool outermost = hostDepth_++ == 0 && timesCalls;
    const double started = outermost ? now() : 0;
    char* const answer = answerComponent(data, code);
    --hostDepth_;
    if (outermost) {
        hostSeconds_ += now() - started;
    }
    return answer;
}

char* recording_host::answerComponent(void* data, int code) {
    if (destroyed_) {
        std::string what = "code " + std::to_string(code);
        if (code == kova_component_command && data != nullptr) {
            what += " " + quoted(static_cast<const char*>(data));
        }
        breach("expected nothing from the component after its destruction returned, got " + what);
        return nullptr;
    }
    if (depth_ == 0) {
        breach("expected the component to call the host only inside a host call, got code " +
               std::to_string(code));
    }

    if (code == kova_component_command) {
        if (data == nullptr) {
            breach("expected a command text with code 0, got null");
            return nullptr;
        }
        // The text as it arrived: read where it lies, or copied first when the host is to write
        // over it or to call the component back before it is done with it.
        std::string copy;
        std::string_view text(static_cast<const char*>(data));
        if (writesIntoTexts || onCommand) {
            copy.assign(text);
            text = copy;
        }
        if (awaited_ != 0) { // the description is built only when an answer is still out
            checkOutstanding(
                ("before the next command, " + quoted(std::string(text).c_str())).c_str());
        }
        if (text == "AS") {
            if (destroying_) {
                sawClose_ = true;
            } else {
                breach("expected AS only from the component's destruction");
            }
        }
        host_record entry = recordOf(host_record::kind::command, kova_component_command);
        if (recording()) {
            entry.text = text;
        }
        if (writesIntoTexts) {
            std::memset(data, '#', text.size());
        }
        if (onCommand) {
            onCommand(std::string(text));
        }
        const std::optional<std::string>* const found = lookupAnswer(text);
        if (found == nullptr || !*found) {
            entry.answerNull = true;
            if (recording()) {
                record(std::move(entry));
            }
            return nullptr;
        }
        const std::string& answer = **found;
        char* block = static_cast<char*>(std::malloc(answer.size() + 1));
        if (block == nullptr) {
            std::abort(); // a test tool out of memory has nothing sensible left to check
        }
        std::memcpy(block, answer.c_str(), answer.size() + 1);
        const bool mustReturn = answerComesBack(commandWord(text));
        issued_.push_back(
            issued_answer{block, issuedCommands_.size(), text.size(), mustReturn, false, false});
        issuedCommands_.append(text);
        awaited_ += mustReturn ? 1 : 0;
        if (recording()) {
            entry.answer = answer;
            record(std::move(entry));
        }
        return block;
    }

    if (code == kova_component_release) {
        host_record entry = recordOf(host_record::kind::hand_back, kova_component_release);
        if (data == nullptr) {
            entry.textNull = true;
            if (recording()) {
                record(std::move(entry));
            }
            breach("expected an answer of the host's with code 5, got null");
            return nullptr;
        }
        // From the newest: an answer comes back right after it was given, so a long call (an
        // alarm sweep over many controls) costs no search through every earlier answer.
        const auto newest =
            std::find_if(issued_.rbegin(), issued_.rend(), [data](const issued_answer& a) {
                return a.text == static_cast<char*>(data);
            });
        if (newest == issued_.rend()) {
            // Never read it: it may be freed memory.
            entry.text = "(unknown pointer)";
            if (recording()) {
                record(std::move(entry));
            }
            breach("expected with code 5 an answer the host gave for SD, XI or TG in this call, "
                   "got a pointer it never gave or had already freed");
            return nullptr;
        }
        const auto issued = std::prev(newest.base());
        if (recording()) {
            entry.text = issued->text;
            record(std::move(entry));
        }
        if (issued->returned) {
            breach("expected the answer to " + quoted(commandOf(*issued).c_str()) +
                   " back once with code 5, it came back again");
        } else if (!issued->mustReturn) {
            breach("expected the answer to " + quoted(commandOf(*issued).c_str()) +
                   " to stay with the host (only SD, XI and TG answers come back), it was "
                   "handed back");
        }
        if (!issued->returned) {
            // The host is done with the text: a component that reads it after handing it back
            // reads these marks instead of the answer, as it would read freed memory.
            std::memset(issued->text, '#', std::strlen(issued->text));
            awaited_ -= issued->mustReturn && !issued->overdue ? 1 : 0;
        }
        issued->returned = true;
        return nullptr;
    }

    breach("expected code 0 or 5 from the component, got code " + std::to_string(code));
    return nullptr;
}

void recording_host::record(host_record entry) {
    if (observer) {
        observer(entry);
    }
    if (keepRecords) {
        records_.push_back(std::move(entry));
    }
}

void recording_host::breach(const std::string& expected) {
    if (keepRecords || breaches_.size() < keptBreaches) {
        breaches_.push_back(expected);
    }
    ++breachCount_;
    if (!recording()) {
        return;
    }
    host_record entry = recordOf(host_record::kind::breach);
    entry.text = expected;
    record(std::move(entry));
}

void recording_host::checkOutstanding(const char* when) {
    for (issued_answer& answer : issued_) {
        if (answer.mustReturn && !answer.returned && !answer.overdue) {
            answer.overdue = true;
            --awaited_;
            breach("expected the answer to " + quoted(commandOf(answer).c_str()) +
                   " back with code 5 " + when);
        }
    }
}

std::string recording_host::commandOf(const issued_answer& answer) const {
    return issuedCommands_.substr(answer.commandAt, answer.commandLength);
}

void recording_host::retireAnswers() {
    for (const issued_answer& answer : issued_) {
        std::free(answer.text);
    }
    issued_.clear();
    issuedCommands_.clear();
    awaited_ = 0;
}
