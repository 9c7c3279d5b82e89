// The alarm actions: the mode a state asks for, acknowledging by reading each control, and the
// button rule that reaches them.
#include "debug_capture.h"
#include "test_component.h"

#include <optional>

namespace {

using strings = std::vector<std::string>;

// The text of the first command in each action here that reaches a host. Panel 1 and the prefix
// are fixed in it, but what the host answers decides which controls are touched, so tests may use
// ids such as r0 that lack the prefix.
const std::string list = "XI '1' 'alm_'";

std::string alarmText(const std::string& control, const std::string& state) {
    return "TP 'alarm=" + state + "' '1' '" + control + "'";
}
std::string valueText(const std::string& control, const std::string& value) {
    return "TP 'value=" + value + "' '1' '" + control + "'";
}
std::string readText(const std::string& control) {
    return "TG '1' '" + control + "' 'value'";
}

// Builds the host's side of an action: the ids that XI lists and what each control's value reads
// as. Controls have to be added before apply(), since the action asks for the list when it runs.
class alarm_action_tests : public helper_fixture {
protected:
    // A control on panel 1 whose value reads as answer (none: the read gets a null answer).
    void control(const std::string& id, std::optional<std::string> answer) {
        // The comma goes in only from the second id on, so adding r0 and then r2 gives "r0,r2".
        // The XI answer is set again each time and thus covers the controls added so far.
        ids_ += (ids_.empty() ? "" : ",") + id;
        host.setAnswer("XI", ids_);
        host.setAnswer(readText(id), std::move(answer));
    }

    // Returns the commands sent during the action, in order, so that a test compares the whole
    // sequence and an extra command fails it too.
    strings apply(const char* state) {
        return run([&] { component->applyAlarmAction(state); });
    }

