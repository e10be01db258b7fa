#include "foundation/m_Bits.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Sets one bit in a zeroed 4-byte area and returns the whole area as a
// little-endian number, so a write outside the field's size shows too.
uint32_t SetOne(uint8_t Bit, uint8_t Size) {
    uint8_t area[4] = {0, 0, 0, 0};
    BITSET(Bit, Size, area, true);
    uint32_t v = 0;
    std::memcpy(&v, area, 4);
    return v;
}

}  // namespace

TEST(Bits, MaskIsTwoToTheBitMinusOne) {
    struct Case { uint8_t bit, size; uint32_t expect; };
    const Case cases[] = {
        {1, 1, 0x1},        {3, 1, 0x4},         {8, 1, 0x80},
        {9, 1, 0},          {0, 1, 0},           // outside 1..8
        {9, 2, 0x100},      {16, 2, 0x8000},     {17, 2, 0},
        {17, 4, 0x10000},   {32, 4, 0x80000000}, {33, 4, 0},
        {1, 3, 0},          {1, 0, 0},           {1, 8, 0},  // bad sizes
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetOne(c.bit, c.size), c.expect) << "bit " << int(c.bit) << " size " << int(c.size);
}

TEST(Bits, CheckToggleAndClearOnFields) {
    uint16_t w = 0x8000;
    EXPECT_TRUE(BITCHECK(16, 2, &w));
    EXPECT_FALSE(BITCHECK(15, 2, &w));
    EXPECT_FALSE(BITCHECK(16, 1, &w));  // the low byte of 0x8000 is 0
    EXPECT_FALSE(BITCHECK(16, 3, &w));

    uint8_t b = 0;
    BITSET(3, 1, &b, true);
    EXPECT_EQ(b, 4);
    BITTOGGLE(1, 1, &b);
    EXPECT_EQ(b, 5);
    BITTOGGLE(3, 1, &b);
    EXPECT_EQ(b, 1);
    BITSET(1, 1, &b, false);
    EXPECT_EQ(b, 0);
    BITSET(1, 1, &b, false);  // clearing a clear bit keeps it clear
    EXPECT_EQ(b, 0);

    uint32_t d = 0xFFFFFFFF;
    BITSET(32, 4, &d, false);
    BITTOGGLE(9, 4, &d);
    EXPECT_EQ(d, 0x7FFFFEFFu);
    BITTOGGLE(40, 4, &d);  // out of range: nothing
    EXPECT_EQ(d, 0x7FFFFEFFu);

    EXPECT_FALSE(BITCHECK(1, 1, nullptr));
}

TEST(Bits, WorksOnUnalignedRecordFields) {
#pragma pack(push, 1)
    struct Rec { uint8_t pad; uint32_t Flags; };
#pragma pack(pop)
    Rec r{};
    BITSET(25, 4, &r.Flags, true);
    const uint32_t flags = r.Flags;
    const uint8_t pad = r.pad;
    EXPECT_EQ(flags, 0x01000000u);
    EXPECT_EQ(pad, 0);
    EXPECT_TRUE(BITCHECK(25, 4, &r.Flags));
}
