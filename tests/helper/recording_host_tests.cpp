// The recording host's own checks: a deliberately misbehaving component must be reported, and
// a well-behaved exchange must not.
#include "recording_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

namespace {

// Drives recording_host with components that break the interface's rules on purpose and checks the
// text of each breach, then checks that a correct exchange reports none. The host calls a
// fake_component, whose action calls back into the host: code 0 sends a command and code 5 hands
// back an answer. Destroying the component through the host normally brings a closing AS, so the
// breach count is read after that in the table of cases. text only drops const so that literals
// fit the callback's parameter; nothing may write through its result.
char* text(const char* literal) {
    return const_cast<char*>(literal);
}

// A component without the helper, doing whatever the test tells it to on codes 1 to 4. It frees
// what it is handed back with code 5, and sends AS from its destructor unless told not to.
class fake_component : public kova_client_callback {
public:
    // The host must outlive the component, whose destructor may call it. An empty act answers
    // null, and closes = false leaves out the final AS.
    fake_component(kova_client_callback* host, std::function<char*(kova_client_callback*)> act,
                   bool closes = true)
        : host_(host), act_(std::move(act)), closes_(closes) {}
    ~fake_component() override {
        if (closes_) {
            host_->callback(text("AS"), 0);
        }
    }
    char* KOVA_THISCALL callback(void* data, int code) override {
        if (code == 5) {
            // What act returns for the host to hand back must therefore come from malloc.
            std::free(data);
            return nullptr;
        }
        return act_ ? act_(host_) : nullptr;
    }

private:
    kova_client_callback* host_;
    std::function<char*(kova_client_callback*)> act_;
    bool closes_;
};

using action = std::function<char*(kova_client_callback*)>;

// The host's drive of the fake: which call it makes.
enum class drive { event, command, none };

// One misbehaviour: act commits it, how picks the host call it runs in, and expected is searched
// for within the reported text.
struct breach_case {
    const char* name;
    action act;
    drive how;
    const char* expected; // part of the breach's text
};

TEST(recording_host_breaches, EachMisbehaviourIsReported) {
    // Static, so the lambdas below can name it without capturing it and still convert to one
    // common action type.
    static char noise[] = "not a fresh text";
    const breach_case cases[] = {
        {"keeps an SD answer",
         [](kova_client_callback* h) {
             // The answer is dropped, so it is still outstanding when the event call ends.
             h->callback(text("SD 'x'"), 0);
             return nullptr;
         },
         drive::event, "expected the answer to 'SD 'x'' back with code 5 before the host's call"},
        {"keeps an XI answer past the next command",
         [](kova_client_callback* h) {
             h->callback(text("XI '1' 'alm_'"), 0);
             // GS has no answer set and gets null, so the XI answer is the only one overdue, and
             // it must be reported just once.
             h->callback(text("GS 1 2 1 0"), 0);
             return nullptr;
         },
         drive::event, "back with code 5 before the next command, 'GS 1 2 1 0'"},
        {"hands back a PS answer",
         [](kova_client_callback* h) {
             // Unlike the SD, XI and TG answers, a PS answer is not the component's to hand back;
             // doing so is the breach.
             h->callback(h->callback(text("PS '1' 'p1.kova_ui'"), 0), 5);
             return nullptr;
         },
         drive::event, "to stay with the host"},
        {"hands back twice",
         [](kova_client_callback* h) {
             char* answer = h->callback(text("TG '1' 'c' 'value'"), 0);
             // This first return is correct; only the second one is the breach.
             h->callback(answer, 5);
             h->callback(answer, 5);
             return nullptr;
         },
         drive::event, "came back again"},
        {"hands back a pointer the host never gave",
         [](kova_client_callback* h) {
             h->callback(noise, 5);
             return nullptr;
         },
         drive::event, "never gave"},
        {"hands back null",
         [](kova_client_callback* h) {
             h->callback(nullptr, 5);
             return nullptr;
         },
         drive::event, "got null"},
        {"answers an event with a pointer", [](kova_client_callback*) { return noise; },
         drive::event, "expected a null result for code 1"},
        {"answers code 3 with the host's answer",
         [](kova_client_callback* h) {
             char* answer = h->callback(text("SD 'x'"), 0);
             // Handing the answer back properly leaves its reuse as the code-3 result as the
             // single fault.
             h->callback(answer, 5);
             return answer;
         },
         drive::command, "got an answer of the host's"},
        {"sends AS while alive",
         [](kova_client_callback* h) {
             // The destructor later sends its own AS, which is legitimate and must not add a
             // second breach.
             h->callback(text("AS"), 0);
             return nullptr;
         },
         drive::event, "expected AS only from the component's destruction"},
        {"sends an unknown code",
         [](kova_client_callback* h) {
             h->callback(text("x"), 3);
             return nullptr;
         },
         drive::event, "expected code 0 or 5 from the component, got code 3"},
    };
    for (const breach_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh host for each case keeps its breach count from carrying over.
        recording_host host;
        // Answers are set by command word, so "SD" also serves "SD 'x'". Without them the commands
        // would get null and the cases about keeping or returning an answer would have nothing to
        // work on.
        host.setAnswer("SD", std::string("12 3"));
        host.setAnswer("XI", std::string("alm_1"));
        host.setAnswer("TG", std::string("value=1"));
        host.setAnswer("PS", std::string("ok"));
        auto* component = new fake_component(&host, c.act);
        if (c.how == drive::event) {
            host.send(component, nullptr, 1);
        } else {
            host.command(component, "return=all");
        }
        host.destroy(component);
        // Exactly one: the fault must not be reported twice, and the ordinary destruction must add
        // nothing. It is fatal because the next line reads the first breach.
        ASSERT_EQ(host.breaches().size(), 1u);
        EXPECT_NE(host.breaches()[0].find(c.expected), std::string::npos) << host.breaches()[0];
    }
}

TEST(recording_host_breaches, DestructionWithoutAsAndCallsAfterIt) {
    recording_host host;
    // No action and no AS, so the missing AS is the only thing to report.
    host.destroy(new fake_component(&host, nullptr, false));
    ASSERT_EQ(host.breaches().size(), 1u);
    EXPECT_NE(host.breaches()[0].find("expected AS"), std::string::npos);

    // The test itself plays a component that calls too late; the breach must name both the code
    // and the command.
    host.callback(text("GS 1 2 1 0"), 0);
    ASSERT_EQ(host.breaches().size(), 2u);
    EXPECT_NE(host.breaches()[1].find("after its destruction returned, got code 0 'GS 1 2 1 0'"),
              std::string::npos)
        << host.breaches()[1];
}

TEST(recording_host_breaches, CallOutsideAHostCall) {
    recording_host host;
    // No component exists and the host is not calling one, so even an ordinary command is a
    // breach.
    host.callback(text("ET 1"), 0);
    ASSERT_EQ(host.breaches().size(), 1u);
    EXPECT_NE(host.breaches()[0].find("only inside a host call"), std::string::npos);
}

TEST(recording_host_breaches, CodeThreeAnswerChangedOrKept) {
    recording_host host;
    auto* component = new fake_component(&host, [](kova_client_callback*) {
        // Four bytes hold "abc" and its terminator; the fake frees them when the answer comes back
        // with code 5.
        char* answer = static_cast<char*>(std::malloc(4));
        std::memcpy(answer, "abc", 4);
        return answer;
    });
    char* changed = host.send(component, text("return=all"), 3);
    ASSERT_NE(changed, nullptr);
    // Alters the text while the driver holds it. The host must notice at release by comparing with
    // what it first received, since the breach quotes 'abc'.
    changed[0] = 'X';
    host.releaseResult(component, changed);
    ASSERT_EQ(host.breaches().size(), 1u);
    EXPECT_NE(host.breaches()[0].find("expected the code-3 answer 'abc' unchanged"),
              std::string::npos)
        << host.breaches()[0];

    host.send(component, text("return=all"), 3); // never handed back by the driver
    host.destroy(component);                     // hands it back, with a breach
    // Breaches accumulate: the changed answer gave the first, the kept one gives the second.
    ASSERT_EQ(host.breaches().size(), 2u);
    EXPECT_NE(host.breaches()[1].find("handed back before the component's destruction"),
              std::string::npos);
}

TEST(recording_host_answers, ExactTextWinsOverCommandWordAndEachAnswerIsFresh) {
    recording_host host;
    host.setAnswer("SD", std::string("1 2"));
    host.setAnswer("SD 'x'", std::string("3 4"));
    // An explicit null answer, which must win over the text set for the word SD.
    host.setAnswer("SD 'none'", std::nullopt);
    std::vector<host_record::kind> observed;
    host.observer = [&](const host_record& r) { observed.push_back(r.what); };

    struct read {
        const char* command;
        const char* answer; // null: a null answer
    };
    // "SD 'x'" matches its exact text, while "SD 'y'" falls back to the word SD. XI has nothing
    // set, and "SDX" must not match SD merely because it starts with it.
    const read reads[] = {{"SD 'x'", "3 4"},
                          {"SD 'y'", "1 2"},
                          {"SD 'none'", nullptr},
                          {"XI '1' 'alm_'", nullptr},
                          {"SDX", nullptr}};
    auto* component = new fake_component(&host, [&](kova_client_callback* h) {
        char* previous = nullptr;
        for (const read& r : reads) {
            char* answer = h->callback(text(r.command), 0);
            // EXPECT rather than ASSERT, because gtest's fatal macros need a function returning
            // void and this lambda returns a pointer.
            EXPECT_EQ(answer == nullptr, r.answer == nullptr) << r.command;
            if (answer != nullptr) {
                EXPECT_STREQ(answer, r.answer);
                // The previous answer was already handed back, so this also requires that its
                // address is not reused for the next one.
                EXPECT_NE(answer, previous);
                previous = answer;
                // Returned before the next command is sent, as the host would otherwise report it
                // as kept.
                h->callback(answer, 5);
            }
        }
        return static_cast<char*>(nullptr);
    });
    host.send(component, nullptr, 1);
    host.destroy(component);

    EXPECT_TRUE(host.breaches().empty());
    EXPECT_EQ(host.commands(), (std::vector<std::string>{"SD 'x'", "SD 'y'", "SD 'none'",
                                                         "XI '1' 'alm_'", "SDX", "AS"}));
    // Only the two non-null answers are handed back, in the order they were given.
    EXPECT_EQ(host.handBacks(), (std::vector<std::string>{"3 4", "1 2"}));
    // The observer must have been told of each record once, in order; equal sizes are required
    // before the loop indexes both lists.
    ASSERT_EQ(observed.size(), host.records().size());
    for (std::size_t i = 0; i < observed.size(); ++i) {
        EXPECT_EQ(observed[i], host.records()[i].what);
    }
}

} // namespace
