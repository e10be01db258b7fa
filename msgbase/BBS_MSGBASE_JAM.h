#pragma once
// BBS_MSGBASE_JAM: one JAM message base, TMSGBASEJAM (an init/done object).
// The base files are the path given to SETMSGPATH with ".jhr" (base header,
// then message headers and their subfields), ".jdt" (texts), ".jdx" (index,
// 8 bytes per message number) and ".jlr" (last-read pointers, 16 bytes per
// user). Layouts follow the public JAM format document; docs/jam.md tells
// what this object does beyond it (locking, what counts as a message).
//
// The object builds on the foundation and data units only: the node and the
// maintenance utility link the same code.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "data/BBS_RECORDS.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"

#pragma pack(push, 1)
// Bytes 0..1023 of ".jhr".
struct JAMBASETYPE {
    char Signature[4];     // "JAM" and a zero byte
    uint32_t DateCreated;  // local time counted as if it were UTC
    uint32_t ModCounter;   // +1 per message written or deleted
    uint32_t ActiveMsgs;   // undeleted messages
    uint32_t PasswordCRC;  // 0xFFFFFFFF: no password
    uint32_t BaseMsgNum;   // number of the message of index record 0
    uint8_t Reserved[1000];
};

// One message header in ".jhr"; SubfieldLen bytes of subfields follow it.
struct JAMHEADERTYPE {
    char Signature[4];
    uint16_t Revision;
    uint16_t ReservedWord;
    uint32_t SubfieldLen;
    uint32_t TimesRead;
    uint32_t MSGIDcrc;
    uint32_t REPLYcrc;
    uint32_t ReplyTo;
    uint32_t Reply1st;
    uint32_t ReplyNext;
    uint32_t DateWritten;
    uint32_t DateReceived;
    uint32_t DateProcessed;
    uint32_t MessageNumber;
    uint32_t Attribute;
    uint32_t Attribute2;
    uint32_t TxtOffset;
    uint32_t TxtLen;
    uint32_t PasswordCRC;
    uint32_t Cost;
};

// The head of one subfield; DatLen data bytes follow it.
struct JAMSUBFIELDTYPE {
    uint16_t LoID;
    uint16_t HiID;
    uint32_t DatLen;
};

// Record i of ".jdx" describes message BaseMsgNum + i.
struct JAMINDEXTYPE {
    uint32_t ToCRC;      // CRC of the lower-cased receiver
    uint32_t HdrOffset;  // offset of the current header in ".jhr"
};

struct JAMLASTTYPE {
    uint32_t UserCRC;
    uint32_t UserID;
    uint32_t LastReadMsg;
    uint32_t HighReadMsg;
};
#pragma pack(pop)
static_assert(sizeof(JAMBASETYPE) == 1024);
static_assert(offsetof(JAMBASETYPE, DateCreated) == 4);
static_assert(offsetof(JAMBASETYPE, ModCounter) == 8);
static_assert(offsetof(JAMBASETYPE, ActiveMsgs) == 12);
static_assert(offsetof(JAMBASETYPE, PasswordCRC) == 16);
static_assert(offsetof(JAMBASETYPE, BaseMsgNum) == 20);
static_assert(sizeof(JAMHEADERTYPE) == 76);
static_assert(offsetof(JAMHEADERTYPE, SubfieldLen) == 8);
static_assert(offsetof(JAMHEADERTYPE, MSGIDcrc) == 16);
static_assert(offsetof(JAMHEADERTYPE, ReplyTo) == 24);
static_assert(offsetof(JAMHEADERTYPE, DateWritten) == 36);
static_assert(offsetof(JAMHEADERTYPE, MessageNumber) == 48);
static_assert(offsetof(JAMHEADERTYPE, Attribute) == 52);
static_assert(offsetof(JAMHEADERTYPE, TxtOffset) == 60);
static_assert(offsetof(JAMHEADERTYPE, TxtLen) == 64);
static_assert(offsetof(JAMHEADERTYPE, Cost) == 72);
static_assert(sizeof(JAMSUBFIELDTYPE) == 8);
static_assert(sizeof(JAMINDEXTYPE) == 8);
static_assert(sizeof(JAMLASTTYPE) == 16);
static_assert(offsetof(JAMLASTTYPE, HighReadMsg) == 12);

