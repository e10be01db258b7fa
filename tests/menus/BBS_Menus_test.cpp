// The menu engine on small fixture menus: commands that change menus, the
// stack, chains of items, access conditions, the special keys, the input
// forms and the timers.
#include "menus/BBS_Menus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "filebase/BBS_FileBase.h"
#include "foundation/m_Strings.h"
#include "msgbase/BBS_MsgBase.h"
#include "tests/menus/menu_fixture.h"

namespace {

using namespace menu_test;

constexpr ACCESSFLAGTYPE Flag(char L) { return ACCESSFLAGTYPE{1} << (L - 64); }

using Commands = MenuSession;

TEST_F(Commands, GoChangesTheMenuAndOnlyExactCodesRun) {
    Engine->MenuName = "start";
    Engine->BarPos = 3;
    EXPECT_EQ(Engine->EXECUTECOMMAND("GO", "main"), mcChanged);
    EXPECT_EQ(Engine->MenuName, "main");
    EXPECT_EQ(Engine->MenuOld, "start");
    EXPECT_EQ(Engine->BarPos, 0);
    // Case, length and the first character's range decide.
    for (const char* code : {"go", "G", "GOO", "", "Zo", " O", "~O"})
        EXPECT_EQ(Engine->EXECUTECOMMAND(code, "other"), mcNone) << code;
    EXPECT_EQ(Engine->MenuName, "main");
    // A name is at most 20 characters.
    Engine->EXECUTECOMMAND("GO", std::string(30, 'm'));
    EXPECT_EQ(Engine->MenuName, std::string(20, 'm'));
    // The prompt commands only enter the menu again.
    EXPECT_EQ(Engine->EXECUTECOMMAND("PA", ""), mcChanged);
    EXPECT_EQ(Engine->EXECUTECOMMAND("PZ", ""), mcChanged);
    EXPECT_EQ(Engine->EXECUTECOMMAND("P1", ""), mcNone);
    EXPECT_EQ(Engine->MenuName, std::string(20, 'm'));
}

TEST_F(Commands, GosubStackKeepsTheLastEightReturnPoints) {
    Engine->MenuName = "m0";
    for (int i = 1; i <= 9; ++i) {
        Engine->BarPos = static_cast<uint16_t>(i);
        EXPECT_EQ(Engine->EXECUTECOMMAND("GS", "m" + std::to_string(i)), mcChanged);
    }
    EXPECT_EQ(Engine->StackPos, 8);
    EXPECT_EQ(Engine->MenuName, "m9");
    std::vector<std::string> back;
    std::vector<uint16_t> bars;
    for (int i = 1; i <= 9; ++i) {
        const uint8_t r = Engine->EXECUTECOMMAND("GR", "");
        if (i <= 8) {
            EXPECT_EQ(r, mcChanged);
            back.push_back(Engine->MenuName);
            bars.push_back(Engine->BarPos);
        } else {
            EXPECT_EQ(r, mcNone);  // empty: nothing happens
        }
    }
    EXPECT_EQ(back, (std::vector<std::string>{"m8", "m7", "m6", "m5", "m4", "m3", "m2", "m1"}));
    // Each return point keeps the bar that was selected when it was made.
    EXPECT_EQ(bars, (std::vector<uint16_t>{9, 8, 7, 6, 5, 4, 3, 2}));
    EXPECT_EQ(Engine->MenuName, "m1");
    EXPECT_EQ(Engine->MenuOld, "m2");

    Engine->BarPos = 4;
    Engine->EXECUTECOMMAND("GS", "sub");
    EXPECT_EQ(Engine->BarPos, 4);  // kept for the new menu
    EXPECT_EQ(Engine->EXECUTECOMMAND("GR", "/cursor /noexec"), mcChanged);
    EXPECT_EQ(Engine->MenuName, "m1");
    EXPECT_EQ(Engine->BarPos, 0);
    EXPECT_EQ(Engine->NoFirstCmd, 1);
}

TEST_F(Commands, AccessFlagPairs) {
    TBBSUser& u = *Core->User;
    u.ThisUser.AF1 = Flag('B') | Flag('Z');
    Engine->EXECUTECOMMAND("-F", "+A!B-Z");
    EXPECT_EQ(AF1(), Flag('A'));
    // Lower-case letters and lone signs change nothing; "++C" still sets C.
    Engine->EXECUTECOMMAND("-F", "+b-a!+ ++C-");
    EXPECT_EQ(AF1(), Flag('A') | Flag('C'));
    u.ThisUser.AF2 = 0;
    Engine->EXECUTECOMMAND("-D", "!Q!Q!Q");
    EXPECT_EQ(AF2(), Flag('Q'));
    EXPECT_EQ(AF1(), Flag('A') | Flag('C'));
}

TEST_F(Commands, OkFlagFromAnswers) {
    TBBSUser& u = *Core->User;
    Engine->EXECUTECOMMAND("-R", "1");
    EXPECT_EQ(u.GroupSelected, 1);
    Engine->EXECUTECOMMAND("-R", "0");
    EXPECT_EQ(u.GroupSelected, 0);
    // -P: the answer is compared without regard to case.
    TypeAhead("SeCrEt\r");
    Engine->EXECUTECOMMAND("-P", "Word? ;secret");
    EXPECT_EQ(u.GroupSelected, 1);
    BBSCFG.MaxPasswordAttempts = 1;
    TypeAhead("nope\r");
    Engine->EXECUTECOMMAND("-P", "Word? ;secret");
    EXPECT_EQ(u.GroupSelected, 0);
}

TEST_F(Commands, SemaphoreFiles) {
    const fs::path sem = Root / "semaphore";
    Core->User->ThisUser.PermIdx = 42;
    Engine->EXECUTECOMMAND("!C", "../elsewhere/node@NODE.sem");
    EXPECT_EQ(ReadFile(sem / "node1.sem"), "42\nTester\n1\n\n");
    Core->User->UserNum = -1;
    Engine->EXECUTECOMMAND("!C", "node@NODE.sem");
    EXPECT_EQ(ReadFile(sem / "node1.sem"), "42\nTester\n1\n\n-1\n\n1\n\n");
    Engine->EXECUTECOMMAND("!E", "node1.sem");
    EXPECT_EQ(Core->User->GroupSelected, 1);
    Engine->EXECUTECOMMAND("!D", "node1.sem");
    EXPECT_FALSE(fs::exists(sem / "node1.sem"));
    Engine->EXECUTECOMMAND("!E", "node1.sem");
    EXPECT_EQ(Core->User->GroupSelected, 0);
    EXPECT_FALSE(fs::exists(Root / "elsewhere"));
}

// The sysop commands ask for the sysop password unless /NOPW, which is not
// passed on.
TEST_F(Commands, SysopCommandsAndThePassword) {
    struct TConfigSpy : TMenuLinks {
        std::vector<std::string> Calls;
        void ConfigExecuteEditor(char L, const std::string& D) override {
            Calls.push_back(std::string(1, L) + ":" + D);
        }
        void ConfigMainMenu() override { Calls.push_back("main"); }
    } spy;
    WiredLinks wired(MENULINKS, static_cast<TMenuLinks&>(spy));
    const std::vector<std::string>& calls = spy.Calls;
    BBSCFG.SysopPassword = "Secret";
    BBSCFG.MaxPasswordAttempts = 1;
    EXPECT_EQ(Engine->EXECUTECOMMAND("*#", "/NOPW menus"), mcChanged);
    EXPECT_EQ(Engine->EXECUTECOMMAND("*M", "/nopw"), mcNone);
    // The user editor saves and restores the caller's screen as the others.
    Engine->EXECUTECOMMAND("*U", "/NOPW");
    Engine->EXECUTECOMMAND("*L", "/NOPW");
    TypeAhead("wrong\r");
    Engine->EXECUTECOMMAND("*S", "");
    TypeAhead("secret\r");
    Engine->EXECUTECOMMAND("*S", "");
    EXPECT_EQ(calls, (std::vector<std::string>{"M:menus", "B:", "U:", "L:", "main"}));
}

// A message and file base stand-in that notes what the commands hand it.
class TSpyMsgBase : public TMsgBase {
public:
    using TMsgBase::TMsgBase;
    std::vector<std::string> Calls;
    bool READMESSAGES(char Mode, const std::string& A, const std::string& B) override {
        Calls.push_back(std::string("MR ") + Mode + "|" + A + "|" + B);
        return true;
    }
    void MESSAGENEWSCAN(const std::string& O) override { Calls.push_back("MN " + O); }
    void SETMESSAGEPOINTERS(bool All, int64_t V, uint16_t C) override {
        Calls.push_back("MD " + std::to_string(All) + " " + std::to_string(V) + " " + std::to_string(C));
    }
    void POSTMESSAGE(bool Email, const std::string& O, int32_t, const std::string&, const std::string&,
                     RECMESSAGEBASE, const std::string&) override {
        Calls.push_back(std::string(Email ? "MW " : "MP ") + O);
    }
    void GLOBALMESSAGESEARCH(char Mode) override { Calls.push_back(std::string("MS ") + Mode); }
    void TOGGLENEWSCAN(bool Q, const std::string& O) override {
        Calls.push_back("TOGGLE " + std::to_string(Q) + " " + O);
    }
};

class TSpyFileBase : public TFileBase {
public:
    using TFileBase::TFileBase;
    std::vector<std::string> Calls;
    void NEWFILESCAN(char Mode) override { Calls.push_back(std::string("FN ") + Mode); }
    uint8_t LISTFILES(uint8_t M, const std::string& O) override {
        Calls.push_back("FL " + std::to_string(M) + " " + O);
        return 0;
    }
    void UPLOADFILE(bool Current) override { Calls.push_back("FU " + std::to_string(Current)); }
    void DOWNLOADFILE() override { Calls.push_back("one"); }
    void DOWNLOADBATCH() override { Calls.push_back("batch"); }
};

TEST_F(Commands, MessageAndFileCommandsPassTheirOptions) {
    TSpyMsgBase msgs(Core.get());
    TSpyFileBase files(Core.get());
    Core->Msgs = &msgs;
    Core->FileBase = &files;
    struct {
        const char* cmd;
        const char* data;
    } const cases[] = {
        {"MR", "N"}, {"MR", "N xyz"}, {"MR", ""}, {"MR", "ab"}, {"MN", "/p /nolr"},
        {"MD", "/all"}, {"MD", ""}, {"MP", "/TO:Bob_Smith"}, {"MW", "/F"}, {"MS", "g"},
        {"MZ", "/QWKNET"}, {"OS", "x"}, {"FN", "a"}, {"FN", ""}, {"FL", "*.zip"},
        {"FU", "/current"}, {"FU", ""},
    };
    for (const auto& c : cases) Engine->EXECUTECOMMAND(c.cmd, c.data);
    EXPECT_EQ(msgs.Calls, (std::vector<std::string>{
                              "MR N||", "MR N|xyz|", "MR  ||", "MR A||", "MN /P /NOLR", "MD 1 -1 0",
                              "MD 0 -1 0", "MP /TO:Bob_Smith", "MW /F", "MS G", "TOGGLE 0 /QWKNET",
                              "TOGGLE 1 x"}));
    EXPECT_EQ(files.Calls, (std::vector<std::string>{"FN A", "FN  ", "FL 1 *.ZIP", "FU 1", "FU 0"}));

    // FD offers the batch queue first when it holds files.
    files.Calls.clear();
    Engine->EXECUTECOMMAND("FD", "");
    files.BatchCount = 2;
    TypeAhead("\r");  // the default, Yes
    Engine->EXECUTECOMMAND("FD", "");
    EXPECT_EQ(files.Calls, (std::vector<std::string>{"one", "batch"}));
    Core->Msgs = nullptr;
    Core->FileBase = nullptr;
}

TEST_F(Commands, HangUpLogsAndRecycles) {
    Engine->EXECUTECOMMAND("GI", "/recycle");
    EXPECT_EQ(Core->ShutDown, 1);
    EXPECT_EQ(Core->Recycle, 1);
    const auto log = LogLines();
    EXPECT_EQ(Count(log, "User logged off"), 1);
    EXPECT_EQ(Count(log, "Recycling session"), 1);
}

TEST_F(Commands, MarqueeTextCommands) {
    Engine->Data->Info.Marquee = "1;10;2;40;1;0;500;|14Hello";
    PARSEMARQUEE(Engine->Data->Info.Marquee, Engine->Scroll);
    auto text = [this] {
        std::string s;
        for (int i = 1; i <= Engine->Scroll.Count; ++i) s += Engine->Scroll.Chars[i].Ch;
        return s;
    };
    Engine->EXECUTECOMMAND("-M", "/ADD  world");
    EXPECT_EQ(text(), "Hello world");
    EXPECT_EQ(Engine->Scroll.Chars[7].Attr, 7);  // the colour starts again
    Engine->EXECUTECOMMAND("-M", "/add !");
    EXPECT_EQ(text(), "Hello world!");
    Engine->EXECUTECOMMAND("-M", "Other");
    EXPECT_EQ(text(), "Other");
    Engine->EXECUTECOMMAND("-M", "/reset");
    EXPECT_EQ(text(), "Hello");
    EXPECT_EQ(Engine->Scroll.Chars[1].Attr, 14);
    EXPECT_EQ(Engine->Scroll.X, 10);
    EXPECT_EQ(Engine->Scroll.Speed, 500);
}

// ---------------------------------------------------------------------------
// Items and chains

using Items = MenuSession;

TEST_F(Items, ItemsSharingAKeyRunInOrderUntilABreak) {
    TMenuData& m = *Engine->Data;
    AddItem(m, "R", "", {{"-F", "+A"}, {"-B", ""}, {"-F", "+C"}});
    AddItem(m, "R", "", {{"-F", "+B"}});
    AddItem(m, "S", "", {{"-F", "+D"}});
    AddItem(m, "S", "", {{"-F", "+E"}});
    EXPECT_EQ(Engine->EXECUTEBYHOTKEY("r", 0), 1);
    // The break stops the next item, not the rest of its own.
    EXPECT_EQ(AF1(), Flag('A') | Flag('C'));
    EXPECT_EQ(Engine->EXECUTEBYHOTKEY("S", 0), 1);
    EXPECT_EQ(AF1(), Flag('A') | Flag('C') | Flag('D') | Flag('E'));
    EXPECT_EQ(Engine->EXECUTEBYHOTKEY("Q", 0), 0);
}

TEST_F(Items, AccessConditionsOnItemsAndCommands) {
    TMenuData& m = *Engine->Data;
    AddItem(m, "A", "", {{"-F", "+A"}}).ACS = "s100";
    AddItem(m, "A", "", {{"-F", "+B", "s10"}, {"-F", "+C", "s30"}, {"-F", "+D", "!s30"}});
    Engine->EXECUTEBYHOTKEY("A", 0);
    EXPECT_EQ(AF1(), Flag('B') | Flag('D'));
    // A list of commands that all fail their condition ran nothing.
    AddItem(m, "N", "", {{"-F", "+E", "s99"}});
    EXPECT_EQ(Engine->EXECUTECOMMANDLIST(m.ItemCount, -1), 0);
    EXPECT_EQ(Engine->EXECUTECOMMANDLIST(m.ItemCount + 1, -1), 0);
    // Grid events pick the commands of one event.
    AddItem(m, "G", "", {{"-F", "+F", "", 0}, {"-F", "+G", "", 2}});
    EXPECT_EQ(Engine->EXECUTECOMMANDLIST(m.ItemCount, 2), 1);
    EXPECT_EQ(AF1() & (Flag('F') | Flag('G')), Flag('G'));
    // In a preview nothing runs.
    Engine->Preview = 1;
    EXPECT_EQ(Engine->EXECUTECOMMANDLIST(m.ItemCount, -1), 0);
}

TEST_F(Items, ShutdownEndsAChain) {
    TMenuData& m = *Engine->Data;
    AddItem(m, "X", "", {{"GI", ""}, {"-F", "+A"}});
    EXPECT_EQ(Engine->EXECUTECOMMANDLIST(1, -1), 3);
    EXPECT_EQ(AF1(), 0u);
}

// ---------------------------------------------------------------------------
// Whole menus: loading, refusal, automatic items, the input forms

using Menus = MenuSession;

TEST_F(Menus, MissingMenuEndsTheSessionWithAnError) {
    Engine->MenuName = "nosuch";
    Engine->EXECUTEMENU(true, false, false, false);
    EXPECT_EQ(Core->ShutDown, 0);  // without ShowError it only returns
    Engine->EXECUTEMENU(true, true, false, false);
    EXPECT_EQ(Core->ShutDown, 1);
    EXPECT_EQ(EXITCODE, 1);
    EXPECT_NE(ScreenText().find("Error loading nosuch.mnu"), std::string::npos);
    EXPECT_NE(ReadFile(Logs() / "errors.log").find("Error loading menu: nosuch"), std::string::npos);
}

TEST_F(Menus, RefusedMenuGoesToItsFallbackOrBack) {
    Core->Prompts[149] = "No access here.";
    TMenuData locked;
    locked.Info.ACS = "s50";
    locked.Info.Fallback = "lobby";
    AddItem(locked, "FIRSTCMD", "", {{"-F", "+A"}});
    SaveMenu("locked", locked);
    locked.Info.Fallback.clear();
    SaveMenu("closed", locked);

    Engine->MenuName = "locked";
    Engine->MenuOld = "main";
    Engine->EXECUTEMENU(true, true, false, false);
    EXPECT_EQ(Engine->MenuName, "lobby");
    EXPECT_EQ(AF1(), 0u);  // no FIRSTCMD ran
    EXPECT_EQ(ScreenText().find("No access here."), std::string::npos);

    Engine->MenuName = "closed";
    Engine->EXECUTEMENU(true, true, false, false);
    EXPECT_EQ(Engine->MenuName, "main");
    EXPECT_NE(ScreenText().find("No access here."), std::string::npos);

    // A refused menu with nowhere else to go ends the call instead of
    // being refused for ever.
    Engine->MenuName = "closed";
    Engine->MenuOld = "closed";
    Engine->EXECUTEMENU(true, true, false, false);
    EXPECT_EQ(Core->ShutDown, 1);
}

TEST_F(Menus, FirstCmdRunsOncePerEntryAndNotAfterNoExec) {
    TMenuData m;
    m.Info.DispCols = 1;
    m.Info.InputType = itLongKey;
    AddItem(m, "FIRSTCMD", "", {{"-F", "!A"}});
    AddItem(m, "EVERY", "", {{"-D", "!A"}});
    AddItem(m, "X", "(X) exit", {{"GO", "gone"}});
    SaveMenu("first", m);
    Engine->MenuName = "first";
    Engine->Type("Q\rX\r");  // Q is no hot key: a second pass; X leaves
    Engine->EXECUTEMENU(true, true, false, false);
    EXPECT_EQ(Engine->MenuName, "gone");
    EXPECT_EQ(AF1(), Flag('A'));  // toggled once
    EXPECT_EQ(AF2(), 0u);         // EVERY ran on both passes

    Engine->MenuName = "first";
    Engine->NoFirstCmd = 1;
    Engine->Type("X\r");
    Engine->EXECUTEMENU(true, true, false, false);
    EXPECT_EQ(AF1(), Flag('A'));
    EXPECT_EQ(Engine->NoFirstCmd, 0);
    EXPECT_EQ(AF2(), Flag('A'));  // one pass
}

TEST_F(Menus, GlobalItemsAreAppended) {
    TMenuData g;
    AddItem(g, "!", "", {{"GO", "global-target"}});
    SaveMenu("global", g);
    TMenuData m;
    m.Info.UseGlobal = 1;
    m.Info.InputType = itHotKey;
    AddItem(m, "A", "(A) own", {{"GO", "own"}});
    SaveMenu("withglobal", m);
    Engine->MenuName = "withglobal";
    Engine->Type("!");
    Engine->EXECUTEMENU(true, true, false, false);
    EXPECT_EQ(Engine->MenuName, "global-target");
    EXPECT_EQ(Engine->Data->ItemCount, 2);
    EXPECT_EQ(Engine->Data->Items[2]->ID, MenuGlobalID);
}

// The standard form: hot keys and long keys, Enter, the echo, the special
// keys in ExtKeys, and the words only the engine runs.
TEST_F(Menus, StandardHotKeysAndLongKeys) {
    TMenuData& m = *Engine->Data;
    AddItem(m, "A", "", {{"-F", "+A"}});
    AddItem(m, "AB", "", {{"-F", "+B"}});
    AddItem(m, "ENTER", "", {{"-F", "+E"}});
    AddItem(m, "DOWN", "", {{"-F", "+D"}});
    AddItem(m, "TIMER", "", {{"-F", "+T"}}).Timer = 1;
    AddItem(m, "Q", "", {{"GO", "bye"}});
    TBBSUser& u = *Core->User;

    m.Info.InputType = itHotKey;
    Engine->Type("A");
    Engine->Press(Arrow(Down));
    Engine->Press(Arrow(Up));  // not handled by the menu: ignored
    Engine->Type("Q");
    Engine->EXECUTEMENU(false, false, false, false);
    EXPECT_EQ(AF1(), Flag('A') | Flag('D'));
    EXPECT_EQ(Engine->MenuName, "bye");

    u.ThisUser.AF1 = 0;
    m.Info.InputType = itLongKey;
    Engine->Type("ab\r");
    Engine->Type("\r");
    Engine->Type("TIMER\r");  // typed, it runs nothing
    Engine->Type("EVERY\r");
    Engine->Type("Ax\b\r");   // backspace takes the x out
    Engine->Type("q\r");
    Engine->EXECUTEMENU(false, false, false, false);
    EXPECT_EQ(AF1(), Flag('A') | Flag('B') | Flag('E'));
    EXPECT_EQ(Engine->MenuName, "bye");
}

TEST_F(Menus, HotKeyModeFollowsTheCallerForUserDefinedInput) {
    TMenuData& m = *Engine->Data;
    AddItem(m, "A", "", {{"-F", "+A"}});
    AddItem(m, "Q", "", {{"GO", "bye"}});
    m.Info.InputType = itUserDefined;
    Core->User->ThisUser.HotKeys = 0;
    Engine->Type("A\rQ\r");
    Engine->EXECUTEMENU(false, false, false, false);
    EXPECT_EQ(Engine->HotKeyMode, 0);
    EXPECT_EQ(Engine->MenuName, "bye");
    Core->User->ThisUser.HotKeys = 1;
    Engine->Type("Q");
    Engine->EXECUTEMENU(false, false, false, false);
    EXPECT_EQ(Engine->HotKeyMode, 1);
}

TEST_F(Menus, EchoFollowsInputChars) {
    TMenuData& m = *Engine->Data;
    m.Info.InputType = itLongKey;
    m.Info.Prompt = "Pick: ";
    AddItem(m, "XYZ", "", {{"GO", "bye"}});
    struct {
        uint8_t chars;
        const char* shown;
    } const cases[] = {{icUppercase, "Pick: XYZ"}, {icLowercase, "Pick: xyz"}, {icHidden, "Pick:"}};
    for (const auto& c : cases) {
        ClearScreen();
        m.Info.InputChars = c.chars;
        Engine->Type("xYz\r");
        Engine->EXECUTEMENU(false, false, false, false);
        EXPECT_EQ(Row(1), c.shown) << int(c.chars);
    }
}

// The generated menu: columns, margins, line feeds and what is shown.
TEST_F(Menus, GeneratedMenuLayout) {
    TMenuData& m = *Engine->Data;
    m.Info.Header = "Header";
    m.Info.Prompt = "Choice: ";
    m.Info.DispCols = 2;
    m.Info.Margins = {2, 0, 0, 0, 0, 0};
    AddItem(m, "A", "(A) Alpha", {});
    AddItem(m, "B", "(B) Bravo", {}).ACS = "s99";  // hidden: no access
    AddItem(m, "C", "(C) Charlie", {}).ACS = "s99";
    m.Items[3]->ShowWhen = swAlways;
    AddItem(m, "D", "(D) Never", {}).ShowWhen = swNever;
    AddItem(m, "LINEFEED", "--", {});
    AddItem(m, "E", std::string("(E) ") + std::string(50, 'e'), {});
    AddItem(m, "F", "(F) Foxtrot", {});
    AddItem(m, "AFTER", "(after)", {{"GT", "[after]"}});
    for (uint8_t graphics : {1, 0}) {
        ClearScreen();
        Core->IO->Graphics = graphics;
        EXPECT_FALSE(Engine->GENERATEMENU(-1, false));
        const auto rows = Rows();
        ASSERT_EQ(rows.size(), 5u) << ScreenText();
        EXPECT_EQ(rows[0], "Header");
        EXPECT_EQ(rows[1], "  (A) Alpha" + std::string(29, ' ') + "(C) Charlie");
        EXPECT_EQ(rows[2], "--");
        // (79 - 2) / 2 = 38 columns a cell: the long text is cut.
        EXPECT_EQ(rows[3], "  (E) " + std::string(34, 'e') + "(F) Foxtrot");
        EXPECT_EQ(rows[4], "[after]Choice:");
    }
    // One column shows the texts as they are; -G shows no AFTER items.
    ClearScreen();
    Engine->EXECUTECOMMAND("-G", "1");
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 6u) << ScreenText();
    EXPECT_EQ(rows[1], "  (A) Alpha");
    EXPECT_EQ(rows[5], "  (F) Foxtrot");
}

