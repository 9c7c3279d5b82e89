// The helper's operations one at a time, with each of their allocations failing in turn: a
// command that cannot be built whole is not sent, the operation gives its no-answer result and
// says so through ranOutOfMemory(), and the dispatcher hands the host no broken answer.
#include "armed_host.h"
#include "debug_capture.h"
#include "test_component.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const longText = "a text too long to live inside the string object";
// A panel path that needs a heap block of its own.
const char* const longPath = "panels/of/the/studio/in/the/north/building/on/floor/two";

class out_of_memory_helper : public ::testing::Test {
protected:
    void SetUp() override { recreate(longPath); }
    void TearDown() override {
        failing_allocator::reset();
        host.destroy(component);
        EXPECT_EQ(host.breaches(), std::vector<std::string>{});
    }

    void recreate(const char* path) {
        if (component != nullptr) {
            host.destroy(component);
        }
        component = static_cast<test_component*>(host.create(make_test_component, path));
    }

    // Runs body as one host operation with the allocations it makes counted, allocation failing
    // failing (none for 0).
    template <class Body> void runFailing(unsigned long failing, Body body) {
        failing_allocator::reset(failing);
        host.beginOperation();
        {
            failing_allocator::armed_scope armed;
            body();
        }
        host.endOperation();
    }

    unarmed_host host;
    test_component* component = nullptr;
};

// textGet of name, its result in words.
std::function<std::string(test_component&)> textGetOf(const char* name) {
    return [name](test_component& c) {
        kova_string out("old");
        c.textGet(name, "1", "alm_first_control", out);
        return std::string(out.c_str()) + (out.failed() ? " (failed)" : "");
    };
}

TEST_F(out_of_memory_helper, EachOperationGivesItsNoAnswerResultWhenItRunsOutOfMemory) {
    host.setAnswer("PS", std::string("ok"));
    host.setAnswer("TG",
                   std::string("value=a value long enough for the heap, past the inline room"));
    host.setAnswer("SD", std::string("12 3"));
    host.setAnswer("XI", std::string("alm_first_control,alm_second_control"));
    struct operation_case {
        const char* name;
        std::function<std::string(test_component&)> run; // the result, in words
        const char* noAnswer;
    };
    const operation_case cases[] = {
        {"showPanel",
         [](test_component& c) {
             return std::to_string(c.showPanel("1", "a long panel file name.kova_ui", longText));
         },
         "0"},
        {"textSet",
         [](test_component& c) {
             c.textSet("a long property name", longText, "1", "alm_first_control");
             return std::string();
         },
         ""},
        {"textGet", textGetOf("value"), ""},
        {"textGet all", textGetOf("all"), ""},
        {"lookupDevice",
         [](test_component& c) {
             int device = 7;
             int index = 7;
             const bool found = c.lookupDevice("StA PCR House Lights", &device, &index);
             return std::to_string(found) + " " + std::to_string(device) + " " +
                    std::to_string(index);
         },
         "0 0 0"},
        {"listIds",
         [](test_component& c) {
             const kova_stringlist ids = c.listIds("1", "alm_");
             const failing_allocator::unarmed_scope testsOwn;
             return std::to_string(ids.count()) + " " + ids.toString(',').c_str();
         },
         "0 "},
    };
    for (const operation_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string clean;
        host.clearRecords();
        runFailing(0, [&] { clean = c.run(*component); });
        ASSERT_FALSE(component->ranOutOfMemory());
        const std::vector<std::string> cleanCommands = host.commands();
        ASSERT_EQ(cleanCommands.size(), 1u);
        const unsigned long allocations = failing_allocator::counted();
        ASSERT_GE(allocations, 1u);
        for (unsigned long k = 1; k <= allocations; ++k) {
            SCOPED_TRACE(k);
            std::string result;
            host.clearRecords();
            runFailing(k, [&] { result = c.run(*component); });
            ASSERT_EQ(failing_allocator::failed(), 1u);
            EXPECT_TRUE(component->ranOutOfMemory());
            EXPECT_EQ(result, c.noAnswer);
            // Either the whole command went out (and the answer was what could not be read),
            // or none.
            const std::vector<std::string> sent = host.commands();
            EXPECT_TRUE(sent.empty() || sent == cleanCommands) << sent.front();
        }
        // The next operation that has the memory it needs says so again.
        runFailing(0, [&] { EXPECT_EQ(c.run(*component), clean); });
        EXPECT_FALSE(component->ranOutOfMemory());
    }
}

