// Menu files: the .mnu text layout read and written, the editing operations
// and item IDs.
#include "menus/BBS_MENUDATA.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class MenuFiles : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return (Dir / name).string(); }
    void Write(const std::string& name, const std::string& text) const {
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before a test loads it. Binary mode keeps the line ends exactly as given.
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::vector<std::string> SavedLines(const std::string& name) const {
        std::ifstream f(Path(name), std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(f)), {});
        std::vector<std::string> lines;
        std::stringstream ss(all);
        for (std::string l; std::getline(ss, l);) lines.push_back(l);
        // getline returns the same lines whether or not the last one is ended, so the final line
        // feed is checked on its own. The check for empty text comes first because back() needs at
        // least one character.
        EXPECT_TRUE(all.empty() || all.back() == '\n');
        return lines;
    }
    TempDir Scratch{"kelvox-menudata"};
    // Members are initialised in the order of their declaration, so Dir must stay below Scratch,
    // whose path it copies.
    fs::path Dir = Scratch.Path;
};

// Lines of a menu file, joined with LF.
std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// The 14 header lines of a menu with the given flag line and LastID.
std::vector<std::string> Header(const std::string& flags, const std::string& lastId) {
    // The order of these lines is the file format: description, access string, fallback menu,
    // flags, LastID, node status, header, prompt, display file, lightbar column and row, marquee,
    // margins and an empty line.
    return {"Test menu", "s10", "main", flags, lastId, "Browsing",
            "|CR|14Head", "|CR|09Pick: ", "testdisp", "5", "22",
            "1;10;2;40;1;0;50;|14Moving text", "2 3 4 5 6 7", ""};
}

// One item: text lines, hot key, flags, timer, position, ID, jumps, commands
// given as {code, acs, data, grid event}.
std::vector<std::string> Item(const std::string& key, const std::string& flags, int timer,
                              int x, int y, int id, std::vector<int> jumps,
                              std::vector<std::vector<std::string>> cmds,
                              const std::string& acs = "") {
    // These 12 lines, two of them empty, are followed by 10 jumps and the command count, so an
    // item without commands takes 23 lines. Each command adds 6: its four values and two empty
    // lines.
    std::vector<std::string> l = {"|09(" + key + ")", "off " + key, "on " + key, key, acs,
                                  flags, std::to_string(timer), std::to_string(x),
                                  std::to_string(y), std::to_string(id), "", ""};
    // Padding to ten lets a test name only the jumps it needs. The file must always hold ten jump
    // lines, since a reader that counts lines would otherwise take the command count for a jump.
    jumps.resize(10, 0);
    for (int j : jumps) l.push_back(std::to_string(j));
    l.push_back(std::to_string(cmds.size()));
    for (const auto& c : cmds) {
        l.insert(l.end(), c.begin(), c.end());
        l.push_back("");
        l.push_back("");
    }
    return l;
}

