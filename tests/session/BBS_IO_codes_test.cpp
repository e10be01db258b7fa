// Display codes: the value of each code family on a node with a known user
// and system, the inline formats of OUTFULL, and STRMCI.
#include "session/BBS_IO.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/m_DateTime.h"
#include "tests/session/io_fixture.h"

namespace {

using namespace session_test;

const std::string E = "\x1b";

// 15 March 1990 as a Julian day number; 2 January 2023 03:04:05 and
// 30 June 2024 23:00:00 as the records' Unix times (Python's calendar).
constexpr int32_t Birthday = 2447966;
constexpr int32_t FirstOn = 1672628645;
constexpr int32_t LastOn = 1719788400;

class Codes : public IOTest {
protected:
    void SetUp() override {
        IOTest::SetUp();
        BBSCFG.BBSName = "Harbour BBS";
        BBSCFG.BBSLocation = "Bergen";
        BBSCFG.SysopName = "Ola Sysop";
        BBSCFG.DomainName = "bbs.example";
        BBSCFG.MaxNodes = 7;
        BBSCFG.ForcePasswordDays = 90;
        BBSCFG.SystemCalls = 1234;
        // Letters count from A as 0 here, so index 2 is the name shown by |FD2C.
        BBSCFG.FlagNames2[2] = "Cooks";
        Core->NodeNum = 3;
        Core->SessionID = "S42";
        Core->HostName = "host.example";
        Core->IPAddress = "10.1.2.3";
        Core->Country = "Norway";
        Core->NodeInfo.ConnType = 2;
        Core->NodeInfo.Available = 1;
        // The settings below pick words from these lists by position. For instance, EditType 2 is
        // the third word of prompt 518, "Ask", and SigUse 1 the second word of prompt 521, "On".
        Core->Prompts[150] = "Local Telnet RLogin SSH Web Other";
        Core->Prompts[516] = "ASCII ANSI";
        Core->Prompts[517] = "Normal Lightbar";
        Core->Prompts[518] = "Line FullScreen Ask";
        Core->Prompts[519] = "Female Male Unknown";
        Core->Prompts[520] = "Normal Lightbar";
        Core->Prompts[521] = "Off On";
        Core->Theme.Desc = "Blue Harbour";
        // Yellow on blue: |T4 must turn it into 1;33;44 when the attribute before was 7.
        Core->Theme.Colors[4] = 0x1E;
        IO->TermType = "xterm";
        IO->SETTERMINALSIZE(100, 30);
        // The code |&n has a single character for the number: 1 to 9 stand for themselves, 0 for
        // 10, and A to J for 11 to 20. The entries set here cover the ends of these ranges.
        IO->PromptInfo[1] = "one";
        IO->PromptInfo[9] = "nine";
        IO->PromptInfo[10] = "ten";
        IO->PromptInfo[11] = "eleven";
        IO->PromptInfo[20] = "twenty";

        RECUSER& u = Core->User->ThisUser;
        u.PermIdx = 17;
        u.Handle = "Anna";
        u.RealName = "Anna Berg";
        u.Address = "Quay 1";
        u.City = "Bergen";
        u.ZipCode = "5003";
        u.HomePhone = "555-111-2222";
        u.DataPhone = "555-333-4444";
        u.Email = "anna@bbs.example";
        u.UserNote = "likes boats";
        u.OptionalData[0] = "first answer";
        u.OptionalData[2] = "third answer";
        u.Birthday = Birthday;
        u.FirstOn = FirstOn;
        u.LastOn = LastOn;
        u.DateType = 2;
        u.Gender = 'F';
        u.Security = 20;
        u.ExpiresTo = 10;
        // Set relative to the current day, so the days left are 10 whenever the test runs.
        u.Expires = CURDATEJULIAN() + 10;
        u.Calls = 8;
        u.CallsToday = 2;
        // |PC is posts per hundred calls: 3 * 100 / 8 = 37.5, shown rounded as 38.
        u.Posts = 3;
        u.Emails = 4;
        u.DLs = 5;
        u.DLk = 600;
        u.DLsToday = 1;
        u.DLkToday = 60;
        u.ULs = 9;
        u.ULk = 900;
        u.TimeBank = 45;
        u.SigUse = 1;
        u.NodeChat = 0;
        u.HotKeys = 1;
        u.UseMIndex = 0;
        u.UseEIndex = 1;
        u.QwkExtended = 1;
        u.QwkFiles = 0;
        u.FileList = 1;
        u.EditType = 2;
        u.MReadType = 0;
        u.UseQuoteWin = 1;
        u.Archive = "ZIP";
        // 'A' - 64 is 1, so flag A is bit 1 and bit 0 is not used by a letter.
        u.AF1 = 1u << ('A' - 64);
        Core->User->EmailTotal = 6;
        Core->User->EmailNew = 2;
        RECSECURITY& s = Core->User->Security;
        s.Desc = "Regular";
        s.Time = 60;
        s.MaxCalls = 5;
        s.MaxDLs = 10;
        s.MaxDLk = 2000;
        s.MaxTB = 30;
        s.DLRatio = 4;
        s.DLKRatio = 8;
        s.PCRatio = 25;
    }

