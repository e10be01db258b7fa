// The session object: logs, semaphores, statistics, events and time limits.
#include "session/BBS_Core.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "foundation/m_DateTime.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"
#include "tests/session/session_fixture.h"

namespace {

using namespace session_test;

// The test day in a strftime picture, from the C library rather than our
// own date routines.
std::string Today(const char* picture) {
    // tm counts years from 1900 and months from 0. Only the date fields are set and mktime is not
    // called, so tm_wday stays 0 and a picture with %a would give Sunday for any day.
    std::tm tm{};
    tm.tm_year = TestDay.Year - 1900;
    tm.tm_mon = TestDay.Month - 1;
    tm.tm_mday = TestDay.Day;
    char buf[32];
    std::strftime(buf, sizeof buf, picture, &tm);
    return buf;
}

using Logs_ = SessionRoot;

TEST_F(Logs_, NodeLogAndErrorLogLines) {
    // The number must be set before the first LOG, since it picks the file. It is not padded
    // there, but the error log below shows the same number as 007.
    Core->NodeNum = 7;
    Core->LOG(1, "Connect from here");
    Core->LOG(1, "------------------- Node 7");
    Core->LOG(1, "");
    Core->LOGERROR("first\r\nsecond\tthird");

    const auto node = Lines(ReadFile(Logs() / "node7.log"));
    // Three LOG calls give three lines; the fourth comes from LOGERROR, which writes to the node
    // log too. ASSERT stops the test before node[3] could be read from a shorter vector.
    ASSERT_EQ(node.size(), 4u);
    const std::regex stamped(R"(\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2} (.*))");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(node[0], m, stamped)) << node[0];
    EXPECT_EQ(m[1], "Connect from here");
    EXPECT_EQ(node[0].substr(0, 10), Today("%Y.%m.%d"));
    EXPECT_EQ(node[1], "------------------- Node 7");  // no time stamp
    EXPECT_EQ(node[2], "");
    ASSERT_TRUE(std::regex_match(node[3], m, stamped)) << node[3];
    EXPECT_EQ(m[1], "first second third");

    // The error log puts the day before the month and names the node in
    // three digits; the text loses its line breaks.
    const auto err = Lines(ReadFile(Logs() / "errors.log"));
    ASSERT_EQ(err.size(), 1u);
    EXPECT_EQ(err[0].substr(0, 10), Today("%Y.%d.%m"));
    // The stamp takes 19 characters: 10 for the date, a blank and 8 for the time. Position 19
    // therefore starts the rest of the line. The pair \r\n became one blank, and so did the tab.
    EXPECT_EQ(err[0].substr(19), " KELVOX 007 first second third");
}

TEST_F(Logs_, SemaphoreFilesOfTheSetFlagsOnly) {
    Core->SemEcho = 1;
    Core->SemNet = 1;
    Core->WRITESEMFILES();
    // Only SemNet is set again. One entry in echomail.out shows that the first call cleared
    // SemEcho; two in netmail.out show that entries are appended.
    Core->SemNet = 1;
    Core->WRITESEMFILES();
    const fs::path sem = Root / "semaphore";
    // An entry is a zero byte and a line feed. The length is given because a string made from the
    // bare literal would end at the zero byte and be empty.
    EXPECT_EQ(ReadFile(sem / "echomail.out"), std::string("\0\n", 2));
    EXPECT_EQ(ReadFile(sem / "netmail.out"), std::string("\0\n\0\n", 4));
    EXPECT_FALSE(fs::exists(sem / "qwkmail.out"));
    EXPECT_FALSE(fs::exists(sem / "newsmail.out"));
    EXPECT_EQ(Core->SemEcho + Core->SemNet + Core->SemQWK + Core->SemNews, 0);
}

