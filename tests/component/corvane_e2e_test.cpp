// The lights panel module, driven end to end as a host drives it: loaded as a module (dlopen,
// or LoadLibrary under Windows), created through its exported entry point and reached only
// through kova_client_callback.
#include "component_module.h"
#include "debug_capture.h"
#include "recording_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using strings = std::vector<std::string>;

// These texts serve twice: as the commands expected from the component and as keys that give one
// lookup its own answer. The short key "SD" answers all four at once.
const char* const pcrHouseLookup = "SD 'StA PCR House Lights'";
const char* const pcrProdLookup = "SD 'StA PCR Prod Lights'";
const char* const scrHouseLookup = "SD 'StA SCR House Lights'";
const char* const scrProdLookup = "SD 'StA SCR Prod Lights'";

// Where the module under test is: named by the build natively, beside the test program (as a
// host deploys it) under Windows.
std::string modulePath() {
#if defined(KOVA_COMPONENT_PATH)
    return KOVA_COMPONENT_PATH;
#else
    return kova_beside_executable(kova_component_module_name());
#endif
}

// The module's entry point, looked up once by name as a host does.
load_kova_client_script_fn entryPoint() {
    // A static initialised by a lambda runs once per process, so a failed load is remembered as
    // null and is not tried again by later tests.
    static const load_kova_client_script_fn factory = [] {
        std::string error;
        const load_kova_client_script_fn found = kova_load_component_module(modulePath(), error);
        if (found == nullptr) {
            // A non-fatal failure, because the ASSERT macros return without a value and this
            // lambda must return one. It is reported once; later tests stop at the null check in
            // SetUp.
            ADD_FAILURE() << error;
        }
        return found;
    }();
    return factory;
}

void* timerData(int id) {
    // The id travels in the pointer value itself, not in memory it points at. Going through
    // intptr_t widens it to pointer size with its sign kept, so -3 arrives as -3.
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
}

// Googletest builds a new fixture for each test, so answers, records and breaches start afresh
// while the loaded module is shared by them all. A test ends the components it created before its
// body returns, since TearDown then judges what the host saw.
class CorvaneTest : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test calls through a null
    // entry point. TearDown still runs.
    void SetUp() override { ASSERT_NE(entryPoint(), nullptr); }
    void TearDown() override { EXPECT_EQ(host.breaches(), strings{}); }

    // Creates a component and forgets what its construction sent.
    kova_client_callback* createQuietly(const char* path = "panels") {
        kova_client_callback* component = host.create(entryPoint(), path);
        // EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT. A
        // test that goes on with a null component has already been marked as failed.
        EXPECT_NE(component, nullptr);
        host.clearRecords();
        return component;
    }

    // What one button press sends.
    strings press(kova_client_callback* component, const char* panel, const char* id,
                  const char* message = "") {
        // Clearing first means the returned commands come from this press alone. It also drops
        // whatever was recorded before, so read earlier records before calling this.
        host.clearRecords();
        host.button(component, panel, id, message);
        return host.commands();
    }

    recording_host host;
};

TEST_F(CorvaneTest, CreationLooksUpTheFourCircuitsThenShowsPanelOne) {
    host.setAnswer("SD", "12 3");
    host.setAnswer("PS", "shown");
    kova_client_callback* component = host.create(entryPoint(), "panels");
    ASSERT_NE(component, nullptr);

    // Commands and hand-backs in the order they happened: each lookup's answer goes back before
    // the next command, the panel's answer never does.
    strings exchanges;
    // The two kinds are merged into one list because their relative order is what is being tested;
    // separate lists of commands and hand-backs could not show that an answer went back before the
    // next lookup.
    for (const host_record& r : host.records()) {
        if (r.what == host_record::kind::command) {
            exchanges.push_back("send " + r.text);
        } else if (r.what == host_record::kind::hand_back) {
            exchanges.push_back("back " + r.text);
        }
    }
    EXPECT_EQ(exchanges, (strings{
                             std::string("send ") + pcrHouseLookup,
                             "back 12 3",
                             std::string("send ") + pcrProdLookup,
                             "back 12 3",
                             std::string("send ") + scrHouseLookup,
                             "back 12 3",
                             std::string("send ") + scrProdLookup,
                             "back 12 3",
                             "send PS '1' 'panels/p1.kova_ui'",
                         }));

    // Shows that the answer was parsed as well as returned: "12 3" gives device 12 and index 3,
    // and SW1 adds the 1.
    EXPECT_EQ(press(component, "1", "SW1"), strings{"GS 12 3 1 0"});
    host.destroy(component);
}

