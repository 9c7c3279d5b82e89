// The checks of the validation battery, their inputs, and the list they run in.
#include "validate/battery.h"

#include "kova_records.h"
#include "recording_host.h"
#include "session/answer_table.h"
#include "validate/battery_checks.h"
#include "validate/check_session.h"

#include <climits>
#include <cstdint>
#include <optional>

namespace kova_host {

namespace {

// The first breach a host saw, and how many more.
std::string breachesOf(const recording_host& host) {
    const std::vector<std::string>& breaches = host.breaches();
    if (breaches.empty()) {
        return std::string();
    }
    std::string reason = breaches.front();
    if (breaches.size() > 1) {
        // The count leaves out the breach already quoted: three breaches give the first one
        // followed by " (and 2 more)", and a single breach gets no suffix.
        reason += " (and " + std::to_string(breaches.size() - 1) + " more)";
    }
    return reason;
}

// A plain char pointer, so a caller that appends to it needs a std::string on one side of the +;
// nullHost converts it explicitly for that reason.
const char* const noComponent = "load_kova_client_script returned null";

// Puts a bare number in the pointer argument of callback. The result is not the address of
// anything, so it suits only codes whose data is not read through; 0 gives a null pointer.
void* asData(std::uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

using check_body = std::function<std::string(check_context&)>;

// Creates a component on a host with answers (the built-in ones by default), runs drive on it
// and destroys it; the reason of the first breach, if any.
std::string withComponent(check_context& context,
                          const std::function<void(check_session& session)>& drive,
                          const answer_table& answers = defaultAnswers()) {
    check_session session(context, answers);
    // When no component was made, drive is skipped but finish still runs, so the reason for the
    // failed creation reaches the caller.
    if (session.create()) {
        drive(session);
    }
    return session.finish();
}

// Runs 200 cycles in two parts: 180 with one component at a time in a single check_session, then
// 20 with two components alive together on hosts made here. A failure's reason ends with the cycle
// it happened in, counted from 1 through both parts.
std::string createDestroy(check_context& context) {
    const std::vector<std::string> paths = {"panels",     "",
                                            "a/b/c",      "path with blanks",
                                            "quote'path", "C:\\panels\\",
                                            "%1%2%s%n",   std::string(4096, 'p'),
                                            "\xff\xfe"};
    const int cycles = 200;
    const int pairs = 20; // of the cycles, those with two components at once, at the end
    check_session session(context);
    for (int cycle = 0; cycle < cycles - pairs; ++cycle) {
        // The first nine cycles take the fixed paths in order, from "panels" to the two bytes that
        // are not UTF-8; the other 171 draw theirs from the check's random source, so the same
        // seed gives the same paths.
        const std::string path = cycle < static_cast<int>(paths.size())
                                     ? paths[static_cast<std::size_t>(cycle)]
                                     : randomText(context.random, 40);
        const std::string where = " (cycle " + std::to_string(cycle + 1) + ")";
        if (!session.create(path)) {
            return session.finish() + where;
        }
        session.destroy();
        // Looked at after each destroy, not once at the end, so that the cycle number in the
        // reason is that of the first cycle to fail.
        const std::string reason = sessionFailure(session.runner());
        if (!reason.empty()) {
            return session.finish() + where;
        }
    }
    session.finish();

    session.offScript("two components alive at once, which one session script cannot hold");
    // The pairs bypass check_session, so the built-in answers that a session gets by default have
    // to be put on both hosts by hand.
    const answer_table answers = defaultAnswers();
    for (int cycle = cycles - pairs; cycle < cycles; ++cycle) {
        const std::string path = randomText(context.random, 40);
        const std::string where = " (cycle " + std::to_string(cycle + 1) + ")";
        // Two at once, destroyed in the order they were made.
        recording_host host;
        // Each component has a host to itself, and both hosts are new in each cycle, so breaches
        // neither mix between the two nor carry over to the next cycle.
        recording_host other;
        answers.applyTo(host);
        answers.applyTo(other);
        kova_client_callback* component = host.create(context.entry, path.c_str());
        if (component == nullptr) {
            return noComponent + where;
        }
        kova_client_callback* second = other.create(context.entry, path.c_str());
        if (second == nullptr) {
            // The first component is already alive here and nothing else would destroy it, so it
            // must go before the early return.
            host.destroy(component);
            return noComponent + where;
        }
        // The first component goes while the second still lives, so state that the module wrongly
        // shares between components has a chance to show up when the second is destroyed.
        host.destroy(component);
        other.destroy(second);
        // Read only after both are destroyed, so that breaches during destruction count too. The
        // joined text is empty only when neither host saw one.
        const std::string reason = breachesOf(host) + breachesOf(other);
        if (!reason.empty()) {
            return reason + where;
        }
    }
    return std::string();
}

// Makes the check body for a code whose data is a plain value; battery() uses it for events 1, 6
// and 7. The code is captured by value because the body runs long after this function has
// returned.
check_body hostValueEvent(int code) {
    return [code](check_context& context) {
        // Null, the smallest non-null value, a small one and the one with all bits set, then 20
        // random ones: 24 events, all on the same component.
        std::vector<std::uintptr_t> values = {0, 1, 0x1234, UINTPTR_MAX};
        for (int i = 0; i < 20; ++i) {
            values.push_back(static_cast<std::uintptr_t>(context.random.next()));
        }
        return withComponent(context, [&](check_session& session) {
            for (const std::uintptr_t value : values) {
                session.event(code, value);
            }
        });
    };
}

std::string buttonEvents(check_context& context) {
    const std::vector<std::string> panels = {"1", "2", "0", ""};
    // SW1 to SW8 are the buttons an ordinary session presses. The rest are near misses: numbers
    // just outside that range (SW0, SW9), a negative one, lower case, no number at all, another
    // prefix and the empty id.
    const std::vector<std::string> ids = {"SW1", "SW2", "SW3",       "SW4",    "SW5",  "SW6", "SW7",
                                          "SW8", "SW0", "SW9",       "SW12",   "SW-1", "sw1", "SW",
                                          "",    "X1",  "ActionAll", "AckAll", "alm_1"};
    const std::vector<std::string> messages = {"", "alarm=ack", "a.b.c=d.e", "=x"};
    return withComponent(context,
                         [&](check_session& session) { session.pressEach(panels, ids, messages); });
}

// Sends all the texts in order to one component, so what an early text sets is still there when a
// later one asks for it. The order of the lists passed in therefore matters.
std::string commandTexts(check_context& context, const std::vector<std::string>& texts) {
    return withComponent(context, [&](check_session& session) {
        for (const std::string& text : texts) {
            session.command(text);
        }
    });
}

std::string timerEvents(check_context& context) {
    // Includes both ends of int, where an id that is negated or incremented would overflow; 20
    // random ids follow, for 26 in all.
    std::vector<int> ids = {0, 1, 5, -1, INT_MAX, INT_MIN};
    for (int i = 0; i < 20; ++i) {
        ids.push_back(context.random.anyInt());
    }
    return withComponent(context, [&](check_session& session) {
        for (const int id : ids) {
            session.timer(id);
        }
    });
}

std::string releaseEvents(check_context& context) {
    return withComponent(context, [](check_session& session) {
        // A release with nothing to hand back, twice running: the component has to accept a null
        // code 5 and still be usable for the keep below.
        session.event(kova_host_release);
        session.event(kova_host_release);
        // A code-3 result kept, and handed back on its own.
        session.keep("return=all");
        // Kept results are numbered from 1, so this hands back the one kept just above.
        session.release(1);
    });
}

// Sends 32 codes outside 1 to 7: the 12 fixed ones, then random ones until the list is full.
std::string unknownEvents(check_context& context) {
    std::vector<int> codes = {0, 8, 9, 10, 16, 100, 255, 256, -1, -2, INT_MIN, INT_MAX};
    while (codes.size() < 32) {
        const int code = context.random.anyInt();
        // Codes 1 to 7 have a meaning, and some of them take data as a pointer. With the random
        // values below, such a code could make the component read a wild address, which would be
        // the check's doing and not the component's.
        if (code < 1 || code > 7) {
            codes.push_back(code);
        }
    }
    std::vector<std::uintptr_t> values;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // Codes at even places get null and those at odd places a random value: 0 goes with null,
        // 8 with a random value, 9 with null again.
        values.push_back(i % 2 == 0 ? 0 : static_cast<std::uintptr_t>(context.random.next()));
    }
    return withComponent(context, [&](check_session& session) {
        for (std::size_t i = 0; i < codes.size(); ++i) {
            session.event(codes[i], values[i]);
        }
    });
}

std::string nullCommands(check_context& context) {
    return withComponent(context, [](check_session& session) {
        for (int i = 0; i < 3; ++i) {
            session.commandNull();
        }
    });
}

// The property commands of an ordinary session.
std::vector<std::string> propertyTexts() {
    // myParam is set before it is asked for, instance=A comes twice to cover setting the same
    // value again, and return=all is asked both before and after the changes.
    return {"return=all", "myParam=x", "return=myParam", "return=instance", "instance=A",
            "instance=A", "_events",   "_commands",      "colour=red",      "return=all"};
}

std::vector<std::string> longTexts() {
    // 1 << 20 is 1,048,576 characters. The same text serves as a value and, further down, as a
    // whole command with no "=" in it.
    const std::string mega(1 << 20, 'v');
    // The long value is set first and then asked for, so long results are exercised as well as
    // long inputs. Setting myParam to nothing near the end, followed by return=all, covers going
    // back from a long value to an empty one.
    return {"myParam=" + mega,
            "return=all",
            "return=myParam",
            mega,
            std::string(100000, '.'),
            std::string(100000, '='),
            "return=" + std::string(100000, 'a'),
            "instance=" + mega,
            "instance=" + mega,
            "myParam=",
            "return=all"};
}

std::vector<std::string> oddTexts() {
    // Covers missing or repeated separators, stray blanks, wrong case, quotes, printf patterns and
    // bytes that are not UTF-8. The runs of 31, 32 and 33 dots step across a count of 32, where a
    // fixed limit on parts would show. Ordinary commands are mixed in, so the component must still
    // answer them after the odd ones.
    return {"=",
            "==",
            ".",
            "...",
            "=x",
            "a.b.c=d.e",
            "a..b",
            "a=b=c",
            "return",
            "return=",
            "return=all=x",
            "return.all",
            "return.x=all",
            "RETURN=ALL",
            " return=all",
            "return =all",
            "return= all",
            "myParam",
            "myParam=",
            "instance",
            "instance=",
            "_events=1",
            "_commands.x",
            "\xff\xfe",
            "\t",
            "'",
            "''",
            "\"",
            "%1%2%3",
            "%s%n%s",
            "myParam=%s%n%1",
            "return=myParam",
            std::string(31, '.') + "=x",
            std::string(32, '.') + "=x",
            std::string(33, '.') + "=x",
            "myParam=a\nb",
            "return=all",
            "instance=\xc3\xa9",
            "colour=red",
            "_events",
            "_commands"};
}

std::string randomCommands(check_context& context) {
    std::vector<std::string> texts;
    for (int i = 0; i < 500; ++i) {
        // Every fiftieth text, from i = 0 to i = 450, is drawn with 2000 as its length argument:
        // ten long ones among 490 drawn with 64.
        texts.push_back(randomText(context.random, i % 50 == 0 ? 2000 : 64));
    }
    return commandTexts(context, texts);
}

std::string oddButtons(check_context& context) {
    // Mostly texts that a loose number parser could take for panel 1. 4294967297 is 2 to the 32nd
    // plus 1, which becomes 1 when cut to 32 bits.
    const std::vector<std::string> panels = {
        "1", "01", " 1", "1 ", "+1", "-1", "4294967297", std::string(100000, '1'), "\xff"};
    // 2147483647 is the largest 32-bit int, the next id is one above it and SW-2147483649 is one
    // below the smallest. The number of twenty nines does not fit in 64 bits either, so a parser
    // that ignores overflow goes wrong on it.
    const std::vector<std::string> ids = {"SW2147483647",
                                          "SW2147483648",
                                          "SW99999999999999999999",
                                          "SW-2147483649",
                                          "SW 1",
                                          " SW1",
                                          "SW1x",
                                          "SWSW1",
                                          "SW\xff",
                                          "SW" + std::string(100000, '9'),
                                          std::string(100000, 'S'),
                                          "SW1" + std::string(1000, '.'),
                                          "%s%n"};
    const std::vector<std::string> messages = {
        "",  std::string(33, '.') + "=v",         std::string(100000, '.'),
        "=", "alarm=" + std::string(100000, 'x'), "%1%2%3%n"};
    return withComponent(context,
                         [&](check_session& session) { session.pressEach(panels, ids, messages); });
}

std::string randomButtons(check_context& context) {
    return withComponent(context, [&](check_session& session) {
        for (int i = 0; i < 500; ++i) {
            const std::string panel = i % 2 == 0 ? std::string("1") : randomText(context.random, 8);
            // With the panel's alternation this repeats every six steps: step 0 has panel "1" and
            // an SW id, step 1 has both random, and step 3 has a random panel with an SW id.
            const std::string id =
                i % 3 == 0 ? "SW" + randomText(context.random, 12) : randomText(context.random, 16);
            // Drawn in a statement of its own, like the panel and the id. C++ leaves the order in
            // which arguments are evaluated open, so drawing inside the call could give other
            // inputs for the same seed under another compiler.
            const std::string message = randomText(context.random, 64);
            session.button(panel, id, message);
        }
    });
}

std::string keepResults(check_context& context) {
    // Declared outside the lambda because the session is gone once withComponent returns, and the
    // note below still needs the count.
    std::size_t keptCount = 0;
    const std::string reason = withComponent(context, [&](check_session& session) {
        // Results are kept while commands, a button, a timer and an event go on between them.
        // myParam is one at the first return=myParam and two at the second, so a component that
        // reuses one buffer for its results would spoil a kept one.
        session.keep("return=all");
        session.command("myParam=one");
        session.keep("return=myParam");
        session.button("1", "SW1");
        session.keep("_events");
        session.timer(3);
        session.keep("_commands");
        session.command("myParam=two");
        session.keep("return=all");
        session.keep("return=myParam");
        session.event(kova_host_event1, 0x1234);
        session.command("myParam=");
        keptCount = session.keptCount();
        // Handed back in the reverse order.
        for (std::size_t i = keptCount; i > 0; --i) {
            // Numbers start at 1: if all six keeps above gave a result, they go back as 6, 5, 4,
            // 3, 2, 1.
            session.release(static_cast<int>(i));
        }
    });
    // Not a failure: a component may return null for those commands. The note tells the reader
    // that this pass had nothing to test.
    if (keptCount == 0) {
        context.note = "no code-3 results to keep";
    }
    return reason;
}

// The answers a host can give, for the answer checks.
struct answer_kind {
    // Becomes the last part of the check's name, as in answer-SD-null.
    const char* name;
    // An empty optional stands for a null answer, which differs from an empty text. Being a
    // function, it builds the large texts only when a check runs, not when the battery is listed.
    std::optional<std::string> (*make)();
};

const std::vector<answer_kind>& answerKinds() {
    static const std::vector<answer_kind> kinds = {
        {"null", []() { return std::optional<std::string>(); }},
        {"empty", []() { return std::optional<std::string>(std::string()); }},
        {"long",
         []() {
             // 200,001 characters in two words; the first is all digits and far too large for any
             // integer type.
             return std::optional<std::string>(std::string(100000, '1') + " " +
                                               std::string(100000, 'a'));
         }},
        {"many-words",
         []() {
             // Starts with numbers, a quoted blank, an empty quoted word and a name=value pair,
             // then adds w0 to w999.
             std::string words = "12 3 'a b' '' value=1";
             for (int i = 0; i < 1000; ++i) {
                 words += " w" + std::to_string(i);
             }
             return std::optional<std::string>(words);
         }},
    };
    return kinds;
}

const std::vector<std::string>& commandWords() {
    static const std::vector<std::string> words = {"SD", "PS", "TP", "TG", "XI", "GS", "ET", "AS"};
    return words;
}

bool hasWord(const std::string& text, const std::string& word) {
    // Matches the word alone or followed by a blank: for SD, both "SD" and "SD 1" match, but "SDX"
    // and "S" do not. The last test indexes text only when it is longer than the word.
    return text.compare(0, word.size(), word) == 0 &&
           (text.size() == word.size() || text[word.size()] == ' ');
}

check_body answerCheck(const std::string& word, const answer_kind& kind) {
    // Captures copies of the word and the kind, since the body is stored in the battery and runs
    // after this call has ended.
    return [word, kind](check_context& context) {
        answer_table answers;
        const answer_table builtIn = defaultAnswers();
        // Copies the built-in answers except those whose key starts with the word, so that none of
        // them is left beside the single answer set below.
        for (const answer_entry& entry : builtIn.entries()) {
            if (!hasWord(entry.key, word)) {
                answers.set(entry);
            }
        }
        answers.set({word, kind.make()});

        std::size_t sent = 0;
        check_session session(context, answers);
        // Set before create, so that commands sent during creation are counted as well. It holds a
        // reference to sent, which is declared before the session and so outlives it.
        session.runner().observer = [&sent, &word](const host_record& entry) {
            if (entry.what == host_record::kind::command && hasWord(entry.text, word)) {
                ++sent;
            }
        };
        if (session.create()) {
            ordinarySession(session);
        }
        // Must come before the note: a component can still send commands while it is destroyed, as
        // with AS, and those belong in the count.
        const std::string reason = session.finish();
        // Filled in whatever the result. A pass that says "SD never sent" shows that the component
        // never met the answer under test.
        context.note =
            sent == 0 ? word + " never sent"
                      : word + " sent " + std::to_string(sent) + (sent == 1 ? " time" : " times");
        return reason;
    };
}

// With a null host the component has nobody to call: it must simply work.
std::string nullHost(check_context& context) {
    // Only a command may return text. That result is handed straight back with a release; for
    // other codes a non-null result is the reason to fail.
    auto call = [](kova_client_callback* component, void* data, int code) -> std::string {
        char* result = component->callback(data, code);
        if (code == kova_host_command) {
            if (result != nullptr) {
                component->callback(result, kova_host_release);
            }
        } else if (result != nullptr) {
            return "expected a null result for code " + std::to_string(code) +
                   " with a null host, got a non-null pointer";
        }
        return std::string();
    };
    for (int round = 0; round < 20; ++round) {
        kova_client_callback* component = context.entry(nullptr, "panels");
        if (component == nullptr) {
            return std::string(noComponent) + " for a null host";
        }
        std::string reason;
        // The first of the 20 rounds sends everything; the other 19 only create and destroy, to
        // show that this can be repeated without a host.
        if (round == 0) {
            const parsedMessage message("alarm=ack");
            for (const char* id : {"SW1", "SW2", "SW3", "SW4", "SW5", "SW6", "SW7", "SW8",
                                   "ActionAll", "AckAll", ""}) {
                // The record points at message, which therefore has to live until the last of
                // these calls.
                buttonRecord record{nullptr, nullptr, "1", id, &message};
                const std::string problem = call(component, &record, kova_host_button);
                // Keeps the first problem but goes on with the remaining calls, so a later crash
                // still comes to light.
                reason = reason.empty() ? problem : reason;
            }
            std::vector<std::string> texts = oddTexts();
            texts.push_back(std::string());
            for (std::string& text : texts) {
                // Callback takes a pointer to non-const data, hence the non-const loop variable.
                // For the empty string, &text[0] points at its terminating zero, so the component
                // gets an empty text and not null.
                call(component, &text[0], kova_host_command);
            }
            call(component, nullptr, kova_host_command);
            // Codes 2 and 3 are left out, because the data sent below is no valid record or text;
            // they had their own calls above.
            const std::vector<int> codes = {kova_host_event1,
                                            kova_host_timer,
                                            kova_host_release,
                                            kova_host_event6,
                                            kova_host_event7,
                                            0,
                                            8,
                                            -1,
                                            INT_MAX};
            for (const int code : codes) {
                // Code 5 gets null because the component would take 7 for a result to free. The
                // others get 7, a value that is no real address.
                const std::string problem = call(component, asData(code == 5 ? 0 : 7), code);
                reason = reason.empty() ? problem : reason;
            }
        }
        // Comes before the return, so the component is destroyed even when a call went wrong.
        kova_destroy_component(component);
        if (!reason.empty()) {
            return reason;
        }
    }
    return std::string();
}

std::string randomSession(check_context& context) {
    random_source& random = context.random;
    const std::vector<std::string> properties = {"return=all", "return=myParam", "myParam=x",
                                                 "instance=A", "_events",        "_commands",
                                                 "return=x",   "myParam"};
    return withComponent(context, [&](check_session& session) {
        for (int step = 0; step < 400; ++step) {
            // Ten equal draws: cases 0 to 7 take one each and default takes 8 and 9, so the host's
            // answers change in about a fifth of the 400 steps.
            switch (random.below(10)) {
            case 0: {
                const std::string panel = random.below(2) == 0 ? "1" : randomText(random, 4);
                const std::string id = "SW" + randomText(random, 3);
                session.button(panel, id, randomText(random, 20));
                break;
            }
            case 1:
                session.button("1", "SW" + std::to_string(1 + random.below(8)));
                break;
            case 2:
                session.command(random.pick(properties));
                break;
            case 3:
                session.command(randomText(random, 30));
                break;
            case 4:
                session.keep(random.pick(properties));
                break;
            case 5:
                // With nothing kept there is no number to choose, so the step does nothing. With
                // three kept, 1 + below(3) gives 1, 2 or 3.
                if (session.keptCount() > 0) {
                    session.release(static_cast<int>(1 + random.below(session.keptCount())));
                }
                break;
            case 6:
                session.timer(random.below(2) == 0 ? static_cast<int>(random.below(10))
                                                   : random.anyInt());
                break;
            case 7: {
                // Code 2 is missing because it needs a button record. Codes 3 and 5 are here but
                // get null below, since a random value would be read as a pointer.
                static const std::vector<int> codes = {1, 6, 7, 0, 8, -1, 3, 5, 4};
                const int code = random.pick(codes);
                const bool text = code == kova_host_command || code == kova_host_release;
                session.event(code, text ? 0 : static_cast<std::uintptr_t>(random.next()));
                break;
            }
            default: {
                const std::string& word = random.pick(commandWords());
                // Starts as a null answer, which case 0 leaves as it is; the other cases give an
                // empty text, two numbers or random text.
                std::optional<std::string> answer;
                switch (random.below(4)) {
                case 0:
                    break;
                case 1:
                    answer = std::string();
                    break;
                case 2:
                    answer =
                        std::to_string(random.anyInt()) + " " + std::to_string(random.anyInt());
                    break;
                default:
                    answer = randomText(random, 40);
                    break;
                }
                session.answer(word, answer);
                break;
            }
            }
        }
    });
}

} // namespace

// Everything a host does with a lights panel in an ordinary session, after the creation.
void ordinarySession(check_session& session) {
    // Expects a session whose component already exists, and leaves it alive; the caller creates it
    // and calls finish, as answerCheck does.
    session.pressEach({"1"}, {"SW1", "SW2", "SW3", "SW4", "SW5", "SW6", "SW7", "SW8"}, {""});
    session.button("2", "SW3");
    for (const char* text :
         {"return=all", "myParam=validate", "return=myParam", "return=instance", "instance=A",
          "instance=A", "_events", "_commands", "colour=red", ""}) {
        session.command(text);
    }
    session.commandNull();
    session.timer(1);
    for (const int code : {kova_host_event1, kova_host_event6, kova_host_event7}) {
        session.event(code, 0x1234);
    }
    session.event(kova_host_release);
}

const std::vector<check_entry>& battery() {
    // Built once, on the first call, and const from then on, so references to its entries, and the
    // pointers findCheck returns, stay valid until the program ends.
    static const std::vector<check_entry> checks = [] {
        // The order here is the order of running. load has to stay first, because validate stops
        // when it fails; its body does nothing, as the work of loading is over before a body runs.
        std::vector<check_entry> list = {
            {"load", [](check_context&) { return std::string(); },
             "it fails before any session can start"},
            {"create-destroy", createDestroy},
            {"event-1", hostValueEvent(kova_host_event1)},
            {"event-2", buttonEvents},
            {"event-3",
             [](check_context& context) { return commandTexts(context, propertyTexts()); }},
            {"event-4", timerEvents},
            {"event-5", releaseEvents},
            {"event-6", hostValueEvent(kova_host_event6)},
            {"event-7", hostValueEvent(kova_host_event7)},
            {"event-unknown", unknownEvents},
            {"command-null", nullCommands},
            {"command-empty",
             [](check_context& context) {
                 return commandTexts(context, {"", "", ""});
             }},
            {"command-long",
             [](check_context& context) { return commandTexts(context, longTexts()); }},
            {"command-odd",
             [](check_context& context) { return commandTexts(context, oddTexts()); }},
            {"command-random", randomCommands},
            {"button-odd", oddButtons},
            {"button-random", randomButtons},
            {"keep-results", keepResults},
        };
        // Eight words by four kinds make 32 checks, grouped by word: answer-SD-null,
        // answer-SD-empty, answer-SD-long, answer-SD-many-words, then answer-PS-null.
        for (const std::string& word : commandWords()) {
            for (const answer_kind& kind : answerKinds()) {
                list.push_back({"answer-" + word + "-" + kind.name, answerCheck(word, kind)});
            }
        }
        list.push_back({"null-host", nullHost, "a session always has a host"});
        list.push_back({"random-session", randomSession});
        // The null says that this check can be written as a session script; it is spelled out only
        // to reach the last field, timed.
        list.push_back({"host-call-budget", hostCallBudget, nullptr, true});
        list.push_back({"memory-flat", memoryFlat});
        list.push_back({"reentrant-host", reentrantHost});
        return list;
    }();
    return checks;
}

const check_entry* findCheck(const std::string& name) {
    // Compares whole names, case included, so "event" finds nothing although event-1 exists.
    for (const check_entry& check : battery()) {
        if (check.name == name) {
            return &check;
        }
    }
    return nullptr;
}

} // namespace kova_host
