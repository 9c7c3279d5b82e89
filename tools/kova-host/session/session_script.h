// Session scripts: one host operation a line (see line_format.h for texts and comments), parsed
// into steps and checked for their order before anything runs; and the demonstration session.
#pragma once

#include "line_format.h"
#include "session/answer_table.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kova_host {

// One line of a session script.
struct session_step {
    enum class kind {
        create,  // create [PATH]
        button,  // button PANEL ID [MESSAGE]
        command, // command TEXT|null: code 3, the result handed back at once
        keep,    // keep TEXT|null: code 3, the result kept until release
        release, // release [N]: hands back every kept result, oldest first, or the N-th oldest
        timer,   // timer ID
        event,   // event CODE [VALUE]: any code with a pointer-sized value as its data
        destroy, // destroy
        answer,  // answer KEY = ANSWER, or answer clear
        on,      // on WORD STEP: the host runs STEP from inside its answer to each WORD command;
                 // on clear: no more of these
    };
    kind what = kind::create;
    int line = 0;
    std::string text; // create: the path; button: the panel; command, keep: the text
    bool textNull = false;
    std::string id;      // button
    std::string message; // button
    int number = 0;      // timer: the id; event: the code; release: N, or 0 for all
    std::uintptr_t value = 0;
    bool clearAnswers = false; // answer clear
    answer_entry answer;
    bool clearOn = false;                       // on clear
    std::string word;                           // on: the command word
    std::shared_ptr<const session_step> nested; // on: the step (button, command, timer, event)
};

// The script line of a step, which parseSessionLine reads back as the same step.
std::string stepLine(const session_step& step);

// Parses one line. Returns true with step set, or with step empty for an empty or comment line;
// false with a message for a bad line.
bool parseSessionLine(const std::string& line, std::optional<session_step>& step,
                      std::string& error);

// Tracks whether a component exists, line by line: a step that needs one before create, or a
// second create, is an error.
class session_order {
public:
    bool check(const session_step& step, std::string& error);

private:
    bool alive_ = false;
};

// Reads a session script line by line and hands each step, parsed, checked by session_order
// and in order, to use, which returns false to stop the reading. With skipBadLines a bad line is
// reported and the reading goes on after it; otherwise it stops there, with false.
bool readSession(line_input& in, const std::string& name, bool skipBadLines,
                 const std::function<bool(const session_step&)>& use,
                 const line_error_report& report);

// The lights panel's demonstration session, run when kova-host is given no session.
const char* demonstrationSession();

} // namespace kova_host
