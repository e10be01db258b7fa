#pragma once
// M_ARCHIVE: lists the entries of ZIP, RAR (4 and 5) and LZH archives
// without unpacking them. GETARCHIVETYPE sniffs a file, GETARCHIVECLASS
// gives the reader for it; callers loop FINDFIRST, then FINDNEXT until the
// entry's name is empty.
//
// Archives come from callers' uploads: every reader treats the file as
// hostile. A header that does not move the reader forward, a size below a
// header's least size or an offset past 32 bits ends the list; nothing raises.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/m_FileIO.h"

struct TArchiveSearchRec {
    std::string Name;   // path inside the archive, the format's separators, at most 255
    int32_t Size = 0;   // uncompressed bytes
    uint32_t Time = 0;  // DOS packed date and time
    bool Directory = false;
};

class TArchiveViewer {
public:
    TArchiveViewer(const std::string& Path, int32_t BufSize);  // CREATE
    virtual ~TArchiveViewer();
    TArchiveViewer(const TArchiveViewer&) = delete;
    TArchiveViewer& operator=(const TArchiveViewer&) = delete;

    virtual void FINDFIRST(TArchiveSearchRec& Rec);
    virtual void FINDNEXT(TArchiveSearchRec& Rec);

    TFileBuffer ArcFile;
    char ArcType = '?';
    char PathChar = '\\';
    std::string ArcName;
    std::string ErrorText;   // for the caller's log; the readers leave it empty

protected:
    bool Opened = false;
    int64_t FileSize = 0;
    // Reads exactly Count bytes from the current position; false on a short read.
    bool READ(void* Data, int32_t Count);
    bool READAT(int64_t Offset, void* Data, int32_t Count);
    bool SEEK(int64_t Offset);
};

// 'R', 'Z', 'L' or '?'.
char GETARCHIVETYPE(const std::string& Path);
// A reader for the file's type, or none for '?'.
std::unique_ptr<TArchiveViewer> GETARCHIVECLASS(const std::string& Path);

// Little-endian numbers from a byte buffer.
inline uint16_t ArcWord(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }
inline uint32_t ArcLong(const uint8_t* P)
{
    return static_cast<uint32_t>(P[0]) | (static_cast<uint32_t>(P[1]) << 8) |
           (static_cast<uint32_t>(P[2]) << 16) | (static_cast<uint32_t>(P[3]) << 24);
}
// Offsets in archives are 32-bit: anything further ends a listing.
constexpr int64_t ArcMaxOffset = 0xFFFFFFFFLL;
