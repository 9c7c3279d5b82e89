// The failed state of kova_string and kova_stringlist: set when memory runs out, carried by
// every copy and join, cleared only by assigning a whole text again.
#include "failing_allocator.h"
#include "kova_string.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace {

// Longer than a string holds inside itself, so that each of these needs the heap.
const char* const longText = "a text too long to live inside the string object";
const char* const otherLongText = "another text that needs a heap block of its own";

// Runs body with the first allocation it makes failing.
template <class Body> void failingFirst(Body body) {
    // Number 1 means the first allocation made while the scope below is open. The scope closes
    // before the check, so memory that gtest takes for a message is not counted.
    failing_allocator::reset(1);
    {
        failing_allocator::armed_scope armed;
        body();
    }
    // Zero here would mean that the text fitted inside the object, so the case had tested nothing.
    EXPECT_EQ(failing_allocator::failed(), 1u) << "the operation needed no heap memory";
    failing_allocator::reset();
}

// Gives a string that carries the mark: the temporary loses its allocation, and the assignment
// brings the mark over to s.
kova_string failedString() {
    kova_string s;
    failingFirst([&] { s = kova_string(longText); });
    return s;
}

// What make() gives when the first allocation it makes fails.
template <class Make> kova_string madeFailing(Make make) {
    // Declared outside the scope so that it outlives the failure; the mark reaches it through the
    // assignment.
    kova_string result;
    failingFirst([&] { result = make(); });
    return result;
}

TEST(KovaStringFailure, AnOperationThatRunsOutOfMemoryFailsAndKeepsTheOldText) {
    const kova_string source(longText);
    struct operation_case {
        const char* name;
        std::function<kova_string()> run;
        const char* text; // what the string holds afterwards
    };
    // Building the table arms nothing, so memory that std::function may take is not the allocation
    // that fails. An operation that makes a new string must end up empty, while one that changes a
    // string must leave "kept" in it. The number case asks for 60 characters, 59 zeros and a 7, to
    // get past the inline room.
    const operation_case cases[] = {
        {"construct", [] { return madeFailing([] { return kova_string(longText); }); }, ""},
        {"copy", [&] { return madeFailing([&] { return kova_string(source); }); }, ""},
        {"join", [] { return madeFailing([] { return kova_string("left ") + longText; }); }, ""},
        {"arg", [&] { return madeFailing([&] { return kova_string("%1!").arg(source); }); }, ""},
        {"number", [] { return madeFailing([] { return kova_string(7, '0', 60, 10); }); }, ""},
        {"assign a text",
         [] {
             kova_string s("kept");
             failingFirst([&] { s = longText; });
             return s;
         },
         "kept"},
        {"assign a string",
         [&] {
             kova_string s("kept");
             failingFirst([&] { s = source; });
             return s;
         },
         "kept"},
        {"append",
         [] {
             kova_string s("kept");
             failingFirst([&] { s += longText; });
             return s;
         },
         "kept"},
    };
    for (const operation_case& c : cases) {
        SCOPED_TRACE(c.name);
        const kova_string result = c.run();
        EXPECT_TRUE(result.failed());
        EXPECT_STREQ(result.c_str(), c.text);
        EXPECT_EQ(result.length(), std::string(c.text).size());
    }
}

// Each part is long enough to need a block of its own, so each round loses one of them. Both
// outputs must be marked either way: a caller that looks at just one still learns that the split
// is incomplete.
TEST(KovaStringFailure, SplitThatLosesEitherPartFailsBoth) {
    const std::string whole = std::string(longText) + "=" + otherLongText;
    const kova_string text(whole.c_str());
    for (unsigned long failing = 1; failing <= 2; ++failing) {
        SCOPED_TRACE(failing);
        kova_string left("old left");
        kova_string right("old right");
        failing_allocator::reset(failing);
        {
            failing_allocator::armed_scope armed;
            text.split('=', left, right);
        }
        // Shows that split got as far as the allocation numbered failing.
        ASSERT_EQ(failing_allocator::failed(), 1u);
        failing_allocator::reset();
        EXPECT_TRUE(left.failed());
        EXPECT_TRUE(right.failed());
    }
}

