/*
 * Lists the entries of a RAR archive by stepping from block header to block header, without
 * unpacking any data. FINDFIRST reads the signature, picks the RAR 4 or RAR 5 layout and steps
 * past the main header; FINDNEXT then calls NEXT4 or NEXT5, which pass over other blocks until a
 * file block fills the record. They share NextHeader, the offset of the next block, where -1 means
 * the listing is over, so FINDFIRST has to run before FINDNEXT. An empty Rec.Name tells the caller
 * that there is no further entry.
 */
#include "filebase/M_ARCHIVE_RAR.h"

#include <algorithm>
#include <cstring>

#include "foundation/m_DateTime.h"

namespace {
constexpr uint8_t Rar4Mark[] = {'R', 'a', 'r', '!', 26, 7, 0};
constexpr uint8_t Rar5Mark[] = {'R', 'a', 'r', '!', 26, 7, 1, 0};
constexpr int32_t BlockHeadSize = 7;
constexpr int32_t FileFixedSize = 25;
// Seconds from 1601 (Windows file times) to 1970.
constexpr int64_t WindowsEpochGap = 11644473600LL;

// FileTime counts steps of 100 nanoseconds, so 132000000000000000 becomes 13200000000 seconds and,
// less the gap, 1555526400. A time that does not fit 32 unsigned bits after 1970 gives 0, which
// NEXT5 treats as no time.
uint32_t WindowsToDos(uint64_t FileTime)
{
    int64_t unix = static_cast<int64_t>(FileTime / 10000000ULL) - WindowsEpochGap;
    if (unix < 0 || unix > 0xFFFFFFFFLL) return 0;
    return DATEUNIX2DOS(static_cast<uint32_t>(unix));
}
}  // namespace

TArcViewerRAR::TArcViewerRAR(const std::string& Path, int32_t BufSize)
    : TArchiveViewer(Path, BufSize)
{
    ArcType = 'R';
    PathChar = '\\';
}

// 7 bits a byte, lowest first; a byte below 128 ends it. Longer than 10
// bytes marks the number bad.
uint32_t TArcViewerRAR::READVINT()
{
    uint64_t value = 0;
    for (int i = 0; i < 10; ++i) {
        uint8_t b = 0;
        if (!READ(&b, 1)) {
            // 0 is also a valid number, so only BadNumber tells a failure. It stays set, which
            // lets callers read several fields and test once.
            BadNumber = true;
            return 0;
        }
        // The bytes 0xC3 0x02 give 67 + (2 << 7) = 323.
        value |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
        if (b < 128) return static_cast<uint32_t>(value);
    }
    BadNumber = true;
    return 0;
}

void TArcViewerRAR::FINDFIRST(TArchiveSearchRec& Rec)
{
    Rec = {};
    NextHeader = -1;
    BadNumber = false;
    std::memset(Signature, 0, sizeof Signature);
    // A file shorter than 8 bytes is read as far as it goes; the cleared rest of Signature then
    // keeps bytes of an earlier call out of the comparison.
    if (!READAT(0, Signature, std::min<int32_t>(8, static_cast<int32_t>(FileSize)))) return;
    if (std::memcmp(Signature, Rar5Mark, sizeof Rar5Mark) == 0) {
        Rar5 = true;
        PathChar = '/';
        SEEK(sizeof Rar5Mark);
        uint8_t crc[4];
        if (!READ(crc, 4)) return;
        HeadCRC5 = ArcLong(crc);
        HeadSize5 = READVINT();
        // The header size counts from the type field, so the position is taken after the size and
        // before the type.
        int64_t start = ArcFile.FILEPOSRAW();
        HeadType5 = READVINT();
        HeadFlags5 = READVINT();
        if (BadNumber) return;
        NextHeader = start + HeadSize5;
        FINDNEXT(Rec);
    } else if (std::memcmp(Signature, Rar4Mark, sizeof Rar4Mark) == 0) {
        Rar5 = false;
        uint8_t h[BlockHeadSize];
        if (!READAT(sizeof Rar4Mark, h, BlockHeadSize)) return;
        HEAD_TYPE = h[2];
        HEAD_SIZE = ArcWord(h + 5);
        if (HEAD_TYPE != 0x73 || HEAD_SIZE < BlockHeadSize) return;
        NextHeader = static_cast<int64_t>(sizeof Rar4Mark) + HEAD_SIZE;
        FINDNEXT(Rec);
    }
}

void TArcViewerRAR::FINDNEXT(TArchiveSearchRec& Rec)
{
    Rec = {};
    if (NextHeader < 0) return;
    if (Rar5)
        NEXT5(Rec);
    else
        NEXT4(Rec);
    // NEXT4 and NEXT5 return early on a read error or a bad header without touching the name, so
    // this one test ends the listing for all of those cases.
    if (Rec.Name.empty()) NextHeader = -1;
}

