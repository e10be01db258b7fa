// The user object's services below the log-on screens: account search,
// refusal lists, password questions, the last callers file, the twit filter,
// the user search, settings and the terminal probe's answer.
#include "session/BBS_User.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <chrono>
#include <set>
#include <thread>

#include "data/BBS_DATABASE.h"
#include "foundation/m_DateTime.h"
#include "session/BBS_Ansi_Buffer.h"
#include "tests/session/io_fixture.h"

namespace {

using namespace session_test;

class User : public IOTest {
protected:
    void SetUp() override {
        IOTest::SetUp();
        U = Core->User;
        // Every prompt shows its own number, so the screen tells which ran.
        for (int n = 0; n < PromptCount; ++n)
            if (n != 522 && n != 523) Core->Prompts[n] = "[P" + std::to_string(n) + "]";
        BBSCFG.MaxPasswordAttempts = 3;
        BBSCFG.LoginAttempts = 3;
        BBSCFG.PWStorage = ClearText_Sensitive;
        BBSCFG.FeedbackTo = "Sysop";
    }

    // Appends an account; its record number.
    int32_t AddUser(const std::string& Handle, const std::string& Real, int32_t Index,
                    uint32_t Flags = 0, const std::string& Password = "pw") {
        RECUSER u;
        RESETUSERDEFAULTS(u);
        u.Handle = Handle;
        u.RealName = Real;
        u.PermIdx = Index;
        u.Flags = Flags;
        SETUSERPW(ClearText_Sensitive, Password, u.Password, 1);
        EXPECT_TRUE(PUTUSERBYREC(0, u, true));
        return static_cast<int32_t>(ReadFile(Data() / "users.dat").size() / sizeof(RECUSER));
    }

    // What the console sent to the caller since the last call.
    std::string Shown() { return Screen.Take(); }
    // Everything the console sent, without taking it (safe from another
    // thread: nothing is moved).
    std::string AllShown() {
        struct stat st {};
        if (::fstat(Screen.fd(), &st) != 0) return {};
        std::string all(static_cast<std::size_t>(st.st_size), '\0');
        const ssize_t n = ::pread(Screen.fd(), all.data(), all.size(), 0);
        all.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return all;
    }

