/*
 * Opens, locks, reads and writes shared record files, turning each errno into the DOS-style codes
 * that callers test. A retrying wrapper runs a TBinFile operation through RetryLoop, which stores
 * the result in IOCODE and repeats while it is "access denied"; opens also pass through OpenRetry,
 * which lends them a sharing mode in the global FileMode. Every TBinFile open ends in OpenWith,
 * whose flock wait is bounded by LOCKWITHIN and its timer signal. TFileHold uses the same wait for
 * files handled outside TBinFile. Writes, syncs and renames made here ask IOFAULTHIT first, so a
 * test can make a chosen one fail.
 */
#include "foundation/m_FileIO.h"

#include "foundation/m_DateTime.h"
#include "foundation/m_Strings.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

int32_t IOCODE = 0;
uint8_t FileMode = fmRWDenyNone;

namespace {

// Access flags and lock kind of a sharing mode byte.
int AccessFlags(uint8_t mode)
{
    // The low two bits pick the access: fmRWDenyNone is 66, and 66 & 3 is 2, which gives O_RDWR.
    // The value 3 also falls to read and write.
    switch (mode & 3) {
    case 0: return O_RDONLY;
    case 1: return O_WRONLY;
    default: return O_RDWR;
    }
}

int LockKind(uint8_t mode)
{
    // The high nibble picks the lock: 34 >> 4 is 2 (deny write), so LOCK_EX; 66 >> 4 is 4 (deny
    // nothing), so LOCK_SH. flock has no finer kinds, so the three denying modes share one.
    switch (mode >> 4) {
    case 1: case 2: case 3: return LOCK_EX;   // exclusive, deny write, deny read
    default: return LOCK_SH;                  // compatible, deny nothing
    }
}

// Repeat an operation while it answers "access denied", leaving its code in
// IOCODE; every refused attempt is followed by the pause, the last included.
// An open of Opening that was refused a lock has spent its pause inside the
// try, waiting for the other holder to free it.
template <class Op>
bool RetryLoop(Op op, const TBinFile* Opening = nullptr)
{
    // Primed with the one code that keeps the loop going, so op runs at least once. Any other
    // result ends the loop at once, success and hard errors alike.
    IOCODE = IO_ACCESSDENIED;
    uint16_t tries = 0;
    while (tries < IORetryCount && IOCODE == IO_ACCESSDENIED) {
        IOCODE = op();
        ++tries;
        if (IOCODE == IO_ACCESSDENIED && !(Opening && Opening->LockWaited())) WAITMS(IORetryWaitMs);
    }
    return IOCODE == IO_OK;
}

// The retry of an open of F (Open, given the pause to wait for a lock in),
// each try with the sharing mode Mode.
template <class Open>
bool OpenRetry(TBinFile& F, uint8_t Mode, Open open)
{
    return RetryLoop([&] {
        // Reset, Rewrite and OpenCreate take their sharing mode from the global, not from a
        // parameter. It is swapped around each single try, so the caller's value is back in place
        // during the pauses.
        const uint8_t saved = FileMode;
        FileMode = Mode;
        const int32_t rc = open(IORetryWaitMs);
        FileMode = saved;
        return rc;
    }, &F);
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
        // End of file: the count comes back short with err still 0, so callers must compare the
        // count to notice a short read.
        if (n == 0) break;
        got += n;
    }
    return got;
}

