// The access conditions that read the session's message base object: OM
// (sysop of the current base, or the sender of the message being read) and
// OD (saved drafts).
#include <gtest/gtest.h>

#include "msgbase/BBS_MSGBASE_JAM.h"
#include "msgbase/BBS_MsgBase.h"
#include "session/BBS_User.h"
#include "tests/session/session_fixture.h"

namespace {

using namespace session_test;

std::string Sender;

class MessageConditions : public SessionRoot {
protected:
    void SetUp() override {
        SessionRoot::SetUp();
        SESSIONLINKS.NewMsgBase = [](TBBSCore* o) -> TMsgBase* { return new TMsgBase(o); };
        SESSIONLINKS.FreeMsgBase = [](TMsgBase* m) { delete m; };
        SESSION = nullptr;
        Core = std::make_unique<TTestCore>();
        SESSION = Core.get();
        ASSERT_NE(Core->Msgs, nullptr);
        U = Core->User;
        U->ThisUser.Handle = "Bob";
        U->ThisUser.RealName = "Bob Smith";
        U->ThisUser.Security = 20;
        SESSIONLINKS.MessageSender = [](TMSGBASEJAM*) { return Sender; };
    }
    TBBSUser* U = nullptr;
};

TEST_F(MessageConditions, SysopOfTheCurrentBase) {
    TMsgBase& m = *Core->Msgs;
    m.MBase.SysopACS = "S20";
    EXPECT_TRUE(U->ACCESS("OM"));
    m.MBase.SysopACS = "S21";
    EXPECT_FALSE(U->ACCESS("OM"));
    EXPECT_TRUE(U->ACCESS("!OM"));
}

TEST_F(MessageConditions, ASysopConditionNamingOMDoesNotRecurse) {
    // Inside the base's own sysop condition OM counts as false.
    TMsgBase& m = *Core->Msgs;
    const std::pair<const char*, bool> cases[] = {
        {"OM", false}, {"OM|S99", false}, {"S99|OM", false}, {"!OM", true}, {"OM|S20", true},
    };
    for (const auto& [cond, want] : cases) {
        m.MBase.SysopACS = cond;
        EXPECT_EQ(U->ACCESS("OM"), want) << cond;
    }
}

TEST_F(MessageConditions, SenderOfTheMessageBeingRead) {
    TMsgBase& m = *Core->Msgs;
    m.MBase.SysopACS = "S255";
    m.MsgBase = TMSGBASEJAM::INIT();
    ASSERT_NE(m.MsgBase, nullptr);
    Sender = "BOB SMITH";
    EXPECT_FALSE(U->ACCESS("OM"));  // nothing is being read
    m.Reading = 1;
    EXPECT_TRUE(U->ACCESS("OM"));
    Sender = "bob";
    EXPECT_TRUE(U->ACCESS("OM"));
    Sender = "Carol";
    EXPECT_FALSE(U->ACCESS("OM"));
}

TEST_F(MessageConditions, SavedDrafts) {
    EXPECT_FALSE(U->ACCESS("OD"));
    Core->Msgs->DraftCount = 2;
    EXPECT_TRUE(U->ACCESS("OD"));
}

}  // namespace
