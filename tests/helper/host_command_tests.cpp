// The host commands: the exact texts sent, the reading of the answers, and which answers go
// back to the host.
#include "debug_capture.h"
#include "test_component.h"

#include <climits>
#include <functional>
#include <optional>

namespace {

using host_command_tests = helper_fixture;
using operation = std::function<void(test_component&)>;

// Pins the exact text of each command, since the host reads nothing else. Each case runs on a
// component made with its own path, because the path is given at construction.
TEST_F(host_command_tests, CommandTexts) {
    struct text_case {
        const char* path;
        operation op;
        const char* text;
    };
    // A non-empty path is joined with one slash, even after a slash of its own, and an empty one
    // adds none. The last showPanel argument appears only when it is not empty. GS puts both
    // numbers before both flags, so switchOutput(7, true, 2, false) becomes "GS 7 2 1 0".
    const text_case cases[] = {
        {"", [](test_component& c) { c.showPanel("1", "p1.kova_ui", ""); }, "PS '1' 'p1.kova_ui'"},
        {"panels", [](test_component& c) { c.showPanel("1", "p1.kova_ui", ""); },
         "PS '1' 'panels/p1.kova_ui'"},
        {"panels/", [](test_component& c) { c.showPanel("1", "p1.kova_ui", ""); },
         "PS '1' 'panels//p1.kova_ui'"},
        {"panels", [](test_component& c) { c.showPanel("2", "p.kova_ui", "x y"); },
         "PS '2' 'panels/p.kova_ui' 'x y'"},
        {"", [](test_component& c) { c.textSet("alarm", "ack", "1", "alm_1"); },
         "TP 'alarm=ack' '1' 'alm_1'"},
        {"", [](test_component& c) { c.textSet("alarm", "", "1", "alm_1"); },
         "TP 'alarm=' '1' 'alm_1'"},
        // Arguments go in unchanged: quotes and markers included.
        {"", [](test_component& c) { c.textSet("it's", "%1", "%2", "c"); },
         "TP 'it's=%1' '%2' 'c'"},
        {"",
         [](test_component& c) {
             // The text is not looked at here, but textGet needs a string to write to.
             kova_string out;
             c.textGet("value", "1", "alm_2", out);
         },
         "TG '1' 'alm_2' 'value'"},
        {"", [](test_component& c) { c.lookupDevice("StA PCR House Lights", nullptr, nullptr); },
         "SD 'StA PCR House Lights'"},
        {"", [](test_component& c) { c.lookupDevice("50%1", nullptr, nullptr); }, "SD '50%1'"},
        {"", [](test_component& c) { c.listIds("1", "alm_"); }, "XI '1' 'alm_'"},
        {"", [](test_component& c) { c.listIds("%2", "x"); }, "XI '%2' 'x'"},
        {"", [](test_component& c) { c.switchOutput(7, true, 2, false); }, "GS 7 2 1 0"},
        {"", [](test_component& c) { c.switchOutput(0, false, 0, true); }, "GS 0 0 0 1"},
        {"", [](test_component& c) { c.switchOutput(-1, true, 12, true); }, "GS -1 12 1 1"},
        // The longest GS text: 30 characters.
        {"", [](test_component& c) { c.switchOutput(INT_MIN, true, INT_MIN, true); },
         "GS -2147483648 -2147483648 1 1"},
        {"", [](test_component& c) { c.switchOutput(INT_MAX, false, INT_MAX, false); },
         "GS 2147483647 2147483647 0 0"},
        {"", [](test_component& c) { c.endTimer(5); }, "ET 5"},
        {"", [](test_component& c) { c.endTimer(INT_MIN); }, "ET -2147483648"},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.text);
        recreate(c.path);
        // The expected list has exactly one element, so an operation that sent a second command
        // would fail as well as one with a wrong text.
        EXPECT_EQ(run([&] { c.op(*component); }), std::vector<std::string>{c.text});
    }
}

// Handing an answer back is tied to reading its text. These four operations do not read it, so the
// host must get no code 5 for them, even though showPanel looks at whether there was an answer.
TEST_F(host_command_tests, AnswersToCommandsThatReadNothingStayWithTheHost) {
    // The recording host reports any of these answers handed back.
    host.setAnswer("PS", std::string("ok"));
    host.setAnswer("TP", std::string("ok"));
    host.setAnswer("GS", std::string("ok"));
    host.setAnswer("ET", std::string("ok"));
    run([&] {
        component->showPanel("1", "p1.kova_ui", "");
        component->textSet("a", "b", "1", "c");
        component->switchOutput(1, true, 2, false);
        component->endTimer(3);
    });
    EXPECT_TRUE(host.handBacks().empty());
}

// Only null counts as failure. An empty answer is still an answer and gives true, so the result
// must not be taken from the text's length.
TEST_F(host_command_tests, ShowPanelResult) {
    struct answer_case {
        std::optional<std::string> answer;
        bool result;
    };
    const answer_case cases[] = {
        {std::nullopt, false}, {std::string(""), true}, {std::string("shown"), true}};
    for (const answer_case& c : cases) {
        SCOPED_TRACE(c.answer.value_or("(null)"));
        host.setAnswer("PS", c.answer);
        // Starts as the opposite of the expected result, so that a value left unassigned cannot
        // pass.
        bool shown = !c.result;
        run([&] { shown = component->showPanel("1", "p1.kova_ui", ""); });
        EXPECT_EQ(shown, c.result);
    }
}