TEST_F(Menus, DisplayFileByLevel) {
    const fs::path text = Root / "themes" / "default" / "text";
    WriteFile(text / "hall.asc", "plain hall\r\n");
    WriteFile(text / "hall20.asc", "hall for twenty\r\n");
    Core->IO->Graphics = 0;
    TMenuData& m = *Engine->Data;
    m.Info.DispFile = "hall@S";
    m.Info.DispCols = 2;
    AddItem(m, "A", "(A) hidden by the file", {});
    EXPECT_FALSE(Engine->SHOWMENU());
    EXPECT_EQ(Row(1), "hall for twenty");
    ClearScreen();
    Core->User->ThisUser.Security = 30;
    Engine->GENERATEMENU(-1, false);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"plain hall"}));
    m.Info.DispFile = "none@S";
    EXPECT_TRUE(Engine->SHOWMENU());
}

// Lightbar: arrows move between bars (no wrap, non-bars passed over), Enter
// runs the selection at the lightbar position, hot keys select and run.
TEST_F(Menus, LightbarArrowsEnterAndHotKeys) {
    TMenuData& m = *Engine->Data;
    m.Info.MenuType = mtLightbar;
    m.Info.LightX = 1;
    m.Info.LightY = 20;
    auto bar = [&m](const std::string& key, const std::string& name, int y, TCmd cmd) -> RecMenuItem& {
        RecMenuItem& it = AddItem(m, key, "", {cmd});
        it.TextOff = "|07 " + name + " ";
        it.TextOn = "|17|15>" + name + "<";
        it.X = 5;
        it.Y = static_cast<uint8_t>(y);
        return it;
    };
    bar("A", "Alpha", 3, {"-F", "+A"});
    AddItem(m, "H", "", {{"-F", "+H"}});  // no lightbar texts: no bar
    bar("B", "Bravo", 4, {"-F", "+B"});
    bar("C", "Charlie", 5, {"-F", "+C"}).ACS = "s99";  // no access: no bar
    bar("Q", "Quit", 6, {"GO", "bye"});
    Engine->Press(Arrow(Up));    // already the first bar
    Engine->Press(Arrow(Down));  // Bravo
    Engine->Type("\r");
    Engine->Press(Arrow(Down));  // Quit, Charlie passed over
    Engine->Press(Arrow(Down));  // no wrap
    Engine->Type("H");           // no bar, runs all the same
    Engine->Type("A");           // selects Alpha and runs it
    Engine->EXECUTEMENU(false, false, false, false);
    Core->ShutDown = 0;
    EXPECT_EQ(AF1(), Flag('B') | Flag('H') | Flag('A'));
    EXPECT_EQ(Engine->BarPos, 1);
    EXPECT_EQ(Row(3), "    >Alpha<");
    EXPECT_EQ(Row(4), "     Bravo");
    EXPECT_EQ(Row(6), "     Quit");
    EXPECT_EQ(AttrAt(5, 3), 31);
    EXPECT_EQ(Row(5), "");

    // The selection is kept for the next call; Enter on Quit leaves.
    Engine->Press(Arrow(Down));
    Engine->Press(Arrow(Down));
    Engine->Type("\r");
    Engine->EXECUTEMENU(false, false, false, false);
    EXPECT_EQ(Engine->MenuName, "bye");
    EXPECT_EQ(Engine->BarPos, 0);  // GO starts the next menu without a bar
    EXPECT_EQ(Core->ShutDown, 0);
}

