/*
 * Compares kova_stringlist with a std::vector of the strings it should hold. Lists are built by
 * splitting text at a separator or by appending with <<, then read back through the iterator,
 * count, at and toString. The items helper copies a list into a vector, so that one comparison
 * covers number, order and content. The tests share no lists, so they can run in any order.
 */
#include "kova_string.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> items(const kova_stringlist& list) {
    std::vector<std::string> result;
    for (const kova_string& item : list) {
        // Passing the length along with the pointer makes a wrong length() show up as a
        // difference, which comparing c_str() alone would miss.
        result.emplace_back(item.c_str(), item.length());
    }
    return result;
}

TEST(KovaStringList, BuildsOneItemPerPieceAndJoinsBack) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
    };
    // A text with n separators gives n + 1 items, so "," gives two empty ones. The empty text is
    // the exception and gives none; since a list of one empty item would also join to "", only the
    // count and item checks tell the two apart.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a,b,c", {"a", "b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {",a", {"", "a"}},
        {",", {"", ""}},
        {"an item well beyond the room that a string holds inside itself,b",
         {"an item well beyond the room that a string holds inside itself", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const kova_stringlist list(c.text, ',');
        EXPECT_EQ(list.count(), c.items.size());
        EXPECT_EQ(items(list), c.items);
        EXPECT_EQ(std::string(list.toString(',').c_str()), c.text);
    }
}

TEST(KovaStringList, BuildsFromALongTextWithManyItems) {
    std::string whole;
    std::vector<std::string> expected;
    for (int i = 0; i < 2000; ++i) {
        expected.push_back(i % 3 == 0 ? "" : "item number " + std::to_string(i) + " of many");
        // The separator goes before each item but the first, since one at the end would add an
        // empty item. Item 0 is empty, so the text starts with ";item number 1 of many".
        whole += (i == 0 ? "" : ";") + expected.back();
    }
    const kova_stringlist list(whole.c_str(), ';');
    EXPECT_EQ(items(list), expected);
    EXPECT_EQ(std::string(list.toString(';').c_str()), whole);
}

TEST(KovaStringList, ToStringJoinsWithTheSeparator) {
    kova_stringlist list;
    EXPECT_EQ(std::string(list.toString('=').c_str()), "");
    list << "only";
    EXPECT_EQ(std::string(list.toString('=').c_str()), "only");
    list << "second"
         << "";
    // The empty last item still gets its separator, hence the trailing "=".
    EXPECT_EQ(std::string(list.toString('=').c_str()), "only=second=");
    EXPECT_EQ(std::string(list.toString(' ').c_str()), "only second ");
}

TEST(KovaStringList, AppendKeepsEveryItemThroughGrowth) {
    kova_stringlist list;
    std::vector<std::string> expected;
    for (int i = 0; i < 1000; ++i) {
        // Alternate inline and heap items, so that moving them to a larger block is exercised.
        const std::string item =
            i % 2 ? std::to_string(i) : "heap item number " + std::to_string(i);
        list << item.c_str();
        expected.push_back(item);
    }
    EXPECT_EQ(list.count(), 1000u);
    EXPECT_EQ(items(list), expected);
    EXPECT_EQ(std::string(list.at(998).c_str()), "heap item number 998");
}

TEST(KovaStringList, AppendingOneOfItsOwnItemsIsSafeWhenTheListGrows) {
    kova_stringlist list;
    list << "an item well beyond the room that a string holds inside itself";
    list << "short";
    std::vector<std::string> expected = items(list);
    // The list holds i + 2 items at each step, so the index is always i: 0 appends the long item,
    // 1 the short one, 2 the copy of the long one.
    for (unsigned i = 0; i < 100; ++i) {
        // Every append may be the one that moves all items, the source included.
        list << list.at(i % list.count());
        expected.push_back(expected[i % expected.size()]);
    }
    EXPECT_EQ(items(list), expected);
}

TEST(KovaStringList, CopyAndMoveKeepTheItems) {
    const std::vector<std::string> expected = {
        "one", "", "an item well beyond the room that a string holds inside itself"};
    kova_stringlist original("one,,an item well beyond the room that a string holds inside itself",
                             ',');

    kova_stringlist copy(original);
    // Changing the source after the copy shows that the two share no items.
    original << "added later";
    EXPECT_EQ(items(copy), expected);

    kova_stringlist moved(std::move(copy));
    EXPECT_EQ(items(moved), expected);
    EXPECT_EQ(copy.count(), 0u); // NOLINT(bugprone-use-after-move): moved-from is empty
    EXPECT_FALSE(copy.begin() != copy.end());

    // The target starts with items of its own, which the assignment must replace rather than
    // extend.
    kova_stringlist assigned("x,y", ',');
    assigned = moved;
    EXPECT_EQ(items(assigned), expected);
    const kova_stringlist& same = assigned;
    // Self-assignment: an operator that dropped its own items before copying would lose them here.
    assigned = same;
    EXPECT_EQ(items(assigned), expected);

    kova_stringlist moveAssigned("x,y", ',');
    moveAssigned = std::move(assigned);
    EXPECT_EQ(items(moveAssigned), expected);
    EXPECT_EQ(assigned.count(), 0u); // NOLINT(bugprone-use-after-move)
    assigned << "usable again";
    EXPECT_EQ(items(assigned), std::vector<std::string>{"usable again"});
}

TEST(KovaStringList, IteratorVisitsItemsInOrder) {
    const kova_stringlist list("SW1 SW2 SW3", ' ');
    kova_stringlistIterator it = list.begin();
    // An assertion, because the lines below dereference the iterator and must not run on an empty
    // list.
    ASSERT_TRUE(it != list.end());
    EXPECT_EQ(std::string((*it).c_str()), "SW1");
    ++it;
    EXPECT_EQ(std::string((*it).c_str()), "SW2");
    EXPECT_EQ(std::string((*++it).c_str()), "SW3");
    EXPECT_FALSE(++it != list.end());
    const kova_stringlist empty;
    EXPECT_FALSE(empty.begin() != empty.end());
}

} // namespace
