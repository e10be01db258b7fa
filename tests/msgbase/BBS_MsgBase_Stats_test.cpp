// The statistics of a base and of the caller's e-mail: what counts as new,
// as to the caller, and as the newest date.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/BBS_DATABASE.h"
#include "msgbase/BBS_MSGBASE_JAM.h"
#include "msgbase/BBS_MsgBase.h"
#include "session/BBS_User.h"
#include "tests/session/session_fixture.h"

namespace {

using namespace session_test;

// Field order matters, as the tests fill this with braces: from, to, private, received, day.
struct TStatMessage {
    std::string From, To;
    bool Private = false;
    bool Received = false;
    uint16_t Day = 1;  // of June 2026
};

// Both bases are JAM bases under the test's own root. The caller has two names, handle Bob and
// real name Bob Smith, so mail sent to either can be tested.
class MessageStats : public SessionRoot {
protected:
    void SetUp() override {
        SessionRoot::SetUp();
        fs::create_directories(Root / "temp");
        Core->TempPath = (Root / "temp").string() + "/";
        TBBSUser& u = *Core->User;
        // Fill stores the last-read mark under the same number 5. If the two differed, the mark
        // would belong to another user.
        u.ThisUser.PermIdx = 5;
        u.ThisUser.Handle = "Bob";
        u.ThisUser.RealName = "Bob Smith";
        Msgs = std::make_unique<TMsgBase>(Core.get());
        Mail = Base(1, "E-mail", "email");
        General = Base(2, "General", "general");
        // The records go to disk as their memory image, so the file is two RECMESSAGEBASE
        // structures back to back, with the e-mail base first.
        std::vector<RECMESSAGEBASE> list = {Mail, General};
        WriteFile(Data() / "mbases.dat",
                  std::string(reinterpret_cast<const char*>(list.data()),
                              list.size() * sizeof(RECMESSAGEBASE)));
    }
    void TearDown() override {
        // Msgs was built on a pointer to Core, so it goes before the session is taken down.
        Msgs.reset();
        SessionRoot::TearDown();
    }

    RECMESSAGEBASE Base(uint16_t Index, const char* Name, const char* File) {
        RECMESSAGEBASE b{};
        b.Index = Index;
        b.Name = Name;
        b.FileName = File;
        b.Path = (Root / "msgs").string() + "/";
        return b;
    }

    // ASSERT_EQ needs a void function, and on failure it leaves this helper alone: the calling
    // test runs on.
    void Fill(const RECMESSAGEBASE& B, const std::vector<TStatMessage>& List, int64_t LastRead) {
        TMSGBASEJAM* jam = nullptr;
        ASSERT_EQ(MBASEOPENCREATE(jam, B, Core->TempPath), 0);
        for (const TStatMessage& m : List) {
            jam->STARTNEWMSG();
            jam->SETFROM(m.From);
            jam->SETTO(m.To);
            jam->SETSUBJ("Subject");
            jam->SETPRIV(m.Private);
            jam->SETRCVD(m.Received);
            jam->SETDATETIME(DATETIME{2026, 6, m.Day, 12, 0, 0});
            jam->DOSTRINGLN("Text");
            ASSERT_EQ(jam->WRITEMSG(0), 0);
        }
        // With 0 no mark is written at all, which leaves the whole base unread for the caller.
        if (LastRead > 0) jam->SETLASTREAD(5, "Bob", LastRead);
        jam->CLOSEMSGBASE();
        jam->DONE();
    }

    std::unique_ptr<TMsgBase> Msgs;
    RECMESSAGEBASE Mail{}, General{};
};

TEST_F(MessageStats, MailCountsOnlyWhatIsAddressedToTheCaller) {
    // Messages 1, 2 and 4 count: by handle, by real name, and by handle in other case. Number 3 is
    // from the caller, not to him. Number 2 is already received, so two of the three are unread.
    Fill(Mail, {{"Ann", "Bob", false, false, 1}, {"Ann", "Bob Smith", false, true, 2},
                {"Bob", "Ann", false, false, 3}, {"Zed", "bob", false, false, 4}},
         0);
    // Starting at -1 shows that the call sets both counters.
    int32_t total = -1, unread = -1;
    Msgs->GETMAILSTATS(total, unread);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(unread, 2);
}

TEST_F(MessageStats, NewMessagesAfterTheLastReadAndTheNewestDate) {
    Fill(General,
         {{"Ann", "All", false, false, 1},    // read already (last-read 1)
          {"Ann", "All", false, false, 2},    // new
          {"Bob", "All", false, false, 3},    // from the caller
          {"Ann", "Zed", true, false, 9},     // private to another: skipped, yet newest
          {"Ann", "Bob", false, true, 4},     // to the caller, received
          {"Ann", "Bob Smith", false, false, 5}},
         1);
    struct Case {
        const char* Name;
        bool SkipFromMe, SkipReadToMe;
        int32_t New, ToMe;
    };
    // After last-read 1 and without the private message 4, numbers 2, 3, 5 and 6 remain, so 4 are
    // new, with 5 and 6 to the caller. Skipping his own drops 3; skipping read ones drops 5, which
    // lowers both counts.
    for (const Case& c : {Case{"nothing skipped", false, false, 4, 2},
                          Case{"not from the caller", true, false, 3, 2},
                          Case{"not read ones to the caller", false, true, 3, 1}}) {
        SCOPED_TRACE(c.Name);
        int32_t listed = 0, total = 0, fresh = 0, toMe = 0, newest = 0;
        EXPECT_FALSE(Msgs->GETMESSAGESTATS(false, false, false, listed, General, c.SkipFromMe,
                                           c.SkipReadToMe, total, fresh, toMe, newest));
        EXPECT_EQ(total, 6);
        EXPECT_EQ(fresh, c.New);
        EXPECT_EQ(toMe, c.ToMe);
        // Day 9 belongs to the private message, so the newest date covers messages the new count
        // leaves out.
        EXPECT_EQ(newest, static_cast<int32_t>(DATEDT2UNIX(DATETIME{2026, 6, 9, 12, 0, 0})));
        EXPECT_EQ(listed, 0);
    }
    int32_t total = 0, fresh = 0, toMe = 0, newest = 0;
    // Here the private message to Zed is counted too: numbers 2 to 6 make five.
    Msgs->GETBASESTATS(General, total, fresh, toMe, newest);
    EXPECT_EQ(total, 6);
    EXPECT_EQ(fresh, 5);  // every undeleted message after the last-read
    EXPECT_EQ(toMe, 2);
}

TEST_F(MessageStats, ABaseThatIsNoneOrCannotBeOpenedCountsNothing) {
    RECMESSAGEBASE none = General;
    none.Name = "None";
    // The counters start at 9, so the zero sum below shows that they were cleared and not just
    // left alone.
    int32_t listed = 0, total = 9, fresh = 9, toMe = 9, newest = 0;
    EXPECT_FALSE(Msgs->GETMESSAGESTATS(false, false, false, listed, none, false, false, total,
                                       fresh, toMe, newest));
    EXPECT_EQ(total + fresh + toMe, 0);
    EXPECT_EQ(Msgs->GETTOTALMESSAGES(none), 0);
}

}  // namespace
