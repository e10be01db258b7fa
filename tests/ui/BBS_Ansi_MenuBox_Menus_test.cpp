// The theme lightbar menus: the vertical menu's rows, hidden keys and the
// key it leaves for the session, the horizontal menu's layout, keys and
// description line, on an in-memory console with keys from a pipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/session/io_fixture.h"
#include "ui/BBS_Ansi_MenuBox.h"

namespace {

using session_test::IOTest;

class Menus : public IOTest {
protected:
    uint8_t AttrAt(int X, int Y) const { return Console->Cell(X, Y)->Attr; }
};

TEST_F(Menus, VerticalMenuRowsAndHiddenKeys) {
    Type("\r");
    EXPECT_EQ(THEMEVERTICALMENU(1, 10, 5, "Pick", "A-Alpha,,B-"), 'A');
    // One item, one empty row, a box of width 5 + 6 over three rows inside.
    ASSERT_GE(Snapshot.size(), 9u);
    EXPECT_EQ(Snapshot[5].substr(10, 11), "  A Alpha  ");
    EXPECT_EQ(Snapshot[6].substr(10, 11), std::string(11, ' '));
    // The chosen key is the next key the session reads.
    uint8_t k = 0;
    EXPECT_TRUE(IO->TAKESTUFFEDKEY(k));
    EXPECT_EQ(k, 'A');
}

TEST_F(Menus, VerticalMenuKeys) {
    struct Case { const char* Keys; char Result; };
    const std::vector<Case> cases = {
        {"b", 'B'},               // the hot key of the second item
        {"\x1b[B\r", 'B'},        // Down and Enter
        {"x", 'X'},               // a hidden key
        {"\x1bz\x1b[B\x1b[A\r", 'A'},  // Escape and unknown keys do nothing
    };
    for (const Case& c : cases) {
        Type(c.Keys);
        EXPECT_EQ(THEMEVERTICALMENU(2, 10, 5, "Pick", "A-Alpha,b-Beta,X-  "), c.Result) << c.Keys;
        uint8_t k = 0;
        EXPECT_TRUE(IO->TAKESTUFFEDKEY(k));
        EXPECT_EQ(k, static_cast<uint8_t>(c.Result));
        Core->ShutDown = 0;
    }
}

TEST_F(Menus, HorizontalMenuLayoutAndDescriptions) {
    IO->ANSIGOTOXY(5, 10);
    Type(" \r");
    EXPECT_EQ(HORIZONTALMENU(0x07, 0x1F, 0x0E, 0, "Y-|14Yes [Do it], N-No[Leave it]"), 'N');
    ASSERT_GE(Snapshot.size(), 12u);
    // Items on the row above the description line, side by side from the
    // cursor's column; the first selected (Default 0).
    EXPECT_EQ(Snapshot[9].substr(4, 6), "Yes No");
    EXPECT_EQ(Snapshot[10].substr(0, 5), "Do it");
    // After the end the description line is cleared.
    EXPECT_EQ(Console->Cell(1, 11)->Ch, ' ');
}

TEST_F(Menus, HorizontalMenuKeys) {
    struct Case { const char* Keys; uint8_t Default; char Result; };
    const std::vector<Case> cases = {
        {"\r", 0, 'A'}, {"\r", 9, 'A'}, {"\r", 2, 'B'},
        {"\x1b[D\r", 1, 'C'},   // Left from the first wraps to the last
        {"  \r", 3, 'B'},        // Space from the last wraps to the first
        {"\x1b[C\x1b[B\r", 1, 'C'},
        {"zc", 1, 'C'},          // other keys are ignored; a hot key answers
    };
    for (const Case& c : cases) {
        IO->ANSIGOTOXY(1, 5);
        Type(c.Keys);
        EXPECT_EQ(HORIZONTALMENU(7, 0x1F, 0x0E, c.Default, "A-One,B-Two,C-Three"), c.Result) << c.Keys;
        Core->ShutDown = 0;
    }
}

}  // namespace
