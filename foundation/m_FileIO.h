#pragma once
// M_FILEIO: shared file access for every program of the system.
//
// Node processes, kutil, upgrade and the configuration editor all open the
// same data files at once. Sharing modes keep their DOS meaning through
// flock(2) on the open file: deny-nothing modes take a shared lock, deny-write
// and exclusive modes an exclusive one. A refused lock is "access denied"
// (IOCODE 5), which the retrying wrappers try again 30 times, 100 ms apart.
// See docs/fileio.md.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <sys/types.h>

// ---------------------------------------------------------------------------
// Result codes, DOS numbering (other platform codes pass through unchanged).

extern int32_t IOCODE;

constexpr int32_t IO_OK = 0;
constexpr int32_t IO_FILENOTFOUND = 2;
constexpr int32_t IO_PATHNOTFOUND = 3;
constexpr int32_t IO_ACCESSDENIED = 5;
constexpr int32_t IO_READPASTEND = 100;
constexpr int32_t IO_WRITESHORT = 101;
constexpr int32_t IO_NOTOPEN = 103;

// Translate an errno value into the numbering above.
int32_t IOCODEFROMERRNO(int Err);
// Words for a log line about an IOCODE: "Disk full" for a write cut short
// (ENOSPC, EDQUOT, EFBIG), names for the common codes, else "Error <code>".
std::string IOCODETEXT(int32_t Code);

// Full-length transfers on a descriptor: read() and write() may move fewer
// bytes than asked, so these repeat (and go on after EINTR) until Len bytes
// moved, the end of the file, or an error (its errno in Err, else 0). The
// result is the count moved.
int64_t ReadFully(int Fd, char* Buf, int64_t Len, int& Err);
int64_t WriteFully(int Fd, const char* Buf, int64_t Len, int& Err);
// The whole of Data written to Fd (WriteFully); false when it was not.
bool WRITEALL(int Fd, const std::string& Data);

// Test hook: a planned fault of the disk. Armed, the N-th write (or sync, or
// rename) that goes through this unit from then on fails with ENOSPC (EIO for
// a sync), once; the count starts again at each arming. Programs built with
// KELVOX_IO_FAULTS arm it at start-up from the environment:
// KELVOX_IO_FAULT="write:N" (or "sync:N", "rename:N"; ":<folder>" after N
// counts only the files under that folder), and append a line to the file
// named by KELVOX_IO_FAULT_LOG when the fault happens, so a test knows
// whether the run reached its N-th operation.
enum class TIOFault : uint8_t { None, Write, Sync, Rename };
void IOFAULTARM(TIOFault Kind, int64_t N, const std::string& Under = "");
// Whether the armed fault has happened since it was armed.
bool IOFAULTFIRED();
// Counts one operation of that kind on the open file Fd (or the file Path);
// true (errno set) when it is to fail.
bool IOFAULTHIT(TIOFault Kind, int Fd, const std::string& Path = "");

// The sync and rename every writer uses, counted by the hook above; both
// answer as their system calls do (0, or -1 with errno).
int SYNCFILE(int Fd);
int RENAMEFILE(const std::string& OldName, const std::string& NewName);

// Retry settings, fixed for the life of the process.
constexpr uint16_t IORetryCount = 30;
constexpr uint16_t IORetryWaitMs = 100;

// Sharing mode bytes: low bits the access (0 read, 1 write, 2 both), high
// nibble the sharing rule (0 compatible, 1 exclusive, 2 deny write, 3 deny
// read, 4 deny nothing).
constexpr uint8_t fmReadOnly = 0;
constexpr uint8_t fmRWDenyNone = 66;
constexpr uint8_t fmRWDenyWrite = 34;
constexpr uint8_t fmRWExclusive = 18;
// Read access, deny nothing: theme and menu files the node may not write.
constexpr uint8_t fmReadDenyNone = 64;

// The process-wide sharing mode used by opens that name none. The wrappers
// set it for one call and put the previous value back.
extern uint8_t FileMode;

// Permission bits of files this unit creates (the umask still applies).
// Files holding passwords or caller screens use the owner-only value.
constexpr mode_t FilePermShared = 0660;
constexpr mode_t FilePermPrivate = 0600;
constexpr mode_t DirPermShared = 0770;

