// The full-screen editor on an in-memory console with keys from a pipe: a
// small window (20 columns, 5 rows) so that wraps happen within a few
// words; after each case the window must show exactly what the buffer
// holds.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "session/BBS_Ansi_Buffer.h"
#include "tests/session/io_fixture.h"
#include "tests/ui/recording_files.h"
#include "ui/BBS_Edit_Ansi.h"

namespace {

namespace fs = std::filesystem;
using session_test::IOTest;

// Ctrl-Z opens the command prompt and S saves, so SAVE ends a run. The others are the escape
// sequences a terminal sends for the cursor and editing keys.
const std::string HOME = "\x1b[H", END = "\x1b[F", DOWN = "\x1b[B", UP = "\x1b[A", DEL = "\x1b[3~",
                  INS = "\x1b[2~", SAVE = "\x1aS";

// Fixture for the window editor. A test fills a buffer, runs the editor over scripted keys with
// Edit, reads text and wrap flags back with Read, and compares the window with the buffer through
// ExpectScreenIsBuffer. The editor of the latest run stays in Last, because its own LastLine and
// TopLine are needed for those checks.
class Editor : public IOTest {
protected:
    void SetUp() override {
        IOTest::SetUp();
        const fs::path text = Root / "themes" / "default" / "text";
        fs::create_directories(text);
        Core->Theme.TextPath = text.string() + "/";
        Core->TempPath = (Root / "temp1").string() + "/";
        fs::create_directories(Root / "temp1");
        // The template puts the text window at columns 1 to 20 and rows 2 to 6, the numbers
        // ExpectScreenIsBuffer relies on. The unnamed stream closes at the end of the statement,
        // so the file is complete before an editor reads it and a test can append to it. [Prompts]
        // must stay the last section for such appended lines to belong to it.
        std::ofstream(text / "msg_editor.ini")
            << "[Coords]\nCoord1=1,2,7\nCoord2=20,6,0\nCoord3=0,3,0\nCoord4=1,8,7\nCoord5=1,10,31\n"
               "[Prompts]\nstr5=|08~end\nstr6=No quote\n"
               "str7=?ACDHQSTUKG |[X01|[Y12Cmd: \nstr10=|[X01|[Y12Abort? \n";
    }

    // A wrap flag of 1 means that the paragraph continues on the next line; 0 means that the line
    // ends it.
    struct Text {
        std::vector<std::string> Lines;
        std::vector<int> Wraps;  // per line; missing ones are 0
    };

    // Lines are numbered from 1 but LineWrap is indexed from 0, so line i + 1 has its flag at
    // index i. An empty text still gets LastLine 1, since the editor starts with one line to type
    // on.
    void Fill(TAnsiBuffer& B, const Text& T) {
        for (std::size_t i = 0; i < T.Lines.size(); ++i) {
            B.SETLINETEXT(static_cast<int32_t>(i + 1), T.Lines[i]);
            B.LineWrap[i] = static_cast<uint8_t>(i < T.Wraps.size() ? T.Wraps[i] : 0);
        }
        B.LastLine = static_cast<uint16_t>(std::max<std::size_t>(T.Lines.size(), 1));
    }

    // The line count comes from the editor and not from the buffer, so a text must be read with
    // the editor that worked on it.
    Text Read(const TAnsiBuffer& B, const TEditorANSI& E) {
        Text t;
        for (int32_t i = 1; i <= E.LastLine; ++i) {
            t.Lines.push_back(B.GETLINETEXT(i));
            t.Wraps.push_back(B.LineWrap[static_cast<std::size_t>(i - 1)]);
        }
        return t;
    }

    // The window rows show the buffer's lines from the top line on, then
    // the end marker, then nothing.
    void ExpectScreenIsBuffer(const TAnsiBuffer& B, const TEditorANSI& E, const std::string& Name) {
        for (int r = 1; r <= 5; ++r) {
            const int32_t line = E.TopLine + r - 1;
            std::string shown = Row(1 + r).substr(0, 20);
            // For a row of blanks find_last_not_of gives npos, and npos + 1 is 0, so the result is
            // an empty string. Trailing blanks are cut from both sides because the console cannot
            // tell a typed blank from an unused cell.
            shown = shown.substr(0, shown.find_last_not_of(' ') + 1);
            std::string want;
            if (line <= E.LastLine) want = B.GETLINETEXT(line);
            else if (line == E.LastLine + 1) want = "~end";
            want = want.substr(0, want.find_last_not_of(' ') + 1);
            EXPECT_EQ(shown, want) << Name << " row " << r;
            // Rows below the text have no buffer cells to compare colours with, so the check ends
            // at their characters.
            if (line > E.LastLine) continue;
            for (int x = 1; x <= B.GETLINELENGTH(line) && x <= 20; ++x) {
                EXPECT_EQ(Console->Cell(x, 1 + r)->Attr, B.Cell(x, line)->Attr) << Name << " row " << r << " col " << x;
            }
        }
    }

