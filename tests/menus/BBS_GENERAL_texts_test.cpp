// One-liners, random quotes, the auto-signature store and BBS lists.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "foundation/m_DateTime.h"
#include "menus/BBS_GENERAL.h"
#include "tests/menus/general_fixture.h"

namespace {

using namespace general_test;

// oneliner.dat, 111 bytes: text 0 (79), name 80 (30).
std::string Oneliner(const std::string& Text, const std::string& Name) {
    // The two strings fill the record without a gap: a length byte and up to 79 characters take
    // bytes 0 to 79, and a length byte and up to 30 characters take bytes 80 to 110. Starting from
    // 111 zero bytes keeps the record full size even for short strings.
    std::string r(111, '\0');
    Put(r, 0, PStr(Text, 79));
    Put(r, 80, PStr(Name, 30));
    return r;
}

class Texts : public GeneralRoot {
protected:
    void SetUp() override {
        GeneralRoot::SetUp();
        // These settings are globals that SHOWONELINERS overwrites when it is given option data,
        // so they are put back before each test. Otherwise the 5;60;60 used by one test would
        // still hold for the next one run in the same process.
        OnelinerKeep = 10;
        OnelinerMaxLength = 75;
        OnelinerWidth = 75;
        Prompt(188, "[WALL]");
        // Value 1 is the line, 2 the writer's name and 3 the initials. The angle brackets let a
        // test match a whole row, so a stray or lost space also fails it.
        Prompt(337, "<O |&1 |&2 |&3>");
    }
    std::vector<std::string> Oneliners() { return Records(ReadFile(Data() / "oneliner.dat"), 111); }
};

TEST_F(Texts, TheWallKeepsTenAndDropsTheOldest) {
    std::string file;
    for (int i = 1; i <= 10; ++i) file += Oneliner("line " + std::to_string(i), "Someone");
    WriteFile(Data() / "oneliner.dat", file);
    // Y accepts the offer to add a line, the text ends at the carriage return, and N declines the
    // second offer that follows the redrawn wall.
    Keys("Yeleventh line\rN");
    SHOWONELINERS("");
    const std::string screen = Screen();
    EXPECT_EQ(Count(screen, "[WALL]"), 2);  // shown again after the addition
    const auto lines = Oneliners();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(GetPStr(lines[0], 0), "line 2");
    EXPECT_EQ(GetPStr(lines[9], 0), "eleventh line");
    EXPECT_EQ(GetPStr(lines[9], 80), "Tester");
}

TEST_F(Texts, OptionDataChangesTheSettingsForTheProcess) {
    std::string file;
    for (int i = 1; i <= 8; ++i) file += Oneliner("line " + std::to_string(i), "X");
    WriteFile(Data() / "oneliner.dat", file);
    Keys("Ynew\rN");
    // The three numbers are the lines to keep, the longest line and the display width, in that
    // order.
    SHOWONELINERS("5;60;60");
    EXPECT_EQ(OnelinerKeep, 5);
    EXPECT_EQ(OnelinerMaxLength, 60);
    EXPECT_EQ(OnelinerWidth, 60);
    // More than 5 held: one addition removes only one line.
    EXPECT_EQ(Oneliners().size(), 8u);
    Keys("Yagain\rN");
    SHOWONELINERS("");  // no data: the settings stay
    const auto lines = Oneliners();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(GetPStr(lines[0], 0), "line 3");
    EXPECT_EQ(GetPStr(lines[7], 0), "again");
}

TEST_F(Texts, InitialsOfTheWriter) {
    // The initials come from the first two words and not from the last one: "Jane Q Public" gives
    // JQ, not JP. One word gives one letter, and a space at the end of a name adds no second
    // letter.
    WriteFile(Data() / "oneliner.dat", Oneliner("a", "Jane Q Public") + Oneliner("b", "Zed") +
                                           Oneliner("c", "Trailing "));
    Keys("N");
    SHOWONELINERS("");
    const std::string screen = Screen();
    EXPECT_NE(screen.find("<O a Jane Q Public JQ>"), std::string::npos);
    EXPECT_NE(screen.find("<O b Zed Z>"), std::string::npos);
    EXPECT_NE(screen.find("<O c Trailing  T>"), std::string::npos);
}

TEST_F(Texts, AMissingWallIsCreatedAndAnEmptyLineAddsNothing) {
    // Y accepts, the bare carriage return enters an empty line, and N ends the wall. The file is
    // created all the same, but it holds no record.
    Keys("Y\rN");
    SHOWONELINERS("");
    EXPECT_TRUE(FILEEXIST(DataPath("oneliner.dat")));
    EXPECT_TRUE(Oneliners().empty());
}

TEST_F(Texts, TwoProcessesAddingAtOnceKeepEveryLine) {
    constexpr int PerProcess = 40;
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
        kids[k] = ::fork();
        ASSERT_GE(kids[k], 0);
        // The child leaves through _exit, so it never returns into the test framework and does not
        // run the fixture's cleanup, which would work on the same files as the parent.
        if (kids[k] == 0) {
            int fails = 0;
            // The limit of 1000 is far above the 80 lines written by both children, so no line is
            // dropped for age and a lower count at the end can only mean a lost addition.
            for (int i = 0; i < PerProcess; ++i)
                if (!ONELINER_ADD("p" + std::to_string(k) + " " + std::to_string(i), "N", 1000)) ++fails;
            ::_exit(fails == 0 ? 0 : 1);
        }
    }
    for (pid_t kid : kids) {
        int status = 0;
        ASSERT_EQ(::waitpid(kid, &status, 0), kid);
        // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED comes first; a child
        // killed by a signal fails here too.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(Oneliners().size(), 2u * PerProcess);
}

TEST_F(Texts, RandomQuotesAreWholeAndEvenlyDrawn) {
    WriteFile(Data() / "quotes.dat",
              "before any separator\r\n*\r\nfirst quote\r\n*****\r\nsecond quote\r\nline two\r\n*\r\nthird quote\r\n");
    std::map<std::string, int> seen;
    constexpr int Draws = 3000;
    for (int i = 0; i < Draws; ++i) {
        Out.Take();
        SHOWRANDOMQUOTE();
        // The whole screen text is the map key. A quote that was cut short, or joined to its
        // neighbour, would become a key of its own and break the count of three.
        ++seen[Screen()];
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.count("first quote\r\n"), 1u);
    EXPECT_EQ(seen.count("second quote\r\nline two\r\n"), 1u);
    EXPECT_EQ(seen.count("third quote\r\n"), 1u);
    // Each a third: far outside these bounds only with odds below 1e-12.
    for (const auto& [text, n] : seen) {
        // With 3000 draws and three quotes the mean is 1000 and the standard deviation about 26,
        // so the bounds lie more than seven deviations away on both sides.
        EXPECT_GT(n, 800) << text;
        EXPECT_LT(n, 1200) << text;
    }

    // An empty file, a file without a separator line and, below, no file at all each show nothing,
    // not an error and not the loose text.
    for (const char* content : {"", "no separator at all\r\n"}) {
        WriteFile(Data() / "quotes.dat", content);
        SHOWRANDOMQUOTE();
        EXPECT_EQ(Screen(), "");
    }
    FILEERASE(DataPath("quotes.dat"));
    SHOWRANDOMQUOTE();
    EXPECT_EQ(Screen(), "");
}

TEST_F(Texts, SignaturesAreAppendedAndPointedAt) {
    const std::vector<std::string> first = {"-- ", "Tester", "kelvox"};
    // Both offsets start at -1, so the 0 expected for the first signature proves that
    // AUTOSIG_STORE set it.
    int32_t at1 = -1, at2 = -1;
    ASSERT_TRUE(AUTOSIG_STORE(first, at1));
    ASSERT_TRUE(AUTOSIG_STORE({"-- ", "Tester again", "|15bright"}, at2));
    EXPECT_EQ(at1, 0);
    // Each line a length byte and its characters; the old lines stay.
    const std::string file = ReadFile(Data() / "autosig.dat");
    EXPECT_EQ(file.substr(0, at2), std::string("\x03-- \x06Tester\x06kelvox"));
    // The first signature takes (1+3) + (1+6) + (1+6) = 18 bytes, so the second one starts at
    // offset 18, right after it.
    EXPECT_EQ(at2, 18);
    EXPECT_EQ(file.substr(18), std::string("\x03-- \x0cTester again\x09|15bright"));
    EXPECT_EQ(AUTOSIG_READ(at1, 3, 10), first);
    // The arguments are the offset, the number of lines stored and the most lines wanted. Three
    // stored lines with a limit of 2 give the first two.
    EXPECT_EQ(AUTOSIG_READ(at2, 3, 2), (std::vector<std::string>{"-- ", "Tester again"}));
    EXPECT_EQ(AUTOSIG_READ(at2, 9, 9).size(), 3u);  // the file ends first
    EXPECT_TRUE(AUTOSIG_READ(5000, 3, 9).empty());

    // Viewing: the caller's lines with their codes, or prompt 336.
    Prompt(336, "[NO SIG]");
    Caller().SigLines = 0;
    AUTOSIG_VIEW();
    EXPECT_NE(Screen().find("[NO SIG]"), std::string::npos);
    // A signature is found by the offset and line count kept in the caller's record; the file
    // itself does not mark where one signature ends and the next begins.
    Caller().SigOffset = at2;
    Caller().SigLines = 3;
    AUTOSIG_VIEW();
    EXPECT_EQ(Screen(), "-- \r\nTester again\r\nbright\r\n");
}

TEST_F(Texts, TwoProcessesStoringSignaturesAtOnceKeepBoth) {
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
        kids[k] = ::fork();
        ASSERT_GE(kids[k], 0);
        if (kids[k] == 0) {
            bool ok = true;
            for (int i = 0; i < 30; ++i) {
                int32_t at = 0;
                // Each process writes its own letter and length, 10 times "a" or 15 times "b", so
                // reading back at the returned offset reveals an offset that belongs to the other
                // process.
                const std::string line = std::string(10 + k * 5, static_cast<char>('a' + k));
                ok = AUTOSIG_STORE({line, line}, at) && ok;
                ok = AUTOSIG_READ(at, 2, 2) == std::vector<std::string>{line, line} && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t kid : kids) {
        int status = 0;
        ASSERT_EQ(::waitpid(kid, &status, 0), kid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // With the length byte the lines take 11 and 16 bytes. 30 signatures of two lines each make
    // 660 and 960 bytes, so 1620 in all if none overwrote another.
    EXPECT_EQ(ReadFile(Data() / "autosig.dat").size(), 30u * 2 * 11 + 30u * 2 * 16);
}

TEST_F(Texts, TheEditorDoesNotOpenWithoutSignatureLines) {
    Prompt(106, "[FULL SCREEN?]");
    BBSCFG.MaxAutoSigLines = 0;
    IO->Graphics = 1;
    Caller().EditType = 2;
    Keys("Y");
    AUTOSIG_EDIT();
    EXPECT_EQ(Screen().find("[FULL SCREEN?]"), std::string::npos);
    // The same caller and the same key now do reach the prompt, which shows that the limit of 0
    // alone kept the editor shut above.
    BBSCFG.MaxAutoSigLines = 3;
    Keys("Y");
    AUTOSIG_EDIT();
    EXPECT_NE(Screen().find("[FULL SCREEN?]"), std::string::npos);
}

// ---- BBS lists -------------------------------------------------------------

// <list>.bbi, 206 bytes: type 0, phone 1, telnet 17, name 58, location 89,
// sysop 115, baud 146, software 153, deleted 164, added by 165, date 196.
std::string Entry(uint8_t Type, const std::string& Phone, const std::string& Telnet,
                  const std::string& Name, const std::string& AddedBy, uint8_t Deleted = 0) {
    // Each string field is a length byte plus its capacity, which gives the offsets: the phone
    // takes 1+15 bytes from 1, so telnet starts at 17 and, after 1+40 bytes, the name at 58. The
    // last 6 of the 206 bytes stay zero.
    std::string r(206, '\0');
    r[0] = static_cast<char>(Type);
    Put(r, 1, PStr(Phone, 15));
    Put(r, 17, PStr(Telnet, 40));
    Put(r, 58, PStr(Name, 30));
    Put(r, 89, PStr("Porto", 25));
    Put(r, 115, PStr("Sy Sop", 30));
    Put(r, 146, PStr("33600", 6));
    Put(r, 153, PStr("Kelvox", 10));
    r[164] = static_cast<char>(Deleted);
    Put(r, 165, PStr(AddedBy, 30));
    // A fixed date in 2020 lets a test see whether an entry was stamped again, because the year
    // then differs from the current one.
    Put(r, 196, Le(DATEDT2DOS(DATETIME{2020, 2, 3, 4, 5, 6}), 4));
    return r;
}

class BBSLists : public GeneralRoot {
protected:
    void SetUp() override {
        GeneralRoot::SetUp();
        Prompt(260, "[SHORT]");
        Prompt(261, "<S |&1 |&2 |&3 |&9>");
        Prompt(262, "[END SHORT]");
        Prompt(264, "[LONG]");
        Prompt(265, "<L |&1 |&2 |&3 |&9 |&8>");
        Prompt(267, "[ACTION]");
        Prompt(291, "[NO LIST]");
        Prompt(295, "[NOT YOURS]");
        Prompt(362, "[LISTED]");
    }
    std::vector<std::string> List() { return Records(ReadFile(Data() / "boards.bbi"), 206); }
};

TEST_F(BBSLists, AddingATelnetBoard) {
    // T picks a telnet board, so no phone is asked for. Then come address, name, location, sysop,
    // baud rate and software, and Y saves the entry.
    Keys("Tbbs.example.org:2323\rThe Board\rlisbon\rAl Sysop\r115200\rKelvox\rY");
    ADD_BBS_LIST("boards");
    auto l = List();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0][0], 1);
    EXPECT_EQ(GetPStr(l[0], 1), "None");
    EXPECT_EQ(GetPStr(l[0], 17), "bbs.example.org:2323");
    EXPECT_EQ(GetPStr(l[0], 58), "The Board");
    EXPECT_EQ(GetPStr(l[0], 146), "115200");
    EXPECT_EQ(GetPStr(l[0], 153), "Kelvox");
    EXPECT_EQ(l[0][164], 0);
    EXPECT_EQ(GetPStr(l[0], 165), "Tester");
    const DATETIME added = DATEDOS2DT(Get(l[0], 196, 4));
    EXPECT_EQ(added.Year, CURDATEDT().Year);

    // The same address in other letters, even of a deleted entry, is refused.
    WriteFile(Data() / "boards.bbi", Entry(1, "None", "OLD.example.net", "Old", "X", 1));
    // B asks for both a phone and a telnet address. The keys stop after the address because the
    // refusal comes there, before the name is asked for.
    Keys("B555-1234\rold.EXAMPLE.net\r");
    ADD_BBS_LIST("boards");
    EXPECT_NE(Screen().find("[LISTED]"), std::string::npos);
    EXPECT_EQ(List().size(), 1u);

    // Quit, or an empty phone, ends it.
    Keys("Q");
    ADD_BBS_LIST("boards");
    Keys("D\r");
    ADD_BBS_LIST("boards");
    EXPECT_EQ(List().size(), 1u);
}

TEST_F(BBSLists, ADialUpBoardHasNoTelnetAddress) {
    // After the name, four bare carriage returns leave location, sysop, baud rate and software
    // empty, and the entry can still be saved.
    Keys("D555-0101\rDial\r\r\r\r\rY");
    ADD_BBS_LIST("boards");
    auto l = List();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0][0], 0);
    EXPECT_EQ(GetPStr(l[0], 1), "555-0101");
    EXPECT_EQ(GetPStr(l[0], 17), "None");
    // The long list shows "None" as the address and the phone as value 9;
    // the short one the phone as the address.
    Keys("\r");
    VIEW_BBS_LIST(true, "boards");
    EXPECT_NE(Screen().find("<L Dial DIALUP None 555-0101 Tester>"), std::string::npos);
    Keys("");
    VIEW_BBS_LIST(false, "boards");
    const std::string screen = Screen();
    EXPECT_NE(screen.find("<S Dial DIALUP 555-0101 555-0101>"), std::string::npos);
    EXPECT_NE(screen.find("[END SHORT]"), std::string::npos);
}