// Takes a lock through Take (false: try once without waiting, true: wait in
// the kernel; 0, or -1 with errno, EWOULDBLOCK when another holds it).
// Another's lock is waited for up to WaitMs (0: not at all) in the kernel,
// which hands the lock over the moment its holder frees it: a poll that
// looked only every WaitMs would leave a caller idle for nothing each time
// two processes meet on a file, and could be starved by a holder that frees
// and takes the file again. A timer signal of the thread ends the wait.
// 0, or -1 with errno (EWOULDBLOCK when the time ran out).
int LOCKWITHIN(const std::function<int(bool Block)>& Take, uint16_t WaitMs);

// Whether the open descriptor Fd is the file Name points to now: false when
// the name was renamed over (a rewrite's swap) or removed meanwhile.
bool ISSAMEFILE(int Fd, const std::string& Name);

// ---------------------------------------------------------------------------
// TFileHold: a shared file opened (Flags, O_CLOEXEC added, created with
// FilePermShared) and held with flock, exclusively or Shared, for work of
// its own outside TBinFile's records. Tried Tries times, each try but the
// last waiting up to WaitMs for the lock to be freed (the file layer's
// retry, 30 x 100 ms, unless a caller that must not wait long gives less). A writer that
// replaces the file renames a new one over its name: a hold is taken only
// on the file that still has the name, else the new one is opened and
// tried.
class TFileHold {
public:
    TFileHold(const std::string& Name, int Flags, bool Shared = false,
              uint16_t Tries = IORetryCount, uint16_t WaitMs = IORetryWaitMs);
    ~TFileHold();
    TFileHold(const TFileHold&) = delete;
    TFileHold& operator=(const TFileHold&) = delete;
    // The descriptor, held; -1 when the file could not be opened or held.
    int Fd = -1;
    bool Held() const { return Fd >= 0; }
    // The whole file from its start; false on a read error.
    bool READALL(std::string& Out) const;
};

// ---------------------------------------------------------------------------
// TBinFile: an untyped binary file of fixed-size records, addressed by record
// number from 0. Assign a name, open it (Reset/Rewrite or the wrappers
// IORESET/IOREWRITE), use it, close it; the destructor closes an open file.
// The plain operations return a result code and do not touch IOCODE and do
// not retry; the IO* wrappers below are the ones the system uses for shared
// files.

class TBinFile {
public:
    std::string Name;
    uint16_t RecSize = 128;               // bytes per record of the open file
    mode_t CreatePerm = FilePermShared;   // permission bits when Rewrite creates

    TBinFile() = default;
    explicit TBinFile(std::string name, mode_t createPerm = FilePermShared)
        : Name(std::move(name)), CreatePerm(createPerm) {}
    ~TBinFile();
    TBinFile(const TBinFile&) = delete;
    TBinFile& operator=(const TBinFile&) = delete;
    TBinFile(TBinFile&& other) noexcept;
    TBinFile& operator=(TBinFile&& other) noexcept;

    void Assign(const std::string& name) { Close(); Name = name; }
    bool IsOpen() const { return Fd >= 0; }
    int Handle() const { return Fd; }

    // The opens wait up to lockWaitMs for another process's lock to be
    // freed (0: a held file is refused at once); LockWaited tells that the
    // last open was refused after waiting that long.
    // Open the existing file with FileMode's access and sharing.
    int32_t Reset(uint16_t recSize, uint16_t lockWaitMs = 0);
    // Create or empty the file (opened read and write, FileMode's sharing).
    // The lock is taken before the file is emptied.
    int32_t Rewrite(uint16_t recSize, uint16_t lockWaitMs = 0);
    // Open the file read and write, creating it when missing; a file that
    // exists (another process may have just made it) is never emptied.
    // Created tells whether this call made it.
    int32_t OpenCreate(uint16_t recSize, bool& created, uint16_t lockWaitMs = 0);
    bool LockWaited() const { return Waited; }
    // Close and release the lock; the result is the close's code.
    int32_t Close();

