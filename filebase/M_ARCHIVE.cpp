/*
 * Recognises an archive by its first bytes and gives the format readers their common file access.
 * GETARCHIVECLASS turns the letter from GETARCHIVETYPE into a reader, whose base constructor opens
 * the file and notes its size. A file that cannot be opened still yields an object, but its SEEK
 * and READ fail, which a reader takes as the end of the list.
 */
#include "filebase/M_ARCHIVE.h"

#include "filebase/M_ARCHIVE_LZH.h"
#include "filebase/M_ARCHIVE_RAR.h"
#include "filebase/M_ARCHIVE_ZIP.h"

TArchiveViewer::TArchiveViewer(const std::string& Path, int32_t BufSize)
    : ArcFile(BufSize), ArcName(Path)
{
    // Read/write, deny none: the file may be in use by another node.
    Opened = !Path.empty() && ArcFile.OPENSTREAM(Path, 1, 1, fmRWDenyNone, 0);
    // Second try, read-only, so an archive this process may not write can still be listed.
    if (!Opened) Opened = !Path.empty() && ArcFile.OPENSTREAM(Path, 1, 1, fmReadDenyNone, 0);
    FileSize = Opened ? ArcFile.FILESIZERAW() : 0;
}

TArchiveViewer::~TArchiveViewer()
{
    if (Opened) ArcFile.CLOSESTREAM();
}

// An empty name means the end of the list, so a caller's loop over a plain base object stops at
// once.
void TArchiveViewer::FINDFIRST(TArchiveSearchRec& Rec) { Rec = {}; }
void TArchiveViewer::FINDNEXT(TArchiveSearchRec& Rec) { Rec = {}; }

bool TArchiveViewer::SEEK(int64_t Offset)
{
    // An offset equal to FileSize is accepted; the READ after it then fails.
    if (!Opened || Offset < 0 || Offset > FileSize) return false;
    return ArcFile.SEEKRAW(Offset);
}

bool TArchiveViewer::READ(void* Data, int32_t Count)
{
    if (!Opened) return false;
    auto* out = static_cast<uint8_t*>(Data);
    // READBLOCK may return less than asked, so this goes on until Count is used up. A Count of 0
    // succeeds without reading.
    while (Count > 0) {
        int32_t got = ArcFile.READBLOCK(out, Count);
        if (got <= 0) return false;
        out += got;
        Count -= got;
    }
    return true;
}

bool TArchiveViewer::READAT(int64_t Offset, void* Data, int32_t Count)
{
    return SEEK(Offset) && READ(Data, Count);
}

char GETARCHIVETYPE(const std::string& Path)
{
    if (Path.empty()) return '?';
    TBinFile f(Path);
    if (!IORESET(f, 1, fmReadDenyNone)) return '?';
    uint8_t b[5] = {};
    int32_t got = 0;
    f.BlockRead(b, 5, got);
    f.Close();
    if (got >= 3 && b[0] == 'R' && b[1] == 'a' && b[2] == 'r') return 'R';
    if (got >= 2 && b[0] == 'P' && b[1] == 'K') return 'Z';
    if (got >= 5 && b[2] == '-' && b[3] == 'l' && (b[4] == 'h' || b[4] == 'z')) return 'L';
    return '?';
}

std::unique_ptr<TArchiveViewer> GETARCHIVECLASS(const std::string& Path)
{
    switch (GETARCHIVETYPE(Path)) {
    case 'L': return std::make_unique<TArcViewerLZH>(Path, 8192);
    case 'R': return std::make_unique<TArcViewerRAR>(Path, 8192);
    case 'Z': return std::make_unique<TArcViewerZip>(Path, 16384);
    default: return nullptr;
    }
}
