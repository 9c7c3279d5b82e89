// A check's session: steps run by the session runner, and written down for a reproducer.
#include "validate/check_session.h"

#include <cstdio>
#include <memory>
#include <utility>

namespace kova_host {

namespace {

const char* const noComponent = "load_kova_client_script returned null";

std::string millisecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f ms", seconds * 1000.0);
    return text;
}

// A step of a kind whose one argument is a text: create, command, keep.
session_step textStep(session_step::kind what, const std::string& text) {
    session_step step;
    step.what = what;
    step.text = text;
    return step;
}

// A step of a kind whose argument is a number: release, timer, event.
session_step numberStep(session_step::kind what, int number) {
    session_step step;
    step.what = what;
    step.number = number;
    return step;
}

} // namespace

// The order decides which reason is given: a breach comes before a missing component, and that
// before a slow call. With three breaches the text is the first one followed by "(and 2 more)".
std::string sessionFailure(const session_runner& runner) {
    if (runner.breaches() > 0) {
        std::string reason = runner.firstBreach();
        if (runner.breaches() > 1) {
            reason += " (and " + std::to_string(runner.breaches() - 1) + " more)";
        }
        return reason;
    }
    if (runner.stoppedEarly()) {
        return noComponent;
    }
    if (runner.slowCalls() > 0) {
        const recording_host::timed_call slowest = runner.slowestCall();
        return "the slowest call took " + millisecondsText(slowest.seconds) +
               ", over the budget of " + millisecondsText(runner.callBudget()) + ": " +
               slowest.what;
    }
    return std::string();
}

session_step createStep(const std::string& path) {
    return textStep(session_step::kind::create, path);
}

session_step buttonStep(const std::string& panel, const std::string& id,
                        const std::string& message) {
    session_step step;
    step.what = session_step::kind::button;
    step.text = panel;
    step.id = id;
    step.message = message;
    return step;
}

session_step commandStep(const std::string& text) {
    return textStep(session_step::kind::command, text);
}

session_step commandNullStep() {
    session_step step = textStep(session_step::kind::command, std::string());
    // The text is empty here too, so this flag alone tells a null command from an empty one.
    step.textNull = true;
    return step;
}

session_step keepStep(const std::string& text) {
    return textStep(session_step::kind::keep, text);
}

session_step releaseStep(int number) {
    return numberStep(session_step::kind::release, number);
}

session_step timerStep(int id) {
    return numberStep(session_step::kind::timer, id);
}

session_step eventStep(int code, std::uintptr_t value) {
    session_step step = numberStep(session_step::kind::event, code);
    step.value = value;
    return step;
}

session_step destroyStep() {
    return textStep(session_step::kind::destroy, std::string());
}

// The runner and the log get the same answer table, so the written session starts from the answers
// the component saw. log_ may be null, and each use tests it. Without timed no budget is set on
// the runner.
check_session::check_session(check_context& context, answer_table answers, bool timed)
    : runner_(context.entry, answers, nullptr), log_(session_log::take(context, answers)) {
    if (timed) {
        runner_.setCallBudget(context.settings.callBudgetSeconds);
    }
}

// Does not call finish: a check that wants the reason, or the log closed with the outcome noted,
// calls finish itself.
check_session::~check_session() = default;

// Every step method ends up here, so the stop rule and the log hold for all of them. Once the
// runner has returned false, later steps are neither logged nor run.
void check_session::run(const session_step& step) {
    if (stopped_) {
        return;
    }
    if (log_) {
        // Logged before it runs: if the step brings the process down, the log has already been
        // given the step that did it.
        log_->step(step);
    }
    stopped_ = !runner_.run(step);
    // The session is judged after each step while the log is open, so the log ends at the first
    // failing step. The check itself may go on, and its later steps still reach the runner.
    if (log_ && log_->isOpen() && !sessionFailure(runner_).empty()) {
        failed_ = true;
        log_->close(); // the failing step is the last one the reproducer needs
    }
}

bool check_session::create(const std::string& path) {
    run(createStep(path));
    // Also false when the session had stopped before this call, since run then does nothing.
    return !stopped_;
}

void check_session::button(const std::string& panel, const std::string& id,
                           const std::string& message) {
    run(buttonStep(panel, id, message));
}

// The message changes fastest and the panel slowest: 2 panels, 3 ids and 2 messages make 12 button
// steps. An empty list makes none, so a press without a message needs a list holding one empty
// string.
void check_session::pressEach(const std::vector<std::string>& panels,
                              const std::vector<std::string>& ids,
                              const std::vector<std::string>& messages) {
    for (const std::string& panel : panels) {
        for (const std::string& id : ids) {
            for (const std::string& message : messages) {
                button(panel, id, message);
            }
        }
    }
}

void check_session::command(const std::string& text) {
    run(commandStep(text));
}

void check_session::commandNull() {
    run(commandNullStep());
}

void check_session::keep(const std::string& text) {
    run(keepStep(text));
}

void check_session::release(int number) {
    run(releaseStep(number));
}

void check_session::timer(int id) {
    run(timerStep(id));
}

void check_session::event(int code, std::uintptr_t value) {
    run(eventStep(code, value));
}

// The change of an answer is a step like the others, so it takes effect at its place in the order
// and is logged there.
void check_session::answer(const std::string& key, std::optional<std::string> answer) {
    session_step step;
    step.what = session_step::kind::answer;
    step.answer = answer_entry{key, std::move(answer)};
    run(step);
}

void check_session::on(const std::string& word, const session_step& nested) {
    session_step step;
    step.what = session_step::kind::on;
    step.word = word;
    // The step is copied into shared storage, so the caller may pass a temporary such as
    // commandStep("x"); the outer step keeps the copy alive.
    step.nested = std::make_shared<const session_step>(nested);
    run(step);
}

void check_session::destroy() {
    run(destroyStep());
}

std::string check_session::finish() {
    // Comes before the reason is read, because ending the session can itself add a breach or a
    // slow call, for instance while a live component is destroyed.
    runner_.finish();
    const std::string reason = sessionFailure(runner_);
    // A failure at the end (the destruction of a component left alive) needs no more steps.
    if (log_ && log_->isOpen() && !reason.empty()) {
        failed_ = true;
    }
    if (log_) {
        // Runs for a passing session too, and again for a log that run closed at the failing step,
        // so close has to accept a second call.
        log_->close();
    }
    return reason;
}

// Has an effect only while the session is being logged and has not failed. After a failure the log
// already holds the steps that lead to it, and replacing them with a reason would lose the
// reproducer.
void check_session::offScript(const std::string& why) {
    if (!log_ || failed_) {
        return; // not written here, or failed already: the reproducer stands as it is
    }
    log_->offScript(why);
    // With the log gone, later steps still run but are not written, and a later failure no longer
    // sets failed_.
    log_.reset();
}

} // namespace kova_host
