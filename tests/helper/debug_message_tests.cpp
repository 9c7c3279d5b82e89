// kova_script_helper::debugMessage: marker substitution and what reaches the debug output.
#include "debug_capture.h"
#include "debug_output.h"
#include "kova_script_helper.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

// A helper without a host, whose hooks do nothing, that lets the test call debugMessage.
class message_probe : public kova_script_helper {
public:
    // The null host means that no command can be sent, which leaves the debug output as the sole
    // result to look at.
    message_probe() : kova_script_helper(nullptr, "") {}
    using kova_script_helper::debugMessage;

    // The capture must exist before debugMessage runs and is read before it ends. The array
    // reference demands exactly nine arguments; a shorter initialiser at the caller leaves the
    // rest as default strings.
    std::string write(const kova_string& format, const kova_string (&a)[9]) {
        const debug_capture capture;
        debugMessage(format, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
        return capture.text();
    }

protected:
    void onButton(buttonEvent*) override {}
    int onHostEvent1(hostEventRef*) override { return 0; }
    kova_string onHostCommand(commandEvent*) override { return kova_string(); }
    void onTimer(int) override {}
};

const char textGetFormat[] = "textGet: value returned \"%1\" was not the value requested \"%2\" "
                             "(value returned was \"%3\" from control \"%4\", on panel \"%5\")";

TEST(DebugMessage, WritesTheTextGetDiagnostic) {
    message_probe probe;
    const kova_string args[9] = {"Value", "value", "Value=3", "alm_1", "1"};
    EXPECT_EQ(probe.write(textGetFormat, args),
              "textGet: value returned \"Value\" was not the value requested \"value\" "
              "(value returned was \"Value=3\" from control \"alm_1\", on panel \"1\")");
}

// An argument is put in once and not searched again. Replacing argument after argument over the
// whole text would turn the "%3" given for %1 into "y", making "y x y" of the first case.
TEST(DebugMessage, DoesNotSubstituteMarkersInsideArguments) {
    message_probe probe;
    const kova_string plain[9] = {"%3", "x", "y"};
    EXPECT_EQ(probe.write("%1 %2 %3", plain), "%3 x y");

    // A host answer holding a marker stays as it was in the diagnostic.
    const kova_string answer[9] = {"x", "value", "x=%5%1", "alm_%4", "1"};
    EXPECT_EQ(probe.write(textGetFormat, answer),
              "textGet: value returned \"x\" was not the value requested \"value\" "
              "(value returned was \"x=%5%1\" from control \"alm_%4\", on panel \"1\")");
}

// The expected text comes from nine arg() calls in a row. That agrees with a single pass only
// while no argument holds a marker, hence the plain ones here; the empty third checks that a
// marker can vanish.
TEST(DebugMessage, MatchesNineArgCallsOnPlainArguments) {
    message_probe probe;
    const kova_string args[9] = {"A", "bb", "", "D", "E", "F", "G", "H", "I"};
    const char* formats[] = {
        "",          "no markers", "%1 %2 %3",  "%3 %1 %2",    "%2 %5",
        "%1%1 %9%9", "%9",         "100% %0 %", "%%1 %10 %1%", "%1%2%3%4%5%6%7%8%9",
    };
    // The format's own text goes in by runs: runs longer than any one piece it is copied in.
    const std::string longRuns = std::string(300, 'r') + "%2" + std::string(129, 's') + "%1";
    // The list holds bare pointers, so longRuns must outlive it and stay unchanged.
    std::vector<const char*> all(std::begin(formats), std::end(formats));
    all.push_back(longRuns.c_str());
    for (const char* format : all) {
        SCOPED_TRACE(std::string("format: ") + format);
        kova_string expected = format;
        for (const kova_string& a : args) {
            expected = expected.arg(a);
        }
        EXPECT_EQ(probe.write(format, args), expected.c_str());
    }
}

// What the program's own debug output below has received.
std::string received;
// Appends rather than assigns, so a message that arrives in several pieces still adds up to its
// whole text. The debug output takes a plain function, which cannot carry state, so the text is
// kept at namespace scope.
void receive(const char* text) {
    received += text;
}

TEST(DebugOutput, AProgramsOwnOutputTakesTheTextsUntilTheChannelIsRestored) {
    message_probe probe;
    const kova_string args[9] = {"x"};
    received.clear();
    kova_set_debug_output(receive);
    // While the program's own output is set, the capture inside write() must stay empty: a text
    // goes to one place, not to both.
    const std::string onChannel = probe.write("taken %1", args);
    // The channel is restored before the checks, since the setting is global and would otherwise
    // take the texts of later tests away from their captures.
    kova_set_debug_output(nullptr);
    EXPECT_EQ(received, "taken x");
    EXPECT_EQ(onChannel, "");

    // The same call reaches the capture again, and the unchanged received shows that the function
    // is no longer called.
    EXPECT_EQ(probe.write("back %1", args), "back x");
    EXPECT_EQ(received, "taken x");
}

} // namespace