TEST_F(out_of_memory_helper, APathThatCouldNotBeCopiedShowsNoPanel) {
    runFailing(1, [&] { recreate(longPath); });
    host.setAnswer("PS", std::string("ok"));
    host.clearRecords();
    bool shown = true;
    runFailing(0, [&] { shown = component->showPanel("1", "p1.kova_ui", ""); });
    EXPECT_FALSE(shown);
    EXPECT_TRUE(component->ranOutOfMemory());
    EXPECT_TRUE(host.commands().empty());
}

TEST_F(out_of_memory_helper, AnAlarmStateThatCouldNotBeCopiedTouchesNoControl) {
    host.setAnswer("XI", std::string("alm_1,alm_2"));
    kova_string state("2");
    runFailing(1, [&] { state = longText; }); // "2", marked failed
    ASSERT_TRUE(state.failed());
    host.clearRecords();
    runFailing(0, [&] { component->applyAlarmAction(state); });
    EXPECT_TRUE(host.commands().empty());
}

TEST_F(out_of_memory_helper, ADiagnosticIsWrittenWholeOrNotAtAll) {
    host.setAnswer("TG",
                   std::string("other=a value long enough for the heap, past the inline room"));
    const auto read = [&](unsigned long failing) {
        const debug_capture capture;
        runFailing(failing, [&] {
            kova_string out;
            component->textGet("value", "1", "a control with a long id", out);
        });
        return capture.text();
    };
    const std::string whole = read(0);
    ASSERT_NE(whole.find("other"), std::string::npos) << whole;
    const unsigned long allocations = failing_allocator::counted();
    for (unsigned long k = 1; k <= allocations; ++k) {
        SCOPED_TRACE(k);
        const std::string written = read(k);
        EXPECT_TRUE(written.empty() || written == whole) << written;
    }
}

TEST_F(out_of_memory_helper, AButtonWhoseIdCannotBeReadIsLeftAloneByTheAlarmActions) {
    component->setAlarmActions(true);
    host.setAnswer("XI", std::string("alm_1"));
    runFailing(1, [&] {
        host.button(component, "1", "a control id too long to fit inside the string object itself",
                    "");
    });
    EXPECT_EQ(failing_allocator::failed(), 1u);
    EXPECT_TRUE(component->calls.empty());
    EXPECT_TRUE(host.commands().empty());
}

TEST_F(out_of_memory_helper, ACommandTextThatCannotBeParsedReachesNoHook) {
    char* result = nullptr;
    runFailing(1, [&] { result = host.send(component, const_cast<char*>("myParam=value"), 3); });
    EXPECT_EQ(failing_allocator::failed(), 1u);
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(component->calls.empty()); // not a hook call with an empty command
}

TEST_F(out_of_memory_helper, AFailedHookAnswerReachesTheHostAsNull) {
    component->setCommandAnswer("short");
    runFailing(1, [&] { component->setCommandAnswer(longText); }); // "short", marked failed
    EXPECT_EQ(host.command(component, "return=x"), std::nullopt);
    ASSERT_EQ(component->calls.size(), 1u);
}

TEST_F(out_of_memory_helper, AnAnswerThatCannotBeKeptTrackOfIsNotHandedOut) {
    component->setCommandAnswer("answer");
    // The first answers fit the room inside the helper (a slot of its own and four of the
    // table's eight); the next one has to grow the table.
    std::vector<char*> held;
    for (int i = 0; i < 5; ++i) {
        held.push_back(host.send(component, const_cast<char*>("return=x"), 3));
        ASSERT_NE(held.back(), nullptr);
    }
    // Allocations of that call: the parsed copy, the answer, then the larger table.
    char* refused = reinterpret_cast<char*>(1);
    runFailing(3, [&] { refused = host.send(component, const_cast<char*>("return=x"), 3); });
    EXPECT_EQ(failing_allocator::failed(), 1u);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(failing_allocator::liveBlocks(), 0u); // the answer was freed, not handed out
    failing_allocator::reset();
    for (char* answer : held) {
        host.releaseResult(component, answer);
    }
}

} // namespace
