#include "data/BBS_MsgBase_MSGID.h"

#include <gtest/gtest.h>

#include <set>

// Expected serials: Python's zlib.crc32(text) ^ 0xFFFFFFFF (the CRC-32 with
// an all-ones preset and no final inversion) of the text shown beside each.
TEST(MsgId, SerialsFromSeedDateTimeAndCounter) {
    TMSGID id(5);
    // "005" "2024" "03" "15" "13453007" "0"
    EXPECT_EQ(id.GETIDAT(2024, 3, 15, 13, 45, 30, 7), "df38fe15");
    // Same hundredth: counter 1.
    EXPECT_EQ(id.GETIDAT(2024, 3, 15, 13, 45, 30, 7), "a83fce83");
    EXPECT_EQ(id.Counter, 1);
    // Next hundredth: counter back to 0.
    EXPECT_EQ(id.GETIDAT(2024, 3, 15, 13, 45, 30, 8), "58a0e2da");
    EXPECT_EQ(id.Counter, 0);
    EXPECT_EQ(id.LastStamp, "13453008");
}

TEST(MsgId, SeedsKeepNodesApart) {
    TMSGID node5(5), node6(6), node1000(1000), kutil(999);
    EXPECT_EQ(node5.GETIDAT(2024, 3, 15, 13, 45, 30, 7), "df38fe15");
    EXPECT_EQ(node6.GETIDAT(2024, 3, 15, 13, 45, 30, 7), "35be2377");
    // Four-digit node numbers are kept whole: "1000" "2024" ...
    EXPECT_EQ(node1000.GETIDAT(2024, 3, 15, 13, 45, 30, 7), "36e5755e");
    EXPECT_EQ(kutil.GETIDAT(2024, 1, 1, 0, 0, 0, 0), "f4f75c04");
}

TEST(MsgId, ClockSerialsAreDistinctHex) {
    TMSGID id(1);
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string s = id.GETID();
        ASSERT_EQ(s.size(), 8u);
        EXPECT_EQ(s.find_first_not_of("0123456789abcdef"), std::string::npos) << s;
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), 200u);
}