// A menu file written by hand from the layout, one item of every kind: an
// ordinary key, a long key, a line feed, every special key, a TIMER item, a
// lightbar item with grid jumps, and an item whose ID reads 0.
TEST_F(MenuFiles, HandWrittenFileWithEveryItemKind) {
    // The flag digits go by position: 2 for the input characters, 1 for the menu type, 1 for the
    // input type, 0 for the columns, 1 for using global items and 0 for resetting the timer.
    std::vector<std::string> file = Header("21101000000000000000", "5");
    auto add = [&file](std::vector<std::string> lines) {
        file.insert(file.end(), lines.begin(), lines.end());
    };
    add(Item("A", "10000000000000000000", 0, 3, 4, 1, {2, 0, 0, 0, 0, 0, 0, 0, 0, 7},
             {{"GO", "", "main", "0"}, {"-S", "s20", "logged", "1"}}, "s10"));
    // Item flags start with redraw, timer type and show-when, so "002" means no redraw, timer type
    // 0 and swNever.
    add(Item("AB", "00200000000000000000", 0, 0, 0, 2, {}, {{"GT", "", "long key", "0"}}));
    for (const char* special : {"AFTER", "EVERY", "FIRSTCMD", "LINEFEED", "ENTER", "ESCAPE", "TAB",
                                "HOME", "UP", "PAGEUP", "LEFT", "RIGHT", "END", "DOWN", "PAGEDOWN"})
        add(Item(special, "10000000000000000000", 0, 0, 0, 3, {}, {{"-B", "", "", "0"}}));
    // The second flag digit, 2, is the timer type ttOncePerRedraw, and the 30 goes to the item's
    // Timer field.
    add(Item("TIMER", "12000000000000000000", 30, 0, 0, 9, {}, {{"GO", "", "idle", "0"}}));
    add(Item("Z", "1", 0, 0, 0, 0, {}, {}));  // short flag line, ID 0
    Write("every.mnu", Join(file));

    TMenuData m;
    ASSERT_TRUE(m.LOAD(false, Path("every.mnu")));
    EXPECT_EQ(m.Info.Description.str(), "Test menu");
    EXPECT_EQ(m.Info.ACS.str(), "s10");
    EXPECT_EQ(m.Info.Fallback.str(), "main");
    EXPECT_EQ(m.Info.InputChars, icHidden);
    EXPECT_EQ(m.Info.MenuType, mtLightbar);
    EXPECT_EQ(m.Info.InputType, itHotKey);
    EXPECT_EQ(m.Info.DispCols, 0);
    EXPECT_EQ(m.Info.UseGlobal, 1);
    EXPECT_EQ(m.Info.ResetTimer, 0);
    EXPECT_EQ(m.Info.NodeStatus.str(), "Browsing");
    EXPECT_EQ(m.Info.Header.str(), "|CR|14Head");
    EXPECT_EQ(m.Info.Prompt.str(), "|CR|09Pick: ");
    EXPECT_EQ(m.Info.DispFile.str(), "testdisp");
    EXPECT_EQ(m.Info.LightX, 5);
    EXPECT_EQ(m.Info.LightY, 22);
    EXPECT_EQ(m.Info.Marquee, "1;10;2;40;1;0;50;|14Moving text");
    EXPECT_EQ(m.Info.Margins, (std::array<uint8_t, 6>{2, 3, 4, 5, 6, 7}));

    // Two letter keys, 15 special keys, the timer item and the last item with ID 0 make 19.
    ASSERT_EQ(m.ItemCount, 19);
    // Items and Cmds are counted from 1, so the loops here run up to and including ItemCount and
    // CmdCount.
    const RecMenuItem& a = *m.Items[1];
    EXPECT_EQ(a.Text.str(), "|09(A)");
    EXPECT_EQ(a.TextOff.str(), "off A");
    EXPECT_EQ(a.TextOn.str(), "on A");
    EXPECT_EQ(a.HotKey.str(), "A");
    EXPECT_EQ(a.ACS.str(), "s10");
    EXPECT_EQ(a.ReDraw, 1);
    EXPECT_EQ(a.X, 3);
    EXPECT_EQ(a.Y, 4);
    EXPECT_EQ(a.ID, 1);
    EXPECT_EQ(a.Jumps[jmpUp], 2);
    // The tenth jump line in the file is jmpEnd and the first is jmpUp; only these two are set in
    // the item above.
    EXPECT_EQ(a.Jumps[jmpEnd], 7);
    EXPECT_EQ(a.Armed, 1);
    ASSERT_EQ(a.CmdCount, 2);
    EXPECT_EQ(a.Cmds[1]->Cmd.str(), "GO");
    EXPECT_EQ(a.Cmds[1]->Data.str(), "main");
    EXPECT_EQ(a.Cmds[2]->Cmd.str(), "-S");
    EXPECT_EQ(a.Cmds[2]->ACS.str(), "s20");
    EXPECT_EQ(a.Cmds[2]->Data.str(), "logged");
    EXPECT_EQ(a.Cmds[2]->GridEvent, 1);

    const RecMenuItem& ab = *m.Items[2];
    EXPECT_EQ(ab.HotKey.str(), "AB");
    EXPECT_EQ(ab.ReDraw, 0);
    EXPECT_EQ(ab.TimerType, 0);
    EXPECT_EQ(ab.ShowWhen, swNever);

    // The special keys were added third to seventeenth, so LINEFEED, the fourth of them, is item
    // 6. Their names are kept as plain text in HotKey.
    for (int i = 3; i <= 17; ++i) {
        EXPECT_EQ(m.Items[i]->CmdCount, 1) << i;
        EXPECT_EQ(m.Items[i]->Cmds[1]->Cmd.str(), "-B") << i;
    }
    EXPECT_EQ(m.Items[6]->HotKey.str(), "LINEFEED");
    EXPECT_EQ(m.Items[17]->HotKey.str(), "PAGEDOWN");

    const RecMenuItem& timer = *m.Items[18];
    EXPECT_EQ(timer.HotKey.str(), "TIMER");
    EXPECT_EQ(timer.Timer, 30);
    EXPECT_EQ(timer.TimerType, ttOncePerRedraw);

    // A flag line shorter than its digits reads the missing ones as 0; an
    // ID of 0 takes the next free one after LastID 5 (6 and 7 are free).
    const RecMenuItem& z = *m.Items[19];
    EXPECT_EQ(z.ReDraw, 1);
    EXPECT_EQ(z.TimerType, 0);
    EXPECT_EQ(z.ShowWhen, 0);
    EXPECT_EQ(z.CmdCount, 0);
    EXPECT_EQ(z.ID, 6);
    EXPECT_EQ(m.Info.LastID, 6);
}

