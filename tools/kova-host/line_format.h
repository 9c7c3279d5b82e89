// The line-based format of kova-host's two input files, answer tables (session/answer_table.h)
// and session scripts (session/session_script.h): the rules for texts they share, and the loop
// that reads them line by line.
//
// A blank is a space or a tab. A word is a run of characters up to the next blank; a word that
// begins with a double quote is a quoted text instead, which runs to the next unescaped double
// quote and may hold blanks and the escapes \\ \" \n \r \t and \xHH. A double quote inside a
// bare word is an ordinary character. The bare word null stands for no text, where the line
// allows one. A line whose first non-blank character is # is a comment, and so is an empty one.
#pragma once

#include "line_input.h"

#include <functional>
#include <string>

namespace kova_host {

bool isSpaceOrTab(char c);

// The text without its leading and trailing blanks.
std::string trim(const std::string& text);

// Reads the quoted text that starts at text[at] (a double quote) into out. On success at is just
// past the closing quote; otherwise false, with a message.
bool readQuoted(const std::string& text, std::string::size_type& at, std::string& out,
                std::string& error);

// A comment line, or one of blanks alone.
bool isComment(const std::string& line);

// Where a reader reports a bad line, as "NAME:LINE: message".
using line_error_report = std::function<void(const std::string& error)>;

// What a reader does with one line: false, with a problem, for a bad line; stop set to end the
// reading after this line.
using line_reader =
    std::function<bool(const std::string& line, int number, std::string& problem, bool& stop)>;

// Hands every line of in, numbered from 1 and without its line end (a carriage return before it
// included), to take. A bad line (a raw NUL byte, a line too long, or one that take refuses) is
// reported as "NAME:LINE: problem"; with skipBadLines the reading goes on after it, otherwise it
// ends there and the result is false. A failed read is reported as "NAME: cannot read: reason"
// and ends the reading with false, always.
bool readLines(line_input& in, const std::string& name, bool skipBadLines,
               const line_error_report& report, const line_reader& take);

} // namespace kova_host