// Device and index are tokens 0 and 1 of the answer, each read as a leading number. A missing or
// non-numeric token gives 0 and a number out of range stops at the limits of int, while the result
// depends only on whether an answer came.
TEST_F(host_command_tests, LookupDeviceReadsDeviceAndIndex) {
    struct lookup_case {
        std::optional<std::string> answer;
        bool result;
        int device;
        int index;
    };
    // With "'12' '3'" the split yields an empty token before 12, so the device becomes 0, the
    // index 12, and the 3 is not used. "12abc" reads as 12, and "42" has no second token, so its
    // index is 0.
    const lookup_case cases[] = {
        {std::string("12 3"), true, 12, 3},
        {std::string("'12' '3'"), true, 0, 12}, // a leading quote leaves token 0 empty
        {std::string(" 12 3"), true, 0, 12},
        {std::string("12abc 7"), true, 12, 7},
        {std::string("-1 5"), true, -1, 5},
        {std::string("42"), true, 42, 0},
        {std::string(""), true, 0, 0},
        {std::string("99999999999 -99999999999"), true, INT_MAX, INT_MIN},
        {std::nullopt, false, 0, 0},
    };
    for (const lookup_case& c : cases) {
        SCOPED_TRACE(c.answer.value_or("(null)"));
        host.setAnswer("SD", c.answer);
        // The outputs start at 77, which no case expects. The null case therefore shows that both
        // are set to 0 on failure rather than left alone.
        int device = 77;
        int index = 77;
        bool found = !c.result;
        run([&] { found = component->lookupDevice("lights", &device, &index); });
        EXPECT_EQ(found, c.result);
        EXPECT_EQ(device, c.device);
        EXPECT_EQ(index, c.index);
        // Handed back exactly when there was an answer (the host checks it is the same pointer).
        EXPECT_EQ(host.handBacks(),
                  c.answer ? std::vector<std::string>{*c.answer} : std::vector<std::string>{});
    }
}

// Each output pointer may be null on its own. The lookup is still sent, its result still holds and
// the answer is still handed back.
TEST_F(host_command_tests, LookupDeviceWithoutOutputs) {
    host.setAnswer("SD", std::string("12 3"));
    bool found = false;
    EXPECT_EQ(run([&] { found = component->lookupDevice("lights", nullptr, nullptr); }),
              std::vector<std::string>{"SD 'lights'"});
    EXPECT_TRUE(found);
    EXPECT_EQ(host.handBacks(), std::vector<std::string>{"12 3"});

    // With the device left out, the index must still come from the second token, giving 3 and not
    // 12.
    int index = 77;
    run([&] { component->lookupDevice("lights", nullptr, &index); });
    EXPECT_EQ(index, 3);
}

// The name "all" returns the whole answer. Another name returns what follows the first '=', so
// "value=a=b" gives "a=b", and only if the part before it matches exactly, upper and lower case
// included. A mismatch leaves the output empty and writes one diagnostic.
TEST_F(host_command_tests, TextGetReadsTheRequestedValue) {
    const char* mismatch = "textGet: value returned \"%1\" was not the value requested \"%2\" "
                           "(value returned was \"%3\" from control \"alm_1\", on panel \"1\")";
    // Builds the expected diagnostic by replacing the markers in turn, independently of
    // debugMessage. Each search starts at the beginning of the text, so the strings passed in must
    // not hold a marker themselves: a "%3" in the first would be taken for the third marker.
    auto diagnostic = [&](const std::string& returned, const std::string& requested,
                          const std::string& whole) {
        std::string text = mismatch;
        text.replace(text.find("%1"), 2, returned);
        text.replace(text.find("%2"), 2, requested);
        text.replace(text.find("%3"), 2, whole);
        return text;
    };
    struct read_case {
        const char* name;
        std::optional<std::string> answer;
        const char* out;
        std::string diagnostic;
    };
    // An answer without '=' counts as a name with no value, so "3" is reported as the returned
    // name. An empty answer to "value" is a mismatch and is reported, but a null one is silent, as
    // is an empty one to "all".
    const read_case cases[] = {
        {"all", std::string("value=3"), "value=3", ""},
        {"value", std::string("value=3"), "3", ""},
        {"value", std::string("value=a=b"), "a=b", ""},
        {"value", std::string("value="), "", ""},
        {"value", std::string("Value=3"), "", diagnostic("Value", "value", "Value=3")},
        {"Value", std::string("value=3"), "", diagnostic("value", "Value", "value=3")},
        {"value", std::string("alarm=3"), "", diagnostic("alarm", "value", "alarm=3")},
        {"value", std::string("3"), "", diagnostic("3", "value", "3")},
        {"value", std::string(""), "", diagnostic("", "value", "")},
        {"all", std::string(""), "", ""},
        {"value", std::nullopt, "", ""},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.answer.value_or("(null)"));
        host.setAnswer("TG", c.answer);
        // The old content must be gone in each case, including those where nothing could be read.
        kova_string out("stale");
        std::string written;
        {
            // The capture spans just this one call and ends with the block, so its text is copied
            // out for the check below.
            debug_capture capture;
            run([&] { component->textGet(c.name, "1", "alm_1", out); });
            written = capture.text();
        }
        EXPECT_STREQ(out.c_str(), c.out);
        EXPECT_EQ(written, c.diagnostic);
        // The answer goes back to the host on a mismatch too, not just when its value was used.
        // Only a null answer leaves nothing to return.
        EXPECT_EQ(host.handBacks(),
                  c.answer ? std::vector<std::string>{*c.answer} : std::vector<std::string>{});
    }
}

