// The file layer's buffered record stream TFileBuffer (m_FileIO).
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

// ---------------------------------------------------------------------------
// TFileBuffer

TFileBuffer::TFileBuffer(int32_t BufSize_) : BufSize(BufSize_ < 1 ? 1 : BufSize_) {}

// An open stream is written back and closed here, but a destructor returns nothing, so a caller
// who must know that the data arrived calls CLOSESTREAM first and checks its result.
TFileBuffer::~TFileBuffer()
{
    if (IsOpen) CLOSESTREAM();
}

// Drops the buffer without writing it back, so pending bytes must be flushed beforehand.
// WriteError is left alone; OPENSTREAM clears it.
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

// Mode 1 needs an existing file, 2 creates a missing one, 3 does the same but starts at the end,
// and 4 starts an empty file. InFile is opened with a record size of 1, so offsets here are bytes
// and RecSize is applied only by the record methods. RecSize is at least 1 because the position
// and size methods divide by it.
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

    // StartOffset is sought last, so a nonzero one overrides the end position of mode 3.
    if ((OpenMode == 3 && !IOSEEK(InFile, InFile.FileSizeBytes())) ||
        (StartOffset != 0 && !IOSEEK(InFile, StartOffset))) {
        int32_t code = IOCODE;
        CloseFile();
        IOCODE = code;
        return false;
    }

    Buffer.reset(new char[static_cast<size_t>(BufSize)]());
    // The first fill belongs to the opening: FILLBUFFER returns nothing, so IOCODE shows whether
    // the file can be read at all.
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

// Reports the first write error since OPENSTREAM, even one from a flush long ago. Closing a stream
// that is not open succeeds and leaves IOCODE as it was.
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

// Writes the BufRead valid bytes back to BufStart and keeps the buffer and BufPos usable. It moves
// the file position, so callers flush before they seek. The dirty flag falls even after a failure:
// the block is not tried again, and the error waits in WriteError for CLOSESTREAM.
void TFileBuffer::FLUSHBUFFER()
{
    if (!Buffer || !BufDirty) return;
    int32_t written = 0;
    if (!IOSEEK(InFile, BufStart) || !IOBLOCKWRITE(InFile, Buffer.get(), BufRead, written)) {
        if (!WriteError) WriteError = IOCODE;
    }
    BufDirty = false;
}

// Loads the buffer from wherever InFile stands and overwrites its content, so a dirty buffer has
// to be flushed first. Afterwards the buffer covers the file bytes from BufStart up to, not
// including, BufEnd, and BufPos counts from BufStart.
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

// Refills at most once, so one call delivers no more than BufSize bytes: with a buffer of 100, a
// request for 250 yields 100 or less. Count tells how many arrived, and callers must use it.
void TFileBuffer::READBLOCK(void* Data, int32_t Size, int32_t& Count)
{
    Count = 0;
    if (!IsOpen || Size <= 0) return;
    // The sum is taken in 64 bits so that a huge Size cannot overflow it.
    if (static_cast<int64_t>(BufPos) + Size > BufRead) {
        if (BufDirty) FLUSHBUFFER();
        if (BufEOF) {
            // The file ends in this buffer, so only the remainder is handed out: BufRead 30 and
            // BufPos 25 leave 5 of 10 wanted bytes. The floor of 0 covers a BufPos beyond the
            // valid bytes.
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

// A partial last record returns false although its bytes were copied and the position moved.
// RecSize must not exceed BufSize, or no record can arrive whole.
bool TFileBuffer::READRECORD(void* Rec)
{
    return READBLOCK(Rec, RecSize) == RecSize;
}

// The result has no room for an end mark, so ask EOF_ before each call.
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
        // A block of 250 with a buffer of 100 goes as 100, 100 and 50; each piece fits, so the
        // recursion is one level deep.
        for (int32_t off = 0; off < Size; off += BufSize)
            WRITEBLOCK(src + off, std::min(BufSize, Size - off));
        return;
    }
    if (BufPos + Size <= BufSize) {
        std::memcpy(Buffer.get() + BufPos, src, static_cast<size_t>(Size));
        BufPos += Size;
    } else {
        // With BufSize 100, BufPos 90 and Size 20, 10 bytes complete the buffer, which is flushed,
        // and the other 10 start the next one at BufStart + 100. That one is not read from the
        // file: BufRead 10 limits a later flush to the bytes really written.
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

// A target inside the buffer costs no file access and leaves pending writes pending. BufEnd itself
// lies outside, so seeking to the end of the file loads an empty buffer.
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
    // With BufSize 100, Offset 500 and Size 20 the buffer starts at 420 and BufPos becomes 80, so
    // the four records before it are already loaded. A Size of 150 would give 550, past the wanted
    // offset, and is pulled back to 500.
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

// Counts bytes still waiting in the buffer. When the file goes on past the buffer they are flushed
// first, because InFile knows only what was written.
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

// An incomplete record at the end is not counted: 120 bytes with RecSize 50 make 2.
int64_t TFileBuffer::FILESIZERECORD() { return FILESIZERAW() / RecSize; }

// A closed stream counts as ended, so read loops stop. Otherwise both must hold: the position is
// at the end of the buffer, and the file ends there too.
bool TFileBuffer::EOF_() const
{
    return !IsOpen || (BufStart + BufPos >= BufEnd && BufEOF);
}

// Inserts before the 1-based Position, while REMOVERECORD counts from 0; count + 1 appends.
void TFileBuffer::ADDRECORD(int32_t Position, const void* Rec)
{
    if (!IsOpen) return;
    int64_t count = FILESIZERECORD();
    if (Position < 1 || Position > count + 1) return;
    std::vector<char> tmp(static_cast<size_t>(RecSize));
    // Runs from the last record down so that none is overwritten before it is moved. With 3
    // records and Position 2, index 2 goes to 3, 1 to 2, and Rec lands at index 1.
    for (int64_t i = count - 1; i >= Position - 1; --i) {
        SEEKRECORD(i);
        READRECORD(tmp.data());
        SEEKRECORD(i + 1);
        WRITERECORD(tmp.data());
    }
    SEEKRECORD(Position - 1);
    WRITERECORD(Rec);
    FLUSHBUFFER();
    // Reading resumes behind the flushed buffer, not behind the new record, so callers seek before
    // they go on.
    FILLBUFFER();
}

void TFileBuffer::REMOVERECORD(int32_t Index)
{
    if (!IsOpen) return;
    int64_t count = FILESIZERECORD();
    if (Index < 0 || Index >= count) return;
    std::vector<char> tmp(static_cast<size_t>(RecSize));
    // Runs upwards, each record moving one place down: with 4 records and Index 1, 2 goes to 1 and
    // 3 to 2, then the file is cut to 3.
    for (int64_t i = Index + 1; i < count; ++i) {
        SEEKRECORD(i);
        READRECORD(tmp.data());
        SEEKRECORD(i - 1);
        WRITERECORD(tmp.data());
    }
    // Must precede the cut, or a later flush could write the old tail back.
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
    // The assignment destroys a stream already held in FB, which writes it back before the new one
    // opens, even on the same file. On failure FB ends up empty.
    FB = std::make_unique<TFileBuffer>(BufSize);
    FB->CreatePerm = CreatePerm;
    if (!FB->OPENSTREAM(Name, RecSize, OpenMode, ShareMode, StartOffset)) {
        FB.reset();
        return false;
    }
    return true;
}
