/*
 * Runs file transfers for protocol classes that supply the part steps. DRIVE prepares a direction,
 * repeats its step and cleans up a file left open. A sender goes through PREPAREREADING,
 * READPROTOCOLBLOCK for each block and FINISHREADING; a receiver through PREPAREWRITING,
 * WRITEPROTOCOLBLOCK and FINISHWRITING. Both directions use the one window in FileBuffer, placed
 * by BufferStart and BufferEnd, while FileOffset is moved by the protocol and not here. Results
 * are left in ProtocolStatus, which the next call may overwrite, so it has to be looked at
 * straight away.
 */
#include "filebase/M_PROT_BASE.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <ctime>

#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"

std::string PLAINRECEIVEDNAME(const std::string& Name) {
    // A sender's folder part, control characters and leading dashes are
    // dropped rather than the file refused; what is left must pass the rule.
    std::string plain;
    // Without a ':' find_last_of gives npos, and npos + 1 is 0, so the whole name is taken. The
    // unsigned cast keeps bytes above 127, which a signed char would make negative and drop.
    for (const char c : JUSTFILE(Name.substr(Name.find_last_of(':') + 1)))
        if (static_cast<unsigned char>(c) >= 32 && c != 127) plain += c;
    // A name made only of dashes gives npos here and is erased completely.
    plain.erase(0, plain.find_first_not_of('-'));
    return ISPLAINFILENAME(plain) ? plain : std::string();
}

std::size_t MAKEFILEINFO(uint8_t* Block, std::size_t Size, const std::string& Name, int32_t FileSize,
                         uint32_t UnixTime) {
    std::memset(Block, 0, Size);
    char tail[48];
    int n = std::snprintf(tail, sizeof tail, "%ld %lo", long(FileSize), static_cast<unsigned long>(UnixTime));
    std::string info = JUSTFILE(Name);
    info += '\0';
    info.append(tail, std::size_t(n));
    std::memcpy(Block, info.data(), std::min(info.size(), Size));
    // For "a.txt", 1000 bytes and time 8 the fields are "a.txt", a byte 0 and "1000 10", so the
    // result is 13. It is not limited to Size, even when the copy was cut.
    return info.size();
}

void READFILEINFO(const uint8_t* Block, std::size_t Length, std::size_t MaxName, std::string& Name,
                  int32_t& Size) {
    std::size_t n = 0;
    while (n < MaxName && n < Length && Block[n] != 0) ++n;
    Name.assign(reinterpret_cast<const char*>(Block), n);
    std::size_t i = n + 1;
    int64_t size = 0;
    bool digits = false;
    // Stopping once size passes INT32_MAX keeps the 64-bit sum from overflowing, however many
    // digits are sent.
    while (i < Length && Block[i] >= '0' && Block[i] <= '9' && size <= INT32_MAX) {
        size = size * 10 + (Block[i++] - '0');
        digits = true;
    }
    // The number must end at a byte 0, a blank or the end of the block: "123x" gives 0, and so
    // does 2147483648, which is one too large.
    if (!digits || size > INT32_MAX || (i < Length && Block[i] != 0 && Block[i] != ' ')) size = 0;
    Size = int32_t(size);
}

void NOSTATUS(ABSTRACTPROTOCOL&, bool, bool) {}
void NOLOGFILE(ABSTRACTPROTOCOL&, LOGFILETYPE) {}
bool NOACCEPTFILE(ABSTRACTPROTOCOL&) { return true; }

// FileListIndex is left on the separator behind the name returned, and the next call steps over
// it. With "A;B" the calls give "A" (index 1), "B" (index 3) and then false with status Ok, which
// is the normal end. BadFileList means that no ';' or byte 0 was found within reach.
bool NEXTFILELIST(ABSTRACTPROTOCOL& P, std::string& Name) {
    P.ProtocolStatus = ps::Ok;
    Name.clear();
    if (P.FileList == nullptr || P.FileListIndex >= P.FileListSize || P.FileList[P.FileListIndex] == 0)
        return false;
    if (P.FileListIndex != 0) ++P.FileListIndex;
    uint32_t last = std::min<uint32_t>(uint32_t(P.FileListIndex) + 256, 65535);
    last = std::min<uint32_t>(last, uint32_t(P.FileListSize) - 1);
    for (uint32_t i = P.FileListIndex; i <= last; ++i) {
        uint8_t c = P.FileList[i];
        if (c == ';' || c == 0) {
            Name.assign(reinterpret_cast<const char*>(P.FileList + P.FileListIndex), i - P.FileListIndex);
            P.FileListIndex = uint16_t(i);
            return true;
        }
    }
    P.ProtocolStatus = ps::BadFileList;
    return false;
}