TEST_F(host_command_tests, ListIdsSplitsTheAnswerAtCommas) {
    struct list_case {
        std::optional<std::string> answer;
        std::vector<std::string> ids;
    };
    // An empty answer gives an empty list, not a list with one empty id. Null gives the same list,
    // but nothing is handed back for it.
    const list_case cases[] = {
        {std::string("a,b,c"), {"a", "b", "c"}},
        {std::string("alm_1"), {"alm_1"}},
        {std::string(""), {}},
        {std::nullopt, {}},
    };
    for (const list_case& c : cases) {
        SCOPED_TRACE(c.answer.value_or("(null)"));
        host.setAnswer("XI", c.answer);
        kova_stringlist list;
        run([&] { list = component->listIds("1", "alm_"); });
        std::vector<std::string> ids;
        // The ids are copied into standard strings so that gtest can compare the lists and print
        // them on failure.
        for (const kova_string& id : list) {
            ids.emplace_back(id.c_str());
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(host.handBacks(),
                  c.answer ? std::vector<std::string>{*c.answer} : std::vector<std::string>{});
    }
}

// Goes through each kind of command once, the destructor's AS included, with a host that alters
// the text it is given. The texts must therefore lie in memory of the component's own that may be
// changed, not in string literals.
TEST_F(host_command_tests, EveryTextHandedToTheHostIsWritable) {
    // The host writes over each text once it has read it; a text in read-only memory (as AS
    // once was) would crash it.
    recreate("panels");
    host.writesIntoTexts = true;
    // These three commands have their answers read, so they get well-formed ones and take their
    // full path, handing back included.
    host.setAnswer("SD", std::string("12 3"));
    host.setAnswer("TG", std::string("value=1"));
    host.setAnswer("XI", std::string("alm_1"));
    run([&] {
        component->showPanel("1", "p1.kova_ui", "x");
        component->textSet("alarm", "ack", "1", "alm_1");
        kova_string out;
        component->textGet("value", "1", "alm_1", out);
        component->lookupDevice("StA PCR House Lights", nullptr, nullptr);
        component->listIds("1", "alm_");
        component->switchOutput(7, true, 2, false);
        component->endTimer(5);
    });
    // Destruction belongs to the test, as it sends AS, the last text to be written over. The
    // pointer is cleared because the object is gone.
    host.destroy(component);
    component = nullptr;
    // The commands are compared after the overwriting, so the sequence also shows that each text
    // was complete when the host read it and that no operation sent a damaged one.
    EXPECT_EQ(host.commands(), (std::vector<std::string>{
                                   "PS '1' 'panels/p1.kova_ui' 'x'", "TP 'alarm=ack' '1' 'alm_1'",
                                   "TG '1' 'alm_1' 'value'", "SD 'StA PCR House Lights'",
                                   "XI '1' 'alm_'", "GS 7 2 1 0", "ET 5", "AS"}));
}

TEST(host_commands_without_host, GiveTheirNoHostResults) {
    test_component component(nullptr, "panels");
    // Without a host showPanel reports success, unlike with a host that answers null, where it
    // returns false. A caller cannot take true as proof that a panel appeared.
    EXPECT_TRUE(component.showPanel("1", "p1.kova_ui", "x"));

    // Both start at 5, so the zeros below show that a lookup with no host still writes its outputs
    // before returning false.
    int device = 5;
    int index = 5;
    EXPECT_FALSE(component.lookupDevice("lights", &device, &index));
    EXPECT_EQ(device, 0);
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(component.lookupDevice("lights", nullptr, nullptr));

    // The old text is cleared here too. No diagnostic is written, because there was no answer
    // whose name could be wrong.
    kova_string out("stale");
    std::string written;
    {
        debug_capture capture;
        component.textGet("value", "1", "alm_1", out);
        written = capture.text();
    }
    EXPECT_STREQ(out.c_str(), "");
    EXPECT_EQ(written, "");

    // The list comes back empty. The three calls after it return nothing to check, so they pass by
    // coming back without a host to send to.
    EXPECT_EQ(component.listIds("1", "alm_").count(), 0u);
    component.textSet("a", "b", "1", "c");
    component.switchOutput(1, true, 2, false);
    component.endTimer(3);
}

} // namespace
