/*
 * Feeds text and escape sequences to a TTermAnsi one byte at a time and compares the outcome with
 * the expected screen. The terminal draws through a TOutput on a captured descriptor, so a test
 * can look at the console's cells and cursor, at the bytes sent out, or at parser fields such as
 * State and Params. Output can wait in the console's buffer, so Sent flushes before it reads.
 */
#include "foundation/m_Term_Ansi.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <memory>
#include <vector>

#include "foundation/Lib_Socket.h"
#include "tests/foundation/console_capture.h"

namespace {

// A std::string, so that adding a literal joins text; in a literal "\x1bc" the c would be read as
// one more hex digit.
const std::string ESC = "\x1b";

struct TermFixture : ::testing::Test {
    // Destruction runs backwards through these members: the terminal goes before the console it
    // was given, and the console before its descriptor.
    OutputCapture out;
    std::unique_ptr<TOutput> con;
    std::unique_ptr<TTermAnsi> term;
    void SetUp() override {
        con = std::make_unique<TOutput>(true, out.fd());
        term = std::make_unique<TTermAnsi>(con.get());
        // Drops whatever construction wrote, so that Sent starts with the test's own bytes.
        out.Take();
    }
    void Feed(const std::string& s) {
        for (char c : s) term->PROCESS(static_cast<uint8_t>(c));
    }
    std::string Sent() {
        con->BUFFLUSH();
        return out.Take();
    }
    uint8_t At(int x, int y) { return con->READCHARXY(x, y); }
    void ExpectCursor(int x, int y) {
        EXPECT_EQ(con->CursorX, x);
        EXPECT_EQ(con->CursorY, y);
    }
};

TEST_F(TermFixture, LineFeedSuppliesTheCarriageReturn) {
    Feed("A\r\nB");
    EXPECT_EQ(At(1, 2), 'B');
    Feed("\x1b[2J" "A\nB");
    EXPECT_EQ(At(1, 2), 'B');
    EXPECT_EQ(At(2, 2), ' ');
    Feed("\x1b[2J" "AB\x1b[0m\nC");
    EXPECT_EQ(At(1, 2), 'C');
    // A line feed right after a carriage return gets no second one.
    Feed("\x1b[2J" "AB\r\n");
    EXPECT_EQ(Sent().find("\r\r"), std::string::npos);
}

TEST_F(TermFixture, CursorPosition) {
    // The sequence gives the row first, while x is the column. In "[?7;9H" the ? ends the first
    // parameter as 0, so the row is raised to 1, 7 becomes the column and 9 goes unused.
    struct Case {
        const char* seq;
        int x, y;
    } cases[] = {
        {"[;5H", 5, 1}, {"[H", 1, 1}, {"[0;0H", 1, 1}, {"[99;999H", 80, 25},
        {"[12;40H", 40, 12}, {"[7;3f", 3, 7}, {"[99999999999;4H", 4, 25}, {"[?7;9H", 7, 1},
    };
    for (const Case& c : cases) {
        Feed("\x1b[5;5H" + ESC + c.seq);
        ExpectCursor(c.x, c.y);
        EXPECT_EQ(term->State, 0);
    }
}

TEST_F(TermFixture, RelativeMovesStopAtTheEdges) {
    // A count of 0 moves one step, and 4294967295, which would be -1 in 32 bits, must still run to
    // the edge.
    struct Case {
        const char* seq;
        int x, y;
    } cases[] = {
        {"[A", 10, 9},  {"[3A", 10, 7},   {"[0A", 10, 9},  {"[50A", 10, 1}, {"[B", 10, 11},
        {"[99B", 10, 25}, {"[C", 11, 10}, {"[200C", 80, 10}, {"[D", 9, 10}, {"[20D", 1, 10},
        {"[4294967295B", 10, 25}, {"[4294967295C", 80, 10},
    };
    for (const Case& c : cases) {
        Feed("\x1b[10;10H" + ESC + c.seq);
        ExpectCursor(c.x, c.y);
    }
}

TEST_F(TermFixture, SaveAndRestoreCursor) {
    Feed("\x1b[5;5H\x1b[u");
    ExpectCursor(1, 1);  // nothing saved yet: the console raises 0 to 1
    Feed("\x1b[8;20H\x1b[s\x1b[1;1Hxyz\x1b[u");
    ExpectCursor(20, 8);
    EXPECT_EQ(term->SavedX, 20);
    EXPECT_EQ(term->SavedY, 8);
}

TEST_F(TermFixture, GraphicRendition) {
    // The low four bits are the text colour, with 8 for bright; above them come the background and
    // 0x80 for blink. From 0x1E, 7 swaps colours 6 and 1 and drops bright: 0x61. 289 acts as 33,
    // its low byte, so 0x0F becomes 0x0E.
    struct Case {
        const char* seq;
        uint8_t attr;
    } cases[] = {
        // Each case starts from the attribute the one before left.
        {"[1;33;44m", 0x1E}, {"[7m", 0x61},  {"[22m", 0x61}, {"[39m", 0x61},   {"[49m", 0x61},
        {"[5m", 0xE1},       {"[31m", 0xE4}, {"[1m", 0xEC},  {"[32m", 0xEA},   {"[47m", 0xFA},
        {"[m", 0x07},        {"[0m", 0x07},  {"[0;36m", 0x03}, {"[;1m", 0x0F}, {"[289m", 0x0E},
    };
    for (const Case& c : cases) {
        Feed(ESC + c.seq);
        EXPECT_EQ(con->TextAttr, c.attr) << c.seq;
    }
}

TEST_F(TermFixture, ClearsIgnoreTheirParameters) {
    for (const char* seq : {"[J", "[0J", "[2J", "[1J"}) {
        Feed("\x1b[1;1Hab\x1b[10;10H" + ESC + seq);
        EXPECT_EQ(At(1, 1), ' ') << seq;
        ExpectCursor(1, 1);
    }
    Feed("abcdef\x1b[1;3H\x1b[2K");
    EXPECT_EQ(At(2, 1), 'b');  // only from the cursor to the end of the line
    EXPECT_EQ(At(3, 1), ' ');
    Feed("\x0c");
    EXPECT_EQ(At(1, 1), ' ');
}

TEST_F(TermFixture, AbandonedSequencesDropTheirLastByte) {
    Feed("\x1b[1\rZ");
    EXPECT_EQ(At(1, 1), 'Z');  // the CR was not executed, Z is text again
    ExpectCursor(2, 1);
    for (const char* seq : {"7", "8", "M", "c", "("}) Feed(ESC + seq);
    EXPECT_EQ(term->State, 0);
    Feed("\x1b[1;1H" "\x1b[2!" "\x1b[=" "\x1b[5>" "\x1b[5@" "\x1b[1\x7f" "\x1b[3\xb0" "\x1b[9z" "Q");
    EXPECT_EQ(At(1, 1), 'Q');
    EXPECT_EQ(Sent(), "Z" + ESC + "[1;1HQ");
}

TEST_F(TermFixture, ShiftBytesShowAsX) {
    Feed("\x0e\x0f");
    EXPECT_EQ(At(1, 1), 'X');
    EXPECT_EQ(At(2, 1), 'X');
}

// A stop would take column 3 to 9; here 3 + 8 = 11, and 75 + 8 = 83 is held at 80.
TEST_F(TermFixture, TabsMoveEightColumnsWithoutStops) {
    Feed("\x1b[1;3H\t");
    ExpectCursor(11, 1);
    Feed("\x1b[1;75H\t");
    ExpectCursor(80, 1);
}

TEST_F(TermFixture, ModesAndFontsPassThrough) {
    Feed("\x1b[?25l" "\x1b[?25h" "\x1b[0;1 D" "\x1b[ D" "\x1b[5 x");
    EXPECT_EQ(Sent(), ESC + "[?25l" + ESC + "[?25h" + ESC + "[0;1 D" + ESC + "[0;0 D");
    EXPECT_EQ(At(1, 1), ' ');
    ExpectCursor(1, 1);
}

TEST_F(TermFixture, MusicGoesOutInOneRawWrite) {
    con->BUFADDSTR("before");
    Feed("\x1b[MT120L8CDE\x0e");
    // Read without BUFFLUSH: the end of the tune must itself push everything out, with the waiting
    // text first.
    EXPECT_EQ(out.Take(), "before" + ESC + "[MT120L8CDE\x0e");
    EXPECT_EQ(term->State, 0);
    Feed("\x1b[MT1 Z");  // a space abandons the tune and is lost
    Feed("\x1b[MCd!");
    EXPECT_EQ(At(1, 1), 'Z');
    EXPECT_EQ(At(2, 1), '!');
    EXPECT_EQ(Sent(), "Z!");
}

TEST_F(TermFixture, ParametersAreCappedAt255Characters) {
    Feed(ESC + "[" + std::string(300, '1'));
    EXPECT_EQ(term->Params.size(), 255u);
    Feed("A");
    EXPECT_EQ(term->State, 0);
    EXPECT_TRUE(term->Params.empty());
}

TEST_F(TermFixture, ParseNumberTakesOneParameterAtATime) {
    struct Case {
        const char* params;
        std::vector<int32_t> values;
    } cases[] = {
        {"12;40", {12, 40}}, {"?7", {0, 7}}, {"", {0}}, {";5", {0, 5}}, {"3;;", {3, 0}},
        {"99999999999", {2147483647}},
    };
    for (const Case& c : cases) {
        term->Params = c.params;
        std::vector<int32_t> got;
        // Runs at least once, because empty text still yields one 0. "3;;" gives 3 and leaves ";",
        // which gives 0 and leaves nothing.
        do got.push_back(term->PARSENUMBER());
        while (!term->Params.empty());
        EXPECT_EQ(got, c.values) << c.params;
    }
}

TEST_F(TermFixture, PositionReportWithoutASocketSendsNothing) {
    Feed("\x1b[5;10H");
    out.Take();
    Feed("\x1b[6n\x1b[n");
    EXPECT_EQ(Sent(), "");
    ExpectCursor(10, 5);
}

TEST_F(TermFixture, PositionReportGoesToTheAttachedSocket) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    TSocket sock(256, 256);
    sock.SocketHandle = sv[0];
    sock.Connected = true;
    term->Socket = &sock;
    Feed("\x1b[5;10H\x1b[6n");
    Feed("\x1b[25;80H\x1b[n");
    char buf[64] = {};
    // MSG_DONTWAIT makes a missing reply fail the comparison instead of hanging the test.
    ssize_t n = recv(sv[1], buf, sizeof(buf), MSG_DONTWAIT);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), ESC + "[5;10R" + ESC + "[25;80R");
    EXPECT_EQ(Sent().find('R'), std::string::npos);  // nothing of it reaches the screen
    // sock ends with this test body, before the fixture's terminal, which must not keep its
    // address.
    term->Socket = nullptr;
    close(sv[1]);
}

TEST_F(TermFixture, TextGoesThroughTheConsole) {
    Feed("\x1b[1;31mR\x1b[0mg");
    EXPECT_EQ(con->Cell(1, 1)->Attr, 0x0C);
    EXPECT_EQ(con->Cell(2, 1)->Attr, 0x07);
    // The parameters of one sequence make one colour change on the terminal.
    EXPECT_EQ(Sent(), ESC + "[1;31mR" + ESC + "[0mg");
    EXPECT_EQ(term->LastChar, 'g');
    Feed("\x1b[0;1;33;44mY");
    // The attribute is already 0x07, so the leading 0 changes nothing and is not sent.
    EXPECT_EQ(Sent(), ESC + "[1;33;44mY");
}

}  // namespace
