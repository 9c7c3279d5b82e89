// The two small line-based formats kova-host reads: answer tables and session scripts.
//
// Both share one rule for texts. A blank is a space or a tab. A word is a run of characters up
// to the next blank; a word that begins with a double quote is a quoted text instead, which runs
// to the next unescaped double quote and may hold blanks and the escapes \\ \" \n \r \t and \xHH. A
// double quote inside a bare word is an ordinary character. The bare word null stands for no text,
// where the line allows one. A line whose first non-blank character is # is a comment.
#pragma once

#include "recording_host.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace kova_host {

// One answer: for an exact command text or for a command word (the text before its first space).
struct answer_entry {
    std::string key;
    std::optional<std::string> answer; // empty: the host answers null
};

// The host's answers, in the order given; a later entry for the same key replaces the earlier.
struct answer_table {
    std::vector<answer_entry> entries;

    void set(const answer_entry& entry);
    void clear() { entries.clear(); }
    // Replaces the recording host's table with this one.
    void applyTo(recording_host& host) const;
};

// The four light circuits on device 12, indexes 1 to 4, and a non-null answer for PS.
answer_table defaultAnswers();

// Parses "KEY = ANSWER": the key runs to the first '=' that follows a blank (or is a quoted
// text); the answer is the rest of the line with its outer blanks removed, the bare word null,
// or one quoted text. Returns false and a message on a bad line.
bool parseAnswer(const std::string& text, answer_entry& entry, std::string& error);

// The entry as a line of an answer table, which parseAnswer reads back as the same entry.
std::string answerLine(const answer_entry& entry);

// Where the readers below report a bad line, as "NAME:LINE: message".
using line_error_report = std::function<void(const std::string& error)>;

// Reads a whole answer table into table (adding to what it holds): one "KEY = ANSWER" a line,
// or the line clear, which drops every answer before it, the built-in ones included. Stops at
// the first bad line, with false.
bool readAnswerTable(std::istream& in, const std::string& name, answer_table& table,
                     const line_error_report& report);

// One line of a session script.
struct session_step {
    enum class kind {
        create,  // create [PATH]
        button,  // button PANEL ID [MESSAGE]
        command, // command TEXT|null: code 3, the result handed back at once
        keep,    // keep TEXT|null: code 3, the result kept until release
        release, // release: hands back every kept result, oldest first
        timer,   // timer ID
        event,   // event CODE [VALUE]: any code with a pointer-sized value as its data
        destroy, // destroy
        answer,  // answer KEY = ANSWER, or answer clear
    };
    kind what = kind::create;
    int line = 0;
    std::string text; // create: the path; button: the panel; command, keep: the text
    bool textNull = false;
    std::string id;      // button
    std::string message; // button
    int number = 0;      // timer: the id; event: the code
    std::uintptr_t value = 0;
    bool clearAnswers = false; // answer clear
    answer_entry answer;
};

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
bool readSession(std::istream& in, const std::string& name, bool skipBadLines,
                 const std::function<bool(const session_step&)>& use,
                 const line_error_report& report);

// The lights panel's demonstration session, run when kova-host is given no session.
const char* demonstrationSession();

} // namespace kova_host
