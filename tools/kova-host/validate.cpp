// The validation battery and the child process side of it.
#include "validate.h"

#include "kova_records.h"
#include "platform.h"
#include "recording_host.h"
#include "script.h"

#include <climits>
#include <cstdio>
#include <exception>
#include <functional>
#include <iostream>
#include <optional>

namespace kova_host {

namespace {

// Starts the line with which a child reports its check.
const char* const resultMark = "kova-host-result ";

// splitmix64: small, fast, and the same sequence on every platform.
class random_source {
public:
    explicit random_source(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
    int anyInt() { return static_cast<int>(static_cast<std::uint32_t>(next())); }
    template <typename T> const T& pick(const std::vector<T>& items) {
        return items[below(items.size())];
    }

private:
    std::uint64_t state_;
};

std::uint64_t hashName(const std::string& name) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    }
    return hash;
}

// A text of up to maxLength bytes, rich in the characters that mean something to parsers.
std::string randomText(random_source& random, std::size_t maxLength) {
    static const std::string alphabet = "abcxyzSWAD0123456789 ..==''\"%\\_-,";
    const std::size_t length = random.below(maxLength + 1);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        if (random.below(10) < 7) {
            text += alphabet[random.below(alphabet.size())];
        } else {
            text += static_cast<char>(1 + random.below(255));
        }
    }
    return text;
}

// One line, at most a few hundred characters: a reason may quote a megabyte of text.
std::string oneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        if (line.size() >= 300) {
            return line + "...";
        }
        const unsigned char byte = static_cast<unsigned char>(c);
        line += byte < 32 || byte == 127 ? '?' : c;
    }
    return line;
}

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

const char* const noComponent = "load_kova_client_script returned null";

