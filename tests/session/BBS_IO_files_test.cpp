// Display files: the variant and theme that are chosen, how a file is shown
// (codes, paging with the more prompt, abort, speed), and the pause prompt.
#include "session/BBS_IO.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "tests/session/io_fixture.h"

namespace {

using namespace session_test;

class Files : public IOTest {
protected:
    void SetUp() override {
        IOTest::SetUp();
        Core->Theme.FileName = "blue";
        Core->Theme.TextPath = (Root / "themes" / "blue" / "text").string() + "/";
        Core->IsDefaultTheme = 0;
        Core->Prompts[132] = "YNC More? (Y/n/c)";
        Core->Prompts[22] = "[Press a key]";
        Core->User->ThisUser.Handle = "Anna";
        Console->CLEARSCREEN();
    }
    void Text(const std::string& Theme, const std::string& Name, const std::string& Data) {
        WriteFile(Root / "themes" / Theme / "text" / Name, Data);
    }
    // The screen as shown, rows 1..n, without trailing empty rows.
    std::vector<std::string> Rows(int N) const {
        std::vector<std::string> r;
        for (int y = 1; y <= N; ++y) r.push_back(Row(y));
        while (!r.empty() && r.back().empty()) r.pop_back();
        return r;
    }
    std::string Shown(const std::string& Name) {
        Console->CLEARSCREEN();
        if (!IO->OUTFILE(Name, false, 0, false, false, true)) return "<none>";
        return Row(1);
    }
};

TEST_F(Files, TheVariantThatFitsTheTerminal) {
    Text("blue", "welcome.asc", "plain text");
    Text("blue", "welcome.ans", "ansi 80");
    Text("blue", "welcome.c132x50.ans", "ansi 132");
    Text("blue", "welcome.c200x25.ans", "too wide");
    EXPECT_EQ(Shown("welcome"), "ansi 80");
    IO->SETTERMINALSIZE(132, 50);
    EXPECT_EQ(Shown("welcome"), "ansi 132");
    IO->SETTERMINALSIZE(132, 49);
    EXPECT_EQ(Shown("welcome"), "ansi 80");
    IO->Graphics = 0;
    EXPECT_EQ(Shown("welcome"), "plain text");
    // A name with its extension is taken as it is, with no other theme.
    IO->Graphics = 1;
    EXPECT_EQ(Shown("welcome.asc"), "plain text");
    EXPECT_EQ(Shown("welcome.txt"), "<none>");
    EXPECT_EQ(IO->NoFile, 1);
}

TEST_F(Files, AlternativesOfOneSizeAreChosenAtRandom) {
    Text("blue", "news.a.c80x25.ans", "first");
    Text("blue", "news.b.c80x25.ans", "second");
    Text("blue", "news.ans", "smaller");
    std::set<std::string> seen;
    for (int i = 0; i < 60 && seen.size() < 2; ++i) seen.insert(Shown("news"));
    EXPECT_EQ(seen, (std::set<std::string>{"first", "second"}));
}

TEST_F(Files, ThemeFallbacks) {
    Text("grey", "menu.asc", "from the fallback theme");
    Text("default", "menu.asc", "from the default theme");
    Text("default", "only.asc", "only in the default theme");
    IO->Graphics = 0;
    Core->Theme.TextFallback = "grey";
    Core->Theme.DefText = 1;
    EXPECT_EQ(Shown("menu"), "from the fallback theme");
    EXPECT_EQ(Shown("only"), "only in the default theme");
    Core->Theme.DefText = 0;
    EXPECT_EQ(Shown("only"), "<none>");
    Core->Theme.DefText = 1;
    Core->IsDefaultTheme = 1;
    EXPECT_EQ(Shown("only"), "<none>");
    // A name with a folder is looked up there only.
    EXPECT_EQ(Shown((Root / "themes" / "grey" / "text" / "menu").string()),
              "from the fallback theme");
}

TEST_F(Files, CodesAndTheEndOfFileMark) {
    Text("blue", "a.ans", "Hi |UH||12 |ZZ|$X10.\r\nx|DFb|z\x1aSAUCE00 hidden");
    Text("blue", "b.asc", "(b)");
    IO->OUTFILE("a", false, 0, false, false, true);
    // "$X10" fills only up to column 10, where the cursor already is past.
    EXPECT_EQ(Rows(3), (std::vector<std::string>{"Hi Anna| |ZZ", "x(b)z"}));
    Console->CLEARSCREEN();
    IO->OUTFILE("a", false, 0, false, false, false);
    EXPECT_EQ(Row(1), "Hi |UH||12 |ZZ|$X10.");
    EXPECT_EQ(Row(2), "x|DFb|z");
    // The flags are back as they were.
    EXPECT_EQ(IO->AllowMCI, 1);
    EXPECT_EQ(IO->AllowPause, 0);
}

TEST_F(Files, ColumnCodeTakesAThirdDigitOnlyWhenThereIsOne) {
    IO->SETTERMINALSIZE(160, 25);
    Console->LineWidth = 160;
    Text("blue", "c.ans", "|[X12a|[X123b");
    IO->OUTFILE("c", false, 0, false, false, true);
    EXPECT_EQ(Console->Cell(12, 1)->Ch, 'a');
    EXPECT_EQ(Console->Cell(123, 1)->Ch, 'b');
}

TEST_F(Files, OnlyNewFilesAreShownWhenAsked) {
    Text("blue", "new.asc", "news");
    const std::string path = (Root / "themes" / "blue" / "text" / "new.asc").string();
    struct utimbuf times {};
    times.actime = times.modtime = 1000000000;  // September 2001
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
    IO->Graphics = 0;
    Core->User->ThisUser.LastOn = 1200000000;  // 2008
    EXPECT_FALSE(IO->OUTFILE("new", false, 0, true, false, true));
    EXPECT_EQ(IO->NoFile, 1);
    Core->User->ThisUser.LastOn = 900000000;  // 1998
    EXPECT_TRUE(IO->OUTFILE("new", false, 0, true, false, true));
    EXPECT_EQ(IO->NoFile, 0);
}

std::string Numbered(int From, int To) {
    std::string s;
    for (int i = From; i <= To; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
}

TEST_F(Files, PagingStopsAtTheScreenHeight) {
    Text("blue", "long.asc", Numbered(1, 60));
    IO->Graphics = 0;
    // "n" at the first prompt stops the file there.
    Type("n");
    EXPECT_TRUE(IO->OUTFILE("long", true, 0, false, false, true));
    ASSERT_EQ(Snapshot.size(), 25u);
    EXPECT_EQ(Snapshot[0], "line 1");
    EXPECT_EQ(Snapshot[23], "line 24");
    EXPECT_EQ(Snapshot[24], "More? (Y/n/c)");
    EXPECT_EQ(Row(24), "line 24");

    // Continue at the first prompt, stop at the second: each key typed
    // once its prompt is shown (a prompt never takes a key typed before).
    Console->CLEARSCREEN();
    Type("\r");
    TypeLater("n");
    EXPECT_TRUE(IO->OUTFILE("long", true, 0, false, false, true));
    EXPECT_EQ(Snapshot[24], "More? (Y/n/c)");
    // The second page: 24 more lines, then the prompt, answered "n".
    EXPECT_EQ(Row(1), "line 25");
    EXPECT_EQ(Row(24), "line 48");
    EXPECT_EQ(Row(25), "");  // the prompt was erased
    EXPECT_EQ(IO->PausePtr, 1);

    // "C" shows the rest without stopping.
    Console->CLEARSCREEN();
    Type("c");
    EXPECT_TRUE(IO->OUTFILE("long", true, 0, false, false, true));
    EXPECT_EQ(Row(24), "line 60");
    EXPECT_EQ(Core->ShutDown, 0);
    EXPECT_EQ(IO->AllowPause, 0);
}

TEST_F(Files, TheSpaceBarStopsAFileButLetsASequenceFinish) {
    // At 300 bits per second the first look at the keyboard comes at the
    // 20th byte, which is inside the colour sequence.
    Text("blue", "slow.ans", "|DI01" + std::string(18, 'x') + "\x1b[1;31mnot shown");
    Console->TextAttr = 7;
    ::write(KeyPipe[1], " ", 1);
    EXPECT_TRUE(IO->OUTFILE("slow", false, 0, false, true, true));
    EXPECT_EQ(Row(1), std::string(18, 'x'));
    EXPECT_EQ(Console->CursorY, 2);
    EXPECT_EQ(Console->CursorX, 1);
    EXPECT_EQ(Console->TextAttr, 7);
    EXPECT_EQ(IO->BaudEmu, 300);
}

TEST_F(Files, TheSpeedCodeLimitsTheRate) {
    // 1200 bits per second: 150 bytes a second.
    Text("blue", "rate.asc", "|DI10" + std::string(200, 'r'));
    IO->Graphics = 0;
    const auto start = std::chrono::steady_clock::now();
    IO->OUTFILE("rate", false, 0, false, false, true);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    EXPECT_GE(ms, 1000);
}

TEST_F(Files, MoreAndPausePrompts) {
    struct Case {
        std::string Key;
        char Result;
    };
    for (const Case& c : std::vector<Case>{{"y", 'Y'}, {"N", 'N'}, {"c", 'C'}, {"\r", 'Y'}}) {
        Console->CLEARSCREEN();
        Console->TextAttr = 0x1E;
        Type("x" + c.Key);
        EXPECT_EQ(IO->MOREPROMPT(), c.Result) << c.Key;
        EXPECT_EQ(Snapshot[0], "More? (Y/n/c)");
        EXPECT_EQ(Row(1), "");
        EXPECT_EQ(Console->TextAttr, 0x1E);
    }
    Console->CLEARSCREEN();
    Type("z");
    IO->PAUSESCREEN();
    EXPECT_EQ(Snapshot[0], "[Press a key]");
    EXPECT_EQ(Console->CursorY, 2);
}

TEST_F(Files, APromptTakesNoKeyTypedBeforeItWasShown) {
    // Keys typed before the prompt (an extended key among them) are kept
    // for the next read; the prompt waits for a key typed once it is shown.
    IO->AllowArrow = 1;
    for (int pause = 0; pause < 2; ++pause) {
        Console->CLEARSCREEN();
        ASSERT_EQ(::write(KeyPipe[1], "n\x1b[Aq", 5), 5);
        Type("y");
        if (pause)
            IO->PAUSESCREEN();
        else
            EXPECT_EQ(IO->MOREPROMPT(), 'Y');
        EXPECT_EQ(IO->GETKEY(), 'n') << pause;
        EXPECT_EQ(IO->GETKEY(), 72) << pause;  // Up
        EXPECT_EQ(IO->IsArrow, 1);
        EXPECT_EQ(IO->GETKEY(), 'q') << pause;
    }
}

TEST_F(Files, AFullScreenEndsOnTheLastRowWithoutScrolling) {
    // 24 lines that each end in CR LF on a 24-row screen: the last line end
    // would scroll the first line away. A file that prints on after it
    // (a 25th line) scrolls as it must; a plain scrolling file keeps its
    // line end; colour codes after the last line are no text.
    IO->SETTERMINALSIZE(80, 24);
    struct Case {
        std::string Data;
        std::string First, Last;
    };
    for (const Case& c : std::vector<Case>{
             {"|CL" + Numbered(1, 24), "line 1", "line 24"},
             {"|CL" + Numbered(1, 24) + "|07|16", "line 1", "line 24"},
             {"\x1b[2J" + Numbered(1, 24), "line 1", "line 24"},
             {"|CL" + Numbered(1, 25), "line 2", "line 25"},
             {Numbered(1, 24), "line 2", ""},
         }) {
        Console->CLEARSCREEN();
        Text("blue", "full.ans", c.Data);
        EXPECT_TRUE(IO->OUTFILE("full", false, 0, false, false, true));
        EXPECT_EQ(Row(1), c.First) << c.Data.substr(0, 4);
        EXPECT_EQ(Row(24), c.Last) << c.Data.substr(0, 4);
    }
}

TEST_F(Files, APauseOnTheLastRowDoesNotScroll) {
    Console->CLEARSCREEN();
    IO->OUTFULL("|[X01|[Y24above|[X01|[Y25");
    Type(" ");
    IO->PAUSESCREEN();
    EXPECT_EQ(Snapshot[24], "[Press a key]");
    EXPECT_EQ(Row(24), "above");
    EXPECT_EQ(Row(25), "");
    EXPECT_EQ(Console->CursorY, 25);
}

}  // namespace
