// The single editors by letter and the user form's pickers, on an
// in-memory console with keys from a pipe.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "config/BBS_CFG_MAIN.h"
#include "config/BBS_CFG_USEREDIT.h"
#include "tests/session/io_fixture.h"
#include "ui/BBS_Ansi_MenuBox.h"

namespace {

using session_test::IOTest;

class SingleEditors : public IOTest {
protected:
    std::vector<std::string> Rows() const {
        std::vector<std::string> r;
        for (int y = 1; y <= 24; ++y) r.push_back(Row(y));
        return r;
    }
    void Paint() {
        for (int y = 1; y <= 24; ++y) WRITEXY(1, y, 0x1E, "caller's screen row " + std::to_string(y));
    }
};

TEST_F(SingleEditors, ALetterOfNoEditorOnlyPutsTheScreenBack) {
    Paint();
    const auto before = Rows();
    CONFIGURATION_EXECUTEEDITOR('Z', "");
    EXPECT_EQ(Rows(), before);
}

TEST_F(SingleEditors, TheLevelEditorLeavesTheCallersScreenAsItWas) {
    Paint();
    const auto before = Rows();
    Type("\x1b");
    CONFIGURATION_EXECUTEEDITOR('L', "");
    // The editor was shown over it when the key came.
    ASSERT_GE(Snapshot.size(), 9u);
    EXPECT_NE(Snapshot[5].find("Lvl  Description"), std::string::npos);
    EXPECT_EQ(Rows(), before);
}

TEST_F(SingleEditors, APlainTextCallerGetsNoEditorAndNoEscapeCodes) {
    IO->Graphics = 0;
    Sent();
    CONFIGURATION_EXECUTEEDITOR('L', "");
    CONFIGURATION_MAINMENU();
    EXPECT_EQ(Sent().find('\x1b'), std::string::npos);
}

TEST_F(SingleEditors, EscapeInTheQwkPickerKeepsTheNetwork) {
    // One QWK network, index 7, named FidoQ.
    {
        std::string rec(242, '\0');
        rec[0] = 7;
        rec[4] = 5;
        rec.replace(5, 5, "FidoQ");
        std::ofstream(Data() / "qwknet.dat", std::ios::binary) << rec;
    }
    RECUSER u{};
    u.Handle = "Ann";
    u.RealName = "Ann Smith";
    u.QwkNetwork = 7;
    const RECUSER before = u;
    // The Flags page, down to its last item (the network), Enter opens the
    // picker, Escape leaves it; the form then shows the network still.
    std::string keys = "6";
    for (int i = 0; i < 12; ++i) keys += "\x1b[B";
    Type(keys + "\r\x1b");
    TypeLater("\x1b");
    CONFIGURATION_EDITUSER(u);
    ASSERT_GE(Snapshot.size(), 19u);
    EXPECT_NE(Snapshot[17].find("Qwk Network"), std::string::npos) << Snapshot[17];
    EXPECT_NE(Snapshot[17].find("FidoQ"), std::string::npos) << Snapshot[17];
    EXPECT_EQ(u.QwkNetwork, 7);
    EXPECT_EQ(std::memcmp(&u, &before, sizeof u), 0);
}

TEST(UserNames, BlanksAndControlBytesGoAndEachFillsInForTheOther) {
    struct Case {
        const char* Handle;
        const char* Real;
        const char* WantHandle;
        const char* WantReal;
    };
    const std::vector<Case> cases = {
        {"  Ann ", " Ann Smith\x07", "Ann", "Ann Smith"},
        {"", "Bob Jones", "Bob Jones", "Bob Jones"},
        {"Cy\x01", "   ", "Cy", "Cy"},
    };
    for (const Case& c : cases) {
        RECUSER u{};
        u.Handle = c.Handle;
        u.RealName = c.Real;
        CLEANUSERNAMES(u);
        EXPECT_EQ(u.Handle.str(), c.WantHandle);
        EXPECT_EQ(u.RealName.str(), c.WantReal);
    }
}

}  // namespace
