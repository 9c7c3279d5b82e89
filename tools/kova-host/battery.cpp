// The checks of the validation battery, their inputs, and the list they run in.
#include "battery.h"

#include "answer_table.h"
#include "kova_records.h"
#include "recording_host.h"

#include <climits>
#include <cstdint>
#include <optional>

namespace kova_host {

namespace {

// Boils the host's breach list down to one line: the first breach in full and a count of the rest,
// so three breaches give the first followed by " (and 2 more)". An empty string means there was
// none, which is how the check bodies here report success.
std::string breachesOf(const recording_host& host) {
    const std::vector<std::string>& breaches = host.breaches();
    if (breaches.empty()) {
        return std::string();
    }
    std::string reason = breaches.front();
    if (breaches.size() > 1) {
        reason += " (and " + std::to_string(breaches.size() - 1) + " more)";
    }
    return reason;
}

// A plain char pointer, so text can be added to it only when one side is a std::string:
// createDestroy adds its cycle text, while nullHost has to wrap it first.
const char* const noComponent = "load_kova_client_script returned null";

// Turns a plain number into an event's data argument. The result points at no object, so it fits
// only events whose data is an opaque value, not those that read a record or a text through it.
void* asData(std::uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

using check_body = std::function<std::string(check_context&)>;

// Creates a component on a host with answers (the built-in ones by default), runs drive on it
// and destroys it; the reason of the first breach, if any.
std::string withComponent(check_context& context,
                          const std::function<void(recording_host&, kova_client_callback*)>& drive,
                          const answer_table& answers = defaultAnswers()) {
    recording_host host;
    // The answers go in before the component is made, because a component may already send
    // commands while it is being created.
    answers.applyTo(host);
    kova_client_callback* component = host.create(context.entry, "panels");
    if (component == nullptr) {
        return noComponent;
    }
    drive(host, component);
    // The component is destroyed before the breaches are read, so one that happens during
    // destruction still counts, and before the host goes out of scope, so it never outlives the
    // host it calls.
    host.destroy(component);
    return breachesOf(host);
}

// Everything a host does with a lights panel in an ordinary session.
void exercise(recording_host& host, kova_client_callback* component) {
    host.pressEach(component, {"1"}, {"SW1", "SW2", "SW3", "SW4", "SW5", "SW6", "SW7", "SW8"},
                   {""});
    host.button(component, "2", "SW3", "");
    // The order matters: return=myParam comes after myParam=validate so that there is a value to
    // ask for, and instance=A is sent a second time once the first has been handled.
    for (const char* text :
         {"return=all", "myParam=validate", "return=myParam", "return=instance", "instance=A",
          "instance=A", "_events", "_commands", "colour=red", ""}) {
        host.command(component, text);
    }
    host.command(component, nullptr);
    host.timer(component, 1);
    for (const int code : {kova_host_event1, kova_host_event6, kova_host_event7}) {
        host.send(component, asData(0x1234), code);
    }
    host.send(component, nullptr, kova_host_release);
}

// Makes and destroys components 200 times without using them in between. It does not go through
// withComponent because the path changes with each cycle and some cycles need two components alive
// together.
std::string createDestroy(check_context& context) {
    const std::vector<std::string> paths = {"panels",     "",
                                            "a/b/c",      "path with blanks",
                                            "quote'path", "C:\\panels\\",
                                            "%1%2%s%n",   std::string(4096, 'p'),
                                            "\xff\xfe"};
    const answer_table answers = defaultAnswers();
    for (int cycle = 0; cycle < 200; ++cycle) {
        // Cycles 0 to 8 take the nine fixed paths in order, and cycles 9 to 199 draw a random one.
        // The path is passed on as a C string, so it ends at its first null character.
        const std::string path = cycle < static_cast<int>(paths.size())
                                     ? paths[static_cast<std::size_t>(cycle)]
                                     : randomText(context.random, 40);
        const std::string where = " (cycle " + std::to_string(cycle + 1) + ")";
        recording_host host;
        answers.applyTo(host);
        kova_client_callback* component = host.create(context.entry, path.c_str());
        if (component == nullptr) {
            return noComponent + where;
        }
        // True for cycles 9, 19 and so on up to 199, which makes 20 pairs in a run. Each of the
        // two components has a host of its own.
        if (cycle % 10 == 9) {
            // Two at once, destroyed in the order they were made.
            recording_host other;
            answers.applyTo(other);
            kova_client_callback* second = other.create(context.entry, path.c_str());
            if (second == nullptr) {
                // The first component is still alive here and has to go before the early return,
                // or it would leak and its host would be gone while it lived.
                host.destroy(component);
                return noComponent + where;
            }
            host.destroy(component);
            other.destroy(second);
            // Read only after both destructions, so a breach caused in one host by the other
            // component's end is not missed.
            const std::string reason = breachesOf(host) + breachesOf(other);
            if (!reason.empty()) {
                return reason + where;
            }
            // Skips the single destroy below, since this cycle's component is already gone and
            // would be destroyed twice.
            continue;
        }
        host.destroy(component);
        const std::string reason = breachesOf(host);
        if (!reason.empty()) {
            return reason + where;
        }
    }
    return std::string();
}

// Builds the check for one event code. The code is captured by value because the body is kept in
// the battery's list and runs long after this function has returned.
check_body hostValueEvent(int code) {
    return [code](check_context& context) {
        // Null, one, a middling number and all bits set, followed by 20 random values: 24 sends to
        // the same component. The random ones are drawn when the check runs, not when the list is
        // built.
        std::vector<std::uintptr_t> values = {0, 1, 0x1234, UINTPTR_MAX};
        for (int i = 0; i < 20; ++i) {
            values.push_back(static_cast<std::uintptr_t>(context.random.next()));
        }
        return withComponent(context, [&](recording_host& host, kova_client_callback* component) {
            for (const std::uintptr_t value : values) {
                host.send(component, asData(value), code);
            }
        });
    };
}

// Presses SW1 to SW8 and then ids close to them: numbers just outside that range (SW0, SW9), a
// negative one, lower case, the prefix without a number, and names of another form.
std::string buttonEvents(check_context& context) {
    const std::vector<std::string> panels = {"1", "2", "0", ""};
    const std::vector<std::string> ids = {"SW1", "SW2", "SW3",       "SW4",    "SW5",  "SW6", "SW7",
                                          "SW8", "SW0", "SW9",       "SW12",   "SW-1", "sw1", "SW",
                                          "",    "X1",  "ActionAll", "AckAll", "alm_1"};
    const std::vector<std::string> messages = {"", "alarm=ack", "a.b.c=d.e", "=x"};
    return withComponent(context, [&](recording_host& host, kova_client_callback* component) {
        host.pressEach(component, panels, ids, messages);
    });
}

// Sends all texts to one component in the order given, so what an early text sets is still there
// for a later one. The lists below rely on that when they set a property and then ask for it.
std::string commandTexts(check_context& context, const std::vector<std::string>& texts) {
    return withComponent(context, [&](recording_host& host, kova_client_callback* component) {
        for (const std::string& text : texts) {
            host.command(component, text.c_str());
        }
    });
}

// Six fixed ids, with zero, a negative one and both ends of int among them, then 20 random ones,
// all on the same component.
std::string timerEvents(check_context& context) {
    std::vector<int> ids = {0, 1, 5, -1, INT_MAX, INT_MIN};
    for (int i = 0; i < 20; ++i) {
        ids.push_back(context.random.anyInt());
    }
    return withComponent(context, [&](recording_host& host, kova_client_callback* component) {
        for (const int id : ids) {
            host.timer(component, id);
        }
    });
}

// A release with null data has nothing to free and must leave the component usable, so it is sent
// twice and followed by a real command whose result is then released.
std::string releaseEvents(check_context& context) {
    return withComponent(context, [](recording_host& host, kova_client_callback* component) {
        host.send(component, nullptr, kova_host_release);
        host.send(component, nullptr, kova_host_release);
        // A code-3 result handed back the raw way, too.
        char* result = host.keep(component, "return=all");
        // A null result is not sent on, as that would only repeat the null releases above.
        if (result != nullptr) {
            host.send(component, result, kova_host_release);
        }
    });
}

// Sends 32 codes outside 1 to 7: the 12 listed, then random ones until the list is full.
std::string unknownEvents(check_context& context) {
    std::vector<int> codes = {0, 8, 9, 10, 16, 100, 255, 256, -1, -2, INT_MIN, INT_MAX};
    while (codes.size() < 32) {
        const int code = context.random.anyInt();
        // Codes 1 to 7 have a meaning and are drawn again. Code 3, for one, takes its data as a
        // text, so a random number sent with it would be read as a pointer.
        if (code < 1 || code > 7) {
            codes.push_back(code);
        }
    }
    std::vector<std::uintptr_t> values;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // Null and random data alternate by position: code 0 goes with null, code 8 with a random
        // value, code 9 with null again.
        values.push_back(i % 2 == 0 ? 0 : static_cast<std::uintptr_t>(context.random.next()));
    }
    return withComponent(context, [&](recording_host& host, kova_client_callback* component) {
        for (std::size_t i = 0; i < codes.size(); ++i) {
            host.send(component, asData(values[i]), codes[i]);
        }
    });
}

std::string nullCommands(check_context& context) {
    return withComponent(context, [](recording_host& host, kova_client_callback* component) {
        for (int i = 0; i < 3; ++i) {
            host.command(component, nullptr);
        }
    });
}

// The property commands of an ordinary session.
std::vector<std::string> propertyTexts() {
    // return=all stands at both ends, so the component is asked for everything before and after
    // the settings in between.
    return {"return=all", "myParam=x", "return=myParam", "return=instance", "instance=A",
            "instance=A", "_events",   "_commands",      "colour=red",      "return=all"};
}

// The long value has 1 << 20, or 1048576, characters. The two return commands straight after it
// ask for it back, so the way out is tried at that size as well as the way in. The last two
// entries clear myParam and ask again.
std::vector<std::string> longTexts() {
    const std::string mega(1 << 20, 'v');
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

// Malformed and borderline texts, also used by nullHost. The percent signs do harm only where a
// text is taken as a format string. The runs of 31, 32 and 33 dots lie on both sides of 32
// separators. When adding bytes in the \x form, mind that the escape swallows any hex digits that
// follow it in the same literal.
std::vector<std::string> oddTexts() {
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
        // Ten of the 500 texts (i = 0, 50, up to 450) get the larger size argument of 2000, the
        // others 64.
        texts.push_back(randomText(context.random, i % 50 == 0 ? 2000 : 64));
    }
    return commandTexts(context, texts);
}

std::string oddButtons(check_context& context) {
    // Spellings that a loose number parser would take for panel 1. 4294967297 is 2^32 + 1, which
    // becomes 1 when cut to 32 bits.
    const std::vector<std::string> panels = {
        "1", "01", " 1", "1 ", "+1", "-1", "4294967297", std::string(100000, '1'), "\xff"};
    // The numbers sit at the limits of a 32-bit int: 2147483647 is the largest, 2147483648 one too
    // many and -2147483649 one too few. The 20 and 100000 digit numbers overflow 64 bits as well.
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
    return withComponent(context, [&](recording_host& host, kova_client_callback* component) {
        host.pressEach(component, panels, ids, messages);
    });
}

// Half of the presses use panel 1 and a third of the ids start with SW. Both hold when i is a
// multiple of 6, so at least 84 of the 500 get past a test for panel and prefix, and the rest try
// the refusals.
std::string randomButtons(check_context& context) {
    return withComponent(context, [&](recording_host& host, kova_client_callback* component) {
        for (int i = 0; i < 500; ++i) {
            const std::string panel = i % 2 == 0 ? std::string("1") : randomText(context.random, 8);
            const std::string id =
                i % 3 == 0 ? "SW" + randomText(context.random, 12) : randomText(context.random, 16);
            // Panel, id and message are drawn in separate statements to fix the order of the
            // draws. As arguments of one call they could be evaluated in any order, and the same
            // random sequence could give other input.
            const std::string message = randomText(context.random, 64);
            host.button(component, panel.c_str(), id.c_str(), message.c_str());
        }
    });
}

// Holds on to up to six command results while the session goes on, then gives them back out of
// order. The settings, the press and the timer in between give the component the chance to
// overwrite or free a result that the host still holds.
std::string keepResults(check_context& context) {
    std::size_t keptCount = 0;
    const std::string reason =
        withComponent(context, [&](recording_host& host, kova_client_callback* component) {
            std::vector<char*> kept;
            auto keep = [&](const char* text) {
                char* result = host.keep(component, text);
                if (result != nullptr) {
                    kept.push_back(result);
                }
            };
            keep("return=all");
            host.command(component, "myParam=one");
            keep("return=myParam");
            host.button(component, "1", "SW1", "");
            keep("_events");
            host.timer(component, 3);
            keep("_commands");
            host.command(component, "myParam=two");
            keep("return=all");
            keep("return=myParam");
            host.send(component, asData(0x1234), kova_host_event1);
            host.command(component, "myParam=");
            // Copied out because the list of kept results ends with this lambda, while the note is
            // written after it.
            keptCount = kept.size();
            // Handed back in the reverse order, every other one the raw way.
            for (std::size_t i = kept.size(); i-- > 0;) {
                if (i % 2 == 0) {
                    host.releaseResult(component, kept[i]);
                } else {
                    host.send(component, kept[i], kova_host_release);
                }
            }
        });
    // A component that returns no results does not fail here. The note tells that the check had
    // nothing to hold on to.
    if (keptCount == 0) {
        context.note = "no code-3 results to keep";
    }
    return reason;
}

// The answers a host can give, for the answer checks.
struct answer_kind {
    const char* name;
    // No value stands for a null answer, which is a different case from an empty string. The text
    // is made on demand, so the long ones take up memory only once a check needs them. A plain
    // function pointer means that the lambdas in the table cannot capture anything.
    std::optional<std::string> (*make)();
};

const std::vector<answer_kind>& answerKinds() {
    static const std::vector<answer_kind> kinds = {
        {"null", []() { return std::optional<std::string>(); }},
        {"empty", []() { return std::optional<std::string>(std::string()); }},
        {"long",
         []() {
             return std::optional<std::string>(std::string(100000, '1') + " " +
                                               std::string(100000, 'a'));
         }},
        {"many-words",
         []() {
             // Starts with numbers, a quoted text with a blank in it, an empty pair of quotes and
             // a name=value word, and then adds w0 to w999.
             std::string words = "12 3 'a b' '' value=1";
             for (int i = 0; i < 1000; ++i) {
                 words += " w" + std::to_string(i);
             }
             return std::optional<std::string>(words);
         }},
    };
    return kinds;
}

// The order here is the order of the answer checks in the battery, and each word added brings one
// more check for every answer kind. randomSession picks from this list too.
const std::vector<std::string>& commandWords() {
    static const std::vector<std::string> words = {"SD", "PS", "TP", "TG", "XI", "GS", "ET", "AS"};
    return words;
}

// Tells whether text is the word alone or the word followed by a blank: for "SD", both "SD" and
// "SD 1" match and "SDX" does not. The index in the second half stays in range because equal
// beginnings mean that text is at least as long as word.
bool hasWord(const std::string& text, const std::string& word) {
    return text.compare(0, word.size(), word) == 0 &&
           (text.size() == word.size() || text[word.size()] == ' ');
}

// Makes a check that runs an ordinary session on a host whose answer to one word is replaced. Word
// and kind are captured by value, since the body outlives the loop that calls this.
check_body answerCheck(const std::string& word, const answer_kind& kind) {
    return [word, kind](check_context& context) {
        answer_table answers;
        const answer_table builtIn = defaultAnswers();
        for (const answer_entry& entry : builtIn.entries()) {
            // Built-in entries for the word are left out, including those whose key goes on after
            // a blank, so that none of them stays beside the replacement.
            if (!hasWord(entry.key, word)) {
                answers.set(entry);
            }
        }
        answers.set({word, kind.make()});

        std::size_t sent = 0;
        auto count = [&sent, &word](const std::string& text) {
            sent += hasWord(text, word) ? 1 : 0;
        };
        const std::string reason = withComponent(
            context,
            [&](recording_host& host, kova_client_callback* component) {
                // The commands of the creation are recorded already; those of the session and
                // of the destruction are counted as they come.
                for (const std::string& text : host.commands()) {
                    count(text);
                }
                // Set only after the loop above, so no command is counted twice. It stays in place
                // while withComponent destroys the component, so what it refers to must outlive
                // that call, as count and sent do.
                host.observer = [&count](const host_record& entry) {
                    if (entry.what == host_record::kind::command) {
                        count(entry.text);
                    }
                };
                exercise(host, component);
            },
            answers);
        // Written whether or not there was a breach. "SD never sent" tells the reader that the
        // replaced answer was not asked for, so a pass says nothing about how the component
        // handles it.
        context.note =
            sent == 0 ? word + " never sent"
                      : word + " sent " + std::to_string(sent) + (sent == 1 ? " time" : " times");
        return reason;
    };
}

// With a null host the component has nobody to call: it must simply work.
std::string nullHost(check_context& context) {
    // Makes one call and returns what is wrong with it, or an empty string. Only a command may
    // return a non-null result, which is then handed back with a release so that it does not leak.
    // For other codes a non-null result is the fault reported.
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
    // Only the first round sends events. The other 19 just create and delete.
    for (int round = 0; round < 20; ++round) {
        kova_client_callback* component = context.entry(nullptr, "panels");
        if (component == nullptr) {
            return std::string(noComponent) + " for a null host";
        }
        std::string reason;
        if (round == 0) {
            // The records below hold this message's address, so it has to live as long as the
            // loop.
            const parsedMessage message("alarm=ack");
            for (const char* id : {"SW1", "SW2", "SW3", "SW4", "SW5", "SW6", "SW7", "SW8",
                                   "ActionAll", "AckAll", ""}) {
                buttonRecord record{nullptr, nullptr, "1", id, &message};
                const std::string problem = call(component, &record, kova_host_button);
                // Keeps the first problem found and still makes the remaining calls.
                reason = reason.empty() ? problem : reason;
            }
            std::vector<std::string> texts = oddTexts();
            texts.push_back(std::string());
            for (std::string& text : texts) {
                // The callback takes writable data, hence the local copies of the texts. For a
                // text of length zero, text[0] is the terminating null, so the address is still
                // valid. The return value can be dropped because call has no complaint to make
                // about a command.
                call(component, &text[0], kova_host_command);
            }
            call(component, nullptr, kova_host_command);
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
                // A release would take 7 for a pointer to free, so code 5 gets null. Button and
                // command are not in the list because their data has to be a real record or text,
                // and they are covered above.
                const std::string problem = call(component, asData(code == 5 ? 0 : 7), code);
                reason = reason.empty() ? problem : reason;
            }
        }
        // Deleted before the reason is looked at, so a failing round does not leak its component.
        delete component;
        if (!reason.empty()) {
            return reason;
        }
    }
    return std::string();
}

// Mixes 400 random steps on one component, so that presses, commands, held results and changing
// answers meet in orders the other checks do not lay down. Cases 0 to 7 each take one draw in ten,
// and the default takes the remaining two.
std::string randomSession(check_context& context) {
    random_source& random = context.random;
    const std::vector<std::string> properties = {"return=all", "return=myParam", "myParam=x",
                                                 "instance=A", "_events",        "_commands",
                                                 "return=x",   "myParam"};
    // Starts out equal to the table withComponent applies by default. The session changes this
    // copy and applies it again as it goes.
    answer_table answers = defaultAnswers();
    return withComponent(context, [&](recording_host& host, kova_client_callback* component) {
        std::vector<char*> kept;
        for (int step = 0; step < 400; ++step) {
            switch (random.below(10)) {
            case 0: {
                const std::string panel = random.below(2) == 0 ? "1" : randomText(random, 4);
                const std::string id = "SW" + randomText(random, 3);
                const std::string message = randomText(random, 20);
                host.button(component, panel.c_str(), id.c_str(), message.c_str());
                break;
            }
            case 1:
                host.button(component, "1", ("SW" + std::to_string(1 + random.below(8))).c_str(),
                            "");
                break;
            case 2:
                host.command(component, random.pick(properties).c_str());
                break;
            case 3:
                host.command(component, randomText(random, 30).c_str());
                break;
            case 4: {
                char* result = host.keep(component, random.pick(properties).c_str());
                if (result != nullptr) {
                    kept.push_back(result);
                }
                break;
            }
            case 5:
                // With nothing kept there is no index to draw, and the step does nothing.
                if (!kept.empty()) {
                    const std::size_t which = random.below(kept.size());
                    host.releaseResult(component, kept[which]);
                    // Taken off the list as soon as it is released, so neither a later step nor
                    // the final loop can hand the same pointer back twice.
                    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(which));
                }
                break;
            case 6:
                host.timer(component, random.below(2) == 0 ? static_cast<int>(random.below(10))
                                                           : random.anyInt());
                break;
            case 7: {
                static const std::vector<int> codes = {1, 6, 7, 0, 8, -1, 3, 5, 4};
                const int code = random.pick(codes);
                // These two codes read their data as a pointer to text, so they get null instead
                // of a random number. Code 2 is missing from the list above because it needs a
                // real record.
                const bool text = code == kova_host_command || code == kova_host_release;
                host.event(component,
                           text ? nullptr : asData(static_cast<std::uintptr_t>(random.next())),
                           code);
                break;
            }
            default: {
                const std::string& word = random.pick(commandWords());
                std::optional<std::string> answer;
                // Case 0 leaves the answer without a value, which is the null answer. The others
                // give an empty text, two numbers or random text.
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
                answers.set({word, answer});
                // Changing the table alone does not reach the running host, so it is applied again
                // after each change.
                answers.applyTo(host);
                break;
            }
            }
        }
        // What is still held goes back before withComponent destroys the component.
        for (char* result : kept) {
            host.releaseResult(component, result);
        }
    });
}

} // namespace

const std::vector<check_entry>& battery() {
    // Built by the lambda on the first call and constant from then on, so references and pointers
    // to its entries stay good for the rest of the program.
    static const std::vector<check_entry> checks = [] {
        std::vector<check_entry> list = {
            {"load", [](check_context&) { return std::string(); }},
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
        // Eight words with four kinds of answer give 32 checks, named like "answer-SD-many-words".
        for (const std::string& word : commandWords()) {
            for (const answer_kind& kind : answerKinds()) {
                list.push_back({"answer-" + word + "-" + kind.name, answerCheck(word, kind)});
            }
        }
        list.push_back({"null-host", nullHost});
        list.push_back({"random-session", randomSession});
        return list;
    }();
    return checks;
}

// The name has to match exactly, including case. The pointer leads into the battery's own list, so
// the caller must not delete it, and it is null when no check has that name.
const check_entry* findCheck(const std::string& name) {
    for (const check_entry& check : battery()) {
        if (check.name == name) {
            return &check;
        }
    }
    return nullptr;
}

} // namespace kova_host