TEST_F(Menus, LightbarOnAnAsciiTerminalIsAStandardMenu) {
    TMenuData& m = *Engine->Data;
    m.Info.MenuType = mtLightbar;
    m.Info.DispCols = 1;
    m.Info.InputType = itHotKey;
    RecMenuItem& a = AddItem(m, "A", "(A) Alpha", {{"GO", "alpha"}});
    a.TextOff = "off";
    a.TextOn = "on";
    a.X = 30;
    a.Y = 10;
    Core->IO->Graphics = 0;
    Engine->Type("A");
    Engine->EXECUTEMENU(false, false, false, false);
    EXPECT_EQ(Engine->MenuName, "alpha");
    ASSERT_FALSE(Rows().empty());
    EXPECT_EQ(Rows()[0], "(A) Alpha");
    EXPECT_EQ(ScreenText().find("off"), std::string::npos);
}

// Grid: each key follows the selected item's jump and runs its commands of
// that grid event; a jump of 0 does nothing.
TEST_F(Menus, GridJumpsAndEvents) {
    TMenuData& m = *Engine->Data;
    m.Info.MenuType = mtLightbarGrid;
    auto cell = [&m](const std::string& name, int x, int y, std::initializer_list<TCmd> cmds) -> RecMenuItem& {
        RecMenuItem& it = AddItem(m, name, "", cmds);
        it.TextOff = " " + name;
        it.TextOn = ">" + name;
        it.X = static_cast<uint8_t>(x);
        it.Y = static_cast<uint8_t>(y);
        return it;
    };
    RecMenuItem& a = cell("A", 1, 1, {{"-F", "+A", "", 0}, {"-F", "+R", "", 4}});
    RecMenuItem& b = cell("B", 10, 1, {{"-F", "+B", "", 0}, {"-F", "+L", "", 3}});
    cell("Q", 1, 2, {{"GO", "bye", "", 0}});
    a.Jumps[jmpRight] = static_cast<uint8_t>(b.ID);
    b.Jumps[jmpLeft] = static_cast<uint8_t>(a.ID);
    b.Jumps[jmpDown] = static_cast<uint8_t>(m.Items[3]->ID);
    Engine->Press(Arrow(Down));   // A has no Down jump: nothing
    Engine->Press(Arrow(Right));  // to B, A's Right commands run
    Engine->Type("\r");           // B's grid event 0
    Engine->Press(Arrow(Left));   // back to A, B's Left commands run
    Engine->Press(Arrow(Right));
    Engine->Press(Arrow(Down));   // to Q
    Engine->Type("\r");
    Engine->EXECUTEMENU(false, false, false, false);
    EXPECT_EQ(AF1(), Flag('R') | Flag('B') | Flag('L'));
    EXPECT_EQ(Engine->MenuName, "bye");
}