// Every field set to a value of its own, saved, checked line by line against
// the layout, and read back.
TEST_F(MenuFiles, EveryFieldSurvivesSaveAndLoad) {
    TMenuData m;
    RecMenuInfo& h = m.Info;
    h.Description = "Round trip";
    h.ACS = "s20 fA";
    h.DispFile = "rt@S";
    h.Fallback = "back";
    h.NodeStatus = "Testing round trips";
    h.Header = std::string(160, 'H');
    h.Prompt = "|CR|11Prompt;with;semis";
    h.Marquee = "1;2;23;76;5;1;400;|14Text;with;semis";
    h.LightX = 160;
    h.LightY = 60;
    h.MenuType = mtLightbarPrompt;
    h.InputType = itLongKey;
    h.InputChars = icLowercase;
    h.DispCols = 8;
    h.UseGlobal = 1;
    h.ResetTimer = 1;
    h.Margins = {1, 2, 3, 4, 5, 60};
    // The second argument decides whether the new item gets the default command, so item 1 starts
    // with GO to "main" and item 2 with no command at all.
    m.INSERTITEM(1, true);
    m.INSERTITEM(2, false);
    RecMenuItem& it = *m.Items[1];
    it.Text = "|09(|10X|09) Text";
    it.TextOff = "off";
    it.TextOn = "on";
    // Twelve characters are the longest hot key the field holds, and the 160 characters of the
    // header and the 250 of the command data likewise have to come back whole.
    it.HotKey = "LONGKEY12345";
    it.ACS = "!s255";
    it.ShowWhen = swAlways;
    it.ReDraw = 0;
    it.Jumps = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    it.X = 77;
    it.Y = 24;
    it.Timer = 65535;
    it.TimerType = ttOncePerMenu;
    it.ID = MenuGlobalID;  // written as -1
    // The new command goes in at position 2, behind the default GO. The reference "it" is still
    // used afterwards, since the item itself stays in place.
    m.INSERTCOMMAND(1, 2);
    it.Cmds[2]->Cmd = "-M";
    it.Cmds[2]->ACS = "OK";
    it.Cmds[2]->Data = std::string(250, 'd');
    it.Cmds[2]->GridEvent = 10;
    h.LastID = 41;
    ASSERT_TRUE(m.SAVE(Path("rt.mnu")));

    const auto lines = SavedLines("rt.mnu");
    // 14 header lines, 35 for the item with two commands and 23 for the one without make 72.
    ASSERT_EQ(lines.size(), 14u + (22 + 1 + 2 * 6) + (22 + 1));
    EXPECT_EQ(lines[0], "Round trip");
    EXPECT_EQ(lines[1], "s20 fA");
    EXPECT_EQ(lines[2], "back");
    // The digits are icLowercase 1, mtLightbarPrompt 3, itLongKey 2, 8 columns, and 1 each for
    // global items and timer reset. The other fourteen are written as zeros.
    EXPECT_EQ(lines[3], "13281100000000000000");
    EXPECT_EQ(lines[4], "41");
    EXPECT_EQ(lines[5], "Testing round trips");
    EXPECT_EQ(lines[6], std::string(160, 'H'));
    EXPECT_EQ(lines[7], "|CR|11Prompt;with;semis");
    EXPECT_EQ(lines[8], "rt@S");
    EXPECT_EQ(lines[9], "160");
    EXPECT_EQ(lines[10], "60");
    EXPECT_EQ(lines[11], "1;2;23;76;5;1;400;|14Text;with;semis");
    EXPECT_EQ(lines[12], "1 2 3 4 5 60");
    EXPECT_EQ(lines[13], "");
    // The first item begins at index 14, so its hot key is at 17, its flags at 19, its ID at 23,
    // its jumps from 26 to 35 and its command count at 36.
    EXPECT_EQ(lines[14], "|09(|10X|09) Text");
    EXPECT_EQ(lines[17], "LONGKEY12345");
    EXPECT_EQ(lines[18], "!s255");
    // Redraw is 0, the timer type ttOncePerMenu is 1 and swAlways is 1, in the order of the item
    // flags.
    EXPECT_EQ(lines[19], "01100000000000000000");
    EXPECT_EQ(lines[20], "65535");
    EXPECT_EQ(lines[21], "77");
    EXPECT_EQ(lines[22], "24");
    EXPECT_EQ(lines[23], "-1");
    EXPECT_EQ(lines[26], "1");
    EXPECT_EQ(lines[35], "10");
    EXPECT_EQ(lines[36], "2");
    EXPECT_EQ(lines[37], "GO");
    EXPECT_EQ(lines[39], "main");
    // The first command takes indexes 37 to 42 with its two empty lines, so the second starts at
    // 43.
    EXPECT_EQ(lines[43], "-M");
    EXPECT_EQ(lines[44], "OK");
    EXPECT_EQ(lines[45], std::string(250, 'd'));
    EXPECT_EQ(lines[46], "10");

    TMenuData r;
    ASSERT_TRUE(r.LOAD(false, Path("rt.mnu")));
    const RecMenuInfo& g = r.Info;
    EXPECT_EQ(g.Description.str(), h.Description.str());
    EXPECT_EQ(g.ACS.str(), h.ACS.str());
    EXPECT_EQ(g.DispFile.str(), h.DispFile.str());
    EXPECT_EQ(g.Fallback.str(), h.Fallback.str());
    EXPECT_EQ(g.NodeStatus.str(), h.NodeStatus.str());
    EXPECT_EQ(g.Header.str(), h.Header.str());
    EXPECT_EQ(g.Prompt.str(), h.Prompt.str());
    EXPECT_EQ(g.Marquee, h.Marquee);
    EXPECT_EQ(g.LightX, h.LightX);
    EXPECT_EQ(g.LightY, h.LightY);
    EXPECT_EQ(g.MenuType, h.MenuType);
    EXPECT_EQ(g.InputType, h.InputType);
    EXPECT_EQ(g.InputChars, h.InputChars);
    EXPECT_EQ(g.DispCols, h.DispCols);
    EXPECT_EQ(g.UseGlobal, h.UseGlobal);
    EXPECT_EQ(g.ResetTimer, h.ResetTimer);
    EXPECT_EQ(g.Margins, h.Margins);
    EXPECT_EQ(g.LastID, h.LastID);
    ASSERT_EQ(r.ItemCount, 2);
    // Item 2 was never changed after its insertion, so the loop also covers the default values and
    // an item with no commands.
    for (int i = 1; i <= 2; ++i) {
        const RecMenuItem& a = *m.Items[i];
        const RecMenuItem& b = *r.Items[i];
        EXPECT_EQ(b.ID, a.ID);
        EXPECT_EQ(b.Text.str(), a.Text.str());
        EXPECT_EQ(b.TextOff.str(), a.TextOff.str());
        EXPECT_EQ(b.TextOn.str(), a.TextOn.str());
        EXPECT_EQ(b.HotKey.str(), a.HotKey.str());
        EXPECT_EQ(b.ACS.str(), a.ACS.str());
        EXPECT_EQ(b.ShowWhen, a.ShowWhen);
        EXPECT_EQ(b.ReDraw, a.ReDraw);
        EXPECT_EQ(b.Jumps, a.Jumps);
        EXPECT_EQ(b.X, a.X);
        EXPECT_EQ(b.Y, a.Y);
        EXPECT_EQ(b.Timer, a.Timer);
        EXPECT_EQ(b.TimerType, a.TimerType);
        EXPECT_EQ(b.Armed, 1);  // set by every load
        ASSERT_EQ(b.CmdCount, a.CmdCount);
        for (int c = 1; c <= a.CmdCount; ++c) {
            EXPECT_EQ(b.Cmds[c]->Cmd.str(), a.Cmds[c]->Cmd.str());
            EXPECT_EQ(b.Cmds[c]->ACS.str(), a.Cmds[c]->ACS.str());
            EXPECT_EQ(b.Cmds[c]->Data.str(), a.Cmds[c]->Data.str());
            EXPECT_EQ(b.Cmds[c]->GridEvent, a.Cmds[c]->GridEvent);
        }
    }

    // Saving what was read gives the same file.
    ASSERT_TRUE(r.SAVE(Path("rt2.mnu")));
    // Equal lines after a second save show that loading neither drops nor alters anything that a
    // save writes, the marquee text with its semicolons included.
    EXPECT_EQ(SavedLines("rt2.mnu"), lines);
}