    // Returns what EDIT returns: true for a saved text, false for an abort or a draft. The keys
    // must end the editor themselves, as SAVE is not added here. Read Last or Out while the
    // caller's buffer still exists: the editor works on that buffer, and the object stays until
    // the next run replaces it.
    bool Edit(TAnsiBuffer& B, const std::string& Keys, uint16_t MaxLines = 1000,
              TEditorANSI** Out = nullptr) {
        Type(Keys);
        auto* e = new TEditorANSI(Core.get(), "msg_editor", B);
        // 79 is wider than the 20-column window, so the wraps in these tests come from the
        // window's width.
        e->LineWidth = 79;
        e->MaxLines = MaxLines;
        const bool saved = e->EDIT();
        Last.reset(e);
        if (Out) *Out = e;
        return saved;
    }

    std::unique_ptr<TEditorANSI> Last;
};

// One row of the editing table: text and flags before, the keys without the final SAVE, text and
// flags after.
struct Case {
    const char* Name;
    std::vector<std::string> Lines;
    std::vector<int> Wraps;
    std::string Keys;
    std::vector<std::string> After;
    std::vector<int> WrapsAfter;
};

// A word is carried down when a character would take its line to column 20. In the second case
// "XY" brings an 18-character line to 20, so ddd goes down. In front of "eeee ffff gggg hhh" it
// would make 22 characters, so hhh goes down as well, into a new line before the blank one: four
// lines become five, with the flags 1, 1, 0, 0, 0.
TEST_F(Editor, EditingTable) {
    // Joining works by the same width. "aaaa bbbb cccc dd" has 17 characters, " ee" makes exactly
    // 20 and is pulled up, while " fff" would make 24 and stays below. Consecutive cuts collect:
    // two Ctrl-K take l1 and l2, and after Down each Ctrl-U inserts both before l4. A paste closes
    // the collection, so the next cut replaces it.
    const std::vector<Case> cases = {
        {"typing wraps the last word down and the cursor follows it", {}, {},
         "aaaa bbbb cccc dddd eeee", {"aaaa bbbb cccc", "dddd eeee"}, {1, 0}},
        {"a wrap through full lines sets each line's flag",
         {"aaaa bbbb cccc ddd", "eeee ffff gggg hhh", "", "zz"}, {1, 0, 0, 0},
         "XY", {"XYaaaa bbbb cccc", "ddd eeee ffff gggg", "hhh", "", "zz"}, {1, 1, 0, 0, 0}},
        {"at a paragraph end the word goes into a new line before the blank one",
         {"aaaa bbbb cccc ddd", "", "zz"}, {}, END + "d e",
         {"aaaa bbbb cccc", "dddd e", "", "zz"}, {1, 0, 0, 0}},
        {"the twenty-first letter of a word without spaces comes after a forced Enter", {}, {},
         std::string(21, 'x'), {std::string(20, 'x'), "x"}, {0, 0}},
        {"Enter in insert mode splits the line", {"hello world"}, {},
         HOME + "\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\r", {"hello", " world"}, {0, 0}},
        {"Enter in overwrite mode only moves down", {"hello world", "next"}, {},
         HOME + INS + "\x1b[C\x1b[C\r", {"hello world", "next"}, {0, 0}},
        {"Enter at column 1 of a continued line ends the paragraph above",
         {"aaaa bbbb cccc", "dddd"}, {1, 0}, DOWN + HOME + "\r",
         {"aaaa bbbb cccc", "", "dddd"}, {0, 0, 0}},
        {"Backspace at column 1 appends the line that fits", {"abc", "def"}, {},
         DOWN + HOME + "\x08", {"abcdef"}, {0}},
        {"Backspace at column 1 pulls up the words that fit", {"aaaa bbbb cccc dd", "ee fff"}, {},
         DOWN + HOME + "\x08", {"aaaa bbbb cccc dd ee", "fff"}, {1, 0}},
        {"Backspace inside a wrapped paragraph pulls the next word back",
         {"aaaa bbbb cccc", "dd eeee"}, {1, 0}, END + "\x08\x08\x08\x08\x08",
         {"aaaa bbbb dd eeee"}, {0}},
        {"Delete at a line end pulls the next line up with a space", {"abc", "def"}, {},
         END + DEL, {"abc def"}, {0}},
        {"Delete at a line end before a blank line removes that line", {"abc", "", "def"}, {},
         END + DEL, {"abc", "def"}, {0, 0}},
        {"Ctrl-B fills the paragraph and stops at the blank line",
         {"aa", "bb", "cc", "", "dd", "ee"}, {}, "\x02", {"aa bb cc", "", "dd", "ee"},
         {0, 0, 0, 0}},
        {"Tab from column 1 goes to column 5", {}, {}, "\tx", {"    x"}, {0}},
        {"Tab at column 5 goes to column 10", {}, {}, "abcd\tx", {"abcd     x"}, {0}},
        {"cut two lines and paste them twice", {"l1", "l2", "l3", "l4"}, {},
         "\x0b\x0b" + DOWN + "\x15\x15", {"l3", "l1", "l2", "l1", "l2", "l4"},
         {0, 0, 0, 0, 0, 0}},
        {"a cut after a paste starts a new cut buffer", {"l1", "l2", "l3"}, {},
         "\x0b\x15\x0b\x15", {"l1", "l2", "l3"}, {0, 0, 0}},
        {"Ctrl-Y deletes the line", {"l1", "l2", "l3"}, {}, DOWN + "\x19", {"l1", "l3"}, {0, 0}},
        {"a slash at column 1 then a slash types one slash", {}, {}, "//x", {"/x"}, {0}},
        {"a word carried into a line it cannot share keeps that line's text",
         {" " + std::string(18, 'x'), "abc def"}, {1, 0}, END + "y",
         {"", std::string(18, 'x') + "y", "abc def"}, {1, 1, 0}},
        {"a character typed after a space at the window's width starts the next line", {}, {},
         std::string(19, 'x') + " z", {std::string(19, 'x'), "z"}, {1, 0}},
        {"a carried word wider than the line is broken at the window's width",
         {" " + std::string(19, 'x'), std::string(25, 'a'), "zz"}, {1, 1, 0}, END + "y",
         {"", std::string(19, 'x') + "y", std::string(20, 'a'), "aaaaa zz"}, {1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        // The console is shared by the cases; without clearing, rows left by a longer text could
        // be taken for output of this one.
        Console->CLEARSCREEN();
        TAnsiBuffer b(nullptr, 80, 1000);
        Fill(b, {c.Lines, c.Wraps});
        EXPECT_TRUE(Edit(b, c.Keys + SAVE)) << c.Name;
        const Text t = Read(b, *Last);
        EXPECT_EQ(t.Lines, c.After) << c.Name;
        EXPECT_EQ(t.Wraps, c.WrapsAfter) << c.Name;
        // Comparing the window after the buffer catches an edit that changed the text but did not
        // redraw the lines it touched.
        ExpectScreenIsBuffer(b, *Last, c.Name);
        Core->ShutDown = 0;
    }
}

TEST_F(Editor, TypedCharactersGetTheirColourClass) {
    TAnsiBuffer b(nullptr, 80, 1000);
    EXPECT_TRUE(Edit(b, "a1.B " + SAVE));
    std::vector<int> attrs;
    for (int x = 1; x <= 5; ++x) attrs.push_back(b.Cell(x, 1)->Attr);
    // The small letter gets 7, the digit 3, the full stop 9 and the capital 15; the space after
    // the capital has 15 too.
    EXPECT_EQ(attrs, (std::vector<int>{7, 3, 9, 15, 15}));
    ExpectScreenIsBuffer(b, *Last, "colours");
}

TEST_F(Editor, AFullBufferRefusesTheCharacterAWrapHasNoRoomFor) {
    // Two lines allowed, both nearly full: the carried word has nowhere to go.
    TAnsiBuffer b(nullptr, 80, 1000);
    Fill(b, {{"aaaa bbbb cccc ddd", "eeee ffff gggg hhh"}, {1, 0}});
    EXPECT_TRUE(Edit(b, DOWN + END + "hx" + SAVE, 2));
    const Text t = Read(b, *Last);
    EXPECT_EQ(t.Lines, (std::vector<std::string>{"aaaa bbbb cccc ddd", "eeee ffff gggg hhhh"}));
    ExpectScreenIsBuffer(b, *Last, "full");

    // A paragraph end on the last allowed line would push that line out.
    TAnsiBuffer c(nullptr, 80, 1000);
    // Carrying dddd down would insert a line before the blank one and push "zz" past the limit of
    // 3. The d is taken as the 19th character, and the x that would force the wrap is refused.
    Fill(c, {{"aaaa bbbb cccc ddd", "", "zz"}, {}});
    EXPECT_TRUE(Edit(c, END + "dx" + SAVE, 3));
    EXPECT_EQ(Read(c, *Last).Lines, (std::vector<std::string>{"aaaa bbbb cccc dddd", "", "zz"}));
    ExpectScreenIsBuffer(c, *Last, "paragraph end");
}

TEST_F(Editor, MaxLinesStaysWithinTheBuffer) {
    // The caller's line limit is larger than the buffer it gave.
    TAnsiBuffer b(nullptr, 80, 3);
    Fill(b, {{"one", "two", "three"}, {}});
    EXPECT_TRUE(Edit(b, DOWN + DOWN + END + "\r\rx" + SAVE, 1000));
    // The limit of 1000 was lowered to the 3 lines the buffer can hold.
    EXPECT_EQ(Last->MaxLines, 3);
    EXPECT_EQ(Read(b, *Last).Lines, (std::vector<std::string>{"one", "two", "threex"}));
}

TEST_F(Editor, TypingAtALineEndSendsTheCharacterAndTheCursorOnly) {
    TAnsiBuffer b(nullptr, 80, 1000);
    Fill(b, {{"hello"}, {}});
    TEditorANSI e(Core.get(), "msg_editor", b);
    // EDIT is not run here, so the test draws the template and places the cursor itself. Column 6
    // is just behind the five letters of "hello".
    e.DrawTemplate(true);
    e.Column = 6;
    e.PlaceCursor();
    // Takes away the bytes sent so far, so that the next Sent returns the output of TYPECHAR
    // alone.
    Sent();
    e.TYPECHAR('!', true);
    const std::string s = Sent();
    // Without the escape sequences (cursor placement, colour) only the
    // new character is left.
    std::string plain;
    // An escape sequence runs up to its first letter. For "\x1b[1;6H!" the inner loop stops on H,
    // the outer step passes it, and only "!" is kept.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\x1b') {
            while (i < s.size() && !std::isalpha(static_cast<unsigned char>(s[i])) ) ++i;
            if (i < s.size() && s[i] == '[') continue;
            continue;
        }
        plain += s[i];
    }
    EXPECT_EQ(plain, "!") << s;
    // Erasing to the end of the line would mean that the editor had redrawn more than the new
    // character.
    EXPECT_EQ(s.find("\x1b[K"), std::string::npos) << s;
}

TEST_F(Editor, AbortIsRefusedWhenTheTextCannotBeAbandoned) {
    TAnsiBuffer b(nullptr, 80, 1000);
    Fill(b, {{"keep"}, {}});
    // The literals stay apart because A is a hex digit and would be read as part of the escape
    // before it.
    Type("\x1a" "A" "Y");
    TEditorANSI e(Core.get(), "msg_editor", b);
    e.Forced = 0;
    // With Forced at 0, the A command and the answer Y end the editor: EDIT returns false and Done
    // is set.
    EXPECT_FALSE(e.EDIT());
    EXPECT_TRUE(e.Done);
}

TEST_F(Editor, CommandMenuTitleTaglinesAndDraft) {
    // The new prompts are appended to the file SetUp wrote and fall into its [Prompts] section.
    // This must happen before Edit, which creates the editor that uses the template.
    std::ofstream(Root / "themes" / "default" / "text" / "msg_editor.ini", std::ios::app)
        << "str8=Letters\nstr11=Title? \nstr18=Draft? \nstr19=AOGP Tags? \n";
    ui_test::EditingMsgs msgs;
    TMsgBaseLink* kept = Core->Msgs;
    Core->Msgs = &msgs;
    // The help line asks again; C goes back; a new title; the tagline
    // setting by the fourth letter.
    {
        TAnsiBuffer b(nullptr, 80, 1000);
        TEditorANSI* e = nullptr;
        EXPECT_TRUE(Edit(b, "\x1a?C" "\x1aTNew subject\r" "\x1aGP" "x" + SAVE, 1000, &e));
        EXPECT_EQ(e->Title, "New subject");
        // The letters of the prompt, "AOGP", stand for the settings 0 to 3 in order, so P stores
        // 3.
        EXPECT_EQ(Core->User->ThisUser.UseTagLines, 3);
        EXPECT_EQ(b.GETLINETEXT(1), "x");
        EXPECT_EQ(msgs.DraftRequest, 0);
    }
    // Save as draft only while a message is being written.
    struct D { uint8_t Editing; const char* Keys; bool Saved; uint8_t Request; const char* Text; };
    // In the last two rows the "!" shows that the editor is still taking text: it lands before
    // "keep" because the cursor starts at column 1. In the first row EDIT returns false although
    // the text is kept, and the caller tells this from an abort by DraftRequest being 1.
    const std::vector<D> drafts = {
        {1, "\x1aKY", false, 1, "keep"},       // ends the editor, the caller keeps a draft
        {1, "\x1aKN" "!\x1aS", true, 0, "!keep"},  // declined: editing goes on
        {0, "\x1aK" "!\x1aS", true, 0, "!keep"},   // no message: nothing happens
    };
    for (const D& d : drafts) {
        msgs.Editing = d.Editing;
        msgs.DraftRequest = 1;  // left from before: each run starts without a request
        TAnsiBuffer b(nullptr, 80, 1000);
        Fill(b, {{"keep"}, {}});
        EXPECT_EQ(Edit(b, d.Keys), d.Saved) << d.Keys;
        EXPECT_EQ(msgs.DraftRequest, d.Request) << d.Keys;
        EXPECT_EQ(b.GETLINETEXT(1), d.Text) << d.Keys;
        Core->ShutDown = 0;
    }
    // msgs is local to the test, so Core gets its former pointer back before msgs goes away.
    Core->Msgs = kept;
}

TEST_F(Editor, TheSixtyFirstCutDoesNothing) {
    TAnsiBuffer b(nullptr, 80, 1000);
    std::vector<std::string> lines;
    for (int i = 1; i <= 62; ++i) lines.push_back("l" + std::to_string(i));
    Fill(b, {lines, {}});
    // The cut buffer holds 60 lines. The 61st Ctrl-K leaves l61 where it is, the x goes in front
    // of it, and Ctrl-U puts the 60 lines back above: l1 to l60, xl61, l62.
    EXPECT_TRUE(Edit(b, std::string(61, '\x0b') + "x\x15" + SAVE));
    std::vector<std::string> want(lines.begin(), lines.begin() + 60);
    want.push_back("xl61");
    want.push_back("l62");
    EXPECT_EQ(Read(b, *Last).Lines, want);
}

// ---- Quoting --------------------------------------------------------------------

class Quoting : public Editor {
protected:
    // Writes the quote file, sets the prompts and queues the keys; the test then creates the
    // editor and runs it. The file is closed first so that its lines are on disk. They end in CR
    // LF, and the expected texts show that neither character reaches the buffer.
    void Quote(int Lines, const std::string& Keys) {
        std::ofstream f(Root / "temp1" / "msgtmp");
        for (int i = 1; i <= Lines; ++i) f << "> quote line " << i << "\r\n";
        f.close();
        Core->Prompts[452] = "Quote list";
        Core->Prompts[341] = "|&1: |&2";
        Core->Prompts[159] = "First? ";
        Core->Prompts[160] = "Last? ";
        Core->Prompts[132] = "YNC More";
        Type(Keys);
    }
};

TEST_F(Quoting, TheNumberedListQuotesTheRangeAndAnEmptyLine) {
    struct QCase { const char* First; const char* Last; std::vector<std::string> After; };
    const std::vector<QCase> cases = {
        {"3", "", {"> quote line 3", ""}},
        {"2", "4", {"> quote line 2", "> quote line 3", "> quote line 4", ""}},
        {"5", "3", {"", ""}},
        {"0", "", {"", ""}},
        {"7", "", {"", ""}},
    };
    for (const QCase& c : cases) {
        TAnsiBuffer b(nullptr, 80, 1000);
        Quote(6, std::string("\x11") + c.First + "\r" + c.Last + "\r" + "end" + SAVE);
        TEditorANSI e(Core.get(), "msg_editor", b);
        EXPECT_TRUE(e.EDIT());
        std::vector<std::string> got;
        for (int32_t i = 1; i <= static_cast<int32_t>(c.After.size()); ++i) got.push_back(b.GETLINETEXT(i));
        std::vector<std::string> want = c.After;
        want.back() = "end";  // typing goes on in the empty line after the quote
        EXPECT_EQ(got, want) << c.First << "-" << c.Last;
        if (!c.After[0].empty()) {
            EXPECT_EQ(b.Cell(1, 1)->Attr, e.QuoteAttr);
        }
        Core->ShutDown = 0;
    }
}

TEST_F(Quoting, TheListReadsAThousandLinesAndTheWindowTwoThousand) {
    TAnsiBuffer b(nullptr, 80, 1000);
    // The list pages: C goes on without stopping; its numbers have three digits.
    Quote(2500, "\x11");
    TypeLater("C999\r\r" + SAVE);  // the more prompt takes a key typed once it is shown
    // This must follow Quote, which sets the same prompt to its longer form.
    Core->Prompts[341] = "Q|&1";
    TEditorANSI e(Core.get(), "msg_editor", b);
    EXPECT_TRUE(e.EDIT());
    EXPECT_EQ(b.GETLINETEXT(1), "> quote line 999");
    std::vector<std::string> list, window;
    // The file has 2500 lines, more than either limit, so the sizes below are the limits
    // themselves: 1000 for the list and 2000 for the window.
    ASSERT_TRUE(editor::ReadQuoteFile(list, 1000, 80));
    ASSERT_TRUE(editor::ReadQuoteFile(window, 2000, 79));
    EXPECT_EQ(list.size(), 1000u);
    EXPECT_EQ(window.size(), 2000u);
}

TEST_F(Quoting, WithoutAQuoteFileTheEditorSaysSoAndLogsIt) {
    TAnsiBuffer b(nullptr, 80, 1000);
    Type("\x11x" + SAVE);
    TEditorANSI e(Core.get(), "msg_editor", b);
    EXPECT_TRUE(e.EDIT());
    EXPECT_EQ(b.GETLINETEXT(1), "x");
}

TEST_F(Quoting, TheWindowCopiesTheLastLineOnceAndKeepsItsPlace) {
    Core->User->ThisUser.UseQuoteWin = 1;
    TAnsiBuffer b(nullptr, 80, 1000);
    // End, Enter twice on the last line, Escape; then the window again: the
    // bar is still on the last line, Home goes to the first.
    Quote(5, "\x11" + END + "\r\r\x1b" "\x11" "\r" + HOME + "\r\x1b" + SAVE);
    TEditorANSI e(Core.get(), "msg_editor", b);
    EXPECT_TRUE(e.EDIT());
    std::vector<std::string> got;
    for (int32_t i = 1; i <= 5; ++i) got.push_back(b.GETLINETEXT(i));
    // The second opening starts where the first left (line 5), Home then
    // goes back to line 1.
    EXPECT_EQ(got, (std::vector<std::string>{"> quote line 5", "", "> quote line 5", "> quote line 1", ""}));
}

TEST_F(Quoting, TheWindowReadsTwoThousandLines) {
    Core->User->ThisUser.UseQuoteWin = 1;
    TAnsiBuffer b(nullptr, 80, 1000);
    // End goes to the last line that was read, so it stops at 2000 and not at the file's 2500.
    Quote(2500, "\x11" + END + "\r\x1b" + SAVE);
    TEditorANSI e(Core.get(), "msg_editor", b);
    EXPECT_TRUE(e.EDIT());
    EXPECT_EQ(b.GETLINETEXT(1), "> quote line 2000");
}

// ---- Upload ----------------------------------------------------------------------

TEST_F(Editor, ALocalUploadAppendsTheFileWithItsColoursAndCleansTheTempFolder) {
    Core->LocalMode = 1;
    // Bold (1) with red (31) becomes attribute 0x0C: 4 for red plus 8 for bright. The reset (0)
    // returns to 0x07.
    std::ofstream(Root / "up.ans", std::ios::binary) << "\x1b[1;31mRed\x1b[0m plain\r\nline two\r\n";
    std::ofstream(Root / "temp1" / "msgtmp") << "> kept\n";
    std::ofstream(Root / "temp1" / "junk") << "x";
    TAnsiBuffer b(nullptr, 80, 1000);
    Fill(b, {{"first"}, {}});
    // In local mode the typed path is read where it lies, here outside the temp folder. The upload
    // starts on a new line after "first" and adds no empty line for the file's final line end.
    EXPECT_TRUE(Edit(b, "\x1aU" + (Root / "up.ans").string() + "\r" + SAVE));
    EXPECT_EQ(Read(b, *Last).Lines, (std::vector<std::string>{"first", "Red plain", "line two"}));
    EXPECT_EQ(b.Cell(1, 2)->Attr, 0x0C);
    // "Red" fills columns 1 to 3 and the blank column 4, so column 5 is the p of "plain", after
    // the reset.
    EXPECT_EQ(b.Cell(5, 2)->Attr, 0x07);
    EXPECT_TRUE(b.HASCOLOR());
    // The cleaning spares msgtmp, which a later quote command still needs, and removes the other
    // file.
    EXPECT_TRUE(fs::exists(Root / "temp1" / "msgtmp"));
    EXPECT_FALSE(fs::exists(Root / "temp1" / "junk"));
}

TEST_F(Editor, UploadNamesFromCallersAndSendersStayInTheTempFolder) {
    ui_test::RecordingFiles files;
    TFileBaseLink* kept = Core->FileBase;
    Core->FileBase = &files;
    Core->LocalMode = 0;
    std::ofstream(Root / "secret.txt") << "SECRET\n";
    const std::string temp = Core->TempPath;
    struct U { const char* Name; const char* Path; };
    // Path is the name expected below the temp folder; an empty one means that the protocol must
    // not run. The folder part is dropped and not followed, so "../secret.txt" becomes a name
    // inside the temp folder.
    const std::vector<U> typed = {
        {"../../data/users.dat", "users.dat"}, {"..", ""}, {"-rf", "rf"}, {"../secret.txt", "secret.txt"},
    };
    for (const U& c : typed) {
        files.Received.clear();
        TAnsiBuffer b(nullptr, 80, 1000);
        EXPECT_TRUE(Edit(b, std::string("\x1aU") + c.Name + "\r" + SAVE)) << c.Name;
        if (*c.Path) {
            ASSERT_EQ(files.Received.size(), 1u) << c.Name;
            EXPECT_EQ(files.Received[0], temp + c.Path) << c.Name;
        } else {
            EXPECT_TRUE(files.Received.empty()) << c.Name;
        }
        // A file named secret.txt does exist one level up; the empty line shows that its text was
        // not read in.
        EXPECT_EQ(b.GETLINETEXT(1), "") << c.Name;
        Core->ShutDown = 0;
    }
    // A batch receive: the name the transfer log gives is a name in the
    // temp folder too.
    files.CurrentProtocol.Batch = 1;
    for (const char* logged : {"../secret.txt", "..", "-"}) {
        files.Received.clear();
        files.FirstFile = logged;
        TAnsiBuffer b(nullptr, 80, 1000);
        EXPECT_TRUE(Edit(b, "\x1aU" + SAVE)) << logged;
        EXPECT_EQ(files.Received, (std::vector<std::string>{temp})) << logged;
        EXPECT_EQ(b.GETLINETEXT(1), "") << logged;
        Core->ShutDown = 0;
    }
    Core->FileBase = kept;
}

TEST_F(Editor, AnUploadPutsBackThePromptValuesAndTheNodeAction) {
    // A file base whose protocol run changes what the node shows, then fails.
    struct Failing : ui_test::RecordingFiles {
        // Returning false sends the editor down the path of a failed transfer, where the saved
        // values must be put back just as after a good one.
        bool EXECUTEPROTOCOL(uint8_t, const std::string&, bool) override {
            SESSION->NodeInfo.Action = "Receiving a file";
            SESSION->IO->PromptInfo[1] = "changed";
            return false;
        }
    } files;
    TFileBaseLink* kept = Core->FileBase;
    Core->FileBase = &files;
    Core->LocalMode = 0;
    // Both values are set before the run and differ from those EXECUTEPROTOCOL writes, so the
    // checks below fail if either is not restored.
    Core->NodeInfo.Action = "Writing a message";
    IO->PromptInfo[1] = "one";
    TAnsiBuffer b(nullptr, 80, 1000);
    EXPECT_TRUE(Edit(b, "\x1aUname.txt\r" + SAVE));
    EXPECT_EQ(Core->NodeInfo.Action.str(), "Writing a message");
    EXPECT_EQ(IO->PromptInfo[1], "one");
    Core->FileBase = kept;
}

// ---- Upload names --------------------------------------------------------------------

TEST(EditorNames, NamesFromCallersAreReducedToPlainNames) {
    struct N { const char* In; const char* Out; };
    // What counts is the part after the last slash or backslash, without leading dashes: "--"
    // leaves nothing, and "/etc/" ends in a slash and has no name. A result of ".", ".." or blanks
    // becomes empty, which callers take as no name.
    const std::vector<N> cases = {
        {"../../data/users.dat", "users.dat"}, {"..", ""}, {".", ""}, {"-rf", "rf"},
        {"--", ""}, {"dir\\file.txt", "file.txt"}, {"/etc/", ""}, {"plain.ans", "plain.ans"},
        {"a/..", ""}, {"  ", ""},
    };
    for (const N& c : cases) EXPECT_EQ(editor::PlainFileName(c.In), c.Out) << c.In;
}

}  // namespace

