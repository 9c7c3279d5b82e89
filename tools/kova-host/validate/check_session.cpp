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

} // namespace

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

check_session::check_session(check_context& context, answer_table answers, bool timed)
    : runner_(context.entry, answers, nullptr) {
    if (timed) {
        runner_.setCallBudget(context.settings.callBudgetSeconds);
    }
    if (context.settings.reproducer.empty() || context.reproducerTaken) {
        return;
    }
    context.reproducerTaken = true;
    prefix_ = context.settings.reproducer;
    std::FILE* table = std::fopen((prefix_ + ".answers").c_str(), "wb");
    reproducer_ = std::fopen((prefix_ + ".session").c_str(), "wb");
    if (table != nullptr) {
        std::fputs("clear\n", table);
        for (const answer_entry& entry : answers.entries()) {
            std::fputs((answerLine(entry) + "\n").c_str(), table);
        }
        std::fclose(table);
    }
}

check_session::~check_session() {
    closeReproducer();
}

void check_session::closeReproducer() {
    if (reproducer_ != nullptr) {
        std::fclose(reproducer_);
        reproducer_ = nullptr;
    }
}

void check_session::run(const session_step& step) {
    if (stopped_) {
        return;
    }
    if (reproducer_ != nullptr) {
        std::fputs((stepLine(step) + "\n").c_str(), reproducer_);
        std::fflush(reproducer_);
    }
    stopped_ = !runner_.run(step);
    if (reproducer_ != nullptr && !sessionFailure(runner_).empty()) {
        failed_ = true;
        closeReproducer(); // the failing step is the last one the reproducer needs
    }
}

bool check_session::create(const std::string& path) {
    session_step step;
    step.what = session_step::kind::create;
    step.text = path;
    run(step);
    return !stopped_;
}

void check_session::button(const std::string& panel, const std::string& id,
                           const std::string& message) {
    session_step step;
    step.what = session_step::kind::button;
    step.text = panel;
    step.id = id;
    step.message = message;
    run(step);
}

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
    session_step step;
    step.what = session_step::kind::command;
    step.text = text;
    run(step);
}

void check_session::commandNull() {
    session_step step;
    step.what = session_step::kind::command;
    step.textNull = true;
    run(step);
}

void check_session::keep(const std::string& text) {
    session_step step;
    step.what = session_step::kind::keep;
    step.text = text;
    run(step);
}

void check_session::release(int number) {
    session_step step;
    step.what = session_step::kind::release;
    step.number = number;
    run(step);
}

void check_session::timer(int id) {
    session_step step;
    step.what = session_step::kind::timer;
    step.number = id;
    run(step);
}

void check_session::event(int code, std::uintptr_t value) {
    session_step step;
    step.what = session_step::kind::event;
    step.number = code;
    step.value = value;
    run(step);
}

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
    step.nested = std::make_shared<const session_step>(nested);
    run(step);
}

void check_session::destroy() {
    session_step step;
    step.what = session_step::kind::destroy;
    run(step);
}

std::string check_session::finish() {
    runner_.finish();
    const std::string reason = sessionFailure(runner_);
    // A failure at the end (the destruction of a component left alive) needs no more steps.
    if (reproducer_ != nullptr && !reason.empty()) {
        failed_ = true;
    }
    closeReproducer();
    return reason;
}

void check_session::offScript(const std::string& why) {
    if (prefix_.empty() || failed_) {
        return; // not written here, or failed already: the reproducer stands as it is
    }
    closeReproducer();
    const std::string prefix = prefix_;
    prefix_.clear();
    std::remove((prefix + ".session").c_str());
    std::remove((prefix + ".answers").c_str());
    if (std::FILE* none = std::fopen((prefix + ".none").c_str(), "wb")) {
        std::fputs((why + "\n").c_str(), none);
        std::fclose(none);
    }
}

} // namespace kova_host
