// Percent bars, the redraw of a saved screen and the drawing of screen
// buffer lines, checked on the console's image of the caller's screen after
// the bytes went through the terminal emulator, and on the bytes themselves.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/m_Output.h"
#include "session/BBS_Ansi_Buffer.h"
#include "session/BBS_IO.h"
#include "tests/foundation/console_capture.h"
#include "tests/session/session_fixture.h"

namespace {

using namespace session_test;

class PercentBars : public SessionRoot {
protected:
    void SetUp() override {
        // The terminal layer attaches to the console it finds when created.
        CONSOLE = new TOutput(true, Out.fd());
        SessionRoot::SetUp();
        IO = Core->IO;
        IO->Graphics = 1;
        CONSOLE->NoPositioning = 0;
        Out.Take();
    }
    void TearDown() override {
        SessionRoot::TearDown();
        delete CONSOLE;
        CONSOLE = nullptr;
    }

    // The characters of a screen row from column X, Count cells.
    static std::string Row(int X, int Y, int Count) {
        std::string s;
        for (int x = X; x < X + Count; ++x) {
            const uint8_t ch = CONSOLE->Cell(x, Y)->Ch;
            s += ch == 0 ? ' ' : static_cast<char>(ch);
        }
        return s;
    }
    static uint8_t AttrAt(int X, int Y) { return CONSOLE->Cell(X, Y)->Attr; }

    static RECPERCENT Bar(uint8_t Format, uint8_t X, uint8_t Y, uint8_t Size) {
        RECPERCENT b{};
        b.Size = Size;
        b.LowChar = '.';
        b.LowAttr = 0x08;
        b.HighChar = '#';
        b.HighAttr = 0x1E;
        b.Format = Format;
        b.X = X;
        b.Y = Y;
        b.Active = 1;
        return b;
    }

    std::string Flushed() {
        IO->BUFFLUSH();
        return Out.Take();
    }