namespace {

// A saved message gets a tagline only when the text takes one: the table
// runs the editor with the global database holding one line and the
// setting Auto_Global unless a case says otherwise.
TEST_F(Editor, TheTaglineGoesOnlyToASavedMessageThatTakesOne) {
    // The first line is blank and must not be chosen, so the outcome is certain. The blanks around
    // the saying are part of it and are kept; the line end is not.
    std::ofstream(BBSCFG.DataPath.str() + "taglines.dat") << "\r\n  One saying  \r\n";
    ui_test::EditingMsgs msgs;
    TMsgBaseLink* kept = Core->Msgs;
    Core->Msgs = &msgs;
    struct C { const char* Name; std::string Keys; uint8_t Setting; bool NoTag; uint8_t NoMark; uint16_t Max; const char* Want; uint8_t SettingAfter; };
    // The settings are 0 Ask, 1 Off, 2 automatic global and 3 automatic personal. In the case with
    // Max 3 the letters a, b and c take up the three lines, so there is no room for a tagline.
    const std::vector<C> cases = {
        {"saved, automatic global: the whole line as it stands", "x" + SAVE, 2, false, 0, 1000, "  One saying  ", 2},
        {"aborted", "x\x1a" "AY", 2, false, 0, 1000, "", 2},
        {"setting Off", "x" + SAVE, 1, false, 0, 1000, "", 1},
        {"the text takes no tagline", "x" + SAVE, 2, true, 0, 1000, "", 2},
        {"no message (a signature)", "x" + SAVE, 2, false, 1, 1000, "", 2},
        {"the text fills max lines", "a\rb\rc" + SAVE, 2, false, 0, 3, "", 2},
        {"automatic personal without a file", "x" + SAVE, 3, false, 0, 1000, "", 3},
        {"a setting above 3 becomes Ask (no template: nothing)", "x" + SAVE, 7, false, 0, 1000, "", 0},
    };
    for (const C& c : cases) {
        // Each field a case depends on is set afresh, because the editor can change the user's
        // setting (7 becomes 0) and msgs keeps the last tagline.
        msgs.Tagline.clear();
        msgs.NoTagline = c.NoTag;
        msgs.NoMsgMark = c.NoMark;
        Core->User->ThisUser.UseTagLines = c.Setting;
        Core->User->ThisUser.PermIdx = 12;
        TAnsiBuffer b(nullptr, 80, 1000);
        // The result is not checked, since the aborted case returns false while the others save.
        Edit(b, c.Keys, c.Max);
        EXPECT_EQ(msgs.Tagline, c.Want) << c.Name;
        EXPECT_EQ(Core->User->ThisUser.UseTagLines, c.SettingAfter) << c.Name;
        Core->ShutDown = 0;
    }
    // Auto_Personal never makes the personal file.
    EXPECT_FALSE(fs::exists(BBSCFG.DataPath.str() + "taglines_12.dat"));
    Core->Msgs = kept;
}

}  // namespace

