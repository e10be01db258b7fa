#pragma once
// BBS_MsgBase: the session's message base object TMsgBase.
//
// This is the least form: no message base is ever current and every
// command returns at once, showing nothing. The message base subsystem
// replaces it.
//
// The session core and the menus build below this library and reach the
// object through TMsgBaseLink (session/BBS_Links.h), which it implements.

#include <cstdint>
#include <memory>
#include <string>

#include "data/BBS_MsgBase_MSGID.h"
#include "data/BBS_RECORDS.h"
#include "session/BBS_Links.h"

class TBBSCore;

class TMsgBase : public TMsgBaseLink {
public:
    explicit TMsgBase(TBBSCore* Owner);  // CREATE
    ~TMsgBase() override;                // DESTROY
    TMsgBase(const TMsgBase&) = delete;
    TMsgBase& operator=(const TMsgBase&) = delete;

    TBBSCore* Owner;
    std::unique_ptr<TMSGID> MsgID;  // seeded with the node number; use MSGIDGENERATOR
    int32_t MBaseNum = -1;          // index of MBase in mbases.dat; -1 none

    void RESETMSGSDATA() override;
    // The message ID generator. The object is made before the node knows
    // its number, so the generator is seeded anew once the number is there.
    TMSGID& MSGIDGENERATOR();
    void CHANGEAREA(const std::string& Cmd) override;
    void MESSAGEGROUPCHANGE(const std::string& Cmd, bool First, bool Second) override;
    void VIEWDRAFTMESSAGES(uint8_t Mode) override;
    void POSTMESSAGE(bool Email, const std::string& Options, int32_t Flag,
                     const std::string& Text1, const std::string& Text2, RECMESSAGEBASE Base,
                     const std::string& Text3) override;
    void SETMESSAGEPOINTERS(bool AllBases, int64_t Value, uint16_t Count) override;
    void POSTTEXTFILE(const std::string& Desc, bool MCI) override;
    void CHECKEMAIL(const std::string& Text) override;
    void MESSAGEQUICKSCAN(const std::string& Options) override;
    void MESSAGENEWSCAN(const std::string& Options) override;
    bool READMESSAGES(char Mode, const std::string& Text1, const std::string& Text2) override;
    void NEWINDEXREADER(const std::string& Text) override;
    void GLOBALMESSAGESEARCH(char Mode) override;
    void VIEWSENTEMAIL() override;
    void SENDMASSEMAIL() override;
    void TOGGLENEWSCAN(bool QWK, const std::string& Options) override;
    void DOWNLOADQWK(bool Extended, const std::string& Options) override;
    void UPLOADREP() override;
    std::string NETMAILLOOKUP(bool Browse, const std::string& Name,
                              const std::string& Default) override;
    std::string GETQWKNETNAME() override;
    int32_t GETTOTALMESSAGES(const RECMESSAGEBASE& Base) override;
    std::string MessageSender() override;
};
