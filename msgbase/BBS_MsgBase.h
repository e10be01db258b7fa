#pragma once
// BBS_MsgBase: the session's message base object TMsgBase.
//
// This is the least form: no message base is ever current and every
// command returns at once, showing nothing. The message base subsystem
// replaces it.
//
// The session core holds this object but builds below this library, so
// the operations it may call are virtual: it needs only this header.

#include <cstdint>
#include <memory>
#include <string>

#include "data/BBS_MsgBase_MSGID.h"
#include "data/BBS_RECORDS.h"

class TBBSCore;
class TMSGBASEJAM;

class TMsgBase {
public:
    explicit TMsgBase(TBBSCore* Owner);  // CREATE
    virtual ~TMsgBase();                 // DESTROY
    TMsgBase(const TMsgBase&) = delete;
    TMsgBase& operator=(const TMsgBase&) = delete;

    TBBSCore* Owner;
    std::unique_ptr<TMSGID> MsgID;  // seeded with the node number
    TMSGBASEJAM* MsgBase = nullptr; // the open JAM base of the current base
    RECMESSAGEBASE MBase{};         // current base; Name "None" when none
    int32_t MBaseNum = -1;          // its index in mbases.dat; -1 none
    RECGROUP MGroup{};              // current group; Name "None" when none
    uint8_t Reading = 0;            // the reader is running
    int32_t DraftCount = 0;
    uint8_t NoMsgMark = 0;          // the editor works on a text that is no message

    virtual void RESETMSGSDATA();
    virtual void CHANGEAREA(const std::string& Cmd);
    virtual void MESSAGEGROUPCHANGE(const std::string& Cmd, bool First, bool Second);
    virtual void VIEWDRAFTMESSAGES(uint8_t Mode);
    virtual void POSTMESSAGE(bool Email, const std::string& Options, int32_t Flag,
                             const std::string& Text1, const std::string& Text2,
                             RECMESSAGEBASE Base, const std::string& Text3);
    virtual void SETMESSAGEPOINTERS(bool AllBases, int64_t Value, uint16_t Count);
    virtual void POSTTEXTFILE(const std::string& Desc, bool MCI);
    virtual void CHECKEMAIL(const std::string& Text);
    virtual void MESSAGEQUICKSCAN(const std::string& Options);
    virtual void MESSAGENEWSCAN(const std::string& Options);
    virtual bool READMESSAGES(char Mode, const std::string& Text1, const std::string& Text2);
    virtual void NEWINDEXREADER(const std::string& Text);
    virtual void GLOBALMESSAGESEARCH(char Mode);
    virtual void VIEWSENTEMAIL();
    virtual void SENDMASSEMAIL();
    virtual void TOGGLENEWSCAN(bool QWK, const std::string& Options);
    virtual void DOWNLOADQWK(bool Extended, const std::string& Options);
    virtual void UPLOADREP();
    virtual std::string NETMAILLOOKUP(bool Browse, const std::string& Name,
                                      const std::string& Default);
    virtual std::string GETQWKNETNAME();
    virtual int32_t GETTOTALMESSAGES(const RECMESSAGEBASE& Base);
};
