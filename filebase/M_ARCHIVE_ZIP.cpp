/*
 * Lists a ZIP file by finding the end record at its tail, taking the central directory's offset
 * from it and walking the directory one header at a time. FINDFIRST does the search and must come
 * first; GETHEADER then fills a record and moves NextHeader on for the next FINDNEXT. NextHeader
 * is -1 when there is nothing to list, and the record's name then stays empty.
 */
#include "filebase/M_ARCHIVE_ZIP.h"

#include <algorithm>
#include <vector>

namespace {
constexpr uint32_t EndSignature = 0x06054B50;
constexpr uint32_t CentralSignature = 0x02014B50;
constexpr int32_t EndSize = 22;
constexpr int64_t MaxComment = 65535;
}  // namespace

TArcViewerZip::TArcViewerZip(const std::string& Path, int32_t BufSize)
    : TArchiveViewer(Path, BufSize)
{
    ArcType = 'Z';
    PathChar = '/';
}

void TArcViewerZip::FINDFIRST(TArchiveSearchRec& Rec)
{
    Rec = {};
    NextHeader = -1;
    if (FileSize < EndSize) return;
    uint8_t end[EndSize];
    if (!READAT(FileSize - EndSize, end, EndSize)) return;
    if (ArcLong(end) != EndSignature) {
        // An archive comment follows the end record: search back through the
        // tail, which is at most the record plus the longest comment.
        int64_t from = std::max<int64_t>(0, FileSize - EndSize - MaxComment);
        auto len = static_cast<int32_t>(FileSize - from);
        std::vector<uint8_t> tail(static_cast<size_t>(len));
        if (!READAT(from, tail.data(), len)) return;
        int64_t at = -1;
        // The position len - EndSize was tested above, so the search starts one byte before it.
        // Going backwards finds the signature nearest the end of the file first.
        for (int64_t i = len - EndSize - 1; i >= 0; --i) {
            if (ArcLong(tail.data() + i) == EndSignature) {
                at = i;
                break;
            }
        }
        if (at < 0) return;
        std::copy_n(tail.data() + at, EndSize, end);
    }
    NextHeader = ArcLong(end + 16);
    GETHEADER(Rec);
}

void TArcViewerZip::FINDNEXT(TArchiveSearchRec& Rec)
{
    Rec = {};
    GETHEADER(Rec);
}

void TArcViewerZip::GETHEADER(TArchiveSearchRec& Rec)
{
    Rec = {};
    if (NextHeader < 0 || NextHeader > ArcMaxOffset) return;
    // What follows the last directory header has another signature, which ends the listing here in
    // the normal case.
    if (!READAT(NextHeader, Header, sizeof Header) || ArcLong(Header) != CentralSignature) {
        NextHeader = -1;
        return;
    }
    uint16_t nameLen = ArcWord(Header + 28);
    int32_t keep = std::min<int32_t>(nameLen, 255);
    char name[255];
    if (!READ(name, keep)) {
        NextHeader = -1;
        return;
    }
    Rec.Name.assign(name, static_cast<size_t>(keep));
    Rec.Size = static_cast<int32_t>(ArcLong(Header + 24));
    // The date goes in the high 16 bits and the time in the low 16, the packed DOS form.
    Rec.Time = (static_cast<uint32_t>(ArcWord(Header + 14)) << 16) | ArcWord(Header + 12);
    Rec.Directory = !Rec.Name.empty() && Rec.Name.back() == '/' && Rec.Size == 0;
    // The whole name is skipped, not only the part kept.
    NextHeader += static_cast<int64_t>(sizeof Header) + nameLen + ArcWord(Header + 30) +
                  ArcWord(Header + 32);
}