// ASocket must not be null. Connected is set because DRIVE stops repeating steps once it is false,
// and the window code relies on FileBuffer having its full size from here on.
ABSTRACTPROTOCOL::ABSTRACTPROTOCOL(TSocketBase* ASocket) : Socket(ASocket) {
    Socket->Connected = true;
    FileBuffer.assign(PROTOCOLBUFSIZE, 0);
}

ABSTRACTPROTOCOL::~ABSTRACTPROTOCOL() = default;

// ---------------------------------------------------------------- file list

void ABSTRACTPROTOCOL::MAKEFILELIST(uint8_t*& List, uint16_t Size) {
    // The list starts as zeros, which makes it empty. It belongs to the caller until
    // DISPOSEFILELIST, and is not used for sending until SETFILELIST attaches it.
    List = new uint8_t[Size]();
    FileListSize = Size;
    ProtocolStatus = ps::Ok;
}

void ABSTRACTPROTOCOL::DISPOSEFILELIST(uint8_t*& List, uint16_t) {
    // Detaching the list first keeps NEXTFILELIST from reading freed memory; it takes a null list
    // as the end.
    if (FileList == List) FileList = nullptr;
    delete[] List;
    List = nullptr;
}

void ABSTRACTPROTOCOL::SETFILELIST(uint8_t* List) { FileList = List; }

void ABSTRACTPROTOCOL::ADDFILETOLIST(uint8_t* List, const std::string& Name) {
    ProtocolStatus = ps::Ok;
    // A ';' inside a name would come back from NEXTFILELIST as two names.
    if (Name.find(';') != std::string::npos || Name.find('\0') != std::string::npos) {
        ProtocolStatus = ps::BadFileList;
        return;
    }
    std::string name = Name.substr(0, 255);
    int32_t i = 0;
    while (i < int32_t(FileListSize) - 1 && List[i] != 0) ++i;
    // No byte 0 before the last position means the list is not properly ended, so nothing is
    // appended.
    if (i >= int32_t(FileListSize) - 1) {
        ProtocolStatus = ps::BadFileList;
        return;
    }
    // Leaves room for a separator and the closing 0. A list of 10 bytes takes a first name of 8
    // characters, as 0 + 8 + 1 < 10, but not one of 9.
    if (i + int32_t(name.size()) + 1 >= int32_t(FileListSize)) {
        ProtocolStatus = ps::ListFull;
        return;
    }
    if (i > 0) List[i++] = ';';
    std::memcpy(List + i, name.data(), name.size());
    List[i + int32_t(name.size())] = 0;
}

void ABSTRACTPROTOCOL::SETDESTINATIONDIRECTORY(const std::string& Dir) { DestDir = Dir; }

void ABSTRACTPROTOCOL::SETRECEIVEFILENAME(const std::string& Name) {
    // A name with a folder part is used as it is; a plain one is joined to DestDir at once, so the
    // destination directory has to be set before this call.
    bool plain = Name.find_first_of("/\\") == std::string::npos;
    PathName = plain ? DESTPATH(Name) : Name;
}

std::string ABSTRACTPROTOCOL::DESTPATH(const std::string& Name) const {
    if (DestDir.empty()) return Name;
    std::string path = DestDir;
    if (path.back() != '/') path += '/';
    return path + Name;
}

uint32_t ABSTRACTPROTOCOL::FILEUNIXTIME() const { return DATEDOS2UNIX(uint32_t(FileDate)); }

void ABSTRACTPROTOCOL::SETLOGFILEPROC(TLogFileProc Proc) { LogFileProc = std::move(Proc); }

// ---------------------------------------------------------------- status

void ABSTRACTPROTOCOL::RESETSTATUS() {
    BytesTransferred = 0;
    BlockErrors = 0;
    BlockNum = 0;
    TotalErrors = 0;
    // While a status display is open, the size and remaining count of the current file are kept.
    if (StatusDepth == 0) {
        FileSize = 0;
        BytesRemaining = 0;
    }
}

void ABSTRACTPROTOCOL::SHOWFIRSTSTATUS() {
    // Calls may nest, and only the outermost pair reports Starting and Ending. Two nested pairs
    // give Starting, two plain updates, then Ending.
    CALLUSERSTATUS(StatusDepth == 0, false);
    ++StatusDepth;
}

