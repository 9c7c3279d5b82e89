// The session runner: each script step is one host operation on the recording host.
#include "session.h"

#include <cstdint>
#include <utility>

namespace kova_host {

// Plays script steps one at a time as calls on a recording host, with a trace written alongside.
// run holds the live component and the results still owed to it; a create step adds a new host,
// and later steps go to the newest one. finish closes a session whose script left a component
// alive, and breaches sums over every host made so far.
session_runner::session_runner(load_kova_client_script_fn factory, answer_table answers,
                               trace_writer& trace)
    : factory_(factory), answers_(std::move(answers)), trace_(trace) {}

session_runner::~session_runner() = default;

bool session_runner::run(const session_step& step) {
    using kind = session_step::kind;
    if (step.what == kind::answer) {
        if (step.clearAnswers) {
            answers_.clear();
        } else {
            answers_.set(step.answer);
        }
        // Before the first create there is no host to call; the change then waits in answers_,
        // which create applies in full.
        if (!hosts_.empty()) {
            answers_.applyTo(host());
        }
        trace_.step(step);
        return true;
    }

    if (step.what == kind::destroy) {
        releaseKept(); // a host hands back what it holds before it destroys the component
    }
    trace_.step(step);
    switch (step.what) {
    case kind::create: {
        hosts_.push_back(std::make_unique<recording_host>());
        trace_writer* trace = &trace_;
        // Observer and answers are in place before the factory runs, so that commands sent during
        // creation are traced and answered too.
        host().observer = [trace](const host_record& entry) { trace->record(entry); };
        answers_.applyTo(host());
        component_ = host().create(factory_, step.text.c_str());
        if (component_ == nullptr) {
            stoppedEarly_ = true;
            trace_.note("the session stops: there is no component to drive");
            return false;
        }
        break;
    }
    case kind::button:
        host().button(component_, step.text.c_str(), step.id.c_str(), step.message.c_str());
        break;
    case kind::command:
        host().command(component_, step.textNull ? nullptr : step.text.c_str());
        break;
    case kind::keep: {
        char* result = host().keep(component_, step.textNull ? nullptr : step.text.c_str());
        // A null result leaves nothing to hand back, so it is not kept.
        if (result != nullptr) {
            kept_.push_back(result);
        }
        break;
    }
    case kind::release:
        if (kept_.empty()) {
            trace_.note("no result kept to release");
        }
        releaseKept();
        break;
    case kind::timer:
        host().timer(component_, step.number);
        break;
    case kind::event:
        host().event(component_, reinterpret_cast<void*>(step.value), step.number);
        break;
    case kind::destroy:
        host().destroy(component_);
        component_ = nullptr;
        break;
    case kind::answer:
        break;
    }
    return true;
}

void session_runner::releaseKept() {
    // Hands results back in the order they were kept. component_ must still be set here, so both
    // callers release before they destroy.
    for (char* result : kept_) {
        host().releaseResult(component_, result);
    }
    kept_.clear();
}

void session_runner::finish() {
    // component_ is null after a destroy step or a failed create, so nothing is destroyed twice.
    if (component_ != nullptr) {
        releaseKept();
        session_step destroy;
        destroy.what = session_step::kind::destroy;
        trace_.step(destroy, true);
        host().destroy(component_);
        component_ = nullptr;
    }
}

std::size_t session_runner::breaches() const {
    std::size_t count = 0;
    for (const auto& host : hosts_) {
        count += host->breaches().size();
    }
    return count;
}

} // namespace kova_host
