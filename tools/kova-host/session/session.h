// Running a session script against a component module, through the recording host.
//
// The same runner serves kova-host's sessions, which it traces, and validate's checks, which
// it runs untraced: a check's session written out as a script runs the same way again.
#pragma once

#include "recording_host.h"
#include "session/session_script.h"
#include "session/trace.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kova_host {

class session_runner {
public:
    // trace may be null: the session then runs untraced.
    session_runner(load_kova_client_script_fn factory, answer_table answers, trace_writer* trace);
    ~session_runner();
    session_runner(const session_runner&) = delete;
    session_runner& operator=(const session_runner&) = delete;

    // Runs one step, which session_order has let through. Returns false when the session
    // cannot go on: the module gave no component, which the contract allows.
    bool run(const session_step& step);
    // Ends the session: a component still alive is destroyed, as a host would on closing.
    void finish();
    // Contract breaches recorded so far, by every host of the session, and the first of them.
    std::size_t breaches() const;
    const std::string& firstBreach() const { return firstBreach_; }
    // Whether the session stopped before its end because a creation gave no component.
    bool stoppedEarly() const { return stoppedEarly_; }
    // The code-3 results kept and not yet released.
    std::size_t keptCount() const { return kept_.size(); }

    // Above 0: each call into the component that takes longer is reported and counted.
    void setCallBudget(double seconds) { callBudgetSeconds_ = seconds; }
    double callBudget() const { return callBudgetSeconds_; }
    std::size_t slowCalls() const;
    // The slowest call of the session, over every host.
    recording_host::timed_call slowestCall() const;

    // Called with every record of every host as it is made, after the trace.
    std::function<void(const host_record&)> observer;

private:
    recording_host& host() { return *hosts_.back(); }
    // The host operation of a step that needs a component.
    void runOnComponent(const session_step& step);
    void releaseKept();
    // From inside the host's answer to a command: the steps "on" asks for.
    void reenter(const std::string& command);

    load_kova_client_script_fn factory_;
    answer_table answers_;
    trace_writer* trace_;
    // One recording host for each component created; each lives to the end of the session, so
    // a component that calls its host after destruction still meets one that records it.
    std::vector<std::unique_ptr<recording_host>> hosts_;
    kova_client_callback* component_ = nullptr;
    std::deque<char*> kept_;
    std::vector<session_step> on_; // the "on" steps in force
    bool reentering_ = false;
    bool stoppedEarly_ = false;
    std::string firstBreach_;
    double callBudgetSeconds_ = 0;
};

} // namespace kova_host