    int32_t Seek(int64_t recNum);
    int64_t FilePos() const;              // current record number, -1 closed
    int64_t FileSize() const;             // whole records, -1 closed
    int64_t FileSizeBytes() const;        // bytes, -1 closed
    bool Eof() const;                     // position at or past the end
    int32_t Truncate();                   // cut the file at the position
    // Transfer up to count records; the out count is whole records. A read
    // that ends inside a record keeps the partial bytes in the buffer.
    int32_t BlockRead(void* buf, int32_t count, int32_t& done);
    int32_t BlockWrite(const void* buf, int32_t count, int32_t& done);
    // Bytes moved by the last BlockRead, partial record included.
    int64_t LastBytes = 0;

private:
    int Fd = -1;
    bool Waited = false;
    int32_t OpenWith(int flags, uint8_t mode, bool truncate, uint16_t lockWaitMs);
};

// ---------------------------------------------------------------------------
// Retrying wrappers: true when IOCODE is 0 afterwards.

bool IORESET(TBinFile& F, uint16_t RecSize, uint8_t Mode);
bool IOREWRITE(TBinFile& F, uint16_t RecSize, uint8_t Mode);
// Open, or create when missing, without ever emptying the file.
bool IOOPENCREATE(TBinFile& F, uint16_t RecSize, uint8_t Mode, bool& Created);
bool IOSEEK(TBinFile& F, int64_t RecNum);
bool IOREAD(TBinFile& F, void* Rec);
bool IOWRITE(TBinFile& F, const void* Rec);
bool IOBLOCKREAD(TBinFile& F, void* Buf, int32_t Count, int32_t& Read);
bool IOBLOCKWRITE(TBinFile& F, const void* Buf, int32_t Count, int32_t& Written);

// Record shifting on a file the caller has open (no buffering, no retries).
// ADDRECORD makes room at 1-based Position (1 .. count + 1) and leaves the
// file positioned at the free slot; KILLRECORD removes the record at 1-based
// Position (1 .. count). Out of range: nothing happens.
void ADDRECORD(TBinFile& F, int32_t Position, uint16_t RecSize);
void KILLRECORD(TBinFile& F, int32_t Position, uint16_t RecSize);

// ---------------------------------------------------------------------------
// TFileBuffer: a record file with one read/write buffer in front of it.

class TFileBuffer {
public:
    // Permission bits for a file this object creates.
    mode_t CreatePerm = FilePermShared;

    explicit TFileBuffer(int32_t BufSize);   // CREATE
    ~TFileBuffer();
    TFileBuffer(const TFileBuffer&) = delete;
    TFileBuffer& operator=(const TFileBuffer&) = delete;

    // Open modes: 1 existing, 2 existing or create, 3 as 2 then append,
    // 4 create (empty). StartOffset: byte offset to position at (0 = start).
    bool OPENSTREAM(const std::string& Name, int32_t RecSize, uint8_t OpenMode,
                    uint8_t ShareMode, int64_t StartOffset);
    // Write back, close, free the buffer. IOCODE keeps the first error of the
    // write-backs since the open, else the close's code; true when 0.
    bool CLOSESTREAM();

    bool READRECORD(void* Rec);
    void WRITERECORD(const void* Rec);
    int32_t READBLOCK(void* Data, int32_t Size);
    void READBLOCK(void* Data, int32_t Size, int32_t& Count);
    void WRITEBLOCK(const void* Data, int32_t Size);
    char READCHAR();

    bool SEEKRECORD(int64_t N);
    bool SEEKRAW(int64_t Offset);
    bool SEEKRECORDBACK(int64_t N);
    bool SEEKRAWBACK(int64_t Offset, int32_t Size);

    int64_t FILEPOSRAW() const;
    int64_t FILEPOSRECORD() const;
    int64_t FILESIZERAW();
    int64_t FILESIZERECORD();
    bool EOF_() const;
    void FLUSHBUFFER();
    void FILLBUFFER();

    // Insert at 1-based Position (1 .. count + 1); remove at 0-based Index.
    void ADDRECORD(int32_t Position, const void* Rec);
    void REMOVERECORD(int32_t Index);

    bool Opened() const { return IsOpen; }
    bool Created() const { return WasCreated; }
    int32_t RecordSize() const { return RecSize; }
    int32_t BufferSize() const { return BufSize; }

private:
    int32_t RecSize = 1;
    int32_t BufSize;
    std::unique_ptr<char[]> Buffer;
    int32_t BufRead = 0;     // valid bytes in the buffer
    int64_t BufStart = 0;    // file offset of Buffer[0]
    int64_t BufEnd = 0;      // file offset just past the valid bytes
    int32_t BufPos = 0;      // position inside the buffer
    TBinFile InFile;
    bool BufEOF = false;     // the last fill reached the end of the file
    bool BufDirty = false;
    bool IsOpen = false;
    bool WasCreated = false;
    int32_t WriteError = 0;  // first failed write-back since the open

