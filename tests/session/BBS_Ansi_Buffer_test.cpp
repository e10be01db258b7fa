/*
 * Checks how a screen buffer turns bytes with colour and cursor codes into cells, and how it
 * writes cells back as ANSI, pipe-code or plain text. Most loading tests send a short byte string
 * through a temporary file and look at text, attributes, cursor and settings; the saving tests
 * compare exact bytes. The round trips at the end join the two directions: a pseudo-random sample
 * is saved, loaded into a second buffer and compared cell by cell. A change to what a save writes
 * therefore has to be matched by what a load understands.
 */
#include "session/BBS_Ansi_Buffer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/m_FileIO.h"
#include "tests/support/temp_dir.h"

namespace {

// Has to stay above kAnsiHead, which is built from it: the constants of one file are initialised
// in the order they are written.
const std::string ESC = "\x1b";
// The ANSI save header of a buffer with the default settings.
const std::string kAnsiHead = ESC + "[0m" + ESC + "[1;1H";
const std::string kPipeHead = "|07|16|[X01|[Y01";


void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A file that cannot be opened reads as an empty string, so a save that wrote nothing shows up as
// a difference in the comparison.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each test gets a fresh folder, but the helpers use fixed names in it, so a second load or save
// within a test replaces the file of the first.
struct BufferTest : ::testing::Test {
    TempDir dir{"ansibuf"};

    // Goes through a real file so that LOADFILE itself is tested. A failed load is recorded, but
    // the buffer is still returned for the caller to look at.
    std::unique_ptr<TAnsiBuffer> Load(const std::string& bytes, int width = 80, int lines = 1000) {
        auto b = std::make_unique<TAnsiBuffer>(nullptr, width, lines);
        WriteFile(dir.File("in.ans"), bytes);
        EXPECT_TRUE(b->LOADFILE(dir.File("in.ans"), false));
        return b;
    }

    // The save result is checked with EXPECT because the ASSERT macros cannot be used in a
    // function that returns a value.
    std::string SaveAnsi(const TAnsiBuffer& b, int lineLength, bool compress) {
        EXPECT_EQ(b.SAVEANSI(dir.File("out.ans"), lineLength, compress), 0);
        return ReadFile(dir.File("out.ans"));
    }