TEST_F(BBSLists, ViewingSearchingDeletingAndVerifying) {
    // Beta was added by "tester", which is the caller's name in other case, Alpha by someone else,
    // and Gone is already marked deleted.
    WriteFile(Data() / "boards.bbi", Entry(1, "None", "a.example", "Alpha", "Other") +
                                         Entry(2, "555", "b.example", "Beta", "tester") +
                                         Entry(1, "None", "c.example", "Gone", "X", 1));
    Keys("beta\r");
    VIEW_BBS_LIST(false, "boards;SEARCH");
    std::string screen = Screen();
    EXPECT_EQ(Count(screen, "<S "), 1);
    EXPECT_NE(screen.find("<S Beta DU/TEL b.example 555>"), std::string::npos);

    // Not the caller's and no sysop: refused. The caller's own (case ignored): deleted.
    Keys("D" "DY");
    VIEW_BBS_LIST(true, "boards");
    screen = Screen();
    EXPECT_EQ(Count(screen, "[NOT YOURS]"), 1);
    EXPECT_EQ(screen.find("Gone"), std::string::npos);
    // The first D was refused on Alpha and the listing went on to Beta, where D and Y set the
    // deleted byte. Entries are only marked, so the positions in the file stay as they were.
    auto l = List();
    EXPECT_EQ(l[0][164], 0);
    EXPECT_EQ(l[1][164], 1);

    // A sysop deletes any; verifying stamps today.
    Caller().Security = 255;
    Keys("VYQ");
    VIEW_BBS_LIST(true, "boards");
    l = List();
    EXPECT_EQ(DATEDOS2DT(Get(l[0], 196, 4)).Year, CURDATEDT().Year);
    // Bytes 0 to 195 hold everything before the date, including who added the entry, so verifying
    // may change nothing but the stamp.
    EXPECT_EQ(l[0].substr(0, 196), Entry(1, "None", "a.example", "Alpha", "Other").substr(0, 196));
    Keys("DY");
    VIEW_BBS_LIST(true, "boards");
    EXPECT_EQ(List()[0][164], 1);

    Keys("");
    VIEW_BBS_LIST(false, "missing");
    EXPECT_NE(Screen().find("[NO LIST]"), std::string::npos);
    EXPECT_FALSE(FILEEXIST(DataPath("missing.bbi")));
}

