// decodeKOVAString: words, quotes and the 32-word limit.
#include "decodeKOVAString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct split_case {
    std::string text;
    std::vector<std::string> words;
    char quote;
};

void checkSplit(const split_case& expected) {
    SCOPED_TRACE("text: [" + expected.text + "] quote " + expected.quote);
    const decodeKOVAString d(expected.text.c_str(), expected.quote);
    EXPECT_EQ(d.quote, expected.quote);
    ASSERT_EQ(d.count, static_cast<int>(expected.words.size()));
    for (int i = 0; i < d.count; ++i) {
        EXPECT_EQ(d.token[i], expected.words[i]) << "token " << i;
        EXPECT_TRUE(d.token[i] >= d.buffer && d.token[i] <= d.buffer + expected.text.size())
            << "token " << i;
    }
    // Entries without a word all share one empty text, outside the buffer.
    for (int i = d.count; i < decodeKOVAString::maxTokens; ++i) {
        ASSERT_NE(d.token[i], nullptr) << "token " << i;
        EXPECT_STREQ(d.token[i], "") << "token " << i;
        EXPECT_EQ(d.token[i], d.token[decodeKOVAString::maxTokens - 1]) << "token " << i;
    }
}

TEST(DecodeKOVAString, SplitsAtBlanksAndQuotes) {
    const split_case cases[] = {
        {"12 3", {"12", "3"}, '\''},
        {"'12' '3'", {"", "12", "3"}, '\''},
        {"a '' b", {"a", "", "b"}, '\''},
        {"'x y' z", {"", "x y", "z"}, '\''},
        {"a   b  ", {"a", "b"}, '\''},
        {"  a", {"", "a"}, '\''},
        {"a 'b c", {"a", "b c"}, '\''},
        {"   ", {""}, '\''},
        {"''", {"", ""}, '\''},
        {"ab'cd ef'gh", {"ab", "cd ef", "gh"}, '\''},
        {"'12'3", {"", "12", "3"}, '\''},
        {"a\tb c", {"a\tb", "c"}, '\''},
        {"12abc 7", {"12abc", "7"}, '\''},
        // Only the chosen quote character is special.
        {"'12' \"3 4\"", {"'12'", "3 4"}, '"'},
        {"'12' \"3 4\"", {"'12'", "\"3", "4\""}, '#'},
    };
    for (const split_case& c : cases) {
        checkSplit(c);
    }
}

TEST(DecodeKOVAString, NullAndEmptyTextGiveNoWords) {
    const char* texts[] = {nullptr, ""};
    for (const char* text : texts) {
        const decodeKOVAString d(text, '\'');
        EXPECT_EQ(d.count, 0);
        EXPECT_EQ(d.buffer, nullptr);
        for (const char* token : d.token) {
            ASSERT_NE(token, nullptr);
            EXPECT_EQ(token, d.token[0]);
            EXPECT_STREQ(token, "");
        }
    }
}

TEST(DecodeKOVAString, KeepsTheFirst32Words) {
    // A 33rd word ends the walk, however it would start: after a blank, after a quote, or as
    // an empty quoted word.
    std::string first32;
    std::vector<std::string> words;
    for (int i = 0; i < decodeKOVAString::maxTokens; ++i) {
        words.push_back("w" + std::to_string(i));
        first32 += words.back() + " ";
    }
    std::string forty = first32;
    for (int i = 32; i < 40; ++i) {
        forty += "w" + std::to_string(i) + " ";
    }
    checkSplit({forty, words, '\''});
    checkSplit({first32 + "'x y' z", words, '\''});
    checkSplit({first32 + "''", words, '\''});

    // Exactly 32 words, the last one quoted and empty, are all kept.
    words.back() = "";
    first32.erase(first32.size() - 4);
    checkSplit({first32 + "''", words, '\''});
}

} // namespace