void TArcViewerRAR::NEXT4(TArchiveSearchRec& Rec)
{
    for (;;) {
        if (NextHeader > ArcMaxOffset) return;
        uint8_t h[BlockHeadSize];
        if (!READAT(NextHeader, h, BlockHeadSize)) return;
        HEAD_CRC = ArcWord(h);
        HEAD_TYPE = h[2];
        HEAD_FLAGS = ArcWord(h + 3);
        HEAD_SIZE = ArcWord(h + 5);
        if (HEAD_SIZE < BlockHeadSize) return;
        if (HEAD_TYPE == 0x74) break;
        // With flag 0x8000 a data area follows the header: a size of 32 and 100 added bytes skip
        // 132. HEAD_SIZE is at least 7 here, so the loop always moves forward.
        int64_t skip = HEAD_SIZE;
        if (HEAD_FLAGS & 0x8000) {
            uint8_t add[4];
            if (!READ(add, 4)) return;
            skip += ArcLong(add);
        }
        NextHeader += skip;
    }
    if (HEAD_SIZE < BlockHeadSize + FileFixedSize) return;
    uint8_t f[FileFixedSize];
    if (!READ(f, FileFixedSize)) return;
    PACK_SIZE = ArcLong(f);
    UNP_SIZE = ArcLong(f + 4);
    HOST_OS = f[8];
    FILE_CRC = ArcLong(f + 9);
    FTIME = ArcLong(f + 13);
    UNP_VER = f[17];
    METHOD = f[18];
    NAME_SIZE = ArcWord(f + 19);
    ATTR = ArcLong(f + 21);
    uint64_t highPack = 0;
    if (HEAD_FLAGS & 0x100) {
        // These 8 bytes stand between the fixed fields and the name, so they must be consumed for
        // the name to start at the right place. Only the first four, the high half of the packed
        // size, are used.
        uint8_t high[8];
        if (!READ(high, 8)) return;
        highPack = ArcLong(high);
    }
    // The name record holds at most 255 bytes; longer names are cut, not
    // read by their low byte alone.
    int32_t keep = std::min<int32_t>(NAME_SIZE, 255);
    char name[255];
    if (!READ(name, keep)) return;
    Rec.Name.assign(name, static_cast<size_t>(keep));
    Rec.Size = static_cast<int32_t>(UNP_SIZE);
    Rec.Time = FTIME;
    Rec.Directory = (HEAD_FLAGS & 0xE0) == 0xE0;
    // HEAD_SIZE already covers the name in full, so a cut name does not shift the next header. A
    // header of 50 bytes with 1000 packed bytes moves on by 1050.
    NextHeader += static_cast<int64_t>(HEAD_SIZE) + PACK_SIZE + static_cast<int64_t>(highPack << 32);
}

// Returns the DOS time held in the extra record at At, or 0 when that record is of another type,
// holds no time or cannot be read. It moves the file position and may leave BadNumber set.
uint32_t TArcViewerRAR::READEXTRATIME(int64_t At)
{
    if (!SEEK(At)) return 0;
    READVINT();   // record size
    uint32_t type = READVINT();
    if (BadNumber || type != 3) return 0;
    uint32_t flags = READVINT();
    if (BadNumber) return 0;
    if ((flags & 0x000E) == 0) return 0;   // no time stored
    // Times are stored modification, creation, access: the first present is first.
    if (flags & 0x0001) {
        uint8_t t[4];
        return READ(t, 4) ? DATEUNIX2DOS(ArcLong(t)) : 0;
    }
    uint8_t t[8];
    if (!READ(t, 8)) return 0;
    return WindowsToDos(static_cast<uint64_t>(ArcLong(t)) |
                        (static_cast<uint64_t>(ArcLong(t + 4)) << 32));
}

void TArcViewerRAR::NEXT5(TArchiveSearchRec& Rec)
{
    for (;;) {
        if (NextHeader > ArcMaxOffset) return;
        uint8_t crc[4];
        if (!READAT(NextHeader, crc, 4)) return;
        HeadCRC5 = ArcLong(crc);
        HeadSize5 = READVINT();
        int64_t start = ArcFile.FILEPOSRAW();
        HeadType5 = READVINT();
        HeadFlags5 = READVINT();
        ExtraSize5 = (HeadFlags5 & 0x0001) ? READVINT() : 0;
        DataSize5 = (HeadFlags5 & 0x0002) ? READVINT() : 0;
        // One test covers all the numbers read above, as BadNumber is not cleared between them.
        if (BadNumber || HeadSize5 < 2) return;
        if (HeadType5 == 2) {
            FileFlags5 = READVINT();
            bool dir = FileFlags5 & 0x0001;
            uint32_t size = READVINT();
            READVINT();   // attributes
            uint32_t time = 0;
            uint8_t t[4];
            if (FileFlags5 & 0x0002) {
                if (!READ(t, 4)) return;
                time = DATEUNIX2DOS(ArcLong(t));
            }
            // The checksum is read only to get past it; without its flag nothing is consumed.
            if ((FileFlags5 & 0x0004) && !READ(t, 4)) return;
            READVINT();   // compression information
            READVINT();   // host OS
            uint32_t nameLen = READVINT();
            if (BadNumber || nameLen > 255) return;
            char name[255];
            if (!READ(name, static_cast<int32_t>(nameLen))) return;
            // The extra area starts right behind the name, and READEXTRATIME moves the file
            // position, so the place is noted first.
            int64_t afterName = ArcFile.FILEPOSRAW();
            if (ExtraSize5 > 0) {
                uint32_t extraTime = READEXTRATIME(afterName);
                if (extraTime != 0) time = extraTime;
                // A damaged extra record costs only its time, not the entry or the rest of the
                // listing.
                BadNumber = false;
            }
            Rec.Name.assign(name, nameLen);
            Rec.Size = static_cast<int32_t>(size);
            Rec.Time = time;
            Rec.Directory = dir;
            int64_t next = afterName + ExtraSize5 + DataSize5;
            // A header that does not move forward would list itself forever.
            NextHeader = next > NextHeader ? next : -1;
            return;
        }
        if (HeadType5 != 3) return;
        // Service blocks are passed over whole, header and data, while types other than 2 and 3
        // end the listing.
        int64_t next = start + HeadSize5 + DataSize5;
        if (next <= NextHeader) return;
        NextHeader = next;
    }
}