TEST_F(MenuFiles, LongLinesAreCutToTheirFieldAndCRLFIsAccepted) {
    std::vector<std::string> file = Header("00000000000000000000", "0");
    file[0] = std::string(40, 'D');                   // Description holds 30
    // The key has 20 characters, but the field keeps 12. The rest of that line is dropped and does
    // not spill into the next field.
    std::vector<std::string> item = Item(std::string(20, 'K'), "1", 0, 0, 0, 1, {}, {});
    file.insert(file.end(), item.begin(), item.end());
    std::string text;
    // Each line ends in CR and LF here. A CR left on a line would show up in short fields such as
    // the access string, which is compared exactly.
    for (const auto& l : file) text += l + "\r\n";
    Write("long.mnu", text);
    TMenuData m;
    ASSERT_TRUE(m.LOAD(false, Path("long.mnu")));
    EXPECT_EQ(m.Info.Description.str(), std::string(30, 'D'));
    EXPECT_EQ(m.Info.ACS.str(), "s10");  // no CR left on the line
    ASSERT_EQ(m.ItemCount, 1);
    EXPECT_EQ(m.Items[1]->HotKey.str(), std::string(12, 'K'));
}

TEST_F(MenuFiles, MoreThan99ItemsLoadTheFirst99) {
    std::vector<std::string> file = Header("00000000000000000000", "0");
    // The 21 items above the limit are ignored, and the load still succeeds with items 1 to 99.
    for (int i = 1; i <= 120; ++i) {
        auto item = Item("K" + std::to_string(i), "1", 0, 0, 0, i, {}, {{"GO", "", "m", "0"}});
        file.insert(file.end(), item.begin(), item.end());
    }
    Write("big.mnu", Join(file));
    TMenuData m;
    ASSERT_TRUE(m.LOAD(false, Path("big.mnu")));
    EXPECT_EQ(m.ItemCount, 99);
    EXPECT_EQ(m.Items[99]->HotKey.str(), "K99");
}