// Nothing is armed once failedString() has returned, so the marks seen below can have come only
// from bad.
TEST(KovaStringFailure, TheMarkTravelsWithEveryCopyAndJoinWithoutAnyAllocation) {
    const kova_string bad = failedString();
    ASSERT_TRUE(bad.failed());
    const kova_string good("ok");

    kova_string assigned("x");
    assigned = bad;
    kova_string appended("x");
    appended += bad;
    kova_string moved(bad);
    const kova_string movedTo(std::move(moved));
    kova_string left;
    kova_string right;
    (bad + "a=b").split('=', left, right);
    kova_stringlist list;
    list << good << bad;

    // One failed piece marks the result wherever it stands. That holds even for "none".arg(bad),
    // where no marker takes the replacement.
    const std::pair<const char*, kova_string> results[] = {
        {"copy", kova_string(bad)},
        {"assign", assigned},
        {"+=", appended},
        {"move", movedTo},
        {"string + text", bad + "x"},
        {"text + string", "x" + bad},
        {"string + string", good + bad},
        {"join with a failed piece", kova_string::join({"x", good, bad, "y"})},
        {"arg of a failed text", kova_string(bad).arg(good)},
        {"arg with a failed replacement", kova_string("%1").arg(bad)},
        {"arg without a marker", kova_string("none").arg(bad)},
        {"split left", left},
        {"split right", right},
        {"list toString", list.toString(',')},
    };
    for (const auto& r : results) {
        SCOPED_TRACE(r.first);
        EXPECT_TRUE(r.second.failed());
    }
    EXPECT_FALSE(moved.failed()); // what a move leaves behind is a plain empty string
    EXPECT_TRUE(list.failed());
    EXPECT_TRUE(kova_stringlist(bad, ',').failed());
    EXPECT_EQ(kova_stringlist(bad, ',').count(), 0u);
    EXPECT_TRUE(kova_stringlist(list).failed());
}

TEST(KovaStringFailure, AssigningAWholeTextClearsTheMark) {
    const kova_string bad = failedString();
    // s takes the mark again before each whole assignment, so each check shows that this one
    // assignment cleared it.
    kova_string s = bad;
    s = "fresh";
    EXPECT_FALSE(s.failed());
    s = bad;
    s = kova_string("fresh");
    EXPECT_FALSE(s.failed());
    s = bad;
    s = kova_string(longText); // a heap text, assigned whole
    EXPECT_FALSE(s.failed());
    EXPECT_STREQ(s.c_str(), longText);
    s = bad;
    s += "more"; // appending adds to a text that is still not the one meant
    EXPECT_TRUE(s.failed());
}

TEST(KovaStringListFailure, AListThatRunsOutOfMemoryHoldsNoPartOfItsItems) {
    const std::string many = std::string(longText) + "," + otherLongText + "," + longText;
    const kova_string text(many.c_str());
    // Three long items need a block each and the list needs one to hold them, hence 1 to 4.
    // Whichever is lost, the list must end with no items, not with a shorter list that looks
    // complete.
    for (unsigned long failing = 1; failing <= 4; ++failing) {
        SCOPED_TRACE(failing);
        failing_allocator::reset(failing);
        kova_stringlist list;
        {
            failing_allocator::armed_scope armed;
            list = kova_stringlist(text, ',');
        }
        ASSERT_EQ(failing_allocator::failed(), 1u);
        EXPECT_TRUE(list.failed());
        EXPECT_EQ(list.count(), 0u);
        EXPECT_TRUE(list.toString(',').failed());
    }
    failing_allocator::reset();

    const kova_stringlist whole(text, ',');
    ASSERT_EQ(whole.count(), 3u);
    kova_stringlist copy;
    failingFirst([&] { copy = kova_stringlist(whole); });
    EXPECT_TRUE(copy.failed());
    EXPECT_EQ(copy.count(), 0u);

    kova_stringlist grown(whole); // room for four items
    // Takes the last free place while nothing is armed. "fifth" is short, so the block that fails
    // is the larger one for the items. Unlike a failed construction, a failed append keeps the
    // items already there and only adds the mark.
    grown << kova_string("fourth");
    failingFirst([&] { grown << kova_string("fifth"); }); // the block of items has to grow
    EXPECT_TRUE(grown.failed());
    EXPECT_EQ(grown.count(), 4u);
    EXPECT_STREQ(grown.at(3).c_str(), "fourth");

    kova_stringlist roomy(text, ','); // room for a fourth item, whose copy fails
    // Appended as an lvalue, so the list must copy it, and the long text needs a block.
    const kova_string item(longText);
    failingFirst([&] { roomy << item; });
    EXPECT_TRUE(roomy.failed());
    EXPECT_EQ(roomy.count(), 3u);

    kova_string joined;
    failingFirst([&] { joined = whole.toString(','); });
    EXPECT_TRUE(joined.failed());
}

} // namespace