    // Overwriting is switched on, since one test often saves several times to the same name and an
    // existing file would otherwise be kept.
    std::string SavePipe(const TAnsiBuffer& b, bool eachLine = false, uint8_t max = 0, bool noHeader = false) {
        EXPECT_EQ(b.SAVEPIPE(dir.File("out.pip"), true, eachLine, max, noHeader), 0);
        return ReadFile(dir.File("out.pip"));
    }
};

// Gives one byte for each cell up to the line's length, so the colours of a whole line compare
// with one string. The low four bits are the foreground, the high four the background with blink.
std::string Attrs(const TAnsiBuffer& b, int line) {
    std::string out;
    for (int x = 1; x <= b.GETLINELENGTH(line); x++) out += static_cast<char>(b.Cell(x, line)->Attr);
    return out;
}

// Puts text on a line with one attribute.
void Put(TAnsiBuffer& b, int line, const std::string& text, uint8_t attr = 7) {
    // SETLINETEXT paints with the buffer's current attribute. It is put back to grey afterwards,
    // or later text would take this colour.
    b.Attr = attr;
    b.SETLINETEXT(line, text);
    b.Attr = 7;
}

// ---------------------------------------------------------------------------
// Loading: line ends, control bytes and the end-of-file mark

TEST_F(BufferTest, LineEndsAndTheEndOfFileMark) {
    // A carriage return alone only moves the cursor back, so the X in "AB\rX" replaces the A. Zero
    // bytes vanish without taking a cell. Empty input still counts as one empty line.
    struct Case {
        std::string in;
        std::vector<std::string> lines;
    } cases[] = {
        {"AB\r\nCD", {"AB", "CD"}},
        {"AB\nCD", {"AB", "CD"}},
        {"AB\r\nCD\r\n", {"AB", "CD"}},  // a trailing line end adds no line
        {"AB\x1a" "CD\r\nEF", {"AB"}},    // byte 26 ends the text (a SAUCE record may follow)
        {"", {""}},
        {"AB\rX", {"XB"}},
        {"A\tB", {"A        B"}},  // eight columns on, the gap reads as blanks
        {"A\x1b[3CB", {"A   B"}},
        {"\x08\x07", {"\x08\x07"}},  // backspace and bell are characters
        {std::string("A\0B", 3), {"AB"}},
    };
    for (const auto& c : cases) {
        auto b = Load(c.in);
        ASSERT_EQ(b->LastLine, c.lines.size()) << testing::PrintToString(c.in);
        for (std::size_t i = 0; i < c.lines.size(); i++)
            EXPECT_EQ(b->GETLINETEXT(static_cast<int>(i + 1)), c.lines[i]) << testing::PrintToString(c.in);
    }
}

TEST_F(BufferTest, GapsBecomeGreyBlanksOnlyInsideTheLine) {
    // The cursor jumps over columns 2 to 4 while the background is blue. The skipped cells turn
    // into blanks of attribute 07, not 17, and the B alone takes the blue.
    auto b = Load("A\x1b[44m\x1b[3CB");
    EXPECT_EQ(b->GETLINETEXT(1), "A   B");
    EXPECT_EQ(Attrs(*b, 1), std::string("\x07\x07\x07\x07\x17"));
    EXPECT_EQ(b->Cell(6, 1)->Ch, 0);  // past the line: left empty
}

TEST_F(BufferTest, FullWidthLineFollowedByLineEndLeavesAnEmptyLine) {
    auto b = Load(std::string(80, 'x') + "\r\nY");
    EXPECT_EQ(b->LastLine, 3);
    EXPECT_EQ(b->GETLINELENGTH(1), 80);
    EXPECT_EQ(b->GETLINELENGTH(2), 0);
    EXPECT_EQ(b->GETLINETEXT(3), "Y");
}

TEST_F(BufferTest, TextTheLastByteWrapsCountsAsALine) {
    // The failed byte 3 code stores two characters at once, the second on
    // the next line.
    auto b = Load("a\x03x", 2);
    EXPECT_EQ(b->LastLine, 2);
    EXPECT_EQ(b->GETLINETEXT(2), "x");
    // A full last line leaves the cursor on an empty line, which does not
    // count.
    EXPECT_EQ(Load(std::string(80, 'x'))->LastLine, 1);
}

TEST_F(BufferTest, TextPastTheLastLineIsDropped) {
    // The d would belong on a fourth line. It is dropped and does not overwrite the c.
    auto b = Load("a\nb\nc\nd", 80, 3);
    EXPECT_EQ(b->LastLine, 3);
    EXPECT_EQ(b->GETLINETEXT(3), "c");
    EXPECT_EQ(b->CurY, 3);

    // On the last line the cursor stays in the last cell, so later
    // characters overwrite it.
    auto c = Load("abcdef", 3, 1);
    // The letters c, d, e and f all land in the third cell one after another, so the f is what
    // remains.
    EXPECT_EQ(c->GETLINETEXT(1), "abf");
    EXPECT_TRUE(c->ADDCHAR('z'));
    EXPECT_EQ(c->GETLINETEXT(1), "abz");
}

TEST_F(BufferTest, LoadFailuresAndAppend) {
    TAnsiBuffer b(nullptr, 80, 10);
    b.SETLINETEXT(1, "kept");
    // An empty name is turned down before the buffer is cleared, a missing file after it.
    EXPECT_FALSE(b.LOADFILE("", false));
    EXPECT_EQ(b.GETLINETEXT(1), "kept");  // an empty name changes nothing
    EXPECT_FALSE(b.LOADFILE(dir.File("missing"), false));
    EXPECT_EQ(b.GETLINETEXT(1), "");  // already cleared

    WriteFile(dir.File("a"), "one\r\ntwo\r\n\r\n");
    WriteFile(dir.File("b"), "three\r\nfour");
    ASSERT_TRUE(b.LOADFILE(dir.File("a"), false));
    ASSERT_TRUE(b.LOADFILE(dir.File("b"), true));
    EXPECT_EQ(b.LastLine, 4);
    EXPECT_EQ(b.GETLINETEXT(2), "two");
    EXPECT_EQ(b.GETLINETEXT(3), "three");
    EXPECT_EQ(b.GETLINETEXT(4), "four");
}

TEST_F(BufferTest, ReadOnlyFilesLoad) {
    // The file is then made read-only, so a load that asked for write access would fail, unless
    // the test runs as root.
    WriteFile(dir.File("ro"), "picture");
    ::chmod(dir.File("ro").c_str(), 0444);
    auto b = std::make_unique<TAnsiBuffer>(nullptr, 80, 10);
    EXPECT_TRUE(b->LOADFILE(dir.File("ro"), false));
    EXPECT_EQ(b->GETLINETEXT(1), "picture");
}

TEST_F(BufferTest, CodesSplitAcrossBlocksParseWhole) {
    TAnsiBuffer b(nullptr, 80, 10);
    // Every code is cut somewhere inside, so the parser has to keep its state from one PROCESSBUF
    // call to the next. A and B are both red, from ESC [ 31 m and |04; C comes from @1F@, D from
    // byte 3 and E from byte 25. The last three parts form |DI55, which gives speed 6.
    const std::string parts[] = {"\x1b[3", "1mA|0", "4B@1", "F@C\x03", "2D\x19", "c", "1E|D", "I5", "5"};
    for (const auto& p : parts) EXPECT_FALSE(b.PROCESSBUF(p.data(), static_cast<uint16_t>(p.size())));
    EXPECT_EQ(b.GETLINETEXT(1), "ABCDE");
    EXPECT_EQ(Attrs(b, 1), std::string("\x04\x04\xf1\x0e\x04", 5));
    EXPECT_EQ(b.DisplaySpeed, 6);
}

// ---------------------------------------------------------------------------
// Inline colour codes

struct CodeCase {
    // The literals in the table are often split, as in "\x03" "4A", because a hex escape would
    // otherwise swallow the digits that follow it.
    std::string in;
    std::string text;
    std::string attrs;  // attribute of each character of line 1
    bool codesSeen;
};

TEST_F(BufferTest, InlineColourCodes) {
    // Codes 00 to 15 set the foreground and 16 to 31 the background, leaving the other half alone:
    // 20 is background 4, so grey text becomes 47. In the at-sign form the first digit is the
    // foreground, so @1F@ gives f1. A code that breaks off comes back as text, and a bar in that
    // text starts no new code.
    const CodeCase cases[] = {
        {"|04Red|00", "Red", "\x04\x04\x04", true},
        {"|20A|31B", "AB", std::string("\x47\xf7"), true},  // 24-31: blinking backgrounds
        {"| x", "| x", "\x07\x07\x07", false},
        {"|4 x", "|4 x", "\x07\x07\x07\x07", false},
        {"||04A", "|A", "\x07\x04", true},
        {"|XY", "|XY", "\x07\x07\x07", false},
        {"|32A", "|32A", "\x07\x07\x07\x07", false},
        {"|1|07", "|1|07", "\x07\x07\x07\x07\x07", false},  // the bar fed back is text
        {"|0@1F@A", "|0A", std::string("\x07\x07\xf1"), false},
        {"@1F@Hi", "Hi", "\xf1\xf1", false},
        {"@X1F@Hi", "Hi", "\xf1\xf1", false},
        {"@Q", "@Q", "\x07\x07", false},
        {"@1f@x", "@1f@x", std::string(5, '\x07'), false},  // lower-case digits are no code
        {"a@b.com", "a@b.com", std::string(7, '\x07'), false},
        {"@X1@Z", "@X1@Z", std::string(5, '\x07'), false},
        {"\x03" "4A", "A", "\x1f", false},
        {"\x03" "0A\x03" "9B", "AB", "\x07\x03", false},
        {"\x03xA", "\x03xA", "\x07\x07\x07", false},
        {"\x19" "cFA", "A", "\x0f", true},
        {"\x19" "c4A\x19" "c9B", "AB", "\x01\x0c", true},  // ANSI colour order
        {"\x19" "cbA", "A", "\x0e", true},
        {"\x19z4A", "A", "\x17", true},
        {"\x19z8A", "\x19z8A", "\x07\x07\x07\x07", false},
        {"\x19q1A", "A", "\x07", false},
        {"\x19\x19" "c1A", "\x19" "A", "\x07\x04", true},
        {"\x19" "C1A", "\x19" "C1A", "\x07\x07\x07\x07", false},  // upper-case letters are no code
    };
    for (const auto& c : cases) {
        auto b = Load(c.in);
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(b->GETLINETEXT(1), c.text);
        EXPECT_EQ(Attrs(*b, 1), c.attrs);
        // The flag is raised by bar codes and by the c and z codes after byte 25, but not by
        // at-sign codes or byte 3.
        EXPECT_EQ(b->CodesSeen, c.codesSeen);
    }
}

TEST_F(BufferTest, CodesAreTextWhenParsingIsOff) {
    TAnsiBuffer b(nullptr, 80, 10);
    b.ParseCodes = false;
    // With parsing off the three kinds of code take cells like any other text, which fills columns
    // 1 to 13 and puts the B in column 14.
    const std::string in = "|04A@1F@\x03" "4\x19" "cF\x1b[31mB";
    b.PROCESSBUF(in.data(), static_cast<uint16_t>(in.size()));
    EXPECT_EQ(b.GETLINETEXT(1), "|04A@1F@\x03" "4\x19" "cFB");
    EXPECT_EQ(b.Cell(14, 1)->Attr, 4);  // ANSI is still parsed
}

TEST_F(BufferTest, PipeCodeEndsAtALineFeed) {
    // The line feed ends the unfinished bar code, which turns into text on the line where it
    // began.
    auto b = Load("|0\nA|\r\nB");
    EXPECT_EQ(b->GETLINETEXT(1), "|0");
    EXPECT_EQ(b->GETLINETEXT(2), "A|");
    EXPECT_EQ(b->GETLINETEXT(3), "B");
    // Other codes stay pending across a line feed.
    auto c = Load("@1\nF@X");
    EXPECT_EQ(c->GETLINETEXT(2), "X");
    EXPECT_EQ(c->Cell(1, 2)->Attr, 0xf1);
}

TEST_F(BufferTest, CursorPipeCodesPlaceTheCursor) {
    // The column and line codes need two digits. With one digit the code is written out as text,
    // at the place where the cursor stands.
    auto b = Load("|[X05|[Y03Z|[X1Q");
    EXPECT_EQ(b->Cell(5, 3)->Ch, 'Z');
    EXPECT_EQ(b->GETLINETEXT(3), "    Z|[X1Q");
}

TEST_F(BufferTest, HeaderCodesSetTheDisplaySettings) {
    // The speed is the tens digit plus one, so 45 gives 5 and 99 gives 10. Only 00 gives 0, while
    // 01 to 09 share speed 1. Without codes the defaults are pause 1 and abort 2.
    struct Case {
        std::string in;
        int pause, abort, speed;
        bool clear;
    } cases[] = {
        {"", 1, 2, 0, false},
        {"|PO|AO|CL", 0, 0, 0, true},
        {"|AA", 1, 1, 0, false},
        {"|DI00", 1, 2, 0, false},
        {"|DI01", 1, 2, 1, false},
        {"|DI09", 1, 2, 1, false},
        {"|DI10", 1, 2, 2, false},
        {"|DI45", 1, 2, 5, false},
        {"|DI99", 1, 2, 10, false},
        {"\x0c", 1, 2, 0, true},
        {"AB\x1b[2JC", 1, 2, 0, true},
    };
    for (const auto& c : cases) {
        auto b = Load(c.in);
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(b->PauseScreen, c.pause);
        EXPECT_EQ(b->AllowAbort, c.abort);
        EXPECT_EQ(b->DisplaySpeed, c.speed);
        EXPECT_EQ(b->ClearScreen, c.clear);
    }
    // ESC [ 2 J sets the clear flag and leaves cells and cursor alone, so the C simply follows the
    // B.
    auto b = Load("AB\x1b[2JC|DI4x");
    EXPECT_EQ(b->GETLINETEXT(1), "ABC|4x");  // nothing erased; a bad speed is text
    EXPECT_EQ(b->GETSAVEHEADER(0), "|CL");
    // The second digit is not kept: 45 is stored as speed 5, and speed 5 is written as 40.
    EXPECT_EQ(Load("|DI45")->GETSAVEHEADER(0), "|DI40");
}

// ---------------------------------------------------------------------------
// ANSI sequences

TEST_F(BufferTest, AnsiColours) {
    // ANSI counts red as 1 and blue as 4, the attribute the other way round: 33;44 with bold is
    // yellow on blue, 1e. Reverse video swaps the halves and loses the bright bit, which turns 1e
    // into 61. An empty parameter before a semicolon counts as 0 and resets.
    struct Case {
        std::string in;
        uint8_t attr;
    } cases[] = {
        {"\x1b[1;33;44mA", 0x1e},
        {"\x1b[1;33;44m\x1b[7mA", 0x61},
        {"\x1b[1;31m\x1b[mA", 0x0c},  // a bare ESC [ m keeps the colour
        {"\x1b[1;31m\x1b[0mA", 0x07},
        {"\x1b[1;31m\x1b[;mA", 0x07},
        {"\x1b[5;32mA", 0x82},
        {"\x1b[22;39;49mA", 0x07},
        {"\x1b[300mA", 0x17},  // compared by the low 8 bits: 300 is 44
        {"\x1b[30mA", 0x00},
    };
    for (const auto& c : cases) {
        auto b = Load(c.in);
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(b->Cell(1, 1)->Attr, c.attr);
        EXPECT_TRUE(b->CodesSeen);
    }
}

TEST_F(BufferTest, AnsiCursorMovement) {
    struct Case {
        std::string in;
        int x, y;  // where the final Z lands
    } cases[] = {
        {"\x1b[300;10HZ", 10, 44},
        {"\x1b[H\x1b[0;0HZ", 1, 1},
        {"\x1b[;5HZ", 5, 1},
        {"\x1b[5;200fZ", 80, 5},
        {"\x1b[10BZ", 1, 11},
        {"\x1b[257BZ", 1, 2},
        {"\x1b[999BZ", 1, 232},  // 999 taken modulo 256
        {"\x1b[5;5H\x1b[2AZ", 5, 3},
        {"\x1b[5;5H\x1b[65537AZ", 5, 4},  // count modulo 65536
        {"\x1b[5;5H\x1b[9AZ", 5, 1},
        {"\x1b[5;5H\x1b[CZ", 6, 5},
        {"\x1b[5;5H\x1b[0CZ", 6, 5},
        {"\x1b[5;5H\x1b[99999999999CZ", 80, 5},
        {"\x1b[5;5H\x1b[3DZ", 2, 5},
        {"\x1b[5;5H\x1b[9DZ", 1, 5},
        {"\x1b[uZ", 1, 1},  // no position saved yet
        {"\x1b[3;7H\x1b[s\x1b[H\x1b[uZ", 7, 3},
        {"AB\x1b[1\rZ", 3, 1},  // a control byte abandons the sequence and is dropped
        {"A\x1b[1 Z", 2, 1},
        {"A\x1b" "7Z", 2, 1},
        {"A\x1b[?25hZ", 2, 1},
        {"A\x1b[2xZ", 2, 1},
    };
    for (const auto& c : cases) {
        auto b = Load(c.in);
        SCOPED_TRACE(testing::PrintToString(c.in));
        ASSERT_NE(b->Cell(c.x, c.y), nullptr);
        EXPECT_EQ(b->Cell(c.x, c.y)->Ch, 'Z');
        // Storing the Z moves the cursor one column on; from column 80 it wraps to column 1.
        EXPECT_EQ(b->CurX, c.x < 80 ? c.x + 1 : 1);
    }
}

TEST_F(BufferTest, EraseInLine) {
    auto b = Load("ABC\x1b[K");
    // Erasing goes to the end of the stored row, 160 cells, even though the buffer is 80 wide.
    EXPECT_EQ(b->GETLINELENGTH(1), 160);
    EXPECT_EQ(b->GETLINETEXT(1), "ABC" + std::string(157, ' '));

    // After five letters the cursor is in column 6, and three steps back put it in column 3.
    // Erasing to the left includes that cell and paints with the current blue background, so D and
    // E keep their grey.
    auto c = Load("ABCDE\x1b[3D\x1b[44m\x1b[1K");
    EXPECT_EQ(c->GETLINETEXT(1), "   DE");
    EXPECT_EQ(Attrs(*c, 1), std::string("\x17\x17\x17\x07\x07"));

    auto d = Load("ABCDE\x1b[3D\x1b[2K");
    EXPECT_EQ(d->GETLINELENGTH(1), 160);
    EXPECT_TRUE(d->ISBLANKLINE(1));

    // An erase with the unknown value 3 does nothing, but the cursor movement before it stays
    // harmless to the text as well.
    auto e = Load("ABCDE\x1b[3D\x1b[3K");
    EXPECT_EQ(e->GETLINETEXT(1), "ABCDE");
}

TEST_F(BufferTest, CursorStaysInsideTheBuffer) {
    auto b = Load("\x1b[255;255H\x1b[255B\x1b[99CZ\x1b[s", 40, 20);
    EXPECT_EQ(b->Cell(40, 20)->Ch, 'Z');
    EXPECT_EQ(b->CurX, 40);
    EXPECT_EQ(b->CurY, 20);
    b->MOVEXY(-5, 100000);
    EXPECT_EQ(b->CurX, 1);
    EXPECT_EQ(b->CurY, 20);
    // A cursor a caller set out of range is brought back before storing.
    b->CurX = 500;
    b->CurY = 500;
    b->ADDCHAR('Q');
    EXPECT_EQ(b->Cell(40, 20)->Ch, 'Q');
    // The constructor itself limits the size: at most 160 columns and at least one line.
    TAnsiBuffer wide(nullptr, 999, 0);
    EXPECT_EQ(wide.Width, 160);
    EXPECT_EQ(wide.Lines, 1);
}

// ---------------------------------------------------------------------------
// Line operations

TEST_F(BufferTest, LineOperations) {
    TAnsiBuffer b(nullptr, 80, 5);
    b.Attr = 0x1e;
    // A line is cut at the 160 stored cells, not at the width of 80.
    b.SETLINETEXT(1, std::string(200, 'x'));
    EXPECT_EQ(b.GETLINELENGTH(1), 160);
    EXPECT_EQ(b.Cell(160, 1)->Attr, 0x1e);
    b.Attr = 7;
    b.SETLINETEXT(1, "one");
    EXPECT_EQ(b.GETLINELENGTH(1), 3);  // the rest of the line emptied
    b.SETLINETEXT(2, "two");
    b.SETLINETEXT(3, " \xff ");
    b.SETLINETEXT(9, "nowhere");  // outside the lines: ignored
    EXPECT_TRUE(b.ISBLANKLINE(3));
    EXPECT_FALSE(b.ISBLANKLINE(2));
    b.FINDLASTLINE();
    EXPECT_EQ(b.LastLine, 2);
    EXPECT_FALSE(b.HASCOLOR());

    b.LineWrap[0] = 1;
    b.INSERTLINE(1);
    EXPECT_EQ(b.LastLine, 3);
    EXPECT_EQ(b.GETLINETEXT(1), "");
    EXPECT_EQ(b.GETLINETEXT(2), "one");
    EXPECT_EQ(b.GETLINETEXT(3), "two");
    EXPECT_EQ(b.LineWrap[0], 1);  // wrap flags stay where they are

    b.REMOVELINE(1);
    EXPECT_EQ(b.LastLine, 2);
    EXPECT_EQ(b.GETLINETEXT(1), "one");
    EXPECT_EQ(b.GETLINETEXT(2), "two");
    EXPECT_EQ(b.GETLINETEXT(3), "");

    // The attribute comes first and the line second. The whole stored row is painted, past the end
    // of the text.
    b.SETLINECOLOR(0x40, 2);
    EXPECT_EQ(b.Cell(160, 2)->Attr, 0x40);
    EXPECT_TRUE(b.HASCOLOR());

    // A full buffer takes no inserted line.
    b.LastLine = 5;
    b.INSERTLINE(1);
    EXPECT_EQ(b.LastLine, 5);
    EXPECT_EQ(b.GETLINETEXT(1), "one");

    // With no lines left a removal has to do nothing; counting an unsigned LastLine down from 0
    // would wrap round to a huge number.
    b.LastLine = 0;
    b.REMOVELINE(1);
    EXPECT_EQ(b.LastLine, 0);
    EXPECT_EQ(b.GETLINETEXT(1), "one");
}

TEST_F(BufferTest, HasColorLooksOnlyInsideTheLines) {
    TAnsiBuffer b(nullptr, 80, 5);
    Put(b, 1, "abc", 0);  // black on black is no colour either
    // This cell has a colour but lies after the three letters, so it must not count.
    b.Cell(10, 1)->Attr = 0x1f;  // past the line's length
    Put(b, 3, "x", 4);  // past LastLine
    EXPECT_FALSE(b.HASCOLOR());
    b.LastLine = 3;
    EXPECT_TRUE(b.HASCOLOR());
}

TEST_F(BufferTest, ClearResetsTextAndSettingsButNotTheSavedCursor) {
    // The text stops inside an unfinished escape sequence, so the parser is in the middle of a
    // code when CLEAR is called. State 0 below shows that the half-read code is dropped.
    auto b = Load("|PO|AA|CL|DI20\x1b[31m\x1b[5;5H\x1b[sX\x1b[");
    b->ParseCodes = false;
    b->LineWrap[3] = 1;
    b->CRLFAtEOF = false;
    b->CLEAR();
    EXPECT_EQ(b->GETLINELENGTH(5), 0);
    EXPECT_EQ(b->LineWrap[3], 0);
    EXPECT_EQ(b->LastLine, 1);
    EXPECT_EQ(b->Attr, 7);
    EXPECT_EQ(b->State, 0);
    EXPECT_FALSE(b->CodesSeen);
    EXPECT_EQ(b->GETSAVEHEADER(0), "");
    EXPECT_TRUE(b->CRLFAtEOF);
    EXPECT_FALSE(b->ParseCodes);
    EXPECT_EQ(b->SavedX, 5);
    EXPECT_EQ(b->SavedY, 5);
}

// ---------------------------------------------------------------------------
// Save headers and colour sequences

TEST(AnsiBufferSave, ColourSequences) {
    // Bold and blink are taken away with a reset, after which whatever differs from grey on black
    // is set again: 1e to 04 gives 0;31. Otherwise just the changed half is written, as 40 for 17
    // to 07. From 10 to plain grey a single 0 replaces two colour codes.
    struct Case {
        uint8_t from, to;
        std::string seq;
    } cases[] = {
        {0x07, 0x07, ""},
        {0x07, 0x0f, ESC + "[1m"},
        {0x0f, 0x07, ESC + "[0m"},
        {0x07, 0x1e, ESC + "[1;33;44m"},
        {0x1e, 0x07, ESC + "[0m"},
        {0x1e, 0x04, ESC + "[0;31m"},
        {0x07, 0x17, ESC + "[44m"},
        {0x17, 0x07, ESC + "[40m"},
        {0x07, 0x87, ESC + "[5m"},
        {0x87, 0x07, ESC + "[0m"},
        {0x07, 0xc7, ESC + "[5;41m"},
        {0x04, 0x02, ESC + "[32m"},
        {0x0c, 0x0a, ESC + "[32m"},
        {0x04, 0x0a, ESC + "[1;32m"},
        {0x10, 0x07, ESC + "[0m"},
        {0x0a, 0x17, ESC + "[0;44m"},
        {0x07, 0x00, ESC + "[30m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TAnsiBuffer::ATTR2ANSI(c.from, c.to), c.seq) << int(c.from) << " -> " << int(c.to);
}

TEST(AnsiBufferSave, Headers) {
    TAnsiBuffer b(nullptr, 80, 10);
    EXPECT_EQ(b.GETSAVEHEADER(0), "");
    // The argument picks the kind of file: 0 plain text, 1 pipe codes, 2 ANSI.
    EXPECT_EQ(b.GETSAVEHEADER(1), kPipeHead);
    EXPECT_EQ(b.GETSAVEHEADER(2), kAnsiHead);
    b.ClearScreen = true;
    b.AllowAbort = 0;
    b.PauseScreen = 0;
    b.DisplaySpeed = 5;
    EXPECT_EQ(b.GETSAVEHEADER(0), "|CL|AO|PO|DI40");
    // The clear code takes the place of the two cursor codes in the pipe header. The ANSI header
    // keeps its cursor sequence and adds ESC [ 2 J, while the remaining settings stay bar codes in
    // all three kinds.
    EXPECT_EQ(b.GETSAVEHEADER(1), "|07|16|CL|AO|PO|DI40");
    EXPECT_EQ(b.GETSAVEHEADER(2), kAnsiHead + ESC + "[2J|AO|PO|DI40");
    b.ClearScreen = false;
    b.AllowAbort = 1;
    b.PauseScreen = 1;
    // The code is the speed less one, times ten: 2 gives 10 and 10 gives 90. Speed 1 would give
    // 00, which reads back as no delay, so it is written as 01.
    for (auto [speed, code] : {std::pair{1, "|DI01"}, {2, "|DI10"}, {10, "|DI90"}}) {
        b.DisplaySpeed = static_cast<uint8_t>(speed);
        EXPECT_EQ(b.GETSAVEHEADER(0), std::string("|AA") + code);
    }
}

// ---------------------------------------------------------------------------
// ANSI save: exact bytes

TEST_F(BufferTest, AnsiSaveBlankRuns) {
    TAnsiBuffer b(nullptr, 80, 10);
    Put(b, 1, "   x");
    EXPECT_EQ(SaveAnsi(b, 0, false), kAnsiHead + ESC + "[3Cx\r\n");  // leading blanks always move
    Put(b, 1, "a      b");
    // Six blanks shrink to the four bytes ESC [ 6 C. A run of four would gain nothing that way, as
    // the last case shows.
    EXPECT_EQ(SaveAnsi(b, 0, true), kAnsiHead + "a" + ESC + "[6Cb\r\n");
    EXPECT_EQ(SaveAnsi(b, 0, false), kAnsiHead + "a      b\r\n");
    Put(b, 1, "a    b");  // a run of four stays blanks
    EXPECT_EQ(SaveAnsi(b, 0, true), kAnsiHead + "a    b\r\n");
}

TEST_F(BufferTest, AnsiSaveColours) {
    TAnsiBuffer b(nullptr, 80, 10);
    Put(b, 1, "RG x");
    b.Cell(1, 1)->Attr = 0x04;
    b.Cell(2, 1)->Attr = 0x0a;
    b.Cell(3, 1)->Attr = 0x17;  // a blank with a background is written as itself
    // Follow the attributes: 07 to 04 is 31, 04 to 0a adds bold and 32, 0a to 17 loses bold and so
    // resets first, and 17 to 07 needs only a black background.
    EXPECT_EQ(SaveAnsi(b, 0, true), kAnsiHead + ESC + "[31mR" + ESC + "[1;32mG" + ESC + "[0;44m " + ESC + "[40mx\r\n");

    // A run of plain blanks first drops the background.
    Put(b, 1, "a  b", 0x17);
    // The two blanks are black between blue letters. If the background were not dropped before
    // them, they would read back as blue.
    b.Cell(2, 1)->Attr = 0x07;
    b.Cell(3, 1)->Attr = 0x07;
    EXPECT_EQ(SaveAnsi(b, 0, true), kAnsiHead + ESC + "[44ma" + ESC + "[40m  " + ESC + "[44mb\r\n");
}

TEST_F(BufferTest, AnsiSaveLineBreaks) {
    TAnsiBuffer b(nullptr, 80, 10);
    Put(b, 1, "ab");
    Put(b, 2, "c");
    b.LastLine = 2;
    // Short lines end with a bare line feed, the last with none.
    EXPECT_EQ(SaveAnsi(b, 0, true), kAnsiHead + "ab\nc\r\n");
    // With a line length the breaks are cursor movement.
    EXPECT_EQ(SaveAnsi(b, 79, true), kAnsiHead + "ab" + ESC + "[B" + ESC + "[2Dc" + ESC + "[B" + ESC + "[1D\r\n");
    b.CRLFAtEOF = false;
    EXPECT_EQ(SaveAnsi(b, 0, true), kAnsiHead + "ab\nc");

    TAnsiBuffer empty(nullptr, 80, 10);
    // An empty buffer has one empty line, so the file is the header and one line end.
    EXPECT_EQ(SaveAnsi(empty, 0, true), kAnsiHead + "\r\n");
}

TEST_F(BufferTest, AnsiSaveKeepsPhysicalLinesShort) {
    TAnsiBuffer b(nullptr, 80, 10);
    Put(b, 1, std::string(80, 'A'));
    Put(b, 2, "B");
    b.LastLine = 2;
    // The 10-byte header counts: the 67th A would pass 76 characters, so it
    // goes on a new physical line, put back in place by cursor movement.
    const std::string want = kAnsiHead + std::string(66, 'A') + "\n" + ESC + "[A" + ESC + "[66CA" +
                             std::string(13, 'A') + "B" + ESC + "[B" + ESC + "[1D\r\n";
    // The physical line holds 10 header bytes and 66 letters, 76 in all. After the line feed the
    // cursor goes up one and right 66, and 14 more letters fill the 80 columns. The full line
    // wraps by itself, so the B follows with no break at all.
    EXPECT_EQ(SaveAnsi(b, 79, true), want);

    // Once a physical line holds more than L - 10, a break is a line feed.
    TAnsiBuffer c(nullptr, 80, 10);
    Put(c, 1, std::string(60, 'A'));
    Put(c, 2, "B");
    c.LastLine = 2;
    // Header and text make 70 bytes, more than 79 less 10, so the first break is a plain line
    // feed. The B then starts a new physical line that is short enough for cursor movement again.
    EXPECT_EQ(SaveAnsi(c, 79, true), kAnsiHead + std::string(60, 'A') + "\nB" + ESC + "[B" + ESC + "[1D\r\n");
}

TEST_F(BufferTest, AnsiSaveTrailingBlanksAtFullWidth) {
    // The last cell is written once: written twice it would push the next
    // line one column on when read back.
    TAnsiBuffer b(nullptr, 4, 10);
    Put(b, 1, "ab  ");
    Put(b, 2, "cd");
    b.LastLine = 2;
    // The blanks fill the line to its width of 4, so reading it back wraps the cursor and "cd"
    // needs no break before it.
    EXPECT_EQ(SaveAnsi(b, 0, false), kAnsiHead + "ab  cd\r\n");

    TAnsiBuffer c(nullptr, 8, 10);
    Put(c, 1, "ab      ");
    // Six blanks are left up to the edge: five are skipped, and the last is written as a real
    // character.
    EXPECT_EQ(SaveAnsi(c, 0, true), kAnsiHead + "ab" + ESC + "[5C \r\n");
}

TEST_F(BufferTest, AnsiSaveWritesEmptyCellsAsBlanks) {
    TAnsiBuffer b(nullptr, 80, 10);
    // The question mark only holds the place of the middle cell, which is emptied next. An empty
    // cell between two letters must still take up a column in the file.
    Put(b, 1, "a?b");
    *b.Cell(2, 1) = TAnsiCell{0, 0};
    EXPECT_EQ(SaveAnsi(b, 0, false), kAnsiHead + "a b\r\n");
}

TEST_F(BufferTest, AnsiSaveStopsAtTheWidth) {
    auto b = Load("ABC\x1b[K\r\nD", 40);
    EXPECT_EQ(SaveAnsi(*b, 0, true), kAnsiHead + "ABC" + ESC + "[36C D\r\n");
}

// ---------------------------------------------------------------------------
// Pipe and plain saves: exact bytes

TEST_F(BufferTest, PipeSave) {
    TAnsiBuffer b(nullptr, 80, 10);
    Put(b, 1, "Hello");
    Put(b, 2, std::string(80, 'x'));
    // Byte 1 cannot stand in a pipe file as it is and is written as a blank.
    Put(b, 3, "a\x01z");
    b.LastLine = 3;
    // No colour codes for an all-grey text; a full line takes no line end.
    EXPECT_EQ(SavePipe(b), kPipeHead + "Hello\r\n" + std::string(80, 'x') + "a z\r\n");
    // With a limit of 3 the long line is cut short of the width, so it now needs a line end of its
    // own.
    EXPECT_EQ(SavePipe(b, false, 3, true), "Hel\r\nxxx\r\na z\r\n");

    TAnsiBuffer c(nullptr, 80, 10);
    Put(c, 1, "RBx");
    c.Cell(1, 1)->Attr = 0x04;
    c.Cell(2, 1)->Attr = 0x1f;
    Put(c, 2, "ab", 0x04);
    Put(c, 3, "c", 0x04);
    c.LastLine = 3;
    EXPECT_EQ(SavePipe(c, false, 0, true), "|04R|15|17B|07|16x\r\n|04ab\r\nc\r\n");
    // With the third argument set, both halves are written again at the start of each line, so
    // that a line can stand by itself.
    EXPECT_EQ(SavePipe(c, true, 0, true), "|04|16R|15|17B|07|16x\r\n|04|16ab\r\n|04|16c\r\n");
}

TEST_F(BufferTest, PipeSaveLineEndsFollowTheWidth) {
    TAnsiBuffer b(nullptr, 100, 10);
    Put(b, 1, std::string(80, 'a'));
    Put(b, 2, std::string(100, 'b'));
    Put(b, 3, "c");
    b.LastLine = 3;
    // What matters is the buffer's own width of 100, not 80: the line of 80 gets a line end and
    // the line of 100 does not.
    EXPECT_EQ(SavePipe(b, false, 0, true), std::string(80, 'a') + "\r\n" + std::string(100, 'b') + "c\r\n");
}

TEST_F(BufferTest, PipeSaveKeepsAnExistingFileUnlessOverwriting) {
    TAnsiBuffer b(nullptr, 80, 10);
    Put(b, 1, "new");
    WriteFile(dir.File("keep"), "old");
    // Leaving an existing file alone is reported as success, so the result does not tell a caller
    // whether anything was written.
    EXPECT_EQ(b.SAVEPIPE(dir.File("keep"), false, false, 0, true), 0);
    EXPECT_EQ(ReadFile(dir.File("keep")), "old");
    EXPECT_EQ(b.SAVEPIPE(dir.File("keep"), true, false, 0, true), 0);
    EXPECT_EQ(ReadFile(dir.File("keep")), "new\r\n");
}

TEST_F(BufferTest, PlainSave) {
    TAnsiBuffer b(nullptr, 80, 10);
    Put(b, 1, "a\x01" "b", 0x1e);
    Put(b, 3, "c");
    b.LastLine = 3;
    b.ClearScreen = true;
    b.AllowAbort = 1;
    ASSERT_EQ(b.SAVEASCII(dir.File("t.txt")), 0);
    // The settings still go out as bar codes in front, but the colour 1e is lost and byte 1
    // becomes a blank. The empty second line keeps its line end.
    EXPECT_EQ(ReadFile(dir.File("t.txt")), "|CL|AAa b\r\n\r\nc\r\n");
}

TEST_F(BufferTest, SaveErrorsAreReported) {
    TAnsiBuffer b(nullptr, 80, 10);
    Put(b, 1, "x");
    // The parent folders are missing, so the file cannot be created there.
    const std::string bad = dir.File("no/such/folder/f");
    EXPECT_EQ(b.SAVEASCII(bad), IO_FILENOTFOUND);
    EXPECT_EQ(b.SAVEPIPE(bad, true, false, 0, false), IO_FILENOTFOUND);
    EXPECT_EQ(b.SAVEANSI(bad, 79, true), IO_FILENOTFOUND);
    // A folder in the way of the rename: the save fails, the folder stays,
    // and no temporary file is left behind.
    std::filesystem::create_directory(dir.File("d"));
    // The folder has something in it, so a rename cannot replace it.
    std::filesystem::create_directory(dir.File("d/inner"));
    EXPECT_NE(b.SAVEANSI(dir.File("d"), 0, true), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("d")));
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path)) entries++;
    // The one entry is the folder d itself; a forgotten temporary file would make it two.
    EXPECT_EQ(entries, 1);
}