// A command count above 25 keeps 25 commands, and the next item is still
// read from the right line.
TEST_F(MenuFiles, CommandCountAbove25KeepsTheFileInStep) {
    std::vector<std::vector<std::string>> cmds;
    // The five commands above the limit take 30 lines in the file. They must be read and dropped,
    // or item B would start in the middle of A's commands.
    for (int c = 1; c <= 30; ++c) cmds.push_back({"GT", "", "c" + std::to_string(c), "0"});
    std::vector<std::string> file = Header("00000000000000000000", "0");
    auto a = Item("A", "1", 0, 0, 0, 1, {}, cmds);
    auto b = Item("B", "1", 0, 0, 0, 2, {}, {{"GO", "", "next", "0"}});
    file.insert(file.end(), a.begin(), a.end());
    file.insert(file.end(), b.begin(), b.end());
    Write("cmds.mnu", Join(file));
    TMenuData m;
    ASSERT_TRUE(m.LOAD(false, Path("cmds.mnu")));
    ASSERT_EQ(m.ItemCount, 2);
    EXPECT_EQ(m.Items[1]->CmdCount, 25);
    EXPECT_EQ(m.Items[1]->Cmds[25]->Data.str(), "c25");
    EXPECT_EQ(m.Items[2]->HotKey.str(), "B");
    EXPECT_EQ(m.Items[2]->Cmds[1]->Data.str(), "next");
}

TEST_F(MenuFiles, AppendKeepsTheHeaderAndMarksItemsGlobal) {
    std::vector<std::string> own = Header("00000000000000000000", "3");
    auto a = Item("A", "1", 0, 0, 0, 1, {}, {});
    own.insert(own.end(), a.begin(), a.end());
    // The appended file has other flags, another description and LastID 50, so each header value
    // that leaked into the loaded menu would show in the checks below.
    std::vector<std::string> global = Header("21111100000000000000", "50");
    global[0] = "Global";
    // One item has ID 0 and one a normal ID of 7. Both become MenuGlobalID, so an appended item
    // neither takes a new number from the menu's own range nor clashes with one.
    for (int id : {0, 7}) {
        auto g = Item("G" + std::to_string(id), "1", 0, 0, 0, id, {}, {{"GI", "", "", "0"}});
        global.insert(global.end(), g.begin(), g.end());
    }
    Write("own.mnu", Join(own));
    Write("global.mnu", Join(global));
    TMenuData m;
    ASSERT_TRUE(m.LOAD(false, Path("own.mnu")));
    // With true as its first argument LOAD adds to the items already there and leaves Info alone;
    // with false it replaces both.
    ASSERT_TRUE(m.LOAD(true, Path("global.mnu")));
    ASSERT_EQ(m.ItemCount, 3);
    EXPECT_EQ(m.Items[1]->ID, 1);
    EXPECT_EQ(m.Items[2]->ID, MenuGlobalID);
    EXPECT_EQ(m.Items[3]->ID, MenuGlobalID);
    EXPECT_EQ(m.Items[3]->HotKey.str(), "G7");
    EXPECT_EQ(m.Info.Description.str(), "Test menu");
    EXPECT_EQ(m.Info.LastID, 3);
    EXPECT_EQ(m.Info.MenuType, 0);
}

TEST_F(MenuFiles, FailedLoadLeavesAnEmptyMenu) {
    TMenuData m;
    // The item is there to show that the failed load clears the menu. A caller that ignores the
    // result gets no items and not those of the menu loaded before.
    m.INSERTITEM(1, true);
    EXPECT_FALSE(m.LOAD(false, Path("missing.mnu")));
    EXPECT_EQ(m.ItemCount, 0);
    EXPECT_FALSE(m.LOAD(false, ""));
}

