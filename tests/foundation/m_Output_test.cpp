/*
 * Runs a TOutput against an in-memory file, a pseudo-terminal or a pipe and checks two results
 * side by side: the bytes that reach the descriptor and the shadow copy of the screen read back
 * through READCHARXY and Cell. Characters and attribute changes wait in a buffer, so a test calls
 * BUFFLUSH before it looks at the bytes, while cursor moves, window changes and line ends send the
 * buffer out themselves. Take hands over the bytes collected so far and empties the capture, so a
 * Take with its result ignored only drops what the set-up produced. Coordinates are 1-based,
 * column first.
 */
#include "foundation/m_Output.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cstring>
#include <memory>

#include "tests/foundation/console_capture.h"

namespace {

// A std::string, so that ESC + "[0m" builds a string; two bare literals cannot be added.
const std::string ESC = "\x1b";

// A console on an in-memory file: not a terminal, so 80 x 25.
struct ConsoleFixture : ::testing::Test {
    OutputCapture out;
    // Declared after `out` and so destroyed before it: the destructor of TOutput still writes to
    // the capture's descriptor.
    std::unique_ptr<TOutput> con;
    void SetUp() override {
        con = std::make_unique<TOutput>(true, out.fd());
        out.Take();  // the clear screen of creation
    }
    // Reads the shadow, not the output; both ends are included. Cells of a row that was scrolled
    // in come back as zero bytes, not as spaces.
    std::string Row(int y, int from = 1, int to = 80) {
        std::string s;
        for (int x = from; x <= to; x++) s += static_cast<char>(con->READCHARXY(x, y));
        return s;
    }
};

TEST_F(ConsoleFixture, CreationOnAFileIs80x25AndClears) {
    OutputCapture o;
    TOutput c(true, o.fd());
    EXPECT_EQ(c.ScreenWidth, 80);
    EXPECT_EQ(c.ScreenHeight, 25);
    EXPECT_EQ(c.WinBot, 25);
    EXPECT_EQ(c.LineWidth, 80);
    EXPECT_EQ(c.TextAttr, 7);
    EXPECT_EQ(o.Take(), ESC + "[1;1H" + ESC + "[2J" + ESC + "[1;1H");
    EXPECT_EQ(c.READCHARXY(1, 1), ' ');
    // The shadow is 160 x 60 whatever the screen size, and creation fills all of it, down to its
    // last cell.
    EXPECT_EQ(c.Cell(160, 60)->Attr, 7);
}

TEST(Console, WindowSizeOfAPseudoTerminalIsClamped) {
    struct Case {
        unsigned short cols, rows;
        int w, h;
    } cases[] = {{200, 70, 160, 60}, {0, 0, 80, 25}, {132, 43, 132, 43}, {40, 0, 40, 25}};
    for (const Case& c : cases) {
        int master, slave;
        struct winsize ws {};
        ws.ws_col = c.cols;
        ws.ws_row = c.rows;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        {
            // Lives in its own block so that it is gone before the descriptors it uses are closed.
            TOutput con(true, slave);
            EXPECT_EQ(con.ScreenWidth, c.w) << c.cols;
            EXPECT_EQ(con.ScreenHeight, c.h) << c.rows;
            EXPECT_EQ(con.LineWidth, c.w);
            EXPECT_EQ(con.ScreenBottom, c.h);
        }
        close(master);
        close(slave);
    }
}

TEST(Console, RawModeLastsFromCreationToDestruction) {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct termios before {}, during {}, after {};
    tcgetattr(slave, &before);
    // Without echo to begin with, the checks after creation would prove nothing.
    ASSERT_TRUE(before.c_lflag & ECHO);
    {
        TOutput con(true, slave);
        tcgetattr(slave, &during);
        // The mask is false only when all three bits are off.
        EXPECT_FALSE(during.c_lflag & (ECHO | ICANON | ISIG));
        EXPECT_FALSE(during.c_oflag & OPOST);
        EXPECT_EQ(during.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    }
    tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    close(master);
    close(slave);
}

TEST(Console, LineModeForAProgramIsWhatAShellGivesAndRawComesBack) {
    // Found cooked (a sysop's own terminal): exactly that mode. Found raw
    // from nothing (as kis opens a node's terminal): line editing, echo,
    // signals and newline translation, with the usual editing keys.
    struct termios raw {};
    // Applied to a zeroed struct, this leaves the interrupt and erase characters at zero, so the 3
    // and 127 expected below can only come from SETLINEMODE.
    cfmakeraw(&raw);
    struct Case {
        const char* found;
        const struct termios* mode;
    } cases[] = {{"cooked", nullptr}, {"raw", &raw}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.found);
        int master, slave;
        ASSERT_EQ(openpty(&master, &slave, nullptr, c.mode, nullptr), 0);
        struct termios before {}, line {}, again {};
        tcgetattr(slave, &before);
        {
            TOutput con(true, slave);
            con.SETLINEMODE();
            tcgetattr(slave, &line);
            con.SETRAWMODE(true);
            tcgetattr(slave, &again);
        }
        // A terminal found cooked must get its own flags back unchanged; for the raw one there is
        // nothing useful to compare with, and only the checks below apply.
        if (!c.mode) {
            EXPECT_EQ(line.c_lflag, before.c_lflag);
            EXPECT_EQ(line.c_iflag, before.c_iflag);
            EXPECT_EQ(line.c_oflag, before.c_oflag);
        }
        for (tcflag_t f : {ICANON, ECHO, ISIG}) EXPECT_TRUE(line.c_lflag & f) << f;
        EXPECT_TRUE(line.c_iflag & ICRNL);
        EXPECT_EQ(line.c_oflag & (OPOST | ONLCR), static_cast<tcflag_t>(OPOST | ONLCR));
        EXPECT_EQ(line.c_cc[VINTR], 3);
        // 127 is the DEL key. A cooked terminal keeps whichever erase character it had.
        EXPECT_EQ(line.c_cc[VERASE], c.mode ? 127 : before.c_cc[VERASE]);
        EXPECT_FALSE(again.c_lflag & (ECHO | ICANON | ISIG));
        EXPECT_FALSE(again.c_oflag & OPOST);
        close(master);
        close(slave);
    }
}

TEST(Console, WriteDisabledKeepsOnlyTheShadow) {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct termios before {}, during {};
    tcgetattr(slave, &before);
    OutputCapture o;
    {
        TOutput con(false, o.fd());
        con.WRITECHAR('Z');
        con.BUFFLUSH();
        EXPECT_EQ(con.READCHARXY(1, 1), 'Z');
    }
    // Taken after the destructor has run, so the closing sequences are held back as well.
    EXPECT_EQ(o.Take(), "");
    // This one needs a real terminal, because an in-memory file has no mode that could change.
    TOutput quiet(false, slave);
    tcgetattr(slave, &during);
    EXPECT_EQ(during.c_lflag, before.c_lflag);  // no raw mode without writing
    close(master);
    close(slave);
}

TEST_F(ConsoleFixture, AttributeChangesAreMinimal) {
    // Sequences worked out by hand from the SGR rules: bold and blink cannot
    // be dropped alone, so leaving them starts with a reset.
    struct Case {
        // The low four bits are the foreground with 8 as bright, the next three the background,
        // 0x80 blink. The PC numbers red and blue the other way round from ANSI, so 14 (8 + 6)
        // becomes 1 and 33, and background 1 becomes 44. For 0x0C to 0x4F the reset brings back
        // light grey on black; bold turns that grey into white, so only 1 and 41 follow.
        uint8_t from, to;
        const char* seq;
    } cases[] = {
        {7, 14, "[1;33m"},       {7, 23, "[0;44m"},         {14, 12, "[0;1;31m"},
        {7, 7, ""},              {7, 0x87, "[0;5m"},        {7, 0x1F, "[1;44m"},
        {0x1F, 0x1E, "[0;1;33;44m"}, {7, 0x00, "[30m"},     {7, 0x08, "[1;30m"},
        {0x47, 0x07, "[0m"},     {0x0C, 0x4F, "[0;1;41m"}, {7, 0x70, "[30;47m"},
    };
    for (const Case& c : cases) {
        // Set directly, so that the starting colour sends nothing; ATTRTOANSI returns its sequence
        // and records the new attribute.
        con->TextAttr = c.from;
        // An empty entry means no bytes at all, not a lone ESC.
        std::string want = *c.seq ? ESC + c.seq : "";
        EXPECT_EQ(con->ATTRTOANSI(c.to), want) << int(c.from) << "->" << int(c.to);
        EXPECT_EQ(con->TextAttr, c.to);
    }
}

TEST_F(ConsoleFixture, SetTextAttrSendsOnlyChanges) {
    con->SETTEXTATTR(7);
    con->BUFFLUSH();
    EXPECT_EQ(out.Take(), "");
    con->SETTEXTATTR(14);
    con->SETTEXTATTR(14);
    con->BUFFLUSH();
    EXPECT_EQ(out.Take(), ESC + "[1;33m");
}

TEST_F(ConsoleFixture, CursorIsKeptInsideTheWindow) {
    struct Case {
        uint16_t x, y;
        const char* seq;
        uint16_t cx, cy;
    } cases[] = {{0, 0, "[1;1H", 1, 1}, {10, 5, "[5;10H", 10, 5}, {200, 99, "[25;80H", 80, 25}};
    for (const Case& c : cases) {
        con->CURSORXY(c.x, c.y);
        EXPECT_EQ(out.Take(), ESC + c.seq);  // flushed at once
        EXPECT_EQ(con->CursorX, c.cx);
        EXPECT_EQ(con->CursorY, c.cy);
    }
    con->NoPositioning = 1;
    con->CURSORXY(3, 3);
    EXPECT_EQ(out.Take(), "");
    // Still the column of the last case: with positioning off the call neither sends nor moves.
    EXPECT_EQ(con->CursorX, 80);
}

TEST_F(ConsoleFixture, WritingWrapsAndScrollsAtTheWindowBottom) {
    // 'a' fills column 79 and 'b' column 80, after which the cursor stands at column 1 of row 4.
    con->CURSORXY(79, 3);
    for (char c : std::string("ab")) con->WRITECHAR(c);
    EXPECT_EQ(con->CursorX, 1);
    EXPECT_EQ(con->CursorY, 4);
    EXPECT_EQ(Row(3, 79, 80), "ab");

    con->CURSORXY(1, 25);
    con->WRITECHAR('L');
    con->CURSORXY(80, 25);
    // Filling the last cell of the window scrolls at once, without waiting for a further
    // character, and the cursor stays on row 25.
    con->WRITECHAR('Z');
    EXPECT_EQ(con->CursorX, 1);
    EXPECT_EQ(con->CursorY, 25);
    EXPECT_EQ(con->READCHARXY(1, 24), 'L');
    EXPECT_EQ(con->READCHARXY(80, 24), 'Z');
    EXPECT_EQ(con->READCHARXY(79, 2), 'a');  // row 3 moved up to row 2
    EXPECT_EQ(con->Cell(1, 25)->Ch, 0);   // the new row is zero bytes
    EXPECT_EQ(con->Cell(1, 25)->Attr, 0);
    con->BUFFLUSH();
    // Neither the wrap nor the scroll sends anything of its own; the terminal does both by itself
    // when its last column is filled.
    EXPECT_EQ(out.Take(), ESC + "[3;79Hab" + ESC + "[25;1HL" + ESC + "[25;80HZ");
}

TEST_F(ConsoleFixture, ControlCharactersOfWriteChar) {
    con->CURSORXY(5, 2);
    out.Take();
    con->WRITECHAR(8);
    EXPECT_EQ(con->CursorX, 4);
    con->WRITECHAR(13);
    EXPECT_EQ(con->CursorX, 1);
    // At column 1 a backspace leaves the cursor where it is, yet the byte is still sent, as the
    // second 08 in the expected output shows.
    con->WRITECHAR(8);
    EXPECT_EQ(con->CursorX, 1);
    con->WRITECHAR(7);  // stored like any other character
    EXPECT_EQ(con->READCHARXY(1, 2), 7);
    EXPECT_EQ(con->CursorX, 2);
    con->WRITECHAR(10);  // also returns the carriage
    EXPECT_EQ(con->CursorX, 1);
    EXPECT_EQ(con->CursorY, 3);
    EXPECT_EQ(out.Take(), "\x08\x0d\x08\x07\x0a" + ESC + "[3;1H");
}

TEST_F(ConsoleFixture, LineFeedAtTheBottomScrollsInLightGrey) {
    con->SETTEXTATTR(0x1E);
    con->CURSORXY(1, 25);
    con->WRITECHAR('Q');
    // Drops the colour and position only. The 'Q' is still in the buffer and so leads the next
    // output.
    out.Take();
    con->WRITECHAR(10);
    // The colour goes back to light grey on black before the line feed, since many terminals fill
    // a scrolled-in row with the current background. 0x1E is then set again and the cursor placed.
    EXPECT_EQ(out.Take(), "Q" + ESC + "[0m\n" + ESC + "[1;33;44m" + ESC + "[25;1H");
    EXPECT_EQ(con->READCHARXY(1, 24), 'Q');
    EXPECT_EQ(con->Cell(1, 24)->Attr, 0x1E);
    EXPECT_EQ(con->CursorY, 25);
    EXPECT_EQ(con->TextAttr, 0x1E);
}

TEST_F(ConsoleFixture, ScrollMovesOnlyTheWindowRows) {
    // Row 1 gets 'A', row 2 'B' and so on to 'Y' in row 25, so a letter tells which row it came
    // from.
    for (int y = 1; y <= 25; y++) {
        con->CURSORXY(1, y);
        con->WRITECHAR('A' + y - 1);
    }
    con->SETWINDOW(1, 3, 80, 10, false);
    con->SCROLLWINDOW();
    EXPECT_EQ(con->READCHARXY(1, 2), 'B');  // above the window: untouched
    EXPECT_EQ(con->READCHARXY(1, 3), 'D');
    EXPECT_EQ(con->READCHARXY(1, 9), 'J');
    // The row freed at the bottom of the window holds zero bytes.
    EXPECT_EQ(con->READCHARXY(1, 10), 0);
    EXPECT_EQ(con->READCHARXY(1, 11), 'K');  // below the window: untouched
}

TEST_F(ConsoleFixture, SetWindowSendsTheRegionAndPlacesTheCursor) {
    con->CURSORXY(7, 20);
    out.Take();
    // Row 20 lies below the new window and is pulled up to 12, while column 7 is kept. With the
    // last argument true the cursor goes to the window's first row and column instead.
    con->SETWINDOW(1, 2, 80, 12, false);
    // The region homes the terminal's cursor, so the position goes out again.
    EXPECT_EQ(out.Take(), ESC + "[2;12r" + ESC + "[12;7H");
    EXPECT_EQ(con->CursorY, 12);
    con->SETWINDOW(1, 4, 80, 20, true);
    EXPECT_EQ(out.Take(), ESC + "[4;20r" + ESC + "[4;1H");
    EXPECT_EQ(con->WinTop, 4);
    EXPECT_EQ(con->WinBot, 20);
}

TEST_F(ConsoleFixture, ClearingTheWholeScreenOrAWindow) {
    con->SETTEXTATTR(0x17);
    con->BUFFLUSH();
    out.Take();
    con->CLEARSCREEN();
    EXPECT_EQ(out.Take(), ESC + "[1;1H" + ESC + "[2J" + ESC + "[1;1H");
    EXPECT_EQ(con->Cell(160, 60)->Attr, 0x17);

    con->CURSORXY(1, 1);
    con->WRITECHAR('T');
    con->SETWINDOW(1, 3, 80, 4, false);
    con->SETTEXTATTR(0x20);
    con->BUFFLUSH();
    out.Take();
    con->CLEARSCREEN();
    // A window smaller than the screen is erased row by row, because 2J would also wipe the rows
    // outside it.
    EXPECT_EQ(out.Take(), ESC + "[3;1H" + ESC + "[K" + ESC + "[4;1H" + ESC + "[K" + ESC + "[1;1H" + ESC +
                              "[3;1H");
    EXPECT_EQ(con->READCHARXY(1, 1), 'T');
    EXPECT_EQ(con->Cell(1, 3)->Attr, 0x20);
    EXPECT_EQ(con->Cell(1, 5)->Attr, 0x17);

    // Without positioning a single form feed is sent, and the whole shadow is cleared, including
    // row 1 outside the window.
    con->NoPositioning = 1;
    con->CLEARSCREEN();
    con->BUFFLUSH();
    EXPECT_EQ(out.Take(), "\x0c");
    EXPECT_EQ(con->READCHARXY(1, 1), ' ');
}

TEST_F(ConsoleFixture, ClearToEndOfLineFillsTheShadowRow) {
    for (int x = 1; x <= 10; x++) con->WRITECHAR('x');
    con->CURSORXY(4, 1);
    con->SETTEXTATTR(0x40);
    out.Take();
    con->CLEAREOL();
    con->BUFFLUSH();
    EXPECT_EQ(out.Take(), ESC + "[30;41m" + ESC + "[K");
    EXPECT_EQ(Row(1, 1, 5), "xxx  ");
    // The fill runs to column 160, past the visible 80, in the current attribute; columns 1 to 3
    // keep their old one.
    EXPECT_EQ(con->Cell(160, 1)->Attr, 0x40);
    EXPECT_EQ(con->Cell(3, 1)->Attr, 7);
}

TEST_F(ConsoleFixture, Utf8OutputUsesTheCodePage) {
    con->UTF8Output = 1;
    for (int c : {219, 65, 128, 176, 255}) con->BUFADDCHAR(static_cast<uint8_t>(c));
    con->BUFFLUSH();
    // The literals are split around "A" because it is a hex digit and would otherwise be read as
    // part of the escape before it.
    EXPECT_EQ(out.Take(), "\xe2\x96\x88" "A" "\xc3\x87" "\xe2\x96\x91" "\xc2\xa0");
    con->UTF8Output = 0;
    con->BUFADDCHAR(219);
    con->BUFFLUSH();
    EXPECT_EQ(out.Take(), "\xdb");
}

TEST_F(ConsoleFixture, TheBufferFlushesItselfWhenFull) {
    // One byte short of the 8192 the buffer holds, so nothing leaves until the next character
    // fills it.
    con->BUFADDSTR(std::string(8191, 'a'));
    EXPECT_EQ(out.Take(), "");
    con->BUFADDCHAR('b');
    EXPECT_EQ(out.Take().size(), 8192u);
    con->UTF8Output = 1;  // a character split by a flush still arrives whole
    // Leaves one free byte for a character that takes three.
    con->BUFADDSTR(std::string(8191, 'a'));
    con->BUFADDCHAR(219);
    con->BUFFLUSH();
    EXPECT_EQ(out.Take(), std::string(8191, 'a') + "\xe2\x96\x88");
}

TEST(Console, AFailedWriteDropsTheConnection) {
    // Writing to a pipe with no reader raises SIGPIPE, which would end the test program; ignored,
    // it becomes a failed write that TOutput can notice.
    signal(SIGPIPE, SIG_IGN);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    TOutput con(true, p[1]);
    EXPECT_EQ(con.Connected, 1);
    close(p[0]);
    con.BUFADDSTR("lost");
    con.BUFFLUSH();
    EXPECT_EQ(con.Connected, 0);
    // Set back so that the unbuffered path has to detect the failure on its own.
    con.Connected = 1;
    con.RAWWRITESTR("raw");
    EXPECT_EQ(con.Connected, 0);
    close(p[1]);
}

TEST_F(ConsoleFixture, RawWritesBypassTheBuffer) {
    con->BUFADDSTR("queued");
    con->RAWWRITESTR("now");
    con->SETWINDOWTITLE("Node 1");
    // Both raw writes overtake the text queued earlier, which stays in the buffer until the flush.
    EXPECT_EQ(out.Take(), "now" + ESC + "]0;Node 1\x07");
    con->BUFFLUSH();
    EXPECT_EQ(out.Take(), "queued");
}

TEST_F(ConsoleFixture, WriteLineEndsWithCarriageReturnAndLineFeed) {
    con->WRITELINE("Hi");
    EXPECT_EQ(out.Take(), "Hi\r\n" + ESC + "[2;1H");
    EXPECT_EQ(Row(1, 1, 3), "Hi ");
    EXPECT_EQ(con->CursorY, 2);
}

TEST_F(ConsoleFixture, ScreenImagesSaveAndRestoreARectangle) {
    con->CURSORXY(5, 3);
    con->WRITECHAR('A');
    EXPECT_EQ(con->READCHARXY(5, 3), 'A');
    con->SETTEXTATTR(0x1F);
    con->CURSORXY(9, 9);

    auto img = std::make_unique<TBUFFERIMAGEREC>();
    con->GETSCREENIMAGE(4, 3, 6, 4, *img);
    EXPECT_EQ(img->CursorX, 9);
    EXPECT_EQ(img->CursorY, 9);
    EXPECT_EQ(img->TextAttr, 0x1F);
    EXPECT_EQ(img->X1, 4);
    EXPECT_EQ(img->X2, 6);
    EXPECT_EQ(img->Y1, 3);
    EXPECT_EQ(img->Y2, 4);
    // Data is indexed by screen position, row first and from zero, not from the rectangle's
    // corner: column 5, row 3 is [2][4].
    EXPECT_EQ(img->Data[2][4].Ch, 'A');
    EXPECT_EQ(img->Data[2][4].Attr, 7);

    con->CURSORXY(4, 3);
    for (char c : std::string("xyz")) con->WRITECHAR(c);
    con->SETTEXTATTR(0x40);
    EXPECT_EQ(con->READCHARXY(5, 3), 'y');
    con->BUFFLUSH();
    out.Take();

    con->PUTSCREENIMAGE(*img);
    EXPECT_EQ(con->READCHARXY(5, 3), 'A');
    EXPECT_EQ(con->Cell(5, 3)->Attr, 7);
    EXPECT_EQ(con->CursorX, 9);
    EXPECT_EQ(con->CursorY, 9);
    EXPECT_EQ(con->TextAttr, 0x1F);
    EXPECT_EQ(con->WinTop, 1);
    EXPECT_EQ(con->WinBot, 25);
    // In order: full window, with the cursor still at 7,3 after "xyz"; row 3 from column 4 in
    // attribute 7; row 4; then the saved colour, cursor and window, the last placing the cursor
    // once more.
    EXPECT_EQ(out.Take(), ESC + "[1;25r" + ESC + "[3;7H" + ESC + "[3;4H" + ESC + "[0m A " + ESC + "[4;4H   " +
                              ESC + "[1;44m" + ESC + "[9;9H" + ESC + "[1;25r" + ESC + "[9;9H");
}

TEST_F(ConsoleFixture, AnImageWithAnyRectangleStaysInsideTheShadow) {
    auto img = std::make_unique<TBUFFERIMAGEREC>();
    std::memset(img.get(), 0, sizeof(*img));  // a box that never saved anything
    con->PUTSCREENIMAGE(*img);
    img->X1 = 0;
    img->X2 = 255;
    img->Y1 = 0;
    img->Y2 = 255;
    // The last cell of the image. It must land at 160, 60 although the rectangle claims to reach
    // 255.
    img->Data[59][159] = TScreenCell{0x1E, '#'};
    con->PUTSCREENIMAGE(*img);
    EXPECT_EQ(con->READCHARXY(160, 60), '#');
    EXPECT_EQ(con->READCHARXY(200, 1), 0);
    EXPECT_EQ(con->READCHARXY(0, 0), 0);
}

TEST_F(ConsoleFixture, CursorSetFromOutsideNeverWritesOutsideTheShadow) {
    // Assigned directly, these values skip the clamping that CURSORXY does.
    con->CursorX = 500;
    con->CursorY = 300;
    con->WRITECHAR('x');
    con->CLEAREOL();
    con->CursorX = 0;
    con->CursorY = 0;
    con->WRITECHAR('y');
    con->CLEAREOL();
    SUCCEED();  // the sanitizers are the judges here
}

TEST(Console, DestructionRestoresTheFullScreen) {
    OutputCapture o;
    {
        TOutput con(true, o.fd());
        con.SETWINDOW(1, 5, 80, 10, true);
        o.Take();
    }
    // The cursor starts at row 5, the window's top, and the line end takes it to row 6. Then come
    // a request for 25 rows by 80 columns and the full scroll region, with the position repeated
    // because setting the region homes the cursor.
    EXPECT_EQ(o.Take(), "\r\n" + ESC + "[6;1H" + ESC + "[8;25;80t" + ESC + "[1;25r" + ESC + "[6;1H" + ESC + "[6;1H");
}

}  // namespace
