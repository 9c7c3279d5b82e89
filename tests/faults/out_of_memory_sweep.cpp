// Running out of memory at every point of a whole session.
//
// A session is played once with every allocation succeeding, then again for each K with the
// K-th allocation failing (and, in a second pass, every allocation from the K-th on). Only the
// component's own allocations count: those of the string library, of the helper and of the
// component, made while the host has called into the component and not while the host's code
// runs. For every K the host sees no breach of the interface's rules, receives no command and
// no code-3 answer (other than null) that the run without failures did not give, and the
// component leaves no block behind. A property set that ran out of memory leaves the property
// as it was, so a later read may give an earlier answer of that run, but never a broken one.
#include "armed_host.h"
#include "component_module.h"
#include "debug_capture.h"
#include "test_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

load_kova_client_script_fn corvaneFactory() {
    std::string error;
    const load_kova_client_script_fn factory =
        kova_load_component_module(KOVA_COMPONENT_PATH, error);
    EXPECT_NE(factory, nullptr) << error;
    return factory;
}

// The helper's component with the alarm actions on, made the way the module makes Corvane.
kova_client_callback* makeAlarmComponent(kova_client_callback* host, const char* path) {
    test_component* component = new (std::nothrow) test_component(host, path);
    if (component != nullptr) {
        component->setAlarmActions(true);
        component->setCommandAnswer("answer=a text long enough to need a heap block");
    }
    return component;
}

// One step of a session. A code-3 step gives the host's result, the others nothing.
using step = std::function<std::optional<std::string>(recording_host&, kova_client_callback*)>;

step button(const char* panel, const char* id, const char* message = "") {
    return [=](recording_host& host, kova_client_callback* component) {
        host.button(component, panel, id, message);
        return std::optional<std::string>();
    };
}

step command(const char* text) {
    return [=](recording_host& host, kova_client_callback* component) {
        return host.command(component, text);
    };
}

step timer(int id) {
    return [=](recording_host& host, kova_client_callback* component) {
        host.timer(component, id);
        return std::optional<std::string>();
    };
}

struct session {
    const char* name;
    load_kova_client_script_fn factory;
    const char* path;
    std::vector<std::pair<std::string, std::string>> answers;
    std::vector<step> steps;
};

struct outcome {
    std::vector<std::string> commands;
    std::vector<std::string> results; // the code-3 answers that were not null, in order
    std::vector<std::string> breaches;
    bool created = false;
};

outcome play(const session& s) {
    outcome out;
    unarmed_host host;
    for (const auto& answer : s.answers) {
        host.setAnswer(answer.first, answer.second);
    }
    innerFactory() = s.factory;
    kova_client_callback* component = host.create(armedFactory, s.path);
    out.created = component != nullptr;
    for (const step& each : s.steps) {
        // Without a component the host has nothing to drive.
        const std::optional<std::string> result =
            component != nullptr ? each(host, component) : std::nullopt;
        if (result) {
            out.results.push_back(*result);
        }
    }
    host.destroy(component);
    out.commands = host.commands();
    out.breaches = host.breaches();
    return out;
}

void sweep(const session& s) {
    const debug_capture quiet; // the diagnostics of failed reads are not the test's output

    failing_allocator::reset();
    const outcome clean = play(s);
    const unsigned long allocations = failing_allocator::counted();
    ASSERT_TRUE(clean.created);
    ASSERT_EQ(clean.breaches, std::vector<std::string>{});
    ASSERT_EQ(failing_allocator::liveBlocks(), 0u);
    // A sweep over a session that needs hardly any memory would prove little.
    ASSERT_GE(allocations, 30u) << s.name;
    const std::set<std::string> cleanCommands(clean.commands.begin(), clean.commands.end());
    const std::set<std::string> cleanResults(clean.results.begin(), clean.results.end());

    for (const bool onward : {false, true}) {
        for (unsigned long k = 1; k <= allocations; ++k) {
            SCOPED_TRACE(std::string(s.name) +
                         (onward ? ": every allocation from " : ": allocation ") +
                         std::to_string(k) + " of " + std::to_string(allocations) + " failing");
            failing_allocator::reset(k, onward);
            const outcome faulty = play(s);
            ASSERT_GE(failing_allocator::failed(), 1u);
            EXPECT_EQ(faulty.breaches, std::vector<std::string>{});
            for (const std::string& sent : faulty.commands) {
                EXPECT_EQ(cleanCommands.count(sent), 1u) << "sent " << sent;
            }
            for (const std::string& result : faulty.results) {
                EXPECT_EQ(cleanResults.count(result), 1u) << "answered " << result;
            }
            EXPECT_EQ(failing_allocator::liveBlocks(), 0u) << "blocks left behind";
            if (::testing::Test::HasFailure()) {
                failing_allocator::reset();
                return; // the first K that shows a fault says enough
            }
        }
    }
    failing_allocator::reset();
}

