// The session runner: each script step is one host operation on the recording host.
#include "session/session.h"

#include <cstdint>
#include <utility>

namespace kova_host {

// Runs session steps as host operations on one component at a time, with or without a trace. run
// settles answer, on and create steps itself and passes the rest to runOnComponent. While the
// component runs, a command it sends can lead from the host through reenter back into
// runOnComponent, one level deep. finish belongs after the last step, and the counts span the
// whole session because hosts stay until the runner goes.
session_runner::session_runner(load_kova_client_script_fn factory, answer_table answers,
                               trace_writer* trace)
    : factory_(factory), answers_(std::move(answers)), trace_(trace) {}

session_runner::~session_runner() = default;

bool session_runner::run(const session_step& step) {
    using kind = session_step::kind;
    if (step.what == kind::answer) {
        // One change to the table, and the same one to the host's: a step costs the same however
        // many answers there are.
        if (step.clearAnswers) {
            answers_.clear();
            if (!hosts_.empty()) {
                host().clearAnswers();
            }
        } else {
            answers_.set(step.answer);
            if (!hosts_.empty()) {
                host().setAnswer(step.answer.key, step.answer.answer);
            }
        }
        if (trace_ != nullptr) {
            trace_->step(step);
        }
        return true;
    }
    if (step.what == kind::on) {
        if (step.clearOn) {
            on_.clear();
        } else {
            // The on steps add up in script order, even for the same word, and stay in force for
            // later components until on clear.
            on_.push_back(step);
        }
        if (trace_ != nullptr) {
            trace_->step(step);
        }
        return true;
    }

    if (step.what == kind::destroy) {
        releaseKept(); // a host hands back what it holds before it destroys the component
    }
    // Traced before it runs, so that the records its host makes come after the step's own line.
    if (trace_ != nullptr) {
        trace_->step(step);
    }
    if (step.what == kind::create) {
        hosts_.push_back(std::make_unique<recording_host>());
        recording_host& created = host();
        created.keepRecords = false; // the trace has each record as it is made
        created.callBudgetSeconds = callBudgetSeconds_;
        // The hooks hold this, which stays valid because the runner owns the hosts and cannot be
        // copied. They are set before create, so that what happens while the factory runs is seen
        // too.
        created.observer = [this](const host_record& entry) {
            // Filled by the first breach that has a text and then left alone, whichever host
            // reports later ones.
            if (entry.what == host_record::kind::breach && firstBreach_.empty()) {
                firstBreach_ = entry.text;
            }
            if (trace_ != nullptr) {
                trace_->record(entry);
            }
            if (observer) {
                observer(entry);
            }
        };
        created.onCommand = [this](const std::string& text) { reenter(text); };
        answers_.applyTo(created);
        component_ = created.create(factory_, step.text.c_str());
        // component_ stays null, so a later finish finds nothing to destroy.
        if (component_ == nullptr) {
            stoppedEarly_ = true;
            if (trace_ != nullptr) {
                trace_->note("the session stops: there is no component to drive");
            }
            return false;
        }
        return true;
    }
    runOnComponent(step);
    return true;
}

// Needs a live component. run relies on session_order for that, while reenter tests component_
// itself.
void session_runner::runOnComponent(const session_step& step) {
    using kind = session_step::kind;
    switch (step.what) {
    case kind::button:
        host().button(component_, step.text.c_str(), step.id.c_str(), step.message.c_str());
        break;
    case kind::command:
        host().command(component_, step.textNull ? nullptr : step.text.c_str());
        break;
    case kind::keep: {
        char* result = host().keep(component_, step.textNull ? nullptr : step.text.c_str());
        if (result != nullptr) {
            kept_.push_back(result);
        }
        break;
    }
    case kind::release:
        // Number 0 is a plain release of everything. Otherwise numbers count what is still kept,
        // from the oldest: with three results, release 2 takes index 1, and the former third
        // becomes number 2.
        if (step.number > 0) {
            const std::size_t which = static_cast<std::size_t>(step.number) - 1;
            if (which >= kept_.size()) {
                if (trace_ != nullptr) {
                    trace_->note("no kept result number " + std::to_string(step.number) +
                                 " to release");
                }
                break;
            }
            char* result = kept_[which];
            // Leaves the list before the host call, so that releaseKept cannot hand the same
            // result back again.
            kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(which));
            host().releaseResult(component_, result);
            break;
        }
        if (kept_.empty() && trace_ != nullptr) {
            trace_->note("no result kept to release");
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
        // Cleared so that finish does not destroy the component a second time.
        component_ = nullptr;
        break;
    // run deals with these kinds before it gets here, and the parser does not allow them under on.
    case kind::create:
    case kind::answer:
    case kind::on:
        break;
    }
}

void session_runner::reenter(const std::string& command) {
    if (reentering_ || component_ == nullptr || on_.empty()) {
        return; // no component yet (its creation is running), or one level of re-entry only
    }
    // For "SD 'StA PCR House Lights'" the word is SD; without a space find gives npos and the
    // whole text is the word.
    const std::string word = command.substr(0, command.find(' '));
    // A nested step can make the component send commands of its own. With the flag set those
    // return at the top, so an on step whose command triggers its own word does not recurse
    // without end.
    reentering_ = true;
    bool announced = false;
    // on_ must not change during this loop. The steps the parser allows under on go straight to
    // runOnComponent, which does not touch it.
    for (const session_step& on : on_) {
        if (on.word != word) {
            continue;
        }
        if (!announced && trace_ != nullptr) {
            trace_->note("before it answers " + quoteText(command) + ", the host calls:");
        }
        announced = true;
        if (trace_ != nullptr) {
            trace_->step(*on.nested);
        }
        runOnComponent(*on.nested);
    }
    reentering_ = false;
}

void session_runner::releaseKept() {
    // The oldest goes first, and each leaves the list before its host call. component_ must still
    // be set, so the destroy paths call this before they clear it.
    while (!kept_.empty()) {
        char* result = kept_.front();
        kept_.pop_front();
        host().releaseResult(component_, result);
    }
}

void session_runner::finish() {
    if (component_ != nullptr) {
        releaseKept();
        session_step destroy;
        destroy.what = session_step::kind::destroy;
        if (trace_ != nullptr) {
            trace_->step(destroy, true);
        }
        host().destroy(component_);
        component_ = nullptr;
    }
}

std::size_t session_runner::breaches() const {
    std::size_t count = 0;
    for (const auto& host : hosts_) {
        count += host->breachCount();
    }
    return count;
}

std::size_t session_runner::slowCalls() const {
    std::size_t count = 0;
    for (const auto& host : hosts_) {
        count += host->slowCalls();
    }
    return count;
}

recording_host::timed_call session_runner::slowestCall() const {
    recording_host::timed_call slowest;
    for (const auto& host : hosts_) {
        // On a tie the earlier host's call stays. With no host yet, the caller gets a default
        // timed_call.
        if (host->slowestCall().seconds > slowest.seconds) {
            slowest = host->slowestCall();
        }
    }
    return slowest;
}

} // namespace kova_host