// The slash is added whenever the path is not empty, without looking at its last character. So
// "panels/" gives two slashes, and an empty path gives the bare file name.
TEST_F(CorvaneTest, PanelFileFollowsThePathAndOneSlash) {
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"", "PS '1' 'p1.kova_ui'"},
        {"panels", "PS '1' 'panels/p1.kova_ui'"},
        {"panels/", "PS '1' 'panels//p1.kova_ui'"},
        {"studio a/panels", "PS '1' 'studio a/panels/p1.kova_ui'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Needed from the second round on: destroying the previous component sent AS, which would
        // make the count below 6 instead of 5.
        host.clearRecords();
        kova_client_callback* component = host.create(entryPoint(), c.path);
        ASSERT_NE(component, nullptr);
        const strings sent = host.commands();
        // Four lookups and one panel command. This must be an ASSERT, because calling back() on an
        // empty vector is undefined.
        ASSERT_EQ(sent.size(), 5u);
        EXPECT_EQ(sent.back(), c.shown);
        host.destroy(component);
    }
}

TEST_F(CorvaneTest, EachButtonSwitchesItsCircuitOnTheLastLookedUpDevice) {
    host.setAnswer(pcrHouseLookup, "12 1");
    host.setAnswer(pcrProdLookup, "12 2");
    host.setAnswer(scrHouseLookup, "12 3");
    // Only this answer names device 7. The device is shared by all four circuits and each lookup
    // overwrites it, so every button is expected to use 7, while each circuit keeps the index from
    // its own answer.
    host.setAnswer(scrProdLookup, "7 4");
    kova_client_callback* component = createQuietly();

    // Button n belongs to circuit (n + 1) / 2, and odd buttons send 1 where even ones send 0. SW5
    // is circuit 3 with index 3, hence "GS 7 3 1 0"; SW6 is the same circuit with 0.
    const struct {
        const char* id;
        const char* message;
        const char* sent;
    } cases[] = {
        {"SW1", "", "GS 7 1 1 0"},
        {"SW2", "", "GS 7 1 0 0"},
        {"SW3", "", "GS 7 2 1 0"},
        {"SW4", "", "GS 7 2 0 0"},
        {"SW5", "", "GS 7 3 1 0"},
        {"SW6", "", "GS 7 3 0 0"},
        {"SW7", "", "GS 7 4 1 0"},
        {"SW8", "", "GS 7 4 0 0"},
        // The button's message plays no part.
        {"SW1", "state=off", "GS 7 1 1 0"},
        {"SW2", "alarm=1", "GS 7 1 0 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.message);
        EXPECT_EQ(press(component, "1", c.id, c.message), strings{c.sent});
    }
    host.destroy(component);
}

TEST_F(CorvaneTest, OtherButtonsAndPanelsSendNothing) {
    host.setAnswer("SD", "12 3");
    kova_client_callback* component = createQuietly();

    // Each row breaks one condition: a number outside 1 to 8, no number, a minus sign, a wrong or
    // late prefix, or a panel other than 1. SW12 guards against reading just the first digit and
    // taking it for SW1.
    const struct {
        const char* panel;
        const char* id;
    } cases[] = {
        {"1", "SW0"}, {"1", "SW9"},  {"1", "SW12"}, {"1", "SW"},  {"1", "SW-1"},
        {"1", "B3"},  {"1", "XSW3"}, {"1", ""},     {"2", "SW3"}, {"", "SW3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.panel) + " " + c.id);
        EXPECT_EQ(press(component, c.panel, c.id), strings{});
    }
    host.destroy(component);
}

TEST_F(CorvaneTest, UnansweredLookupsLeaveZero) {
    // Nothing answered: every circuit is index 0 on device 0.
    kova_client_callback* silent = createQuietly();
    EXPECT_EQ(press(silent, "1", "SW1"), strings{"GS 0 0 1 0"});
    EXPECT_EQ(press(silent, "1", "SW8"), strings{"GS 0 0 0 0"});
    host.destroy(silent);

    // Only the last lookup unanswered: it clears the device the others found.
    host.setAnswer(pcrHouseLookup, "12 1");
    host.setAnswer(pcrProdLookup, "12 2");
    host.setAnswer(scrHouseLookup, "12 3");
    kova_client_callback* component = createQuietly();
    // The index survives because it belongs to its own circuit: SW3 still has the 2 from "12 2",
    // and just the shared device has gone to 0. SW7 below has lost both.
    EXPECT_EQ(press(component, "1", "SW3"), strings{"GS 0 2 1 0"});
    EXPECT_EQ(press(component, "1", "SW7"), strings{"GS 0 0 1 0"});
    host.destroy(component);
}

TEST_F(CorvaneTest, TimerTicksEndTheirTimer) {
    kova_client_callback* component = createQuietly();
    // The limits check the number formatting. INT_MIN is the hard one, since its magnitude,
    // 2147483648, does not fit in an int and cannot be found by plain negation.
    const struct {
        int id;
        const char* sent;
    } cases[] = {
        {5, "ET 5"},
        {-3, "ET -3"},
        {INT_MAX, "ET 2147483647"},
        {INT_MIN, "ET -2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        host.clearRecords();
        host.timer(component, c.id);
        EXPECT_EQ(host.commands(), strings{c.sent});
    }
    host.destroy(component);
}

TEST_F(CorvaneTest, OtherCodesAnswerNullAndSendNothing) {
    kova_client_callback* component = createQuietly();
    // 1, 6 and 7 reach hooks the lights component leaves empty; 5 with null frees nothing; the
    // rest are not codes at all.
    for (int code : {1, 6, 7, 5, 0, 8, -1, 1000}) {
        SCOPED_TRACE(code);
        // 0x1234 is not the address of any object here, so a code that tried to read its data
        // would most likely crash. Codes 2, 3 and 4 are left out because they carry buttons,
        // commands and timers.
        void* data = code == 5 ? nullptr : timerData(0x1234);
        EXPECT_EQ(host.send(component, data, code), nullptr);
        EXPECT_EQ(host.commands(), strings{});
    }
    host.destroy(component);
}

TEST_F(CorvaneTest, PropertyCommands) {
    kova_client_callback* component = createQuietly();

    // One component taken through a script: each command text and the answer the host gets.
    const struct {
        const char* text;
        // No value means the component gave no answer, which differs from an answer with an empty
        // value such as "myParam=".
        std::optional<std::string> answer;
    } script[] = {
        {"return=all", "myParam="}, // an empty parameter, one item and no line feed
        {"return=myParam", "myParam="},
        {"return=instance", std::nullopt},
        {"return", std::nullopt},
        {"return=all ", std::nullopt}, // nothing is trimmed
        {"myParam=x", std::nullopt},
        {"return=all", "myParam=x"},
        {"return=myParam", "myParam=x"},
        {"return.sub=all", "myParam=x"},
        {"instance=A", std::nullopt},
        {"instance=A", std::nullopt},
        {"return=all", "myParam=x"}, // instance is a property of its own
        {"colour=red", std::nullopt},
        {"return=all", "myParam=x"},
        {"myParam.sub=v", std::nullopt}, // sub-fields are not looked at
        {"return=myParam", "myParam=v"},
        {"myParam=a=b.c", std::nullopt},
        {"return=myParam", "myParam=a=b.c"},
        // Markers in the parameter go through as they are, in both answers.
        {"myParam=%1%2 %9", std::nullopt},
        {"return=all", "myParam=%1%2 %9"},
        {"return=myParam", "myParam=%1%2 %9"},
        {"myParam", std::nullopt}, // no '=': an empty value, which clears the parameter
        {"return=all", "myParam="},
        {"myParam=y", std::nullopt},
        {"myParam=", std::nullopt},
        {"return=myParam", "myParam="},
        {"_events", "notify=*"},
        {"_events=x", "notify=*"},
        {"_commands", "myParam=[value]"},
        {"", std::nullopt},
    };
    // The rows share one component, so each depends on those above it; adding or moving one can
    // change later answers. A command splits at its first '=', and a '.' cuts only the name:
    // "myParam=a=b.c" stores "a=b.c", while "myParam.sub=v" stores "v" in myParam.
    for (const auto& step : script) {
        SCOPED_TRACE(step.text);
        host.clearRecords();
        EXPECT_EQ(host.command(component, step.text), step.answer);
        // Properties are answered through the return value alone, so no row may send the host a
        // command.
        EXPECT_EQ(host.commands(), strings{});
    }

    // A null text is an empty command.
    EXPECT_EQ(host.send(component, nullptr, 3), nullptr);
    host.destroy(component);
}

TEST_F(CorvaneTest, ComponentsKeepTheirOwnState) {
    // A second host gives the second component its own answers and records, so state shared inside
    // the module would show up as the wrong device, index or parameter.
    recording_host otherHost;
    host.setAnswer("SD", "1 1");
    otherHost.setAnswer("SD", "2 2");
    kova_client_callback* first = createQuietly();
    kova_client_callback* second = otherHost.create(entryPoint(), "other");
    ASSERT_NE(second, nullptr);
    otherHost.clearRecords();

    host.command(first, "myParam=first");
    EXPECT_EQ(otherHost.command(second, "return=all"), "myParam=");
    EXPECT_EQ(press(first, "1", "SW1"), strings{"GS 1 1 1 0"});
    otherHost.button(second, "1", "SW1", "");
    EXPECT_EQ(otherHost.commands(), strings{"GS 2 2 1 0"});

    otherHost.destroy(second);
    // TearDown checks the fixture's host only, so this one is checked by hand, after its component
    // is gone.
    EXPECT_EQ(otherHost.breaches(), strings{});
    // Asked after the other component was destroyed, to show that its end did not disturb this
    // one.
    EXPECT_EQ(host.command(first, "return=all"), "myParam=first");
    host.destroy(first);
}

TEST_F(CorvaneTest, DestructionAnnouncesCloseOnly) {
    host.setAnswer("SD", "12 3");
    host.setAnswer("AS", "bye"); // never handed back
    kova_client_callback* component = createQuietly();
    host.command(component, "myParam=x");
    host.command(component, "instance=A");
    host.clearRecords();
    host.destroy(component);
    // The properties set above add no traffic of their own at the end.
    EXPECT_EQ(host.commands(), strings{"AS"});
    EXPECT_EQ(host.handBacks(), strings{});
}

TEST_F(CorvaneTest, HostCallsWhileItAnswersAsAreIgnored) {
    host.setAnswer("SD", "12 3");
    kova_client_callback* component = createQuietly();
    char query[] = "return=myParam";
    char* held = component->callback(query, 3); // raw: the host hands it back during AS
    ASSERT_NE(held, nullptr);
    const parsedMessage message("");
    // The record holds a pointer to message, so message must outlive it. The local name hides the
    // fixture's press(), which is not usable in the rest of this test.
    buttonRecord press{nullptr, nullptr, "1", "SW1", &message};
    std::vector<char*> results;
    // The lambda captures by reference and runs inside host.destroy() below, while all these
    // locals are still alive.
    host.onCommand = [&](const std::string& text) {
        // Filtering on AS also ends any recursion: a GS or ET sent by the calls below would come
        // back into this function and return at once, leaving its trace in the recorded commands.
        if (text != "AS") {
            return;
        }
        int marker = 0;
        results.push_back(component->callback(&marker, 1));
        results.push_back(component->callback(&press, 2));
        results.push_back(component->callback(query, 3));
        results.push_back(component->callback(timerData(5), 4));
        results.push_back(component->callback(&marker, 6));
        results.push_back(component->callback(&marker, 7));
        results.push_back(component->callback(held, 5));
    };
    host.destroy(component);
    // The size matters as much as the nulls: seven results prove that the calls were made, and
    // that they were made for a single AS.
    EXPECT_EQ(results, std::vector<char*>(7, nullptr));
    EXPECT_EQ(host.commands(), strings{"AS"}); // no GS from the button, no ET from the timer
}

TEST_F(CorvaneTest, StrayHandBacksAreIgnored) {
    kova_client_callback* component = createQuietly();
    char query[] = "return=myParam";
    // Called directly rather than through the recording host, so that the test keeps the raw
    // pointer and decides when it goes back.
    char* answer = component->callback(query, 3);
    ASSERT_NE(answer, nullptr);
    char onTheStack[] = "myParam=";
    const debug_capture capture;
    // Two of these hold the same text as the real answer and the third points inside it, so an
    // answer has to be recognised by its exact address, not by its content.
    for (void* stray : {static_cast<void*>(const_cast<char*>("myParam=")),
                        static_cast<void*>(onTheStack), static_cast<void*>(answer + 1)}) {
        EXPECT_EQ(component->callback(stray, 5), nullptr);
    }
    // The strays must not have freed or changed the answer that is still out.
    EXPECT_STREQ(answer, "myParam=");
    EXPECT_EQ(component->callback(answer, 5), nullptr);
    EXPECT_EQ(component->callback(answer, 5), nullptr); // handed back twice
    const std::string written = capture.text();
    // Three strays from the loop plus the second hand-back make 4. The proper hand-back also
    // returns null, so the missing line is what tells it apart from a stray.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 4) << written; // one per stray
    host.destroy(component);
}

TEST_F(CorvaneTest, AHostThatWritesIntoEveryTextStillGetsEachCommandWhole) {
    host.writesIntoTexts = true;
    host.setAnswer("SD", "12 3");
    kova_client_callback* component = host.create(entryPoint(), "panels");
    ASSERT_NE(component, nullptr);
    host.button(component, "1", "SW1", "");
    host.timer(component, 5);
    host.destroy(component);
    // Read after destruction so that AS is included. Each text must be complete even though the
    // host has written into the ones before it, so no command may rely on a buffer the host was
    // given earlier.
    EXPECT_EQ(host.commands(),
              (strings{pcrHouseLookup, pcrProdLookup, scrHouseLookup, scrProdLookup,
                       "PS '1' 'panels/p1.kova_ui'", "GS 12 3 1 0", "ET 5", "AS"}));
}

TEST_F(CorvaneTest, WithoutAHostEverythingIsQuiet) {
    // The entry point is called directly with a null host, so the recording host takes no part and
    // the callback's return values are all there is to check.
    kova_client_callback* component = entryPoint()(nullptr, "panels");
    ASSERT_NE(component, nullptr);

    parsedMessage message("");
    // Three buttons that would switch a circuit and one that is ignored; without a host they look
    // the same from outside.
    for (const char* id : {"SW1", "SW4", "SW8", "SW9"}) {
        buttonRecord record{nullptr, nullptr, "1", id, &message};
        EXPECT_EQ(component->callback(&record, 2), nullptr);
    }
    EXPECT_EQ(component->callback(timerData(5), 4), nullptr);
    for (int code : {1, 6, 7, 8}) {
        EXPECT_EQ(component->callback(nullptr, code), nullptr);
    }

    // Properties still work; their answers still come back for freeing.
    char text[] = "myParam=quiet";
    EXPECT_EQ(component->callback(text, 3), nullptr);
    char query[] = "return=myParam";
    char* answer = component->callback(query, 3);
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "myParam=quiet");
    EXPECT_EQ(component->callback(answer, 5), nullptr);

    // No host owns this component, so the test deletes it itself, after handing its answer back.
    delete component;
}

} // namespace
