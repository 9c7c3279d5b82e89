// The helper object: construction, the dispatcher's routing of host codes, code-3 answers and
// their release, and destruction.
#include "test_component.h"

#include <climits>
#include <cstring>
#include <optional>

extern "C" const char kova_script_helper_signature[];

namespace {

using dispatch_tests = helper_fixture;

TEST_F(dispatch_tests, ConstructionStoresHostAndPathAndSendsNothing) {
    struct path_case {
        const char* path;
        const char* expected;
    };
    char changing[] = "panels";
    const path_case cases[] = {{nullptr, ""}, {"", ""}, {changing, "panels"}};
    for (const path_case& c : cases) {
        SCOPED_TRACE(c.path == nullptr ? "(null)" : c.path);
        host.clearRecords();
        auto* made = static_cast<test_component*>(host.create(make_test_component, c.path));
        EXPECT_TRUE(host.commands().empty());
        std::strcpy(changing, "other"); // the helper keeps a copy, not the caller's text
        EXPECT_STREQ(made->panelPath.c_str(), c.expected);
        EXPECT_EQ(made->hostPointer(), &host);
        EXPECT_FALSE(made->alarmActionsOn());
        host.destroy(made);
        std::strcpy(changing, "panels");
    }
}

TEST_F(dispatch_tests, UnknownCodesReturnNullAndCallNoHook) {
    int marker = 0;
    for (int code : {0, 8, 100, -1, INT_MIN}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(host.send(component, &marker, code), nullptr);
    }
    EXPECT_TRUE(component->calls.empty());
    EXPECT_TRUE(host.commands().empty());
}

TEST_F(dispatch_tests, HostEventsReachTheirHooksWithTheDataPointer) {
    struct event_case {
        int code;
        const char* hook;
    };
    const event_case cases[] = {{1, "onHostEvent1"}, {6, "onHostEvent6"}, {7, "onHostEvent7"}};
    int marker = 0;
    for (const event_case& c : cases) {
        SCOPED_TRACE(c.hook);
        component->calls.clear();
        EXPECT_EQ(host.send(component, &marker, c.code), nullptr); // onHostEvent1's 1 is dropped
        ASSERT_EQ(component->calls.size(), 1u);
        EXPECT_EQ(component->calls[0].hook, c.hook);
        EXPECT_EQ(component->calls[0].data, &marker);
    }
}

TEST_F(dispatch_tests, TimerIdComesOutOfThePointer) {
    for (int id : {5, 0, -1, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(id);
        component->calls.clear();
        host.timer(component, id);
        ASSERT_EQ(component->calls.size(), 1u);
        EXPECT_EQ(component->calls[0].hook, "onTimer");
        EXPECT_EQ(component->calls[0].timer, id);
    }
    EXPECT_TRUE(host.commands().empty());
}

TEST_F(dispatch_tests, ButtonReachesOnButtonWithItsRecord) {
    host.button(component, "2", "SW3", "press.now=1");
    ASSERT_EQ(component->calls.size(), 1u);
    EXPECT_EQ(component->calls[0].hook, "onButton");
    EXPECT_EQ(component->calls[0].panel, "2");
    EXPECT_EQ(component->calls[0].id, "SW3");
    EXPECT_EQ(component->calls[0].command, "press");
    EXPECT_EQ(component->calls[0].value, "1");
}

TEST_F(dispatch_tests, CommandTextIsParsedForTheHook) {
    struct text_case {
        const char* text;
        const char* command;
        const char* value;
    };
    const text_case cases[] = {
        {nullptr, "", ""},
        {"", "", ""},
        {"instance=abc", "instance", "abc"},
        {"a.b.c=d.e", "a", "d.e"},
        {"myParam", "myParam", ""},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.text == nullptr ? "(null)" : c.text);
        component->calls.clear();
        // The hook answers empty, so the host gets null rather than an empty allocation.
        EXPECT_EQ(host.command(component, c.text), std::nullopt);
        ASSERT_EQ(component->calls.size(), 1u);
        EXPECT_EQ(component->calls[0].hook, "onHostCommand");
        EXPECT_EQ(component->calls[0].command, c.command);
        EXPECT_EQ(component->calls[0].value, c.value);
    }
}

TEST_F(dispatch_tests, NonEmptyAnswerIsAFreshCopyFreedOnHandBack) {
    // Long enough that the hook's string holds it on the heap, so a result pointing into it
    // would dangle once the string is gone.
    const char* answer = "myParam=a parameter value of some length";
    component->setCommandAnswer(answer);

    char* first = host.keep(component, "return=myParam");
    char* second = host.keep(component, "return=myParam");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_STREQ(first, answer);
    EXPECT_STREQ(second, answer);
    host.releaseResult(component, first);
    host.releaseResult(component, second);

    EXPECT_EQ(host.command(component, "return=all"), std::optional<std::string>(answer));
    EXPECT_TRUE(host.commands().empty());
}

TEST_F(dispatch_tests, ReleaseOfNullDoesNothing) {
    EXPECT_EQ(host.send(component, nullptr, 5), nullptr);
    EXPECT_TRUE(component->calls.empty());
    EXPECT_TRUE(host.commands().empty());
}

TEST_F(dispatch_tests, DestructionSendsAsAndNothingElse) {
    host.setAnswer("AS", std::string("bye")); // an answer to AS stays with the host
    host.destroy(component);
    component = nullptr;
    EXPECT_EQ(host.commands(), std::vector<std::string>{"AS"});
    EXPECT_TRUE(host.handBacks().empty());
}

TEST(dispatch_without_host, WorksAndDestroysQuietly) {
    auto* component = new test_component(nullptr, nullptr);
    component->setCommandAnswer("x=1");
    char* answer = component->callback(const_cast<char*>("return=x"), 3);
    EXPECT_STREQ(answer, "x=1");
    EXPECT_EQ(component->callback(answer, 5), nullptr);
    kova_client_callback* handle = component;
    delete handle; // sends nothing, since there is nowhere to send it
}

TEST(helper_signature, NamesTheLibraryAndItsAuthor) {
    const std::string signature = kova_script_helper_signature;
    const std::string start =
        "KOVA_SIG,name=kova_script_helper,type=LIB,version=4.8.6.0,date=16/06/2017,";
    const std::string end = ",author=Corvane team";
    EXPECT_EQ(signature.compare(0, start.size(), start), 0) << signature;
    ASSERT_GE(signature.size(), end.size());
    EXPECT_EQ(signature.compare(signature.size() - end.size(), end.size(), end), 0) << signature;
}

} // namespace
