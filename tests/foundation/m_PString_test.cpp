/*
 * Checks that PString keeps a length byte followed by its text, and that its capacity bounds both
 * writing and reading.
 */
#include "foundation/m_PString.h"

#include <gtest/gtest.h>

#include <type_traits>

TEST(PString, LayoutIsLengthByteThenText) {
    static_assert(sizeof(PString<30>) == 31);
    // Trivially copyable, so it can be copied as raw bytes.
    static_assert(std::is_trivially_copyable_v<PString<30>>);
    PString<30> s{};
    s = "SYSOP";
    const auto* raw = reinterpret_cast<const uint8_t*>(&s);
    EXPECT_EQ(raw[0], 5);
    EXPECT_EQ(std::memcmp(raw + 1, "SYSOP", 5), 0);
}

TEST(PString, AssignTruncatesAndReadClamps) {
    PString<4> s{};
    s = std::string("ABCDEFG");
    EXPECT_EQ(s.str(), "ABCD");
    s.Len = 200;  // as a foreign writer might leave it
    EXPECT_EQ(s.size(), 4u);
    EXPECT_EQ(s.str(), "ABCD");
}
