// A check's session: the host operations of a check, made as session steps and run by the
// session runner exactly as kova-host runs a session script, so that a failing check can be
// written out as a script that fails the same way (reproducer.h).
//
// When the check's settings name a reproducer, the check's first session writes itself down as
// it runs (session_log.h), to the step that makes it fail. A check that goes on to do what no
// script can say calls offScript, which leaves the reason instead, unless the session has failed
// already.
#pragma once

#include "session/answer_table.h"
#include "session/session.h"
#include "validate/battery.h"
#include "validate/session_log.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kova_host {

// Why a session failed, as a check and a reproducer trial both say it: the first contract
// breach (and how many more), that a creation gave no component, or, when the calls are timed
// against a budget, the slowest call over it; empty when it did not fail.
std::string sessionFailure(const session_runner& runner);

// Steps made in code, each the step its script line would give.
session_step createStep(const std::string& path);
session_step buttonStep(const std::string& panel, const std::string& id,
                        const std::string& message = "");
session_step commandStep(const std::string& text);
session_step commandNullStep();
session_step keepStep(const std::string& text);
session_step releaseStep(int number = 0); // the N-th oldest kept result, or with 0 every one
session_step timerStep(int id);
session_step eventStep(int code, std::uintptr_t value = 0);
session_step destroyStep();

class check_session {
public:
    // With timed, every call is held to the check's call budget.
    explicit check_session(check_context& context, answer_table answers = defaultAnswers(),
                           bool timed = false);
    ~check_session();
    check_session(const check_session&) = delete;
    check_session& operator=(const check_session&) = delete;

    // One step each. create is false when the module gave no component (the session has
    // stopped then, and the other steps do nothing).
    bool create(const std::string& path = "panels");
    void button(const std::string& panel, const std::string& id, const std::string& message = "");
    // One button per combination, in order: every id on every panel, each with every message.
    void pressEach(const std::vector<std::string>& panels, const std::vector<std::string>& ids,
                   const std::vector<std::string>& messages);
    void command(const std::string& text);
    void commandNull();
    void keep(const std::string& text);
    // The N-th oldest kept result, or with 0 every one.
    void release(int number = 0);
    void timer(int id);
    void event(int code, std::uintptr_t value = 0);
    void answer(const std::string& key, std::optional<std::string> answer);
    // The host runs step from inside its answer to each command with that word.
    void on(const std::string& word, const session_step& step);
    void destroy();

    std::size_t keptCount() const { return runner_.keptCount(); }
    session_runner& runner() { return runner_; }

    // Ends the session (a live component is destroyed) and says why it failed (sessionFailure).
    std::string finish();
    // From here on the check does what a script cannot say; a failure from here on has no
    // reproducer.
    void offScript(const std::string& why);

private:
    void run(const session_step& step);

    session_runner runner_;
    bool stopped_ = false;
    std::unique_ptr<session_log> log_; // when this session writes the check's reproducer
    bool failed_ = false;              // it failed while it was written
};

} // namespace kova_host
