#include "msgbase/BBS_MsgBase.h"

#include "msgbase/BBS_MSGBASE_JAM.h"
#include "session/BBS_Core.h"

TMsgBase::TMsgBase(TBBSCore* Owner_)
    : Owner(Owner_), MsgID(std::make_unique<TMSGID>(Owner_ ? Owner_->NodeNum : 0)) {
    RESETMSGSDATA();
}

TMsgBase::~TMsgBase() {
    if (MsgBase) MsgBase->DONE();
}

TMSGID& TMsgBase::MSGIDGENERATOR() {
    if (Owner && MsgID->Seed != Owner->NodeNum) MsgID = std::make_unique<TMSGID>(Owner->NodeNum);
    return *MsgID;
}

void TMsgBase::RESETMSGSDATA() {
    MBase = RECMESSAGEBASE{};
    MBase.Name = "None";
    MBaseNum = -1;
    MGroup = RECGROUP{};
    MGroup.Name = "None";
    Reading = 0;
    NoMsgMark = 0;
}

// The commands of the least form: nothing to show, nothing changes.
void TMsgBase::CHANGEAREA(const std::string&) {}
void TMsgBase::MESSAGEGROUPCHANGE(const std::string&, bool, bool) {}
void TMsgBase::VIEWDRAFTMESSAGES(uint8_t) { DraftCount = 0; }
void TMsgBase::POSTMESSAGE(bool, const std::string&, int32_t, const std::string&,
                           const std::string&, RECMESSAGEBASE, const std::string&) {}
void TMsgBase::SETMESSAGEPOINTERS(bool, int64_t, uint16_t) {}
void TMsgBase::POSTTEXTFILE(const std::string&, bool) {}
void TMsgBase::CHECKEMAIL(const std::string&) {}
void TMsgBase::MESSAGEQUICKSCAN(const std::string&) {}
void TMsgBase::MESSAGENEWSCAN(const std::string&) {}
bool TMsgBase::READMESSAGES(char, const std::string&, const std::string&) { return false; }
void TMsgBase::NEWINDEXREADER(const std::string&) {}
void TMsgBase::GLOBALMESSAGESEARCH(char) {}
void TMsgBase::VIEWSENTEMAIL() {}
void TMsgBase::SENDMASSEMAIL() {}
void TMsgBase::TOGGLENEWSCAN(bool, const std::string&) {}
void TMsgBase::DOWNLOADQWK(bool, const std::string&) {}
void TMsgBase::UPLOADREP() {}
std::string TMsgBase::NETMAILLOOKUP(bool, const std::string&, const std::string&) { return {}; }
std::string TMsgBase::GETQWKNETNAME() { return {}; }
int32_t TMsgBase::GETTOTALMESSAGES(const RECMESSAGEBASE&) { return 0; }

std::string TMsgBase::MessageSender() { return MsgBase ? MsgBase->GETFROM() : std::string(); }
