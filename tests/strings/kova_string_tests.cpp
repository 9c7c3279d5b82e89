/*
 * Checks what kova_string gives for numbers, markers, splitting, comparison and joining, and where
 * it keeps its characters. Many tests run a table of literal cases through one operation and
 * compare the result, turned into a std::string by text(), with the expected text; SCOPED_TRACE
 * names the case that failed. The storage, joining and self-assignment tests build their inputs
 * from inlineCapacity, so that they fall on either side of the point where a text moves from the
 * object to a heap block. Each test makes its own strings, so the tests can run in any order.
 */
#include "kova_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>

namespace {

// Tells where the characters are by address: inline when c_str() points into the bytes of the
// object itself. The char pointer makes the sum count bytes; on a kova_string pointer it would
// step by whole objects.
bool storedInline(const kova_string& s) {
    const char* object = reinterpret_cast<const char*>(&s);
    return s.c_str() >= object && s.c_str() < object + sizeof s;
}

// Takes length() characters instead of stopping at the NUL, so a wrong length makes the comparison
// fail even when c_str() looks right. Tests that care about the closing NUL build a std::string
// from c_str() alone.
std::string text(const kova_string& s) {
    return std::string(s.c_str(), s.length());
}

// The longest text that lives inside the object, and the shortest that does not.
const std::string inlineRoom(kova_string::inlineCapacity, 'i');
const std::string pastInlineRoom(kova_string::inlineCapacity + 1, 'h');

// ---- Reading numbers -------------------------------------------------------------------------

struct NumberCase {
    const char* text;
    int value;
};

// Blanks are skipped, one sign may stand right before the digits, and reading stops at the first
// other character: "  -12x" gives -12, while "- 5" and "+-5" give 0. Out of range values stop at
// the nearest limit, so 2147483648, one past INT_MAX, gives INT_MAX.
TEST(KovaStringNumbers, ToIntAndReadIntReadALeadingDecimalNumberAndSaturate) {
    const NumberCase cases[] = {
        {"0", 0},
        {"42", 42},
        {"+7", 7},
        {"-7", -7},
        {"  -12x", -12},
        {"\t\r\n 5", 5},
        {"12 34", 12},
        {"", 0},
        {"abc", 0},
        {"x12", 0},
        {"SW-1", 0},
        {"-", 0},
        {"+", 0},
        {"- 5", 0},
        {"+-5", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"99999999999999999999", INT_MAX},
        {"-99999999999999999999", INT_MIN},
        {"4294967296", INT_MAX}, // would wrap to 0 in 32-bit arithmetic
        {"00000000000000000000012", 12},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kova_string(c.text).toInt(), c.value);
        EXPECT_EQ(kova_string::readInt(c.text), c.value);
    }
    EXPECT_EQ(kova_string::readInt(nullptr), 0);
}

// Unlike toInt(), firstInt() passes over any text before the digits, so "SW-1" gives -1 here and 0
// there. The minus counts only when it touches the first digit: "a- 7" gives 7.
TEST(KovaStringNumbers, FirstIntReadsTheFirstRunOfDigitsWithAnAdjacentMinus) {
    const NumberCase cases[] = {
        {"SW3", 3},
        {"SW12", 12},
        {"SW-1", -1},
        {"SW+4", 4},
        {"abc", 0},
        {"", 0},
        {"-5", -5},
        {"a- 7", 7},
        {"12ab34", 12},
        {"SW007", 7},
        {"id99999999999999999999", INT_MAX},
        {"id-2147483648", INT_MIN},
        {"id-2147483649", INT_MIN},
        {"id2147483648", INT_MAX},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kova_string(c.text).firstInt(), c.value);
    }
}

// ---- Writing numbers -------------------------------------------------------------------------