namespace {

// The one armed fault. Left counts down the matching operations still to come, the failing one
// included; Kind goes back to None once it fires, while Fired stays set until the next arming.
struct TFaultPlan {
    TIOFault Kind = TIOFault::None;
    int64_t Left = 0;
    std::string Under;  // only files below this folder count; empty: all
    bool Fired = false;
    bool FromEnv = false;
};

// The name of the file a fault meets: its open descriptor's, else Path.
std::string FaultFileName(int Fd, const std::string& Path)
{
    if (Fd < 0) return Path;
    char link[4096];
    const std::string proc = "/proc/self/fd/" + std::to_string(Fd);
    // readlink adds no terminating zero, so the string is built from the returned length. When the
    // link can't be read, the name falls back to Path.
    const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
    return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : Path;
}

// Whether the file lies below Under.
bool FaultCounts(const TFaultPlan& P, int Fd, const std::string& Path)
{
    // With no folder set, the name lookup through /proc is skipped. Otherwise the test is a plain
    // text match on the start of the name, so Under must be spelled as the kernel reports the
    // path.
    return P.Under.empty() || FaultFileName(Fd, Path).compare(0, P.Under.size(), P.Under) == 0;
}

TFaultPlan& FaultPlan()
{
    // Built once, on first use, so the environment is read a single time. "write:3:/tmp/x" gives
    // Kind Write, Left 3 and Under "/tmp/x"; an unknown kind, a missing count or a count below 1
    // leaves nothing armed.
    static TFaultPlan plan = [] {
        TFaultPlan p;
#ifdef KELVOX_IO_FAULTS
        if (const char* planned = std::getenv("KELVOX_IO_FAULT")) {
            const std::string s(planned);
            const auto colon = s.find(':');
            const std::string kind = s.substr(0, colon);
            const int64_t n = colon == std::string::npos ? 0 : std::atoll(s.c_str() + colon + 1);
            const auto second = colon == std::string::npos ? colon : s.find(':', colon + 1);
            if (second != std::string::npos) p.Under = s.substr(second + 1);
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

void IOFAULTARM(TIOFault Kind, int64_t N, const std::string& Under)
{
    TFaultPlan& p = FaultPlan();
    // A count of 0 or less disarms the hook. Clearing FromEnv below means a fault armed by a call
    // writes no log line, even if the environment had planned one earlier.
    p.Kind = N > 0 ? Kind : TIOFault::None;
    p.Left = N;
    p.Under = Under;
    p.Fired = false;
    p.FromEnv = false;
}

bool IOFAULTFIRED() { return FaultPlan().Fired; }

bool IOFAULTHIT(TIOFault Kind, int Fd, const std::string& Path)
{
    TFaultPlan& p = FaultPlan();
    // The order matters: Left goes down only after kind and folder have matched, so other
    // operations do not use up the count. With N = 3 the first two matches leave 2 and 1 and pass;
    // the third leaves 0 and fails.
    if (p.Kind == TIOFault::None || p.Kind != Kind || !FaultCounts(p, Fd, Path) || --p.Left > 0) return false;
    // Disarmed before anything else happens, so the fault strikes once and later operations go
    // through.
    p.Kind = TIOFault::None;
    p.Fired = true;
#ifdef KELVOX_IO_FAULTS
    if (const char* log = p.FromEnv ? std::getenv("KELVOX_IO_FAULT_LOG") : nullptr) {
        int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const std::string line =
                std::string(std::getenv("KELVOX_IO_FAULT")) + " " + FaultFileName(Fd, Path) + "\n";
            [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());
            ::close(fd);
        }
    }
#endif
    // Set last, because the open, write and close of the log above may change errno, and callers
    // read it as the failed operation's own.
    errno = Kind == TIOFault::Sync ? EIO : ENOSPC;
    return true;
}

int SYNCFILE(int Fd)
{
    if (IOFAULTHIT(TIOFault::Sync, Fd)) return -1;
    return ::fsync(Fd);
}

int RENAMEFILE(const std::string& OldName, const std::string& NewName)
{
    // There is no descriptor for a rename, so the folder test uses the target name.
    if (IOFAULTHIT(TIOFault::Rename, -1, NewName)) return -1;
    return ::rename(OldName.c_str(), NewName.c_str());
}

int64_t WriteFully(int fd, const char* buf, int64_t len, int& err)
{
    int64_t put = 0;
    err = 0;
    // Counted once per call, however many write() calls the loop below needs, and not at all for
    // an empty transfer. A planned fault moves no bytes.
    if (len > 0 && IOFAULTHIT(TIOFault::Write, fd)) {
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
    // EWOULDBLOCK, a refused flock, becomes "access denied", and that is what makes RetryLoop try
    // again. Codes without a case pass through unchanged; OpenCreate depends on this when it
    // compares its result with EEXIST.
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
    // The descriptor and the lock on it now belong to this object. Without this line the
    // destructor of other would close the file under the new owner.
    other.Fd = -1;
}

TBinFile& TBinFile::operator=(TBinFile&& other) noexcept
{
    // The self check comes first because Close would otherwise drop the very file being moved. An
    // open file held here is closed, and its lock released, before the new one is taken over.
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

namespace {

// A function and not a constant, because SIGRTMIN is worked out at run time by the C library.
int HoldSignal() { return SIGRTMIN + 3; }

// A timer of this thread that interrupts a blocking flock (EINTR) WaitMs
// from now and every WaitMs after: a tick that falls just before the wait
// begins is followed by another.
class TLockTimer {
public:
    explicit TLockTimer(uint16_t WaitMs)
    {
        // No SA_RESTART: the tick ends the wait instead of resuming it.
        static const bool handled = [] {
            struct sigaction sa{};
            sa.sa_handler = [](int) {};
            sigemptyset(&sa.sa_mask);
            return ::sigaction(HoldSignal(), &sa, nullptr) == 0;
        }();
        sigset_t mask;
        // If the thread blocks this signal, a tick would never interrupt the wait and flock could
        // hang with no limit. Armed then stays false and LOCKWITHIN uses its fallback.
        if (!handled || ::pthread_sigmask(SIG_BLOCK, nullptr, &mask) != 0 ||
            sigismember(&mask, HoldSignal()) == 1)
            return;
        struct sigevent ev{};
        // The signal goes to this thread and no other, since it is this thread's flock that has to
        // be interrupted.
        ev.sigev_notify = SIGEV_THREAD_ID;
        ev.sigev_signo = HoldSignal();
        ev._sigev_un._tid = static_cast<pid_t>(::gettid());
        if (::timer_create(CLOCK_MONOTONIC, &ev, &Timer) != 0) return;
        struct itimerspec tick{};
        // 1500 ms becomes 1 second and 500,000,000 nanoseconds. A wait of 0 would disarm the timer
        // instead of firing it, and LOCKWITHIN returns before getting here in that case.
        tick.it_value.tv_sec = WaitMs / 1000;
        tick.it_value.tv_nsec = static_cast<long>(WaitMs % 1000) * 1000000L;
        tick.it_interval = tick.it_value;
        Armed = ::timer_settime(Timer, 0, &tick, nullptr) == 0;
        if (!Armed) ::timer_delete(Timer);
    }
    ~TLockTimer()
    {
        if (Armed) ::timer_delete(Timer);
    }
    TLockTimer(const TLockTimer&) = delete;
    TLockTimer& operator=(const TLockTimer&) = delete;
    bool Armed = false;

private:
    timer_t Timer{};
};

}  // namespace

int LOCKWITHIN(const std::function<int(bool Block)>& Take, uint16_t WaitMs)
{
    int rc;
    // First try without waiting, so a free lock costs no timer. Only EWOULDBLOCK, with time to
    // spend, goes on to the wait; other errors are returned as they are.
    while ((rc = Take(false)) != 0 && errno == EINTR) {}
    if (rc == 0 || errno != EWOULDBLOCK || WaitMs == 0) return rc;
    // Taken before the timer starts, so that its first tick finds it passed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
    const TLockTimer timer(WaitMs);
    if (!timer.Armed) {
        // No timer to bound a wait in the kernel: one pause, one more try.
        WAITMS(WaitMs);
        while ((rc = Take(false)) != 0 && errno == EINTR) {}
        return rc;
    }
    while ((rc = Take(true)) != 0 && errno == EINTR) {
        // Another signal resumes the wait; the tick at the end does not.
        if (std::chrono::steady_clock::now() >= deadline) {
            // Replaces EINTR, so a wait that ran out looks the same to callers as a lock refused
            // at once.
            errno = EWOULDBLOCK;
            return -1;
        }
    }
    return rc;
}

namespace {

// Takes the flock Kind on Fd, waiting up to WaitMs (LOCKWITHIN).
int LockWithin(int Fd, int Kind, uint16_t WaitMs)
{
    return LOCKWITHIN([Fd, Kind](bool Block) { return ::flock(Fd, Block ? Kind : Kind | LOCK_NB); }, WaitMs);
}

}  // namespace

bool ISSAMEFILE(int Fd, const std::string& Name)
{
    struct stat held{}, named{};
    // Device and inode together identify a file; the inode number alone can repeat on another file
    // system. Any failed lookup, such as a removed name, counts as "not the same".
    return Fd >= 0 && ::fstat(Fd, &held) == 0 && ::stat(Name.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

TFileHold::TFileHold(const std::string& Name, int Flags, bool Shared, uint16_t Tries, uint16_t WaitMs)
{
    const int kind = Shared ? LOCK_SH : LOCK_EX;
    for (int n = 0; n < Tries; ++n) {
        // The descriptor stays open between tries that failed on the lock. A new open is needed on
        // the first pass and after a replaced file was closed below.
        if (Fd < 0) {
            do Fd = ::open(Name.c_str(), Flags | O_CLOEXEC, FilePermShared);
            while (Fd < 0 && errno == EINTR);
            if (Fd < 0) return;
        }
        // The last try does not wait: nothing would follow it.
        if (LockWithin(Fd, kind, n + 1 < Tries ? WaitMs : 0) != 0) {
            // Someone else holds the lock, which uses up one try. Any other lock error ends the
            // loop, and the descriptor is closed after it.
            if (errno == EWOULDBLOCK) continue;
            break;
        }
        // Checked only once the lock is held: while this process waited, the name may have been
        // moved to a new file, and a lock on the old one would protect nothing.
        if (ISSAMEFILE(Fd, Name)) return;
        // Replaced meanwhile: the new file is tried at once, and this is no
        // try of the count: each replacement is another holder's finished
        // change, so a run of them ends.
        ::close(Fd);
        Fd = -1;
        --n;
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
        // pread takes its own offset, so the read starts at byte 0 wherever the descriptor stands
        // and leaves that position alone. After an error Out holds what was read up to then.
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

int32_t TBinFile::OpenWith(int flags, uint8_t mode, bool truncate, uint16_t lockWaitMs)
{
    // An open file is let go first. flock treats two opens of one file as rivals even within a
    // process, so reopening with the old lock still held could block on itself.
    Close();
    Waited = false;
    if (Name.empty()) return IO_FILENOTFOUND;
    int fd = ::open(Name.c_str(), flags | O_CLOEXEC, CreatePerm);
    if (fd < 0) return IOCODEFROMERRNO(errno);
    struct stat st;
    // A folder can be opened read-only without an error, so it is turned away here, with the code
    // that EISDIR gives for the other access modes.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return IO_ACCESSDENIED;
    }
    if (LockWithin(fd, LockKind(mode), lockWaitMs) != 0) {
        int err = errno;
        ::close(fd);
        // Tells RetryLoop that the pause has already been spent in the lock wait, so it does not
        // sleep a second time. A refusal with no wait leaves it false.
        Waited = err == EWOULDBLOCK && lockWaitMs > 0;
        return IOCODEFROMERRNO(err);
    }
    // Emptied only once the lock is held, so a file another process has
    // open exclusively is never cut under it.
    if (truncate && ::ftruncate(fd, 0) != 0) {
        int err = errno;
        ::close(fd);
        return IOCODEFROMERRNO(err);
    }
    // Stored only after every step has worked, so a failed open leaves IsOpen false and nothing to
    // close.
    Fd = fd;
    return IO_OK;
}

int32_t TBinFile::Reset(uint16_t recSize, uint16_t lockWaitMs)
{
    // A size of 0 is taken as 1, which makes records single bytes and keeps the divisions by
    // RecSize valid.
    RecSize = recSize ? recSize : 1;
    return OpenWith(AccessFlags(FileMode), FileMode, false, lockWaitMs);
}

int32_t TBinFile::Rewrite(uint16_t recSize, uint16_t lockWaitMs)
{
    RecSize = recSize ? recSize : 1;
    // O_TRUNC is left out on purpose: it would empty the file during open, before the lock is
    // held. OpenWith does the cutting afterwards.
    return OpenWith(O_RDWR | O_CREAT, FileMode, true, lockWaitMs);
}

int32_t TBinFile::OpenCreate(uint16_t recSize, bool& created, uint16_t lockWaitMs)
{
    RecSize = recSize ? recSize : 1;
    created = false;
    // O_EXCL makes the kernel decide who creates the file, so two processes cannot both see
    // created set for the same one. The loser gets EEXIST and opens what is there.
    int32_t rc = OpenWith(O_RDWR | O_CREAT | O_EXCL, FileMode, false, lockWaitMs);
    if (rc == IO_OK) {
        created = true;
        return rc;
    }
    if (rc != EEXIST) return rc;
    return OpenWith(O_RDWR, FileMode, false, lockWaitMs);
}

int32_t TBinFile::Close()
{
    if (Fd < 0) return IO_OK;
    int rc = ::close(Fd);
    int err = errno;
    // Cleared whatever close returned, so a second Close or the destructor cannot close a number
    // that may since belong to another file.
    Fd = -1;
    // Linux releases the descriptor even when close reports EINTR.
    if (rc != 0 && err != EINTR) return IOCODEFROMERRNO(err);
    return IO_OK;
}

int32_t TBinFile::Seek(int64_t recNum)
{
    if (Fd < 0) return IO_NOTOPEN;
    if (recNum < 0) return IOCODEFROMERRNO(EINVAL);
    // Moves to recNum * RecSize bytes: record 3 of 128 bytes starts at 384. A place past the end
    // is accepted; a read there finds no data.
    if (::lseek(Fd, static_cast<off_t>(recNum) * RecSize, SEEK_SET) < 0)
        return IOCODEFROMERRNO(errno);
    return IO_OK;
}

int64_t TBinFile::FilePos() const
{
    if (Fd < 0) return -1;
    off_t at = ::lseek(Fd, 0, SEEK_CUR);
    // Rounds down, so a position inside a record reports that record: byte 300 with 128-byte
    // records gives 2.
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
    // A closed file and a failed position query both count as the end, so a loop that runs until
    // Eof stops.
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
    // With 128-byte records, asking for 3 when 300 bytes are left gives LastBytes 300 and done 2.
    // The result is still IO_OK, so the caller must look at done.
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
    // Covers a write that stopped early without an errno; done then tells how many whole records
    // went out.
    return put == want ? IO_OK : IO_WRITESHORT;
}

// ---------------------------------------------------------------------------
// Retrying wrappers

bool IORESET(TBinFile& F, uint16_t RecSize, uint8_t Mode)
{
    return OpenRetry(F, Mode, [&](uint16_t w) { return F.Reset(RecSize, w); });
}

bool IOREWRITE(TBinFile& F, uint16_t RecSize, uint8_t Mode)
{
    return OpenRetry(F, Mode, [&](uint16_t w) { return F.Rewrite(RecSize, w); });
}

bool IOOPENCREATE(TBinFile& F, uint16_t RecSize, uint8_t Mode, bool& Created)
{
    return OpenRetry(F, Mode, [&](uint16_t w) { return F.OpenCreate(RecSize, Created, w); });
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
        // A missing or partial record becomes an error here, since BlockRead reports it as
        // success. The code is not "access denied", so it is not retried.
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
    // Unlike IOREAD, a short count at the end of the file is a success here, so callers must check
    // Read.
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
    // pread and pwrite leave the file position alone, so the callers set it themselves when the
    // shifting is done. A short transfer counts as a failure, and firstErr keeps the earliest
    // code.
    ssize_t n = ::pread(fd, rec.data(), rec.size(), from);
    if (n != static_cast<ssize_t>(rec.size())) {
        if (!firstErr) firstErr = n < 0 ? IOCODEFROMERRNO(errno) : IO_READPASTEND;
        return false;
    }
    n = IOFAULTHIT(TIOFault::Write, fd) ? -1 : ::pwrite(fd, rec.data(), rec.size(), to);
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
    // These early returns leave IOCODE as it was, so it says nothing about a call that was out of
    // range. Position count + 1 is allowed and means appending: no record moves.
    if (Position < 1 || Position > count + 1) return;
    std::vector<char> rec(RecSize);
    int32_t err = 0;
    // Runs from the last record down, so none is overwritten before it has been copied. With 5
    // records and Position 3, records 4, 3 and 2 (from 0) move up by one and slot 2 is free; it
    // keeps its old bytes until the caller writes there.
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
    // Runs upwards, the reverse of ADDRECORD, because each record moves into the slot just
    // vacated. With 5 records and Position 2, records 2, 3 and 4 (from 0) move to 1, 2 and 3, and
    // the file is then cut to 4.
    for (int64_t i = Position; i < count && !err; ++i)
        MoveRecord(F.Handle(), rec, i * RecSize, (i - 1) * RecSize, err);
    // A failed shift must not be followed by cutting off the last record.
    if (!err) {
        // The last record now exists twice, so the file ends where its old copy began. Stray bytes
        // after the last whole record go with it, and the position is left at the new end.
        off_t end = static_cast<off_t>(count - 1) * RecSize;
        if (::ftruncate(F.Handle(), end) != 0 || ::lseek(F.Handle(), end, SEEK_SET) < 0)
            err = IOCODEFROMERRNO(errno);
    }
    IOCODE = err;
}

