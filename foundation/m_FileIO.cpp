#include "foundation/m_FileIO.h"

#include "foundation/m_DateTime.h"
#include "foundation/m_Strings.h"

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

int32_t IOCODE = 0;
uint8_t FileMode = fmRWDenyNone;

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && STRUPPER(a) == STRUPPER(b);
}

// Access flags and lock kind of a sharing mode byte.
int AccessFlags(uint8_t mode)
{
    switch (mode & 3) {
    case 0: return O_RDONLY;
    case 1: return O_WRONLY;
    default: return O_RDWR;
    }
}

int LockKind(uint8_t mode)
{
    switch (mode >> 4) {
    case 1: case 2: case 3: return LOCK_EX;   // exclusive, deny write, deny read
    default: return LOCK_SH;                  // compatible, deny nothing
    }
}

// Repeat an operation while it answers "access denied", leaving its code in
// IOCODE; every refused attempt is followed by the pause, the last included.
template <class Op>
bool RetryLoop(Op op)
{
    IOCODE = IO_ACCESSDENIED;
    uint16_t tries = 0;
    while (tries < IORetryCount && IOCODE == IO_ACCESSDENIED) {
        IOCODE = op();
        ++tries;
        if (IOCODE == IO_ACCESSDENIED) WAITMS(IORetryWaitMs);
    }
    return IOCODE == IO_OK;
}

}  // namespace

int64_t ReadFully(int fd, char* buf, int64_t len, int& err)
{
    int64_t got = 0;
    err = 0;
    while (got < len) {
        ssize_t n = ::read(fd, buf + got, static_cast<size_t>(len - got));
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (n == 0) break;
        got += n;
    }
    return got;
}

namespace {

struct TFaultPlan {
    TIOFault Kind = TIOFault::None;
    int64_t Left = 0;
    bool Fired = false;
    bool FromEnv = false;
};

TFaultPlan& FaultPlan()
{
    static TFaultPlan plan = [] {
        TFaultPlan p;
#ifdef KELVOX_IO_FAULTS
        if (const char* spec = std::getenv("KELVOX_IO_FAULT")) {
            const std::string s(spec);
            const auto colon = s.find(':');
            const std::string kind = s.substr(0, colon);
            const int64_t n = colon == std::string::npos ? 0 : std::atoll(s.c_str() + colon + 1);
            p.Kind = kind == "write" ? TIOFault::Write : kind == "sync" ? TIOFault::Sync
                   : kind == "rename" ? TIOFault::Rename : TIOFault::None;
            p.Left = n;
            p.FromEnv = true;
            if (n <= 0) p.Kind = TIOFault::None;
        }
#endif
        return p;
    }();
    return plan;
}

}  // namespace

void IOFAULTARM(TIOFault Kind, int64_t N)
{
    TFaultPlan& p = FaultPlan();
    p.Kind = N > 0 ? Kind : TIOFault::None;
    p.Left = N;
    p.Fired = false;
    p.FromEnv = false;
}

bool IOFAULTFIRED() { return FaultPlan().Fired; }

bool IOFAULTHIT(TIOFault Kind)
{
    TFaultPlan& p = FaultPlan();
    if (p.Kind == TIOFault::None || p.Kind != Kind || --p.Left > 0) return false;
    p.Kind = TIOFault::None;
    p.Fired = true;
#ifdef KELVOX_IO_FAULTS
    if (const char* log = p.FromEnv ? std::getenv("KELVOX_IO_FAULT_LOG") : nullptr) {
        int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const std::string line = std::string(std::getenv("KELVOX_IO_FAULT")) + "\n";
            [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());
            ::close(fd);
        }
    }
#endif
    errno = Kind == TIOFault::Sync ? EIO : ENOSPC;
    return true;
}

int SYNCFILE(int Fd)
{
    if (IOFAULTHIT(TIOFault::Sync)) return -1;
    return ::fsync(Fd);
}

int RENAMEFILE(const std::string& OldName, const std::string& NewName)
{
    if (IOFAULTHIT(TIOFault::Rename)) return -1;
    return ::rename(OldName.c_str(), NewName.c_str());
}

int64_t WriteFully(int fd, const char* buf, int64_t len, int& err)
{
    int64_t put = 0;
    err = 0;
    if (len > 0 && IOFAULTHIT(TIOFault::Write)) {
        err = errno;
        return 0;
    }
    while (put < len) {
        ssize_t n = ::write(fd, buf + put, static_cast<size_t>(len - put));
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (n == 0) break;
        put += n;
    }
    return put;
}

bool WRITEALL(int Fd, const std::string& Data)
{
    int err = 0;
    return WriteFully(Fd, Data.data(), static_cast<int64_t>(Data.size()), err) ==
           static_cast<int64_t>(Data.size());
}

int32_t IOCODEFROMERRNO(int Err)
{
    switch (Err) {
    case 0: return IO_OK;
    case ENOENT: return IO_FILENOTFOUND;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return IO_PATHNOTFOUND;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EWOULDBLOCK: case EISDIR: case EROFS:
    case ETXTBSY: return IO_ACCESSDENIED;
    case EBADF: return 6;
    case ENOSPC: case EDQUOT: case EFBIG: return IO_WRITESHORT;
    // EIO shares its number with "access denied" and must not be retried.
    case EIO: return 30;
    default: return Err;
    }
}