// Subfield identifiers (LoID).
constexpr uint16_t OADDRESS = 0;
constexpr uint16_t DADDRESS = 1;
constexpr uint16_t SENDERNAME = 2;
constexpr uint16_t RECEIVERNAME = 3;
constexpr uint16_t MSGID = 4;
constexpr uint16_t REPLYID = 5;
constexpr uint16_t SUBJECT = 6;
constexpr uint16_t PID = 7;
constexpr uint16_t TRACE = 8;
constexpr uint16_t ENCLOSEDFREQ = 11;
constexpr uint16_t FTSKLUDGE = 2000;
constexpr uint16_t SEENBY2D = 2001;
constexpr uint16_t PATH2D = 2002;
constexpr uint16_t FLAGS = 2003;
constexpr uint16_t TZUTCINFO = 2004;

// Attribute bits.
constexpr uint32_t JAM_LOCAL = 0x00000001u;
constexpr uint32_t JAM_PRIVATE = 0x00000004u;
constexpr uint32_t JAM_READ = 0x00000008u;
constexpr uint32_t JAM_SENT = 0x00000010u;
constexpr uint32_t JAM_KILLSENT = 0x00000020u;
constexpr uint32_t JAM_HOLD = 0x00000080u;
constexpr uint32_t JAM_CRASH = 0x00000100u;
constexpr uint32_t JAM_DIRECT = 0x00000400u;
constexpr uint32_t JAM_FILEREQ = 0x00001000u;
constexpr uint32_t JAM_TYPELOCAL = 0x00800000u;
constexpr uint32_t JAM_TYPEECHO = 0x01000000u;
constexpr uint32_t JAM_TYPENET = 0x02000000u;
constexpr uint32_t JAM_DELETED = 0x80000000u;

enum MSGMAILTYPE : uint8_t { mmtLocal = 0, mmtEcho = 1, mmtNet = 2 };

// Capacities of the work buffers.
constexpr int32_t JamSubfieldMax = 4000;   // subfield bytes of one message
constexpr int32_t JamIdxCacheSize = 500;   // index records held at once
constexpr int32_t JamIdxCacheBack = 30;    // records cached before the one asked for
constexpr int32_t JamTextBufSize = 32001;  // text buffer, read and write
constexpr int32_t JamTextSpill = 32000;    // a writer spills to the overflow file here
constexpr int32_t JamPrefixMax = 2001;     // rebuilt kludge lines ahead of the text
constexpr int32_t JamPathMax = 124;

// The CRC of every JAM CRC field: STRINGCRC32 of the lower-cased text.
uint32_t JAMSTRCRC(const std::string& Text);

class TMSGBASEJAM;
using PMSGBASEJAM = TMSGBASEJAM*;

class TMSGBASEJAM {
public:
    // A new object with zeroed work state and no path; null when memory is
    // short.
    static TMSGBASEJAM* INIT();
    // Frees the buffers and the object (files are not closed: call
    // CLOSEMSGBASE first).
    void DONE();

    void SETMSGPATH(const std::string& Path);  // the first 124 characters count
    void SETTEMPFILE(const std::string& FileName);
    // 0 when ".jhr" (and its base header), ".jdt" and ".jdx" opened, else the
    // low byte of the failing I/O result.
    uint8_t OPENMSGBASE();
    // Makes the files of a new base; a base header already in ".jhr" and
    // every existing file are kept. False on failure (LastError tells).
    bool CREATEBASE();
    void CLOSEMSGBASE();

    // Positioning.
    void SEEKFIRST(int64_t Num);
    void SEEKNEXT();
    void SEEKPRIOR();
    bool SEEKFOUND();
    int64_t GETHIGHMSGNUM();
    int64_t GETHIGHACTIVEMSGNUM();
    int64_t NUMBEROFMSGS();
    void GETSTATS(uint32_t CRC1, uint32_t CRC2, bool OnlyToUser, int64_t First, int64_t& Total,
                  int64_t& New, int64_t& ToUser, uint32_t& LastDate);

