// The line editor on an in-memory console with keys from a pipe: its
// commands, the word carried past the width, Backspace to the line before,
// quoting and the upload names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "session/BBS_Ansi_Buffer.h"
#include "session/BBS_Links.h"
#include "tests/session/io_fixture.h"
#include "tests/ui/recording_files.h"
#include "ui/BBS_EDIT_LINE.h"

namespace {

namespace fs = std::filesystem;
using session_test::IOTest;

// Tests here script a whole editing run as one key string, pass it to Edit, and compare the buffer
// through Lines or the console through Row. A test that runs the editor more than once sets
// Core->ShutDown back to 0 in between, so that a value left by one run does not reach the next.
class LineEdit : public IOTest {
protected:
    void SetUp() override {
        IOTest::SetUp();
        IO->Graphics = 0;
        Core->TempPath = (Root / "temp1").string() + "/";
        fs::create_directories(Root / "temp1");
        const std::vector<std::pair<int, const char*>> prompts = {
            {162, "Up to |&2 lines, |&1 columns."}, {163, "[ruler]"}, {165, "Back to line |&1:"},
            {166, "Command: "}, {167, "Help text"}, {168, "Abort? "}, {307, "Cannot abandon."},
            {352, "File: "}, {158, "Nothing to quote"}, {452, "Quote list"}, {341, "|&1: |&2"},
            {159, "First? "}, {160, "Last? "}, {132, "YNC More"}};
        for (const auto& [n, t] : prompts) Core->Prompts[static_cast<std::size_t>(n)] = t;
    }

    // The keys are queued before the editor starts, so the string must hold each answer the run
    // will ask for, including the command that ends it. The flush puts buffered output on the
    // console before a test reads rows from it.
    bool Edit(TAnsiBuffer& B, const std::string& Keys, bool Forced = false, uint8_t Width = 20) {
        Type(Keys);
        std::string title;
        const bool saved = LINEEDITOR(B, Width, 99, false, Forced, title);
        IO->BUFFLUSH();
        return saved;
    }

    // Lines count from 1. The line on which a final /S was typed counts too, which is why the
    // expected lists of saved texts end with an empty string.
    std::vector<std::string> Lines(const TAnsiBuffer& B) {
        std::vector<std::string> r;
        for (int32_t i = 1; i <= B.LastLine; ++i) r.push_back(B.GETLINETEXT(i));
        return r;
    }
};

TEST_F(LineEdit, AWordPastTheWidthMovesToTheNextLine) {
    TAnsiBuffer b(nullptr, 80, 100);
    // The first /S stands in the middle of a line and stays as text; the one after Enter is at
    // column 1 and saves. "aaaa bbbb cccc dddd" is 19 characters, so the break falls at the blank
    // before dddd.
    EXPECT_TRUE(Edit(b, "aaaa bbbb cccc dddd eeee/S" "\r/S"));
    EXPECT_EQ(Lines(b), (std::vector<std::string>{"aaaa bbbb cccc", "dddd eeee/S", ""}));
    // The tail is taken back on the screen and written again on a new line
    // (the exact bytes are checked on a real node).
    std::vector<std::string> rows;
    for (int y = 1; y <= 25; ++y) rows.push_back(Row(y));
    EXPECT_NE(std::find(rows.begin(), rows.end(), "aaaa bbbb cccc"), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "dddd eeee/S"), rows.end());
}

TEST_F(LineEdit, WithoutABlankTheTextStaysAndTheNextLineStartsEmpty) {
    TAnsiBuffer b(nullptr, 80, 100);
    // With width 20 a line holds 19 characters: of the 22 typed, 19 stay and 3 go on.
    EXPECT_TRUE(Edit(b, std::string(22, 'x') + "\r/S"));
    EXPECT_EQ(Lines(b), (std::vector<std::string>{std::string(19, 'x'), "xxx", ""}));
}

TEST_F(LineEdit, BackspaceAtColumnOneGoesBackAndTakesTheLastCharacter) {
    TAnsiBuffer b(nullptr, 80, 100);
    EXPECT_TRUE(Edit(b, "\x08" "abc\r\x08" "d\r/S"));
    EXPECT_EQ(Lines(b), (std::vector<std::string>{"abd", ""}));
    bool shown = false;
    for (int y = 1; y <= 25; ++y) shown = shown || Row(y).find("Back to line 1:") != std::string::npos;
    EXPECT_TRUE(shown);
}

