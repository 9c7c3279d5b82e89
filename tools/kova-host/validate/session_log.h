// The session of a check, written down as it runs, in the check's child, for a reproducer
// (reproducer.h).
//
// A check takes the log once (take: only its first session is written). The log writes the
// session's answer table to PREFIX.answers at once (after a line "clear", so the built-in answers
// stay out), and each step to PREFIX.session just before it runs, flushed, so that a crash or a
// hang leaves the step that caused it last. close ends the writing (after the step that made the
// session fail). offScript says that from here on the check does what no script can say: the
// session written so far is removed, and PREFIX.none holds why.
//
// A write that fails (a full disk, a folder made read-only) ends the writing, and the child says
// on its result channel which file and why (reportReproducerError), which the check's line then
// gives in place of a reproducer.
#pragma once

#include "session/answer_table.h"
#include "session/session_script.h"
#include "validate/battery.h"

#include <cstdio>
#include <memory>
#include <string>

namespace kova_host {

class session_log {
public:
    // The log for the check's first session, or null: no reproducer is asked for, or a session
    // of the check's has taken it already.
    static std::unique_ptr<session_log> take(check_context& context, const answer_table& answers);

    ~session_log();
    session_log(const session_log&) = delete;
    session_log& operator=(const session_log&) = delete;

    // Writes the step, before it runs. Nothing once the log is closed.
    void step(const session_step& step);
    void close();
    bool isOpen() const { return session_ != nullptr; }
    void offScript(const std::string& why);

private:
    explicit session_log(std::string prefix) : prefix_(std::move(prefix)) {}
    // Ends the writing after a failed write of file: the child says so on its result channel.
    void failed(const std::string& file);

    std::string prefix_;
    std::FILE* session_ = nullptr;
};

} // namespace kova_host