// The flag line of the header: digits 2, 1, 1, 0, 0, 0 and fourteen zeros.
TEST_F(MenuFiles, HeaderFlagDigits) {
    std::vector<std::string> file = Header("21100000000000000000", "0");
    Write("flags.mnu", Join(file));
    TMenuData m;
    ASSERT_TRUE(m.LOAD(false, Path("flags.mnu")));
    EXPECT_EQ(m.Info.InputChars, icHidden);
    EXPECT_EQ(m.Info.MenuType, mtLightbar);
    EXPECT_EQ(m.Info.InputType, itHotKey);
    EXPECT_EQ(m.Info.DispCols, 0);
    EXPECT_EQ(m.Info.UseGlobal, 0);
    EXPECT_EQ(m.Info.ResetTimer, 0);
    // The file ends after its 14 header lines, which is a valid menu without items.
    EXPECT_EQ(m.ItemCount, 0);
}

TEST(MenuData, GenerateIDSkipsTakenIDsAndWraps) {
    TMenuData m;
    m.INSERTITEM(1, false);
    m.INSERTITEM(2, false);
    m.Items[1]->ID = 6;
    m.Items[2]->ID = 7;
    // The search starts one above LastID: 6 and 7 are taken, so 8 is returned and also stored as
    // the new LastID.
    m.Info.LastID = 5;
    EXPECT_EQ(m.GENERATEID(), 8);
    EXPECT_EQ(m.Info.LastID, 8);

    // A stepped number past 99 starts again at 1; the first candidate is
    // not wrapped.
    m.Items[1]->ID = 99;
    m.Items[2]->ID = 1;
    // The first candidate, 99, is taken, the next step passes 99 and goes back to 1, which is
    // taken too, and so the result is 2.
    m.Info.LastID = 98;
    EXPECT_EQ(m.GENERATEID(), 2);
    // The first candidate is 100 and no item has it, so it is returned as it is, although stepping
    // would never reach a number above 99.
    m.Info.LastID = 99;
    EXPECT_EQ(m.GENERATEID(), 100);
    // A LastID at the top of its range does not overflow.
    m.Info.LastID = INT32_MAX;
    // The result is not checked. The call only has to cope with a LastID to which 1 cannot be
    // added, since overflow of a signed integer is undefined behaviour.
    m.GENERATEID();
}

TEST(MenuData, InsertItemDefaultsAndLimits) {
    TMenuData m;
    m.INSERTITEM(1, true);
    ASSERT_EQ(m.ItemCount, 1);
    const RecMenuItem& it = *m.Items[1];
    EXPECT_EQ(it.Text.str(), "|09(|10Q|09) |03Quit to Main Menu");
    EXPECT_EQ(it.TextOff.str(), "|07Quit to Main Menu");
    EXPECT_EQ(it.TextOn.str(), "|15Quit to Main Menu");
    EXPECT_EQ(it.HotKey.str(), "Q");
    EXPECT_EQ(it.ReDraw, 1);
    EXPECT_EQ(it.ID, 1);
    ASSERT_EQ(it.CmdCount, 1);
    EXPECT_EQ(it.Cmds[1]->Cmd.str(), "GO");
    EXPECT_EQ(it.Cmds[1]->Data.str(), "main");

    // Inserting at 1 moves the others down.
    m.INSERTITEM(1, false);
    // The new item takes ID 2 and the first one keeps ID 1 in its new place. IDs stay with their
    // item while positions change, so jumps by ID still reach their target.
    EXPECT_EQ(m.Items[1]->ID, 2);
    EXPECT_EQ(m.Items[2]->ID, 1);

    while (m.ItemCount < MenuMaxItems) m.INSERTITEM(m.ItemCount + 1, false);
    // In a full menu both insertion and copying do nothing, so the last item is not pushed out to
    // make room.
    m.INSERTITEM(1, false);
    EXPECT_EQ(m.ItemCount, MenuMaxItems);
    m.COPYITEM(1, 1);
    EXPECT_EQ(m.ItemCount, MenuMaxItems);

    // Thirty insertions at position 1 stop at MenuMaxCmds, and the further calls leave the list as
    // it is.
    for (int i = 1; i <= 30; ++i) m.INSERTCOMMAND(3, 1);
    EXPECT_EQ(m.Items[3]->CmdCount, MenuMaxCmds);
}