TEST_F(LineEdit, CommandsHelpAbortRefusedAndAbort) {
    TAnsiBuffer b(nullptr, 80, 100);
    // "A" with the no-abort flag is refused and typing goes on.
    EXPECT_TRUE(Edit(b, "/?C" "/A" "x\r/S", true));
    EXPECT_EQ(Lines(b), (std::vector<std::string>{"x", ""}));
    bool refused = false, help = false;
    for (int y = 1; y <= 25; ++y) {
        refused = refused || Row(y).find("Cannot abandon.") != std::string::npos;
        help = help || Row(y).find("Help text") != std::string::npos;
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(help);
    Core->ShutDown = 0;
    TAnsiBuffer c(nullptr, 80, 100);
    // Here the abort is allowed: Y answers the question and the editor returns false.
    EXPECT_FALSE(Edit(c, "abc\r/AY"));
}

TEST_F(LineEdit, AHandedInTextGoesOnAfterItsLastLine) {
    TAnsiBuffer b(nullptr, 80, 100);
    b.SETLINETEXT(1, "old one");
    b.SETLINETEXT(2, "old two");
    b.LastLine = 2;
    EXPECT_TRUE(Edit(b, "\rnew\r/S"));
    EXPECT_EQ(Lines(b), (std::vector<std::string>{"old one", "old two", "new", ""}));
}

TEST_F(LineEdit, QuoteInsertsTheRange) {
    {
        // The inner block closes the file, so its text is on disk before the editor reads it.
        std::ofstream f(Root / "temp1" / "msgtmp");
        for (int i = 1; i <= 5; ++i) f << "> line " << i << "\n";
    }
    struct Q { const char* Keys; std::vector<std::string> After; };
    // An empty second answer quotes the first line alone; 0 or a range that runs backwards (4 to
    // 2) inserts nothing.
    const std::vector<Q> cases = {
        {"/Q3\r\r/S", {"> line 3", ""}},
        {"/Q2\r4\r/S", {"> line 2", "> line 3", "> line 4", ""}},
        {"/Q0\r\r/S", {""}},
        {"/Q4\r2\r/S", {""}},
    };
    for (const Q& c : cases) {
        TAnsiBuffer b(nullptr, 80, 100);
        EXPECT_TRUE(Edit(b, c.Keys)) << c.Keys;
        EXPECT_EQ(Lines(b), c.After) << c.Keys;
        Core->ShutDown = 0;
    }
}

TEST_F(LineEdit, UploadNamesNeverLeaveTheTempFolder) {
    ui_test::RecordingFiles files;
    TFileBaseLink* kept = Core->FileBase;
    Core->FileBase = &files;
    Core->LocalMode = 0;
    const std::string temp = Core->TempPath;
    struct U { const char* Name; const char* Path; };
    // An empty Path means that no transfer may start. "a/../.." ends in "..", which leaves no
    // usable name.
    const std::vector<U> cases = {
        {"../../data/users.dat", "users.dat"}, {"..", ""}, {"-rf", "rf"}, {"a/../..", ""},
        {"notes.txt", "notes.txt"},
    };
    for (const U& c : cases) {
        files.Received.clear();
        TAnsiBuffer b(nullptr, 80, 100);
        EXPECT_TRUE(Edit(b, std::string("/U") + c.Name + "\r" + "/S")) << c.Name;
        if (*c.Path) {
            ASSERT_EQ(files.Received.size(), 1u) << c.Name;
            EXPECT_EQ(files.Received[0], temp + c.Path) << c.Name;
        } else {
            EXPECT_TRUE(files.Received.empty()) << c.Name;
        }
        Core->ShutDown = 0;
    }
    // A deep temp folder: the path is not cut into one of its parents.
    const fs::path deep = Root / std::string(70, 'd') / "temp1";
    fs::create_directories(deep);
    Core->TempPath = deep.string() + "/";
    files.Received.clear();
    TAnsiBuffer b(nullptr, 80, 100);
    EXPECT_TRUE(Edit(b, "/Unotes.txt\r/S"));
    EXPECT_EQ(files.Received, (std::vector<std::string>{Core->TempPath + "notes.txt"}));
    // Both values go back before the test ends, since files is a local object and Core must not
    // keep its address.
    Core->TempPath = temp;
    Core->FileBase = kept;
}

}  // namespace
