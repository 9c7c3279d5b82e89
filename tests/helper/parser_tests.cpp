// parsedMessage and the event views over the records.
#include "kova_events.h"
#include "kova_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how parsedMessage splits a text into a command, dot-separated sub-fields and a value
// after '=', and how the event views read such a record. Each parse_case pairs a text with the
// fields expected from it; checkParse parses the text and compares both the texts and where the
// pointers lead. The sub-field limit is tested with inputs built by dotted and expectations built
// by numbered. Further tests cover null and empty text, copies that outlive their source, and
// views over null records or fields.
struct parse_case {
    std::string text;
    const char* command;
    std::vector<std::string> subs;
    bool hasValue;
    const char* value;
};

// The text c.0.1.2... with the given number of dots, then tail.
std::string dotted(int dots, const std::string& tail) {
    std::string text = "c";
    for (int i = 0; i < dots; ++i) {
        text += "." + std::to_string(i);
    }
    return text + tail;
}

// The sub-fields expected from dotted(count, ""): numbered(3) gives "0", "1", "2", as in c.0.1.2.
std::vector<std::string> numbered(int count) {
    std::vector<std::string> subs;
    for (int i = 0; i < count; ++i) {
        subs.push_back(std::to_string(i));
    }
    return subs;
}

// Needs a non-empty text, since an empty one leaves buffer null. A failed ASSERT returns from this
// function only, so the caller's loop still runs its remaining cases.
void checkParse(const parse_case& expected) {
    SCOPED_TRACE("text: " + expected.text);
    const parsedMessage m(expected.text.c_str());
    ASSERT_NE(m.command, nullptr);
    ASSERT_NE(m.value, nullptr);
    EXPECT_STREQ(m.command, expected.command);
    EXPECT_EQ(m.hasValue, expected.hasValue);
    EXPECT_STREQ(m.value, expected.value);
    // Fatal because the loop below indexes expected.subs up to m.subCount.
    ASSERT_EQ(m.subCount, static_cast<int>(expected.subs.size()));
    for (int i = 0; i < m.subCount; ++i) {
        EXPECT_EQ(m.sub[i], expected.subs[i]) << "sub " << i;
        // The lower bound is strict because at least one dot precedes a sub-field. The upper bound
        // includes the terminator: in "a.b." the last, empty sub-field starts at offset 4, the
        // text's size.
        EXPECT_TRUE(m.sub[i] > m.buffer && m.sub[i] <= m.buffer + expected.text.size())
            << "sub " << i;
    }
    // Fields the parse left alone all share one empty text.
    for (int i = m.subCount; i < parsedMessage::maxSubFields; ++i) {
        ASSERT_NE(m.sub[i], nullptr) << "sub " << i;
        EXPECT_STREQ(m.sub[i], "") << "sub " << i;
        // Compares addresses, not characters.
        EXPECT_EQ(m.sub[i], m.sub[parsedMessage::maxSubFields - 1]) << "sub " << i;
    }
    EXPECT_EQ(m.command, m.buffer);
    // With all 32 sub-fields taken the last entry holds parsed text, so it can't serve as the
    // reference for the shared empty text.
    if (!m.hasValue && m.subCount < parsedMessage::maxSubFields) {
        EXPECT_EQ(m.value, m.sub[parsedMessage::maxSubFields - 1]);
    }
}

TEST(ParsedMessage, SplitsCommandSubFieldsAndValue) {
    // The first '=' ends the splitting, so "a.b.c=d.e" keeps the dot in its value "d.e". Blanks
    // and quotes are ordinary characters here, and "a=" differs from "a" only in hasValue.
    const parse_case cases[] = {
        {"instance=abc", "instance", {}, true, "abc"},
        {"a.b.c=d.e", "a", {"b", "c"}, true, "d.e"},
        {"=x", "", {}, true, "x"},
        {"a=b=c", "a", {}, true, "b=c"},
        {"a..b", "a", {"", "b"}, false, ""},
        {"a.b.", "a", {"b", ""}, false, ""},
        {"a=b.c", "a", {}, true, "b.c"},
        {"a=", "a", {}, true, ""},
        {".", "", {""}, false, ""},
        {"plain", "plain", {}, false, ""},
        {" a 'b'. \"c\" =  d ", " a 'b'", {" \"c\" "}, true, "  d "},
    };
    for (const parse_case& c : cases) {
        checkParse(c);
    }
}

