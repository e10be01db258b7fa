// The security level list and picker and the level form, on an in-memory
// console with keys from a pipe; security.dat is read at the byte offsets
// of its layout.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "config/BBS_CFG_SECLEVEL.h"
#include "tests/session/io_fixture.h"

namespace {

using session_test::IOTest;

constexpr char Down[] = "\x1b[B";

class SecLevels : public IOTest {
protected:
    std::string File() const {
        std::ifstream f(Data() / "security.dat", std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    static uint16_t Word(const std::string& B, std::size_t At) {
        return static_cast<uint16_t>(static_cast<uint8_t>(B[At]) | static_cast<uint8_t>(B[At + 1]) << 8);
    }
};

TEST_F(SecLevels, AFreshFileHas255LevelsOf30MinutesAndAllAreListed) {
    Type("\x1b");
    EXPECT_EQ(CONFIGURATION_SECURITYEDITOR(false), -1);
    const std::string b = File();
    ASSERT_EQ(b.size(), 255u * 160u);
    for (std::size_t l = 0; l < 255; ++l) {
        EXPECT_EQ(Word(b, l * 160 + 31), 30) << l;
        EXPECT_EQ(b[l * 160], 0) << l;
    }
    // With no description anywhere, hiding is switched off: all are shown.
    ASSERT_GE(Snapshot.size(), 17u);
    EXPECT_EQ(Snapshot[8].substr(22, 5), "1    ");
    EXPECT_EQ(Snapshot[16].substr(22, 5), "9    ");
}

TEST_F(SecLevels, SelectModeGivesTheLevelUnderTheBar) {
    std::string keys;
    for (int i = 0; i < 19; ++i) keys += Down;
    Type(keys + "\r");
    EXPECT_EQ(CONFIGURATION_SECURITYEDITOR(false), 20);
}

TEST_F(SecLevels, EditModeWritesTheFormBackAtTheLevelsPlace) {
    // Level 3: Description, Time Per Day, Calls, Post/Call, Downloads,
    // Download KB (the 2-byte field at 37), and Max Time in Bank at 39.
    Type(std::string(Down) + Down + "\r" +
         "D\x19" "Elite\r" "T\x19" "120\r" "C\x19" "9\r" "E\x19" "44\r" "K\x19" "65535\r" "M\x19" "321\r"
         "X\x19" "7\r" "O\x19" "250\r" "H" "\x1b" "\x1b");
    EXPECT_EQ(CONFIGURATION_SECURITYEDITOR(true), -1);
    const std::string b = File();
    ASSERT_EQ(b.size(), 255u * 160u);
    const std::size_t r = 2 * 160;
    EXPECT_EQ(b.substr(r, 6), std::string("\x05" "Elite"));
    EXPECT_EQ(Word(b, r + 31), 120);
    EXPECT_EQ(Word(b, r + 33), 9);
    EXPECT_EQ(Word(b, r + 35), 44);
    EXPECT_EQ(Word(b, r + 37), 65535);
    EXPECT_EQ(Word(b, r + 39), 321);
    EXPECT_EQ(Word(b, r + 76), 7);
    EXPECT_EQ(static_cast<uint8_t>(b[r + 78]), 250);
    EXPECT_EQ(b[r + 52], 1);
    // The levels around it are untouched.
    EXPECT_EQ(Word(b, r - 160 + 31), 30);
    EXPECT_EQ(Word(b, r + 160 + 31), 30);
    EXPECT_EQ(b[r + 160], 0);
}

TEST_F(SecLevels, HidingLeavesOutLevelsWithoutADescription) {
    {
        Type("\x1b");
        CONFIGURATION_SECURITYEDITOR(false);
    }
    // Give level 20 and 40 a description by hand.
    {
        std::fstream f(Data() / "security.dat", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(19 * 160);
        f.write("\x04User", 5);
        f.seekp(39 * 160);
        f.write("\x05Sysop", 6);
    }
    Snapshot.clear();
    Type(std::string(Down) + "\r");
    EXPECT_EQ(CONFIGURATION_SECURITYEDITOR(false), 40);
    ASSERT_GE(Snapshot.size(), 11u);
    EXPECT_EQ(Snapshot[8].substr(22, 9), "20   User");
    EXPECT_EQ(Snapshot[9].substr(22, 10), "40   Sysop");
    // "/" then H shows the hidden levels again.
    Type("/H\r");
    EXPECT_EQ(CONFIGURATION_SECURITYEDITOR(false), 1);
}

}  // namespace