TEST_F(Menus, LightbarPromptSelectsInThePromptLine) {
    TMenuData& m = *Engine->Data;
    m.Info.MenuType = mtLightbarPrompt;
    m.Info.InputType = itHotKey;
    m.Info.Prompt = "Go: ";
    auto item = [&m](const std::string& key, const std::string& on, TCmd cmd) {
        RecMenuItem& it = AddItem(m, key, "", {cmd});
        it.TextOn = on;
        it.TextOff = "about " + on;
    };
    item("R", "Read", {"-F", "+R"});
    item("RE", "Reply", {"-F", "+E"});
    item("Q", "Quit", {"GO", "bye"});
    Engine->Press(Arrow(Right));  // Reply
    Engine->Press(Arrow(Right));  // Quit
    Engine->Press(Arrow(Right));  // round to Read
    Engine->Type("\r");
    Engine->Type("RE");           // R selects Reply, the next R after Read; E completes it
    Engine->Type("Q");
    Engine->EXECUTEMENU(false, false, false, false);
    EXPECT_EQ(AF1(), Flag('R') | Flag('E'));
    EXPECT_EQ(Engine->MenuName, "bye");
}

TEST_F(Menus, PreviewRunsNothingAndEnterEnds) {
    TMenuData& m = *Engine->Data;
    m.Info.MenuType = mtLightbar;
    RecMenuItem& a = AddItem(m, "A", "", {{"GO", "x"}});
    a.TextOff = "a";
    a.TextOn = "A";
    a.X = a.Y = 1;
    AddItem(m, "FIRSTCMD", "", {{"-F", "+F"}});
    AddItem(m, "EVERY", "", {{"-F", "+E"}});
    Engine->Type("\r");
    Engine->EXECUTEMENU(false, false, true, false);
    EXPECT_EQ(AF1(), 0u);
    EXPECT_EQ(Engine->MenuName, "");
    EXPECT_EQ(Core->ShutDown, 0);
    EXPECT_EQ(Engine->Waits, 1);
}