TEST_F(Logs_, SemaphoresPendingAtTheEndAreWrittenByTheDestructor) {
    Core->SemQWK = 1;
    // The global pointer is cleared before its object is destroyed, so nothing can reach the dead
    // session through it.
    SESSION = nullptr;
    Core.reset();
    EXPECT_EQ(ReadFile(Root / "semaphore" / "qwkmail.out"), std::string("\0\n", 2));
}

TEST_F(Logs_, CloseSessionActsOnTheProcessSession) {
    TTestCore other;
    other.CLOSESESSION(3);
    EXPECT_EQ(Core->ShutDown, 1);  // SESSION, not the object it was called on
    EXPECT_EQ(other.ShutDown, 0);
    EXPECT_EQ(EXITCODE, 3);
}

TEST_F(Logs_, ConnectionTypeNamesComeFromPrompt150) {
    Core->Prompts[150] = "Local Telnet RLogin SSH Web Other";
    struct Case {
        uint8_t type;
        bool local;
        const char* want;
    } cases[] = {{0, false, "Telnet"}, {1, false, "RLogin"}, {2, false, "SSH"},
                 {3, false, "Web"},    {4, false, "Local"},  {9, false, "Other"},
                 {2, true, "Local"}};
    // Types 0 to 3 pick words 2 to 5 of the prompt, 4 picks the first word, and 9, which has no
    // word of its own, the last. LocalMode overrides the type: type 2 then gives Local instead of
    // SSH.
    for (const Case& c : cases) {
        Core->LocalMode = c.local;
        EXPECT_EQ(Core->GETCONNTYPE(c.type), c.want) << int(c.type) << " " << c.local;
    }
}

// --- Events --------------------------------------------------------------------

class Events : public SessionRoot {
protected:
    // A BBS event running every day at Minute.
    static RECEVENT Daily(const char* name, int16_t minute) {
        RECEVENT e{};
        e.Active = 1;
        e.Name = name;
        e.EvType = 0;
        // Minutes after midnight, so 540 is 09:00 and 600 is 10:00.
        e.ExecTime = minute;
        for (auto& d : e.ExecDays) d = 1;
        return e;
    }
    void Write(const std::vector<RECEVENT>& events) {
        std::string data;
        for (const RECEVENT& e : events) data.append(reinterpret_cast<const char*>(&e), sizeof e);
        WriteFile(Data() / "event.dat", data);
    }
};

TEST_F(Events, FewestMinutesToGoWins) {
    // The distance wraps past midnight. At 23:00, minute 1380, nine is 540 + 1440 - 1380 = 600
    // minutes away and ten is 660. At 09:30 nine is 1410 away, so ten wins with 30. Ten is written
    // first, so file order alone cannot explain the first two results.
    struct Case {
        const char* what;
        int16_t now;
        const char* want;
    } cases[] = {
        {"both later today", 8 * 60 + 30, "nine"},
        {"both tomorrow: the earlier start", 23 * 60, "nine"},
        {"one left today", 9 * 60 + 30, "ten"},
    };
    for (const Case& c : cases) {
        Write({Daily("ten", 600), Daily("nine", 540)});
        Core->SetMinute(c.now);
        Core->FINDNEXTEVENT();
        EXPECT_TRUE(Core->NextEvent.Active) << c.what;
        EXPECT_EQ(Core->NextEvent.Name.str(), c.want) << c.what;
        EXPECT_EQ(Core->ShutDown, 0) << c.what;
    }
}

TEST_F(Events, OnlyActiveBBSEventsOfTodayCount) {
    RECEVENT inactive = Daily("inactive", 500);
    inactive.Active = 0;
    RECEVENT shell = Daily("shell", 500);
    shell.EvType = 2;
    RECEVENT notToday = Daily("not today", 500);
    notToday.ExecDays[DAYOFWEEK(CURDATEDOS())] = 0;
    // The three events to be skipped are 100 minutes ahead and the last one 500, so an event that
    // slipped past its check would win.
    Write({inactive, shell, notToday, Daily("the one", 900)});
    Core->SetMinute(400);
    Core->FINDNEXTEVENT();
    EXPECT_EQ(Core->NextEvent.Name.str(), "the one");

    // The weekday slots are Sunday to Saturday, as the C library counts:
    // the test day is a Wednesday.
    EXPECT_EQ(DAYOFWEEK(CURDATEDOS()), 3);
}