    void CloseFile();
    void FillAt(int64_t Offset);
};

// Construct a TFileBuffer and open it; on failure FB is left empty.
bool FBOPEN(std::unique_ptr<TFileBuffer>& FB, const std::string& Name,
            int32_t BufSize, int32_t RecSize, uint8_t OpenMode,
            uint8_t ShareMode, int64_t StartOffset,
            mode_t CreatePerm = FilePermShared);

// ---------------------------------------------------------------------------
// Whole files.

// Copy in 32768-byte blocks; with KeepTime the target gets the source's
// modification time. The target is created with the source's permission bits.
// A copy cut short by any error is false (IOCODE tells) and leaves no target.
bool FILECOPY(const std::string& Source, const std::string& Target, bool KeepTime);
// Rename, else copy and erase the source; 0 when done, else IOCODE. A failed
// copy keeps the source.
int32_t FILEMOVE(const std::string& Source, const std::string& Target);
// Moves Source to Target unless Target exists: never replaces a file, also
// when another process makes Target meanwhile. Across file systems a copy
// made beside Target is put in place the same way. False leaves Source;
// errno is EEXIST when Target was there.
bool FILEMOVENOREPLACE(const std::string& Source, const std::string& Target);
// Rename atomically, replacing a file named NewName; 0 when done.
uint8_t FILERENAME(const std::string& OldName, const std::string& NewName);
bool FILEERASE(const std::string& Name);
bool FILEEXIST(const std::string& Name);
bool DIREXISTS(const std::string& Name);
// The name as its folder spells it (case ignored); with Exact clear the first
// entry containing the name's file part. IOCODE 0 found, 2 not.
std::string FILEFIND(const std::string& Name, bool Exact);
int64_t FILEBYTESIZE(const std::string& Name);
// The lines of a text file read with shared access: LF ends a line and a CR
// before it (a file edited on another system) is dropped. False (Lines
// empty) when the file cannot be opened.
bool READTEXTLINES(const std::string& Name, std::vector<std::string>& Lines);
// Append Text and a line feed in one append-mode write; 0 or the errno.
int32_t APPENDTEXT(const std::string& Name, const std::string& Text,
                   mode_t CreatePerm = FilePermShared);
// Write Size bytes at byte Offset, creating the file; 0 or the first code.
uint16_t SAVEFILEPOS(const std::string& Name, const void* Data, int32_t Size,
                     int64_t Offset, mode_t CreatePerm = FilePermShared);

// ---------------------------------------------------------------------------
// Folders.

bool DIRCREATE(const std::string& Path);
bool DIRCHANGE(const std::string& Path);
// The current folder as CLEANPATHNAME gives it; empty when it cannot be read.
std::string DIRCURRENT();
void DIRCLEAN(const std::string& Folder, const std::string& Keep);
void DIRCLEAR(const std::string& Folder, const std::string& Mask);

// ---------------------------------------------------------------------------
// Names.

std::string DIRSLASH(const std::string& Path);
std::string JUSTPATH(const std::string& Name);
std::string JUSTFILE(const std::string& Name);
std::string JUSTFILENAME(const std::string& Name);
std::string JUSTFILEEXT(const std::string& Name);
std::string CLEANPATHNAME(const std::string& Path);
std::string SHORTENFN(const std::string& Name, int32_t Width);
bool ISVALIDFILENAME(const std::string& Name, bool AllowPath);
// The one rule for a file name that comes from outside (a caller, a transfer
// protocol or its log, an archive, a packet) before it is joined to a
// folder: not empty, at most PlainFileNameMax bytes, no '/' or '\\', not
// "." or "..", no leading '-' (never taken for an option), no control
// character.
inline constexpr std::size_t PlainFileNameMax = 255;
bool ISPLAINFILENAME(const std::string& Name);
// Units: words 4 to 7 name gb, mb, kb and bytes ("A A A gb mb kb b").
std::string TRANSLATESIZE(const std::string& Units, int64_t Size);
bool HASWILD(const std::string& Mask);
bool WILDMATCH(const std::string& Mask, const std::string& Text, bool IgnoreCase);
