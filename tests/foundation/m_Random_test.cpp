#include "foundation/m_Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

// Every draw lies in its range, every value of a small range turns up, and
// a range without room gives its lower end.
TEST(Random, RangesAreKept) {
    struct Case { int64_t low, high; };
    const std::vector<Case> cases = {{1, 1}, {0, 9}, {-5, 5}, {1, 3}, {7, 2}, {0, 0}};
    for (const Case& c : cases) {
        std::set<int64_t> seen;
        for (int i = 0; i < 2000; ++i) {
            const int64_t v = RANDOMRANGE(c.low, c.high);
            EXPECT_GE(v, c.low);
            EXPECT_LE(v, std::max(c.low, c.high));
            seen.insert(v);
        }
        EXPECT_EQ(static_cast<int64_t>(seen.size()), std::max<int64_t>(1, c.high - c.low + 1))
            << c.low << ".." << c.high;
    }
}

// A new seed repeats its sequence (KPL's RANDOMIZE relies on the one
// generator).
TEST(Random, OneGeneratorThatASeedRepeats) {
    RANDOMGENERATOR().seed(42);
    std::vector<int64_t> first;
    for (int i = 0; i < 10; ++i) first.push_back(RANDOMRANGE(0, 1000000));
    RANDOMGENERATOR().seed(42);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(RANDOMRANGE(0, 1000000), first[static_cast<std::size_t>(i)]);
}

}  // namespace