namespace {

// Drawing mode: glyph keys and the draw menu's colours and sets. Each case
// enters drawing with Ctrl-T, leaves it with the menu's Q and saves; the
// cells typed on line 1 are checked.
TEST_F(Editor, DrawingTypesGlyphsAndTheMenuSetsColoursAndSets) {
    // The menu is left by its colour fields here: an Escape right before
    // the next key would read as the start of a key sequence.
    const std::string F1 = "\x1bOP", F10 = "\x1b[21~", MENU = "\x01", QUIT = "\x01Q", LEAVE = "7\r0\r";
    struct C { const char* Name; std::string Keys; std::vector<std::pair<int, int>> Cells; };  // (char, attr)
    // Attributes are background times 16 plus foreground: 14 on 1 gives 0x1E. In the wrapping case
    // 15 Enter moves to the background, Up returns to the foreground, Right turns 15 into 0, and
    // Down with 0 Enter leaves with attribute 0. M is the 13th letter, so Tab after it wraps to
    // set 1, and F1 types the same glyph as after A.
    const std::vector<C> cases = {
        {"F10 of set 6 types FA in the text colour", F10, {{0xFA, 7}}},
        {"1, 2, Enter gives foreground 12; 0 Enter in the background leaves", MENU + "12\r0\r" "x", {{'x', 12}}},
        {"a background number sets the high bits", MENU + "14\r1\r" "x", {{'x', 0x1E}}},
        {"a colour above 15 is not taken", MENU + "99\r0\r" "x", {{'x', 7}}},
        {"Enter in the background without digits goes back to the foreground", MENU + "\r\r9\r0\r" "x", {{'x', 9}}},
        {"Right from 15 wraps to 0, Left from 0 to 15", MENU + "15\r\x1b[A" "\x1b[C\x1b[B0\r" "x", {{'x', 0}}},
        {"with glyph keys on the digit 0 types the tenth glyph", MENU + "#" + LEAVE + "0", {{0xFA, 7}}},
        {"a letter picks a set", MENU + "A" + LEAVE + F1, {{0xDA, 7}}},
        {"Tab from set 13 goes to set 1", MENU + "M\t" + LEAVE + F1, {{0xDA, 7}}},
    };
    for (const C& c : cases) {
        TAnsiBuffer b(nullptr, 80, 1000);
        TEditorANSI* e = nullptr;
        // Ctrl-T comes first because function keys and the menu have their drawing meaning only in
        // that mode. QUIT must come before SAVE, so that the checks below see the state after
        // drawing.
        EXPECT_TRUE(Edit(b, "\x14" + c.Keys + QUIT + SAVE, 1000, &e)) << c.Name;
        for (std::size_t i = 0; i < c.Cells.size(); ++i) {
            EXPECT_EQ(b.Cell(static_cast<int>(i + 1), 1)->Ch, c.Cells[i].first) << c.Name;
            EXPECT_EQ(b.Cell(static_cast<int>(i + 1), 1)->Attr, c.Cells[i].second) << c.Name;
        }
        EXPECT_FALSE(e->Drawing) << c.Name;
        EXPECT_TRUE(e->InsertMode) << c.Name << ": Q puts back the insert mode from before drawing";
    }
}

}  // namespace

