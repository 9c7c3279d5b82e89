// Answer tables: the built-in answers, reading a table and writing one line of it.
#include "session/answer_table.h"

#include "session/trace.h"

namespace kova_host {

namespace {

// A key or an answer that a table line cannot hold bare: parseAnswer would read it differently.
bool needsQuotes(const std::string& text) {
    // Written bare, an empty text would read as a missing one, a leading double quote would open a
    // quoted text, and outer blanks would be trimmed off.
    if (text.empty() || text[0] == '"' || isSpaceOrTab(text.front()) || isSpaceOrTab(text.back())) {
        return true;
    }
    for (const char c : text) {
        // Without the cast, bytes from 128 up would be negative where char is signed and would
        // count as control characters.
        if (static_cast<unsigned char>(c) < 32 || c == 127) {
            return true;
        }
    }
    return false;
}

} // namespace

void answer_table::set(const answer_entry& entry) {
    // emplace inserts only a new key, with the index its entry is about to get. After setting A, B
    // and A again the table holds two entries, A still first but with its newest answer.
    const auto known = index_.emplace(entry.key, entries_.size());
    if (known.second) {
        entries_.push_back(entry);
    } else {
        entries_[known.first->second].answer = entry.answer;
    }
}

void answer_table::clear() {
    // The two go together: an index left behind would send a later set to a place the vector no
    // longer has.
    entries_.clear();
    index_.clear();
}

void answer_table::applyTo(recording_host& host) const {
    host.clearAnswers();
    for (const answer_entry& entry : entries_) {
        host.setAnswer(entry.key, entry.answer);
    }
}

answer_table defaultAnswers() {
    answer_table table;
    table.set({"SD 'StA PCR House Lights'", std::string("12 1")});
    table.set({"SD 'StA PCR Prod Lights'", std::string("12 2")});
    table.set({"SD 'StA SCR House Lights'", std::string("12 3")});
    table.set({"SD 'StA SCR Prod Lights'", std::string("12 4")});
    table.set({"PS", std::string("ok")});
    return table;
}

// The key is stored before the answer is read, so on false entry may be half changed; use it only
// on true.
bool parseAnswer(const std::string& text, answer_entry& entry, std::string& error) {
    std::string::size_type at = 0;
    while (at < text.size() && isSpaceOrTab(text[at])) {
        ++at;
    }
    if (at < text.size() && text[at] == '"') {
        if (!readQuoted(text, at, entry.key, error)) {
            return false;
        }
        while (at < text.size() && isSpaceOrTab(text[at])) {
            ++at;
        }
        if (at >= text.size() || text[at] != '=') {
            error = "expected '=' after the quoted command";
            return false;
        }
    } else {
        if (at < text.size() && text[at] == '=') {
            error = "missing command before '='";
            return false;
        }
        std::string::size_type equals = std::string::npos;
        // An '=' inside the command is passed over unless a blank precedes it: "SD x=1 = ok" gives
        // the key "SD x=1" and the answer "ok".
        for (std::string::size_type i = at + 1; i < text.size(); ++i) {
            if (text[i] == '=' && isSpaceOrTab(text[i - 1])) {
                equals = i;
                break;
            }
        }
        if (equals == std::string::npos) {
            // "PS ok" has no '=' and gets the first message; "PS=ok" has one without a blank
            // before it and gets the second.
            error = text.find('=', at) == std::string::npos
                        ? "expected 'COMMAND = ANSWER'"
                        : "expected a blank before the '=' that ends the command (quote a "
                          "command that holds one)";
            return false;
        }
        entry.key = trim(text.substr(at, equals - at));
        at = equals;
    }
    // Only a quoted key can be empty here, since a bare one starts with a character that is
    // neither a blank nor '='.
    if (entry.key.empty()) {
        error = "missing command before '='";
        return false;
    }

    // Both branches leave at on the '=', so at + 1 is at most the text's size and substr cannot
    // throw.
    const std::string rest = trim(text.substr(at + 1));
    if (rest.empty()) {
        error = "missing answer after '=' (write \"\" for an empty text, null for no answer)";
        return false;
    }
    if (rest[0] == '"') {
        std::string::size_type quoteAt = 0;
        std::string answer;
        if (!readQuoted(rest, quoteAt, answer, error)) {
            return false;
        }
        // For the rest "ok" x, reading stops after 4 of 6 characters, so the line is refused.
        if (quoteAt != rest.size()) {
            error = "unexpected text after the quoted answer";
            return false;
        }
        entry.answer = answer;
    } else if (rest == "null") {
        entry.answer.reset();
    } else {
        entry.answer = rest;
    }
    return true;
}

std::string answerLine(const answer_entry& entry) {
    // A bare key that starts with '=' would read as a missing command, and one that starts with
    // '#' would turn the line into a comment.
    bool bareKey = !needsQuotes(entry.key) && entry.key[0] != '=' && entry.key[0] != '#';
    for (std::string::size_type i = 1; bareKey && i < entry.key.size(); ++i) {
        // Written bare with the answer ok, the key "A =B" would read back as the key "A" with the
        // answer "B = ok".
        bareKey = !(entry.key[i] == '=' && isSpaceOrTab(entry.key[i - 1]));
    }
    std::string line = (bareKey ? entry.key : quoteText(entry.key)) + " = ";
    if (!entry.answer) {
        return line + "null";
    }
    const std::string& answer = *entry.answer;
    // The text null is quoted to keep it apart from the bare word, which means no answer.
    return line + (needsQuotes(answer) || answer == "null" ? quoteText(answer) : answer);
}

bool readAnswerTable(line_input& in, const std::string& name, answer_table& table,
                     const line_error_report& report) {
    return readLines(in, name, false, report,
                     [&table](const std::string& line, int, std::string& problem, bool&) {
                         if (isComment(line)) {
                             return true;
                         }
                         // Tested before parseAnswer, which would refuse the line for want of an
                         // '='.
                         if (trim(line) == "clear") {
                             table.clear();
                             return true;
                         }
                         answer_entry entry;
                         if (!parseAnswer(line, entry, problem)) {
                             return false;
                         }
                         table.set(entry);
                         return true;
                     });
}

} // namespace kova_host
