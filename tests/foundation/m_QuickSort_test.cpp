/*
 * Exercises a bounded list of name and value pairs that ADD fills, SORT orders in place over a
 * 1-based inclusive range, and Data and Total read back. Name order is compared with what
 * SortedBySortCommand gives for the same table; numeric order and partial ranges are compared with
 * hand-written lists. The value stored beside a name acts as a tag, so the tests can see that a
 * sort moves whole pairs.
 */
#include "foundation/m_QuickSort.h"

#include "TestPeers.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Names chosen to catch signed-byte comparison, prefixes, case and ties.
const std::vector<std::string> kNames = {
    "delta", "Delta", "DELTA", "alpha", "alphabet", "alp", "", " lead", "zeta",
    "\x80" "cp437", "\xE9t\xE9", "~tilde", "10", "9", "100", "-5", "alpha", "Zeta", "_under",
};

std::vector<std::string> Names(const TQuickSort& q) {
    std::vector<std::string> out;
    for (uint16_t i = 1; i <= q.Total; ++i) out.push_back(q.Data(i).Name.str());
    return out;
}

}  // namespace

TEST(QuickSort, NameOrderMatchesSortCommand) {
    for (auto [method, options] : {std::pair{qAscending, ""}, std::pair{qDescending, "-r"}}) {
        TQuickSort q;
        // The value is the name's index in kNames, so the loop below can look the name up again.
        // "alpha" is in the table twice, and either order of the two passes.
        for (std::size_t i = 0; i < kNames.size(); ++i) ASSERT_TRUE(q.ADD(kNames[i], int64_t(i)));
        q.SORT(1, q.Total, method);
        EXPECT_EQ(Names(q), SortedBySortCommand(kNames, options)) << "method " << int(method);
        // Each value still belongs to its name.
        for (uint16_t i = 1; i <= q.Total; ++i)
            EXPECT_EQ(kNames[static_cast<std::size_t>(q.Data(i).Value)], q.Data(i).Name.str());
    }
}

TEST(QuickSort, NumericMethods) {
    TQuickSort q;
    // " 7 " counts as 7 in spite of its spaces, and the name keeps them.
    for (const char* n : {"10", "9", "100", " 7 ", "abc", "-3"}) q.ADD(n, 0);
    q.SORT(1, q.Total, qNumAscending);
    // "abc" is not a number and counts as 0.
    EXPECT_EQ(Names(q), (std::vector<std::string>{"-3", "abc", " 7 ", "9", "10", "100"}));
    q.SORT(1, q.Total, qNumDescending);
    EXPECT_EQ(Names(q), (std::vector<std::string>{"100", "10", "9", " 7 ", "abc", "-3"}));

    TQuickSort t;
    for (const char* n : {"10", "9", "100"}) t.ADD(n, 0);
    // In name order digits compare as text: "100" comes before "9" because '1' is below '9'.
    t.SORT(1, t.Total, qAscending);
    EXPECT_EQ(Names(t), (std::vector<std::string>{"10", "100", "9"}));
}

TEST(QuickSort, PartialRangesAndBadRangesAreSafe) {
    TQuickSort q;
    for (const char* n : {"e", "d", "c", "b", "a"}) q.ADD(n, 0);
    // Only positions 2 to 4 change; "e" and "a" stay out of order at the ends.
    q.SORT(2, 4, qAscending);
    EXPECT_EQ(Names(q), (std::vector<std::string>{"e", "b", "c", "d", "a"}));
    q.SORT(0, 5, qAscending);   // entries start at 1
    q.SORT(1, 6, qAscending);   // past the end
    q.SORT(4, 2, qAscending);
    EXPECT_EQ(Names(q), (std::vector<std::string>{"e", "b", "c", "d", "a"}));

    TQuickSort empty;
    empty.SORT(1, 1, qAscending);
    EXPECT_EQ(empty.Total, 0);
}

TEST(QuickSort, AddCutsNamesAndStopsAtTheLimit) {
    TQuickSort q;
    ASSERT_TRUE(q.ADD(std::string(200, 'x'), 7));
    EXPECT_EQ(q.Data(1).Name.str(), std::string(160, 'x'));
    EXPECT_EQ(q.Data(1).Value, 7);

    q.CLEAR();
    EXPECT_EQ(q.Total, 0);
    // Name and value are the same number, so after the descending sort position i must hold
    // MaxEntries - i: the first entry MaxEntries - 1, the last 0.
    for (int i = 0; i < TQuickSort::MaxEntries; ++i) ASSERT_TRUE(q.ADD(std::to_string(i), i));
    EXPECT_FALSE(q.ADD("one too many", 0));
    EXPECT_EQ(q.Total, TQuickSort::MaxEntries);

    // A full list of numbers sorts by value with every pair intact.
    q.SORT(1, q.Total, qNumDescending);
    for (uint16_t i = 1; i <= q.Total; ++i) {
        EXPECT_EQ(q.Data(i).Value, TQuickSort::MaxEntries - i);
        EXPECT_EQ(q.Data(i).Name.str(), std::to_string(q.Data(i).Value));
    }
}