// Timers run on the real key wait, one count a second.
using Timers = MenuSession;

class TRealWaitEngine : public TMenuEngine {
public:
    using TMenuEngine::TMenuEngine;
};

TEST_F(Timers, EveryOnceAndPerRedraw) {
    TRealWaitEngine engine(Core.get());
    Core->Menu = &engine;
    TMenuData& m = *engine.Data;
    m.Info.DispCols = 1;
    AddItem(m, "TIMER", "", {{"-S", "every"}}).Timer = 1;
    RecMenuItem& once = AddItem(m, "TIMER", "", {{"-S", "once"}});
    once.Timer = 1;
    once.TimerType = ttOncePerMenu;
    once.Armed = 1;  // as every load of a menu leaves it
    // ReDraw off: a timer item that ran asks for no new pass.
    RecMenuItem& redraw = AddItem(m, "TIMER", "", {{"-S", "redraw"}});
    redraw.Timer = 2;
    redraw.TimerType = ttOncePerRedraw;
    AddItem(m, "TIMER", "", {{"-S", "never"}}).Timer = 0;
    AddItem(m, "TIMER", "", {{"GO", "done"}}).Timer = 4;
    for (int i = 1; i <= 3; ++i) m.Items[i]->ReDraw = 0;
    const auto start = std::chrono::steady_clock::now();
    engine.EXECUTEMENU(false, false, false, false);
    const auto took = std::chrono::steady_clock::now() - start;
    Core->Menu = Engine.get();
    EXPECT_EQ(engine.MenuName, "done");
    EXPECT_EQ(engine.TimerChanged, 1);
    const auto log = LogLines();
    EXPECT_EQ(Count(log, "every"), 4);
    EXPECT_EQ(Count(log, "once"), 1);
    EXPECT_EQ(Count(log, "redraw"), 1);
    EXPECT_EQ(Count(log, "never"), 0);
    EXPECT_GE(took, std::chrono::milliseconds(3500));
}

