// The helper object: construction, the dispatcher's routing of host codes, code-3 answers and
// their release, and destruction.
#include "debug_capture.h"
#include "test_component.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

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

// The lines the debug output received.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start) + " (no line end)");
    }
    return lines;
}

TEST_F(dispatch_tests, HandBackOfAnythingButAnAnswerStillOutIsIgnoredWithOneLine) {
    const char* const text = "myParam=a parameter value of some length";
    component->setCommandAnswer(text);
    // Raw calls, past the recording host, which would refuse to pass such pointers on.
    char* answer = component->callback(const_cast<char*>("return=myParam"), 3);
    char* other = component->callback(const_cast<char*>("return=myParam"), 3);
    ASSERT_NE(answer, nullptr);
    ASSERT_NE(other, nullptr);
    char* hostsBlock = static_cast<char*>(std::malloc(64));
    ASSERT_NE(hostsBlock, nullptr);
    std::strcpy(hostsBlock, text);
    char onTheStack[] = "myParam=x";
    struct pointer_case {
        const char* what;
        void* pointer;
    };
    const pointer_case strays[] = {
        {"a literal", const_cast<char*>("myParam=x")},
        {"the middle of an answer", answer + 3},
        {"the end of an answer", answer + std::strlen(answer)},
        {"a block of the host's own", hostsBlock},
        {"a text on the host's stack", onTheStack},
    };
    for (const pointer_case& c : strays) {
        SCOPED_TRACE(c.what);
        const debug_capture capture;
        EXPECT_EQ(component->callback(c.pointer, 5), nullptr);
        const std::vector<std::string> lines = linesOf(capture.text());
        ASSERT_EQ(lines.size(), 1u) << capture.text();
        EXPECT_NE(lines[0].find("code 5"), std::string::npos) << lines[0];
    }
    EXPECT_STREQ(answer, text); // nothing was freed or written by those
    EXPECT_STREQ(hostsBlock, text);
    std::free(hostsBlock);

    {
        const debug_capture capture;
        EXPECT_EQ(component->callback(answer, 5), nullptr); // freed, quietly
        EXPECT_EQ(capture.text(), "");
    }
    {
        const debug_capture capture;
        EXPECT_EQ(component->callback(answer, 5), nullptr); // the second time it is a stray
        EXPECT_EQ(linesOf(capture.text()).size(), 1u) << capture.text();
    }
    EXPECT_STREQ(other, text);
    EXPECT_EQ(component->callback(other, 5), nullptr);
    EXPECT_TRUE(host.commands().empty());
}

TEST_F(dispatch_tests, ManyAnswersOutAtOnceComeBackInAnyOrder) {
    component->setCommandAnswer("x=1");
    std::vector<char*> answers;
    for (int i = 0; i < 300; ++i) {
        answers.push_back(component->callback(const_cast<char*>("return=x"), 3));
        ASSERT_NE(answers.back(), nullptr);
    }
    std::mt19937 shuffle(11);
    std::shuffle(answers.begin(), answers.end(), shuffle);
    // Every other one first, then the rest; each is freed once and then known no more.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = pass; i < answers.size(); i += 2) {
            EXPECT_STREQ(answers[i], "x=1");
            const debug_capture capture;
            EXPECT_EQ(component->callback(answers[i], 5), nullptr);
            EXPECT_EQ(capture.text(), "");
        }
    }
    const debug_capture capture;
    for (char* answer : answers) {
        component->callback(answer, 5);
    }
    EXPECT_EQ(linesOf(capture.text()).size(), answers.size());
}

TEST_F(dispatch_tests, HostCallsWhileItAnswersAsReachNoHook) {
    // A host that calls the component back, with every code, while it answers the destructor's
    // AS. The test component's hooks are gone by then: reaching one would be a pure virtual call.
    component->setAlarmActions(true); // so that AckAll would send XI
    component->setCommandAnswer("x=1");
    host.setAnswer("XI", std::string("alm_1"));
    char* held = component->callback(const_cast<char*>("return=x"), 3);
    ASSERT_NE(held, nullptr);

    const parsedMessage message("alarm=ack");
    buttonRecord press{nullptr, nullptr, "1", "SW1", &message};
    buttonRecord ack{nullptr, nullptr, "1", "AckAll", &message};
    int marker = 0;
    char query[] = "return=x";
    struct call {
        void* data;
        int code;
    };
    const call calls[] = {
        {&marker, 1}, {&press, 2},  {&ack, 2},
        {query, 3},   {nullptr, 3}, {reinterpret_cast<void*>(static_cast<std::intptr_t>(5)), 4},
        {&marker, 6}, {&marker, 7}, {&marker, 8},
        {held, 5}, // code 5 still frees
    };
    std::vector<char*> results;
    kova_client_callback* const target = component;
    host.onCommand = [&](const std::string& text) {
        if (text != "AS") {
            return;
        }
        for (const call& c : calls) {
            results.push_back(target->callback(c.data, c.code));
        }
    };
    const debug_capture capture;
    host.destroy(component);
    component = nullptr;
    EXPECT_EQ(results, std::vector<char*>(std::size(calls), nullptr));
    EXPECT_EQ(host.commands(), std::vector<std::string>{"AS"});
    EXPECT_EQ(capture.text(), ""); // the held answer was known and freed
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

// A NUL comes first, so that in the module the text reads as one of its own whatever precedes
// the array; the text follows it.
TEST(helper_signature, NamesTheLibraryAndItsAuthor) {
    EXPECT_EQ(kova_script_helper_signature[0], '\0');
    const std::string signature = kova_script_helper_signature + 1;
    const std::string start =
        "KOVA_SIG,name=kova_script_helper,type=LIB,version=4.8.6.0,date=16/06/2017,";
    const std::string end = ",author=Corvane team";
    EXPECT_EQ(signature.compare(0, start.size(), start), 0) << signature;
    ASSERT_GE(signature.size(), end.size());
    EXPECT_EQ(signature.compare(signature.size() - end.size(), end.size(), end), 0) << signature;
}

} // namespace