std::string IOCODETEXT(int32_t Code)
{
    switch (Code) {
    case IO_OK: return "No error";
    case IO_FILENOTFOUND: return "File not found";
    case IO_PATHNOTFOUND: return "Path not found";
    case IO_ACCESSDENIED: return "Access denied";
    case IO_WRITESHORT: return "Disk full";
    default: return "Error " + std::to_string(Code);
    }
}

// ---------------------------------------------------------------------------
// TBinFile

TBinFile::~TBinFile() { Close(); }

TBinFile::TBinFile(TBinFile&& other) noexcept
    : Name(std::move(other.Name)), RecSize(other.RecSize), CreatePerm(other.CreatePerm),
      LastBytes(other.LastBytes), Fd(other.Fd)
{
    other.Fd = -1;
}

TBinFile& TBinFile::operator=(TBinFile&& other) noexcept
{
    if (this != &other) {
        Close();
        Name = std::move(other.Name);
        RecSize = other.RecSize;
        CreatePerm = other.CreatePerm;
        LastBytes = other.LastBytes;
        Fd = other.Fd;
        other.Fd = -1;
    }
    return *this;
}

TFileHold::TFileHold(const std::string& Name, int Flags, bool Shared, uint16_t Tries, uint16_t WaitMs)
{
    for (uint16_t n = 0; n < Tries; ++n) {
        if (Fd < 0) {
            do Fd = ::open(Name.c_str(), Flags | O_CLOEXEC, FilePermShared);
            while (Fd < 0 && errno == EINTR);
            if (Fd < 0) return;
        }
        int rc;
        while ((rc = ::flock(Fd, (Shared ? LOCK_SH : LOCK_EX) | LOCK_NB)) != 0 && errno == EINTR) {}
        if (rc == 0) {
            struct stat held{}, named{};
            if (::fstat(Fd, &held) == 0 && ::stat(Name.c_str(), &named) == 0 &&
                held.st_ino == named.st_ino && held.st_dev == named.st_dev)
                return;
            // Replaced meanwhile: the new file is tried at once.
            ::close(Fd);
            Fd = -1;
            continue;
        }
        if (errno != EWOULDBLOCK) break;
        if (n + 1 < Tries) WAITMS(WaitMs);
    }
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
}

TFileHold::~TFileHold()
{
    if (Fd >= 0) ::close(Fd);
}