TEST(KovaStringNumbers, IntegerConstructorWritesValueInBaseWithPadding) {
    struct Case {
        int value;
        // 0 stands for a space. A '0' fill goes between sign and digits, giving "-005"; another
        // fill goes before the sign, giving "**-5".
        char fill;
        // The least number of characters, sign included; a longer number such as 12345 in width 3
        // is written whole.
        unsigned width;
        // Bases 2 to 36 are used as given. The cases 1, 37 and -16 lie outside and are written in
        // base 10.
        int base;
        const char* expected;
    };
    // INT_MIN is tried in three bases because its magnitude, 2147483648, does not fit an int. In
    // base 2 it takes 32 digits and a sign, 33 characters in all.
    const Case cases[] = {
        {0, 0, 0, 10, "0"},
        {-42, 0, 0, 10, "-42"},
        {INT_MAX, 0, 0, 10, "2147483647"},
        {INT_MIN, 0, 0, 10, "-2147483648"},
        {INT_MIN, 0, 0, 16, "-80000000"},
        {INT_MIN, 0, 0, 2, "-10000000000000000000000000000000"},
        {255, 0, 0, 16, "ff"},
        {35, 0, 0, 36, "z"},
        {5, 0, 0, 2, "101"},
        {12, 0, 0, 1, "12"},
        {12, 0, 0, 37, "12"},
        {12, 0, 0, -16, "12"},
        {5, 0, 3, 10, "  5"},
        {5, '0', 3, 10, "005"},
        {-5, '0', 4, 10, "-005"},
        {-5, '*', 4, 10, "**-5"},
        {12345, '0', 3, 10, "12345"},
        {7, '.', 20, 10, "...................7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(text(kova_string(c.value, c.fill, c.width, c.base)), c.expected);
    }
}

TEST(KovaStringNumbers, IntegerConstructorWithAnImpossibleWidthGivesAnEmptyFailedText) {
    // UINT_MAX characters leave no room for the NUL: the size computation must not wrap.
    const kova_string s(1, 0, UINT_MAX, 10);
    // In 32 bits 4294967295 + 1 is 0, so a wrapped size would ask for no room at all and the
    // padding would then run past it. The constructor has to refuse and set the mark instead.
    EXPECT_TRUE(s.isEmpty());
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_TRUE(s.failed());
}

// ---- arg -------------------------------------------------------------------------------------

TEST(KovaStringArg, ReplacesEveryOccurrenceOfTheLowestMarkerOnce) {
    struct Case {
        const char* text;
        const char* replacement;
        const char* expected;
    };
    // A marker is % and one digit from 1 up, so "%10" is %1 followed by a 0, and %0 and %a stay as
    // they are. Only the lowest number present is replaced: "%3 %2" becomes "%3 x", leaving %3 for
    // the next call.
    const Case cases[] = {
        {"%1", "x", "x"},
        {"a%1b", "XY", "aXYb"},
        {"%1 and %1", "x", "x and x"},
        {"%2 %1", "x", "%2 x"},
        {"%3 %2", "x", "%3 x"},
        {"no marker", "x", "no marker"},
        {"", "x", ""},
        {"100% %0 %a %", "x", "100% %0 %a %"},
        {"%%1", "x", "%x"},
        {"%10", "x", "x0"},
        {"%1", "", ""},
        {"%1 %2", "%2", "%2 %2"}, // the replacement is not scanned again
        {"%1", "%1", "%1"},
        {"<%1>", "a long replacement text", "<a long replacement text>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const kova_string original(c.text);
        EXPECT_EQ(text(original.arg(c.replacement)), c.expected);
        EXPECT_EQ(text(original), c.text); // arg works on a copy
    }
}

TEST(KovaStringArg, SuccessiveCallsFillMarkersInOrderAndSurplusArgumentsChangeNothing) {
    EXPECT_EQ(text(kova_string("%1=%2").arg("key").arg("value")), "key=value");
    EXPECT_EQ(text(kova_string("%2=%1").arg("key").arg("value")), "value=key");
    EXPECT_EQ(text(kova_string("x=%1").arg("1").arg("").arg("")), "x=1");
    // The text serves as its own replacement. Each of its two markers becomes "%1%1", which makes
    // four; scanning the inserted text again would never end.
    const kova_string self("%1%1");
    EXPECT_EQ(text(self.arg(self)), "%1%1%1%1");
}

// ---- split -----------------------------------------------------------------------------------

TEST(KovaStringSplit, SplitsAtTheFirstSeparator) {
    struct Case {
        const char* text;
        // 1 when the separator occurs. With 0 the whole text goes to left and right becomes empty.
        int found;
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {"key=value", 1, "key", "value"},
        {"a=b=c", 1, "a", "b=c"},
        {"=v", 1, "", "v"},
        {"k=", 1, "k", ""},
        {"novalue", 0, "novalue", ""},
        {"", 0, "", ""},
        {"a long key of many bytes=a long value of many bytes", 1, "a long key of many bytes",
         "a long value of many bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Both outputs start with old text, so one that split forgot to write would show.
        kova_string left("old left");
        kova_string right("old right");
        EXPECT_EQ(kova_string(c.text).split('=', left, right), c.found);
        EXPECT_EQ(text(left), c.left);
        EXPECT_EQ(text(right), c.right);
    }
}

// An output that is also the source must not be overwritten before both parts have been read: from
// "key=key value", writing "key" into s too early would lose "key value". Both output positions
// are tried, with a short and a long key.
TEST(KovaStringSplit, WorksWhenAnOutputIsTheStringItself) {
    for (const char* key : {"key", "a key longer than the inline room"}) {
        SCOPED_TRACE(key);
        const std::string whole = std::string(key) + "=" + key + " value";
        kova_string s(whole.c_str());
        kova_string other;
        EXPECT_EQ(s.split('=', s, other), 1);
        EXPECT_EQ(text(s), key);
        EXPECT_EQ(text(other), std::string(key) + " value");

        // The first split left only the key in s, so the whole text is put back.
        s = whole.c_str();
        EXPECT_EQ(s.split('=', other, s), 1);
        EXPECT_EQ(text(other), key);
        EXPECT_EQ(text(s), std::string(key) + " value");
    }
}

// ---- Comparisons -----------------------------------------------------------------------------

TEST(KovaStringCompare, EqualityAndStartsWithAreCaseSensitiveAndExact) {
    const kova_string s("SW3");
    EXPECT_TRUE(s == "SW3");
    EXPECT_TRUE("SW3" == s);
    EXPECT_TRUE(s == kova_string("SW3"));
    EXPECT_FALSE(s == "sw3");
    EXPECT_FALSE(s == "SW3 ");
    EXPECT_FALSE(s == "SW");
    EXPECT_TRUE(s != "sw3");
    EXPECT_TRUE("sw3" != s);
    EXPECT_TRUE(s != kova_string("SW"));
    EXPECT_FALSE(s != kova_string("SW3"));

    EXPECT_TRUE(s.startsWith("SW"));
    EXPECT_TRUE(s.startsWith("SW3"));
    EXPECT_TRUE(s.startsWith(""));
    EXPECT_FALSE(s.startsWith("sw"));
    // The prefix is longer than the text and agrees with it up to its end, so the comparison has
    // to notice where the text stops.
    EXPECT_FALSE(s.startsWith("SW3x"));
    EXPECT_FALSE(kova_string().startsWith("S"));
    EXPECT_TRUE(s.startsWith(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(s.startsWith(kova_string("SW")));
    EXPECT_FALSE(s.startsWith(kova_string("sw")));
    EXPECT_FALSE(s.startsWith(kova_string("SW3x")));
}

// The text must be exactly what writing the number would give, so "01", "+1" and " 1" differ from
// 1 although toInt() reads 1 from each. "2147483648" against INT_MIN would match if the text were
// read with 32-bit wrapping.
TEST(KovaStringCompare, EqualsIntOnlyForTheExactDecimalText) {
    struct Case {
        const char* text;
        int number;
        bool equal;
    };
    const Case cases[] = {
        {"1", 1, true},
        {"01", 1, false},
        {"-0", 0, false},
        {"0", 0, true},
        {"", 0, false},
        {"-1", -1, true},
        {"+1", 1, false},
        {" 1", 1, false},
        {"1 ", 1, false},
        {"2147483647", INT_MAX, true},
        {"-2147483648", INT_MIN, true},
        {"2147483648", INT_MIN, false},
        {"12", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kova_string(c.text) == c.number, c.equal);
    }
}

// ---- Null texts, concatenation, appending ----------------------------------------------------

TEST(KovaStringNull, ANullTextReadsAsEmpty) {
    // A typed null pointer selects the overloads for texts; with a literal 0, the comparison below
    // would be the one with an int.
    const char* none = nullptr;
    EXPECT_TRUE(kova_string(none).isEmpty());
    kova_string s("abc");
    s += none;
    EXPECT_EQ(text(s), "abc");
    EXPECT_EQ(text(s + none), "abc");
    EXPECT_EQ(text(none + s), "abc");
    EXPECT_FALSE(s == none);
    s = none;
    EXPECT_TRUE(s.isEmpty());
    EXPECT_TRUE(s == none);
}

TEST(KovaStringConcat, OperatorsJoinInOrder) {
    const kova_string a("12345678");
    const kova_string b("abcdefgh");
    EXPECT_EQ(text(a + b), "12345678abcdefgh");
    // Together one byte more than the inline room: the result needs a block of its own.
    const kova_string half(inlineRoom.substr(0, kova_string::inlineCapacity / 2).c_str());
    // Skipping as many characters as half holds makes the two lengths add up to inlineCapacity +
    // 1, whether the capacity is odd or even.
    const kova_string rest(pastInlineRoom.substr(half.length()).c_str());
    EXPECT_EQ(text(half + rest), text(half) + text(rest));
    EXPECT_EQ((half + rest).length(), kova_string::inlineCapacity + 1);
    EXPECT_EQ(text(a + "xy"), "12345678xy");
    EXPECT_EQ(text("xy" + b), "xyabcdefgh");
    EXPECT_EQ(text(kova_string() + kova_string()), "");

    kova_string s;
    s += a;
    s += "-";
    s += 'z';
    s += '\0'; // would cut the text short: adds nothing
    EXPECT_EQ(text(s), "12345678-z");
    // 8 + 1 + 1: the NUL was not counted.
    EXPECT_EQ(s.length(), 10u);
}

TEST(KovaStringConcat, JoinPutsStringsAndTextsTogetherInOrder) {
    const kova_string name("myParam");
    const kova_string empty;
    // The empty string and the null text both add nothing, so the quotes around them meet.
    EXPECT_EQ(text(kova_string::join({"TP '", name, "=", empty, "' '", nullptr, "'"})),
              "TP 'myParam=' ''");
    EXPECT_EQ(text(kova_string::join(nullptr, 0)), "");
    const kova_string joined =
        kova_string::join({inlineRoom.c_str(), name, pastInlineRoom.c_str()});
    EXPECT_EQ(text(joined), inlineRoom + "myParam" + pastInlineRoom);
    EXPECT_FALSE(joined.failed());
}

TEST(KovaStringConcat, ManySmallAppendsBuildTheWholeText) {
    kova_string s;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        // Neighbouring letters differ, so a character lost or doubled when the text moves to a
        // larger block shows in the comparison.
        const char c = static_cast<char>('a' + i % 26);
        s += c;
        expected += c;
    }
    EXPECT_EQ(text(s), expected);
}

TEST(KovaStringSelf, SelfAppendAndSelfAssignAreSafe) {
    // Short, crossing the inline boundary, and already on the heap.
    const std::string half = inlineRoom.substr(0, kova_string::inlineCapacity / 2 + 1);
    for (const char* start : {"ab", half.c_str(), pastInlineRoom.c_str()}) {
        SCOPED_TRACE(start);
        const std::string original(start);
        kova_string s(start);
        // The text being read is in the storage being changed. If appending needs a larger block,
        // the old one must stay readable until its characters have been copied.
        s += s;
        EXPECT_EQ(text(s), original + original);

        s = start;
        // The source points inside the text, not at its start, so comparing it with c_str() alone
        // would not reveal the overlap.
        s += s.c_str() + 1;
        EXPECT_EQ(text(s), original + original.substr(1));

        s = start;
        const kova_string& same = s; // spelled so that compilers don't flag s = s
        s = same;
        EXPECT_EQ(text(s), original);
        kova_string& alias = s;
        s = std::move(alias);
        EXPECT_EQ(text(s), original);
        // Source and destination overlap. For "ab" the source is just the closing NUL, and the
        // result is empty.
        s = s.c_str() + 2;
        EXPECT_EQ(text(s), original.substr(2));
    }
}

// ---- Storage ---------------------------------------------------------------------------------

TEST(KovaStringStorage, ShortTextsLiveInsideTheObject) {
    const kova_string fits(inlineRoom.c_str());
    const kova_string tooLong(pastInlineRoom.c_str());
    EXPECT_TRUE(storedInline(kova_string()));
    EXPECT_TRUE(storedInline(fits));
    EXPECT_FALSE(storedInline(tooLong));
    EXPECT_TRUE(storedInline(kova_string(fits)));
    EXPECT_FALSE(storedInline(kova_string(tooLong)));
    EXPECT_TRUE(storedInline(kova_string::join({fits})));
    // One character more than the exact fit above, and the result needs the heap.
    EXPECT_FALSE(storedInline(kova_string::join({fits, "x"})));
    EXPECT_TRUE(storedInline(kova_string(INT_MIN, 0, 0, 10)));
}

TEST(KovaStringStorage, MovingAHeapTextHandsOverItsBlock) {
    kova_string source(pastInlineRoom.c_str());
    // Kept before the move: finding the same address afterwards shows that the block changed owner
    // and no characters were copied.
    const char* block = source.c_str();
    kova_string moved(std::move(source));
    EXPECT_EQ(moved.c_str(), block);
    EXPECT_TRUE(source.isEmpty()); // NOLINT(bugprone-use-after-move): moved-from is empty
    kova_string assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.c_str(), block);
    EXPECT_TRUE(moved.isEmpty()); // NOLINT(bugprone-use-after-move)
}

// Short texts are copied in pieces of a size that depends on the length, so every length up to
// past the inline room is built, copied, moved and joined, and must come out whole and ended.
TEST(KovaStringStorage, EveryLengthUpToPastTheInlineRoomComesOutWhole) {
    // 62 different characters, so a piece copied to the wrong place shows. inlineCapacity + 2 must
    // not exceed 62, or substr would quietly give shorter texts than the loop means to test.
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (std::size_t n = 0; n <= kova_string::inlineCapacity + 2; ++n) {
        const std::string t = alphabet.substr(0, n);
        SCOPED_TRACE(t);
        const kova_string built(t.c_str());
        EXPECT_EQ(text(built), t);
        EXPECT_EQ(std::string(built.c_str()), t); // ended by a NUL at its length
        kova_string copy(built);
        EXPECT_EQ(std::string(copy.c_str()), t);
        const kova_string moved(std::move(copy));
        EXPECT_EQ(std::string(moved.c_str()), t);
        EXPECT_EQ(std::string(kova_string::join({"<", moved, ">"}).c_str()), "<" + t + ">");
        // Cuts the text at each place, so either piece takes every length from 0 to n: "abc" is
        // joined from "" and "abc", "a" and "bc", "ab" and "c", "abc" and "".
        for (std::size_t k = 0; k <= n; ++k) {
            const std::string left = t.substr(0, k);
            const kova_string right(t.substr(k).c_str());
            const kova_string joined = kova_string::join({left.c_str(), right});
            EXPECT_EQ(text(joined), t);
            EXPECT_EQ(std::string(joined.c_str()), t);
        }
    }
}

// Each copy, move and assignment at either side of the inline room and well beyond it, from and
// into strings of both kinds.
TEST(KovaStringStorage, CopyMoveAssignAndAppendAcrossTheInlineBoundary) {
    const char* const short_ = "short";
    const std::string previousLong = pastInlineRoom + " before";
    // Points into previousLong, which therefore has to outlive the loops below.
    const char* const long_ = previousLong.c_str();
    const std::string wellBeyond = pastInlineRoom + pastInlineRoom;
    for (const char* t : {inlineRoom.c_str(), pastInlineRoom.c_str(), wellBeyond.c_str()}) {
        SCOPED_TRACE(t);
        const kova_string original(t);
        const std::string expected(t);

        kova_string copy(original);
        EXPECT_EQ(text(copy), expected);
        kova_string moved(std::move(copy));
        EXPECT_EQ(text(moved), expected);
        EXPECT_TRUE(copy.isEmpty()); // NOLINT(bugprone-use-after-move)
        copy = "reused after move";
        EXPECT_EQ(text(copy), "reused after move");

        // The target holds an inline text in one round and a heap block in the other, so each
        // source meets both kinds.
        for (const char* previous : {short_, long_}) {
            SCOPED_TRACE(previous);
            kova_string assigned(previous);
            assigned = original;
            EXPECT_EQ(text(assigned), expected);
            kova_string moveAssigned(previous);
            // A copy to move from, so that original is still whole for the next round.
            kova_string donor(original);
            moveAssigned = std::move(donor);
            EXPECT_EQ(text(moveAssigned), expected);
            kova_string textAssigned(previous);
            textAssigned = t;
            EXPECT_EQ(text(textAssigned), expected);
            kova_string appended(previous);
            appended += original;
            EXPECT_EQ(text(appended), previous + expected);
        }

        // Goes from the full text down to one character and up again, so whatever storage the
        // string kept must still take the longer text.
        kova_string shrunk(original);
        shrunk = "x";
        EXPECT_EQ(text(shrunk), "x");
        shrunk += t;
        EXPECT_EQ(text(shrunk), "x" + expected);
    }
}

} // namespace
