// TMSGBASEJAM: life cycle, the base files, the lock between processes, the
// index cache, positioning, statistics and last-read pointers.

#include "msgbase/BBS_MSGBASE_JAM.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "foundation/m_CRC.h"
#include "foundation/m_Strings.h"

namespace {

constexpr uint32_t NoCRC = 0xFFFFFFFFu;
constexpr int32_t LastReadBlock = 512;

void FreshBaseHeader(JAMBASETYPE& h) {
    std::memset(&h, 0, sizeof(h));
    std::memcpy(h.Signature, "JAM", 4);
    h.DateCreated = CURDATEUNIX();
    h.PasswordCRC = NoCRC;
    h.BaseMsgNum = 1;
}

// The JAM tools' lock: a write lock on byte 0 of ".jhr". Taken as an
// open-file-description lock so that it conflicts with the tossers' classic
// fcntl lock and is not dropped when another descriptor of the file closes.
int OfdLock(int Fd, short Type, bool Wait = false) {
    struct flock fl{};
    fl.l_type = Type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    const int rc = ::fcntl(Fd, Wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
    if (rc != 0 && errno == EACCES) errno = EWOULDBLOCK;  // another holds it, as with EAGAIN
    return rc;
}

// The lock with the file layer's retry: 30 tries of up to 100 ms, each
// waiting in the kernel for the holder to let go.
bool TakeLock(int Fd) {
    for (int tries = 0; tries < IORetryCount; ++tries) {
        if (LOCKWITHIN([Fd](bool Wait) { return OfdLock(Fd, F_WRLCK, Wait); }, IORetryWaitMs) == 0) return true;
        if (errno != EWOULDBLOCK) return false;
    }
    return false;
}

}  // namespace

uint32_t JAMSTRCRC(const std::string& Text) { return STRINGCRC32(STRLOWER(Text)); }

TMSGBASEJAM* TMSGBASEJAM::INIT() {
    TMSGBASEJAM* b = new (std::nothrow) TMSGBASEJAM();
    if (!b) return nullptr;
    b->Buf.reset(new (std::nothrow) MsgBuffer());
    b->Idx.reset(new (std::nothrow) JAMINDEXTYPE[JamIdxCacheSize]());
    b->Text.reset(new (std::nothrow) char[JamTextBufSize]());
    if (!b->Buf || !b->Idx || !b->Text) {
        delete b;
        return nullptr;
    }
    return b;
}

void TMSGBASEJAM::DONE() { delete this; }

void TMSGBASEJAM::SETMSGPATH(const std::string& Path) { MsgPath = Path.substr(0, JamPathMax); }

void TMSGBASEJAM::SETTEMPFILE(const std::string& FileName) { TempFile = FileName; }

// --- Files --------------------------------------------------------------------

int32_t TMSGBASEJAM::ReadAt(TBinFile& F, int64_t Offset, void* Data, int32_t Size) {
    int32_t done = 0;
    int32_t code = F.Seek(Offset / F.RecSize);
    if (code == IO_OK) code = F.BlockRead(Data, Size / F.RecSize, done);
    LastError = static_cast<uint16_t>(code);
    return code == IO_OK ? static_cast<int32_t>(F.LastBytes) : -1;
}

bool TMSGBASEJAM::WriteAt(TBinFile& F, int64_t Offset, const void* Data, int32_t Size) {
    int32_t done = 0;
    int32_t code = F.Seek(Offset / F.RecSize);
    if (code == IO_OK) code = F.BlockWrite(Data, Size / F.RecSize, done);
    if (code == IO_OK && done * F.RecSize != Size) code = IO_WRITESHORT;
    LastError = static_cast<uint16_t>(code);
    return code == IO_OK;
}

uint8_t TMSGBASEJAM::OPENMSGBASE() {
    LockCount = 0;
    CLOSEMSGBASE();
    const auto fail = [this](int32_t code) {
        CLOSEMSGBASE();
        LastError = static_cast<uint16_t>(code);
        return static_cast<uint8_t>(code & 0xFF);
    };
    HdrFile.Assign(MsgPath + ".jhr");
    if (!IORESET(HdrFile, 1, fmRWDenyNone)) return fail(IOCODE);
    const int32_t got = ReadAt(HdrFile, 0, &BaseHeader, sizeof(BaseHeader));
    if (got != static_cast<int32_t>(sizeof(BaseHeader))) return fail(got < 0 ? LastError : IO_READPASTEND);
    TxtFile.Assign(MsgPath + ".jdt");
    if (!IORESET(TxtFile, 1, fmRWDenyNone)) return fail(IOCODE);
    IdxFile.Assign(MsgPath + ".jdx");
    if (!IORESET(IdxFile, sizeof(JAMINDEXTYPE), fmRWDenyNone)) return fail(IOCODE);
    ForgetIdx();
    TextStart = 0;
    TextCount = 0;
    LastError = 0;
    ++OpenCount;
    return 0;
}

bool TMSGBASEJAM::CREATEBASE() {
    // ".jhr" first, under the base lock: of two processes creating one base,
    // the second finds the header the first wrote and keeps it, as it keeps
    // the header of a base that merely could not be opened.
    TBinFile hdr(MsgPath + ".jhr");
    bool created = false;
    if (!IOOPENCREATE(hdr, 1, fmRWDenyNone, created)) {
        LastError = static_cast<uint16_t>(IOCODE);
        return false;
    }
    if (!TakeLock(hdr.Handle())) {
        LastError = IO_ACCESSDENIED;
        return false;
    }
    JAMBASETYPE h;
    const int32_t got = ReadAt(hdr, 0, &h, sizeof(h));
    bool ok = got >= 0;
    if (ok && (got < 4 || std::memcmp(h.Signature, "JAM", 4) != 0)) {
        FreshBaseHeader(h);
        ok = WriteAt(hdr, 0, &h, sizeof(h));
    }
    OfdLock(hdr.Handle(), F_UNLCK);
    const int32_t closed = hdr.Close();
    if (ok && closed != IO_OK) {
        LastError = static_cast<uint16_t>(closed);
        ok = false;
    }
    for (const char* ext : {".jlr", ".jdt", ".jdx"}) {
        if (!ok) break;
        TBinFile f(MsgPath + ext);
        ok = IOOPENCREATE(f, 1, fmRWDenyNone, created) && f.Close() == IO_OK;
        if (!ok) LastError = static_cast<uint16_t>(IOCODE ? IOCODE : IO_WRITESHORT);
    }
    if (ok) LastError = 0;
    return ok;
}

void TMSGBASEJAM::CLOSEMSGBASE() {
    HdrFile.Close();
    TxtFile.Close();
    IdxFile.Close();
}

// --- The lock -----------------------------------------------------------------

bool TMSGBASEJAM::TakeBaseLock() { return HdrFile.IsOpen() && TakeLock(HdrFile.Handle()); }

void TMSGBASEJAM::DropBaseLock() {
    if (HdrFile.IsOpen()) OfdLock(HdrFile.Handle(), F_UNLCK);
}

bool TMSGBASEJAM::FILESCURRENT() const {
    return ISSAMEFILE(HdrFile.Handle(), MsgPath + ".jhr") && ISSAMEFILE(TxtFile.Handle(), MsgPath + ".jdt") &&
           ISSAMEFILE(IdxFile.Handle(), MsgPath + ".jdx");
}

bool TMSGBASEJAM::LOCKMSGBASE() {
    if (LockCount > 0) {
        ++LockCount;
        return true;
    }
    // A pack renames new files over the base's names while holding this
    // lock. A process that opened the base before that holds the replaced
    // files, and whatever it wrote there would be lost: under the lock, the
    // files held must be the ones the names point to, else they are opened
    // again (and the lock taken again, on the new ".jhr").
    for (int round = 0;; ++round) {
        if (!TakeBaseLock()) {
            LastError = IO_ACCESSDENIED;
            return false;
        }
        if (FILESCURRENT()) break;
        DropBaseLock();
        if (round >= IORetryCount || OPENMSGBASE() != 0) {
            CLOSEMSGBASE();
            LastError = IO_ACCESSDENIED;
            return false;
        }
    }
    // Another process may have written since: its counters and its index
    // records are the ones to build on.
    if (ReadAt(HdrFile, 0, &BaseHeader, sizeof(BaseHeader)) != static_cast<int32_t>(sizeof(BaseHeader))) {
        DropBaseLock();
        LastError = IO_ACCESSDENIED;
        return false;
    }
    LockedHeader = BaseHeader;
    ForgetIdx();
    LockCount = 1;
    return true;
}

bool TMSGBASEJAM::UNLOCKMSGBASE() {
    if (LockCount == 0) return true;
    if (--LockCount > 0) return true;
    const bool ok = std::memcmp(&BaseHeader, &LockedHeader, sizeof(BaseHeader)) == 0 ||
                    WriteAt(HdrFile, 0, &BaseHeader, sizeof(BaseHeader));
    DropBaseLock();
    return ok;
}

// --- Index --------------------------------------------------------------------

void TMSGBASEJAM::ForgetIdx() {
    IdxStart = -JamIdxCacheBack;
    IdxCount = 0;
}

bool TMSGBASEJAM::REREADIDX(int64_t Num) {
    const int64_t rec = Num - static_cast<int64_t>(BaseHeader.BaseMsgNum);
    if (rec >= IdxStart && rec < IdxStart + IdxCount) return true;
    IdxStart = std::max<int64_t>(0, rec - JamIdxCacheBack);
    IdxCount = 0;
    const int32_t got = ReadAt(IdxFile, IdxStart * sizeof(JAMINDEXTYPE), Idx.get(),
                               JamIdxCacheSize * sizeof(JAMINDEXTYPE));
    if (got < 0) return false;
    IdxCount = got / static_cast<int32_t>(sizeof(JAMINDEXTYPE));
    return true;
}

bool TMSGBASEJAM::IdxRecord(int64_t Num, JAMINDEXTYPE& Rec) {
    Rec = {NoCRC, NoCRC};
    const int64_t rec = Num - static_cast<int64_t>(BaseHeader.BaseMsgNum);
    if (rec < 0 || !REREADIDX(Num)) return false;
    if (rec >= IdxStart + IdxCount) return false;
    Rec = Idx[rec - IdxStart];
    return true;
}

// A record is a message unless its header offset is gone: deleted records
// have both fields all ones, but a message to nobody (an empty receiver)
// has only its ToCRC so and is still a message.
bool TMSGBASEJAM::Counts(int64_t Num) {
    JAMINDEXTYPE r;
    return IdxRecord(Num, r) && r.HdrOffset != NoCRC;
}

bool TMSGBASEJAM::WriteIdxRecord(int64_t Num, const JAMINDEXTYPE& Rec) {
    const int64_t rec = Num - static_cast<int64_t>(BaseHeader.BaseMsgNum);
    if (rec < 0) return false;
    if (rec >= IdxStart && rec < IdxStart + IdxCount) Idx[rec - IdxStart] = Rec;
    return WriteAt(IdxFile, rec * sizeof(JAMINDEXTYPE), &Rec, sizeof(Rec));
}

// --- Positioning --------------------------------------------------------------

int64_t TMSGBASEJAM::GETHIGHMSGNUM() {
    const int64_t records = IdxFile.IsOpen() ? IdxFile.FileSize() : 0;
    return static_cast<int64_t>(BaseHeader.BaseMsgNum) + std::max<int64_t>(records, 0) - 1;
}

bool TMSGBASEJAM::SEEKFOUND() {
    return Current >= static_cast<int64_t>(BaseHeader.BaseMsgNum) && Current <= GETHIGHMSGNUM();
}

void TMSGBASEJAM::SEEKFIRST(int64_t Num) {
    Current = std::max<int64_t>(Num - 1, static_cast<int64_t>(BaseHeader.BaseMsgNum) - 1);
    SEEKNEXT();
}

void TMSGBASEJAM::SEEKNEXT() {
    const int64_t high = GETHIGHMSGNUM();
    if (Current <= high) ++Current;
    while (Current <= high && !Counts(Current)) ++Current;
}

void TMSGBASEJAM::SEEKPRIOR() {
    const int64_t base = BaseHeader.BaseMsgNum;
    if (Current >= base) --Current;
    while (Current >= base && !Counts(Current)) --Current;
}

int64_t TMSGBASEJAM::GETHIGHACTIVEMSGNUM() {
    SEEKFIRST(GETHIGHMSGNUM());
    if (!SEEKFOUND()) SEEKPRIOR();
    return SEEKFOUND() ? Current : 0;
}

int64_t TMSGBASEJAM::NUMBEROFMSGS() { return BaseHeader.ActiveMsgs; }

void TMSGBASEJAM::GETSTATS(uint32_t CRC1, uint32_t CRC2, bool OnlyToUser, int64_t First,
                           int64_t& Total, int64_t& New, int64_t& ToUser, uint32_t& LastDate) {
    Total = BaseHeader.ActiveMsgs;
    New = ToUser = 0;
    LastDate = 0;
    const int64_t high = GETHIGHMSGNUM();
    int64_t n = std::max<int64_t>(BaseHeader.BaseMsgNum, First);
    bool failed = false;
    for (; n <= high; ++n) {
        JAMINDEXTYPE r;
        if (!IdxRecord(n, r)) {
            failed = true;
            break;
        }
        if (r.HdrOffset == NoCRC) continue;  // deleted: nothing new to read
        if (!OnlyToUser) ++New;
        if (r.ToCRC == CRC1 || r.ToCRC == CRC2) {
            ++ToUser;
            if (OnlyToUser) ++New;
        }
    }
    if (!failed && n == high + 1 && high >= static_cast<int64_t>(BaseHeader.BaseMsgNum) &&
        Counts(high)) {
        Current = high;
        GETHEADER();
        LastDate = Buf->Hdr.DateWritten;
    }
    if (OnlyToUser && ToUser > 0) Total = ToUser;
}

// --- Last read ----------------------------------------------------------------

namespace {

// Finds UserID's record from the file's start, 512 records per read; the
// record number, or -1 (the file is then positioned at its end).
int64_t FindLastRead(TBinFile& F, uint32_t UserID, JAMLASTTYPE& Found) {
    std::unique_ptr<JAMLASTTYPE[]> block(new JAMLASTTYPE[LastReadBlock]);
    int64_t at = 0;
    if (F.Seek(0) != IO_OK) return -1;
    for (;;) {
        int32_t done = 0;
        if (F.BlockRead(block.get(), LastReadBlock, done) != IO_OK || done <= 0) return -1;
        for (int32_t i = 0; i < done; ++i)
            if (block[i].UserID == UserID) {
                Found = block[i];
                return at + i;
            }
        at += done;
    }
}

}  // namespace

int64_t TMSGBASEJAM::GETLASTREAD(uint32_t UserID) {
    TBinFile f(MsgPath + ".jlr");
    if (!IORESET(f, sizeof(JAMLASTTYPE), fmRWDenyNone)) {
        LastError = static_cast<uint16_t>(IOCODE);
        return 0;
    }
    JAMLASTTYPE r{};
    const int64_t at = FindLastRead(f, UserID, r);
    LastError = static_cast<uint16_t>(f.Close());
    return at < 0 ? 0 : r.HighReadMsg;
}

uint16_t TMSGBASEJAM::SETLASTREAD(uint32_t UserID, const std::string& UserName, int64_t Value) {
    // A number read from files a pack has since replaced counts in the old
    // numbering: written into the new last-read file it would point past
    // or before the caller's place. The pack's own mapping of the old
    // pointer stays instead.
    if (HdrFile.IsOpen() && !FILESCURRENT()) {
        LastError = IO_ACCESSDENIED;
        return LastError;
    }
    // Held exclusively from the search to the write: two nodes adding
    // records at once would otherwise write at the same end of the file.
    TBinFile f(MsgPath + ".jlr");
    if (!IORESET(f, sizeof(JAMLASTTYPE), fmRWExclusive)) {
        bool created = false;
        if (IOCODE != IO_FILENOTFOUND || !IOOPENCREATE(f, sizeof(JAMLASTTYPE), fmRWExclusive, created)) {
            LastError = static_cast<uint16_t>(IOCODE);
            return LastError;
        }
    }
    JAMLASTTYPE r{};
    int64_t at = FindLastRead(f, UserID, r);
    if (at < 0) {
        r.UserCRC = JAMSTRCRC(UserName);
        r.UserID = UserID;
        at = f.FileSize();
    }
    r.LastReadMsg = r.HighReadMsg = static_cast<uint32_t>(Value);
    int32_t done = 0;
    int32_t code = f.Seek(at);
    if (code == IO_OK) code = f.BlockWrite(&r, 1, done);
    if (code == IO_OK && done != 1) code = IO_WRITESHORT;
    const int32_t closed = f.Close();
    LastError = static_cast<uint16_t>(code != IO_OK ? code : closed);
    return LastError;
}

// --- Opening from a base record ----------------------------------------------

uint8_t MBASEOPEN(TMSGBASEJAM*& Base, const RECMESSAGEBASE& MBase, const std::string& TempPath,
                  bool Create) {
    Base = TMSGBASEJAM::INIT();
    if (!Base) return IO_ACCESSDENIED;
    Base->SETMSGPATH(MBase.Path.str() + MBase.FileName.str());
    Base->SETTEMPFILE(TempPath + "msgbuf.tmp");
    uint8_t code = Base->OPENMSGBASE();
    // Only a base whose files are missing is new; one that is held, damaged
    // or unreadable keeps its counters and numbering.
    if (Create && code == IO_FILENOTFOUND && Base->CREATEBASE()) code = Base->OPENMSGBASE();
    if (code != 0) {
        Base->DONE();
        Base = nullptr;
    }
    return code;
}

uint8_t MBASEOPENCREATE(TMSGBASEJAM*& Base, const RECMESSAGEBASE& MBase,
                        const std::string& TempPath) {
    return MBASEOPEN(Base, MBase, TempPath, true);
}