    // The text OUTFULL sends for a code.
    std::string Show(const std::string& Text) {
        // A fixed starting attribute makes the colour sequences predictable, since what is sent
        // for a colour depends on the one before. Tests that set TextAttr themselves lose it here.
        Console->TextAttr = 7;
        IO->OUTFULL(Text);
        return Sent();
    }
};

TEST_F(Codes, OneRowPerCodeFamily) {
    struct Row {
        std::string Codes;
        std::string Shows;
    };
    // The slashes between codes make an empty value visible: OptionalData[1] is not set, so |U2
    // leaves two slashes side by side.
    const std::vector<Row> rows = {
        // Prompt values.
        {"|&1|&9|&0|&A|&J", "onenineteneleventwenty"},
        // The user's texts and numbers.
        {"|UH/|UN/|UA/|UC/|UZ", "Anna/Anna Berg/Quay 1/Bergen/5003"},
        {"|UP/|UD/|UK/|UI", "555-111-2222/555-333-4444/anna@bbs.example/likes boats"},
        {"|U1/|U2/|U3/|U#", "first answer//third answer/17"},
        {"|CS/|CT/|ME/|MP/|PC", "8/2/4/3/38"},
        {"|DL/|DK/|DT/|KT/|FU/|FK", "5/600/1/60/9/900"},
        {"|TB/|SL/|XS/|XD/|QA", "45/20/10/10/ZIP"},
        {"|MW/|MU", "6/2"},
        // Settings in the theme's words.
        {"|AS|CM|HK|ML|UM", "OnOffOnOffOn"},
        {"|QE|QL|AV", "YesNoYes"},
        {"|UB/|UE/|UG/|UJ/|UQ/|TE", "Lightbar/Ask/Female/Normal/On/ANSI"},
        {"|UF", "DD/MM/YY"},
        // Dates in the user's date format (day first).
        {"|BI/|FO/|LO", "15/03/90/02/01/23/30/06/24"},
        // The system and the node.
        {"|BN/|BL/|SN/|DN", "Harbour BBS/Bergen/Ola Sysop/bbs.example"},
        {"|NT/|PW/|TC/|VR/|OS", "7/90/1234/1.12 A48/Linux"},
        {"|ND/|SI/|US/|TT", "3/S42/100x30/xterm"},
        {"|UO/|UX/|UY/|BD/|UL", "Norway/host.example/10.1.2.3/SSH/Blue Harbour"},
        // The security level.
        {"|SD/|ST/|SC/|SX/|SK/|SB", "Regular/60/5/10/2000/30"},
        {"|RD/|RK/|SP", "4/8/25"},
        // The message and file bases show their neutral values.
        {"|MB/|MG/|MS/|MN/|MT/|MF", "////0/0"},
        {"|FB/|FG/|FS/|FT/|DP/|MD", "///0//"},
        // Time left without a running limit is the level's daily minutes.
        {"|TL", "60"},
        // Characters and sequences.
        {"|PI|BE|XX|[E2J", "|\a" + E + "[2J"},
        {"|[K", E + "[K"},
        {"|T4x", E + "[1;33;44mx"},
        // Pairs that are no codes stay text.
        {"|!a|ZZ|&K|-X|$Z|#Q|[Q|T|", "|!a|ZZ|&K|-X|$Z|#Q|[Q|T|"},
    };
    for (const Row& r : rows) EXPECT_EQ(Show(r.Codes), r.Shows) << r.Codes;
}

TEST_F(Codes, DateFormatNamesAndAFirstCall) {
    RECUSER& u = Core->User->ThisUser;
    // Each format is named as it is typed and shown: format 3 year first.
    const std::pair<uint8_t, const char*> names[] = {
        {1, "MM/DD/YY"}, {2, "DD/MM/YY"}, {3, "YY/MM/DD"}};
    for (const auto& [type, name] : names) {
        // The same setting steers both the name shown by |UF and the order in which dates such as
        // |LO are written.
        u.DateType = type;
        EXPECT_EQ(Show("|UF"), name) << int(type);
    }
    u.DateType = 3;
    EXPECT_EQ(Show("|LO"), "24/06/30");
    // An account that never called has no last call (never "01/01/70"),
    // and says so rather than leaving a blank.
    u.LastOn = 0;
    EXPECT_EQ(Show("[|LO]"), "[Never]");
}

TEST_F(Codes, CursorHidingIsSentAtOnce) {
    // Takes away whatever was sent during the set-up, so the next Take holds only the output of
    // the code under test.
    Screen.Take();
    IO->OUTFULL("|[0");
    // An empty buffer with the sequence already on the screen shows that the code does not wait
    // for a flush.
    EXPECT_EQ(IO->OutBufPos, 0u);
    EXPECT_EQ(Screen.Take(), E + "[?25l");
    IO->Graphics = 0;
    IO->OUTFULL("|[1");
    // Without this flush an empty screen could also mean that the sequence was still waiting in
    // the buffer.
    IO->BUFFLUSH();
    EXPECT_EQ(Screen.Take(), "");
}

TEST_F(Codes, AgeIsWholeYearsOfDays) {
    // 30 * 365 + 100 = 11050 days. The extra 100 days cover the seven or eight leap days of 30
    // years, so counting by 365 or by 365.25 days gives 30 alike.
    Core->User->ThisUser.Birthday = CURDATEJULIAN() - (30 * 365 + 100);
    EXPECT_EQ(Show("|AG"), "30");
}

TEST_F(Codes, ActionCodesSetTheirSwitches) {
    Console->CursorX = 12;
    Console->CursorY = 4;
    Console->TextAttr = 0x1F;
    // |!3 stores cursor and attribute in slot 3, and |-N sets the yes/no default to No and marks
    // it as given. None of these codes sends anything.
    EXPECT_EQ(Show("|!3|AA|IB|IF|-N|PO"), "");
    EXPECT_EQ(IO->ScreenInfo[3].X, 12);
    EXPECT_EQ(IO->ScreenInfo[3].Y, 4);
    EXPECT_EQ(IO->ScreenInfo[3].A, 7);  // Show() starts from attribute 7
    EXPECT_EQ(IO->AllowAbort, 1);
    EXPECT_EQ(IO->UseInBrackets, 1);
    EXPECT_EQ(IO->UseInField, 0);
    EXPECT_EQ(IO->YNDefaultSet, 1);
    EXPECT_EQ(IO->YNDefault, 0);
    // Set by hand, so that the 0 expected below can only come from |PO.
    IO->AllowPause = 1;
    EXPECT_EQ(Show("|AO|PO"), "");
    EXPECT_EQ(IO->AllowAbort, 0);
    EXPECT_EQ(IO->AllowPause, 0);

    IO->PausePtr = 3;
    // |CR counts as a line for the pause, moving the counter from 3 to 4, while |BS wipes one
    // character and leaves it alone. |RP then sets the counter directly.
    EXPECT_EQ(Show("a|CRb|BS"), "a\r\nb\b \b");
    EXPECT_EQ(IO->PausePtr, 4);
    EXPECT_EQ(Show("|RP07"), "");
    EXPECT_EQ(IO->PausePtr, 7);
}

TEST_F(Codes, ShownValuesAndLastMCI) {
    // With false as first argument the value only goes to LastMCI and nothing is sent. The result
    // tells whether the code is known.
    EXPECT_TRUE(IO->PARSEMCI(false, "UH"));
    EXPECT_EQ(IO->LastMCI, "Anna");
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(IO->PARSEMCI(false, "IB"));
    // Code 0xFF in LastMCI means that the code acted but has no value. This keeps it apart from
    // |XX, which does have a value, the empty text.
    EXPECT_EQ(IO->LastMCI, std::string(1, '\xff'));
    EXPECT_TRUE(IO->PARSEMCI(false, "XX"));
    EXPECT_EQ(IO->LastMCI, "");
    EXPECT_FALSE(IO->PARSEMCI(false, "ZZ"));
    // With codes switched off even known ones are refused, and OUTFULL sends them as plain text,
    // colour codes included.
    IO->AllowMCI = 0;
    EXPECT_FALSE(IO->PARSEMCI(true, "UH"));
    EXPECT_EQ(Show("|BN|12"), "|BN|12");
    IO->AllowMCI = 1;
    // A padded value, also as LastMCI.
    EXPECT_EQ(Show("|PD|ND|ND"), " 3 3");
    IO->MCISpacePad = 1;
    IO->PARSEMCI(false, "ND");
    EXPECT_EQ(IO->LastMCI, " 3 ");
}

TEST_F(Codes, InlineFormats) {
    struct Row {
        // The cursor column before the text is sent; it matters to |$X, which fills up to a given
        // column. From 31 to 40 it sends ten characters, and from 40 or beyond none.
        uint16_t Column;
        std::string Text;
        std::string Shows;
    };
    // The two digits are the width. With a small letter the character after them is the filler in
    // place of a blank, so |$r06. turns "Anna" into "Anna..". Hex digits must be capitals: |HX7E
    // gives "~", while |HX7e stays text.
    const std::vector<Row> rows = {
        {1, "|$R10|UH|", "Anna      |"},
        {1, "|$L06|UH", "  Anna"},
        {1, "|$C08|UH", "  Anna  "},
        {1, "|$r06.|UH", "Anna.."},
        {1, "|$c07*|&1", "**one**"},
        {1, "|$T02|UH", "An"},
        {1, "|$R10|XX", "          "},
        {1, "|$D05-x", "-----x"},
        {31, "|$X40.", ".........."},
        {40, "|$X40.", ""},
        {45, "|$X40.", ""},
        {1, "|HX41|HX7E|HX7e", "A~|HX7e"},
        {1, "|HXzz!", "|HXzz!"},
        {1, "|HX4", "|HX4"},
        {1, "|CH|x", "|x"},
        {1, "|FL1A/|FL1B/|FD2C", "On/Off/Cooks"},
        {1, "|FL3A|FDx", "|FL3A|FDx"},
        {1, "|$R", ""},
    };
    for (const Row& r : rows) {
        Console->CursorX = r.Column;
        EXPECT_EQ(Show(r.Text), r.Shows) << r.Text;
        // Cleared after each row, so a format still waiting for its value cannot shape the text of
        // the next one.
        IO->FmtPending = 0;
    }
}

TEST_F(Codes, CursorFormats) {
    Console->CursorX = 10;
    Console->CursorY = 10;
    // From 10,10 the absolute codes are sent as relative moves: column 5 is 5 to the left, row 3
    // is 7 up. Then 2 down, 4 right, 1 up and 2 left end at column 5 + 4 - 2 = 7 and row 3 + 2 - 1
    // = 4.
    EXPECT_EQ(Show("|[X05|[Y03|[B02|[C04|[A01|[D02"),
              E + "[5D" + E + "[7A" + E + "[2B" + E + "[4C" + E + "[1A" + E + "[2D");
    EXPECT_EQ(Console->CursorX, 7);
    EXPECT_EQ(Console->CursorY, 4);
    Console->CursorX = 1;
    // A column of three digits is read whole: from 1 to 125 is 124 to the right.
    EXPECT_EQ(Show("|[X125x"), E + "[124Cx");
    // "[L": destructive backspaces back to the column.
    Console->CursorX = 9;
    // From column 9 back to 6 takes three backspaces, each wiping its character.
    EXPECT_EQ(Show("|[L06"), "\b \b\b \b\b \b");
}

TEST_F(Codes, InputSettingsFromCodes) {
    // Each code stores its number and raises a flag beside it, which tells a given value from a
    // field that merely holds one.
    Show("|IN05|IS03");
    EXPECT_EQ(IO->InLenSet, 1);
    EXPECT_EQ(IO->InLen, 5);
    EXPECT_EQ(IO->InMaxSet, 1);
    EXPECT_EQ(IO->InMax, 3);
}

// Stand-ins for the theme boxes and menus, remembering what they were given.
struct BoxCalls : TSessionLinks {
    std::vector<std::string> Seen;
    char HorizontalMenu(uint8_t N, uint8_t H, uint8_t Help, uint8_t Start,
                        const std::string& Items) override {
        Seen.push_back("H " + std::to_string(N) + " " + std::to_string(H) + " " +
                       std::to_string(Help) + " " + std::to_string(Start) + " " + Items);
        // The answer stands for the key pressed in the menu and is read back through GETKEY below.
        return 'B';
    }
    bool ThemeMessageBox(uint8_t Kind, uint8_t Style, uint8_t Row, const std::string& Title,
                         const std::string& Text) override {
        Seen.push_back("M " + std::to_string(Kind) + " " + std::to_string(Style) + " " +
                       std::to_string(Row) + " " + Title + " " + Text);
        return true;
    }
    void ThemeBox(uint8_t Style, const std::string& Title, uint8_t X1, uint8_t Y1, uint8_t X2,
                  uint8_t Y2) override {
        Seen.push_back("X " + std::to_string(Style) + " " + Title + " " + std::to_string(X1) +
                       " " + std::to_string(Y1) + " " + std::to_string(X2) + " " +
                       std::to_string(Y2));
    }
};

TEST_F(Codes, BoxAndMenuCodesPassTheirParameters) {
    // Declared outside the block so that it outlives the wiring and its notes can be checked
    // afterwards.
    BoxCalls Calls;
    {
        WiredLinks wired(SESSIONLINKS, static_cast<TSessionLinks&>(Calls));
        // What stands between the H and the first # is skipped. The fields after it are passed in
        // order, and text behind the closing # is shown as usual.
        EXPECT_EQ(Show("|#Hskip#7#15#8#2#A-One,B-Two#after"), "after");
        EXPECT_EQ(Show("|#B#1#5#Note#Saved.#|#I#2#0#T#x#|#Y#1#3#Q#Sure?#"), "");
        EXPECT_EQ(Show("|#X#3#Title#2#3#40#10#!"), "!");
    }
    EXPECT_EQ(Calls.Seen, (std::vector<std::string>{"H 7 15 8 2 A-One,B-Two",
                                                    "M 0 1 5 Note Saved.", "M 1 2 0 T x",
                                                    "M 2 1 3 Q Sure?", "X 3 Title 2 3 40 10"}));
    // The menu's key comes back through the next key read, the box's
    // answer through the next yes/no question, which asks nothing.
    EXPECT_EQ(IO->GETKEY(), 'B');
    Sent();
    // The default is No, so the true result can only be the box's answer. It is used up by this
    // question, as YNBoxSet shows.
    EXPECT_TRUE(IO->GETYN("Really? ", false));
    EXPECT_EQ(Sent(), "Really? ");
    EXPECT_EQ(IO->YNBoxSet, 0);
}

TEST_F(Codes, StrMciExpandsValuesAndKeepsColourCodes) {
    // Values are filled in, while colour codes, unknown codes and a bar at the end stay for a
    // later OUTFULL to handle.
    EXPECT_EQ(IO->STRMCI("|12Hi |UH|07, |ZZ node |ND|"), "|12Hi Anna|07, |ZZ node 3|");
    // Format parameters stay in the text; the format itself is pending.
    EXPECT_EQ(IO->STRMCI("|$R05|UH"), "05Anna");
    EXPECT_EQ(IO->FmtPending, 1);
    // The waiting format would otherwise be applied to the next value expanded.
    IO->FmtPending = 0;
    EXPECT_EQ(Sent(), "");
    // The result may be longer than 255 characters, and a code behind that point is still
    // expanded.
    const std::string longer = std::string(300, 'x') + "|UH";
    EXPECT_EQ(IO->STRMCI(longer), std::string(300, 'x') + "Anna");
}

TEST_F(Codes, SavedScreenIsTakenFromTheConsole) {
    // |CL puts the cursor in the top left corner, so the "h" lands in the first cell; Data counts
    // rows and columns from 0. The size comes from SETTERMINALSIZE(100, 30) in SetUp.
    IO->OUTFULL("|CLhello|SS");
    ASSERT_TRUE(IO->SavedScreen);
    EXPECT_EQ(IO->SavedScreen->Data[0][0].Ch, 'h');
    EXPECT_EQ(IO->SavedScreen->X2, 99);
    EXPECT_EQ(IO->SavedScreen->Y2, 30);
}

}  // namespace
