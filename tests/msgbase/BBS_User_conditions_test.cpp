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

// The session's message base object, with the sender of the message being
// read given by the test.
class TSenderMsgBase : public TMsgBase {
public:
    using TMsgBase::TMsgBase;
    std::string MessageSender() override { return Sender; }
};

struct TMsgBaseLinks : TSessionLinks {
    TMsgBaseLink* NewMsgBase(TBBSCore* Owner) override { return new TSenderMsgBase(Owner); }
};

class MessageConditions : public SessionRoot {
protected:
    void SetUp() override {
        SessionRoot::SetUp();
        Wired = std::make_unique<WiredLinks<TSessionLinks>>(SESSIONLINKS, Links);
        SESSION = nullptr;
        Core = std::make_unique<TTestCore>();
        SESSION = Core.get();
        ASSERT_NE(Core->Msgs, nullptr);
        U = Core->User;
        U->ThisUser.Handle = "Bob";
        U->ThisUser.RealName = "Bob Smith";
        U->ThisUser.Security = 20;
    }
    void TearDown() override {
        SessionRoot::TearDown();
        Wired.reset();
    }
    TMsgBaseLinks Links;
    std::unique_ptr<WiredLinks<TSessionLinks>> Wired;
    TBBSUser* U = nullptr;
};

TEST_F(MessageConditions, SysopOfTheCurrentBase) {
    TMsgBaseLink& m = *Core->Msgs;
    m.MBase.SysopACS = "S20";
    EXPECT_TRUE(U->ACCESS("OM"));
    m.MBase.SysopACS = "S21";
    EXPECT_FALSE(U->ACCESS("OM"));
    EXPECT_TRUE(U->ACCESS("!OM"));
}

TEST_F(MessageConditions, ASysopConditionNamingOMDoesNotRecurse) {
    // Inside the base's own sysop condition OM counts as false.
    TMsgBaseLink& m = *Core->Msgs;
    const std::pair<const char*, bool> cases[] = {
        {"OM", false}, {"OM|S99", false}, {"S99|OM", false}, {"!OM", true}, {"OM|S20", true},
    };
    for (const auto& [cond, want] : cases) {
        m.MBase.SysopACS = cond;
        EXPECT_EQ(U->ACCESS("OM"), want) << cond;
    }
}

TEST_F(MessageConditions, SenderOfTheMessageBeingRead) {
    TMsgBaseLink& m = *Core->Msgs;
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

TEST_F(MessageConditions, MessageIdsAreSeededWithTheNodeOnceItIsKnown) {
    // The session object exists before the node number is chosen.
    TMsgBase& m = static_cast<TMsgBase&>(*Core->Msgs);
    Core->NodeNum = 0;
    EXPECT_EQ(m.MSGIDGENERATOR().Seed, 0);
    Core->NodeNum = 7;
    EXPECT_EQ(m.MSGIDGENERATOR().Seed, 7);
    const std::string first = m.MSGIDGENERATOR().GETIDAT(2026, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(m.MSGIDGENERATOR().Seed, 7);
    EXPECT_NE(m.MSGIDGENERATOR().GETIDAT(2026, 1, 2, 3, 4, 5, 6), first);  // same generator: counter moved
    TMSGID node8(8);
    EXPECT_NE(node8.GETIDAT(2026, 1, 2, 3, 4, 5, 6), first);
}
