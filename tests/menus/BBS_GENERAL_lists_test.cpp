// User list, last callers, system history and the time bank.

#include <gtest/gtest.h>

#include "foundation/m_DateTime.h"
#include "menus/BBS_GENERAL.h"
#include "tests/menus/general_fixture.h"

namespace {

using namespace general_test;

class Lists : public GeneralRoot {
protected:
    void SetUp() override {
        GeneralRoot::SetUp();
        Prompt(29, "[USERS]");
        Prompt(30, "<U |&1 |&2 |&5>");
        Prompt(31, "[LISTED |&1]");
        Prompt(141, "[CALLERS |&1]");
        Prompt(142, "<C |&1 |&2 |&6 |&7>");
        Prompt(143, "[END CALLERS]");
        Prompt(454, "[NO HISTORY]");
        Prompt(455, "[HISTORY]");
        Prompt(456, "<D |&2 |&3 |&4>");
        Prompt(457, "[DAYS |&1]");
        Prompt(132, "YNC [MORE]");
        Prompt(150, "Local Telnet RLogin SSH Web Other");
    }
};

// callers.dat, 896 bytes: DateTime 0, Node 72, CallNum 73, Handle 77,
// ConnType 843, Calls 844, OnlineSecs 852.
std::string Caller896(const std::string& Handle, int Node, int CallNum, int32_t Secs) {
    std::string r(896, '\0');
    Put(r, 0, Le(DATEDT2DOS(DATETIME{2024, 3, 5, 14, 7, 0}), 4));
    r[72] = static_cast<char>(Node);
    Put(r, 73, Le(static_cast<uint32_t>(CallNum), 4));
    Put(r, 77, PStr(Handle, 30));
    r[843] = 0;  // telnet
    Put(r, 844, Le(7, 4));
    Put(r, 852, Le(static_cast<uint32_t>(Secs), 4));
    return r;
}

// history.dat, 64 bytes: Date 0, Posts 6, Calls 20, NewUsers 24.
std::string Day64(int N) {
    std::string r(64, '\0');
    Put(r, 0, Le(DATEDT2DOS(DATETIME{2024, 1, 1, 0, 0, 0}), 4));
    Put(r, 6, Le(static_cast<uint32_t>(N % 7), 2));
    Put(r, 20, Le(static_cast<uint32_t>(N), 4));
    Put(r, 24, Le(static_cast<uint32_t>(N % 3), 2));
    return r;
}

TEST_F(Lists, UserListFiltersByHandleAndNeverShowsDeletedOrNetworkAccounts) {
    WriteFile(Data() / "users.dat", UserRecord("Tester") + UserRecord("Sysop Sam") +
                                        UserRecord("Old Sysop", UserDeleted) +
                                        UserRecord("QWK Sys Net", UserQwkNetwork) +
                                        UserRecord("Jane"));
    Caller().City = "Lisbon";  // saved first, so the list shows it
    Caller().PermIdx = 0;
    Keys("");
    SHOWUSERLIST("SYS");
    std::string screen = Screen();
    EXPECT_EQ(Count(screen, "<U "), 1);
    EXPECT_NE(screen.find("<U Sysop Sam Town 10>"), std::string::npos);
    EXPECT_NE(screen.find("[LISTED 1]"), std::string::npos);

    Keys("");
    SHOWUSERLIST("");
    screen = Screen();
    EXPECT_EQ(Count(screen, "<U "), 3);
    EXPECT_NE(screen.find("<U Tester Lisbon 10>"), std::string::npos);
    EXPECT_EQ(screen.find("Old Sysop"), std::string::npos);
    EXPECT_EQ(screen.find("QWK"), std::string::npos);

    // "SEARCH" asks for the name part first.
    Keys("jan\r");
    SHOWUSERLIST("SEARCH");
    screen = Screen();
    EXPECT_EQ(Count(screen, "<U "), 1);
    EXPECT_NE(screen.find("<U Jane"), std::string::npos);
}

TEST_F(Lists, LastCallersShowTheNewestOldestFirst) {
    std::string file;
    for (int i = 1; i <= 3; ++i) file += Caller896("Caller" + std::to_string(i), i, 100 + i, 30);
    WriteFile(Data() / "callers.dat", file);
    Keys("");
    SHOWLASTCALLERS(5);
    std::string screen = Screen();
    EXPECT_NE(screen.find("[CALLERS 5]"), std::string::npos);
    EXPECT_EQ(Count(screen, "<C "), 3);
    EXPECT_NE(screen.find("<C Caller1 1 Telnet 101>"), std::string::npos);
    EXPECT_NE(screen.find("[END CALLERS]"), std::string::npos);

    file.clear();
    for (int i = 1; i <= 15; ++i) file += Caller896("Caller" + std::to_string(i), 1, i, 30);
    WriteFile(Data() / "callers.dat", file);
    Keys("");
    SHOWLASTCALLERS(0);  // 10 of them: callers 6 .. 15
    screen = Screen();
    EXPECT_EQ(Count(screen, "<C "), 10);
    EXPECT_EQ(screen.find("<C Caller5 "), std::string::npos);
    EXPECT_LT(screen.find("<C Caller6 "), screen.find("<C Caller15 "));
}

TEST_F(Lists, MinutesOnlineOfACaller) {
    Prompt(142, "<M |&E>");
    struct Case {
        int32_t Secs;
        const char* Shown;
    } cases[] = {{-5, "-"}, {0, "-"}, {1, "0"}, {60, "0"}, {61, "1"}, {119, "1"}, {3600, "60"}};
    for (const auto& c : cases) {
        WriteFile(Data() / "callers.dat", Caller896("X", 1, 1, c.Secs));
        Keys("");
        SHOWLASTCALLERS(1);
        EXPECT_NE(Screen().find(std::string("<M ") + c.Shown + ">"), std::string::npos) << c.Secs;
    }
}

TEST_F(Lists, HistoryShowsTheLastDaysOrAll) {
    std::string file;
    for (int i = 1; i <= 100; ++i) file += Day64(i);
    WriteFile(Data() / "history.dat", file);
    Keys("");
    SHOWBBSHISTORY(7);
    std::string screen = Screen();
    EXPECT_EQ(Count(screen, "<D "), 7);
    EXPECT_NE(screen.find("<D 94 1 3>"), std::string::npos);  // day 94: 94 calls
    EXPECT_NE(screen.find("<D 100 1 2>"), std::string::npos);
    EXPECT_NE(screen.find("[DAYS 7]"), std::string::npos);

    KeysAtWait("C");  // the more prompt comes once a screen is full: go on without stopping
    SHOWBBSHISTORY(200);
    screen = Screen();
    EXPECT_EQ(Count(screen, "<D "), 100);
    EXPECT_EQ(Count(screen, "[MORE]"), 1);
    EXPECT_NE(screen.find("[DAYS 100]"), std::string::npos);

    KeysAtWait("N");  // "N" at the more prompt ends the list
    SHOWBBSHISTORY(0);
    screen = Screen();
    EXPECT_LT(Count(screen, "<D "), 30);

    FILEERASE(DataPath("history.dat"));
    Keys("");
    SHOWBBSHISTORY(0);
    EXPECT_NE(Screen().find("[NO HISTORY]"), std::string::npos);
}

class TimeBank : public GeneralRoot {
protected:
    void SetUp() override {
        GeneralRoot::SetUp();
        Prompt(209, "[OVER LIMIT]");
        Prompt(210, "[TOO LITTLE]");
    }
    uint16_t Bank() { return Caller().TimeBank; }
};

TEST_F(TimeBank, DepositsMustLeaveMoreThanFourMinutes) {
    ASSERT_EQ(Core->TIMELEFT(), 60);
    Keys("56\r");  // 60 - 4: refused
    ADD_TIMEBANK();
    EXPECT_NE(Screen().find("[TOO LITTLE]"), std::string::npos);
    EXPECT_EQ(Bank(), 0);
    EXPECT_EQ(Core->TIMELEFT(), 60);

    Keys("55\r");  // 60 - 5: accepted
    ADD_TIMEBANK();
    EXPECT_EQ(Screen().find("[TOO"), std::string::npos);
    EXPECT_EQ(Bank(), 55);
    EXPECT_EQ(Core->TIMELEFT(), 5);
}

TEST_F(TimeBank, LimitsOfTheLevelAndOfTheBank) {
    Core->User->Security.MaxTB = 100;
    Caller().TimeBank = 90;
    Keys("11\r");
    ADD_TIMEBANK();
    EXPECT_NE(Screen().find("[OVER LIMIT]"), std::string::npos);
    EXPECT_EQ(Bank(), 90);
    Keys("10\r");
    ADD_TIMEBANK();
    EXPECT_EQ(Bank(), 100);
    EXPECT_EQ(Core->TIMELEFT(), 50);

    // No level limit, but the bank holds 32000 minutes: a deposit beyond is
    // refused whole, so no minute leaves the day without reaching the bank.
    Core->User->Security.MaxTB = 0;
    Caller().TimeBank = 31990;
    Keys("20\r");
    ADD_TIMEBANK();
    EXPECT_NE(Screen().find("[OVER LIMIT]"), std::string::npos);
    EXPECT_EQ(Bank(), 31990);
    EXPECT_EQ(Core->TIMELEFT(), 50);
    Keys("10\r");
    ADD_TIMEBANK();
    EXPECT_EQ(Bank(), 32000);
    EXPECT_EQ(Core->TIMELEFT(), 40);
}

TEST_F(TimeBank, WithdrawalsAndWhatIsIgnored) {
    Caller().TimeBank = 30;
    Keys("31\r");
    GET_TIMEBANK();
    EXPECT_EQ(Bank(), 30);
    EXPECT_EQ(Core->TIMELEFT(), 60);
    Keys("30\r");
    GET_TIMEBANK();
    EXPECT_EQ(Bank(), 0);
    EXPECT_EQ(Core->TIMELEFT(), 90);

    for (const char* typed : {"0\r", "-5\r", "abc\r", "\r"}) {
        Keys(typed);
        ADD_TIMEBANK();
        EXPECT_EQ(Bank(), 0) << typed;
    }
    // Time limits switched off: nothing moves.
    BBSCFG.DisableTimeLimits = 1;
    Keys("10\r");
    ADD_TIMEBANK();
    EXPECT_EQ(Bank(), 0);
}

}  // namespace