void ABSTRACTPROTOCOL::SHOWLASTSTATUS() {
    if (StatusDepth == 0) return;
    --StatusDepth;
    CALLUSERSTATUS(false, StatusDepth == 0);
}

void ABSTRACTPROTOCOL::CALLUSERSTATUS(bool Starting, bool Ending) {
    uint16_t saved = ProtocolStatus;
    if (ProtocolStatus == 9938) ProtocolStatus = 0;
    StatusProc(*this, Starting, Ending);
    // Restoring the status also drops whatever the callback wrote to ProtocolStatus.
    ProtocolStatus = saved;
}

bool ABSTRACTPROTOCOL::HANDLEABORT() { return AbortProc && AbortProc(); }

void ABSTRACTPROTOCOL::PERIODICSTATUS() {
    if (ForceStatus || TIMERUP(StatusTimer)) {
        CALLUSERSTATUS(false, false);
        StatusTimer = TIMERSET(StatusInterval);
        ForceStatus = false;
    }
}

bool ABSTRACTPROTOCOL::WAITFORCHAR(int32_t Hundredths) {
    int32_t left = uint16_t(std::max<int32_t>(Hundredths, 0) * 10);
    // With nothing to ask about an abort, a single wait is enough.
    if (!AbortProc) return Socket->DATAWAITING(uint16_t(left));
    constexpr int32_t Slice = 200;
    for (;;) {
        // 50 hundredths become slices of 200, 200 and 100 ms. Input is tested before the abort,
        // and a wait of 0 still looks once.
        int32_t ms = std::min(left, Slice);
        if (Socket->DATAWAITING(uint16_t(ms))) return true;
        left -= ms;
        if (left <= 0 || !Socket->Connected || HANDLEABORT()) return false;
    }
}

// ---------------------------------------------------------------- drive loop

void ABSTRACTPROTOCOL::PREPARETRANSMITPART() {
    FileListIndex = 0;
    ProtocolStatus = ps::Ok;
}

void ABSTRACTPROTOCOL::PREPARERECEIVEPART() { ProtocolStatus = ps::Ok; }

void ABSTRACTPROTOCOL::PROTOCOLTRANSMIT() { DRIVE(true); }

void ABSTRACTPROTOCOL::PROTOCOLRECEIVE() { DRIVE(false); }

void ABSTRACTPROTOCOL::DRIVE(bool Transmit) {
    if (Transmit) PREPARETRANSMITPART();
    else PREPARERECEIVEPART();
    // A prepare step refuses the transfer by leaving a status other than Ok; no part step runs
    // then.
    if (ProtocolStatus != ps::Ok) return;
    PROTOCOLSTATETYPE st;
    do {
        st = Transmit ? PROTOCOLTRANSMITPART() : PROTOCOLRECEIVEPART();
        if (!HoldOutput) Socket->BUFFLUSH();
        // The hold counts for one step only, so a step that wants it must set it again.
        HoldOutput = false;
    } while (st != psFinished && Socket->Connected && !HANDLEABORT());
    // The line dropped (or the caller hung up): the steps see it and run their failure states,
    // which close and log the file in progress; none of them waits on a
    // dead line for long, and a bounded count keeps this from spinning.
    for (int i = 0; st != psFinished && i < 64; ++i) st = Transmit ? PROTOCOLTRANSMITPART() : PROTOCOLRECEIVEPART();
    if (!FileOpen) return;
    // A file still open means the transfer did not complete, so Ok must not be reported. The
    // status is saved because FINISHWRITING may replace it with a write error, and logging comes
    // last so that the callback sees the file closed and the first cause.
    if (ProtocolStatus == ps::Ok) ProtocolStatus = ps::Timeout;
    uint16_t status = ProtocolStatus;
    if (Transmit) FINISHREADING();
    else FINISHWRITING();
    ProtocolStatus = status;
    LOGFILE(Transmit ? lfTransmitFail : lfReceiveFail);
}

// ---------------------------------------------------------------- reading

namespace {
int32_t fileDateDos(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return 0;
    std::tm tm{};
    time_t t = st.st_mtime;
    localtime_r(&t, &tm);
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. The fields are
    // in local time.
    DATETIME dt{uint16_t(tm.tm_year + 1900), uint16_t(tm.tm_mon + 1), uint16_t(tm.tm_mday),
                uint16_t(tm.tm_hour), uint16_t(tm.tm_min), uint16_t(tm.tm_sec)};
    return int32_t(DATEDT2DOS(dt));
}
}  // namespace

