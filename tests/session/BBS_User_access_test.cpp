// Access conditions of the current user: the letters, the sub-conditions of
// O, the operators and the way arguments are cut, as truth tables.
#include "session/BBS_User.h"

#include <gtest/gtest.h>

#include <ctime>

#include "foundation/m_DateTime.h"
#include "session/BBS_IO.h"
#include "tests/session/session_fixture.h"

namespace {

using namespace session_test;

// Runs condition strings through ACCESS on a prepared session and compares each result with the
// expected truth value. Access fills in the user, node, screen and clock before each test; a test
// then changes single fields through U or Core and asks again, so a result depends on the state at
// the moment of the call. Flag builds the letter masks that F and D conditions are tested against:
// 'A' is 65, so it becomes bit 1 (value 2), and bit 0 stays unused.
constexpr ACCESSFLAGTYPE Flag(char Letter) { return ACCESSFLAGTYPE(1) << (Letter - 64); }

struct Case {
    const char* Condition;
    bool Expected;
};

class Access : public SessionRoot {
protected:
    void SetUp() override {
        SessionRoot::SetUp();
        U = Core->User;
        RECUSER& u = U->ThisUser;
        u.Security = 20;
        u.AF1 = Flag('A') | Flag('C') | Flag('F');
        u.AF2 = Flag('B');
        // The index and the two group numbers differ on purpose: a U, G or Z condition reading a
        // neighbour's field would fail its row.
        u.PermIdx = 7;
        u.LastMGroup = 3;
        u.LastFGroup = 5;
        u.Handle = "Bob";
        u.RealName = "Bob Smith";
        Core->NodeNum = 2;
        Core->IO->Graphics = 1;
        Core->IO->ScreenCols = 80;
        Core->SetMinute(12 * 60 + 30);  // 12:30
    }
    // EXPECT_EQ doesn't stop the loop, so one run reports each wrong row, named by its condition.
    void Check(const std::vector<Case>& cases) {
        for (const Case& c : cases)
            EXPECT_EQ(U->ACCESS(c.Condition), c.Expected) << "condition \"" << c.Condition << "\"";
    }
    TBBSUser* U = nullptr;
};

TEST_F(Access, ConstantsAndOperators) {
    Check({
        {"", true},
        {"^", true},
        {"%", false},
        {"!%", true},
        {"!^", false},
        {"^&%", false},
        {"^|%", true},
        {"(%)|^", true},
        // A bare letter has no argument and gives no value at all.
        {"S", true},
        {"S&%", false},
        // Digits before any letter are a condition with no letter: false.
        {"20", false},
    });
}

// "S10|S99&FZ" is the row that settles precedence: (true or false) and false gives false, while an
// "&" binding tighter than "|" would give true. FB fails and DB passes because the two letters
// look at separate flag words, AF1 and AF2.
TEST_F(Access, SecurityFlagsAndJoining) {
    Check({
        {"S20", true},
        {"S21", false},
        {"s20", true},
        {"S0", true},
        {"FA", true},
        {"FB", false},
        {"FF", true},   // the letter right after F is its argument
        {"fc", true},
        {"F1", false},  // not a capital letter
        {"DB", true},
        {"DA", false},
        {"S20FA", true},   // side by side: and
        {"S20FB", false},
        {"S21|FA", true},
        // "!" binds tightest, then "|", then "and".
        {"S10|S99&FZ", false},
        {"S21|S20&FA", true},
        {"FA&S21|S20", true},
        {"!FA", false},
        {"!(S10|S30)", false},
        {"S99|!FB", true},
    });
}

TEST_F(Access, NotOfAnOrForALevelBetween) {
    U->ThisUser.Security = 15;
    EXPECT_FALSE(U->ACCESS("!(S10|S20)"));
    EXPECT_TRUE(U->ACCESS("!(S16|S20)"));
}

// N, U, G, Z and E want an equal value, X accepts a width of at least its argument, and H and M
// need the clock strictly above theirs.
TEST_F(Access, SessionLetters) {
    Check({
        {"N2", true},
        {"N3", false},
        {"U7", true},
        {"U8", false},
        {"G3", true},
        {"G4", false},
        {"Z5", true},
        {"Z3", false},
        {"E1", true},
        {"E0", false},
        {"E2", false},
        {"X80", true},
        {"X81", false},
        {"H12", false},  // 12:30: the hour is not above 12
        {"H11", true},
        {"M29", true},
        {"M30", false},
    });
    Core->SetMinute(13 * 60);
    EXPECT_TRUE(U->ACCESS("H12"));
    Core->IO->Graphics = 0;
    EXPECT_TRUE(U->ACCESS("E0"));
    EXPECT_FALSE(U->ACCESS("E1"));
}

// 21 * 365 is 7665 days, which just satisfies A21; one day fewer still counts as 20. Leap days
// aren't allowed for, so an age is reached a few days before the calendar birthday.
TEST_F(Access, AgeInWholeYearsOf365Days) {
    U->ThisUser.Birthday = CURDATEJULIAN() - 365 * 21;
    Check({{"A21", true}, {"A22", false}});
    U->ThisUser.Birthday = CURDATEJULIAN() - (365 * 21 - 1);
    Check({{"A21", false}, {"A20", true}});
}

TEST_F(Access, DayOfWeekFromTheCalendar) {
    const std::string today = "W3";  // the test day is a Wednesday; 0 is Sunday
    const std::string other = "W4";
    EXPECT_TRUE(U->ACCESS(today));
    EXPECT_FALSE(U->ACCESS(other));
}

// T is strict: with exactly 30 minutes left, T30 already fails.
TEST_F(Access, MinutesLeft) {
    Core->SetMinute(600);
    Core->SETTIMELEFT(30);
    Check({{"T29", true}, {"T30", false}});
}

// An ignored group condition drops out of the expression, so "G1&S5" and "G1&S50" rest on the
// level of 20 alone.
TEST_F(Access, GroupConditionsGiveNoValueWithoutGroups) {
    EXPECT_FALSE(U->ACCESS("G1"));
    EXPECT_TRUE(U->ACCESSNOGROUP("G1"));
    EXPECT_TRUE(U->ACCESSNOGROUP("G1&S5"));
    EXPECT_FALSE(U->ACCESSNOGROUP("G1&S50"));
    EXPECT_TRUE(U->ACCESSNOGROUP("Z9"));
    EXPECT_EQ(U->IgnoreGroup, 0);  // put back afterwards
    // Starting from 1 shows that the earlier value is restored, not simply reset to 0.
    U->IgnoreGroup = 1;
    EXPECT_TRUE(U->ACCESSNOGROUP("G1"));
    EXPECT_EQ(U->IgnoreGroup, 1);
}

TEST_F(Access, SubConditionsOfO) {
    RECUSER& u = U->ThisUser;
    u.Posts = 5;
    U->LogonPosts = 5;
    u.Emails = 2;
    U->LogonEmails = 1;
    u.ULs = 1;
    u.DLs = 0;
    u.Doors = 3;
    U->LogonDoors = 2;
    u.LastOn = 0;
    u.CallsToday = 1;
    u.EmailValDate = 0;
    Core->NodeInfo.Available = 1;
    Core->NodeInfo.Invisible = 0;
    Core->ConnType = 2;
    Core->NewMail = 1;
    Core->NewMsgs = 0;
    U->GroupSelected = 1;
    Check({
        {"O1", false}, {"O2", true}, {"O3", true}, {"O4", false}, {"O5", true},
        {"OA", true},  {"OC", true}, {"OF", true}, {"OI", false}, {"OK", true},
        {"ON", true},  {"OY", false}, {"OS", true}, {"OV", false},
        // No message base object here: no drafts, no sysop of a base.
        {"OD", false}, {"OM", false},
        // Anything else after O is false.
        {"O6", false}, {"OB", false}, {"OZ", false}, {"O", true},
    });
    // Five fields change and five results flip against the first table, so a condition stuck at
    // one answer can't pass both.
    u.LastOn = 1;
    u.CallsToday = 2;
    u.EmailValDate = 1;
    Core->ConnType = 1;
    Core->NodeInfo.Invisible = 1;
    Check({{"OC", false}, {"OF", false}, {"OV", true}, {"OS", false}, {"OI", true}});
}

TEST_F(Access, PostCallRatio) {
    RECUSER& u = U->ThisUser;
    // This Security is the record holding the limits, not the level number in ThisUser. Five posts
    // in 10 calls make exactly 50, and reaching the limit is enough.
    U->Security.PCRatio = 50;
    u.Calls = 10;
    u.Posts = 4;
    EXPECT_FALSE(U->ACCESS("OP"));  // 40 per 100 calls
    u.Posts = 5;
    EXPECT_TRUE(U->ACCESS("OP"));
    u.Posts = 0;
    u.Flags = UserNoRatio;
    EXPECT_TRUE(U->ACCESS("OP"));
    // The exemption must go before the zero-call check, or that check would pass because of the
    // flag. With no calls there is no ratio to work out, and the condition holds even with no
    // posts.
    u.Flags = 0;
    u.Calls = 0;
    EXPECT_TRUE(U->ACCESS("OP"));
}

// Either name matches in any letter case, but only as a whole: "Bo" is just the start of "Bob".
TEST_F(Access, ThisUserByEitherName) {
    EXPECT_TRUE(U->ISTHISUSER("bob"));
    EXPECT_TRUE(U->ISTHISUSER("BOB SMITH"));
    EXPECT_FALSE(U->ISTHISUSER("Bo"));
}

}  // namespace
