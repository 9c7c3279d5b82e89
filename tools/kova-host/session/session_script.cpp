// Session scripts: parsing a line into a step, the order of steps, reading a whole script.
#include "session/session_script.h"

#include "recording_host.h"
#include "session/trace.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kova_host {

namespace {

// Turns script lines into session steps and steps back into lines. readSession sends each line
// through parseSessionLine, checks the resulting step with session_order and only then hands it to
// the caller. parseSessionLine takes off leading on words and leaves the step itself to parseStep,
// which splits the rest into words and holds them against the command's form. stepLine goes the
// other way, with wordOf quoting texts that would not read back the same when bare.
struct word {
    std::string text;
    bool quoted = false;
    // The quoted flag keeps the text "null" apart from the bare word, which stands for no text.
    bool isNull() const { return !quoted && text == "null"; }
};

// Appends to words and stops at the first bad quoted text; the words found before it stay in the
// list.
bool splitWords(const std::string& line, std::vector<word>& words, std::string& error) {
    std::string::size_type at = 0;
    for (;;) {
        while (at < line.size() && isSpaceOrTab(line[at])) {
            ++at;
        }
        if (at >= line.size()) {
            return true;
        }
        word next;
        if (line[at] == '"') {
            if (!readQuoted(line, at, next.text, error)) {
                return false;
            }
            // A quoted text must end its word: "a"b is an error, not the word ab and not two
            // words.
            if (at < line.size() && !isSpaceOrTab(line[at])) {
                error = "expected a blank after the closing double quote";
                return false;
            }
            next.quoted = true;
        } else {
            const std::string::size_type start = at;
            while (at < line.size() && !isSpaceOrTab(line[at])) {
                ++at;
            }
            next.text = line.substr(start, at - start);
        }
        words.push_back(next);
    }
}

// The base of a number word: 16 when its digits (after an optional sign) start with 0x or 0X,
// else 10. A leading 0 is just a digit, never octal.
int numberBase(const std::string& text) {
    // For "-0x10" digits is 1, the x is found at index 2 and the base is 16; "010" has no x and
    // reads as ten. The size test keeps both lookups inside the text.
    const std::string::size_type digits =
        !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    return text.size() > digits + 1 && text[digits] == '0' &&
                   (text[digits + 1] == 'x' || text[digits + 1] == 'X')
               ? 16
               : 10;
}

// A signed 32-bit integer, decimal or 0x hex.
bool readInt(const word& text, int& out) {
    // A quoted number is a text and is refused, even when its characters are digits.
    if (text.quoted || text.text.empty()) {
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.text.c_str(), &end, numberBase(text.text));
    // The end test refuses trailing characters, as in "12a", and a bare "0x", where reading stops
    // at the x. The range test catches 2147483648, which long long holds but the cast to int would
    // not.
    if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// A pointer-sized value: decimal (negative ones in two's complement) or 0x hex.
bool readValue(const word& text, std::uintptr_t& out) {
    if (text.quoted || text.text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    // Negative numbers go through strtoll because strtoull accepts a minus sign and wraps the
    // value round: it would read "-18446744073709551615" as 1 without an error.
    if (text.text[0] == '-') {
        const long long value = std::strtoll(text.text.c_str(), &end, numberBase(text.text));
        // Only the lower bound needs a test, since a text that starts with a minus sign cannot
        // give a value above zero.
        if (errno != 0 || *end != '\0' || value < INTPTR_MIN) {
            return false;
        }
        // The signed step comes first, so that -1 becomes a pointer-sized value with all bits set.
        out = static_cast<std::uintptr_t>(static_cast<std::intptr_t>(value));
        return true;
    }
    const unsigned long long value = std::strtoull(text.text.c_str(), &end, numberBase(text.text));
    // The UINTPTR_MAX test matters where a pointer is narrower than unsigned long long; elsewhere
    // errno already reports what is too large.
    if (errno != 0 || *end != '\0' || value > UINTPTR_MAX) {
        return false;
    }
    out = static_cast<std::uintptr_t>(value);
    return true;
}

} // namespace

bool readSession(line_input& in, const std::string& name, bool skipBadLines,
                 const std::function<bool(const session_step&)>& use,
                 const line_error_report& report) {
    // Lives for one reading, so each script starts with no component.
    session_order order;
    return readLines(in, name, skipBadLines, report,
                     [&](const std::string& line, int number, std::string& problem, bool& stop) {
                         std::optional<session_step> step;
                         // A line that fails either test leaves the order as it was. When bad
                         // lines are skipped, a bad create therefore makes the steps that need its
                         // component fail as well.
                         if (!parseSessionLine(line, step, problem) ||
                             (step && !order.check(*step, problem))) {
                             return false;
                         }
                         if (step) {
                             step->line = number;
                             // A false from use ends the reading, but the line itself still counts
                             // as good.
                             stop = !use(*step);
                         }
                         return true;
                     });
}

namespace {

// The limit is end and not the text's size, because parseSessionLine sets end before the line's
// trailing blanks.
std::string::size_type skipBlanks(const std::string& text, std::string::size_type at,
                                  std::string::size_type end) {
    while (at < end && isSpaceOrTab(text[at])) {
        ++at;
    }
    return at;
}

std::string::size_type wordEnd(const std::string& text, std::string::size_type at,
                               std::string::size_type end) {
    while (at < end && !isSpaceOrTab(text[at])) {
        ++at;
    }
    return at;
}

bool allowedUnderOn(const std::optional<session_step>& step) {
    using kind = session_step::kind;
    // An empty step, from an on line with nothing or a comment after its word, is refused too.
    // None of the four kinds creates or destroys a component or changes the kept results, so these
    // stay put while session_runner::reenter runs nested steps.
    return step && (step->what == kind::button || step->what == kind::command ||
                    step->what == kind::timer || step->what == kind::event);
}

// Parses one step that is not an on step: the command name and the rest of its line.
bool parseStep(const std::string& name, const std::string& rest, std::optional<session_step>& step,
               std::string& error) {
    // Built apart and stored in step only when the whole line is good.
    session_step parsed;
    // Taken before the split into words, because a bare answer may hold double quotes that
    // splitWords would refuse, as in: answer PS = say "hi"there.
    if (name == "answer") {
        parsed.what = session_step::kind::answer;
        if (trim(rest) == "clear") {
            parsed.clearAnswers = true;
        } else if (!parseAnswer(rest, parsed.answer, error)) {
            return false;
        }
        step = parsed;
        return true;
    }

    std::vector<word> words;
    if (!splitWords(rest, words, error)) {
        return false;
    }
    const std::size_t count = words.size();
    // Sets the message and returns false, so that a bad form can be reported and left in one
    // return statement.
    auto usage = [&error](const char* form) {
        error = std::string("usage: ") + form;
        return false;
    };
    auto noNull = [&error](const word& text, const char* what) {
        // Only the bare word is refused; a quoted "null" passes as an ordinary text.
        if (text.isNull()) {
            error = std::string(what) + " cannot be null (write \"null\" for the text null)";
            return false;
        }
        return true;
    };

    if (name == "create") {
        parsed.what = session_step::kind::create;
        if (count > 1) {
            return usage("create [PATH]");
        }
        // Without a path the text stays empty, which makes the same step as create "".
        if (count == 1) {
            if (!noNull(words[0], "the path")) {
                return false;
            }
            parsed.text = words[0].text;
        }
    } else if (name == "button") {
        parsed.what = session_step::kind::button;
        if (count < 2 || count > 3) {
            return usage("button PANEL ID [MESSAGE]");
        }
        for (const word& text : words) {
            if (!noNull(text, "a button's panel, id and message")) {
                return false;
            }
        }
        parsed.text = words[0].text;
        parsed.id = words[1].text;
        // A missing message and an empty one give the same step, which is why stepLine can leave
        // an empty one out.
        parsed.message = count == 3 ? words[2].text : std::string();
    } else if (name == "command" || name == "keep") {
        parsed.what = name == "command" ? session_step::kind::command : session_step::kind::keep;
        if (count != 1) {
            return usage(name == "command" ? "command TEXT (\"\" for the empty text, null for none)"
                                           : "keep TEXT (\"\" for the empty text, null for none)");
        }
        // command null sets the flag, and the runner passes a null pointer; command "" leaves it
        // unset, and the runner passes an empty text.
        parsed.textNull = words[0].isNull();
        parsed.text = parsed.textNull ? std::string() : words[0].text;
    } else if (name == "release") {
        parsed.what = session_step::kind::release;
        if (count > 1) {
            return usage("release [N]");
        }
        // number stays 0 for a plain release, which the runner takes as all results, so an
        // explicit 0 has to be an error.
        if (count == 1 && (!readInt(words[0], parsed.number) || parsed.number < 1)) {
            error = "release N needs a number from 1 (the oldest kept result), got '" +
                    words[0].text + "'";
            return false;
        }
    } else if (name == "destroy") {
        parsed.what = session_step::kind::destroy;
        if (count != 0) {
            return usage("destroy");
        }
    } else if (name == "timer") {
        parsed.what = session_step::kind::timer;
        if (count != 1) {
            return usage("timer ID");
        }
        if (!readInt(words[0], parsed.number)) {
            error = "the timer id must be a 32-bit integer, got '" + words[0].text + "'";
            return false;
        }
    } else if (name == "event") {
        parsed.what = session_step::kind::event;
        if (count < 1 || count > 2) {
            return usage("event CODE [VALUE]");
        }
        if (!readInt(words[0], parsed.number)) {
            error = "the event code must be a 32-bit integer, got '" + words[0].text + "'";
            return false;
        }
        if (count == 2 && !readValue(words[1], parsed.value)) {
            error = "the event value must be an integer that fits a pointer, got '" +
                    words[1].text + "'";
            return false;
        }
        // The runner passes an event's value on as a raw pointer, while this code's data is a
        // button record. The code is refused whatever the value, the default 0 included.
        if (parsed.number == kova_host_button) {
            error = "code 2 carries a button record: use button PANEL ID [MESSAGE]";
            return false;
        }
        // A made-up value would be taken for the address of a text. "event 3" and "event 3 0" pass
        // as null, "event 3 0x10" does not.
        if ((parsed.number == kova_host_command || parsed.number == kova_host_release) &&
            parsed.value != 0) {
            error = "code " + std::to_string(parsed.number) +
                    " carries a text, so its only raw value is 0 (null): use command, keep "
                    "or release";
            return false;
        }
    } else {
        error = "unknown command '" + name +
                "' (expected create, button, command, keep, release, timer, event, answer, on "
                "or destroy)";
        return false;
    }
    step = parsed;
    return true;
}

} // namespace

bool parseSessionLine(const std::string& line, std::optional<session_step>& step,
                      std::string& error) {
    // Cleared first, so that a bad line cannot leave the caller with an earlier step.
    step.reset();
    // "on WORD STEP" holds a step, which may not be an on step itself; yet a line can nest them
    // to any depth ("on SD on SD ... button 1 SW1"). The words "on WORD" are taken off one level
    // after another here, never by recursion, so that no depth runs out the stack: the line gets
    // the error of its innermost step or, when that step is good, of the level that holds it.
    const std::string::size_type last = line.find_last_not_of(" \t");
    // One past the last character that is not a blank: 7 for "timer 5" with blanks after it, and 0
    // for a blank line, which ends the loop at once.
    const std::string::size_type end = last == std::string::npos ? 0 : last + 1;
    std::string::size_type at = 0;
    std::size_t depth = 0;
    std::string onWord; // the word of the outermost on
    std::optional<session_step> inner;
    for (;;) {
        const std::string::size_type start = skipBlanks(line, at, end);
        // After "on SD" this leaves inner empty with depth at 1, so "on SD # x" is refused below
        // and not taken for a comment line.
        if (start == end || line[start] == '#') {
            break; // a comment, or nothing: no step
        }
        const std::string::size_type nameEnd = wordEnd(line, start, end);
        const std::string name = line.substr(start, nameEnd - start);
        if (name != "on") {
            if (!parseStep(name, line.substr(nameEnd, end - nameEnd), inner, error)) {
                return false;
            }
            break;
        }
        const std::string::size_type words = skipBlanks(line, nameEnd, end);
        // Only matches when clear is all that is left. In "on clear timer 5" the rest is longer,
        // so clear is an ordinary command word there.
        if (end - words == 5 && line.compare(words, 5, "clear") == 0) {
            session_step clear;
            clear.what = session_step::kind::on;
            clear.clearOn = true;
            // depth is not raised here: "on clear" by itself is returned as it is, while "on SD on
            // clear" arrives with depth 1 and is refused as an on step under on.
            inner = clear;
            break;
        }
        const std::string::size_type blank = wordEnd(line, words, end);
        // No blank after the word means that no step follows. This covers a lone "on" as well,
        // where words and blank both equal end.
        if (blank == end || line[words] == '"') {
            error = "usage: on WORD STEP (a button, command, timer or event step), or on clear";
            return false;
        }
        // Only the outermost word is kept, since a line with a deeper one ends in an error anyway.
        if (depth == 0) {
            onWord = line.substr(words, blank - words);
        }
        // Counts the words taken off: "on SD timer 5" ends at 1, "on SD on PS timer 5" at 2, which
        // is too deep.
        ++depth;
        at = blank;
    }
    // Here inner is a plain step, an on clear, or empty for a blank or comment line.
    if (depth == 0) {
        step = inner;
        return true;
    }
    // Below the outermost on there is another on, or a step that on does not take.
    if (depth > 1 || !allowedUnderOn(inner)) {
        error = "on WORD takes a button, command, timer or event step";
        return false;
    }
    session_step parsed;
    parsed.what = session_step::kind::on;
    parsed.word = onWord;
    // allowedUnderOn has made sure that inner holds a step. Copies of the on step share this one
    // nested step, which is const and so cannot change under them.
    parsed.nested = std::make_shared<const session_step>(*inner);
    step = parsed;
    return true;
}

// alive_ changes only when a create or destroy passes, so a refused step does not upset the lines
// after it. The step inside an on step is not checked here; it runs only when a live component
// sends a matching command.
bool session_order::check(const session_step& step, std::string& error) {
    switch (step.what) {
    case session_step::kind::answer:
    case session_step::kind::on:
        return true;
    case session_step::kind::create:
        if (alive_) {
            error = "a component exists already: destroy it first";
            return false;
        }
        alive_ = true;
        return true;
    case session_step::kind::destroy:
        if (!alive_) {
            error = "no component to destroy: create one first";
            return false;
        }
        alive_ = false;
        return true;
    default:
        if (!alive_) {
            error = "no component: create one first";
            return false;
        }
        return true;
    }
}

namespace {

// A text as one word of a script line: bare where it reads back the same, else quoted.
std::string wordOf(const std::string& text) {
    // Bare, an empty text would vanish from the line, a leading double quote would open a quoted
    // text, and null would mean no text.
    bool bare = !text.empty() && text[0] != '"' && text != "null";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Blanks would split the word. Control characters and bytes from 127 up are quoted as
        // well, so a text with non-ASCII characters comes out in quotes.
        bare = bare && byte > 32 && byte < 127;
    }
    return bare ? text : quoteText(text);
}

std::string textOrNullWord(const session_step& step) {
    // A null text gives the bare word, while the text null is quoted by wordOf, so the two stay
    // apart when read back.
    return step.textNull ? std::string("null") : wordOf(step.text);
}

std::string valueWord(std::uintptr_t value) {
    // Room for 0x, the 16 digits of a 64-bit value and the closing zero, 19 characters in all.
    char hex[24];
    // Hex without a sign: a value given as -1 comes out with all its bits set, and readValue turns
    // that into the same value.
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(value));
    return hex;
}

} // namespace