    TBBSUser* U = nullptr;
};

// --- Account search -----------------------------------------------------------

TEST_F(User, FindUserSkipsDeletedAccountsAndTakesIndexNumbers) {
    EXPECT_FALSE(U->FINDUSER("bob", true));  // no users file yet
    AddUser("Bob", "Robert Old", 5, UserDeleted);
    AddUser("bob", "Robert New", 9);
    AddUser("Carol", "Carol King", 12);
    struct Case {
        const char* Name;
        bool Found;
        int32_t Record;
        const char* Real;
    } cases[] = {
        {"BOB", true, 2, "Robert New"},
        {"robert new", true, 2, "Robert New"},
        {"Robert Old", false, 0, ""},  // deleted
        {"12", true, 3, "Carol King"}, // a number is a permanent index
        {"5", false, 0, ""},           // ... of a live account
        {"Caro", false, 0, ""},        // exact names only
        {"", false, 0, ""},
    };
    for (const Case& c : cases) {
        U->UserNum = -1;
        EXPECT_EQ(U->FINDUSER(c.Name, true), c.Found) << c.Name;
        if (c.Found) {
            EXPECT_EQ(U->UserNum, c.Record) << c.Name;
            EXPECT_EQ(U->TempUser.RealName.str(), c.Real) << c.Name;
        }
    }
    U->UserNum = -1;
    EXPECT_TRUE(U->FINDUSER("carol", false));
    EXPECT_EQ(U->UserNum, -1);
}

// --- Refusal lists ------------------------------------------------------------

TEST_F(User, RefusalListLinesArePatternsAgainstTheText) {
    WriteFile(Data() / "badusers.txt", "; reserved names\n\nSYSOP\n  guest?  \n*@spam.example\n");
    struct Case {
        const char* Text;
        bool Refused;
    } cases[] = {
        {"sysop", true},      {"SysOp", true},        {"SYSOPS", false},
        {"SYS*", false},      // the caller's "*" is text, not a wildcard
        {"*", false},         {"guest1", true},       {"guest12", false},
        {"joe@spam.example", true}, {"joe@spam.example.org", false},
        {"; reserved names", false},  // comments refuse nothing
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(U->CHECKTRASH("badusers.txt", c.Text, -1), c.Refused) << c.Text;
    EXPECT_FALSE(U->CHECKTRASH("missing.txt", "sysop", -1));
    Shown();
    EXPECT_TRUE(U->CHECKTRASH("badusers.txt", "sysop", 309));
    EXPECT_NE(Shown().find("[P309]"), std::string::npos);
    EXPECT_TRUE(U->CHECKTRASH("badusers.txt", "sysop", -1));
    EXPECT_EQ(Shown().find("[P309]"), std::string::npos);
}

// --- Passwords ------------------------------------------------------------------

TEST_F(User, PasswordChangeAsksAgainUntilBothEntriesPassThePolicy) {
    BBSCFG.PWMinLength = 6;
    BBSCFG.PWMinDigits = 1;
    RECUSER acct;
    RESETUSERDEFAULTS(acct);
    acct.Flags = UserForcePWChange | UserNoRatio;
    std::memset(acct.Reserved3, 0xAA, sizeof acct.Reserved3);
    acct.Doors = 77;
    // Too short; two different entries; an empty one; then a good one.
    Type("abc\rabc\rSecret1\rSecret2\r\rSecret1\rSecret1\r");
    EXPECT_TRUE(U->CHANGEUSERPW(17, 19, 20, 18, acct));
    const std::string screen = Shown();
    const auto policy = screen.find("[P18]");
    const auto mismatch = screen.find("[P20]");
    ASSERT_NE(policy, std::string::npos);
    ASSERT_NE(mismatch, std::string::npos);
    EXPECT_LT(policy, mismatch);
    EXPECT_EQ(IO->PromptInfo[1], "6");
    EXPECT_EQ(IO->PromptInfo[3], "1");
    EXPECT_TRUE(CHECKUSERPW("Secret1", acct.Password));
    EXPECT_EQ(+acct.LastPWChange, CURDATEJULIAN());
    EXPECT_EQ(+acct.Flags, UserNoRatio);  // only the forced change is cleared
    for (uint8_t b : acct.Reserved3) EXPECT_EQ(b, 0);
    EXPECT_EQ(+acct.Doors, 77);
}

TEST_F(User, PasswordChangeEndedByTheSessionChangesNothing) {
    RECUSER acct;
    RESETUSERDEFAULTS(acct);
    SETUSERPW(ClearText_Sensitive, "old", acct.Password, 1);
    const RECUSER before = acct;
    Type("Secret1\r");  // the second entry never comes
    EXPECT_FALSE(U->CHANGEUSERPW(17, 19, 20, 18, acct));
    EXPECT_EQ(std::memcmp(&acct, &before, sizeof acct), 0);
}

TEST_F(User, PasswordQuestionGivesUpAtTheConfiguredTries) {
    BBSCFG.MaxPasswordAttempts = 2;
    RECUSER acct;
    RESETUSERDEFAULTS(acct);
    acct.Handle = "Bob";
    acct.City = "Springfield";
    SETUSERPW(ClearText_Sensitive, "right", acct.Password, 1);
    Type("wrong\rworse\rright\r");
    EXPECT_FALSE(U->GETUSERPW(2, 3, acct));
    EXPECT_EQ(IO->PromptInfo[1], "Bob");
    EXPECT_EQ(IO->PromptInfo[2], "Springfield");
    const auto log = Lines(ReadFile(Logs() / "node0.log"));
    int bad = 0;
    for (const auto& l : log) {
        bad += l.ends_with(" Bad password attempt");
        EXPECT_EQ(l.find("User: "), std::string::npos) << l;  // nobody is logged on
    }
    EXPECT_EQ(bad, 2);
    // The next question takes the right password at once.
    EXPECT_TRUE(U->GETUSERPW(2, 3, acct));
}

// --- Last callers --------------------------------------------------------------

RECLASTON Caller(int32_t Marker) {
    RECLASTON r;
    std::memset(&r, 0, sizeof r);
    r.PermIdx = Marker;
    r.Calls = Marker;
    return r;
}

std::vector<RECLASTON> Callers(const fs::path& File) {
    const std::string data = ReadFile(File);
    std::vector<RECLASTON> v(data.size() / sizeof(RECLASTON));
    if (!v.empty()) std::memcpy(v.data(), data.data(), v.size() * sizeof(RECLASTON));
    return v;
}

TEST_F(User, LastCallersKeepNinetyNineAndTheCallIsCompletedAtTheEnd) {
    std::string old;
    for (int32_t n = 1; n <= 99; ++n) {
        RECLASTON r = Caller(1000 + n);
        old.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    WriteFile(Data() / "callers.dat", old);
    RECUSER& u = U->ThisUser;
    u.Handle = "Bob";
    u.City = "Springfield";
    u.PermIdx = 7;
    u.Calls = 12;
    u.Posts = 10;
    u.DLs = 4;
    u.OptionalData[2] = "third";
    U->UserNum = 1;
    Core->NodeNum = 3;
    Core->IPAddress = "192.0.2.1";
    Core->ConnType = 1;
    BBSCFG.SystemCalls = 4242;
    BBSCFG.InvisibleACS = "%";  // nobody is asked to be invisible
    U->LogonPosts = 10;
    U->LogonDownloads = 4;
    U->USERLOGON3();

    auto recs = Callers(Data() / "callers.dat");
    ASSERT_EQ(recs.size(), 99u);
    EXPECT_EQ(+recs.front().PermIdx, 1002);  // the oldest went
    const RECLASTON& mine = recs.back();
    EXPECT_EQ(+mine.PermIdx, 7);
    EXPECT_EQ(mine.Handle.str(), "Bob");
    EXPECT_EQ(mine.City.str(), "Springfield");
    EXPECT_EQ(mine.IPAddress.str(), "192.0.2.1");
    EXPECT_EQ(+mine.Node, 3);
    EXPECT_EQ(+mine.CallNum, 4242u);
    EXPECT_EQ(+mine.ConnType, 1);
    EXPECT_EQ(+mine.Calls, 12);
    EXPECT_EQ(mine.OptionalData[2].str(), "third");
    EXPECT_EQ(+mine.NewUser, 1);  // LastOn is 0
    EXPECT_EQ(static_cast<uint32_t>(+mine.DateTime), U->LogonTime);
    EXPECT_EQ(+mine.OnlineSecs, 0);

    // What the call did is filled in at its end.
    u.Posts = 10 + 70003;  // a difference above 65535 keeps its low part
    u.DLs = 6;
    u.AF1 = 0x2;
    U->UPDATELASTCALLER();
    recs = Callers(Data() / "callers.dat");
    ASSERT_EQ(recs.size(), 99u);
    EXPECT_EQ(+recs.back().Posts, 70003 - 65536);
    EXPECT_EQ(+recs.back().DLs, 2);
    EXPECT_EQ(+recs.back().AF1, 0x2u);
    EXPECT_GE(+recs.back().OnlineSecs, 0);
    EXPECT_EQ(+recs[97].PermIdx, 1099);  // neighbours untouched
}

TEST_F(User, ALocalCallAppendsAndCompletesNothing) {
    Core->LocalMode = 1;
    U->UserNum = 1;
    BBSCFG.InvisibleACS = "%";
    U->USERLOGON3();
    U->UPDATELASTCALLER();
    EXPECT_FALSE(fs::exists(Data() / "callers.dat"));
}

TEST_F(User, EndOfCallUpdatesOnlyItsOwnRecord) {
    // Two records of the same account at the same logon time (DOS times
    // count in 2-second steps): on nodes 1 and 2, or both on node 1, the
    // first of a user who called twice within the step. Only the newer
    // record of this node is this call's.
    struct Case {
        const char* what;
        uint8_t firstNode, secondNode;
    } cases[] = {{"two nodes", 1, 2}, {"one node twice", 2, 2}};
    for (const Case& c : cases) {
        RECLASTON a = Caller(7), b = Caller(7);
        a.Node = c.firstNode;
        b.Node = c.secondNode;
        a.DateTime = b.DateTime = 12345;
        a.Posts = 3;
        std::string data(reinterpret_cast<const char*>(&a), sizeof a);
        data.append(reinterpret_cast<const char*>(&b), sizeof b);
        WriteFile(Data() / "callers.dat", data);
        U->ThisUser.PermIdx = 7;
        U->ThisUser.Posts = 5;
        U->UserNum = 1;
        U->LogonTime = 12345;
        Core->NodeNum = 2;
        U->UPDATELASTCALLER();
        const auto recs = Callers(Data() / "callers.dat");
        ASSERT_EQ(recs.size(), 2u) << c.what;
        EXPECT_EQ(+recs[0].Posts, 3) << c.what;
        EXPECT_EQ(+recs[1].Posts, 5) << c.what;
    }
}

TEST_F(User, ARecordCutShortIsWrittenOverByTheNextCall) {
    RECLASTON old = Caller(1001);
    std::string data(reinterpret_cast<const char*>(&old), sizeof old);
    data.append(300, 'x');  // a record a full disk cut off
    WriteFile(Data() / "callers.dat", data);
    U->ThisUser.PermIdx = 7;
    U->UserNum = 1;
    BBSCFG.InvisibleACS = "%";
    U->USERLOGON3();
    EXPECT_EQ(ReadFile(Data() / "callers.dat").size(), 2 * sizeof(RECLASTON));
    const auto recs = Callers(Data() / "callers.dat");
    EXPECT_EQ(+recs[0].PermIdx, 1001);
    EXPECT_EQ(+recs[1].PermIdx, 7);
}

// --- Twit filter -----------------------------------------------------------------

TEST_F(User, TwitFilterLoadsFiftyEntries) {
    std::string lines;
    for (int n = 1; n <= 60; ++n) lines += "name" + std::to_string(n) + "\n";
    WriteFile(Data() / "twit_7.dat", lines);
    U->ThisUser.PermIdx = 7;
    U->LOADTWITFILTER();
    EXPECT_EQ(U->TwitCount, 50);
    EXPECT_EQ(U->TwitList[49], "name50");
    EXPECT_TRUE(U->ISTWITTED("nobody", "name50"));
    EXPECT_FALSE(U->ISTWITTED("name51", "Name1"));
}

std::vector<std::string> EditedLines;

struct TFakeEditor : TSessionLinks {
    bool Editor(TAnsiBuffer& Text, uint8_t Width, int16_t Lines, bool, const std::string& Template,
                std::string& Title) override {
        EXPECT_EQ(Width, 35);
        EXPECT_EQ(Lines, 50);
        EXPECT_EQ(Template, "msg_editor");
        EXPECT_EQ(Title, "Enter usernames to filter one per line");
        EXPECT_EQ(Text.GETLINETEXT(1), "old one");
        Text.CLEAR();
        for (std::size_t i = 0; i < EditedLines.size(); ++i)
            Text.SETLINETEXT(static_cast<int32_t>(i + 1), EditedLines[i]);
        Text.FINDLASTLINE();
        return true;
    }
};

TEST_F(User, EditedTwitFilterIsLowerCasedTrimmedAndSaved) {
    WriteFile(Data() / "twit_7.dat", "old one\nold two\n");
    U->ThisUser.PermIdx = 7;
    U->LOADTWITFILTER();
    EditedLines = {"  Alice Jones  ", "", "BOB"};
    {
        TFakeEditor editor;
        WiredLinks wired(SESSIONLINKS, static_cast<TSessionLinks&>(editor));
        U->EDITTWITFILTER();
    }
    EXPECT_EQ(U->TwitCount, 2);
    EXPECT_EQ(U->TwitList[0], "alice jones");
    EXPECT_EQ(U->TwitList[1], "bob");
    EXPECT_EQ(ReadFile(Data() / "twit_7.dat"), "alice jones\nbob\n");
    // An editor that is not saved (the neutral one) leaves both alone.
    U->EDITTWITFILTER();
    EXPECT_EQ(U->TwitCount, 2);
    EXPECT_EQ(ReadFile(Data() / "twit_7.dat"), "alice jones\nbob\n");
}

// --- User search ----------------------------------------------------------------

TEST_F(User, SearchOffersEveryMatchingHandleUntilOneIsTaken) {
    AddUser("Sysop", "Sam Admin", 1);
    AddUser("Bob", "Bob Smith", 2);
    AddUser("The Sysop Aide", "Ann Aide", 3);
    AddUser("sysophantom", "Gone", 4, UserDeleted);
    std::string name = "sysop";  // stands for the Feedback To name
    Type("ny");
    EXPECT_TRUE(U->SEARCHUSER(name, false));
    EXPECT_EQ(name, "The Sysop Aide");
    EXPECT_EQ(IO->PromptInfo[2], "Ann Aide");
    name = "SYSOP";
    Type("y");
    EXPECT_TRUE(U->SEARCHUSER(name, true));
    EXPECT_EQ(name, "Sam Admin");
    name = "nobody";
    Shown();
    EXPECT_FALSE(U->SEARCHUSER(name, false));
    EXPECT_NE(Shown().find("[P156]"), std::string::npos);
    EXPECT_EQ(name, "nobody");
}

// --- Settings ---------------------------------------------------------------------

TEST_F(User, SettingsTakeTheirNumberAndText) {
    RECUSER& u = U->ThisUser;
    u.MReadType = 0;
    u.FileList = 1;
    u.UseMIndex = 0;
    u.Security = 10;
    BBSCFG.InvisibleACS = "s255";
    const RECUSER before = u;
    U->EDITUSERSETTINGS("99 whatever");
    U->EDITUSERSETTINGS("");
    EXPECT_EQ(std::memcmp(&u, &before, sizeof u), 0);
    U->EDITUSERSETTINGS("20 1");  // no question with the value given
    U->EDITUSERSETTINGS("  17   0 ");
    U->EDITUSERSETTINGS("21");
    EXPECT_EQ(+u.MReadType, 1);
    EXPECT_EQ(+u.FileList, 0);
    EXPECT_EQ(+u.UseMIndex, 1);
    Core->NodeInfo.Invisible = 0;
    Core->NodeInfo.Action = "Changing settings";
    U->EDITUSERSETTINGS("16");  // level 10 may not be invisible
    EXPECT_EQ(+Core->NodeInfo.Invisible, 0);
    u.Security = 255;
    U->EDITUSERSETTINGS("16");
    EXPECT_EQ(+Core->NodeInfo.Invisible, 1);
    Type("72");  // the date format, asked: "7" is no choice, "2" is
    U->EDITUSERSETTINGS("8");
    EXPECT_EQ(+u.DateType, 2);
}

TEST_F(User, CurrentPasswordFirst) {
    SETUSERPW(ClearText_Sensitive, "current", U->ThisUser.Password, 1);
    Type("wrong\r");
    TypeLater(" ");  // the refusal waits for a key
    U->EDITPASSWORD();
    EXPECT_NE(Shown().find("[P418]"), std::string::npos);
    EXPECT_TRUE(CHECKUSERPW("current", U->ThisUser.Password));
    Type("current\rNewOne1\rNewOne1\r");
    U->EDITPASSWORD();
    EXPECT_TRUE(CHECKUSERPW("NewOne1", U->ThisUser.Password));
}

// --- Terminal probe ----------------------------------------------------------------

TEST_F(User, ProbeAnswerGivesTheScreenSize) {
    Core->Theme.AllowANSI = 1;
    struct Case {
        const char* Answer;
        uint16_t Cols, Rows;
        uint8_t Graphics;
    } cases[] = {
        {"\x1b[50;132R", 132, 50, 1},
        {"xy\x1b[30;100R", 100, 30, 1},  // bytes before the report are dropped
        {"\x1b[24;80R", 80, 24, 1},
        {"\x1b[99;999R", 160, 60, 1},    // kept within what the layer supports
    };
    for (const Case& c : cases) {
        IO->Graphics = 0;
        IO->SETTERMINALSIZE(40, 24);
        // The terminal answers once the probe has reached it; then it is
        // asked where its cursor really is, and tells.
        auto queries = [this]() {
            const std::string all = AllShown();
            std::size_t count = 0;
            for (std::size_t at = all.find("\x1b[6n"); at != std::string::npos; at = all.find("\x1b[6n", at + 1))
                ++count;
            return count;
        };
        const std::size_t before = queries();
        auto asked = [&queries, before](std::size_t Times) { return queries() >= before + Times; };
        Shown();
        std::thread terminal([this, &c, &asked] {
            for (int n = 0; n < 500 && !asked(1); ++n) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_EQ(::write(KeyPipe[1], c.Answer, std::strlen(c.Answer)),
                      static_cast<ssize_t>(std::strlen(c.Answer)));
            for (int n = 0; n < 500 && !asked(2); ++n) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_EQ(::write(KeyPipe[1], "\x1b[5;12R", 7), 7);
        });
        U->DETECTGRAPHICS();
        terminal.join();
        EXPECT_EQ(Console->CursorY, 6) << c.Answer + 1;  // row 5, then the line of "done."
        Shown();
        EXPECT_EQ(IO->ScreenCols, c.Cols) << c.Answer + 1;
        EXPECT_EQ(IO->ScreenRows, c.Rows) << c.Answer + 1;
        EXPECT_EQ(IO->Graphics, c.Graphics) << c.Answer + 1;
    }
    // A theme without ANSI is not probed.
    Core->Theme.AllowANSI = 0;
    IO->Graphics = 1;
    Shown();
    U->DETECTGRAPHICS();
    EXPECT_EQ(IO->Graphics, 0);
    EXPECT_EQ(Shown().find("[P258]"), std::string::npos);
}

// --- Codes ---------------------------------------------------------------------------

TEST(MailCode, EightLettersFromAToY) {
    std::set<char> seen;
    std::set<std::string> codes;
    for (int n = 0; n < 2000; ++n) {
        const std::string code = NEWMAILCODE();
        ASSERT_EQ(code.size(), 8u);
        for (char c : code) {
            ASSERT_GE(c, 'A');
            ASSERT_LE(c, 'Y');
            seen.insert(c);
        }
        codes.insert(code);
    }
    EXPECT_EQ(seen.size(), 25u);
    EXPECT_EQ(codes.size(), 2000u);  // 25^8 codes: a repeat would be a broken source
}

}  // namespace