    // Reading the current message.
    void GETHEADER();
    void GETSUBTEXT();
    void MSGSTARTUP();
    void MSGTXTSTARTUP();
    char GETCHAR();
    std::string GETNEXTLINE();
    // After MSGTXTSTARTUP: go straight to the stored text, past the kludge
    // lines rebuilt ahead of it. False when the text offset reads as
    // negative (a damaged header): there is no text to read.
    bool SKIPKLUDGEPREFIX();
    // Whether reading is still within the rebuilt kludge lines.
    bool INKLUDGEPREFIX() const { return TextPos < 0; }
    // The stored text of the current message: TxtLen bytes at TxtOffset,
    // never more than the text file holds from there.
    std::string GETRAWTEXT();
    std::string GETMSGIDTEXT() const { return MsgIdText; }
    std::string GETREPLYIDTEXT() const { return ReplyText; }
    std::string GETSTRING(int32_t Width);
    bool EOM();
    std::string GETFROM() const { return From; }
    std::string GETTO() const { return To; }
    std::string GETSUBJ() const { return Subj; }
    DATETIME GETDATETIME() const { return MsgDT; }
    std::string GETDATE() const;
    std::string GETTIME() const;
    // The current message's number: its place in the index, which is what
    // a JAM number is (some peers store another number in the header).
    int64_t GETMSGNUM() const { return MsgNum; }
    int64_t GETREPLYTO() const;
    int64_t GETREPLYFIRST() const;
    int64_t GETREPLYNEXT() const;
    RECECHOMAILADDR GETORIGADDR() const { return Orig; }
    RECECHOMAILADDR GETDESTADDR() const { return Dest; }
    void GETORIG(RECECHOMAILADDR& Addr) const { Addr = Orig; }
    void GETDEST(RECECHOMAILADDR& Addr) const { Addr = Dest; }
    bool ISLOCAL() const { return Attr(JAM_LOCAL); }
    bool ISSENT() const { return Attr(JAM_SENT); }
    bool ISFILEREQ() const { return Attr(JAM_FILEREQ); }
    bool ISRCVD() const { return Attr(JAM_READ); }
    bool ISPRIV() const { return Attr(JAM_PRIVATE); }
    bool ISDELETED() const { return Attr(JAM_DELETED); }

    // Writing.
    void STARTNEWMSG();
    void SETFROM(const std::string& Text);
    void SETTO(const std::string& Text);
    void SETSUBJ(const std::string& Text);
    void SETORIG(const RECECHOMAILADDR& Addr) { Orig = Addr; }
    void SETDEST(const RECECHOMAILADDR& Addr) { Dest = Addr; }
    void SETDATETIME(const DATETIME& DT) { MsgDT = DT; }
    void SETREPLYTO(int64_t Num);
    void SETREPLYFIRST(int64_t Num);
    void SETREPLYNEXT(int64_t Num);
    void SETMAILTYPE(MSGMAILTYPE Kind) { MailType = Kind; }
    void SETATTR1(uint32_t Mask, bool On);
    void SETLOCAL(bool On) { SETATTR1(JAM_LOCAL, On); }
    void SETPRIV(bool On) { SETATTR1(JAM_PRIVATE, On); }
    void SETRCVD(bool On) { SETATTR1(JAM_READ, On); }
    void SETSENT(bool On) { SETATTR1(JAM_SENT, On); }
    void SETKILLSENT(bool On) { SETATTR1(JAM_KILLSENT, On); }
    void SETHOLD(bool On) { SETATTR1(JAM_HOLD, On); }
    void SETCRASH(bool On) { SETATTR1(JAM_CRASH, On); }
    void SETDIRECT(bool On) { SETATTR1(JAM_DIRECT, On); }
    void DOCHAR(char Ch);
    void DOSTRING(const std::string& Text);
    void DOSTRINGLN(const std::string& Text);
    void DOKLUDGELN(const std::string& Line);
    void ADDSUBFIELD(uint16_t ID, const std::string& Data);
    // Appends the message; 0, 5 when the base could not be locked, else the
    // first failing I/O result.
    uint16_t WRITEMSG(uint32_t DateProcessed);
    void EDITMSGINIT();
    void EDITMSGSAVE(bool TextUnchanged);
    void REWRITEHDR();
    void DELETEMSG();
    // Counted lock; see docs/jam.md. The first lock opens the files again
    // when they are no longer the ones the base's names point to (a pack
    // swapped new ones in).
    bool LOCKMSGBASE();
    bool UNLOCKMSGBASE();
    // Whether ".jhr", ".jdt" and ".jdx" held are the files the names point to.
    bool FILESCURRENT() const;

