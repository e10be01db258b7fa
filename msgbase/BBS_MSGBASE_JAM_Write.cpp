// TMSGBASEJAM: writing, editing, rewriting and deleting messages.

#include <algorithm>
#include <cstring>

#include "data/BBS_DATABASE.h"
#include "foundation/m_Strings.h"
#include "msgbase/BBS_MSGBASE_JAM.h"

namespace {

constexpr uint32_t NoCRC = 0xFFFFFFFFu;

bool StartsWith(const std::string& S, const char* Key) { return S.rfind(Key, 0) == 0; }

std::string Mid(const std::string& S, std::size_t From1) {
    return From1 - 1 < S.size() ? S.substr(From1 - 1) : std::string();
}

std::string Trimmed(const std::string& S) { return STRSTRIPB(S, ' '); }

// The data of a keyword line: from the 1-based position From1, leading
// colons and surrounding blanks stripped, cut to Max (0: no cut).
std::string KeywordData(const std::string& S, std::size_t From1, std::size_t Max) {
    std::string d = Trimmed(STRSTRIPL(Mid(S, From1), ':'));
    return Max ? d.substr(0, Max) : d;
}

bool IsZero(const RECECHOMAILADDR& A) { return A.Zone == 0 && A.Net == 0 && A.Node == 0 && A.Point == 0; }

}  // namespace

void TMSGBASEJAM::STARTNEWMSG() {
    std::memset(Buf.get(), 0, sizeof(MsgBuffer));
    Buf->Hdr.MSGIDcrc = Buf->Hdr.REPLYcrc = Buf->Hdr.PasswordCRC = NoCRC;
    HdrBytes = 0;
    MsgNum = 0;
    TextPos = 0;
    TextStart = 0;
    TextCount = 0;
    TextError = 0;
    Spilled = false;
    LineOpen = false;
    Prefix.clear();
    ClearMessageFields();
    MsgDT = CURDATEDT();
}

void TMSGBASEJAM::SETFROM(const std::string& Text) { From = Text.substr(0, 65); }
void TMSGBASEJAM::SETTO(const std::string& Text) { To = Text.substr(0, 65); }
void TMSGBASEJAM::SETSUBJ(const std::string& Text) { Subj = Text.substr(0, 100); }
void TMSGBASEJAM::SETREPLYTO(int64_t Num) { Buf->Hdr.ReplyTo = static_cast<uint32_t>(Num); }
void TMSGBASEJAM::SETREPLYFIRST(int64_t Num) { Buf->Hdr.Reply1st = static_cast<uint32_t>(Num); }
void TMSGBASEJAM::SETREPLYNEXT(int64_t Num) { Buf->Hdr.ReplyNext = static_cast<uint32_t>(Num); }

void TMSGBASEJAM::SETATTR1(uint32_t Mask, bool On) {
    if (On)
        Buf->Hdr.Attribute |= Mask;
    else
        Buf->Hdr.Attribute &= ~Mask;
}

void TMSGBASEJAM::DOCHAR(char Ch) {
    if (Ch == '\r')
        LineOpen = false;
    else if (Ch != '\n')
        LineOpen = true;
    if (TextPos - TextStart >= JamTextSpill) {
        // A long text goes to the overflow file 32000 bytes at a time.
        if (!Spilled) {
            Overflow.Assign(TempFile);
            if (!IOREWRITE(Overflow, 1, fmRWDenyNone) && TextError == 0) TextError = IOCODE;
            Spilled = true;
        }
        const int64_t size = Overflow.IsOpen() ? Overflow.FileSizeBytes() : 0;
        if (!WriteAt(Overflow, size, Text.get(), static_cast<int32_t>(TextPos - TextStart)) && TextError == 0)
            TextError = LastError;
        TextStart = TextPos;
    }
    Text[TextPos - TextStart] = Ch;
    ++TextPos;
}

void TMSGBASEJAM::DOSTRING(const std::string& Text_) {
    for (char c : Text_) DOCHAR(c);
}

void TMSGBASEJAM::DOSTRINGLN(const std::string& Text_) {
    DOSTRING(Text_);
    DOCHAR('\r');
}

void TMSGBASEJAM::ADDSUBFIELD(uint16_t ID, const std::string& Data) {
    const int64_t have = Buf->Hdr.SubfieldLen;
    const int64_t need = int64_t(sizeof(JAMSUBFIELDTYPE)) + int64_t(Data.size());
    if (have + need >= JamSubfieldMax) return;  // does not fit: left out
    JAMSUBFIELDTYPE head{ID, 0, static_cast<uint32_t>(Data.size())};
    std::memcpy(Buf->Sub + have, &head, sizeof(head));
    std::memcpy(Buf->Sub + have + sizeof(head), Data.data(), Data.size());
    Buf->Hdr.SubfieldLen = static_cast<uint32_t>(have + need);
}

