// Running a session script against a component module, through the recording host.
#pragma once

#include "recording_host.h"
#include "session_script.h"
#include "trace.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace kova_host {

class session_runner {
public:
    session_runner(load_kova_client_script_fn factory, answer_table answers, trace_writer& trace);
    ~session_runner();
    session_runner(const session_runner&) = delete;
    session_runner& operator=(const session_runner&) = delete;

    // Runs one step, which session_order has let through. Returns false when the session
    // cannot go on: the module gave no component, which the contract allows.
    bool run(const session_step& step);
    // Ends the session: a component still alive is destroyed, as a host would on closing.
    void finish();
    // Contract breaches recorded so far, by every host of the session.
    std::size_t breaches() const;
    // Whether the session stopped before its end because a creation gave no component.
    bool stoppedEarly() const { return stoppedEarly_; }

private:
    recording_host& host() { return *hosts_.back(); }
    void releaseKept();

    load_kova_client_script_fn factory_;
    answer_table answers_;
    trace_writer& trace_;
    // One recording host for each component created; each lives to the end of the session, so
    // a component that calls its host after destruction still meets one that records it.
    std::vector<std::unique_ptr<recording_host>> hosts_;
    kova_client_callback* component_ = nullptr;
    std::vector<char*> kept_;
    bool stoppedEarly_ = false;
};

} // namespace kova_host