TEST_F(Events, MissingEventFileIsCreatedEmpty) {
    Core->FINDNEXTEVENT();
    EXPECT_FALSE(Core->NextEvent.Active);
    EXPECT_TRUE(fs::exists(Data() / "event.dat"));
    EXPECT_EQ(fs::file_size(Data() / "event.dat"), 0u);
}

TEST_F(Events, AnEventDueNowEndsTheSession) {
    Core->Prompts[137] = "Going down for an event";
    // At minute 600 the second event has 0 minutes to go, which makes it the nearest one and also
    // ends the session.
    Write({Daily("later", 700), Daily("now", 600)});
    Core->SetMinute(600);
    Core->FINDNEXTEVENT();
    EXPECT_EQ(Core->NextEvent.Name.str(), "now");
    EXPECT_EQ(Core->ShutDown, 1);
    EXPECT_EQ(Core->EventExit, 1);
    const std::string log = ReadFile(Logs() / "node0.log");
    EXPECT_NE(log.find("User disconnected for system event"), std::string::npos);
    EXPECT_NE(log.find("Event: now"), std::string::npos);
}

// An event at this minute that already ran today must neither be chosen
// nor end the session for the event that is chosen instead.
TEST_F(Events, AnEventThatRanThisMinuteDoesNotEndTheSessionForAnother) {
    RECEVENT ran = Daily("ran", 600);
    ran.LastRan = static_cast<int32_t>(CURDATEDOS());
    // The event that already ran stands last, so it is met when "later" is already a candidate and
    // must not replace it, although its distance is 0.
    Write({Daily("later", 630), ran});
    Core->SetMinute(600);
    Core->FINDNEXTEVENT();
    EXPECT_EQ(Core->NextEvent.Name.str(), "later");
    EXPECT_EQ(Core->ShutDown, 0);
    EXPECT_EQ(Core->EventExit, 0);
    EXPECT_EQ(Core->MINUTESUNTILEVENT(Core->NextEvent.ExecTime), 30);
}

// --- Time limits -------------------------------------------------------------

TEST_F(SessionRoot, TimeLimitCountsDownAndRestartsAfterMidnight) {
    Core->User->Security.Time = 60;
    Core->SetMinute(1430);
    Core->SETTIMELEFT(20);
    EXPECT_EQ(Core->TIMELEFT(), 20);
    Core->SetMinute(1435);
    EXPECT_EQ(Core->TIMELEFT(), 15);
    // 1439 * 60 seconds is minute 1439, 9 minutes after the start at 1430, which leaves 20 - 9 =
    // 11.
    EXPECT_EQ(Core->TIMELEFT(1439 * 60), 11);  // a seconds-of-day reading
    EXPECT_EQ(Core->ELAPSEDTIME(), 5);
    // The clock now reads less than the starting minute 1430. The result is Security.Time, not a
    // remainder of the 20 minutes.
    Core->SetMinute(5);  // the day changed: the level's full time per day
    EXPECT_EQ(Core->TIMELEFT(), 60);
    EXPECT_NE(ReadFile(Logs() / "node0.log").find("Setting time left to 20"), std::string::npos);
}

TEST_F(SessionRoot, DisabledTimeLimitsGiveTheLevelsTimeAndLogNothing) {
    BBSCFG.DisableTimeLimits = 1;
    Core->User->Security.Time = 45;
    // The 10 minutes are not taken over: no limit starts to run, and TIMELEFT falls back to the
    // level's 45.
    Core->SETTIMELEFT(10);
    EXPECT_FALSE(Core->TimeLimitActive);
    EXPECT_EQ(Core->TIMELEFT(), 45);
    EXPECT_FALSE(fs::exists(Logs() / "node0.log"));
}

