// The menu form's editors by item type, its key moves and exits, its
// dialogs, the page form's hot keys and page keys, and the command pop-up,
// on an in-memory console with keys from a pipe.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/BBS_DATABASE.h"
#include "foundation/m_DateTime.h"
#include "tests/session/io_fixture.h"
#include "tests/support/form_record.h"
#include "ui/BBS_Ansi_CfgCommon.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_Schemes.h"

namespace {

using session_test::IOTest;

// Cursor keys are sequences that start with the same byte as a lone Escape, which is why a script
// puts the single Escape at its end. The byte \x19 empties an edit field, so text typed after it
// replaces the old value instead of adding to it.
const std::string KUp = "\x1b[A", KDown = "\x1b[B", KRight = "\x1b[C", KLeft = "\x1b[D";
const std::string KPgDn = "\x1b[6~", KEsc = "\x1b", KClear = "\x19";

using Record = FormRecord;

// Drives forms that write straight into a record or local variable, then checks the variable, the
// form's state and the screen. Keys reach the session by two routes. Type queues a whole script
// before EXECUTE; TypeOneByOne installs SlowFeed, which the session calls at its key waits and
// which saves the screen, then sends one key. Dialogs that discard early keys need the second
// route, and its saved screens are what ScreenShowed searches afterwards.
class Form : public IOTest {
protected:
    uint8_t AttrAt(int X, int Y) const { return Console->Cell(X, Y)->Attr; }
    std::string Text(int X, int Y, int N) const {
        // Row drops trailing blanks, so the padding lets a test read past the text without substr
        // throwing or returning too few characters.
        std::string r = Row(Y) + std::string(160, ' ');
        return r.substr(static_cast<std::size_t>(X - 1), static_cast<std::size_t>(N));
    }

    // Keys one at a time, one per key wait, for dialogs that drop keys
    // typed ahead; Screens holds the screen as each key is typed.
    void TypeOneByOne(const std::vector<std::string>& Keys) {
        Slow = Keys;
        Screens.clear();
        IO->GetKeyHook = &Form::SlowFeed;
        IO->GetKeyHookData = this;
        // Zero makes the session call the hook at its next key wait instead of holding it back
        // until a later poll.
        IO->LastPollSecond = 0;
    }
    // Looks at one row at a time, so a message split over two rows is not found. A screen is saved
    // as a key is sent, so the script needs a key for the moment the message is up.
    bool ScreenShowed(const std::string& Text) const {
        for (const auto& screen : Screens)
            for (const std::string& row : screen)
                if (row.find(Text) != std::string::npos) return true;
        return false;
    }