void TMSGBASEJAM::DOKLUDGELN(const std::string& Line) {
    const std::string s = !Line.empty() && Line[0] == '\x01' ? Line.substr(1) : Line;
    if (STRUPPER(s.substr(0, 3)) == "VIA") {
        ADDSUBFIELD(TRACE, KeywordData(s, 4, 70));
    } else if (StartsWith(s, "PID")) {
        ADDSUBFIELD(PID, KeywordData(s, 4, 70));
    } else if (StartsWith(s, "MSGID")) {
        const std::string d = STRSTRIPL(STRSTRIPL(Mid(s, 6), ':'), ' ').substr(0, 100);
        MsgIdText = d;
        Buf->Hdr.MSGIDcrc = JAMSTRCRC(STRSTRIPR(d, ' '));
        ADDSUBFIELD(MSGID, d);
    } else if (StartsWith(s, "REPLY:")) {
        const std::string d = Trimmed(Mid(s, 7).substr(0, 107));
        ReplyText = d;
        Buf->Hdr.REPLYcrc = JAMSTRCRC(d);
        ADDSUBFIELD(REPLYID, d);
    } else if (StartsWith(s, "PATH")) {
        ADDSUBFIELD(PATH2D, KeywordData(s, 5, 0));
    } else if (StartsWith(s, "FLAGS")) {
        // The keyword is taken to be followed by ": ", the form these lines
        // are rebuilt in: "FLAGS DIR" keeps "IR".
        ADDSUBFIELD(FLAGS, KeywordData(s, 8, 100));
    } else if (StartsWith(s, "SEEN-BY")) {
        ADDSUBFIELD(SEENBY2D, KeywordData(s, 10, 100));
    } else if (StartsWith(s, "TZUTC")) {
        ADDSUBFIELD(TZUTCINFO, KeywordData(s, 8, 100));
    } else {
        ADDSUBFIELD(FTSKLUDGE, Trimmed(s));
    }
}

void TMSGBASEJAM::AddStandardSubfields() {
    if (!To.empty()) ADDSUBFIELD(RECEIVERNAME, To);
    if (!From.empty()) ADDSUBFIELD(SENDERNAME, From);
    if (!Subj.empty()) ADDSUBFIELD(Attr(JAM_FILEREQ) ? ENCLOSEDFREQ : SUBJECT, Subj);
    if (!IsZero(Dest)) ADDSUBFIELD(DADDRESS, ADDR2STR(Dest, true));
    if (!IsZero(Orig)) ADDSUBFIELD(OADDRESS, ADDR2STR(Orig, true));
}

// Appends the text being written to ".jdt" and sets TxtOffset and TxtLen.
bool TMSGBASEJAM::AppendText() {
    if (TextError != 0) {
        LastError = static_cast<uint16_t>(TextError);
        return false;
    }
    const int64_t offset = TxtFile.FileSizeBytes();
    if (offset < 0) {
        LastError = IO_NOTOPEN;
        return false;
    }
    Buf->Hdr.TxtOffset = static_cast<uint32_t>(offset);
    Buf->Hdr.TxtLen = static_cast<uint32_t>(TextPos);
    if (!Spilled) return WriteAt(TxtFile, offset, Text.get(), static_cast<int32_t>(TextPos));
    bool ok = WriteAt(Overflow, TextStart, Text.get(), static_cast<int32_t>(TextPos - TextStart));
    for (int64_t done = 0; ok && done < TextPos;) {
        const int32_t part = static_cast<int32_t>(std::min<int64_t>(JamTextBufSize, TextPos - done));
        ok = ReadAt(Overflow, done, Text.get(), part) == part &&
             WriteAt(TxtFile, offset + done, Text.get(), part);
        if (!ok && LastError == 0) LastError = IO_READPASTEND;
        done += part;
    }
    Overflow.Close();
    FILEERASE(TempFile);
    Spilled = false;
    return ok;
}

uint16_t TMSGBASEJAM::WRITEMSG(uint32_t DateProcessed) {
    if (LineOpen) DOCHAR('\r');
    JAMHEADERTYPE& h = Buf->Hdr;
    std::memcpy(h.Signature, "JAM", 4);
    h.Attribute |= MailType == mmtEcho ? JAM_TYPEECHO : MailType == mmtNet ? JAM_TYPENET : JAM_TYPELOCAL;
    h.Revision = 1;
    h.DateWritten = DATEDT2UNIX(MsgDT);
    h.DateProcessed = DateProcessed == NoCRC ? CURDATEUNIX() : DateProcessed;
    if (!LOCKMSGBASE()) return LastError = IO_ACCESSDENIED;
    h.MessageNumber = static_cast<uint32_t>(GETHIGHMSGNUM() + 1);
    // Text and header go first and the index record last, so that no
    // reader meets an index record whose header is not there yet.
    bool ok = AppendText();
    uint16_t status = ok ? 0 : LastError;
    JAMINDEXTYPE rec{JAMSTRCRC(To), 0};
    if (ok) {
        AddStandardSubfields();
        const int64_t at = HdrFile.FileSizeBytes();
        rec.HdrOffset = static_cast<uint32_t>(at);
        ok = at >= 0 && WriteAt(HdrFile, at, Buf.get(), int32_t(sizeof(JAMHEADERTYPE) + h.SubfieldLen));
        if (!ok) status = LastError ? LastError : IO_NOTOPEN;
    }
    if (ok) {
        ok = WriteIdxRecord(h.MessageNumber, rec);
        if (!ok) status = LastError;
    }
    if (ok) {
        ++BaseHeader.ActiveMsgs;
        ++BaseHeader.ModCounter;
        // The count reaches the disk before the post counts as done: when
        // it cannot, the index record is taken back, so a post reported as
        // failed is not in the base and the count still matches the index.
        if (WriteAt(HdrFile, 0, &BaseHeader, sizeof(BaseHeader))) {
            LockedHeader = BaseHeader;  // on the disk: the unlock has nothing to write
        } else {
            status = LastError ? LastError : IO_WRITESHORT;
            --BaseHeader.ActiveMsgs;
            --BaseHeader.ModCounter;
            if (IdxFile.Seek(static_cast<int64_t>(h.MessageNumber) - BaseHeader.BaseMsgNum) == IO_OK)
                IdxFile.Truncate();
            ForgetIdx();
            ok = false;
        }
    }
    if (ok) {
        if (Current == 0) Current = h.MessageNumber;
        MsgNum = h.MessageNumber;
        HeaderOpen = OpenCount;
    }
    if (!UNLOCKMSGBASE() && status == 0) status = LastError ? LastError : IO_WRITESHORT;
    LastError = status;
    return status;
}