TEST(out_of_memory, CorvaneSessionSendsOnlyWholeCommands) {
    const session s{
        "Corvane",
        corvaneFactory(),
        "panels/of/the/studio",
        {{"SD 'StA PCR House Lights'", "12 1"},
         {"SD 'StA PCR Prod Lights'", "12 2"},
         {"SD 'StA SCR House Lights'", "12 3"},
         {"SD 'StA SCR Prod Lights'", "12 4"},
         {"PS", "ok"}},
        {button("1", "SW1"),
         button("1", "SW2"),
         button("1", "SW3"),
         button("1", "SW4"),
         button("1", "SW5"),
         button("1", "SW6"),
         button("1", "SW7"),
         button("1", "SW8"),
         button("1", "SW3 of a long control id", "press.now=a long message value"),
         command("return=myParam"),
         command("return=all"),
         command("myParam=a parameter value long enough for the heap"),
         command("return=myParam"),
         command("return=all"),
         command("instance=studio A production control room"),
         command("return=instance"),
         command("_events"),
         command("_commands"),
         command("a.command.with.sub.fields.long=enough to need the heap"),
         timer(5),
         command("myParam=short"),
         command("return=myParam"),
         button("1", "SW7")},
    };
    ASSERT_NE(s.factory, nullptr);
    sweep(s);
}

TEST(out_of_memory, APropertySetThatRunsOutOfMemoryLeavesThePropertyAsItWas) {
    const load_kova_client_script_fn factory = corvaneFactory();
    ASSERT_NE(factory, nullptr);
    innerFactory() = factory;
    const char* const first = "myParam=the first value, long enough for the heap";
    const char* const second = "myParam=the second value, long enough for the heap";
    const debug_capture quiet;
    for (unsigned long k = 1;; ++k) {
        SCOPED_TRACE(k);
        unarmed_host host;
        kova_client_callback* component = host.create(armedFactory, "");
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(host.command(component, first), std::nullopt);
        failing_allocator::reset(k);
        EXPECT_EQ(host.command(component, second), std::nullopt);
        const bool failed = failing_allocator::failed() != 0;
        failing_allocator::reset();
        const std::optional<std::string> read = host.command(component, "return=myParam");
        host.destroy(component);
        EXPECT_EQ(host.breaches(), std::vector<std::string>{});
        if (!failed) {
            EXPECT_EQ(read, std::optional<std::string>(second));
            break; // k has passed the allocations the set makes
        }
        EXPECT_EQ(read, std::optional<std::string>(first));
    }
}

TEST(out_of_memory, AlarmActionsSendOnlyWholeCommands) {
    const session s{
        "alarm actions",
        makeAlarmComponent,
        "panels",
        {{"XI", "alm_first_control,alm_second_control,alm_third_control_of_panel_one"},
         {"TG '1' 'alm_first_control' 'value'", "value=1"},
         {"TG '1' 'alm_second_control' 'value'", "value=3"},
         {"TG '1' 'alm_third_control_of_panel_one' 'value'", "other=1 and a long remainder"}},
        {button("1", "AckAll"), button("2", "ActionAll", "alarm=2"),
         button("1", "ActionAll", "alarm=ack"), button("1", "ActionAll", "alarm=a long state"),
         command("return=answer"), button("1", "AckAll")},
    };
    sweep(s);
}

} // namespace
