#pragma once
// BBS_MsgBase: the session's message base object TMsgBase.
//
// It keeps the caller's current base and group, the new-scan settings, the
// base lists and statistics, loads message text, writes the quote file,
// keeps drafts, runs both readers, the scans and searches, and writes new
// messages and e-mail (docs/msgbase.md).
//
// The session core and the menus build below this library and reach the
// object through TMsgBaseLink (session/BBS_Links.h), which it implements.

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/BBS_MsgBase_MSGID.h"
#include "data/BBS_RECORDS.h"
#include "session/BBS_Links.h"

class TBBSCore;
class TAnsiBuffer;
class TMsgReader;
struct RECNODESEARCH;
class TAnsiListBox;

// The most lines a reader's message buffer grows to: a buffer's line
// numbers are 16-bit, and the readers count lines in 16 bits.
constexpr int32_t MaxReaderLines = 65000;

class TMsgBase : public TMsgBaseLink {
public:
    explicit TMsgBase(TBBSCore* Owner);  // CREATE
    ~TMsgBase() override;                // DESTROY
    TMsgBase(const TMsgBase&) = delete;
    TMsgBase& operator=(const TMsgBase&) = delete;

    TBBSCore* Owner;
    std::unique_ptr<TMSGID> MsgID;  // seeded with the node number; use MSGIDGENERATOR
    int32_t MBaseNum = -1;          // index of MBase in mbases.dat; -1 none
    uint16_t QwkTotal = 0;          // counters of the QWK packet routines
    uint16_t QwkConf = 0;
    int32_t QwkNetCacheIdx = -1;    // the last network GETQWKNETNAME found
    std::string QwkNetCacheName;
    RECMESSAGESCAN MScan{};         // scratch copy of one scan record
    std::array<std::string, 1001> MsgText{};  // [1..1000], up to 132 each
    bool Found = false;
    bool ShowKludges = false;
    // Editing, DraftRequest, NoTagline and Tagline are the link's: the
    // editor sets them there.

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
    // The post itself: true when the message was stored. Buffer (taken
    // over and freed here) holds a text to start from; null: an empty one.
    bool POSTMESSAGE(bool Email, const std::string& Options, TAnsiBuffer* Buffer,
                     std::string Receiver, std::string Subject, RECMESSAGEBASE Base,
                     std::string Address);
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

    // The visible bases, one or two columns; the highest number shown.
    int16_t LISTAREAS(bool Compressed);
    // A number the caller typed (List Compression's rule); Network -1: any.
    bool GETBASECOMPRESSED(int32_t Number, RECMESSAGEBASE& Base, int32_t Network);
    int32_t GETTOTALBASES(bool Compressed);
    // True when the caller stopped the listing.
    bool GETMESSAGESTATS(bool List, bool Progress, bool OnlyToMe, int32_t& Listed,
                         const RECMESSAGEBASE& Base, bool SkipFromMe, bool SkipReadToMe,
                         int32_t& Total, int32_t& New, int32_t& ToMe, int32_t& Newest);
    bool GETBASESTATS(const RECMESSAGEBASE& Base, int32_t& Total, int32_t& New, int32_t& ToMe,
                      int32_t& Newest);
    void GETMAILSTATS(int32_t& Total, int32_t& Unread);

    // ---- Message text, the quote file and drafts (BBS_MsgBase_Text.cpp) ----
    // The current message of Base into Buffer; Width below 40: the
    // terminal's width. False when Buffer could not hold all of it.
    bool LOADMESSAGETEXT(TMSGBASEJAM*& Base, TAnsiBuffer& Buffer, int16_t Width,
                         std::string& MSGIDText, std::string& REPLYText, bool Show, bool Mark);
    // The same for the readers, at the terminal's width: a message longer
    // than Buffer holds gets a larger one, up to MaxReaderLines lines.
    void LOADWHOLEMESSAGE(TMSGBASEJAM*& Base, std::unique_ptr<TAnsiBuffer>& Buffer,
                          std::string& MSGIDText, std::string& REPLYText, bool Show, bool Mark);
    void REMOVEECHODATA(TAnsiBuffer& Buffer);
    // msgtmp in the node temp folder from the current message of the open
    // base (the argument is not used).
    void EXPORTQUOTEDATA(TMSGBASEJAM* Base);
    void SAVEDRAFTMESSAGE(const RECMESSAGEBASE& Base, const std::string& Receiver,
                          const std::string& Subject, const RECECHOMAILADDR& Address,
                          TAnsiBuffer& Buffer);
    // ---- Writing messages (BBS_MsgBase_Post.cpp) ---------------------------
    void ASSIGNMESSAGEDATA(TMSGBASEJAM*& Base, const RECMESSAGEBASE& MBase_);
    void ADDMESSAGETEXT(const RECMESSAGEBASE& MBase_, TMSGBASEJAM*& Base, TAnsiBuffer& Buffer,
                        const std::string& MSGIDText, const std::string& REPLYText,
                        bool Kludges, bool Signature, bool TearOrigin);
    // Text lines 1..Count of MsgText as a new message; false when nothing
    // was stored.
    bool SAVEMESSAGE(const RECMESSAGEBASE& Base, const std::string& Sender,
                     const std::string& Receiver, const std::string& Subject,
                     const RECECHOMAILADDR& Dest, uint16_t Count);
    bool SAVEMESSAGE(const RECMESSAGEBASE& Base, const std::string& Sender,
                     const std::string& Receiver, const std::string& Subject,
                     const RECECHOMAILADDR& Dest, TAnsiBuffer& Buffer);
    // After a message was stored in Base: its mail-kind flag, and with
    // Create Semaphore on (MsgPost) the semaphore files at once.
    void MESSAGEWRITTEN(const RECMESSAGEBASE& Base);
    // Message Num itself (not the next one after it), not deleted.
    static bool SEEKEXACT(TMSGBASEJAM& Base, int64_t Num);
    // Destination, matching origin and the configured netmail attributes.
    static void SETNETMAILDATA(TMSGBASEJAM& Base, const RECMESSAGEBASE& MBase_,
                               const RECECHOMAILADDR& Dest);
    // The configured address in a base's Net Address slot.
    static RECECHOMAILADDR SLOTADDRESS(const RECMESSAGEBASE& Base);
    // Set by a draft's resume for the post it starts: a failed post keeps
    // that draft as it was instead of saving a second one.
    bool ResumingDraft = false;