TEST(MenuData, DeleteItemClearsJumpsToIt) {
    TMenuData m;
    for (int i = 1; i <= 4; ++i) m.INSERTITEM(static_cast<uint16_t>(i), false);
    ASSERT_EQ(m.Items[4]->ID, 4);
    // Jumps hold item IDs, not positions. Only the 2 may survive the deletion of the item with ID
    // 4; a jump left at 4 could later lead to a new item that gets the same number.
    m.Items[1]->Jumps = {4, 4, 2, 4, 4, 4, 4, 4, 4, 4};
    m.Items[2]->Jumps[jmpEnd] = 4;
    m.DELETEITEM(4);
    EXPECT_EQ(m.ItemCount, 3);
    EXPECT_EQ(m.Items[1]->Jumps, (std::array<uint8_t, 10>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(m.Items[2]->Jumps[jmpEnd], 0);
    // GETLOCATION turns an ID into a position and returns -1 when no item has that ID.
    EXPECT_EQ(m.GETLOCATION(4), -1);
    EXPECT_EQ(m.GETLOCATION(2), 2);
    m.DELETEITEM(9);  // out of range: nothing
    EXPECT_EQ(m.ItemCount, 3);
    while (m.ItemCount) m.DELETEITEM(1);
    // Deleting the last item also sets LastID back to 0, so numbering starts again at 1 in an
    // emptied menu.
    EXPECT_EQ(m.Info.LastID, 0);
}

TEST(MenuData, CopyItemTakesEverythingButTheID) {
    TMenuData m;
    m.INSERTITEM(1, true);
    m.INSERTCOMMAND(1, 2);
    m.Items[1]->Cmds[2]->Data = "second";
    m.Items[1]->HotKey = "X";
    // The arguments are the item to copy and the position for the copy. The copy gets the next
    // free ID, because two items with one ID would make jumps ambiguous.
    m.COPYITEM(1, 2);
    ASSERT_EQ(m.ItemCount, 2);
    EXPECT_EQ(m.Items[2]->HotKey.str(), "X");
    EXPECT_EQ(m.Items[2]->ID, 2);
    ASSERT_EQ(m.Items[2]->CmdCount, 2);
    EXPECT_EQ(m.Items[2]->Cmds[2]->Data.str(), "second");
    // The copy owns its own commands.
    m.Items[2]->Cmds[2]->Data = "changed";
    EXPECT_EQ(m.Items[1]->Cmds[2]->Data.str(), "second");

    m.DELETECOMMAND(2, 1);
    EXPECT_EQ(m.Items[2]->CmdCount, 1);
    // Deleting command 1 moves the second one up into its place, so the remaining commands always
    // run from 1 to CmdCount.
    EXPECT_EQ(m.Items[2]->Cmds[1]->Data.str(), "changed");
    m.DELETECOMMAND(2, 1);
    m.DELETECOMMAND(2, 1);  // none left: nothing
    EXPECT_EQ(m.Items[2]->CmdCount, 0);
}

TEST_F(MenuFiles, CreateNewMenu) {
    TMenuData m;
    ASSERT_TRUE(m.CREATENEWMENU(Path("new.mnu")));
    // A second object reads the file back, so the checks cover what was written to disk and not
    // what the first object still holds in memory.
    TMenuData r;
    ASSERT_TRUE(r.LOAD(false, Path("new.mnu")));
    EXPECT_EQ(r.Info.Description.str(), "New Kelvox BBS menu");
    EXPECT_EQ(r.Info.Header.str(), "|CR|14New Menu Header|CR");
    EXPECT_EQ(r.Info.Prompt.str(), "|CR|09Selection|03: |11");
    EXPECT_EQ(r.Info.DispCols, 3);
    ASSERT_EQ(r.ItemCount, 1);
    EXPECT_EQ(r.Items[1]->HotKey.str(), "Q");
    EXPECT_EQ(r.Items[1]->Cmds[1]->Cmd.str(), "GO");
}

// A save that cannot be written says so and leaves the old file whole.
TEST_F(MenuFiles, SaveIntoAMissingFolderFails) {
    TMenuData m;
    m.INSERTITEM(1, true);
    // The folder does not exist, so no file can be created there, and SAVE must report that with
    // false.
    EXPECT_FALSE(m.SAVE(Path("nowhere/x.mnu")));
}

// ---------------------------------------------------------------------------
// Marquee strings (no session: display codes stay as they are).

std::string Chars(const RECMENUMARQUEE& q) {
    std::string s;
    // Chars is counted from 1 up to Count, and the attributes are left out because the tests check
    // them separately.
    for (int i = 1; i <= q.Count; ++i) s += q.Chars[i].Ch;
    return s;
}

TEST(Marquee, SettingsAndDefaults) {
    // The fields are active, column, row, size, offset, mode, speed and text, and the last member
    // is the text expected after parsing. Fields that the string does not reach keep their
    // defaults, so "1;5" sets two values only.
    struct Case {
        const char* text;
        uint8_t active;
        uint16_t x, y, size, offset;
        uint8_t mode;
        uint16_t speed;
        const char* rest;
    } cases[] = {
        {"1;5", 1, 5, 1, 30, 1, 0, 250, ""},
        {"1;10;2;40;1;0;50;|14Hi", 1, 10, 2, 40, 1, 0, 250, "Hi"},
        {"0;300;2;0;1;1;5000;abc", 0, 44, 2, 30, 1, 1, 250, "abc"},
        {"1;1;1;1;2;0;100;a;b;c", 1, 1, 1, 1, 2, 0, 100, "a;b;c"},
        {"1;1;1;1;40;0;1000;0123456789", 1, 1, 1, 1, 10, 0, 1000, "0123456789"},
        {"1;1;1;1;5;0;250;", 1, 1, 1, 1, 0, 0, 250, ""},
        {"", 0, 1, 1, 30, 1, 0, 250, ""},
    };
    // Out-of-range values are among the cases: column 300 wraps to 44 in a byte, size 0 becomes
    // 30, and speeds 50 and 5000 become 250. An offset beyond the text drops to its length, so 40
    // gives 10 for ten characters.
    for (const Case& c : cases) {
        // PARSEMARQUEE takes the settings off the string it is given, so each case needs a string
        // of its own that can be changed.
        std::string text = c.text;
        RECMENUMARQUEE q;
        PARSEMARQUEE(text, q);
        EXPECT_EQ(q.Active, c.active) << c.text;
        EXPECT_EQ(q.X, c.x) << c.text;
        EXPECT_EQ(q.Y, c.y) << c.text;
        EXPECT_EQ(q.Size, c.size) << c.text;
        EXPECT_EQ(q.Offset, c.offset) << c.text;
        EXPECT_EQ(q.Mode, c.mode) << c.text;
        EXPECT_EQ(q.Speed, c.speed) << c.text;
        EXPECT_EQ(Chars(q), c.rest) << c.text;
    }
    // The field keeps only the text.
    std::string text = "1;10;2;40;1;0;50;|14Hi;there";
    RECMENUMARQUEE q;
    PARSEMARQUEE(text, q);
    EXPECT_EQ(text, "|14Hi;there");
    EXPECT_EQ(q.Chars[1].Attr, 14);
}

TEST(Marquee, ColourCodes) {
    RECMENUMARQUEE q;
    PARSEMARQUEETEXT("|15Hi|17!", false, q);
    ASSERT_EQ(Chars(q), "Hi!");
    EXPECT_EQ(q.Chars[1].Attr, 15);
    EXPECT_EQ(q.Chars[2].Attr, 15);
    // Codes from 16 up set the background in the upper four bits and keep the foreground, so |17
    // after |15 gives 15 + 1*16 = 31.
    EXPECT_EQ(q.Chars[3].Attr, 31);

    PARSEMARQUEETEXT("x|14|32A|28B|00C", false, q);
    ASSERT_EQ(Chars(q), "xABC");
    // Text before the first colour code gets attribute 7.
    EXPECT_EQ(q.Chars[1].Attr, 7);
    EXPECT_EQ(q.Chars[2].Attr, 14);        // code 32 acts as 16
    EXPECT_EQ(q.Chars[3].Attr, 14 + 0xC0); // 28: background 12
    // |00 sets only the foreground to 0, so background 12 from the code before it remains and
    // gives 0xC0.
    EXPECT_EQ(q.Chars[4].Attr, 0xC0);

    // A "|" with fewer than two characters after it, and a letter code that
    // is no display code, are stored as they are.
    PARSEMARQUEETEXT("|XYz|5", false, q);
    EXPECT_EQ(Chars(q), "|XYz|5");
    EXPECT_EQ(q.Chars[1].Attr, 7);
}

TEST(Marquee, AppendAndTheLimit) {
    RECMENUMARQUEE q;
    PARSEMARQUEETEXT("|12abc", false, q);
    PARSEMARQUEETEXT("de", true, q);  // the colour starts at 7 again
    ASSERT_EQ(Chars(q), "abcde");
    // The characters already stored keep the colour they were parsed with; only the appended ones
    // start at 7.
    EXPECT_EQ(q.Chars[3].Attr, 12);
    EXPECT_EQ(q.Chars[4].Attr, 7);

    // Without appending, the five earlier characters are replaced, and 300 new ones are cut to
    // 255. A further append then finds no room and changes nothing.
    PARSEMARQUEETEXT(std::string(300, 'x'), false, q);
    EXPECT_EQ(q.Count, 255);
    PARSEMARQUEETEXT("more", true, q);
    EXPECT_EQ(q.Count, 255);
}

}  // namespace