bool TFileHold::READALL(std::string& Out) const
{
    Out.clear();
    char buf[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(Fd, buf, sizeof buf, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        Out.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
}

int32_t TBinFile::OpenWith(int flags, uint8_t mode, bool truncate)
{
    Close();
    if (Name.empty()) return IO_FILENOTFOUND;
    int fd = ::open(Name.c_str(), flags | O_CLOEXEC, CreatePerm);
    if (fd < 0) return IOCODEFROMERRNO(errno);
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return IO_ACCESSDENIED;
    }
    int rc;
    while ((rc = ::flock(fd, LockKind(mode) | LOCK_NB)) != 0 && errno == EINTR) {}
    if (rc != 0) {
        int err = errno;
        ::close(fd);
        return IOCODEFROMERRNO(err);
    }
    // Emptied only once the lock is held, so a file another process has
    // open exclusively is never cut under it.
    if (truncate && ::ftruncate(fd, 0) != 0) {
        int err = errno;
        ::close(fd);
        return IOCODEFROMERRNO(err);
    }
    Fd = fd;
    return IO_OK;
}

int32_t TBinFile::Reset(uint16_t recSize)
{
    RecSize = recSize ? recSize : 1;
    return OpenWith(AccessFlags(FileMode), FileMode, false);
}

int32_t TBinFile::Rewrite(uint16_t recSize)
{
    RecSize = recSize ? recSize : 1;
    return OpenWith(O_RDWR | O_CREAT, FileMode, true);
}

int32_t TBinFile::OpenCreate(uint16_t recSize, bool& created)
{
    RecSize = recSize ? recSize : 1;
    created = false;
    int32_t rc = OpenWith(O_RDWR | O_CREAT | O_EXCL, FileMode, false);
    if (rc == IO_OK) {
        created = true;
        return rc;
    }
    if (rc != EEXIST) return rc;
    return OpenWith(O_RDWR, FileMode, false);
}

int32_t TBinFile::Close()
{
    if (Fd < 0) return IO_OK;
    int rc = ::close(Fd);
    int err = errno;
    Fd = -1;
    // Linux releases the descriptor even when close reports EINTR.
    if (rc != 0 && err != EINTR) return IOCODEFROMERRNO(err);
    return IO_OK;
}

int32_t TBinFile::Seek(int64_t recNum)
{
    if (Fd < 0) return IO_NOTOPEN;
    if (recNum < 0) return IOCODEFROMERRNO(EINVAL);
    if (::lseek(Fd, static_cast<off_t>(recNum) * RecSize, SEEK_SET) < 0)
        return IOCODEFROMERRNO(errno);
    return IO_OK;
}

int64_t TBinFile::FilePos() const
{
    if (Fd < 0) return -1;
    off_t at = ::lseek(Fd, 0, SEEK_CUR);
    return at < 0 ? -1 : at / RecSize;
}

int64_t TBinFile::FileSizeBytes() const
{
    if (Fd < 0) return -1;
    struct stat st;
    if (::fstat(Fd, &st) != 0) return -1;
    return st.st_size;
}

int64_t TBinFile::FileSize() const
{
    int64_t bytes = FileSizeBytes();
    return bytes < 0 ? -1 : bytes / RecSize;
}

bool TBinFile::Eof() const
{
    if (Fd < 0) return true;
    off_t at = ::lseek(Fd, 0, SEEK_CUR);
    return at < 0 || at >= FileSizeBytes();
}

int32_t TBinFile::Truncate()
{
    if (Fd < 0) return IO_NOTOPEN;
    off_t at = ::lseek(Fd, 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(Fd, at) != 0) return IOCODEFROMERRNO(errno);
    return IO_OK;
}

int32_t TBinFile::BlockRead(void* buf, int32_t count, int32_t& done)
{
    done = 0;
    LastBytes = 0;
    if (Fd < 0) return IO_NOTOPEN;
    if (count <= 0) return IO_OK;
    int err;
    LastBytes = ReadFully(Fd, static_cast<char*>(buf), static_cast<int64_t>(count) * RecSize, err);
    done = static_cast<int32_t>(LastBytes / RecSize);
    return err ? IOCODEFROMERRNO(err) : IO_OK;
}

int32_t TBinFile::BlockWrite(const void* buf, int32_t count, int32_t& done)
{
    done = 0;
    if (Fd < 0) return IO_NOTOPEN;
    if (count <= 0) return IO_OK;
    int err;
    int64_t want = static_cast<int64_t>(count) * RecSize;
    int64_t put = WriteFully(Fd, static_cast<const char*>(buf), want, err);
    done = static_cast<int32_t>(put / RecSize);
    if (err) return IOCODEFROMERRNO(err);
    return put == want ? IO_OK : IO_WRITESHORT;
}

// ---------------------------------------------------------------------------
// Retrying wrappers

bool IORESET(TBinFile& F, uint16_t RecSize, uint8_t Mode)
{
    return RetryLoop([&] {
        uint8_t saved = FileMode;
        FileMode = Mode;
        int32_t rc = F.Reset(RecSize);
        FileMode = saved;
        return rc;
    });
}

bool IOREWRITE(TBinFile& F, uint16_t RecSize, uint8_t Mode)
{
    return RetryLoop([&] {
        uint8_t saved = FileMode;
        FileMode = Mode;
        int32_t rc = F.Rewrite(RecSize);
        FileMode = saved;
        return rc;
    });
}

bool IOOPENCREATE(TBinFile& F, uint16_t RecSize, uint8_t Mode, bool& Created)
{
    return RetryLoop([&] {
        uint8_t saved = FileMode;
        FileMode = Mode;
        int32_t rc = F.OpenCreate(RecSize, Created);
        FileMode = saved;
        return rc;
    });
}

bool IOSEEK(TBinFile& F, int64_t RecNum)
{
    return RetryLoop([&] { return F.Seek(RecNum); });
}

bool IOREAD(TBinFile& F, void* Rec)
{
    return RetryLoop([&] {
        int32_t done;
        int32_t rc = F.BlockRead(Rec, 1, done);
        if (rc == IO_OK && done != 1) rc = IO_READPASTEND;
        return rc;
    });
}

bool IOWRITE(TBinFile& F, const void* Rec)
{
    return RetryLoop([&] {
        int32_t done;
        int32_t rc = F.BlockWrite(Rec, 1, done);
        if (rc == IO_OK && done != 1) rc = IO_WRITESHORT;
        return rc;
    });
}

bool IOBLOCKREAD(TBinFile& F, void* Buf, int32_t Count, int32_t& Read)
{
    return RetryLoop([&] { return F.BlockRead(Buf, Count, Read); });
}

bool IOBLOCKWRITE(TBinFile& F, const void* Buf, int32_t Count, int32_t& Written)
{
    return RetryLoop([&] { return F.BlockWrite(Buf, Count, Written); });
}

// ---------------------------------------------------------------------------
// Typed-file record shifting

namespace {

// Copy one record between byte offsets; false when either side fails.
bool MoveRecord(int fd, std::vector<char>& rec, off_t from, off_t to, int32_t& firstErr)
{
    ssize_t n = ::pread(fd, rec.data(), rec.size(), from);
    if (n != static_cast<ssize_t>(rec.size())) {
        if (!firstErr) firstErr = n < 0 ? IOCODEFROMERRNO(errno) : IO_READPASTEND;
        return false;
    }
    n = IOFAULTHIT(TIOFault::Write) ? -1 : ::pwrite(fd, rec.data(), rec.size(), to);
    if (n != static_cast<ssize_t>(rec.size())) {
        if (!firstErr) firstErr = n < 0 ? IOCODEFROMERRNO(errno) : IO_WRITESHORT;
        return false;
    }
    return true;
}

}  // namespace

void ADDRECORD(TBinFile& F, int32_t Position, uint16_t RecSize)
{
    if (!F.IsOpen() || RecSize == 0) return;
    int64_t count = F.FileSizeBytes() / RecSize;
    if (Position < 1 || Position > count + 1) return;
    std::vector<char> rec(RecSize);
    int32_t err = 0;
    for (int64_t i = count - 1; i >= Position - 1 && !err; --i)
        MoveRecord(F.Handle(), rec, i * RecSize, (i + 1) * RecSize, err);
    if (::lseek(F.Handle(), static_cast<off_t>(Position - 1) * RecSize, SEEK_SET) < 0 && !err)
        err = IOCODEFROMERRNO(errno);
    IOCODE = err;
}

void KILLRECORD(TBinFile& F, int32_t Position, uint16_t RecSize)
{
    if (!F.IsOpen() || RecSize == 0) return;
    int64_t count = F.FileSizeBytes() / RecSize;
    if (Position < 1 || Position > count) return;
    std::vector<char> rec(RecSize);
    int32_t err = 0;
    for (int64_t i = Position; i < count && !err; ++i)
        MoveRecord(F.Handle(), rec, i * RecSize, (i - 1) * RecSize, err);
    // A failed shift must not be followed by cutting off the last record.
    if (!err) {
        off_t end = static_cast<off_t>(count - 1) * RecSize;
        if (::ftruncate(F.Handle(), end) != 0 || ::lseek(F.Handle(), end, SEEK_SET) < 0)
            err = IOCODEFROMERRNO(errno);
    }
    IOCODE = err;
}

// ---------------------------------------------------------------------------
// TFileBuffer

TFileBuffer::TFileBuffer(int32_t BufSize_) : BufSize(BufSize_ < 1 ? 1 : BufSize_) {}

TFileBuffer::~TFileBuffer()
{
    if (IsOpen) CLOSESTREAM();
}

void TFileBuffer::CloseFile()
{
    InFile.Close();
    Buffer.reset();
    IsOpen = false;
    BufDirty = false;
    BufRead = 0;
    BufPos = 0;
    BufStart = BufEnd = 0;
}

bool TFileBuffer::OPENSTREAM(const std::string& Name, int32_t RecSize_, uint8_t OpenMode,
                             uint8_t ShareMode, int64_t StartOffset)
{
    if (IsOpen) CLOSESTREAM();
    RecSize = RecSize_ < 1 ? 1 : RecSize_;
    WasCreated = false;
    WriteError = 0;
    BufEOF = false;
    InFile.Assign(Name);
    InFile.CreatePerm = CreatePerm;

    switch (OpenMode) {
    case 1:
        if (!IORESET(InFile, 1, ShareMode)) return false;
        break;
    case 2:
    case 3:
        if (!IORESET(InFile, 1, ShareMode)) {
            // A file that is there but cannot be opened must not be created anew.
            if (IOCODE != IO_FILENOTFOUND) return false;
            // Two processes may both find it missing: the create must not
            // empty what the other has already written.
            bool made = false;
            if (!IOOPENCREATE(InFile, 1, ShareMode, made)) return false;
            WasCreated = made;
        }
        break;
    case 4:
        if (!IOREWRITE(InFile, 1, ShareMode)) return false;
        WasCreated = true;
        break;
    default:
        IOCODE = 1;   // invalid function
        return false;
    }

    if ((OpenMode == 3 && !IOSEEK(InFile, InFile.FileSizeBytes())) ||
        (StartOffset != 0 && !IOSEEK(InFile, StartOffset))) {
        int32_t code = IOCODE;
        CloseFile();
        IOCODE = code;
        return false;
    }

    Buffer.reset(new char[static_cast<size_t>(BufSize)]());
    FILLBUFFER();
    if (IOCODE != IO_OK) {
        int32_t code = IOCODE;
        CloseFile();
        IOCODE = code;
        return false;
    }
    BufDirty = false;
    IsOpen = true;
    return true;
}

bool TFileBuffer::CLOSESTREAM()
{
    if (!IsOpen) return true;
    if (BufDirty) FLUSHBUFFER();
    int32_t closeCode = InFile.Close();
    // A failed write-back outranks a clean close: the data did not arrive.
    IOCODE = WriteError ? WriteError : closeCode;
    CloseFile();
    return IOCODE == IO_OK;
}

void TFileBuffer::FLUSHBUFFER()
{
    if (!Buffer || !BufDirty) return;
    int32_t written = 0;
    if (!IOSEEK(InFile, BufStart) || !IOBLOCKWRITE(InFile, Buffer.get(), BufRead, written)) {
        if (!WriteError) WriteError = IOCODE;
    }
    BufDirty = false;
}

void TFileBuffer::FILLBUFFER()
{
    if (!Buffer) return;
    int64_t at = InFile.FilePos();
    BufStart = at < 0 ? 0 : at;
    int32_t got = 0;
    IOBLOCKREAD(InFile, Buffer.get(), BufSize, got);
    BufRead = got;
    BufEnd = BufStart + BufRead;
    BufPos = 0;
    BufEOF = InFile.Eof();
}

void TFileBuffer::FillAt(int64_t Offset)
{
    IOSEEK(InFile, Offset);
    FILLBUFFER();
}

void TFileBuffer::READBLOCK(void* Data, int32_t Size, int32_t& Count)
{
    Count = 0;
    if (!IsOpen || Size <= 0) return;
    if (static_cast<int64_t>(BufPos) + Size > BufRead) {
        if (BufDirty) FLUSHBUFFER();
        if (BufEOF) {
            Size = std::max(0, BufRead - BufPos);
        } else {
            Size = std::min(Size, BufSize);
            FillAt(BufStart + BufPos);
            Size = std::min(Size, BufRead);
        }
    }
    if (Size > 0) std::memcpy(Data, Buffer.get() + BufPos, static_cast<size_t>(Size));
    BufPos += Size;
    Count = Size;
}

int32_t TFileBuffer::READBLOCK(void* Data, int32_t Size)
{
    int32_t count;
    READBLOCK(Data, Size, count);
    return count;
}

bool TFileBuffer::READRECORD(void* Rec)
{
    return READBLOCK(Rec, RecSize) == RecSize;
}

char TFileBuffer::READCHAR()
{
    if (!IsOpen) return 0;
    // Past the buffer, or past its valid bytes when the file goes on.
    if (BufPos >= BufSize || (BufPos >= BufRead && !BufEOF)) {
        if (BufDirty) FLUSHBUFFER();
        FillAt(BufStart + BufPos);
    }
    return Buffer[static_cast<size_t>(BufPos++)];
}

void TFileBuffer::WRITEBLOCK(const void* Data, int32_t Size)
{
    if (!IsOpen || Size <= 0) return;
    const char* src = static_cast<const char*>(Data);
    // Callers write a record or less at a time; a larger block goes in pieces.
    if (Size > BufSize) {
        for (int32_t off = 0; off < Size; off += BufSize)
            WRITEBLOCK(src + off, std::min(BufSize, Size - off));
        return;
    }
    if (BufPos + Size <= BufSize) {
        std::memcpy(Buffer.get() + BufPos, src, static_cast<size_t>(Size));
        BufPos += Size;
    } else {
        int32_t part = BufSize - BufPos;
        std::memcpy(Buffer.get() + BufPos, src, static_cast<size_t>(part));
        BufRead = BufSize;
        BufDirty = true;
        FLUSHBUFFER();
        int32_t rest = Size - part;
        std::memcpy(Buffer.get(), src + part, static_cast<size_t>(rest));
        BufStart += BufSize;
        BufRead = rest;
        BufPos = rest;
        BufEnd = BufStart + BufRead;
        // The end is reached when the file stops within the new buffer.
        BufEOF = BufEnd >= InFile.FileSizeBytes();
    }
    if (BufPos > BufRead) BufRead = BufPos;
    if (BufStart + BufPos > BufEnd) {
        BufEnd = BufStart + BufPos;
        // Writing on past the file's last byte brings the end into the buffer.
        if (!BufEOF) BufEOF = BufEnd >= InFile.FileSizeBytes();
    }
    BufDirty = true;
}

void TFileBuffer::WRITERECORD(const void* Rec)
{
    WRITEBLOCK(Rec, RecSize);
}

bool TFileBuffer::SEEKRAW(int64_t Offset)
{
    if (!IsOpen) return false;
    if (Offset >= BufStart && Offset < BufEnd) {
        BufPos = static_cast<int32_t>(Offset - BufStart);
        return true;
    }
    if (BufDirty) FLUSHBUFFER();
    bool ok = IOSEEK(InFile, Offset);
    FILLBUFFER();
    return ok;
}

bool TFileBuffer::SEEKRECORD(int64_t N)
{
    return SEEKRAW(N * RecSize);
}

bool TFileBuffer::SEEKRAWBACK(int64_t Offset, int32_t Size)
{
    if (!IsOpen) return false;
    if (Offset >= BufStart && Offset < BufEnd) {
        BufPos = static_cast<int32_t>(Offset - BufStart);
        return true;
    }
    // Readers go backwards, but a dirty buffer must still reach the file.
    if (BufDirty) FLUSHBUFFER();
    // The wanted range ends the buffer; one larger than the buffer starts it.
    int64_t from = std::max<int64_t>(0, Offset + Size - BufSize);
    from = std::min(from, std::max<int64_t>(0, Offset));
    bool ok = IOSEEK(InFile, from);
    FILLBUFFER();
    BufPos = static_cast<int32_t>(std::clamp<int64_t>(Offset - BufStart, 0, BufSize));
    return ok;
}

bool TFileBuffer::SEEKRECORDBACK(int64_t N)
{
    return SEEKRAWBACK(N * RecSize, RecSize);
}

int64_t TFileBuffer::FILEPOSRAW() const { return BufStart + BufPos; }

int64_t TFileBuffer::FILEPOSRECORD() const { return FILEPOSRAW() / RecSize; }

int64_t TFileBuffer::FILESIZERAW()
{
    if (!IsOpen) return 0;
    if (BufDirty) {
        if (BufEOF) return BufStart + BufRead;   // the buffer holds the tail
        FLUSHBUFFER();
    }
    int64_t size = InFile.FileSizeBytes();
    return size < 0 ? 0 : size;
}

int64_t TFileBuffer::FILESIZERECORD() { return FILESIZERAW() / RecSize; }

bool TFileBuffer::EOF_() const
{
    return !IsOpen || (BufStart + BufPos >= BufEnd && BufEOF);
}

void TFileBuffer::ADDRECORD(int32_t Position, const void* Rec)
{
    if (!IsOpen) return;
    int64_t count = FILESIZERECORD();
    if (Position < 1 || Position > count + 1) return;
    std::vector<char> tmp(static_cast<size_t>(RecSize));
    for (int64_t i = count - 1; i >= Position - 1; --i) {
        SEEKRECORD(i);
        READRECORD(tmp.data());
        SEEKRECORD(i + 1);
        WRITERECORD(tmp.data());
    }
    SEEKRECORD(Position - 1);
    WRITERECORD(Rec);
    FLUSHBUFFER();
    FILLBUFFER();
}

void TFileBuffer::REMOVERECORD(int32_t Index)
{
    if (!IsOpen) return;
    int64_t count = FILESIZERECORD();
    if (Index < 0 || Index >= count) return;
    std::vector<char> tmp(static_cast<size_t>(RecSize));
    for (int64_t i = Index + 1; i < count; ++i) {
        SEEKRECORD(i);
        READRECORD(tmp.data());
        SEEKRECORD(i - 1);
        WRITERECORD(tmp.data());
    }
    FLUSHBUFFER();
    if (!IOSEEK(InFile, (count - 1) * RecSize) || (IOCODE = InFile.Truncate()) != IO_OK) {
        if (!WriteError) WriteError = IOCODE;
    }
    FILLBUFFER();
}

bool FBOPEN(std::unique_ptr<TFileBuffer>& FB, const std::string& Name, int32_t BufSize,
            int32_t RecSize, uint8_t OpenMode, uint8_t ShareMode, int64_t StartOffset,
            mode_t CreatePerm)
{
    FB = std::make_unique<TFileBuffer>(BufSize);
    FB->CreatePerm = CreatePerm;
    if (!FB->OPENSTREAM(Name, RecSize, OpenMode, ShareMode, StartOffset)) {
        FB.reset();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Whole files

bool FILECOPY(const std::string& Source, const std::string& Target, bool KeepTime)
{
    // The source is only read; a read-only file (a CD-ROM area) copies too.
    TBinFile src(Source);
    if (!IORESET(src, 1, fmReadOnly | 0x40)) return false;
    struct stat st{};
    ::fstat(src.Handle(), &st);

    // Copying a file onto itself would empty it before it is read.
    struct stat tst{};
    if (::stat(Target.c_str(), &tst) == 0 && tst.st_dev == st.st_dev && tst.st_ino == st.st_ino) {
        IOCODE = IO_ACCESSDENIED;
        return false;
    }

    // A copy of an owner-only file stays owner-only.
    TBinFile dst(Target, (st.st_mode & 077) == 0 ? FilePermPrivate : FilePermShared);
    if (!IOREWRITE(dst, 1, fmRWDenyNone)) return false;

    std::vector<char> buf(32768);
    int32_t failure = IO_OK;
    for (;;) {
        int32_t got = 0, put = 0;
        if (!IOBLOCKREAD(src, buf.data(), static_cast<int32_t>(buf.size()), got)) {
            failure = IOCODE;
            break;
        }
        if (got == 0) break;
        if (!IOBLOCKWRITE(dst, buf.data(), got, put) || put != got) {
            failure = IOCODE ? IOCODE : IO_WRITESHORT;
            break;
        }
    }
    if (KeepTime && failure == IO_OK) {
        timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(dst.Handle(), times);
    }
    int32_t closeCode = dst.Close();
    if (failure == IO_OK) failure = closeCode;
    if (failure != IO_OK) {
        // An incomplete copy must not pass for the file.
        ::unlink(Target.c_str());
        IOCODE = failure;
        return false;
    }
    IOCODE = IO_OK;
    return true;
}

int32_t FILEMOVE(const std::string& Source, const std::string& Target)
{
    if (FILERENAME(Source, Target) == 0) {
        IOCODE = IO_OK;
        return 0;
    }
    if (!FILECOPY(Source, Target, true)) return IOCODE;
    // The target is complete; IOCODE tells a caller whether the source went.
    FILEERASE(Source);
    return 0;
}

namespace {

// Source into Target's place unless Target exists, on one file system.
bool PlaceNoReplace(const std::string& Source, const std::string& Target)
{
    if (IOFAULTHIT(TIOFault::Rename)) return false;
    if (::renameat2(AT_FDCWD, Source.c_str(), AT_FDCWD, Target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // No renameat2 on this file system: a hard link fails when Target exists.
    if (::link(Source.c_str(), Target.c_str()) != 0) return false;
    ::unlink(Source.c_str());
    return true;
}

} // namespace

bool FILEMOVENOREPLACE(const std::string& Source, const std::string& Target)
{
    if (PlaceNoReplace(Source, Target)) return true;
    if (errno != EXDEV) return false;
    std::string copy = JUSTPATH(Target) + ".move.XXXXXX";
    const int fd = ::mkstemp(copy.data());
    if (fd < 0) return false;
    ::close(fd);
    if (!FILECOPY(Source, copy, true)) {
        const int err = errno;
        ::unlink(copy.c_str());
        errno = err != 0 ? err : EIO;
        return false;
    }
    struct stat st{};
    if (::stat(Source.c_str(), &st) == 0) ::chmod(copy.c_str(), st.st_mode & 07777);
    if (!PlaceNoReplace(copy, Target)) {
        const int err = errno;
        ::unlink(copy.c_str());
        errno = err;
        return false;
    }
    ::unlink(Source.c_str());
    return true;
}

uint8_t FILERENAME(const std::string& OldName, const std::string& NewName)
{
    // rename(2) replaces the target in one step: a failure keeps both files.
    if (RENAMEFILE(OldName, NewName) == 0) return 0;
    int32_t code = IOCODEFROMERRNO(errno);
    return static_cast<uint8_t>(code > 0 && code < 256 ? code : 5);
}

bool FILEERASE(const std::string& Name)
{
    IOCODE = ::unlink(Name.c_str()) == 0 ? IO_OK : IOCODEFROMERRNO(errno);
    return IOCODE == IO_OK;
}

bool FILEEXIST(const std::string& Name)
{
    struct stat st;
    return !Name.empty() && ::stat(Name.c_str(), &st) == 0;
}

bool DIREXISTS(const std::string& Name)
{
    std::string n = Name;
    while (n.size() > 1 && n.back() == '/') n.pop_back();
    if (n.empty()) return false;
    struct stat st;
    return ::stat(n.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Entry names of a folder, sorted so that "the first" is the same every time.
std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::string FILEFIND(const std::string& Name, bool Exact)
{
    IOCODE = IO_FILENOTFOUND;
    std::string path = JUSTPATH(Name);
    std::string file = JUSTFILE(Name);
    std::vector<std::string> names = ListFolder(path);
    if (Exact && std::find(names.begin(), names.end(), file) != names.end()) {
        IOCODE = IO_OK;
        return Name;
    }
    std::string want = STRUPPER(file);
    for (const std::string& n : names) {
        bool hit = Exact ? SameIgnoringCase(n, file)
                         : STRUPPER(n).find(want) != std::string::npos;
        if (hit) {
            IOCODE = IO_OK;
            return path + n;
        }
    }
    return Name;
}

int64_t FILEBYTESIZE(const std::string& Name)
{
    struct stat st;
    if (Name.empty() || ::stat(Name.c_str(), &st) != 0) return 0;
    return st.st_size;
}

bool READTEXTLINES(const std::string& Name, std::vector<std::string>& Lines) {
    Lines.clear();
    TBinFile f(Name);
    if (!IORESET(f, 1, fmReadDenyNone)) return false;
    std::string data;
    char buf[8192];
    for (;;) {
        int32_t n = 0;
        if (!IOBLOCKREAD(f, buf, sizeof(buf), n) || n <= 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    f.Close();
    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Lines.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

int32_t APPENDTEXT(const std::string& Name, const std::string& Text, mode_t CreatePerm)
{
    std::string block = Text + "\n";
    // One append-mode write per line: lines of several processes never mix.
    int fd = ::open(Name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) fd = ::open(Name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, CreatePerm);
    if (fd < 0) return errno;
    int err;
    int64_t put = WriteFully(fd, block.data(), static_cast<int64_t>(block.size()), err);
    if (!err && put != static_cast<int64_t>(block.size())) err = EIO;
    if (::close(fd) != 0 && !err && errno != EINTR) err = errno;
    return err;
}

uint16_t SAVEFILEPOS(const std::string& Name, const void* Data, int32_t Size, int64_t Offset,
                     mode_t CreatePerm)
{
    TBinFile f(Name, CreatePerm);
    if (!IORESET(f, 1, fmRWDenyNone) &&
        (IOCODE != IO_FILENOTFOUND || !IOREWRITE(f, 1, fmRWDenyNone)))
        return static_cast<uint16_t>(IOCODE);
    int32_t code = IO_OK;
    if (!IOSEEK(f, Offset)) {
        code = IOCODE;
    } else if (Size != 0) {
        int32_t put = 0;
        if (!IOBLOCKWRITE(f, Data, Size, put)) code = IOCODE;
    }
    int32_t closeCode = f.Close();
    IOCODE = code ? code : closeCode;
    return static_cast<uint16_t>(IOCODE);
}

// ---------------------------------------------------------------------------
// Folders

bool DIRCREATE(const std::string& Path)
{
    std::string p = DIRSLASH(Path);
    if (DIREXISTS(p)) return true;
    std::string prefix = p[0] == '/' ? "/" : "";
    std::size_t i = 0;
    while (i < p.size()) {
        std::size_t slash = p.find('/', i);
        if (slash == std::string::npos) slash = p.size();
        if (slash > i) {
            prefix += p.substr(i, slash - i) + "/";
            if (!DIREXISTS(prefix) && ::mkdir(prefix.c_str(), DirPermShared) != 0 &&
                !(errno == EEXIST && DIREXISTS(prefix)))
                return false;
        }
        i = slash + 1;
    }
    return true;
}

std::string DIRCURRENT()
{
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) return std::string();
    return CLEANPATHNAME(buf);
}

bool DIRCHANGE(const std::string& Path)
{
    std::string p = Path;
    while (!p.empty() && p.back() == '/') p.pop_back();
    p += "/";
    return ::chdir(p.c_str()) == 0;
}

void DIRCLEAN(const std::string& Folder, const std::string& Keep)
{
    std::string dir = DIRSLASH(Folder);
    for (const std::string& n : ListFolder(dir)) {
        struct stat st;
        std::string full = dir + n;
        if (::lstat(full.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        if (!SameIgnoringCase(n, Keep)) ::unlink(full.c_str());
    }
}

void DIRCLEAR(const std::string& Folder, const std::string& Mask)
{
    std::string dir = DIRSLASH(Folder);
    for (const std::string& n : ListFolder(dir))
        if (WILDMATCH(Mask, n, true)) ::unlink((dir + n).c_str());
}

// ---------------------------------------------------------------------------
// Names

namespace {

std::size_t LastSeparator(const std::string& s)
{
    return s.find_last_of("/\\");
}

}  // namespace

std::string DIRSLASH(const std::string& Path)
{
    if (Path.empty()) return "/";
    char last = Path.back();
    return (last == '/' || last == '\\') ? Path : Path + "/";
}

std::string JUSTPATH(const std::string& Name)
{
    std::size_t p = LastSeparator(Name);
    return p == std::string::npos ? std::string() : Name.substr(0, p + 1);
}

std::string JUSTFILE(const std::string& Name)
{
    std::size_t p = LastSeparator(Name);
    return p == std::string::npos ? Name : Name.substr(p + 1);
}

std::string JUSTFILENAME(const std::string& Name)
{
    std::size_t p = Name.rfind('.');
    return p == std::string::npos ? Name : Name.substr(0, p);
}

std::string JUSTFILEEXT(const std::string& Name)
{
    std::size_t p = Name.rfind('.');
    return p == std::string::npos ? std::string() : Name.substr(p + 1);
}

std::string CLEANPATHNAME(const std::string& Path)
{
    if (Path.empty()) return Path;
    std::string p = DIRSLASH(Path);
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

std::string SHORTENFN(const std::string& Name, int32_t Width)
{
    if (static_cast<int64_t>(Name.size()) <= Width) return Name;
    std::string file = JUSTFILE(Name);
    std::size_t dot = file.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
    std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    int64_t keep = std::max<int64_t>(0, static_cast<int64_t>(Width) - static_cast<int64_t>(ext.size()));
    return base.substr(0, static_cast<std::size_t>(std::min<int64_t>(keep, base.size()))) + ext;
}

bool ISVALIDFILENAME(const std::string& Name, bool AllowPath)
{
    if (Name.empty() || Name.find("..") != std::string::npos) return false;
    std::string forbidden = "'*?|\"#%&{}<>$@=`+";
    if (!AllowPath) forbidden += "/\\";
    return Name.find_first_of(forbidden) == std::string::npos;
}

bool ISPLAINFILENAME(const std::string& Name)
{
    if (Name.empty() || Name.size() > PlainFileNameMax || Name == "." || Name == ".." ||
        Name[0] == '-')
        return false;
    return std::none_of(Name.begin(), Name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 32 || u == 127 || c == '/' || c == '\\';
    });
}

std::string TRANSLATESIZE(const std::string& Units, int64_t Size)
{
    auto decimal = [](int64_t whole) {
        std::string frac = std::to_string(whole % 1000);
        frac.insert(0, 3 - frac.size(), '0');
        return std::to_string(whole / 1000) + "." + frac.substr(0, 2);
    };
    if (Size < 1024) return std::to_string(Size) + STRWORDGET(7, Units, ' ');
    if (Size < 1024000) return std::to_string(Size / 1024) + STRWORDGET(6, Units, ' ');
    if (Size < 1024000000) return decimal(Size / 1024) + STRWORDGET(5, Units, ' ');
    return decimal(Size / 1048576) + STRWORDGET(4, Units, ' ');
}

bool HASWILD(const std::string& Mask)
{
    return Mask.find_first_of("*?") != std::string::npos;
}

bool WILDMATCH(const std::string& Mask, const std::string& Text, bool IgnoreCase)
{
    if (Mask == Text) return true;
    std::string m;
    for (char c : Mask)
        if (!(c == '*' && !m.empty() && m.back() == '*')) m += c;
    if (m == "*") return true;
    if (m.empty() || Text.empty()) return false;
    std::string t = Text;
    if (IgnoreCase) {
        m = STRUPPER(m);
        t = STRUPPER(t);
    }
    // Left to right; on a mismatch go back to the last "*" and let it take
    // one more character.
    std::size_t mi = 0, ti = 0, starM = std::string::npos, starT = 0;
    while (ti < t.size()) {
        if (mi < m.size() && (m[mi] == '?' || (m[mi] != '*' && m[mi] == t[ti]))) {
            ++mi;
            ++ti;
        } else if (mi < m.size() && m[mi] == '*') {
            starM = mi++;
            starT = ti;
        } else if (starM != std::string::npos) {
            mi = starM + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (mi < m.size() && m[mi] == '*') ++mi;
    return mi == m.size();
}