TEST_F(BufferTest, SaveKeepsTheFilePermissionsAndFollowsLinks) {
    TAnsiBuffer b(nullptr, 80, 10);
    Put(b, 1, "x");
    WriteFile(dir.File("real"), "old");
    ::chmod(dir.File("real").c_str(), 0640);
    std::filesystem::create_symlink(dir.File("real"), dir.File("link"));
    ASSERT_EQ(b.SAVEASCII(dir.File("link")), 0);
    // Renaming a new file over the link would leave a plain file here. The link must remain, with
    // the new text in the file it points to.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link")));
    EXPECT_EQ(ReadFile(dir.File("real")), "x\r\n");
    struct stat st {};
    ::stat(dir.File("real").c_str(), &st);
    // The mode 0640 was set by hand before the save, so a newly created file with default rights
    // would be noticed.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// ---------------------------------------------------------------------------
// Round trips: load, save, load again

// What a caller sees of a cell: a blank shows only its background.
std::pair<uint8_t, uint8_t> Visible(const TAnsiCell& c) {
    const uint8_t ch = c.Ch == 0 ? ' ' : c.Ch;
    // The foreground of a blank is left out because a save may turn blanks into cursor movement,
    // and then they come back grey.
    if (ch == ' ') return {' ', static_cast<uint8_t>(c.Attr & 0xf0)};
    return {ch, c.Attr};
}

// Compares the full height, so text that a load put below the sample is found as well. Rows are
// compared up to the width, not up to the 160 stored cells.
void ExpectSameCells(const TAnsiBuffer& a, const TAnsiBuffer& b, bool attrs) {
    ASSERT_EQ(a.Width, b.Width);
    int shown = 0;
    for (int y = 1; y <= a.Lines; y++)
        for (int x = 1; x <= a.Width; x++) {
            auto va = Visible(*a.Cell(x, y)), vb = Visible(*b.Cell(x, y));
            if (!attrs) va.second = vb.second = 0;
            // Reports five cells at most; one shifted line would otherwise flood the output.
            if (va != vb && shown++ < 5)
                ADD_FAILURE() << "cell " << x << "," << y << ": " << int(va.first) << "/" << int(va.second)
                              << " became " << int(vb.first) << "/" << int(vb.second);
        }
}

void ExpectSameSettings(const TAnsiBuffer& a, const TAnsiBuffer& b) {
    EXPECT_EQ(a.PauseScreen, b.PauseScreen);
    EXPECT_EQ(a.AllowAbort, b.AllowAbort);
    EXPECT_EQ(a.DisplaySpeed, b.DisplaySpeed);
    EXPECT_EQ(a.ClearScreen, b.ClearScreen);
}

// A text of every kind of line: empty, short, full width, blank runs of
// every length with and without backgrounds, trailing blanks, blinking and
// bright colours. Bars, at signs and control bytes are left out: in the
// files they start codes.
void FillSample(TAnsiBuffer& b, unsigned seed, bool fullLines) {
    // A generator of its own gives the same sample on every platform and run, so a failure can be
    // repeated from the seed. It uses the upper bits and yields 0 to 32767.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    const std::string glyphs = "abcXYZ019.,#*~\xb0\xb1\xb2\xdb\xdc\xdf\xc4\xcd\xba\xff";
    const int lines = std::min<int>(b.Lines, 30);
    for (int y = 1; y <= lines; y++) {
        // Without fullLines the length stays at least one short of the width, which PlainRoundTrip
        // needs.
        int len = static_cast<int>(next() % (b.Width + (fullLines ? 1 : 0)));
        if (y % 5 == 0) len = fullLines ? b.Width : b.Width - 1;
        if (y % 7 == 0) len = 0;
        uint8_t attr = 7;
        for (int x = 1; x <= len; x++) {
            if (next() % 4 == 0) {
                attr = static_cast<uint8_t>(next() & 0xff);
                // Attribute 0 is black on black, which HASCOLOR does not count as a colour, so it
                // is replaced by 10.
                if (attr == 0) attr = 0x10;
            }
            const bool blank = next() % 3 == 0;
            *b.Cell(x, y) = TAnsiCell{static_cast<uint8_t>(blank ? ' ' : glyphs[next() % glyphs.size()]), attr};
        }
        if (len > 2 && y % 3 == 0) b.Cell(len, y)->Ch = ' ';  // trailing blank
    }
    // The cells were written directly, which leaves LastLine alone, and a save goes by LastLine.
    b.LastLine = static_cast<uint16_t>(lines);
}

struct Settings {
    uint8_t pause, abort, speed;
    bool clear;
};
// The order is pause, abort, speed, clear. The first row holds the defaults, and the speeds 1 and
// 10 are the two ends of the range.
const Settings kSettings[] = {{1, 2, 0, false}, {0, 0, 5, true}, {1, 1, 10, false}, {0, 2, 1, true}};

TEST_F(BufferTest, AnsiRoundTrip) {
    // The second number is the line length for SAVEANSI. The values include 0 for plain line feeds
    // and 39, which is shorter than every width here and so forces many physical lines.
    for (int width : {80, 40, 132, 160})
        for (int l : {0, 79, 39, 200})
            for (bool compress : {true, false})
                for (const Settings& s : kSettings) {
                    SCOPED_TRACE("width " + std::to_string(width) + " L " + std::to_string(l) +
                                 (compress ? " compressed" : ""));
                    TAnsiBuffer a(nullptr, width, 40);
                    FillSample(a, static_cast<unsigned>(width * 7 + l), true);
                    a.PauseScreen = s.pause;
                    a.AllowAbort = s.abort;
                    a.DisplaySpeed = s.speed;
                    a.ClearScreen = s.clear;
                    ASSERT_EQ(a.SAVEANSI(dir.File("rt.ans"), l, compress), 0);
                    TAnsiBuffer b(nullptr, width, 40);
                    ASSERT_TRUE(b.LOADFILE(dir.File("rt.ans"), false));
                    ExpectSameCells(a, b, true);
                    ExpectSameSettings(a, b);
                    EXPECT_TRUE(b.CRLFAtEOF);
                    // Saved again after finding the last line, the file is
                    // the same.
                    const std::string first = ReadFile(dir.File("rt.ans"));
                    // The line count found while loading can differ from the one set by the
                    // sample, so both are found anew before the second save.
                    b.FINDLASTLINE();
                    a.FINDLASTLINE();
                    ASSERT_EQ(a.SAVEANSI(dir.File("rt1.ans"), l, compress), 0);
                    ASSERT_EQ(b.SAVEANSI(dir.File("rt2.ans"), l, compress), 0);
                    // Both files come from buffers that should now be alike, so a difference in
                    // cells that Visible hides would still show up here.
                    EXPECT_EQ(ReadFile(dir.File("rt1.ans")), ReadFile(dir.File("rt2.ans")));
                }
}

TEST_F(BufferTest, AnsiRoundTripOnTheLastLineOfAFullBuffer) {
    // With two lines there is no room below the full second line, so the cursor stays on its last
    // cell at the end of the file. The closing bytes must not disturb that cell.
    TAnsiBuffer a(nullptr, 80, 2);
    Put(a, 1, "first");
    Put(a, 2, std::string(80, 'x'), 0x1e);
    a.LastLine = 2;
    ASSERT_EQ(a.SAVEANSI(dir.File("full.ans"), 79, true), 0);
    TAnsiBuffer b(nullptr, 80, 2);
    ASSERT_TRUE(b.LOADFILE(dir.File("full.ans"), false));
    ExpectSameCells(a, b, true);
}

TEST_F(BufferTest, PipeRoundTrip) {
    for (int width : {80, 40, 132, 160})
        for (bool eachLine : {false, true})
            for (const Settings& s : kSettings) {
                SCOPED_TRACE("width " + std::to_string(width) + (eachLine ? " each line" : ""));
                TAnsiBuffer a(nullptr, width, 40);
                FillSample(a, static_cast<unsigned>(width * 3), true);
                a.PauseScreen = s.pause;
                a.AllowAbort = s.abort;
                a.DisplaySpeed = s.speed;
                a.ClearScreen = s.clear;
                // Saved with the header, as the settings compared below travel in it.
                ASSERT_EQ(a.SAVEPIPE(dir.File("rt.pip"), true, eachLine, 0, false), 0);
                TAnsiBuffer b(nullptr, width, 40);
                ASSERT_TRUE(b.LOADFILE(dir.File("rt.pip"), false));
                ExpectSameCells(a, b, true);
                ExpectSameSettings(a, b);
            }
    // Without colour the text comes back grey.
    TAnsiBuffer grey(nullptr, 80, 5);
    // An all-grey text is saved without colour codes in its lines, so the load has to arrive at 07
    // from the header and its default.
    Put(grey, 1, "plain text");
    ASSERT_EQ(grey.SAVEPIPE(dir.File("grey.pip"), true, false, 0, false), 0);
    TAnsiBuffer back(nullptr, 80, 5);
    ASSERT_TRUE(back.LOADFILE(dir.File("grey.pip"), false));
    ExpectSameCells(grey, back, true);
}

TEST_F(BufferTest, PlainRoundTrip) {
    // A plain save ends every line, so only lines shorter than the width
    // come back as they were.
    for (int width : {80, 40, 160})
        for (const Settings& s : kSettings) {
            TAnsiBuffer a(nullptr, width, 40);
            // The last argument keeps the lines shorter than the width.
            FillSample(a, static_cast<unsigned>(width), false);
            a.PauseScreen = s.pause;
            a.AllowAbort = s.abort;
            a.DisplaySpeed = s.speed;
            a.ClearScreen = s.clear;
            ASSERT_EQ(a.SAVEASCII(dir.File("rt.txt")), 0);
            TAnsiBuffer b(nullptr, width, 40);
            ASSERT_TRUE(b.LOADFILE(dir.File("rt.txt"), false));
            // Attributes are left out, as a plain save writes no colours; the settings must still
            // match because its header carries them.
            ExpectSameCells(a, b, false);
            ExpectSameSettings(a, b);
        }
}

}  // namespace