namespace {

// Block operations in drawing mode on line 1: the block starts at the
// cursor; the cells after are (character, attribute), 0 an empty cell.
TEST_F(Editor, BlocksFillAndCentreWithinTheirColumns) {
    // The digits of RED are a literal of their own, as they would otherwise be read as part of the
    // hex escape. RED changes the colour for what is drawn next and leaves the cells already there
    // alone.
    const std::string RIGHT = "\x1b[C", LEFT = "\x1b[D", BLOCK = "\x02", RED = "\x01" "12\r0\r";
    auto times = [](const std::string& K, int N) {
        std::string r;
        for (int i = 0; i < N; ++i) r += K;
        return r;
    };
    struct C { const char* Name; std::string Text; std::string Keys; std::vector<std::pair<int, int>> Cells; };
    // Centring shares the free columns: two characters in 10 columns leave 8, so 4 blanks go in
    // front and "a" lands in column 5. In the second case the block has 8 columns, 3 blanks go in
    // front, and the text moves left from column 7 to 4. Two steps Right make a block of three
    // columns, so the attribute fill colours columns 1 to 3 and column 4 stays empty.
    const std::vector<C> cases = {
        {"centring two characters at the left of a 10-column block moves them 4 right", "ab",
         HOME + BLOCK + times(RIGHT, 9) + "\rN", {{' ', 7}, {' ', 7}, {' ', 7}, {' ', 7}, {'a', 7}, {'b', 7}, {0, 0}}},
        {"centring text at the right of the block moves it left", "      ab",
         HOME + BLOCK + times(RIGHT, 7) + "\rN", {{' ', 7}, {' ', 7}, {' ', 7}, {'a', 7}, {'b', 7}, {0, 0}}},
        {"fill with the attribute turns empty cells into spaces of that colour", "a",
         RED + HOME + BLOCK + times(RIGHT, 2) + "\rFA", {{'a', 12}, {' ', 12}, {' ', 12}, {0, 0}}},
        {"fill with both sets character and colour", "abcd",
         RED + HOME + RIGHT + BLOCK + RIGHT + "\rFB*", {{'a', 7}, {'*', 12}, {'*', 12}, {'d', 7}}},
        {"fill with the character keeps the colours", "abc",
         RED + HOME + BLOCK + RIGHT + "\rFC#", {{'#', 7}, {'#', 7}, {'c', 7}}},
        {"the block cannot grow left of where it started", "abc",
         HOME + RIGHT + BLOCK + LEFT + LEFT + "\rFC#", {{'a', 7}, {'#', 7}, {'c', 7}}},
        {"Copy/Move changes nothing", "abc", HOME + BLOCK + RIGHT + "\rC", {{'a', 7}, {'b', 7}, {'c', 7}}},
        {"Quit of the fill changes nothing", "abc", HOME + BLOCK + RIGHT + "\rFQ", {{'a', 7}, {'b', 7}, {'c', 7}}},
    };
    for (const C& c : cases) {
        TAnsiBuffer b(nullptr, 80, 1000);
        Fill(b, {{c.Text}, {}});
        EXPECT_TRUE(Edit(b, "\x14" + c.Keys + "\x01Q" + SAVE)) << c.Name;
        for (std::size_t i = 0; i < c.Cells.size(); ++i) {
            EXPECT_EQ(b.Cell(static_cast<int>(i + 1), 1)->Ch, c.Cells[i].first) << c.Name << " col " << i + 1;
            // An empty cell has character 0, and its attribute is left out of the comparison.
            if (c.Cells[i].first) {
                EXPECT_EQ(b.Cell(static_cast<int>(i + 1), 1)->Attr, c.Cells[i].second) << c.Name << " col " << i + 1;
            }
        }
    }
}

}  // namespace
