// Terminal output: pipe colour codes, attribute changes, pending formats,
// cursor and screen control, and the output buffer.
#include "session/BBS_IO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/session/io_fixture.h"

namespace {

using namespace session_test;

// A std::string rather than a literal, so that E + "[1;33m" concatenates; two plain literals
// cannot be added.
const std::string E = "\x1b";

// What an ANSI terminal does with the SGR parameters of a sequence, applied
// to a PC text attribute (ANSI colour n is PC colour "04261537"[n]). Written
// from the ANSI standard, not from the code under test.
uint8_t ApplySGR(uint8_t Attr, const std::string& Seq) {
    // Red and blue trade places between the two numberings: ANSI 1 is PC 4 and ANSI 4 is PC 1,
    // while 0, 2, 5 and 7 stay as they are.
    static const int pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    std::size_t i = 0;
    while ((i = Seq.find("\x1b[", i)) != std::string::npos) {
        i += 2;
        const std::size_t end = Seq.find('m', i);
        if (end == std::string::npos) break;
        std::string params = Seq.substr(i, end - i);
        i = end + 1;
        std::size_t p = 0;
        // Parameters take effect from left to right, so a 0 wipes out whatever came before it.
        // From 0x1F, "0;37;44" goes to 7, stays 7, then puts pc[4] = 1 in the background bits:
        // 0x17. Each parameter has to be a number, since std::stoi throws on an empty one.
        do {
            std::size_t q = params.find(';', p);
            const int n = std::stoi(params.substr(p, q == std::string::npos ? q : q - p));
            if (n == 0) Attr = 7;
            if (n == 1) Attr |= 8;
            if (n == 5) Attr |= 128;
            // The mask 0xF8 keeps blink, background and the bright bit; 0x8F on the next line
            // keeps blink and the whole foreground.
            if (n >= 30 && n <= 37) Attr = static_cast<uint8_t>((Attr & 0xF8) | pc[n - 30]);
            if (n >= 40 && n <= 47) Attr = static_cast<uint8_t>((Attr & 0x8F) | (pc[n - 40] << 4));
            p = q == std::string::npos ? q : q + 1;
        } while (p != std::string::npos);
    }
    return Attr;
}

using Output = IOTest;

TEST_F(Output, PipeCodesSendTheseBytes) {
    struct Case {
        uint8_t From;
        std::string Text;
        std::string Bytes;
    };
    // Bright and blink are only taken away by a reset, which also loses the background. So 0x1F to
    // |07 has to send 44 again, while 0x09 to |12 is bright already and needs 31 alone. |28 is
    // background 28 - 16 = 12, that is red (4) plus the blink bit.
    const std::vector<Case> cases = {
        // The examples of the colour rules.
        {0x1F, "|07", E + "[0;37;44m"},
        {0x07, "|14", E + "[1;33m"},
        {0x09, "|12", E + "[31m"},
        {0x07, "|07", ""},
        {0x07, "|15|07", E + "[1;37m" + E + "[0;37;40m"},
        // Backgrounds, plain and blinking; leaving blink needs a reset.
        {0x07, "|17", E + "[44m"},
        {0x07, "|28", E + "[5;41m"},
        {0x9E, "|16", E + "[0;1;33;40m"},
        {0x9E, "|17", E + "[0;1;33;44m"},
        {0x0E, "|16", ""},
        // Escaped and unfinished codes, unknown codes, the cursor codes.
        {0x07, "||12", "|" + E + "[1;31m"},
        {0x07, "a|", "a|"},
        {0x07, "a|1", "a|1"},
        {0x07, "|ZZx", "|ZZx"},
        {0x07, "|32", "|32"},
        {0x07, "|[X10ab", "|[X10ab"},
        {0x07, "|[Y05", "|[Y05"},
    };
    for (const Case& c : cases) {
        // Set for each case, because OUTPIPE moves the attribute: in "|15|07" the second code
        // already starts from 0x0F and therefore needs the reset.
        Console->TextAttr = c.From;
        IO->OUTPIPE(c.Text);
        EXPECT_EQ(Sent(), c.Bytes) << c.Text << " from " << int(c.From);
    }
}

TEST_F(Output, EveryPipeColourFromEveryAttributeGivesThatColour) {
    for (int from = 0; from < 256; ++from) {
        for (int n = 0; n < 32; ++n) {
            Console->TextAttr = static_cast<uint8_t>(from);
            const std::string seq = IO->PIPE2ANSI(static_cast<uint8_t>(n));
            uint8_t want;
            // Codes 0 to 15 replace the low four bits and keep background and blink; 16 to 31
            // replace the high four. From 0x07, code 28 wants 0x07 | (12 << 4) = 0xC7.
            if (n < 16)
                want = static_cast<uint8_t>((from & 0xF0) | n);
            else
                want = static_cast<uint8_t>((from & 0x0F) | ((n - 16) << 4));
            // Compares the resulting attribute, not the bytes, since different sequences can lead
            // to the same colour.
            EXPECT_EQ(ApplySGR(static_cast<uint8_t>(from), seq), want)
                << "from " << from << " code " << n << " sent " << seq.substr(1);
            if (want == from) {
                EXPECT_EQ(seq, "") << from << " " << n;
            }
        }
    }
}

TEST_F(Output, AttributeChangesReachEveryAttributeAndAreSentOnce) {
    for (int from = 0; from < 256; ++from) {
        for (int to = 0; to < 256; ++to) {
            Console->TextAttr = static_cast<uint8_t>(from);
            const std::string seq = IO->ATTR2ANSI(static_cast<uint8_t>(to));
            // ASSERT instead of EXPECT: one broken rule could otherwise report up to 65536 pairs.
            ASSERT_EQ(ApplySGR(static_cast<uint8_t>(from), seq), to) << from << "->" << to;
            // Only sending it moves the console, and the terminal gets it once.
            ASSERT_EQ(Console->TextAttr, from);
            // Drops earlier output, so that the next Sent() holds only what ANSICOLOR sends.
            Sent();
            IO->ANSICOLOR(static_cast<uint8_t>(to));
            ASSERT_EQ(Console->TextAttr, to);
            ASSERT_EQ(Sent(), seq) << from << "->" << to;
            if (from == to) {
                ASSERT_EQ(seq, "");
            }
        }
    }
    // The loop checks the effect only; these two fix the exact bytes. Attribute 7 is what a reset
    // gives, so "[0m" is enough without naming colours.
    Console->TextAttr = 7;
    EXPECT_EQ(IO->ATTR2ANSI(0x1E), E + "[1;33;44m");
    Console->TextAttr = 0x1E;
    EXPECT_EQ(IO->ATTR2ANSI(0x07), E + "[0m");
}

TEST_F(Output, AnAsciiTerminalGetsNoColourOrCursorCodes) {
    IO->Graphics = 0;
    Console->TextAttr = 7;
    IO->OUTPIPE("|14a|17b");
    IO->ANSICOLOR(0x1E);
    IO->ANSIGOTOXY(5, 5);
    IO->ANSIMOVEX(20);
    IO->ANSIMOVEY(9);
    IO->ANSICLREOL();
    IO->ANSICLEAR();
    EXPECT_EQ(Sent(), "ab\f");  // not even the clear to the end of the line
    // No colour was sent, so the tracked attribute must not move either.
    EXPECT_EQ(Console->TextAttr, 7);
}

TEST_F(Output, CursorAndScreenControl) {
    Console->CursorX = 10;
    Console->CursorY = 5;
    // Row 0 means the current row, here 5.
    IO->ANSIGOTOXY(3, 0);
    EXPECT_EQ(Sent(), E + "[5;3H");
    // The jump above left the column at 3; the row is still 5, which is where the "[3A" to row 2
    // comes from.
    Console->CursorX = 10;
    IO->ANSIMOVEX(14);
    IO->ANSIMOVEX(10);  // the emulator moved the cursor to 14
    IO->ANSIMOVEX(10);
    IO->ANSIMOVEY(2);
    EXPECT_EQ(Sent(), E + "[4C" + E + "[4D" + E + "[3A");
    IO->PausePtr = 9;
    IO->ANSICLEAR();
    EXPECT_EQ(Sent(), E + "[1;1H" + E + "[2J");
    EXPECT_EQ(IO->PausePtr, 1);
}

TEST_F(Output, MoveCodesActOnlyWhenAllowed) {
    IO->AllowMoveCodes = 1;
    Console->CursorX = 1;
    Console->CursorY = 1;
    // Each distance counts from the tracked column: 10 - 1 = 9, then "a" advances to 11, and 120 -
    // 11 = 109.
    IO->OUTPIPE("|[X10a|[X120|[Y03");
    // To column 10, "a", to column 120 (three digits), down to row 3.
    EXPECT_EQ(Sent(), E + "[9Ca" + E + "[109C" + E + "[2B");
}

TEST_F(Output, PendingFormatsShapeTheNextText) {
    struct Case {
        uint8_t Mode;
        int Width;
        char Fill;
        bool Pipe;
        std::string Text;
        std::string Bytes;
    };
    // OUTPIPE measures visible characters, so "|12Anna" at width 10 gets six spaces; OUTRAW counts
    // the code too and cuts it to "|12A". Modes 1 and 20 pad on the right, 2 and 21 on the left, 3
    // and 22 on both sides, and 23 only cuts. The unknown mode 9 changes nothing, yet still uses
    // up the pending flag.
    const std::vector<Case> cases = {
        {1, 10, ' ', true, "|12Anna", E + "[1;31mAnna      "},
        {2, 6, ' ', true, "|12Anna", "  " + E + "[1;31mAnna"},
        {3, 8, ' ', true, "Anna", "  Anna  "},
        {20, 6, '.', true, "Anna", "Anna.."},
        {21, 6, '-', false, "Anna", "--Anna"},
        {22, 7, '*', false, "Ann", "**Ann**"},
        {1, 3, ' ', true, "Annabel", "Ann"},
        {23, 3, ' ', true, "|12Annabel", E + "[1;31mAnn"},
        {23, 10, ' ', true, "|12Annabel", E + "[1;31mAnnabel"},
        {23, 3, ' ', false, "Annabel", "Ann"},
        {1, 4, ' ', false, "|12Anna", "|12A"},
        {1, 256 + 4, ' ', false, "Ann", "Ann "},  // raw output uses the low byte
        {9, 10, ' ', true, "Anna", "Anna"},
    };
    for (const Case& c : cases) {
        Console->TextAttr = 7;
        IO->FmtMode = c.Mode;
        IO->FmtLength = c.Width;
        IO->FmtChar = c.Fill;
        // Armed again for each case, because one output consumes it.
        IO->FmtPending = 1;
        if (c.Pipe)
            IO->OUTPIPE(c.Text);
        else
            IO->OUTRAW(c.Text);
        EXPECT_EQ(Sent(), c.Bytes) << int(c.Mode) << " " << c.Text;
        EXPECT_EQ(IO->FmtPending, 0);
    }
    // A line output takes no pending format.
    IO->FmtMode = 1;
    IO->FmtLength = 10;
    IO->FmtPending = 1;
    IO->OUTRAWLN("ab");
    EXPECT_EQ(Sent(), "ab\r\n");
    EXPECT_EQ(IO->FmtPending, 1);
}

TEST_F(Output, SavedAttributeAndBackspaces) {
    Console->TextAttr = 0x1E;
    // |07 keeps the blue background, giving 0x17, so going back to 0x1E needs only bright and
    // yellow.
    IO->OUTPIPE("|SA|07x|RA");
    EXPECT_EQ(Sent(), E + "[0;37;44mx" + E + "[1;33m");
    // With true each step erases the character ("\b \b"); with false the cursor just moves back.
    IO->OUTBS(2, true);
    IO->OUTBS(1, false);
    EXPECT_EQ(Sent(), "\b \b\b \b\b");
}

TEST_F(Output, ColourModeAndFontFollowTheTheme) {
    IO->OUTPIPE("|CY|SF03");
    EXPECT_EQ(Sent(), "") << "both are off in the theme";
    Core->Theme.ColorMode = 1;
    Core->Theme.FontMode = 1;
    IO->OUTPIPE("|CY|CN|LC");
    EXPECT_EQ(Sent(), E + "[?33h" + E + "[?35h" + E + "[?33l" + E + "[?35l" + E + "[?33h" +
                          E + "[?35h");
    IO->OUTPIPE("|SF03|SF08|LF|SF09");
    // Three sequences for four codes: |LF returns to font 3, and |SF09 sends nothing and leaves
    // FontMode alone.
    EXPECT_EQ(Sent(), E + "[0;42 D" + E + "[0;37 D" + E + "[0;42 D");
    EXPECT_EQ(IO->FontMode, 3);
}

TEST_F(Output, TerminalSizeIsKeptInRange) {
    // Columns are held to 40..160 and rows to 24..60, and the console takes the same size.
    IO->SETTERMINALSIZE(200, 10);
    EXPECT_EQ(IO->ScreenCols, 160);
    EXPECT_EQ(IO->ScreenRows, 24);
    EXPECT_EQ(Console->ScreenWidth, 160);
    EXPECT_EQ(Console->WinBot, 24);
    IO->SETTERMINALSIZE(10, 99);
    EXPECT_EQ(IO->ScreenCols, 40);
    EXPECT_EQ(IO->ScreenRows, 60);
}

TEST_F(Output, TheBufferFlushesAtItsSize) {
    for (int i = 0; i < OutBufSize - 1; ++i) IO->BUFADDCHAR('a');
    EXPECT_EQ(IO->OutBufPos, static_cast<uint32_t>(OutBufSize - 1));
    IO->BUFADDCHAR('a');
    // The character that fills the last place triggers the flush, not the one after it.
    EXPECT_EQ(IO->OutBufPos, 0u);
    const std::string screen = Screen.Take();
    EXPECT_EQ(std::count(screen.begin(), screen.end(), 'a'), OutBufSize);
}

TEST_F(Output, YesNoAndOnOffWordsComeFromTheTheme) {
    EXPECT_EQ(IO->OUTYN(true), "Yes");
    EXPECT_EQ(IO->OUTYN(false), "No");
    EXPECT_EQ(IO->OUTON(true), "On");
    EXPECT_EQ(IO->OUTON(false), "Off");
}

TEST_F(Output, ResetKeepsPromptValuesAndHistory) {
    IO->PromptInfo[3] = "kept";
    IO->InputHistory[1] = "line";
    IO->AllowAbort = 1;
    // This and the next three get values other than those expected after the reset, so a field it
    // passes over shows up.
    IO->Graphics = 1;
    IO->AllowMCI = 0;
    IO->YNBoxSet = 1;
    IO->SavedScreen = std::make_unique<TBUFFERIMAGEREC>();
    IO->RESETIODATA();
    EXPECT_EQ(IO->PromptInfo[3], "kept");
    EXPECT_EQ(IO->InputHistory[1], "line");
    EXPECT_EQ(IO->AllowAbort, 1);
    EXPECT_EQ(IO->Graphics, 0);
    EXPECT_EQ(IO->AllowMCI, 1);
    EXPECT_EQ(IO->YNBoxSet, 0);
    EXPECT_FALSE(IO->SavedScreen);
    // Goes with Graphics being back at 0: the console stops positioning too.
    EXPECT_EQ(Console->NoPositioning, 1);
}

}  // namespace