void ABSTRACTPROTOCOL::PREPAREREADING() {
    ProtocolStatus = ps::Ok;
    // A file already open is carried on with, its window and counters untouched.
    if (FileOpen) return;
    if (PathName.empty()) {
        ProtocolStatus = ps::NoFileName;
        return;
    }
    SavedFileMode = FileMode;
    // Read access is enough to send a file, and works on read-only files.
    FileMode = fmReadDenyNone;
    WorkFile.Assign(PathName);
    int32_t rc = WorkFile.Reset(1);
    // FileMode is shared by all opens, so it is put back before the result is tested, and a failed
    // open does not leave it changed.
    FileMode = SavedFileMode;
    if (rc != IO_OK) {
        ProtocolStatus = uint16_t(rc);
        return;
    }
    FileSize = int32_t(std::min<int64_t>(WorkFile.FileSizeBytes(), INT32_MAX));
    BytesRemaining = FileSize;
    BytesTransferred = 0;
    CALLUSERSTATUS(false, false);
    FileDate = fileDateDos(WorkFile.Handle());
    // An empty window makes the first block read load data. FileOffset is not reset here, so the
    // protocol has to set it.
    BufferStart = 0;
    BufferEnd = 0;
    LastPosition = 0;
    EndInWindow = false;
    FileOpen = true;
}

// Copies Length bytes from FileOffset and returns true at the end of the data or on an error;
// ProtocolStatus tells which. Length must not exceed PROTOCOLBUFSIZE. Setting BufferEnd to
// FileOffset, after a jump ahead or back, empties the window and forces a reload.
bool ABSTRACTPROTOCOL::READPROTOCOLBLOCK(uint8_t* Block, uint16_t& Length) {
    ProtocolStatus = ps::Ok;
    if (FileOffset > BufferEnd) BufferEnd = FileOffset;
    if (FileOffset < LastPosition) BufferEnd = FileOffset;
    // A moved-back offset may lie before the window: nothing of it is kept.
    if (FileOffset < BufferStart) BufferEnd = FileOffset;
    if (FileOffset + Length > BufferEnd) {
        // The unread tail moves to the front and only the rest is read. With a window of 0 to
        // 32768, offset 32000 and length 1024, 768 bytes are kept, 32000 are read from 32768 on,
        // and the window becomes 32000 to 64768.
        int32_t keep = std::max<int32_t>(0, BufferEnd - FileOffset);
        if (keep > 0)
            std::memmove(FileBuffer.data(), FileBuffer.data() + (FileOffset - BufferStart), size_t(keep));
        int32_t want = PROTOCOLBUFSIZE - keep;
        int32_t got = 0;
        int32_t rc = WorkFile.Seek(BufferEnd);
        if (rc == IO_OK) rc = WorkFile.BlockRead(FileBuffer.data() + keep, want, got);
        if (rc != IO_OK) {
            ProtocolStatus = uint16_t(rc);
            Length = 0;
            return true;
        }
        BufferStart = FileOffset;
        BufferEnd = FileOffset + PROTOCOLBUFSIZE;
        if (got < want) {
            EndOfData = BufferStart + keep + got;
            std::memset(FileBuffer.data() + keep + got, BLOCKFILLCHAR, size_t(want - got));
            EndInWindow = true;
        } else {
            EndInWindow = false;
        }
    }
    std::memcpy(Block, FileBuffer.data() + (FileOffset - BufferStart), Length);
    LastPosition = FileOffset;
    if (EndInWindow && FileOffset + Length >= EndOfData) {
        // In a file of 1000 bytes the block of 128 at 896 returns Length 104, its last 24 bytes
        // being fill characters. A file of exactly 32768 bytes fills the window without a short
        // read, so its end shows only on the next call, with Length 0.
        Length = uint16_t(std::max<int32_t>(0, EndOfData - FileOffset));
        return true;
    }
    return false;
}

void ABSTRACTPROTOCOL::FINISHREADING() {
    if (WorkFile.IsOpen()) WorkFile.Close();
    FileOpen = false;
}

// ---------------------------------------------------------------- writing