    // Last-read pointers.
    int64_t GETLASTREAD(uint32_t UserID);
    uint16_t SETLASTREAD(uint32_t UserID, const std::string& UserName, int64_t Value);

    std::string MsgPath;
    std::string TempFile;
    JAMBASETYPE BaseHeader{};
    uint16_t LastError = 0;  // the latest file operation's result

private:
    TMSGBASEJAM() = default;
    ~TMSGBASEJAM() = default;

    // Header and up to 4000 subfield bytes, read and written as one block.
    struct MsgBuffer {
        JAMHEADERTYPE Hdr;
        uint8_t Sub[JamSubfieldMax];
    };

    bool Attr(uint32_t Bit) const { return (Buf->Hdr.Attribute & Bit) != 0; }
    bool REREADIDX(int64_t Num);
    bool IdxRecord(int64_t Num, JAMINDEXTYPE& Rec);
    bool Counts(int64_t Num);
    bool WriteIdxRecord(int64_t Num, const JAMINDEXTYPE& Rec);
    void ForgetIdx();
    int32_t ReadAt(TBinFile& F, int64_t Offset, void* Data, int32_t Size);
    bool WriteAt(TBinFile& F, int64_t Offset, const void* Data, int32_t Size);
    bool AppendText();
    void AddStandardSubfields();
    bool TakeBaseLock();
    bool LockForCurrent();
    void DropBaseLock();
    void AddPrefixLine(const std::string& Line);
    void RefillText(int64_t Pos);
    void UngetChar();
    void ClearMessageFields();

    // The base header as the lock read it: the unlock writes it back only
    // when it changed, so a lock that changed nothing writes nothing.
    JAMBASETYPE LockedHeader{};
    std::unique_ptr<MsgBuffer> Buf;
    int32_t HdrBytes = 0;  // bytes the last GETHEADER read into Buf
    // Opens so far, and the one the loaded header was read under: a header
    // read from files since replaced must not be written over the new ones.
    uint32_t OpenCount = 0;
    uint32_t HeaderOpen = 0;
    std::unique_ptr<JAMINDEXTYPE[]> Idx;
    int64_t IdxStart = -JamIdxCacheBack;
    int32_t IdxCount = 0;
    std::unique_ptr<char[]> Text;
    int64_t TextStart = 0;   // file (or message) position of Text[0]
    int32_t TextCount = 0;   // bytes loaded, when reading

    TBinFile HdrFile;
    TBinFile TxtFile;
    TBinFile IdxFile;
    TBinFile Overflow;
    bool Spilled = false;
    int32_t TextError = 0;  // a failed spill to the overflow file

    std::string MsgIdText;
    std::string ReplyText;
    bool LineOpen = false;
    std::string From, To, Subj;
    RECECHOMAILADDR Orig{}, Dest{};
    DATETIME MsgDT{};
    uint32_t CurToCRC = 0xFFFFFFFFu;
    int64_t Current = 0;
    int64_t MsgNum = 0;  // number of the message in the header buffer
    int64_t TextPos = 0;
    int64_t TextLast = -1;
    MSGMAILTYPE MailType = mmtLocal;
    int32_t LockCount = 0;
    std::string Prefix;
    bool PrefixFull = false;
};

// Opens a base's JAM files, creating the base only when its files are not
// there (an open refused for any other reason creates nothing); the work
// file goes into TempPath as "msgbuf.tmp". 0: Base holds the open object.
// Otherwise the code of the failing open, and Base is null. (It belongs
// with the data routines by name, but it needs this object.)
uint8_t MBASEOPENCREATE(TMSGBASEJAM*& Base, const RECMESSAGEBASE& MBase,
                        const std::string& TempPath);
// The same for a reader: Create false opens only a base that is there
// (reading never makes one; a missing base gives IO_FILENOTFOUND).
uint8_t MBASEOPEN(TMSGBASEJAM*& Base, const RECMESSAGEBASE& MBase, const std::string& TempPath,
                  bool Create);