// --- history.dat -------------------------------------------------------------

class History : public SessionRoot {
protected:
    void SetUp() override {
        SessionRoot::SetUp();
        // UPDATEHISTORY also changes the call counter in the configuration file, so that file must
        // exist before a test runs.
        ASSERT_TRUE(CREATEBASECONFIGURATION(BBSCFGPATH, BBSCFG));
        Core->User->UserNum = 1;
        // Any value but 1 will do here, because a first call would also raise NewUsers.
        Core->User->ThisUser.Calls = 5;
    }
    std::vector<RECHISTORY> Records() {
        const std::string data = ReadFile(Data() / "history.dat");
        std::vector<RECHISTORY> out(data.size() / sizeof(RECHISTORY));
        std::memcpy(out.data(), data.data(), out.size() * sizeof(RECHISTORY));
        return out;
    }
};

TEST_F(History, NoUserNoRecord) {
    Core->User->UserNum = -1;
    Core->UPDATEHISTORY();
    EXPECT_FALSE(fs::exists(Data() / "history.dat"));
}

TEST_F(History, TodaysRecordIsFoundByDateAndAddedTo) {
    // An older day first, so today's record is not the last one.
    RECHISTORY old{};
    DATETIME d{2001, 2, 3, 0, 0, 0};
    old.Date = static_cast<int32_t>(DATEDT2DOS(d));
    old.Calls = 9;
    WriteFile(Data() / "history.dat", std::string(reinterpret_cast<const char*>(&old), sizeof old));

    Core->HistHour = 13;
    Core->HistPosts = 2;
    Core->HistDownloadKB = 100;
    Core->UPDATEHISTORY();
    // HistPosts is set anew, so the posts add up to 2 + 1 = 3. HistDownloadKB is left alone and is
    // added in full by both calls, which gives 200.
    Core->HistPosts = 1;
    Core->User->ThisUser.Calls = 1;  // a first call counts as a new user
    Core->UPDATEHISTORY();

    auto recs = Records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(int(recs[0].Calls), 9);
    const RECHISTORY& t = recs[1];
    EXPECT_EQ(DATEDOS2STR(static_cast<uint32_t>(t.Date), 1), Today("%m/%d/%y"));
    EXPECT_EQ(int(t.Calls), 2);
    EXPECT_EQ(int(t.Posts), 3);
    EXPECT_EQ(int(t.DownloadKB), 200);
    EXPECT_EQ(int(t.NewUsers), 1);
    EXPECT_EQ(int(t.Hourly[13]), 2);
}

TEST_F(History, ANewFileRestartsTheCallNumber) {
    struct Case {
        bool local;
        uint32_t want;
    } cases[] = {{false, 1}, {true, 0}};
    for (const Case& c : cases) {
        // The round before has created the file, and the counter restarts only when UPDATEHISTORY
        // finds none.
        fs::remove(Data() / "history.dat");
        RECCONFIG cfg = BBSCFG;
        cfg.SystemCalls = 500;
        // The counter starts from 500 on disk in both rounds. A remote call restarts it and counts
        // itself, giving 1; a local call restarts it without being counted, giving 0, yet still
        // creates a record for the day.
        ASSERT_TRUE(PUTBASECONFIGURATION(cfg));
        Core->LocalMode = c.local;
        Core->UPDATEHISTORY();
        RECCONFIG read = BBSCFG;
        ASSERT_EQ(GETBASECONFIGURATION(false, read, true), 0);
        EXPECT_EQ(uint32_t(read.SystemCalls), c.want) << "local " << c.local;
        EXPECT_EQ(int(Records().at(0).Calls), c.local ? 0 : 1);
    }
}

}  // namespace