void TMSGBASEJAM::EDITMSGINIT() {
    TextPos = 0;
    TextStart = 0;
    TextError = 0;
    Spilled = false;
    LineOpen = false;
    Buf->Hdr.SubfieldLen = 0;
}

// After a lock that opened the base again: the loaded header came from the
// files a pack replaced, where the message may have had another number.
// Writing it would damage whatever message has that number now.
bool TMSGBASEJAM::LockForCurrent() {
    if (!LOCKMSGBASE()) {
        LastError = IO_ACCESSDENIED;
        return false;
    }
    if (HeaderOpen == OpenCount) return true;
    UNLOCKMSGBASE();
    LastError = IO_ACCESSDENIED;
    return false;
}

void TMSGBASEJAM::EDITMSGSAVE(bool TextUnchanged) {
    if (!LockForCurrent()) return;
    JAMINDEXTYPE rec;
    bool ok = IdxRecord(Current, rec) && rec.HdrOffset != NoCRC;
    uint16_t status = ok ? 0 : (LastError ? LastError : IO_READPASTEND);
    JAMHEADERTYPE old{};
    if (ok) {
        ok = ReadAt(HdrFile, rec.HdrOffset, &old, sizeof(old)) == int32_t(sizeof(old));
        if (!ok) status = LastError ? LastError : IO_READPASTEND;
    }
    if (ok && !TextUnchanged) {
        if (LineOpen) DOCHAR('\r');
        ok = AppendText();
        if (!ok) status = LastError;
    }
    if (ok) {
        AddStandardSubfields();
        const int64_t at = HdrFile.FileSizeBytes();
        ok = at >= 0 &&
             WriteAt(HdrFile, at, Buf.get(), int32_t(sizeof(JAMHEADERTYPE) + Buf->Hdr.SubfieldLen)) &&
             WriteIdxRecord(Current, JAMINDEXTYPE{JAMSTRCRC(To), static_cast<uint32_t>(at)});
        // The old header stays where it was, emptied, once nothing points
        // at it any more.
        old.Attribute = 0;
        old.TxtLen = 0;
        ok = ok && WriteAt(HdrFile, rec.HdrOffset, &old, sizeof(old));
        if (!ok) status = LastError ? LastError : IO_NOTOPEN;
    }
    if (!UNLOCKMSGBASE() && status == 0) status = LastError;
    LastError = status;
}

void TMSGBASEJAM::REWRITEHDR() {
    if (!LockForCurrent()) return;
    JAMINDEXTYPE rec;
    uint16_t status = IO_READPASTEND;
    if (IdxRecord(Current, rec) && rec.HdrOffset != NoCRC)
        status = WriteAt(HdrFile, rec.HdrOffset, &Buf->Hdr, sizeof(JAMHEADERTYPE)) ? 0 : LastError;
    if (!UNLOCKMSGBASE() && status == 0) status = LastError;
    LastError = status;
}

void TMSGBASEJAM::DELETEMSG() {
    if (ISDELETED()) return;
    if (!LockForCurrent()) return;
    // Under the lock the index is read afresh: a message another process
    // has deleted meanwhile is not counted off twice.
    if (!Counts(Current)) {
        UNLOCKMSGBASE();
        return;
    }
    Buf->Hdr.Attribute |= JAM_DELETED;
    REWRITEHDR();
    uint16_t status = LastError;
    if (status == 0) {
        if (BaseHeader.ActiveMsgs > 0) --BaseHeader.ActiveMsgs;
        ++BaseHeader.ModCounter;
        if (!WriteIdxRecord(Current, JAMINDEXTYPE{NoCRC, NoCRC})) status = LastError;
    }
    if (!UNLOCKMSGBASE() && status == 0) status = LastError;
    LastError = status;
}