// -I sets the count: a timer item due at 5 runs after one more second.
TEST_F(Timers, SetTimerCount) {
    TRealWaitEngine engine(Core.get());
    Core->Menu = &engine;
    TMenuData& m = *engine.Data;
    AddItem(m, "FIRSTCMD", "", {{"-I", "4"}});
    AddItem(m, "TIMER", "", {{"GO", "done"}}).Timer = 5;
    const auto start = std::chrono::steady_clock::now();
    engine.EXECUTEMENU(false, false, false, false);
    const auto took = std::chrono::steady_clock::now() - start;
    Core->Menu = Engine.get();
    EXPECT_EQ(engine.MenuName, "done");
    EXPECT_LT(took, std::chrono::milliseconds(4000));
}

}  // namespace

namespace {

using More = MenuSession;

class KeepTyping {
public:
    // Types Keys every 100 ms until destroyed, or for at most Ms.
    KeepTyping(int Fd, std::string Keys, int Ms = 60000) : Thread([this, Fd, Keys, Ms] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
        while (!Done && std::chrono::steady_clock::now() < end) {
            if (::write(Fd, Keys.data(), Keys.size()) < 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }) {}
    ~KeepTyping() {
        Done = true;
        Thread.join();
    }

private:
    std::atomic<bool> Done{false};
    std::thread Thread;
};

// GD with the @ fields: the file at its speed, no paging, then the pause.
TEST_F(More, DisplayFileWithSpeedAndPause) {
    Core->IO->Graphics = 0;
    WriteFile(Root / "themes" / "default" / "text" / "welcome.asc", "Welcome aboard\r\n");
    Core->Prompts[22] = "<pause>";
    const auto start = std::chrono::steady_clock::now();
    {
        // The pause drops keys typed ahead: a key comes every 100 ms until
        // the command is done.
        KeepTyping typing(KeyPipe[1], " ");
        Engine->EXECUTECOMMAND("GD", "@2400@END@welcome");
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Welcome aboard", "<pause>"}));
    // 16 bytes at 2400 bits per second take some 50 milliseconds.
    EXPECT_GE(took, std::chrono::milliseconds(40));
    // /NEW: a file older than the last call is not shown.
    ClearScreen();
    Core->User->ThisUser.LastOn = 0x7fffffff;
    Engine->EXECUTECOMMAND("GD", "/NEW welcome");
    EXPECT_TRUE(Rows().empty());
}

TEST_F(More, ScriptResultAndSysopPage) {
    struct TScripts : TSessionLinks {
        uint8_t ExecuteKPL(void* Owner, const std::string& Script, bool) override {
            return Owner == nullptr && Script == "changer arg" ? 2 : 1;
        }
    } scripts;
    WiredLinks wired(SESSIONLINKS, static_cast<TSessionLinks&>(scripts));
    EXPECT_EQ(Engine->EXECUTECOMMAND("GX", "changer arg"), mcChanged);
    EXPECT_EQ(Engine->EXECUTECOMMAND("GX", "other"), mcNone);
    Engine->EXECUTECOMMAND("GP", "");
    EXPECT_EQ(Core->NodeInfo.Reserved, 1);
    Core->NodeInfo.Reserved = 0;
    Engine->EXECUTECOMMAND("XP", "");
    EXPECT_EQ(Core->NodeInfo.Reserved, 1);
}

TEST_F(More, MatrixLoginFullAndTheTries) {
    TBBSUser& u = *Core->User;
    u.UserNum = -1;
    BBSCFG.MatrixPassword = "DOOR";
    EXPECT_EQ(Engine->EXECUTECOMMAND("XL", "/full"), mcChanged);
    EXPECT_EQ(u.MatrixDone, 1);
    EXPECT_EQ(u.MatrixTries, 0);
    // Without /FULL the matrix password is asked; a wrong one counts a try,
    // and the last allowed try ends the call.
    u.MatrixDone = 0;
    BBSCFG.LoginAttempts = 2;
    BBSCFG.MaxPasswordAttempts = 1;
    TypeAhead("window\r");
    EXPECT_EQ(Engine->EXECUTECOMMAND("XL", ""), mcNone);
    EXPECT_EQ(u.MatrixTries, 1);
    EXPECT_EQ(Core->ShutDown, 0);
    TypeAhead("window\r");
    Engine->EXECUTECOMMAND("XL", "");
    EXPECT_EQ(u.MatrixTries, 2);
    EXPECT_EQ(Core->ShutDown, 1);
    EXPECT_EQ(u.MatrixDone, 0);
}

TEST_F(More, MarqueeCodesWithTheSession) {
    RECMENUMARQUEE q;
    PARSEMARQUEETEXT("Hi |UH|12!", false, q);
    std::string s;
    for (int i = 1; i <= q.Count; ++i) s += q.Chars[i].Ch;
    EXPECT_EQ(s, "Hi Tester!");
    EXPECT_EQ(q.Chars[q.Count].Attr, 12);
    // A handle that holds its own code is expanded a bounded number of
    // times, then stays as text.
    Core->User->ThisUser.Handle = "|UH";
    PARSEMARQUEETEXT("Hi |UH", false, q);
    s.clear();
    for (int i = 1; i <= q.Count; ++i) s += q.Chars[i].Ch;
    EXPECT_EQ(s, "Hi |UH");
}

// The marquee scrolls while the menu waits: four cells of the text at the
// field, in the text's colour, and the cursor where it was.
TEST_F(More, MarqueeScrollsInTheKeyWait) {
    TRealWaitEngine engine(Core.get());
    Core->Menu = &engine;
    TMenuData& m = *engine.Data;
    m.Info.Marquee = "1;5;3;4;1;0;100;|14ABCDEF";
    m.Info.Prompt = "Wait: ";
    AddItem(m, "TIMER", "", {{"GO", "done"}}).Timer = 2;
    SaveMenu("scroll", m);
    engine.MenuName = "scroll";
    engine.EXECUTEMENU(true, true, false, false);
    Core->Menu = Engine.get();
    EXPECT_EQ(engine.MenuName, "done");
    const std::string field = Row(3).substr(4, 4);
    EXPECT_NE(std::string("ABCDEFABCDEF").find(field), std::string::npos) << Row(3);
    for (int x = 5; x <= 8; ++x) EXPECT_EQ(AttrAt(x, 3), 14);
    EXPECT_NE(engine.Scroll.Offset, 1);  // it moved
    EXPECT_EQ(Row(1), "Wait:");
    EXPECT_EQ(CONSOLE->CursorY, 1);
    EXPECT_EQ(CONSOLE->CursorX, 7);
}

// With ResetTimer every key starts the count again: a timer item due at 2
// seconds waits until the keys stop.
TEST_F(More, KeysRestartTheTimerCount) {
    TRealWaitEngine engine(Core.get());
    Core->Menu = &engine;
    TMenuData& m = *engine.Data;
    m.Info.InputType = itHotKey;
    m.Info.ResetTimer = 1;
    AddItem(m, "TIMER", "", {{"GO", "done"}}).Timer = 2;
    const auto start = std::chrono::steady_clock::now();
    {
        KeepTyping typing(KeyPipe[1], "z", 3000);  // no hot key: only waits
        engine.EXECUTEMENU(false, false, false, false);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    Core->Menu = Engine.get();
    EXPECT_EQ(engine.MenuName, "done");
    EXPECT_GE(took, std::chrono::milliseconds(4000));
}

}  // namespace