TEST_F(BBSLists, SearchLooksAtEveryField) {
    BBSLISTREC e{};
    // The temporary string lives until the end of the full expression, so its bytes are still
    // there while memcpy reads them.
    std::memcpy(&e, Entry(2, "555-0199", "host.example", "Board Name", "Adder").data(), sizeof(e));
    for (const char* text : {"", "board", "SY SOP", "kelvox", "HOST.EX", "0199", "porto"})
        EXPECT_TRUE(SEARCHBBS(text, e)) << text;
    // The name of the person who added the entry and the baud rate are not searched, though both
    // are stored in the record.
    for (const char* text : {"adder", "33600", "xyz"}) EXPECT_FALSE(SEARCHBBS(text, e)) << text;
}

TEST_F(BBSLists, TheFileNameIsCutToEightCharacters) {
    EXPECT_EQ(BBSLISTFILE("longlistname"), DataPath("longlist.bbi"));
    BBSLISTREC e{};
    std::memcpy(&e, Entry(1, "None", "x.example", "X", "Y").data(), sizeof(e));
    // BBSLIST_APPEND returns 0 when the entry was added and 1 when its address is already listed;
    // in the second case the file keeps its one record.
    EXPECT_EQ(BBSLIST_APPEND(BBSLISTFILE("boards"), e), 0);
    EXPECT_EQ(BBSLIST_APPEND(BBSLISTFILE("boards"), e), 1);
    EXPECT_EQ(List().size(), 1u);
}

}  // namespace