    // The ids joined so far, identical to the current XI answer. It starts empty for each test
    // because gtest builds a new fixture object per test.
    std::string ids_;
};

TEST_F(alarm_action_tests, ModeOfTheState) {
    control("alm_1", std::string("value=1"));
    struct mode_case {
        const char* state;
        strings commands;
    };
    // The state text goes to the alarm property unchanged. A value follows only for "ack" or a
    // single character: "10" and "ACK" send none. "ack" and "4" read the control first, and its
    // reading of 1 leads to the value 4.
    const mode_case cases[] = {
        {"ack", {list, alarmText("alm_1", "ack"), readText("alm_1"), valueText("alm_1", "4")}},
        {"4", {list, alarmText("alm_1", "4"), readText("alm_1"), valueText("alm_1", "4")}},
        {"2", {list, alarmText("alm_1", "2"), valueText("alm_1", "2")}},
        {"0", {list, alarmText("alm_1", "0"), valueText("alm_1", "0")}},
        {"10", {list, alarmText("alm_1", "10")}},
        {"ACK", {list, alarmText("alm_1", "ACK")}},
        {"", {list, alarmText("alm_1", "")}},
        // One character that is not a digit: toInt() reads it as 0.
        {"x", {list, alarmText("alm_1", "x"), valueText("alm_1", "0")}},
    };
    for (const mode_case& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(apply(c.state), c.commands);
    }
}

// Acknowledging sets 4 where the reading is something other than 0 or 2 to 5, so 1, 6, -1 and 99
// are changed. A control whose read gets null is left as it is.
TEST_F(alarm_action_tests, AcknowledgeSetsOnlyValuesOutsideZeroAndTwoToFive) {
    struct reading {
        const char* id;
        std::optional<std::string> answer;
        bool setTo4;
    };
    const reading controls[] = {
        {"r0", std::string("value=0"), false},  {"r2", std::string("value=2"), false},
        {"r3", std::string("value=3"), false},  {"r4", std::string("value=4"), false},
        {"r5", std::string("value=5"), false},  {"r1", std::string("value=1"), true},
        {"r6", std::string("value=6"), true},   {"rm", std::string("value=-1"), true},
        {"r99", std::string("value=99"), true}, {"none", std::nullopt, false},
    };
    // One listing precedes the controls, however many there are; the loop then adds two or three
    // commands for each of them.
    strings expected{list};
    strings handedBack;
    for (const reading& r : controls) {
        control(r.id, r.answer);
        expected.push_back(alarmText(r.id, "ack"));
        expected.push_back(readText(r.id));
        if (r.setTo4) {
            expected.push_back(valueText(r.id, "4"));
        }
        // A null answer leaves nothing to hand back, so "none" adds no entry here although its
        // read is still sent.
        if (r.answer) {
            handedBack.push_back(*r.answer);
        }
    }
    // The XI answer is handed back before the first control is read. It is put in front after the
    // loop because ids_ is complete only then.
    handedBack.insert(handedBack.begin(), ids_);

    EXPECT_EQ(apply("ack"), expected);
    EXPECT_EQ(host.handBacks(), handedBack);
}

TEST_F(alarm_action_tests, ReadOfAnotherPropertyCountsAsEmpty) {
    // The answer's 1 would lead to the value 4 if it were taken as the reading. That no value text
    // follows shows that the property name is checked first.
    control("alm_1", std::string("alarm=1"));
    std::string written;
    strings sent;
    {
        debug_capture capture;
        sent = apply("ack");
        written = capture.text();
    }
    EXPECT_EQ(sent, (strings{list, alarmText("alm_1", "ack"), readText("alm_1")}));
    EXPECT_EQ(written, "textGet: value returned \"alarm\" was not the value requested \"value\" "
                       "(value returned was \"alarm=1\" from control \"alm_1\", on panel \"1\")");
}

TEST_F(alarm_action_tests, NoControlsListedSendsNothingMore) {
    // Null and empty answers are separate cases for the host but both mean no controls: the
    // listing is sent and nothing follows it.
    for (std::optional<std::string> answer :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        SCOPED_TRACE(answer.value_or("(null)"));
        host.setAnswer("XI", answer);
        EXPECT_EQ(apply("ack"), strings{list});
    }
}

TEST_F(alarm_action_tests, EmptyIdInTheListIsAControlLikeAnyOther) {
    // The list splits into three ids, the middle one empty, and that one gets its commands with ''
    // as the control. State 7 is a digit other than 4, so no control is read.
    host.setAnswer("XI", std::string("alm_1,,alm_2"));
    EXPECT_EQ(apply("7"),
              (strings{list, alarmText("alm_1", "7"), valueText("alm_1", "7"), alarmText("", "7"),
                       valueText("", "7"), alarmText("alm_2", "7"), valueText("alm_2", "7")}));
}

TEST(alarm_actions_without_host, SendNothingAndDoNotFail) {
    // With no host there is nothing to record, so the test passes by returning from both calls.
    // "ack" takes the reading path and "3" the path that only writes.
    test_component component(nullptr, "");
    component.applyAlarmAction("ack");
    component.applyAlarmAction("3");
}

// With alarm actions on, ActionAll takes the state from an alarm message and AckAll acknowledges
// whatever the message says. Other buttons, and ActionAll with another command, go to onButton.
// The button's own panel plays no part: a press on panel 5 still lists panel 1.
TEST_F(alarm_action_tests, ButtonRule) {
    control("alm_1", std::string("value=1"));
    struct button_case {
        bool alarmActions;
        const char* panel;
        const char* id;
        const char* message;
        bool toOnButton;
        strings commands;
    };
    // AckAll applies the state "4", not "ack", so the alarm text differs from that of an
    // "alarm=ack" message while the reading and the value are the same.
    const strings acknowledged{list, alarmText("alm_1", "4"), readText("alm_1"),
                               valueText("alm_1", "4")};
    const button_case cases[] = {
        {false, "1", "ActionAll", "alarm=2", true, {}},
        {false, "1", "AckAll", "alarm=2", true, {}},
        {true,
         "1",
         "ActionAll",
         "alarm=2",
         false,
         {list, alarmText("alm_1", "2"), valueText("alm_1", "2")}},
        {true,
         "5",
         "ActionAll",
         "alarm=2",
         false,
         {list, alarmText("alm_1", "2"), valueText("alm_1", "2")}},
        {true,
         "1",
         "ActionAll",
         "alarm.now=ack",
         false,
         {list, alarmText("alm_1", "ack"), readText("alm_1"), valueText("alm_1", "4")}},
        {true, "1", "ActionAll", "alarm", false, {list, alarmText("alm_1", "")}},
        {true, "1", "ActionAll", "alarm=", false, {list, alarmText("alm_1", "")}},
        {true, "1", "ActionAll", "colour=2", true, {}},
        {true, "3", "AckAll", "colour=red", false, acknowledged},
        {true, "1", "AckAll", "", false, acknowledged},
        {true, "1", "SW1", "alarm=2", true, {}},
    };
    for (const button_case& c : cases) {
        SCOPED_TRACE(std::string(c.alarmActions ? "on " : "off ") + c.panel + " " + c.id + " " +
                     c.message);
        component->setAlarmActions(c.alarmActions);
        // Hook calls and host records are emptied so that each case is judged alone. The answers
        // set by control() must outlast this, as they are set once for the whole table.
        component->calls.clear();
        host.clearRecords();
        host.button(component, c.panel, c.id, c.message);
        EXPECT_EQ(host.commands(), c.commands);
        // An assertion rather than an expectation, because calls[0] is read below and must exist.
        ASSERT_EQ(component->calls.size(), c.toOnButton ? 1u : 0u);
        if (c.toOnButton) {
            EXPECT_EQ(component->calls[0].id, c.id);
        }
    }
}

} // namespace
