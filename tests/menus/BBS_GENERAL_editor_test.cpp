// The editor choice and the security level upgrade.

#include <gtest/gtest.h>

#include "foundation/m_DateTime.h"
#include "menus/BBS_GENERAL.h"
#include "session/BBS_Ansi_Buffer.h"
#include "tests/menus/general_fixture.h"

namespace {

using namespace general_test;

class EditorChoice : public GeneralRoot {};

TEST_F(EditorChoice, OnlyAnAnsiCallerWhoChoseAskIsAsked) {
    Prompt(106, "[FULL SCREEN?]");
    struct Case {
        uint8_t Graphics, EditType;
        bool Asked;
    } cases[] = {{1, 2, true}, {0, 2, false}, {1, 1, false}, {1, 0, false}, {0, 1, false}};
    for (const auto& c : cases) {
        IO->Graphics = c.Graphics;
        Caller().EditType = c.EditType;
        TAnsiBuffer text(nullptr, 80, 10);
        std::string title = "Subject";
        Keys("N");
        EDITOR(text, 79, 10, false, "msg_editor", title);
        EXPECT_EQ(Screen().find("[FULL SCREEN?]") != std::string::npos, c.Asked)
            << int(c.Graphics) << " " << int(c.EditType);
        EXPECT_EQ(title, "Subject");
    }
}

// security.dat, 160 bytes a level, level n at record n - 1: Time 31, MaxTB 39,
// AF1 44, AF2 48, Hard 52, Expires 76, ExpiresTo 78.
std::string Level(uint16_t Time, uint32_t AF1, uint32_t AF2, uint8_t Hard, uint16_t Expires,
                  uint8_t ExpiresTo) {
    std::string r(160, '\0');
    Put(r, 31, Le(Time, 2));
    Put(r, 44, Le(AF1, 4));
    Put(r, 48, Le(AF2, 4));
    r[52] = static_cast<char>(Hard);
    Put(r, 76, Le(Expires, 2));
    r[78] = static_cast<char>(ExpiresTo);
    return r;
}

// A packed field as a plain value (the checks take references).
template <class T>
T Val(T V) {
    return V;
}

constexpr uint32_t Flag(char L) { return uint32_t{1} << (L - 64); }

class LevelUpgrade : public GeneralRoot {
protected:
    void SetUp() override {
        GeneralRoot::SetUp();
        std::string file;
        for (int n = 1; n <= 255; ++n) file += std::string(160, '\0');
        // Level 20: 90 minutes, flags A B, expires in 30 days to level 5.
        file.replace(19 * 160, 160, Level(90, Flag('A') | Flag('B'), Flag('Z'), 0, 30, 5));
        // Level 30: hard flags C only, no expiry.
        file.replace(29 * 160, 160, Level(45, Flag('C'), 0, 1, 0, 0));
        WriteFile(Data() / "security.dat", file);
    }
};

TEST_F(LevelUpgrade, TimeExpiryAndFlagsOfTheLevel) {
    RECUSER u{};
    u.AF1 = Flag('Q');
    u.AF2 = Flag('R');
    u.Expires = 12345;
    UPGRADE_USER_LEVEL(false, u, 20);
    EXPECT_EQ(Val(u.Security), 20);
    EXPECT_EQ(Val(u.TimeLeft), 90);
    EXPECT_EQ(Val(u.Expires), CURDATEJULIAN() + 30);
    EXPECT_EQ(Val(u.ExpiresTo), 5);
    // Without Hard the user keeps extra flags and gains the level's.
    EXPECT_EQ(Val(u.AF1), Flag('A') | Flag('B') | Flag('Q'));
    EXPECT_EQ(Val(u.AF2), Flag('Z') | Flag('R'));
    // Not the caller's own record: the session's settings stay.
    EXPECT_EQ(Val(Core->User->Security.Time), 60);

    // Hard leaves exactly the level's flags; no expiry clears the date.
    UPGRADE_USER_LEVEL(true, u, 30);
    EXPECT_EQ(Val(u.Security), 30);
    EXPECT_EQ(Val(u.AF1), Flag('C'));
    EXPECT_EQ(Val(u.AF2), 0u);
    EXPECT_EQ(Val(u.Expires), 0);
    EXPECT_EQ(Val(Core->User->Security.Time), 45);
    EXPECT_EQ(Val(Core->User->Security.Hard), 1);
}

TEST_F(LevelUpgrade, LevelZeroOrAnUnreadableRecordChangesNothing) {
    RECUSER u{};
    u.Security = 7;
    u.TimeLeft = 3;
    UPGRADE_USER_LEVEL(true, u, 0);
    EXPECT_EQ(Val(u.Security), 7);
    WriteFile(Data() / "security.dat", std::string(160 * 3, '\0'));
    UPGRADE_USER_LEVEL(true, u, 200);
    EXPECT_EQ(Val(u.Security), 7);
    EXPECT_EQ(Val(u.TimeLeft), 3);
    EXPECT_EQ(Val(Core->User->Security.Time), 60);
}

}  // namespace