namespace {
// The name with the first character of its file name part replaced by '$'.
std::string dollarName(const std::string& Path) {
    std::size_t slash = Path.find_last_of('/');
    std::size_t at = slash == std::string::npos ? 0 : slash + 1;
    std::string out = Path;
    // "/in/readme.txt" becomes "/in/$eadme.txt"; a path ending in '/' comes back unchanged.
    if (at < out.size()) out[at] = '$';
    return out;
}

// 0 when the file can be opened, else the open's error code.
int32_t probeFile(const std::string& Path) {
    TBinFile probe(Path);
    uint8_t saved = FileMode;
    FileMode = fmReadDenyNone;
    int32_t rc = probe.Reset(1);
    FileMode = saved;
    return rc;
}
}  // namespace

void ABSTRACTPROTOCOL::PREPAREWRITING() {
    ProtocolStatus = ps::Ok;
    int32_t rc = probeFile(PathName);
    bool exists = rc == IO_OK;
    if (exists && OverwriteMode == 0) {
        ProtocolStatus = ps::FileExists;
        return;
    }
    // Other errors mean that the path cannot be used, so they are passed on and nothing is
    // created.
    if (!exists && rc != IO_FILENOTFOUND && rc != 110) {
        ProtocolStatus = uint16_t(rc);
        return;
    }
    if (exists) {
        // Received under the '$' name; a file of that name is never replaced.
        std::string alt = dollarName(PathName);
        // Anything but "not found" refuses the file, even an error that leaves open whether the
        // name is taken.
        if (probeFile(alt) != IO_FILENOTFOUND) {
            ProtocolStatus = ps::FileExists;
            return;
        }
        PathName = alt;
        // This status lasts only for the callback below, which can also see the new PathName; it
        // is Ok again afterwards.
        ProtocolStatus = ps::RenamedExisting;
    }
    CALLUSERSTATUS(false, false);
    ProtocolStatus = ps::Ok;
    SavedFileMode = FileMode;
    FileMode = fmRWDenyNone;
    WorkFile.Assign(PathName);
    rc = WorkFile.Rewrite(1);
    FileMode = SavedFileMode;
    if (rc != IO_OK) {
        ProtocolStatus = uint16_t(rc);
        return;
    }
    BufferStart = 0;
    LastPosition = 0;
    BufferEnd = PROTOCOLBUFSIZE;
    FileOpen = true;
}

namespace {
// Writes the window's first Count bytes at the file's position: 0, the I/O
// error, or 101 for a short write.
uint16_t flushWindow(TBinFile& F, const uint8_t* Buf, int32_t Count) {
    if (Count <= 0) return 0;
    int32_t done = 0;
    int32_t rc = F.BlockWrite(Buf, Count, done);
    if (rc != IO_OK) return uint16_t(rc);
    return done < Count ? ps::ShortWrite : 0;
}
}  // namespace

// True means failure here, never the end of the data. The caller moves FileOffset on after each
// block and keeps Length within PROTOCOLBUFSIZE.
bool ABSTRACTPROTOCOL::WRITEPROTOCOLBLOCK(const uint8_t* Block, uint16_t Length) {
    ProtocolStatus = ps::Ok;
    if (!FileOpen) {
        ProtocolStatus = ps::NotOpen;
        return true;
    }
    if (FileOffset + Length > BufferEnd) {
        // Only the bytes up to FileOffset are written, in sequence and without a seek. With blocks
        // of 1024, 32 fill the window, and the 33rd writes out 32768 bytes and starts a new window
        // at 32768.
        ProtocolStatus = flushWindow(WorkFile, FileBuffer.data(), FileOffset - BufferStart);
        if (ProtocolStatus != ps::Ok) return true;
        BufferStart = FileOffset;
        BufferEnd = FileOffset + PROTOCOLBUFSIZE;
        LastPosition = FileOffset;
    }
    std::memcpy(FileBuffer.data() + (FileOffset - BufferStart), Block, Length);
    LastPosition += Length;
    return false;
}

void ABSTRACTPROTOCOL::FINISHWRITING() {
    if (!FileOpen) return;
    // The last part of the file is still in the window, so it has to be written before the size is
    // taken and the file closed. A good write leaves ProtocolStatus as it was.
    uint16_t rc = flushWindow(WorkFile, FileBuffer.data(), FileOffset - BufferStart);
    if (rc != 0) ProtocolStatus = rc;
    FileSize = int32_t(std::min<int64_t>(WorkFile.FileSizeBytes(), INT32_MAX));
    WorkFile.Close();
    FileOpen = false;
}