    // Keys not sent yet, the next one first. One entry may be a whole escape sequence.
    std::vector<std::string> Slow;
    std::vector<std::vector<std::string>> Screens;
    // Hook calls in a row that found no key to send; each key sent sets it back to 0.
    int SlowIdle = 0;

private:
    // Static, because the hook takes a plain function; the fixture comes back through the data
    // pointer set in TypeOneByOne.
    static bool SlowFeed(void* Data, bool) {
        auto* t = static_cast<Form*>(Data);
        t->IO->LastPollSecond = 0;  // again at the next key wait
        if (!t->Slow.empty()) {
            // The screen is copied before the key goes into the pipe, so it shows what that key
            // will answer.
            std::vector<std::string> rows;
            for (int y = 1; y <= t->IO->ScreenRows; ++y) rows.push_back(t->Row(y));
            t->Screens.push_back(rows);
            const std::string k = t->Slow.front();
            t->Slow.erase(t->Slow.begin());
            if (::write(t->KeyPipe[1], k.data(), k.size()) < 0) return false;
            t->SlowIdle = 0;
        } else if (++t->SlowIdle > 3) {
            // On the fourth call in a row without a key the session is closed, so a form that
            // waits for more input than the script holds returns instead of hanging the test.
            t->Core->CLOSESESSION(0);
        }
        return false;
    }
};

struct TypeCase {
    const char* Name;
    // Adds the single item under test and ties it to a field of the record.
    std::function<void(TAnsiMenuForm&, Record&)> Add;
    const char* Keys;  // the form's Escape follows
    std::function<bool(const Record&)> Check;
};

TEST_F(Form, EveryItemTypeEditsItsVariable) {
    // Enter opens the item, \x19 clears it, and a second Enter stores the text. Byte 250 is
    // brought down to the high limit 200. Characters wrap at 256: 300 becomes 44, a comma, while
    // 256 becomes 0 and is stored as '?'. Options step 1, 2, 3 and back to 1, one per Enter. A
    // literal is split after \x19 when a digit follows, because a hex escape takes in every hex
    // digit after it.
    const std::vector<TypeCase> cases = {
        {"text", [](TAnsiMenuForm& f, Record& r) { f.ADDSTR('X', "Text", 1, 2, 20, 2, 10, 20, 30, &r.Text, ""); },
         "\r\x19hello\r", [](const Record& r) { return r.Text == "hello"; }},
        {"pipe", [](TAnsiMenuForm& f, Record& r) { f.ADDPIPE('X', "Pipe", 1, 2, 20, 2, 10, 20, 30, &r.Pipe, ""); },
         "\r\x19|12Red\r", [](const Record& r) { return r.Pipe == "|12Red"; }},
        {"caps", [](TAnsiMenuForm& f, Record& r) { f.ADDCAPS('X', "Caps", 1, 2, 20, 2, 10, 20, 30, &r.Caps, ""); },
         "\r\x19up\r", [](const Record& r) { return r.Caps == "UP"; }},
        {"password", [](TAnsiMenuForm& f, Record& r) { f.ADDPASS('X', "Pass", 1, 2, 20, 2, 10, 20, 30, &r.Pass, ""); },
         "\r\x19secret\r", [](const Record& r) { return r.Pass == "SECRET"; }},
        {"masked", [](TAnsiMenuForm& f, Record& r) { f.ADDMASK('X', "Mask", 1, 2, 20, 2, 10, 20, 30, &r.Mask, ""); },
         "\r\x19MiXed\r", [](const Record& r) { return r.Mask == "MiXed"; }},
        {"yes/no", [](TAnsiMenuForm& f, Record& r) { f.ADDBOL('X', "Flag", 1, 2, 20, 2, 10, 3, &r.Flag, ""); },
         "\r", [](const Record& r) { return r.Flag; }},
        {"byte above the range", [](TAnsiMenuForm& f, Record& r) { f.ADDBYTE('X', "Byte", 1, 2, 20, 2, 10, 3, 3, 1, 200, &r.Byte, ""); },
         "\r\x19" "250\r", [](const Record& r) { return r.Byte == 200; }},
        {"word", [](TAnsiMenuForm& f, Record& r) { f.ADDWORD('X', "Word", 1, 2, 20, 2, 10, 5, 5, 0, 65535, &r.Word, ""); },
         "\r\x19" "60000\r", [](const Record& r) { return r.Word == 60000; }},
        {"long", [](TAnsiMenuForm& f, Record& r) { f.ADDLONG('X', "Long", 1, 2, 20, 2, 10, 8, 8, -100, 100000, &r.Long, ""); },
         "\r\x19-42\r", [](const Record& r) { return r.Long == -42; }},
        {"option 1 to 2", [](TAnsiMenuForm& f, Record& r) { f.ADDTOG('X', "Tog", 1, 2, 20, 2, 10, 5, 1, 3, "One Two Three", &r.Tog, ""); },
         "\r", [](const Record& r) { return r.Tog == 2; }},
        {"option 1 to 3", [](TAnsiMenuForm& f, Record& r) { f.ADDTOG('X', "Tog", 1, 2, 20, 2, 10, 5, 1, 3, "One Two Three", &r.Tog, ""); },
         "\r\r", [](const Record& r) { return r.Tog == 3; }},
        {"option 1 round to 1", [](TAnsiMenuForm& f, Record& r) { f.ADDTOG('X', "Tog", 1, 2, 20, 2, 10, 5, 1, 3, "One Two Three", &r.Tog, ""); },
         "\r\r\r", [](const Record& r) { return r.Tog == 1; }},
        {"character 300 is 44", [](TAnsiMenuForm& f, Record& r) { f.ADDCHAR('X', "Char", 1, 2, 20, 2, 10, &r.Ch, ""); },
         "\r\x1b[B\x19" "300\r", [](const Record& r) { return r.Ch == ','; }},
        {"character by key", [](TAnsiMenuForm& f, Record& r) { f.ADDCHAR('X', "Char", 1, 2, 20, 2, 10, &r.Ch, ""); },
         "\rq\r", [](const Record& r) { return r.Ch == 'q'; }},
        {"character 0 is ?", [](TAnsiMenuForm& f, Record& r) { f.ADDCHAR('X', "Char", 1, 2, 20, 2, 10, &r.Ch, ""); },
         "\r\x1b[B\x19" "256\r", [](const Record& r) { return r.Ch == '?'; }},
        {"colour", [](TAnsiMenuForm& f, Record& r) { f.ADDATTR('X', "Attr", 1, 2, 20, 2, 10, &r.Attr, ""); },
         "\r\x1b[C\x1b[B\r", [](const Record& r) { return r.Attr == 0x2F; }},
        {"flags", [](TAnsiMenuForm& f, Record& r) { f.ADDFLAG2('X', "Flags", 1, 2, 20, 2, 10, &r.Flags, &r.Desc, ""); },
         "\rC\x1b[B \r\x19Sysop\r\x1b", [](const Record& r) { return r.Flags == ((1u << 3) | (1u << 4)) && r.Desc[3].str() == "Sysop"; }},
        {"julian date", [](TAnsiMenuForm& f, Record& r) { f.ADDITEM(13, 'X', "Julian", 1, 2, 20, 2, 10, 8, 8, &r.Julian, ""); },
         "\r\x19" "123126\r", [](const Record& r) { return r.Julian == DATESTR2JULIAN("12/31/26"); }},
        {"unix date cleared", [](TAnsiMenuForm& f, Record& r) { f.ADDITEM(14, 'X', "Unix", 1, 2, 20, 2, 10, 8, 8, &r.Unix, ""); },
         "\r\x19" "000000\r", [](const Record& r) { return r.Unix == 0; }},
        {"bits", [](TAnsiMenuForm& f, Record& r) { f.ADDBITS('X', "Bits", 1, 2, 20, 2, 10, 4, &r.Bits, ""); },
         "\r", [](const Record& r) { return r.Bits == 5; }},
        {"percent bar", [](TAnsiMenuForm& f, Record& r) { f.ADDBAR('X', "Bar", 1, 2, 20, 2, 10, &r.Bar, ""); },
         "\rTF\x1b", [](const Record& r) { return r.Bar.Active == 1 && r.Bar.Format == 1; }},
        {"address", [](TAnsiMenuForm& f, Record& r) { f.ADDITEM(21, 'X', "Addr", 1, 2, 20, 2, 10, 23, 23, &r.Addr, ""); },
         "\r\x19" "2:250/7.1\r", [](const Record& r) { return ADDR2STR(r.Addr, true) == "2:250/7.1"; }},
        {"invalid address", [](TAnsiMenuForm& f, Record& r) { f.ADDITEM(21, 'X', "Addr", 1, 2, 20, 2, 10, 23, 23, &r.Addr, ""); },
         "\r\x19nonsense\r\r", [](const Record& r) { return ADDR2STR(r.Addr, true) == "1:2/3"; }},
    };
    for (const TypeCase& c : cases) {
        Record r;
        // Declared after the record, so it is destroyed first; its items hold pointers into that
        // record.
        TAnsiMenuForm f;
        c.Add(f, r);
        Type(c.Keys + KEsc);
        EXPECT_EQ(f.EXECUTE(true), '\x1b') << c.Name;
        EXPECT_TRUE(c.Check(r)) << c.Name;
        // This holds for the invalid address too, whose value stays 1:2/3. Changed therefore tells
        // that an edit was made, not that the stored value differs.
        EXPECT_TRUE(f.Changed) << c.Name;
        // A case that ran into the end of the session must not end the next one as well.
        Core->ShutDown = 0;
    }
}

TEST_F(Form, PathFolderCheck) {
    const std::string dir = (Root / "newdir" / "deep").string();
    struct Case { const char* Answer; bool Created; };
    // No has to come first: it expects the folder to be absent, and the Yes case creates it.
    for (const Case& c : {Case{"N", false}, Case{"Y", true}}) {
        Record r;
        r.Path = dir;
        TAnsiMenuForm f;
        f.ADDPATH('X', "Path", 1, 2, 20, 2, 10, 30, 200, &r.Path, "");
        // The first Enter opens the field, the second accepts the path unchanged and brings up the
        // question, and the third entry answers it.
        TypeOneByOne({"\r", "\r", c.Answer, "\r", KEsc});
        f.EXECUTE(true);
        // The edit adds the closing slash, and the path is kept even when the folder is refused.
        EXPECT_EQ(r.Path, dir + "/");
        EXPECT_TRUE(f.Changed);
        EXPECT_TRUE(ScreenShowed("Create " + dir + "/?"));
        EXPECT_EQ(std::filesystem::is_directory(dir), c.Created) << c.Answer;
        Core->ShutDown = 0;
    }
    // A folder that cannot be made is reported.
    Record r;
    // The proc file system lets no one create a folder, root included, so the attempt fails
    // whatever rights the test runs with.
    r.Path = "/proc/kelvox-none";
    TAnsiMenuForm f;
    f.ADDPATH('X', "Path", 1, 2, 20, 2, 10, 30, 200, &r.Path, "");
    // One Enter more than in the loop above, because the failure message has to be closed too.
    TypeOneByOne({"\r", "\r", "Y", "\r", "\r", KEsc});
    f.EXECUTE(true);
    EXPECT_TRUE(ScreenShowed("Unable to create"));
}

TEST_F(Form, InvalidAddressIsReported) {
    Record r;
    TAnsiMenuForm f;
    f.ADDITEM(21, 'X', "Addr", 1, 2, 20, 2, 10, 23, 23, &r.Addr, "");
    // Sent singly, so the screen is saved while the message is up: the Enter after "no" triggers
    // it and the next one closes it.
    TypeOneByOne({"\r", "\x19", "n", "o", "\r", "\r", KEsc});
    f.EXECUTE(true);
    EXPECT_TRUE(ScreenShowed("Invalid address"));
    EXPECT_EQ(ADDR2STR(r.Addr, true), "1:2/3");
}

TEST_F(Form, ValuesAreShownByType) {
    Record r;
    r.Unix = 0;
    r.Path = "/a/very/long/path/to/somewhere/";
    TAnsiMenuForm f;
    // Options are separated by blanks, so an underscore stands for a blank inside an option and is
    // shown as one.
    f.ADDTOG('T', "Tog", 1, 2, 20, 2, 10, 9, 1, 3, "One Two_Words Three", &r.Tog, "");
    f.ADDITEM(14, 'U', "Unix", 1, 3, 20, 3, 10, 8, 8, &r.Unix, "");
    f.ADDPASS('P', "Pass", 1, 4, 20, 4, 10, 8, 8, &r.Pass, "");
    f.ADDPATH('A', "Path", 1, 5, 20, 5, 10, 10, 80, &r.Path, "");
    f.ADDITEM(21, 'D', "Addr", 1, 6, 20, 6, 10, 23, 23, &r.Addr, "");
    f.ADDBITS('B', "Bits", 1, 7, 20, 7, 10, 2, &r.Bits, "");
    // Set after the item was added, to show that drawing reads the variable then and not a copy
    // taken by ADDTOG.
    r.Tog = 2;
    // Items are numbered from 1, so Count itself is the last valid index.
    for (uint16_t n = 1; n <= f.Count; ++n) f.FIELDWRITE(n);
    EXPECT_EQ(Text(20, 2, 9), "Two Words");
    EXPECT_EQ(Text(20, 3, 8), "00/00/00");
    EXPECT_EQ(Text(20, 4, 3), "** ");
    // A path too long for its field shows its end: two dots and the last 8 characters fill the 10
    // columns.
    EXPECT_EQ(Text(20, 5, 10), "..mewhere/");
    EXPECT_EQ(Text(20, 6, 5), "1:2/3");
    // Mask 2 is not set in Bits, so the item reads as a plain No whatever the other bits hold.
    EXPECT_EQ(Text(20, 7, 3), "No ");
    EXPECT_EQ(AttrAt(20, 2), f.DataAttr);
}

TEST_F(Form, AnOptionOutsideItsRangeStartsAtLow) {
    Record r;
    r.Tog = 9;
    TAnsiMenuForm f;
    f.ADDTOG('T', "Tog", 1, 2, 20, 2, 10, 8, 2, 4, "a b c", &r.Tog, "");
    // ADDTOG itself writes to the caller's variable: 9 lies outside 2 to 4 and becomes 2 before
    // the form has run or drawn anything.
    EXPECT_EQ(r.Tog, 2);
}

TEST_F(Form, ASharedHotKeyEditsBothItemsInOrder) {
    Record r;
    bool second = false;
    TAnsiMenuForm f;
    f.ADDBOL('A', "Alpha", 1, 2, 20, 2, 10, 3, &r.Flag, "");
    f.ADDSTR('B', "Beta", 1, 3, 20, 3, 10, 10, 10, &r.Text, "");
    f.ADDBOL('A', "Again", 1, 4, 20, 4, 10, 3, &second, "");
    // The lower-case key matches hot key A on items 1 and 3. Each flag is flipped once, and the
    // selection stays on the last one edited.
    Type("a" + KEsc);
    f.EXECUTE(true);
    EXPECT_TRUE(r.Flag);
    EXPECT_TRUE(second);
    EXPECT_EQ(f.Current, 3);
}

TEST_F(Form, ExitsAndMoves) {
    struct Case {
        const char* Keys;
        bool FirstUp, LastDown;
        char Result;
        // The selected item when the form ends, counted from 1.
        uint16_t Current;
        bool Up, Down, Ext;
    };
    // Items: 1 (2,2) 2 (2,3) in the left column, 3 (40,2) 4 (40,3) right,
    // 5 a choice without a value (hot key Q) under the left column.
    const std::vector<Case> cases = {
        {"\x1b[A", true, false, '\xff', 1, true, false, false},
        {"\x1b[A\x1b", false, false, '\x1b', 1, false, false, false},
        {"\x1b[B\x1b[B\x1b[B\x1b[B", false, true, '\xff', 4, false, true, false},
        {"\x1b[B\x1b[B\x1b", false, false, '\x1b', 3, false, false, false},
        {"\x1b[C\x1b", false, false, '\x1b', 3, false, false, false},
        {"\x1b[C\x1b[B\x1b[D\x1b", false, false, '\x1b', 2, false, false, false},
        {"\x1b[C\x1b[Aq", false, false, 'Q', 5, false, false, false},
        {"\x1b[6~", false, false, 'Q', 1, false, false, true},
        {"!", false, false, '!', 1, false, false, false},
    };
    for (const Case& c : cases) {
        Record r;
        bool a = false, b = false, d = false;
        TAnsiMenuForm f;
        f.ADDBOL('A', "Aa", 2, 2, 10, 2, 6, 3, &a, "");
        f.ADDBOL('B', "Bb", 2, 3, 10, 3, 6, 3, &b, "");
        f.ADDBOL('C', "Cc", 40, 2, 50, 2, 6, 3, &r.Flag, "");
        f.ADDBOL('D', "Dd", 40, 3, 50, 3, 6, 3, &d, "");
        // Without this item, item 4 is the last one, so a fourth Down has nowhere to go and leaves
        // the form.
        if (!c.LastDown) f.ADDNONE('Q', "Quit", 2, 5, 2, 5, 6, "");
        // With this set, Up on the first item returns \xff and sets ExitedUp. Without it the same
        // key leaves the selection on item 1 and the form keeps running.
        f.ExitOnFirstUp = c.FirstUp;
        f.ExitOnLastDown = c.LastDown;
        // Page Down matches this entry and returns Q without moving the selection. The hot key Q
        // gives the same result but selects item 5, so WasExtExit is what tells the two apart.
        f.ExtExitKeys = "Q";
        // A hidden key belongs to no item; it ends the form and is returned as typed, with the
        // selection unchanged.
        f.HiddenKeys = "!";
        Type(c.Keys);
        EXPECT_EQ(f.EXECUTE(true), c.Result) << c.Keys;
        // Down follows the order of adding, so two steps from item 1 reach item 3 in the other
        // column. Left and Right go by position: from item 4 at row 3, Left selects item 2 on the
        // same row.
        EXPECT_EQ(f.Current, c.Current) << c.Keys;
        EXPECT_EQ(f.ExitedUp, c.Up) << c.Keys;
        EXPECT_EQ(f.ExitedDown, c.Down) << c.Keys;
        EXPECT_EQ(f.WasExtExit, c.Ext) << c.Keys;
        Core->ShutDown = 0;
    }
}

// A press and a release at a screen cell (columns and rows from 1).
std::string Click(int X, int Y) {
    // Terminal mouse reports carry each coordinate as one byte, 32 added: column 5, row 3 becomes
    // "%#".
    const std::string at = std::string(1, static_cast<char>(32 + X)) + static_cast<char>(32 + Y);
    // After the introducer comes the button byte, again 32 higher: a blank is the left button
    // pressed, '#' (32 + 3) is a release.
    return "\x1b[M" + std::string(1, ' ') + at + "\x1b[M" + std::string(1, '#') + at;
}

TEST_F(Form, MouseSelectsThenEditsAndClickTargetsEnd) {
    bool a = false, b = false;
    TAnsiMenuForm f;
    f.ADDBOL('A', "Alpha", 2, 2, 20, 2, 10, 3, &a, "");
    f.ADDBOL('B', "Beta", 2, 3, 20, 3, 10, 3, &b, "");
    // A click target has a place and a width but no label or variable; this one covers columns 40
    // to 43 of row 5.
    f.ADDCLICK('K', 40, 5, 4);
    // The first click on Beta selects it, the second edits it; a click
    // past a label's width hits nothing.
    Type(Click(5, 3) + Click(5, 3) + Click(12, 3) + KEsc);
    EXPECT_EQ(f.EXECUTE(true), '\x1b');
    EXPECT_FALSE(a);
    // Two clicks on Beta make a single edit. The label covers columns 2 to 11, so the click at 12
    // misses it; a third hit would have turned the flag back.
    EXPECT_TRUE(b);
    EXPECT_EQ(f.Current, 2);
    // Column 43 is the target's last one, 40 + 4 - 1.
    Type(Click(43, 5));
    EXPECT_EQ(f.EXECUTE(false), 'K');
}

TEST_F(Form, LabelsShowTheirHotKeyAndHelp) {
    Record r;
    TAnsiMenuForm f;
    f.ADDBOL('L', " Flag", 3, 2, 20, 2, 10, 3, &r.Flag, "Help for |14flag");
    f.ADDBOL('X', " Text", 3, 3, 20, 3, 10, 3, &r.Flag, "");
    // BAROFF draws an item as unselected and BARON as selected, so both colour sets are on screen
    // at once without running the form.
    f.BAROFF(2);
    f.BARON(1);
    // The label is filled with blanks to its width of 10, so the selection bar has the same length
    // for every label of that width.
    EXPECT_EQ(Text(3, 2, 10), " Flag     ");
    EXPECT_EQ(AttrAt(3, 2), f.HiAttr);
    // The hot key is matched without regard to case and coloured where it stands in the label: "
    // Flag" starts in column 3, so its l is in column 5. The x of " Text" is in column 6.
    EXPECT_EQ(AttrAt(5, 2), f.HiKeyAttr);
    EXPECT_EQ(AttrAt(5, 3), f.LoAttr);
    EXPECT_EQ(AttrAt(6, 3), f.LoKeyAttr);
    EXPECT_EQ(Text(5, 24, 13), "Help for flag");
    // The colour code takes no column. "Help for " fills columns 5 to 13, so the f in column 14 is
    // the first character in the new colour.
    EXPECT_EQ(AttrAt(14, 24), 0x0E);
}

TEST_F(Form, AddsStopAtSixtyItems) {
    TAnsiMenuForm f;
    for (int n = 0; n < 65; ++n) f.ADDNONE('A', "x", 1, 1, 1, 1, 1, "");
    // The last five adds are dropped without any sign to the caller, who has to compare Count to
    // notice.
    EXPECT_EQ(f.Count, 60);
}

TEST_F(Form, PickingTheSameColourKeepsAnEarlierChange) {
    Record r;
    TAnsiMenuForm f;
    f.ADDATTR('X', "Attr", 1, 2, 20, 2, 10, &r.Attr, "");
    // The first Enter opens the colour picker and the second takes the colour it starts on, which
    // is the item's own.
    Type("\r\r" + KEsc);
    f.EXECUTE(true);
    EXPECT_FALSE(f.Changed);
    // The second run shows that an unchanged pick leaves the flag alone instead of writing false,
    // and that EXECUTE does not clear it at the start. A caller reusing a form has to clear it.
    f.Changed = true;
    Type("\r\r" + KEsc);
    f.EXECUTE(true);
    EXPECT_TRUE(f.Changed);
    EXPECT_EQ(r.Attr, 0x1E);
}

TEST_F(Form, SchemeColoursTheForm) {
    TAnsiMenuForm f;
    const std::string title = "Users";
    SETTHEMEBOX(nullptr, &f, nullptr, &title, nullptr, 2);
    // A form title is stored as given, without the blanks that the same call puts around a box
    // header.
    EXPECT_EQ(f.Title, "Users");
    EXPECT_EQ(f.HelpProc, &DRAWSTATUS);
    EXPECT_EQ(f.LoAttr, 7);
    EXPECT_EQ(f.HiAttr, 93);
    EXPECT_EQ(f.HiKeyAttr, 0x5F);
    EXPECT_EQ(f.EditPadAttr, 93);
    SETTHEMEBOX(nullptr, &f, nullptr, nullptr, nullptr, 4);
    EXPECT_EQ(f.LoKeyAttr, 116);
    EXPECT_EQ(f.DataAttr, 113);
    // The scheme colours are shared by all forms and boxes, so the test puts scheme 0 back before
    // it ends.
    SETTHEMEBOX(nullptr, nullptr, nullptr, nullptr, nullptr, 0);
}

// ---- Page form ------------------------------------------------------------------

TEST_F(Form, PageHotKeysGoToRareLettersFirst) {
    Record r;
    bool b = false;
    TAnsiPageForm p("Edit");
    p.CREATEPAGE("Main");
    p.ADDBOL("Zone", &r.Flag, "");
    p.ADDBOL("Zip", &b, "");
    p.ADDBOL("e", &b, "");
    p.ADDBOL("e", &b, "");
    // Called directly, without running the form, so the keys can be read from the items.
    p.ASSIGNKEYS(*p.Pages[0]);
    EXPECT_EQ(p.Pages[0]->Item(1).HotKey, 'Z');
    // Z is already taken by "Zone", so "Zip" falls to another of its letters.
    EXPECT_EQ(p.Pages[0]->Item(2).HotKey, 'P');
    EXPECT_EQ(p.Pages[0]->Item(3).HotKey, 'E');
    // Both "e" items have a single letter. The first gets it, and the other is left with FormNoKey
    // and can be reached by moving alone.
    EXPECT_EQ(p.Pages[0]->Item(4).HotKey, FormNoKey);
    EXPECT_EQ(p.Pages[0]->Item(1).Label, " Zone");
    // An empty help text falls back to the item's name, without the blank that the label gets in
    // front.
    EXPECT_EQ(p.Pages[0]->Item(1).Help, "Zone");
    EXPECT_EQ(p.Pages[0]->Item(1).FieldX, 5 + 16 + 2);
    EXPECT_EQ(p.Pages[0]->Item(2).LabelY, 7);
}

TEST_F(Form, ASeventhPageIsIgnored) {
    Record r;
    TAnsiPageForm p("Edit");
    for (int n = 1; n <= 7; ++n) {
        p.CREATEPAGE("P" + std::to_string(n));
        p.ADDBOL("Item", &r.Flag, "");
    }
    EXPECT_EQ(p.PageCount, 6);
    // The seventh CREATEPAGE adds no page, but the ADDBOL after it still works on the latest page,
    // so page 6 ends with two items.
    EXPECT_EQ(p.Pages[5]->Count, 2);
}

struct PageLog {
    std::vector<int> Pages;
    // Not owned. The key callback is given no page number, so it reads CurrentPage from here.
    TAnsiPageForm* Form;
};

// Leaves both reference arguments untouched, so the form goes on as if the key had done nothing.
void LogPage(char, bool&, bool&, void* Data) {
    auto* log = static_cast<PageLog*>(Data);
    log->Pages.push_back(log->Form->CurrentPage);
}

TEST_F(Form, PageKeys) {
    struct Case {
        const char* Keys;  // "!" records the page
        std::vector<int> Pages;
    };
    // Tab wraps from page 3 to 1, while Page Down and Left stop at the last and first page. Home
    // and End go to the ends, and a digit goes to its page. Down and Up change the page here
    // because each page has one item, so every step leaves it.
    const std::vector<Case> cases = {
        {"\t!\t!\t!", {2, 3, 1}},
        {"\x1b[6~\x1b[6~!\x1b[6~!", {3, 3}},
        {"3!\x1b[5~!\x1b[H!\x1b[F!", {3, 2, 1, 3}},
        {"\x1b[C!\x1b[D!\x1b[D!", {2, 1, 1}},
        {"\x1b[B!\x1b[A!\x1b[A!", {2, 1, 1}},
    };
    for (const Case& c : cases) {
        bool v[3] = {};
        TAnsiPageForm p("Edit");
        // Makes the form pass '!' to OnKey instead of ignoring it.
        p.ExtraKeys = "!";
        for (int n = 0; n < 3; ++n) {
            p.CREATEPAGE("Page" + std::to_string(n + 1));
            p.ADDBOL("Value", &v[n], "");
        }
        PageLog log{{}, &p};
        p.OnKey = LogPage;
        p.OnKeyData = &log;
        Type(std::string(c.Keys) + KEsc);
        p.EXECUTE();
        EXPECT_EQ(log.Pages, c.Pages) << c.Keys;
        Core->ShutDown = 0;
    }
}

// A custom item's calls: its mode and caller value; Enter (mode 1) marks
// the form changed.
struct CustomLog {
    // One entry per call as "mode:value"; mode 0 draws the item and mode 1 edits it.
    std::vector<std::string> Calls;
    int Draws = 0;
};

void LogCustom(uint8_t Mode, FORMITEMREC& Item, bool& Changed, void* Data) {
    static_cast<CustomLog*>(Data)->Calls.push_back(std::to_string(Mode) + ":" + std::to_string(Item.CallerValue));
    // The reference leads back to the form, so this is how a custom item makes CHANGED report
    // true.
    if (Mode == 1) Changed = true;
}

void LogDraw(void* Data) { ++static_cast<CustomLog*>(Data)->Draws; }

TEST_F(Form, CustomItemsDrawAndEditThemselves) {
    CustomLog log;
    TAnsiPageForm p("Edit");
    p.CREATEPAGE("General");
    // 42 is the caller's own number. It comes back in CallerValue, so one callback can serve
    // several items.
    p.ADDNONE("Mine", 42, LogCustom, &log, "");
    p.OnDraw = LogDraw;
    p.OnDrawData = &log;
    // Enter and the item's hot key ("M", the first of its letters handed
    // out) both edit it; nothing ends the form but Escape.
    Type("\rm" + KEsc);
    p.EXECUTE();
    // A single draw followed by two edits: the form does not ask the item to draw itself again
    // after an edit, so a callback whose look changes must redraw while editing.
    EXPECT_EQ(log.Calls, (std::vector<std::string>{"0:42", "1:42", "1:42"}));
    EXPECT_EQ(log.Draws, 1);
    EXPECT_TRUE(p.CHANGED());
}

TEST_F(Form, TheCallersTextStaysOverEveryPageDrawn) {
    bool v[2] = {};
    TAnsiPageForm p("Edit");
    p.CREATEPAGE("General");
    p.ADDBOL("One", &v[0], "");
    p.CREATEPAGE("Misc");
    p.ADDBOL("Two", &v[1], "");
    // Runs after the page is drawn; a text written before that would be wiped by the page.
    p.OnDraw = [](void*) { WRITEXY(20, 8, 7, "HINT"); };
    Type("\t");
    // Escape is held back so that the saved screen shows page 2 and not the one on which Tab was
    // typed.
    TypeLater(KEsc);
    p.EXECUTE();
    // Page 2 as it stood when Escape came: its draw did not wipe the hint.
    ASSERT_GE(Snapshot.size(), 8u);
    // Snapshot and substr count from 0, so index 7 is row 8 and offset 19 is column 20.
    EXPECT_EQ(Snapshot[7].substr(19, 4), "HINT");
    EXPECT_NE(Snapshot[6].find("2:MISC"), std::string::npos);
}

TEST_F(Form, PageListAndCounter) {
    bool v[2] = {};
    TAnsiPageForm p("Edit");
    p.CREATEPAGE("General");
    p.ADDBOL("One", &v[0], "");
    p.ADDBOL("Two", &v[0], "");
    p.CREATEPAGE("Misc");
    p.ADDBOL("Three", &v[1], "");
    Type("\t" + KEsc);
    p.EXECUTE();
    // The screen when Tab was typed: page 1 shown.
    ASSERT_GE(Snapshot.size(), 8u);
    // The page on view is listed in capitals and the others as they were named, so the case of the
    // letters shows which page was drawn.
    EXPECT_NE(Snapshot[5].find("1:GENERAL"), std::string::npos);
    EXPECT_NE(Snapshot[6].find("2:Misc"), std::string::npos);
    EXPECT_NE(Snapshot[7].find("Page 1 of 2"), std::string::npos);
    EXPECT_TRUE(p.CHANGED() == false);
}

TEST_F(Form, OnePageShowsNoPageList) {
    bool v = false;
    TAnsiPageForm p("Edit");
    p.CREATEPAGE("General");
    p.ADDBOL("One", &v, "");
    // The key N comes from inside "One". With one item and one page the hot key still edits
    // directly.
    Type("n" + KEsc);
    p.EXECUTE();
    EXPECT_TRUE(v);
    EXPECT_TRUE(p.CHANGED());
    for (const std::string& row : Snapshot) EXPECT_EQ(row.find("Page 1"), std::string::npos);
}

// ---- Command pop-up --------------------------------------------------------------

TEST_F(Form, CommandOptionReturnsTheChosenKey) {
    struct Case { const char* Keys; char Result; };
    // A lower-case h finds the option H, and the key is returned as written in the list, so the
    // second option gives a lower-case d. Escape returns 27, and Enter alone takes the first
    // option.
    const std::vector<Case> cases = {{"h", 'H'}, {"\x1b[B\r", 'd'}, {"\x1b", 27}, {"\r", 'H'}};
    for (const Case& c : cases) {
        Type(c.Keys);
        EXPECT_EQ(GETCOMMANDOPTION(5, "H-Toggle Hide|d-Delete|", 0), c.Result) << c.Keys;
        Core->ShutDown = 0;
    }
    // A separate run, so the saved screen is the untouched pop-up with Escape as its first key.
    Type("\x1b");
    GETCOMMANDOPTION(5, "H-Toggle Hide|d-Delete|", 0);
    ASSERT_GE(Snapshot.size(), 8u);
    // Each entry is a key, a dash and a text, closed by a bar. The pop-up shows a blank in place
    // of the dash and starts its entries on row 6, one below the row it was given.
    EXPECT_EQ(Snapshot[5].substr(28, 14), " H Toggle Hide");
    EXPECT_EQ(Snapshot[6].substr(28, 9), " d Delete");
}

}  // namespace