    // True when the last LOADMESSAGETEXT met an ANSI escape sequence: such
    // text is neither wrapped nor rewrapped.
    bool TextHasAnsi = false;

    // ---- The reader (BBS_MsgBase_Read.cpp) ---------------------------------
    // The reader's commands on its current message (BBS_MsgBase_Reply.cpp;
    // the lightbar reader and EDITMESSAGE are hand-overs that do nothing
    // yet). MOVEMESSAGE: true when the message was written (and, moved,
    // its source deleted).
    virtual void ANSI_READ_MESSAGES(TMsgReader& Reader);
    virtual void REPLYMESSAGE(bool Email, bool Lightbar, const std::string& MsgIDText);
    virtual void EDITMESSAGE();
    virtual bool MOVEMESSAGE(bool Copy);
    virtual void EXPORTMESSAGE();
    // The thread of message Number in a list box (BBS_MsgBase_Thread.cpp);
    // Number becomes the message chosen with Enter, else stays.
    void VIEWTHREAD(TMsgReader& Reader, int64_t& Number);

    // ---- QWK packets (BBS_MsgBase_QWK.cpp) ---------------------------------
    // Packs the current base into the packet folder; the new last-read
    // value, -1 when the base could not be opened (no qlr.dat record).
    int64_t WRITEMSGDAT(bool Extended, const std::string& Folder);
    void WRITECONTROLDAT(bool Extended, const std::string& Folder);
    void WRITEDOORID(const std::string& Folder);
    void WRITETOREADEREXT(const std::string& Folder);
    // Turns the QWK scan of the base with permanent index Conference on or
    // off; counts into QwkAdded or QwkDropped.
    void QWKCONTROL(uint16_t Conference, bool Add);
    int32_t QwkAdded = 0;
    int32_t QwkDropped = 0;
    int64_t QwkBlockNum = 0;  // the next block of messages.dat

private:
    bool Ending() const;
    // ---- Walks over the bases (BBS_MsgBase_Scan.cpp) ------------------------
    class TKeepBase;
    // The base being walked becomes current (the caller's own choice is put
    // back by TKeepBase).
    void ScanCurrent(const RECMESSAGEBASE& Base, int32_t Num);
    // The caller's new scan of Base is on or forced.
    bool InNewScan(const RECMESSAGEBASE& Base);
    // The last-read value SETMESSAGEPOINTERS gives an open base.
    int64_t POINTERFOR(TMSGBASEJAM& Jam, int64_t Date, uint16_t Count);
    // Reply packets: one reply into the open base; false when refused.
    bool PostReply(TMSGBASEJAM* Jam, const RECMESSAGEBASE& Base, std::string To,
                   std::string Subject, int64_t ReplyTo, const std::vector<std::string>& Lines);
    // Unpacks a reply packet into Folder; Refused tells that it was not
    // unpacked because of its size (the caller has been told why).
    bool UnpackReply(const std::string& Archive, const std::string& Folder, bool& Refused);
    // After a list row: the more-prompt once the screen is full; false when
    // the list must end.
    bool NextRow();
    void MakeCurrent(const RECMESSAGEBASE& Base);
    void EnterGroup(const RECGROUP& Group, bool ChangeBase, bool ShowFile);
    int32_t ListScan(bool QWK, bool NetFilter);
    void ChangeScan(bool QWK, bool NetFilter, RECMESSAGEBASE Base, int Mode);
    // Create: make the base when its files are missing (for a write);
    // otherwise a base never written opens as none.
    TMSGBASEJAM* OpenBase(const RECMESSAGEBASE& Base, bool Create = false);
    // Drafts: the caller's names (without extension), sorted.
    std::vector<std::string> LoadDrafts();
    void DeleteDraft(std::vector<std::string>& List, std::size_t N);
    // True when the draft was posted (and so is gone).
    bool ResumeDraft(const std::string& Entry);
    bool WriteReply(bool Email, const RECMESSAGEBASE& Target, bool SameBase, int64_t Parent,
                    const std::string& MsgIDText, const std::string& Receiver,
                    std::string Subject, bool Private, const RECECHOMAILADDR& Dest,
                    TAnsiBuffer& Buffer);
    // Makes Reply the last reply of Parent in Base; false when the chain
    // cannot be followed (a missing, deleted or repeated link).
    bool LinkReply(TMSGBASEJAM& Base, int64_t Parent, int64_t Reply);
    void CleanTempFolder();
    void BUILDTHREAD(TMsgReader& Reader, TAnsiListBox& List, int64_t Start, int64_t Number,
                     std::set<int64_t>& Seen);
    // One nodelist entry of the lookup (Single: the lone match).
    void SHOWNODE(uint8_t Mode, bool Single, const RECNODESEARCH& Entry);
    bool WriteNewMessage(bool Email, const RECMESSAGEBASE& Base, const std::string& Receiver,
                         std::string Subject, bool Private, const RECECHOMAILADDR& Dest,
                         TAnsiBuffer& Buffer);
};