TEST(ParsedMessage, TakesAtMost32SubFields) {
    // 31 dots: the '=' is still met.
    std::vector<std::string> subs = numbered(31);
    checkParse({dotted(31, "=v.w"), "c", subs, true, "v.w"});
    // 32 dots, or more: the last sub-field keeps the rest, the '=' is never looked at.
    subs.push_back("31=v");
    checkParse({dotted(32, "=v"), "c", subs, false, ""});
    // The 32nd dot comes straight before the '=', so the last sub-field starts with it.
    subs.back() = "=v";
    checkParse({dotted(31, ".=v"), "c", subs, false, ""});
    subs.back() = "31.32.33=v";
    checkParse({dotted(34, "=v"), "c", subs, false, ""});
    subs.back() = "31.";
    checkParse({dotted(32, "."), "c", subs, false, ""});
}

TEST(ParsedMessage, NullAndEmptyTextGiveAnEmptyRecord) {
    const char* texts[] = {nullptr, ""};
    for (const char* text : texts) {
        const parsedMessage m(text);
        EXPECT_EQ(m.buffer, nullptr);
        EXPECT_EQ(m.subCount, 0);
        EXPECT_FALSE(m.hasValue);
        ASSERT_NE(m.command, nullptr);
        EXPECT_STREQ(m.command, "");
        // An address comparison: command, value and each sub-field point to the same empty text.
        EXPECT_EQ(m.value, m.command);
        for (const char* field : m.sub) {
            EXPECT_EQ(field, m.command);
        }
    }
}

TEST(ParsedMessage, KeepsItsOwnCopyOfTheText) {
    std::string text = "a.b=c";
    const parsedMessage m(text.c_str());
    // Overwrites the characters at the same length, so a record pointing into the caller's string
    // would now read x's.
    text.assign(text.size(), 'x');
    EXPECT_STREQ(m.command, "a");
    EXPECT_STREQ(m.sub[0], "b");
    EXPECT_STREQ(m.value, "c");
}

TEST(EventViews, CommandEventCopiesTheRecordTexts) {
    // Declared outside the block so that they are read after both the record and the event are
    // gone.
    kova_string command;
    kova_string value;
    {
        const parsedMessage m("instance.x=abc");
        const commandEvent e(&m);
        command = e.command();
        value = e.value();
    }
    EXPECT_STREQ(command.c_str(), "instance");
    EXPECT_STREQ(value.c_str(), "abc");

    const commandEvent none(nullptr);
    EXPECT_STREQ(none.command().c_str(), "");
    EXPECT_STREQ(none.value().c_str(), "");
}

TEST(EventViews, ButtonEventReadsMissingPartsAsEmpty) {
    const parsedMessage m("alarm=3");
    const buttonRecord full{nullptr, nullptr, "1", "SW3", &m};
    const buttonEvent e(&full);
    EXPECT_STREQ(e.panel().c_str(), "1");
    EXPECT_STREQ(e.id().c_str(), "SW3");
    EXPECT_STREQ(e.command().c_str(), "alarm");
    EXPECT_STREQ(e.value().c_str(), "3");

    // Parsing null still gives non-null empty texts, so the pointers are cleared by hand to reach
    // the view's handling of null fields.
    parsedMessage holes(nullptr);
    holes.command = nullptr;
    holes.value = nullptr;
    const buttonRecord nullFields{nullptr, nullptr, nullptr, nullptr, &holes};
    const buttonRecord nullMessage{nullptr, nullptr, nullptr, nullptr, nullptr};
    const buttonRecord* records[] = {&nullFields, &nullMessage, nullptr};
    for (const buttonRecord* record : records) {
        const buttonEvent view(record);
        EXPECT_STREQ(view.panel().c_str(), "");
        EXPECT_STREQ(view.id().c_str(), "");
        EXPECT_STREQ(view.command().c_str(), "");
        EXPECT_STREQ(view.value().c_str(), "");
    }
}

} // namespace