void* asData(std::uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

struct check_context {
    load_kova_client_script_fn factory;
    random_source random;
    std::string note; // said after PASS
};

using check_body = std::function<std::string(check_context&)>;

struct check_entry {
    std::string name;
    check_body run;
};

// Creates a component on a host with answers (the built-in ones by default), runs drive on it
// and destroys it; the reason of the first breach, if any.
std::string withComponent(check_context& context,
                          const std::function<void(recording_host&, kova_client_callback*)>& drive,
                          const answer_table& answers = defaultAnswers()) {
    recording_host host;
    answers.applyTo(host);
    kova_client_callback* component = host.create(context.factory, "panels");
    if (component == nullptr) {
        return noComponent;
    }
    drive(host, component);
    host.destroy(component);
    return breachesOf(host);
}

// Everything a host does with a lights panel in an ordinary session.
void exercise(recording_host& host, kova_client_callback* component) {
    for (int n = 1; n <= 8; ++n) {
        host.button(component, "1", ("SW" + std::to_string(n)).c_str(), "");
    }
    host.button(component, "2", "SW3", "");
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

std::string createDestroy(check_context& context) {
    const std::vector<std::string> paths = {"panels",     "",
                                            "a/b/c",      "path with blanks",
                                            "quote'path", "C:\\panels\\",
                                            "%1%2%s%n",   std::string(4096, 'p'),
                                            "\xff\xfe"};
    const answer_table answers = defaultAnswers();
    for (int cycle = 0; cycle < 200; ++cycle) {
        const std::string path = cycle < static_cast<int>(paths.size())
                                     ? paths[static_cast<std::size_t>(cycle)]
                                     : randomText(context.random, 40);
        const std::string where = " (cycle " + std::to_string(cycle + 1) + ")";
        recording_host host;
        answers.applyTo(host);
        kova_client_callback* component = host.create(context.factory, path.c_str());
        if (component == nullptr) {
            return noComponent + where;
        }
        if (cycle % 10 == 9) {
            // Two at once, destroyed in the order they were made.
            recording_host other;
            answers.applyTo(other);
            kova_client_callback* second = other.create(context.factory, path.c_str());
            if (second == nullptr) {
                host.destroy(component);
                return noComponent + where;
            }
            host.destroy(component);
            other.destroy(second);
            const std::string reason = breachesOf(host) + breachesOf(other);
            if (!reason.empty()) {
                return reason + where;
            }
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

check_body hostValueEvent(int code) {
    return [code](check_context& context) {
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

std::string buttonEvents(check_context& context) {
    const std::vector<std::string> panels = {"1", "2", "0", ""};
    const std::vector<std::string> ids = {"SW1", "SW2", "SW3",       "SW4",    "SW5",  "SW6", "SW7",
                                          "SW8", "SW0", "SW9",       "SW12",   "SW-1", "sw1", "SW",
                                          "",    "X1",  "ActionAll", "AckAll", "alm_1"};
    const std::vector<std::string> messages = {"", "alarm=ack", "a.b.c=d.e", "=x"};
    return withComponent(context, [&](recording_host& host, kova_client_callback* component) {
        for (const std::string& panel : panels) {
            for (const std::string& id : ids) {
                for (const std::string& message : messages) {
                    host.button(component, panel.c_str(), id.c_str(), message.c_str());
                }
            }
        }
    });
}

std::string commandTexts(check_context& context, const std::vector<std::string>& texts) {
    return withComponent(context, [&](recording_host& host, kova_client_callback* component) {
        for (const std::string& text : texts) {
            host.command(component, text.c_str());
        }
    });
}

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

std::string releaseEvents(check_context& context) {
    return withComponent(context, [](recording_host& host, kova_client_callback* component) {
        host.send(component, nullptr, kova_host_release);
        host.send(component, nullptr, kova_host_release);
        // A code-3 result handed back the raw way, too.
        char* result = host.send(component, const_cast<char*>("return=all"), kova_host_command);
        if (result != nullptr) {
            host.send(component, result, kova_host_release);
        }
    });
}

std::string unknownEvents(check_context& context) {
    std::vector<int> codes = {0, 8, 9, 10, 16, 100, 255, 256, -1, -2, INT_MIN, INT_MAX};
    while (codes.size() < 32) {
        const int code = context.random.anyInt();
        if (code < 1 || code > 7) {
            codes.push_back(code);
        }
    }
    std::vector<std::uintptr_t> values;
    for (std::size_t i = 0; i < codes.size(); ++i) {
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
    return {"return=all", "myParam=x", "return=myParam", "return=instance", "instance=A",
            "instance=A", "_events",   "_commands",      "colour=red",      "return=all"};
}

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
        texts.push_back(randomText(context.random, i % 50 == 0 ? 2000 : 64));
    }
    return commandTexts(context, texts);
}

std::string oddButtons(check_context& context) {
    const std::vector<std::string> panels = {
        "1", "01", " 1", "1 ", "+1", "-1", "4294967297", std::string(100000, '1'), "\xff"};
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
        for (const std::string& panel : panels) {
            for (const std::string& id : ids) {
                for (const std::string& message : messages) {
                    host.button(component, panel.c_str(), id.c_str(), message.c_str());
                }
            }
        }
    });
}

std::string randomButtons(check_context& context) {
    return withComponent(context, [&](recording_host& host, kova_client_callback* component) {
        for (int i = 0; i < 500; ++i) {
            const std::string panel = i % 2 == 0 ? std::string("1") : randomText(context.random, 8);
            const std::string id =
                i % 3 == 0 ? "SW" + randomText(context.random, 12) : randomText(context.random, 16);
            const std::string message = randomText(context.random, 64);
            host.button(component, panel.c_str(), id.c_str(), message.c_str());
        }
    });
}

std::string keepResults(check_context& context) {
    std::size_t keptCount = 0;
    const std::string reason =
        withComponent(context, [&](recording_host& host, kova_client_callback* component) {
            std::vector<char*> kept;
            auto keep = [&](const char* text) {
                char* result = host.send(component, const_cast<char*>(text), kova_host_command);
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
    if (keptCount == 0) {
        context.note = "no code-3 results to keep";
    }
    return reason;
}

// The answers a host can give, for the answer checks.
struct answer_kind {
    const char* name;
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
    return text.compare(0, word.size(), word) == 0 &&
           (text.size() == word.size() || text[word.size()] == ' ');
}

check_body answerCheck(const std::string& word, const answer_kind& kind) {
    return [word, kind](check_context& context) {
        answer_table answers;
        for (const answer_entry& entry : defaultAnswers().entries) {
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
                host.observer = [&count](const host_record& entry) {
                    if (entry.what == host_record::kind::command) {
                        count(entry.text);
                    }
                };
                exercise(host, component);
            },
            answers);
        context.note =
            sent == 0 ? word + " never sent"
                      : word + " sent " + std::to_string(sent) + (sent == 1 ? " time" : " times");
        return reason;
    };
}

// With a null host the component has nobody to call: it must simply work.
std::string nullHost(check_context& context) {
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
        kova_client_callback* component = context.factory(nullptr, "panels");
        if (component == nullptr) {
            return std::string(noComponent) + " for a null host";
        }
        std::string reason;
        if (round == 0) {
            const parsedMessage message("alarm=ack");
            for (const char* id : {"SW1", "SW2", "SW3", "SW4", "SW5", "SW6", "SW7", "SW8",
                                   "ActionAll", "AckAll", ""}) {
                const buttonRecord record{nullptr, nullptr, "1", id, &message};
                const std::string problem =
                    call(component, const_cast<buttonRecord*>(&record), kova_host_button);
                reason = reason.empty() ? problem : reason;
            }
            std::vector<std::string> texts = oddTexts();
            texts.push_back(std::string());
            for (std::string& text : texts) {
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
                const std::string problem = call(component, asData(code == 5 ? 0 : 7), code);
                reason = reason.empty() ? problem : reason;
            }
        }
        delete component;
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
                char* result =
                    host.send(component, const_cast<char*>(random.pick(properties).c_str()),
                              kova_host_command);
                if (result != nullptr) {
                    kept.push_back(result);
                }
                break;
            }
            case 5:
                if (!kept.empty()) {
                    const std::size_t which = random.below(kept.size());
                    host.releaseResult(component, kept[which]);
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
                const bool text = code == kova_host_command || code == kova_host_release;
                char* result = host.send(
                    component, text ? nullptr : asData(static_cast<std::uintptr_t>(random.next())),
                    code);
                if (code == kova_host_command && result != nullptr) {
                    host.releaseResult(component, result);
                }
                break;
            }
            default: {
                const std::string& word = random.pick(commandWords());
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
                answers.set({word, answer});
                answers.applyTo(host);
                break;
            }
            }
        }
        for (char* result : kept) {
            host.releaseResult(component, result);
        }
    });
}

const std::vector<check_entry>& battery() {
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

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

} // namespace

std::vector<std::string> checkNames() {
    std::vector<std::string> names;
    for (const check_entry& check : battery()) {
        names.push_back(check.name);
    }
    return names;
}

int runCheck(const std::string& name, const std::string& module, std::uint64_t seed) {
    prepareChild();
    std::string reason;
    std::string note;
    const check_entry* check = nullptr;
    for (const check_entry& entry : battery()) {
        check = entry.name == name ? &entry : check;
    }
    std::string error;
    const load_kova_client_script_fn factory =
        check != nullptr ? kova_load_component_module(module, error) : nullptr;
    if (check == nullptr) {
        reason = "no check named '" + name + "'";
    } else if (factory == nullptr) {
        reason = error;
    } else {
        check_context context{factory, random_source(seed ^ hashName(name)), std::string()};
        try {
            reason = check->run(context);
        } catch (const std::exception& failure) {
            reason = std::string("the check itself failed: ") + failure.what();
        }
        note = context.note;
    }
    std::cout.flush();
    // On a line of its own, whatever the component wrote before.
    std::printf("\n%s%s %s\n", resultMark, reason.empty() ? "PASS" : "FAIL",
                oneLine(reason.empty() ? note : reason).c_str());
    std::fflush(stdout);
    return reason.empty() ? 0 : 1;
}

int validate(const validate_options& options) {
    std::vector<std::string> names;
    for (const check_entry& check : battery()) {
        bool wanted = options.only.empty() || check.name == "load";
        for (const std::string& only : options.only) {
            wanted = wanted || only == check.name;
        }
        if (wanted) {
            names.push_back(check.name);
        }
    }
    const std::string seed = std::to_string(options.seed);
    std::printf("kova-host validate %s\n", options.module.c_str());
    std::printf("seed %s (replay with --seed %s), time limit %s s a check\n", seed.c_str(),
                seed.c_str(), secondsText(options.timeoutSeconds).c_str());
    std::fflush(stdout);

    int passed = 0;
    int failed = 0;
    for (const std::string& name : names) {
        const child_outcome outcome =
            runSelf({"--run-check", name, "--seed", seed, "--module", options.module},
                    options.timeoutSeconds);
        std::string status;
        std::string detail;
        const std::string::size_type mark = outcome.output.rfind(resultMark);
        std::string verdict;
        if (mark != std::string::npos) {
            verdict = outcome.output.substr(mark + std::string(resultMark).size());
            verdict = verdict.substr(0, verdict.find('\n'));
        }
        const bool said = verdict.compare(0, 4, "PASS") == 0 || verdict.compare(0, 4, "FAIL") == 0;
        switch (outcome.how) {
        case child_outcome::ending::not_started:
            status = "FAIL";
            detail = "could not start a child process for the check";
            break;
        case child_outcome::ending::timed_out:
            status = "TIMEOUT";
            detail = "no result within " + secondsText(options.timeoutSeconds) + " s";
            break;
        case child_outcome::ending::crashed:
            status = "CRASHED";
            detail = outcome.crash;
            break;
        case child_outcome::ending::exited:
            if (said && outcome.exitCode == (verdict[0] == 'P' ? 0 : 1)) {
                status = verdict.substr(0, 4);
                detail = verdict.size() > 5 ? verdict.substr(5) : std::string();
            } else {
                status = "CRASHED";
                detail = "exited with code " + std::to_string(outcome.exitCode) +
                         (said ? " after its result" : " before its result");
            }
            break;
        }
        if (status == "PASS") {
            ++passed;
            std::printf("PASS     %s%s\n", name.c_str(),
                        detail.empty() ? "" : (" (" + detail + ")").c_str());
        } else {
            ++failed;
            std::printf("%-8s %s: %s\n", status.c_str(), name.c_str(), detail.c_str());
        }
        std::fflush(stdout);
        if (name == "load" && status != "PASS") {
            break; // nothing else can run
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

} // namespace kova_host
