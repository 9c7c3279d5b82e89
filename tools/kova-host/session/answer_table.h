// Answer tables: what the host answers to each command text, as kova-host holds them and reads
// them from a file (one "KEY = ANSWER" a line; see line_format.h for texts and comments).
#pragma once

#include "line_format.h"
#include "recording_host.h"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kova_host {

// One answer: for an exact command text or for a command word (the text before its first space).
struct answer_entry {
    std::string key;
    std::optional<std::string> answer; // empty: the host answers null
};

// The host's answers, in the order given; a later entry for the same key replaces the earlier.
// Setting one costs the same however many the table holds.
class answer_table {
public:
    void set(const answer_entry& entry);
    void clear();
    const std::vector<answer_entry>& entries() const { return entries_; }
    // Replaces the recording host's table with this one.
    void applyTo(recording_host& host) const;

private:
    std::vector<answer_entry> entries_;
    std::unordered_map<std::string, std::size_t> index_; // key -> its place in entries_
};

// The four light circuits on device 12, indexes 1 to 4, and a non-null answer for PS.
answer_table defaultAnswers();

// Parses "KEY = ANSWER": the key runs to the first '=' that follows a blank (or is a quoted
// text); the answer is the rest of the line with its outer blanks removed, the bare word null,
// or one quoted text. Returns false and a message on a bad line.
bool parseAnswer(const std::string& text, answer_entry& entry, std::string& error);

// The entry as a line of an answer table, which parseAnswer reads back as the same entry.
std::string answerLine(const answer_entry& entry);

// Reads a whole answer table into table (adding to what it holds): one "KEY = ANSWER" a line,
// or the line clear, which drops every answer before it, the built-in ones included. Stops at
// the first bad line, with false.
bool readAnswerTable(line_input& in, const std::string& name, answer_table& table,
                     const line_error_report& report);

} // namespace kova_host