    OutputCapture Out;
    TBBSIO* IO = nullptr;
};

TEST_F(PercentBars, HorizontalBarFillsItsShareAndKeepsThePosition) {
    RECPERCENT b = Bar(0, 5, 3, 10);
    uint16_t percent = 0;
    IO->DRAWBAR(b, 5, 10, percent);
    Flushed();
    EXPECT_EQ(percent, 50);
    EXPECT_EQ(Row(5, 3, 10), "#####.....");
    EXPECT_EQ(AttrAt(5, 3), 0x1E);
    EXPECT_EQ(AttrAt(14, 3), 0x08);
    EXPECT_EQ(CONSOLE->TextAttr, 7);  // the colour before the bar is set again

    // The same position again: nothing is drawn, the percent is still given.
    percent = 0;
    IO->DRAWBAR(b, 5, 10, percent);
    EXPECT_EQ(percent, 50);
    EXPECT_EQ(Flushed(), "");

    // A part above the whole counts as the whole.
    IO->DRAWBAR(b, 12, 10, percent);
    Flushed();
    EXPECT_EQ(percent, 100);
    EXPECT_EQ(Row(5, 3, 10), "##########");
}

TEST_F(PercentBars, PartZeroAndInactiveBars) {
    RECPERCENT h = Bar(0, 1, 2, 6);
    uint16_t percent = 77;
    IO->DRAWBAR(h, 0, 10, percent);
    Flushed();
    EXPECT_EQ(percent, 0);
    EXPECT_EQ(Row(1, 2, 6), "......");

    // A vertical bar fills its bottom cell from 0 on and grows upwards.
    RECPERCENT v = Bar(1, 40, 5, 4);
    IO->DRAWBAR(v, 0, 10, percent);
    Flushed();
    std::string column;
    for (int y = 5; y <= 8; ++y) column += static_cast<char>(CONSOLE->Cell(40, y)->Ch);
    EXPECT_EQ(column, "...#");
    IO->DRAWBAR(v, 6, 10, percent);
    Flushed();
    column.clear();
    for (int y = 5; y <= 8; ++y) column += static_cast<char>(CONSOLE->Cell(40, y)->Ch);
    EXPECT_EQ(column, "..##");
    EXPECT_EQ(percent, 60);

    RECPERCENT off = Bar(0, 1, 10, 6);
    off.Active = 0;
    percent = 33;
    IO->DRAWBAR(off, 5, 10, percent);
    EXPECT_EQ(percent, 33);
    EXPECT_EQ(Flushed(), "");
}

TEST_F(PercentBars, MarkersMoveOneCell) {
    RECPERCENT m = Bar(2, 10, 4, 10);
    uint16_t percent = 0;
    IO->DRAWBAR(m, 3, 10, percent);
    Flushed();
    EXPECT_EQ(Row(10, 4, 10), "..#.......");  // the whole bar, then the marker at 10 + 2
    // Only the old cell goes back to the empty character.
    IO->DRAWBAR(m, 7, 10, percent);
    Flushed();
    EXPECT_EQ(Row(10, 4, 10), "......#...");
    EXPECT_EQ(m.LastPos, 16);

    RECPERCENT vm = Bar(3, 60, 2, 5);
    IO->DRAWBAR(vm, 1, 5, percent);
    IO->DRAWBAR(vm, 4, 5, percent);
    Flushed();
    std::string column;
    for (int y = 2; y <= 6; ++y) column += static_cast<char>(CONSOLE->Cell(60, y)->Ch);
    EXPECT_EQ(column, "...#.");
}

TEST_F(PercentBars, PercentTextCarriesTheColoursAndTheFill) {
    struct Case {
        uint16_t Part, Whole;
        uint8_t Size;
        int Filled;
        uint16_t Percent;
    } cases[] = {
        {5, 10, 10, 5, 50},   {1, 3, 10, 3, 33},   {2, 3, 10, 7, 67},   {0, 10, 10, 0, 0},
        {12, 10, 10, 10, 100}, {5, 0, 10, 10, 100}, {0, 0, 10, 0, 0},   {1, 30, 20, 1, 3},
        {29, 30, 20, 19, 97},
    };
    for (const auto& c : cases) {
        RECPERCENT b = Bar(0, 1, 1, c.Size);
        uint16_t percent = 999;
        const std::string text = IO->DRAWPERCENT(b, c.Part, c.Whole, percent);
        EXPECT_EQ(percent, c.Percent) << c.Part << "/" << c.Whole;
        // Shown on the screen: the fill in the high colour, the rest low, and
        // the colour afterwards is the one before.
        IO->ANSIGOTOXY(1, 20);
        IO->ANSICLREOL();
        IO->OUTRAW(text);
        Flushed();
        EXPECT_EQ(Row(1, 20, c.Size),
                  std::string(static_cast<std::size_t>(c.Filled), '#') +
                      std::string(static_cast<std::size_t>(c.Size - c.Filled), '.'))
            << c.Part << "/" << c.Whole;
        if (c.Filled > 0) {
            EXPECT_EQ(AttrAt(1, 20), 0x1E);
        }
        if (c.Filled < c.Size) {
            EXPECT_EQ(AttrAt(c.Size, 20), 0x08);
        }
        EXPECT_EQ(CONSOLE->TextAttr, 7);
    }
    // Without ANSI the text is the characters alone.
    IO->Graphics = 0;
    RECPERCENT b = Bar(0, 1, 1, 4);
    uint16_t percent = 0;
    EXPECT_EQ(IO->DRAWPERCENT(b, 1, 2, percent), "##..");
}

TEST_F(PercentBars, PercentTextKeepsItsColoursAfterAnyOtherColour) {
    // Made while one colour is in force and shown inside a prompt after
    // another one (the poll results): the cells still get the bar's colours.
    for (uint8_t made : {0x08, 0x07, 0x1F, 0x8C}) {
        for (uint8_t shown : {0x03, 0x0F, 0x08, 0x4E}) {
            IO->ANSICOLOR(made);
            RECPERCENT b = Bar(0, 1, 1, 6);
            uint16_t percent = 0;
            const std::string text = IO->DRAWPERCENT(b, 1, 2, percent);
            IO->ANSIGOTOXY(1, 20);
            IO->ANSICOLOR(shown);
            IO->OUTRAW(text);
            Flushed();
            for (int x = 1; x <= 6; ++x)
                EXPECT_EQ(AttrAt(x, 20), x <= 3 ? 0x1E : 0x08) << int(made) << " " << int(shown) << " " << x;
        }
    }
}

TEST_F(PercentBars, RestoreSendsOnlyWhatChanged) {
    IO->ANSIGOTOXY(1, 1);
    IO->OUTRAW("The quick brown fox");
    IO->ANSIGOTOXY(3, 7);
    Flushed();
    TBUFFERIMAGEREC image{};
    CONSOLE->GETSCREENIMAGE(1, 1, 80, 25, image);

    // Identical screen: the attribute (already current) and the cursor only.
    IO->REMOTERESTORE(image);
    EXPECT_EQ(Out.Take(), "\x1b[7;3H");

    // A pop-up over part of row 1: only that span is sent again.
    IO->ANSIGOTOXY(5, 1);
    IO->ANSICOLOR(0x4F);
    IO->OUTRAW("XXXXX");
    IO->ANSICOLOR(7);
    Flushed();
    IO->REMOTERESTORE(image);
    const std::string sent = Out.Take();
    EXPECT_EQ(Row(1, 1, 19), "The quick brown fox");
    EXPECT_EQ(AttrAt(5, 1), 7);
    EXPECT_NE(sent.find("quick"), std::string::npos);
    EXPECT_EQ(sent.find("The"), std::string::npos);
    EXPECT_EQ(sent.find("fox"), std::string::npos);

    // The bottom-right corner is never written.
    image.Data[24][79].Ch = 'Z';
    IO->REMOTERESTORE(image);
    EXPECT_EQ(Out.Take(), "\x1b[7;3H");
}

TEST_F(PercentBars, RestoreOnAnAsciiTerminalRewritesTheRows) {
    IO->ANSIGOTOXY(1, 1);
    IO->OUTRAW("first");
    IO->ANSIGOTOXY(1, 2);
    IO->OUTRAW("second");
    Flushed();
    TBUFFERIMAGEREC image{};
    CONSOLE->GETSCREENIMAGE(1, 1, 10, 3, image);
    image.CursorX = 4;
    image.CursorY = 2;
    IO->Graphics = 0;
    CONSOLE->NoPositioning = 1;
    IO->REMOTERESTORE(image);
    // Form feed, row 1 in full with a line end, row 2 up to the cursor.
    EXPECT_EQ(Out.Take(), "\ffirst     \r\nsec");
}

TEST_F(PercentBars, BufferLinesAreWrittenAndDrawn) {
    TAnsiBuffer buf(nullptr, 80, 10);
    buf.Attr = 0x0A;
    buf.SETLINETEXT(1, "alpha");
    buf.SETLINETEXT(2, "beta");
    buf.LastLine = 2;

    IO->ANSIGOTOXY(1, 1);
    const uint16_t before = IO->PausePtr;
    IO->ABWRITELINE(buf, 1, true);
    EXPECT_EQ(IO->PausePtr, before + 1);
    EXPECT_EQ(Row(1, 1, 5), "alpha");
    EXPECT_EQ(AttrAt(1, 1), 0x0A);
    EXPECT_EQ(CONSOLE->CursorY, 2);  // a short line ends with CR LF
    Out.Take();
    IO->ABWRITELINE(buf, 3, true);   // past the last line: nothing
    EXPECT_EQ(Out.Take(), "");
    EXPECT_EQ(IO->PausePtr, before + 1);

    // A page over rows 10..12 from line 1: the row past the text is cleared.
    IO->ANSIGOTOXY(1, 12);
    IO->OUTRAW("leftover text");
    IO->ScreenInfo[1].A = 0x07;
    IO->ABDRAWPAGE(buf, 10, 12, 1);
    Flushed();
    EXPECT_EQ(Row(1, 10, 6), "alpha ");
    EXPECT_EQ(Row(1, 11, 5), "beta ");
    EXPECT_EQ(Row(1, 12, 13), std::string(13, ' '));
}

}  // namespace
