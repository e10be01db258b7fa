// Key and line input: key reads, key lists, number ranges, yes/no
// questions, passwords, the line editor in every mode, and the idle work of
// a key wait.
#include "session/BBS_IO.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/session/io_fixture.h"

namespace {

using namespace session_test;

// The escape sequences a terminal sends for its cursor and editing keys. Delete needs a digit and
// a closing tilde after the bracket, so a sequence that stops at the digit is still unfinished.
// Tests join these with plain characters to form one run of keys.
const std::string KUp = "\x1b[A", KDown = "\x1b[B", KRight = "\x1b[C", KLeft = "\x1b[D";
const std::string KHome = "\x1b[H", KEnd = "\x1b[F", KDel = "\x1b[3~";

// The tests here check both what a call returns and what it leaves on the screen, so the theme
// values set below turn up again as expected characters and attributes.
class Input : public IOTest {
protected:
    // The base set-up runs first, so the values below are the ones a test starts from. DateType 1
    // is month, day, year.
    void SetUp() override {
        IOTest::SetUp();
        Core->Theme.FieldChar = '.';
        Core->Theme.EchoChar = '*';
        Core->Theme.FieldColor1 = 0x1F;
        Core->Theme.FieldColor2 = 0x17;
        Core->User->ThisUser.DateType = 1;
        Clear();
    }
    // Puts the cursor at the top left with attribute 7, so that Row(1) holds the input alone and a
    // line break after it shows as CursorY 2.
    void Clear() {
        Console->CLEARSCREEN();
        Console->CursorX = 1;
        Console->CursorY = 1;
        Console->TextAttr = 7;
    }
    // Runs one line edit on a clean screen. Keys must include the "\r" that ends the line. Width
    // is the visible part and Max the number of characters accepted. Only the screen is reset:
    // history and settings in IO carry over to the next call in the same test.
    std::string Line(const std::string& Keys, uint8_t Width, uint8_t Max, uint8_t Mode,
                      const std::string& Default = "") {
        Clear();
        Type(Keys);
        return IO->GETINPUT(Width, Max, Mode, Default);
    }
};

TEST_F(Input, ExtendedKeysPassOnlyWhenAllowed) {
    Type(KUp + "x");
    // With AllowArrow off, the whole Up sequence is swallowed and none of its bytes come through
    // as keys.
    EXPECT_EQ(IO->GETKEY(), 'x');
    IO->AllowArrow = 1;
    Type(KUp + KDel);
    // Codes 72 and 83 are also the letters H and S, so IsArrow is what tells an extended key from
    // a typed letter. A plain key sets it back to 0.
    EXPECT_EQ(IO->GETKEY(), 72);
    EXPECT_EQ(IO->IsArrow, 1);
    EXPECT_EQ(IO->GETKEY(), 83);
    Type("a");
    EXPECT_EQ(IO->GETKEY(), 'a');
    EXPECT_EQ(IO->IsArrow, 0);
}

TEST_F(Input, ALoneNulOrACutSequenceIsDropped) {
    IO->AllowArrow = 1;
    // Each arrives on its own before the next key: the key wait goes on to
    // the key instead of taking it as the code.
    for (const std::string& cut : {std::string(1, '\0'), std::string("\x1b["), std::string("\x1b[M"),
                                  std::string("\x1bO"), std::string("\x1b[2")}) {
        // Written straight to the pipe with an explicit size, since the first case is a single NUL
        // that a C string length would miss.
        ASSERT_EQ(::write(KeyPipe[1], cut.data(), cut.size()), static_cast<ssize_t>(cut.size()));
        // 255 means no key. This read uses up the cut bytes before "q" is typed, so the two cannot
        // join into one sequence.
        EXPECT_EQ(IO->INKEY(1000), 255) << cut;
        Type("q");
        EXPECT_EQ(IO->GETKEY(), 'q') << cut;
        EXPECT_EQ(IO->IsArrow, 0);
    }
    // A NUL then hang-up: the session ends.
    ASSERT_EQ(::write(KeyPipe[1], "", 1), 1);
    ::close(KeyPipe[1]);
    KeyPipe[1] = -1;
    // 255 alone does not tell a hang-up from a wait without a key; ShutDown does.
    EXPECT_EQ(IO->GETKEY(), 255);
    EXPECT_EQ(Core->ShutDown, 1);
}

TEST_F(Input, AHungUpCallerEndsTheSession) {
    ::close(KeyPipe[1]);
    KeyPipe[1] = -1;
    EXPECT_EQ(IO->GETKEY(), 255);
    EXPECT_EQ(Core->ShutDown, 1);
}

TEST_F(Input, PlacedKeysComeFirstAndAreUsedUp) {
    // The text counts only together with the KeyStuffed flag. Once the last character is taken,
    // flag and text are cleared and the position goes back to 1, its starting value.
    IO->KeyStuffBuf = "ab";
    IO->KeyStuffed = 1;
    Type("c");
    EXPECT_EQ(IO->GETKEY(), 'a');
    EXPECT_EQ(IO->GETKEY(), 'b');
    EXPECT_EQ(IO->GETKEY(), 'c');
    EXPECT_EQ(IO->KeyStuffed, 0);
    EXPECT_EQ(IO->KeyStuffBuf, "");
    EXPECT_EQ(IO->KeyStuffPos, 1);
}

TEST_F(Input, OneKeyWaitsForAKeyOfTheList) {
    Type("xzb");
    // "x" and "z" are passed over without an echo. The list is matched without regard to case and
    // the key comes back in upper case.
    EXPECT_EQ(IO->ONEKEY("ab", true), 'B');
    EXPECT_EQ(Row(1), "B");
}

TEST_F(Input, NumberRanges) {
    struct Case {
        std::string Keys;
        int32_t Low, High;
        // 0 means that a number was entered and is in RangeValue; otherwise this is the key of the
        // list and RangeValue is -1.
        uint8_t Result;
        int32_t Value;
    };
    // Entry ends without Enter once no further digit could give a number in range. In 1..250, "25"
    // still waits because 250 fits, while "26" is complete. In 10..99, Enter after "1" is refused
    // as 1 is below the bound, and the 5 that follows makes 15.
    const std::vector<Case> cases = {
        {"250", 1, 250, 0, 250},     // complete at the third digit
        {"26", 1, 250, 0, 26},       // 260 would pass 250
        {"30", 1, 250, 0, 30},
        {"07\r", 1, 250, 0, 7},      // 0 first is refused
        {"5\r", 1, 250, 0, 5},
        {"2\b3\r", 1, 250, 0, 3},
        {"\rq", 1, 250, 'Q', -1},    // Enter alone is not in the list
        {"7q\r", 1, 250, 0, 7},      // a key of the list only before digits
        // Every number of the range can be typed: a first digit below the
        // lower bound is a prefix, the bound is checked when it is complete.
        {"15", 10, 99, 0, 15},
        {"1\r5", 10, 99, 0, 15},
        {"50", 10, 99, 0, 50},
        {"173", 50, 99, 0, 73},      // no number of 50..99 starts with 1
        {"0", 0, 9, 0, 0},
        {"0", 0, 250, 0, 0},
        {"1000", 1, 1000, 0, 1000},
    };
    for (const Case& c : cases) {
        Clear();
        Type(c.Keys);
        EXPECT_EQ(IO->ONEKEYRANGE("Q", c.Low, c.High), c.Result) << c.Keys;
        EXPECT_EQ(IO->RangeValue, c.Value) << c.Keys;
        EXPECT_EQ(Core->ShutDown, 0) << c.Keys;
    }
    Clear();
    Type("\r");
    // Enter with no digits is returned as 13 when the list contains it; with the list "Q" above it
    // was ignored.
    EXPECT_EQ(IO->ONEKEYRANGE("Q\r", 1, 9), 13);
}

TEST_F(Input, NumberRangeFieldAndEcho) {
    Core->Theme.FieldChar = '_';
    Type("4\r");
    EXPECT_EQ(IO->ONEKEYRANGE("Q", 1, 99), 0);
    // The field is as wide as the upper bound, two digits for 99. The 4 needs Enter because 40 to
    // 49 also fit. The unused cell keeps the fill character in FieldColor2.
    EXPECT_EQ(Row(1), "4_");
    EXPECT_EQ(Console->Cell(1, 1)->Attr, 0x1F);
    EXPECT_EQ(Console->Cell(2, 1)->Attr, 0x17);
    EXPECT_EQ(Console->CursorY, 2);  // "|16" and a line break
    Pending.clear();

    Clear();
    IO->UseInField = 1;
    Type("5" + KUp);
    // The second list holds extended key codes, here 72 for Up. In the range 0..0 the 5 is not
    // accepted and leaves nothing on the screen. AllowArrow is on only during the call.
    EXPECT_EQ(IO->ONEKEYRANGE2("Q", std::string(1, char(72)), 0, 0, false), 72);
    EXPECT_EQ(IO->IsArrow, 1);
    EXPECT_EQ(IO->AllowArrow, 0);
    EXPECT_EQ(Row(1), "");
    Type("5q");
    EXPECT_EQ(IO->ONEKEYRANGE2("Q", "", 0, 0, false), 'Q');
    EXPECT_EQ(Row(1), "");
}

TEST_F(Input, YesNoQuestions) {
    struct Case {
        std::string Keys;
        bool Default;
        bool Answer;
        std::string Shown;
    };
    const std::vector<Case> cases = {
        {"\r", true, true, "Go? Yes"},
        {"\r", false, false, "Go? No"},
        {"xn", true, false, "Go? No"},
        {"Y", false, true, "Go? Yes"},
    };
    for (const Case& c : cases) {
        Clear();
        Type(c.Keys);
        EXPECT_EQ(IO->GETYN("Go? ", c.Default), c.Answer) << c.Keys;
        EXPECT_EQ(Row(1), c.Shown) << c.Keys;
    }
    Clear();
    // The code sets the default for the next question and wins over the argument, true here. It is
    // used up by that one question.
    IO->OUTFULL("|-N");
    Type("\r");
    EXPECT_FALSE(IO->GETYN("Go? ", true));
    EXPECT_EQ(IO->YNDefaultSet, 0);
}

TEST_F(Input, LightbarYesNo) {
    Core->Theme.LightbarYN = 1;
    // Each prompt draws the whole bar in one state, Yes chosen or No chosen. Both are nine
    // characters long, so drawing one over the other leaves nothing behind.
    Core->Prompts[316] = "[YES] no ";
    Core->Prompts[317] = " yes [NO]";
    struct Case {
        std::string Keys;
        bool Default;
        bool Answer;
        std::string Shown;
    };
    // The blank toggles: from No, two blanks go to Yes and back to No. Left and Right move the
    // choice and Enter confirms it, while "n" answers at once.
    const std::vector<Case> cases = {
        {"\r", true, true, "Go? [YES] no"},
        {KRight + "\r", true, false, "Go?  yes [NO]"},
        {"  \r", false, false, "Go?  yes [NO]"},
        {" \r", false, true, "Go? [YES] no"},
        {KLeft + "\r", false, true, "Go? [YES] no"},
        {"n", true, false, "Go?  yes [NO]"},
    };
    for (const Case& c : cases) {
        Clear();
        Type(c.Keys);
        EXPECT_EQ(IO->GETYN("Go? ", c.Default), c.Answer) << c.Keys;
        EXPECT_EQ(Row(1), c.Shown) << c.Keys;
        EXPECT_EQ(IO->AllowArrow, 0);
    }
}

TEST_F(Input, PasswordChecks) {
    Core->NodeNum = 1;
    Core->User->ThisUser.Handle = "Anna";
    BBSCFG.MaxPasswordAttempts = 3;
    // An empty password is accepted without reading a key, and it adds nothing to the log checked
    // below.
    EXPECT_TRUE(IO->GETPW("Password: ", "Wrong!", ""));
    Type("guess\rsecret\r");
    EXPECT_TRUE(IO->GETPW("Password: ", "Wrong!", "SECRET"));
    BBSCFG.MaxPasswordAttempts = 2;
    Type("a\rb\r");
    EXPECT_FALSE(IO->GETPW("Password: ", "Wrong!", "SECRET"));
    const std::string log = ReadFile(Logs() / "node1.log");
    std::vector<std::string> lines;
    // Drops the first 20 characters so that only the message is compared; substr throws on a line
    // shorter than that.
    for (const std::string& l : Lines(log)) lines.push_back(l.substr(20));
    // The user is logged once per call that has a failure, followed by one line per bad attempt:
    // one for the first call, two for the second. The correct answer, matched in any case, adds no
    // line.
    EXPECT_EQ(lines, (std::vector<std::string>{"User: Anna", "Bad password attempt", "User: Anna",
                                               "Bad password attempt", "Bad password attempt"}));
    EXPECT_EQ(log.find("guess"), std::string::npos);
}

TEST_F(Input, LineEditorModes) {
    BBSCFG.UserNameFormat = 1;
    struct Case {
        std::string Keys;
        uint8_t Max;
        uint8_t Mode;
        std::string Result;
        std::string Shown;
    };
    // The masks insert their own separators: ten digits become the 12 characters of a phone
    // number, and a typed hyphen is not doubled. Characters that a mode does not allow are
    // dropped. Ctrl-Y (\x19) empties the line; its literal is split because a following "d" would
    // be read as part of the hex escape.
    const std::vector<Case> cases = {
        {"Hello World\r", 20, inAny, "Hello World", "Hello World"},
        {"hello\r", 20, inUpper, "HELLO", "HELLO"},
        {"jOHN o'NEIL.smith\r", 30, inProper, "John O'neil.Smith", "John O'neil.Smith"},
        {"5551234567\r", 12, inPhone, "555-123-4567", "555-123-4567"},
        {"55a5-1234567\r", 12, inPhone, "555-123-4567", "555-123-4567"},
        {"123199\r", 8, inDate, "12/31/99", "12/31/99"},
        {"pass\r", 20, inPassword, "pass", "****"},
        {"HeLLo\r", 20, inLower, "hello", "hello"},
        {"anna berg\r", 20, inUserName, "ANNA BERG", "ANNA BERG"},
        {"+1.5-x3\r", 20, inNumber, "+1.5-3", "+1.5-3"},
        {"abc\r", 20, inDisplay, "", ""},
        {"abcdefg\r", 5, inAny, "abcde", "abcde"},
        {"abc\x19" "d\r", 20, inAny, "d", "d"},
        {"abc\b\bx\r", 20, inAny, "ax", "ax"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Line(c.Keys, 20, c.Max, c.Mode), c.Result) << c.Keys;
        EXPECT_EQ(Row(1), c.Shown) << c.Keys;
        EXPECT_EQ(Console->CursorY, 2) << "line break after " << c.Keys;
    }
    EXPECT_EQ(Line("abc\r", 20, 20, inNoCR), "abc");
    EXPECT_EQ(Console->CursorY, 1);
    BBSCFG.UserNameFormat = 3;
    // Format 3 capitalises each word of a user name, where format 1 above gave upper case.
    EXPECT_EQ(Line("aNNA bERG\r", 20, 20, inUserName), "Anna Berg");
}

TEST_F(Input, DatesComeBackMonthFirstInEveryFormat) {
    struct Case {
        uint8_t Format;
        std::string Keys;
        std::string Default;
        std::string Shown;
        std::string Result;
    };
    // Only the returned text is put in month-first order; the screen keeps the user's order. In
    // format 2, "311299" shows as 31/12/99 and returns as 12/31/99.
    const std::vector<Case> cases = {
        {1, "123199\r", "", "12/31/99", "12/31/99"},
        {2, "311299\r", "", "31/12/99", "12/31/99"},
        // Year, month, day: typed in the order the format shows.
        {3, "991231\r", "", "99/12/31", "12/31/99"},
        // Editing a date shown in the user's format keeps month and day.
        {3, "\r", "99/12/31", "99/12/31", "12/31/99"},
        {2, "\r", "31/12/99", "31/12/99", "12/31/99"},
        {3, "0102\r", "", "01/02", "01/02"},  // incomplete: as typed
    };
    for (const Case& c : cases) {
        Core->User->ThisUser.DateType = c.Format;
        EXPECT_EQ(Line(c.Keys, 10, 8, inDate, c.Default), c.Result) << c.Keys;
        EXPECT_EQ(Row(1), c.Shown) << c.Keys;
    }
}

TEST_F(Input, DefaultText) {
    struct Case {
        std::string Keys;
        std::string Result;
    };
    // Moving the cursor first keeps the default for editing. Left then Backspace removes the "b"
    // of "abc", and "q" is inserted before the "c", giving "aqc".
    const std::vector<Case> cases = {
        {"x\r", "x"},       // a letter first replaces the default
        {"\b\r", ""},       // Backspace first clears it
        {"\r", "abc"},      // Enter keeps it
        {" z\r", "z"},      // a first blank only clears
        {KLeft + "\bq\r", "aqc"},
        {KHome + KDel + "\r", "bc"},
        {KHome + "x" + KEnd + "y\r", "xabcy"},
        {KLeft + KLeft + KRight + "\b\r", "ac"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Line(c.Keys, 20, 20, inAny, "abc"), c.Result) << c.Keys;
        EXPECT_EQ(Row(1), c.Result) << c.Keys;
    }
}

TEST_F(Input, HistoryKeepsTheFiveNewestLines) {
    for (int i = 1; i <= 6; ++i) Line("l" + std::to_string(i) + "\r", 20, 20, inAny);
    EXPECT_EQ(IO->HistoryCount, 5);
    // Six lines were entered, so l1 has dropped out and l6 to l2 remain. The sixth Up has nowhere
    // to go and stays on l2.
    EXPECT_EQ(Line(KUp + KUp + KUp + KUp + KUp + KUp + "\r", 20, 20, inAny), "l2");
    // The newest is now l2; going back down past it gives the kept text.
    EXPECT_EQ(Line("zz" + KUp + KUp + KDown + KDown + "\r", 20, 20, inAny), "zz");
    EXPECT_EQ(Line(KUp + "\r", 20, 20, inAny), "zz");
    // Password lines are not kept.
    Line("hidden\r", 20, 20, inPassword);
    // Index 1 is the newest entry.
    EXPECT_EQ(IO->InputHistory[1], "zz");
}

TEST_F(Input, FieldsFillColoursAndBrackets) {
    IO->UseInField = 1;
    EXPECT_EQ(Line("ab\r", 8, 20, inAny + inField), "ab");
    EXPECT_EQ(Row(1), "ab......");
    EXPECT_EQ(Console->Cell(1, 1)->Attr, 0x1F);
    EXPECT_EQ(Console->Cell(3, 1)->Attr, 0x17);
    // UseInField stays set after a call, while UseInBrackets below is cleared by the input that
    // uses it.
    EXPECT_EQ(IO->UseInField, 1);

    // Password fields show the password character; Ctrl-Y fills them again.
    EXPECT_EQ(Line("abc\x19\r", 6, 20, inPassword + inField), "");
    EXPECT_EQ(Row(1), "......");
    EXPECT_EQ(Line("abc\x19" "d\r", 6, 20, inPassword + inField), "d");
    EXPECT_EQ(Row(1), "*.....");

    Core->Theme.LeftChar = '[';
    Core->Theme.RightChar = ']';
    Core->Theme.LeftAttr = 0x0C;
    Core->Theme.RightAttr = 0x0A;
    IO->UseInBrackets = 1;
    EXPECT_EQ(Line("ab\r", 5, 20, inAny), "ab");
    // The brackets stand outside the width: 5 columns of field plus one on each side, so the right
    // one is in column 7.
    EXPECT_EQ(Row(1), "[ab   ]");
    EXPECT_EQ(Console->Cell(1, 1)->Attr, 0x0C);
    EXPECT_EQ(Console->Cell(7, 1)->Attr, 0x0A);
    EXPECT_EQ(IO->UseInBrackets, 0);

    // Without ANSI there is no field.
    IO->Graphics = 0;
    EXPECT_EQ(Line("ab\r", 8, 20, inAny + inField), "ab");
    EXPECT_EQ(Row(1), "ab");
}

TEST_F(Input, ALongLineScrollsByHalfTheField) {
    EXPECT_EQ(Line("abcdefghij\r", 5, 20, inAny), "abcdefghij");
    // The view moves 2 columns at a time, half of 5 rounded down. After ten letters the cursor is
    // at position 11 and the view has moved three times, so it starts at "g" with the cursor in
    // its last column.
    EXPECT_EQ(Row(1), "ghij");
    EXPECT_EQ(Line("abcdefghij" + KHome + "\r", 5, 20, inAny), "abcdefghij");
    EXPECT_EQ(Row(1), "abcde");
    EXPECT_EQ(Line("abcdefghij" + KHome + KRight + KRight + KRight + KRight + KRight + KRight + "\r",
                   5, 20, inAny),
              "abcdefghij");
    // Six steps right from the start put the cursor on "g", which takes a single move of 2.
    EXPECT_EQ(Row(1), "cdefg");
    EXPECT_EQ(Console->CursorX, 1);  // after the line break
}

TEST_F(Input, InputSettingsOverrideOnce) {
    IO->InLenSet = 1;
    IO->InLen = 3;
    IO->InMaxSet = 1;
    IO->InMax = 4;
    // InMax replaces the 20 that was passed, and both flags are cleared so that the next call uses
    // its own arguments again. When the two maximums differ, the smaller one counts.
    EXPECT_EQ(Line("abcdef\r", 20, 20, inAny), "abcd");
    EXPECT_EQ(IO->InLenSet, 0);
    EXPECT_EQ(IO->InMaxSet, 0);
    // A larger InMax does not raise the maximum.
    IO->InMaxSet = 1;
    IO->InMax = 9;
    EXPECT_EQ(Line("abcdef\r", 20, 3, inAny), "abc");
}

TEST_F(Input, AnAsciiTerminalEditsWithBackspaces) {
    IO->Graphics = 0;
    EXPECT_EQ(Line("abc\b\bxy\r", 10, 10, inAny), "axy");
    // The removed letters must be gone from the screen too, not just from the result.
    EXPECT_EQ(Row(1), "axy");
}

TEST_F(Input, InactivityEndsTheSession) {
    Core->NodeNum = 1;
    Core->Prompts[136] = "Too slow!";
    BBSCFG.InactivityTimeout = 60;
    Core->InputTimer = 1000;
    uint8_t key = 0;
    // 59 seconds have passed since InputTimer, one short of the limit.
    EXPECT_FALSE(IO->DOINPUTEVENTS(key, 1059));
    EXPECT_EQ(Core->ShutDown, 0);
    // Local mode or the user flag 128, each on its own, turns the timeout off, even after 1000
    // seconds.
    for (auto off : {std::make_pair(1, 0u), std::make_pair(0, 128u)}) {
        Core->LocalMode = static_cast<uint8_t>(off.first);
        Core->User->ThisUser.Flags = off.second;
        IO->DOINPUTEVENTS(key, 2000);
        EXPECT_EQ(Core->ShutDown, 0);
    }
    Core->LocalMode = 0;
    Core->User->ThisUser.Flags = 0;
    BBSCFG.InactivityTimeout = 0;
    IO->DOINPUTEVENTS(key, 9000);
    EXPECT_EQ(Core->ShutDown, 0);
    // A key wait that began before midnight.
    BBSCFG.InactivityTimeout = 60;
    // 10 seconds to midnight plus 50 after it make exactly 60, which already reaches the limit. A
    // plain subtraction would be negative and never end the wait.
    Core->InputTimer = 86390;
    IO->DOINPUTEVENTS(key, 50);
    EXPECT_EQ(Core->ShutDown, 1);
    EXPECT_EQ(Row(1), "Too slow!");
    EXPECT_NE(ReadFile(Logs() / "node1.log").find("Inactivity timeout"), std::string::npos);
}

TEST_F(Input, TimeAndEventWarnings) {
    Core->NodeNum = 1;
    Core->Prompts[133] = "Event soon";
    Core->Prompts[134] = "Five left";
    Core->Prompts[135] = "Time up";
    Core->SetMinute(600);
    Core->User->Security.Time = 60;
    // Ten minutes from minute 600, so the time runs out at 610.
    Core->SETTIMELEFT(10);
    uint8_t key = 0;
    // Sets the minute clock and passes the same moment in seconds, so that both views of the time
    // agree.
    auto poll = [&](int minute) {
        Core->SetMinute(static_cast<int16_t>(minute));
        IO->DOINPUTEVENTS(key, minute * 60);
    };
    poll(605);  // 5 left
    poll(605);
    poll(606);  // 4 left: the warning may come again at 5
    EXPECT_EQ(Row(1), "Five left");
    EXPECT_EQ(Row(2), "");
    EXPECT_EQ(Core->ShutDown, 0);
    Core->NextEvent.Active = 1;
    // The warning is due from minute 609, three before the event. Polling that minute twice must
    // still show it once.
    Core->NextEvent.ExecTime = 612;
    Core->NextEvent.Warning = 3;
    poll(609);
    poll(609);
    EXPECT_EQ(Row(2), "Event soon");
    EXPECT_EQ(Row(3), "");
    poll(610);
    EXPECT_EQ(Row(3), "Time up");
    EXPECT_EQ(Core->ShutDown, 1);
    EXPECT_NE(ReadFile(Logs() / "node1.log").find("User ran out of time"), std::string::npos);
}

TEST_F(Input, ARedrawRequestFromTheKeyHook) {
    IO->GetKeyHook = [](void*, bool) { return true; };
    IO->LastPollSecond = 0;
    // Nothing is typed: the 2 comes from the hook's true result, which ends the key wait.
    EXPECT_EQ(IO->GETKEY(), 2);
}

}  // namespace
