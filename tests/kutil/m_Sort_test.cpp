#include "kutil/m_Sort.h"

#include <gtest/gtest.h>

namespace {

std::vector<int32_t> Order(TSortMode Mode, const std::vector<std::string>& Keys) {
    TSort s(int32_t(Keys.size()));
    for (std::size_t i = 0; i < Keys.size(); ++i) s.ADD(Keys[i], int32_t(i + 1));
    s.SORT(Mode);
    std::vector<int32_t> out;
    for (int32_t i = 0; i < s.Total(); ++i) out.push_back(s.Data(i).RecNum);
    return out;
}

}  // namespace

TEST(Sort, FourModes) {
    const std::vector<std::string> text = {"B.ZIP", "A.ZIP", "C.ZIP", "A.ZIP"};
    const std::vector<std::string> numbers = {"10", "9", "100", "9"};
    using V = std::vector<int32_t>;
    EXPECT_EQ(Order(SortTextAscending, text), (V{2, 4, 1, 3}));   // equal keys keep their order
    EXPECT_EQ(Order(SortTextDescending, text), (V{3, 1, 2, 4}));
    EXPECT_EQ(Order(SortNumberAscending, numbers), (V{2, 4, 1, 3}));  // 9 < 10 < 100
    EXPECT_EQ(Order(SortNumberDescending, numbers), (V{3, 1, 2, 4}));
    EXPECT_EQ(Order(SortTextAscending, numbers), (V{1, 3, 2, 4}));  // as text "10" < "100" < "9"
}

TEST(Sort, CapacityAndKeyLength) {
    TSort s(2);
    EXPECT_TRUE(s.ADD(std::string(300, 'x'), 1));
    EXPECT_TRUE(s.ADD("y", 2));
    EXPECT_FALSE(s.ADD("z", 3));
    EXPECT_EQ(s.Data(0).Key.size(), TSort::MaxKey);
}
