/*
 * Lists an LZH archive by hopping from header to header, one entry per FINDNEXT. NextHeader
 * carries the place between calls: FINDNEXT takes it, sets it to -1 and stores a new offset only
 * once the entry's headers have been read, so an early return ends the list. Header levels 0, 1
 * and 2 share the fixed fields but differ in where the name and the sizes are kept.
 */
#include "filebase/M_ARCHIVE_LZH.h"

#include <algorithm>
#include <vector>

#include "foundation/m_DateTime.h"

namespace {
// Bytes of the base header after its size and checksum bytes.
constexpr int32_t LeastHeaderSize = 19;
constexpr int32_t LeastExtSize = 3;   // type byte and the next size
}  // namespace

TArcViewerLZH::TArcViewerLZH(const std::string& Path, int32_t BufSize)
    : TArchiveViewer(Path, BufSize)
{
    ArcType = 'L';
    PathChar = '\\';
}

void TArcViewerLZH::FINDFIRST(TArchiveSearchRec& Rec)
{
    NextHeader = 0;
    FINDNEXT(Rec);
}

void TArcViewerLZH::FINDNEXT(TArchiveSearchRec& Rec)
{
    Rec = {};
    FileName.clear();
    FolderName.clear();
    if (NextHeader < 0 || NextHeader > ArcMaxOffset) return;
    const int64_t here = NextHeader;
    NextHeader = -1;
    if (!READAT(here, Header, sizeof Header)) return;
    uint8_t level = Header[20];
    // Level 2 keeps a 16-bit total size where the others keep a size byte.
    uint32_t headSize = level == 2 ? ArcWord(Header) : Header[0];
    // A zero size marks the end of the archive.
    if (headSize == 0 || (level < 2 && headSize < static_cast<uint32_t>(LeastHeaderSize))) return;
    uint32_t packed = ArcLong(Header + 7);
    Rec.Size = static_cast<int32_t>(ArcLong(Header + 11));
    Rec.Time = ArcLong(Header + 15);
    if (level > 2) return;

    std::string name;
    if (level < 2) {
        uint8_t len = 0;
        char buf[255];
        if (!READ(&len, 1) || !READ(buf, len)) return;
        name.assign(buf, len);
        if (level == 1) name = name.substr(0, name.find('\0'));
    }
    if (level == 0) {
        Rec.Name = name;
        // headSize leaves out its own size and checksum bytes, hence the 2: a header at 0 with
        // headSize 30 and 100 packed bytes puts the next one at 132.
        NextHeader = here + headSize + packed + 2;
        return;
    }
    if (level == 2) Rec.Time = DATEUNIX2DOS(Rec.Time);

    uint8_t tail[5];   // CRC, OS byte, first extended header size
    if (!READ(tail, 5)) return;
    uint16_t extSize = ArcWord(tail + 3);
    // Level 1 measures its packed size from here, before the extended headers, so the place is
    // noted before the loop moves on.
    const int64_t remembered = ArcFile.FILEPOSRAW();
    bool haveName = level == 1;
    std::vector<uint8_t> ext;
    while (extSize > 0) {
        if (extSize < LeastExtSize) return;
        // extSize counts the two bytes of the next size, which are read separately: 12 gives a
        // type byte, 9 data bytes and then the next size. The least size of 3 keeps ext[0] valid.
        ext.resize(extSize - 2u);
        uint8_t next[2];
        if (!READ(ext.data(), static_cast<int32_t>(ext.size())) || !READ(next, 2)) return;
        size_t dataLen = std::min<size_t>(ext.size() - 1, 255);
        const char* data = reinterpret_cast<const char*>(ext.data() + 1);
        if (ext[0] == 1) {
            FileName.assign(data, dataLen);
            haveName = true;
        } else if (ext[0] == 2) {
            FolderName.assign(data, dataLen);
            std::replace(FolderName.begin(), FolderName.end(), '\xFF', PathChar);
            if (FolderName.empty() || FolderName.back() != PathChar) FolderName += PathChar;
        }
        extSize = ArcWord(next);
    }
    if (!FileName.empty()) name = FileName;
    if (!FolderName.empty()) {
        // A folder with no file name beside it is an entry for the directory itself.
        if (haveName && !name.empty()) {
            name = FolderName + name;
        } else {
            name = FolderName;
            Rec.Directory = true;
        }
    }
    Rec.Name = name.substr(0, 255);
    // Level 1 counts the extended headers in the packed size; level 2 does not.
    int64_t next = (level == 1 ? remembered : ArcFile.FILEPOSRAW()) + packed;
    if (Rec.Name.empty() || next <= here) return;
    NextHeader = next;
}