// Leaves out what the parser fills in by default: an empty path or message, a release number of 0
// and an event value of 0.
std::string stepLine(const session_step& step) {
    using kind = session_step::kind;
    switch (step.what) {
    case kind::create:
        return step.text.empty() ? std::string("create") : "create " + wordOf(step.text);
    case kind::button:
        return "button " + wordOf(step.text) + " " + wordOf(step.id) +
               (step.message.empty() ? std::string() : " " + wordOf(step.message));
    case kind::command:
        return "command " + textOrNullWord(step);
    case kind::keep:
        return "keep " + textOrNullWord(step);
    case kind::release:
        return step.number > 0 ? "release " + std::to_string(step.number) : "release";
    case kind::timer:
        return "timer " + std::to_string(step.number);
    case kind::event:
        return "event " + std::to_string(step.number) +
               (step.value != 0 ? " " + valueWord(step.value) : std::string());
    case kind::destroy:
        return "destroy";
    case kind::answer:
        return step.clearAnswers ? std::string("answer clear")
                                 : "answer " + answerLine(step.answer);
    case kind::on:
        // Calls itself once at most for a parsed step, because a nested step is not an on step. A
        // step without a nested one is written as on clear, which also keeps the null pointer from
        // being followed.
        return step.clearOn || !step.nested ? std::string("on clear")
                                            : "on " + step.word + " " + stepLine(*step.nested);
    }
    return std::string();
}

const char* demonstrationSession() {
    // The literals join into one text, so each line needs its own \n or it would run into the
    // next. create comes before the steps that need a component, as session_order demands, and
    // destroy comes last.
    return "# The lights panel at work: what a panel host does with Corvane in one session.\n"
           "# Created with the path panels, it looks up its four light circuits and shows\n"
           "# panels/p1.kova_ui as panel 1.\n"
           "create panels\n"
           "# Odd buttons switch a circuit on, even ones off.\n"
           "button 1 SW1\n"
           "button 1 SW2\n"
           "button 1 SW3\n"
           "button 1 SW4\n"
           "button 1 SW5\n"
           "button 1 SW6\n"
           "button 1 SW7\n"
           "button 1 SW8\n"
           "# Properties: read myParam, set it, read it again; set the instance name; list\n"
           "# what the component understands.\n"
           "command return=all\n"
           "command myParam=studio\n"
           "command return=myParam\n"
           "command instance=StA\n"
           "command _events\n"
           "command _commands\n"
           "# A timer tick ends its timer.\n"
           "timer 5\n"
           "# Destruction tells the host the component is going.\n"
           "destroy\n";
}

} // namespace kova_host
