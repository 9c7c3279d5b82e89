// Writing the trace, as text or as JSON lines.
#include "session/trace.h"

#include "text_encoding.h"

#include <cstdio>

namespace kova_host {

namespace {

// How a text is escaped for the plain trace: with or without its double quotes.
enum class escaping { bare, quoted };

// The escapes that the trace and JSON share: \\, \" (where double quotes are escaped), \n, \r
// and \t. False, with nothing appended, for any other character.
bool appendShortEscape(std::string& out, std::uint32_t c, bool quotes) {
    // The callers pass different things here: escapeText a single byte, jsonText a whole code
    // point. The switch serves both because its cases are ASCII, where the two have the same
    // value.
    switch (c) {
    case '\\':
        out += "\\\\";
        return true;
    case '"':
        if (quotes) {
            out += "\\\"";
        }
        // With bare style this is false and nothing has been appended, so escapeText goes on to
        // append the quote as it stands.
        return quotes;
    case '\n':
        out += "\\n";
        return true;
    case '\r':
        out += "\\r";
        return true;
    case '\t':
        out += "\\t";
        return true;
    default:
        return false;
    }
}

// Works on bytes without decoding them, so the result is printable ASCII whatever the encoding of
// the text: the UTF-8 bytes C3 A9 come out as \xc3\xa9.
std::string escapeText(const std::string& text, escaping style) {
    std::string out;
    for (const char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative, and %02x would print it
        // sign-extended to more than two digits.
        const unsigned char byte = static_cast<unsigned char>(c);
        // This has to come before the range test below, which would otherwise turn a newline into
        // \x0a instead of \n.
        if (appendShortEscape(out, byte, style == escaping::quoted)) {
            continue;
        }
        if (byte < 32 || byte > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// A null text is the bare word null, while a text that reads null is in quotes, so the two stay
// apart in the trace. When isNull is set, the text is ignored.
std::string textOrNull(const std::string& text, bool isNull) {
    return isNull ? std::string("null") : quoteText(text);
}

std::string jsonOrNull(const std::string& text, bool isNull) {
    return isNull ? std::string("null") : jsonText(text);
}

// The cast matches %llx whatever the width of a pointer is on the platform. A 64-bit value needs
// at most 2 + 16 characters and the terminator, which fits in 24; 255 gives 0xff.
std::string hexValue(std::uintptr_t value) {
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(value));
    return hex;
}

} // namespace

std::string quoteText(const std::string& text) {
    return "\"" + escapeText(text, escaping::quoted) + "\"";
}

// Unlike escapeText, this decodes the text first and writes its characters back as UTF-8, so bytes
// that are not well-formed UTF-8 are converted instead of being copied into the JSON.
std::string jsonText(const std::string& text) {
    std::string out = "\"";
    forEachCharacter(text, [&out](std::uint32_t c) {
        if (appendShortEscape(out, c, true)) {
            return;
        }
        if (isControlCharacter(c)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
            out += hex;
        } else {
            appendUtf8(out, c);
        }
    });
    return out + "\"";
}

// Each line goes out as it is made, so that a component that crashes kova-host loses none of
// the trace before the crash.
void trace_writer::line(const std::string& text) {
    out_ << text << '\n';
    out_.flush();
}

void trace_writer::step(const session_step& step, bool endOfSession) {
    using kind = session_step::kind;
    const std::string at = ",\"line\":" + std::to_string(step.line);
    switch (step.what) {
    case kind::create:
        line(json_
                 ? "{\"from\":\"host\",\"op\":\"create\",\"path\":" + jsonText(step.text) + at + "}"
                 : "-> create path=" + quoteText(step.text));
        break;
    case kind::button:
        line(json_ ? "{\"from\":\"host\",\"op\":\"button\",\"panel\":" + jsonText(step.text) +
                         ",\"id\":" + jsonText(step.id) + ",\"message\":" + jsonText(step.message) +
                         at + "}"
                   : "-> button panel=" + quoteText(step.text) + " id=" + quoteText(step.id) +
                         " message=" + quoteText(step.message));
        break;
    case kind::command:
    case kind::keep: {
        // Both kinds send a command and share one record; the flag is what tells the reader that
        // no hand-back follows at once.
        const bool keep = step.what == kind::keep;
        line(json_ ? "{\"from\":\"host\",\"op\":\"command\",\"text\":" +
                         jsonOrNull(step.text, step.textNull) +
                         ",\"keep\":" + (keep ? "true" : "false") + at + "}"
                   : "-> command " + textOrNull(step.text, step.textNull) +
                         (keep ? "   (result kept)" : ""));
        break;
    }
    case kind::timer:
        line(json_ ? "{\"from\":\"host\",\"op\":\"timer\",\"id\":" + std::to_string(step.number) +
                         at + "}"
                   : "-> timer " + std::to_string(step.number));
        break;
    case kind::event:
        // A raw code 5 shows as the release record the host makes of it.
        if (step.number != kova_host_release) {
            // The value goes into JSON as a string, since JSON has no hexadecimal numbers and many
            // readers would round a large 64-bit one.
            line(json_
                     ? "{\"from\":\"host\",\"op\":\"event\",\"code\":" +
                           std::to_string(step.number) + ",\"data\":\"" + hexValue(step.value) +
                           "\"" + at + "}"
                     : "-> event " + std::to_string(step.number) + " data=" + hexValue(step.value));
        }
        break;
    case kind::destroy:
        // At the end of the session the endOfSession field takes the place of the line number. In
        // the text form, std::string is needed because two character pointers cannot be added.
        line(json_ ? std::string("{\"from\":\"host\",\"op\":\"destroy\"") +
                         (endOfSession ? ",\"endOfSession\":true" : at) + "}"
                   : std::string("-> destroy") + (endOfSession ? "   (end of session)" : ""));
        break;
    case kind::answer:
        if (step.clearAnswers) {
            line(json_ ? "{\"op\":\"answers\",\"clear\":true" + at + "}"
                       : std::string("   answers cleared"));
        } else {
            // An answer without a value is a null answer. It is split into a text and a flag for
            // the helpers, so that null and the empty answer "" print differently.
            const bool isNull = !step.answer.answer.has_value();
            const std::string answer = isNull ? std::string() : *step.answer.answer;
            line(json_ ? "{\"op\":\"answers\",\"key\":" + jsonText(step.answer.key) +
                             ",\"answer\":" + jsonOrNull(answer, isNull) + at + "}"
                       : "   answer for " + escapeText(step.answer.key, escaping::bare) + " now " +
                             textOrNull(answer, isNull));
        }
        break;
    case kind::release:
        break; // each hand-back is a record of its own
    case kind::on:
        // A step without a nested step is written like a clear, which also keeps the dereference
        // below from meeting a null pointer.
        if (step.clearOn || !step.nested) {
            line(json_ ? "{\"op\":\"on\",\"clear\":true" + at + "}"
                       : std::string("   no more calls from inside answers"));
        } else {
            // The nested step is shown as its script line, then escaped once more as a text:
            // quotes inside it become \" in JSON but stay as they are in the bare text form, where
            // backslashes are doubled.
            const std::string nested = stepLine(*step.nested);
            line(json_ ? "{\"op\":\"on\",\"word\":" + jsonText(step.word) +
                             ",\"step\":" + jsonText(nested) + at + "}"
                       : "   inside each answer to " + escapeText(step.word, escaping::bare) +
                             ", the host first runs: " + escapeText(nested, escaping::bare));
        }
        break;
    }
}

// The kinds share the fields of host_record but read them differently: for created only textNull
// counts, and it means that no component came back, while for breach the text is what was
// expected.
void trace_writer::record(const host_record& entry) {
    using kind = host_record::kind;
    switch (entry.what) {
    case kind::event:
        break; // written from the script step, which says more
    case kind::created:
        line(json_ ? std::string("{\"from\":\"component\",\"op\":\"created\",\"component\":") +
                         (entry.textNull ? "false" : "true") + "}"
                   : std::string(entry.textNull ? "   load_kova_client_script returned null"
                                                : "   component created"));
        break;
    case kind::result:
        // A command's result is written even when it is null, as a null is then an answer in
        // itself. Other events get a line only when they gave back a text, so a timer that returns
        // null adds nothing after its step.
        if (entry.code == kova_host_command || !entry.textNull) {
            line(json_ ? "{\"from\":\"component\",\"op\":\"result\",\"code\":" +
                             std::to_string(entry.code) +
                             ",\"text\":" + jsonOrNull(entry.text, entry.textNull) + "}"
                       : "   result " + textOrNull(entry.text, entry.textNull));
        }
        break;
    case kind::command: {
        if (json_) {
            line("{\"from\":\"component\",\"op\":\"command\",\"text\":" + jsonText(entry.text) +
                 ",\"answer\":" + jsonOrNull(entry.answer, entry.answerNull) + "}");
            break;
        }
        // Escaped before it is measured, so the size counts the columns really printed.
        std::string text = "<- " + escapeText(entry.text, escaping::bare);
        // Pads short commands so that the answers line up: a command of 10 characters makes 13
        // with the arrow and gets 23 spaces. Longer ones are not cut, their answer just starts
        // further right. The test must stay, because 36 - text.size() is unsigned and would wrap
        // to a huge count.
        if (text.size() < 36) {
            text.append(36 - text.size(), ' ');
        }
        line(text + "  answer " + textOrNull(entry.answer, entry.answerNull));
        break;
    }
    case kind::hand_back:
        line(json_ ? "{\"from\":\"component\",\"op\":\"hand_back\",\"text\":" +
                         jsonOrNull(entry.text, entry.textNull) + "}"
                   : "<- hand back " + textOrNull(entry.text, entry.textNull));
        break;
    case kind::release:
        line(json_ ? "{\"from\":\"host\",\"op\":\"release\",\"text\":" +
                         jsonOrNull(entry.text, entry.textNull) + "}"
                   : "-> release " + textOrNull(entry.text, entry.textNull));
        break;
    case kind::breach:
        line(json_ ? "{\"op\":\"breach\",\"expected\":" + jsonText(entry.text) + "}"
                   : "!! contract breach: " + escapeText(entry.text, escaping::bare));
        break;
    case kind::slow_call:
        line(json_ ? "{\"op\":\"slow_call\",\"text\":" + jsonText(entry.text) + "}"
                   : "!! slow call: " + escapeText(entry.text, escaping::bare));
        break;
    }
}

// The text form writes the note unescaped, so a line break in it would split it over two trace
// lines; the JSON form escapes it.
void trace_writer::note(const std::string& text) {
    line(json_ ? "{\"op\":\"note\",\"text\":" + jsonText(text) + "}" : "   " + text);
}

void trace_writer::summary(std::size_t breaches, bool stoppedEarly, std::size_t slowCalls) {
    if (json_) {
        // The breach count is present even at 0, while slowCalls and stoppedEarly appear only when
        // they apply. Both arms of the last choice close the object.
        line("{\"op\":\"summary\",\"breaches\":" + std::to_string(breaches) +
             (slowCalls > 0 ? ",\"slowCalls\":" + std::to_string(slowCalls) : std::string()) +
             (stoppedEarly ? ",\"stoppedEarly\":true}" : "}"));
        return;
    }
    const std::string count =
        breaches == 0 ? std::string("no contract breach")
                      : std::to_string(breaches) + " contract breach" + (breaches == 1 ? "" : "es");
    const std::string slow = slowCalls == 0 ? std::string()
                                            : "; " + std::to_string(slowCalls) + " slow call" +
                                                  (slowCalls == 1 ? "" : "s");
    // Two breaches and one slow call in a session cut short give: stopped early, no component to
    // drive; 2 contract breaches; 1 slow call.
    line("== end of session: " +
         (stoppedEarly ? "stopped early, no component to drive; " + count : count) + slow);
}

} // namespace kova_host
