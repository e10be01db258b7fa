#include "data/BBS_FileBase_Database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "data/BBS_COMMON.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_FileIO.h"

TFileDB::~TFileDB() { CLOSEBASE(); }

int32_t TFileDB::OPENBASE(bool Create) {
    CLOSEBASE();
    if (BaseName.empty()) return -1;
    if (!OPENFILELIST(BaseName, ListBuffer, DescBuffer, Create ? 2 : 1, fmRWDenyNone)) return -1;
    Total = static_cast<int32_t>(ListBuffer->FILESIZERECORD());
    return 0;
}

void TFileDB::CLOSEBASE() {
    if (ListBuffer) ListBuffer->CLOSESTREAM();
    if (DescBuffer) DescBuffer->CLOSESTREAM();
    ListBuffer.reset();
    DescBuffer.reset();
}

void TFileDB::SEEKFIRST(int32_t RecNum, bool SkipDel) {
    SkipDeleted = SkipDel;
    Found = false;
    if (!ListBuffer) return;
    if (RecNum < 1) RecNum = 1;
    if (!ListBuffer->SEEKRECORD(RecNum - 1)) return;
    SEEKNEXT();
}

void TFileDB::SEEKNEXT() {
    Found = false;
    if (!ListBuffer) return;
    Found = ListBuffer->READRECORD(&Current);
    while (SkipDeleted && Found && (Current.Flags & FDIRDELETED))
        Found = ListBuffer->READRECORD(&Current);
}

void TFileDB::SEEKPREV() {
    Found = false;
    if (!ListBuffer) return;
    // After reading record n the position is n + 1, so n - 1 is two back.
    do {
        int64_t target = ListBuffer->FILEPOSRECORD() - 2;
        if (target < 0 || !ListBuffer->SEEKRECORDBACK(target)) {
            Found = false;
            return;
        }
        Found = ListBuffer->READRECORD(&Current);
    } while (SkipDeleted && Found && (Current.Flags & FDIRDELETED));
}

void TFileDB::GETDESCRIPTION() {
    if (BaseName.empty() || !DescBuffer) return;
    for (std::string& line : Description) line.clear();
    // Counts and lengths come from a file others write: never past what the
    // record holds.
    int lines = std::min<int>(Current.DescLines, FDIRMAXDESCLINES);
    if (lines == 0 || Current.DescPtr < 0 || !DescBuffer->SEEKRAW(Current.DescPtr)) return;
    for (int i = 0; i < lines; ++i) {
        uint8_t len = 0;
        if (DescBuffer->READBLOCK(&len, 1) != 1) break;
        std::string text(len, '\0');
        int32_t got = len == 0 ? 0 : DescBuffer->READBLOCK(text.data(), len);
        text.resize(static_cast<std::size_t>(got));
        // The whole stored line is read so the next one starts in place.
        if (text.size() > MaxLineLength) text.resize(MaxLineLength);
        Description[static_cast<std::size_t>(i)] = text;
        if (got < len) break;
    }
}

std::string FILELISTPATH(const RECFILEBASE& Base) { return BBSCFG.DataPath.str() + Base.FileName.str(); }

// ---- Appending to a base's file list ------------------------------------------------

namespace {

// Holds the base's list (its .des) exclusively while a file's description,
// record and key are appended, so two nodes keep .des, .dir and .dfx in step.
class TListHold : public TFileHold {
public:
    explicit TListHold(const RECFILEBASE& Base)
        : TFileHold(FILELISTPATH(Base) + ".des", O_RDWR | O_CREAT | O_NOFOLLOW) {}
};

// The size of a regular file, 0 when there is none yet, -1 for anything
// else (a folder or a link in its place is never cut).
off_t RegularSize(const std::string& Path) {
    struct stat st{};
    if (::lstat(Path.c_str(), &st) != 0) return errno == ENOENT ? 0 : -1;
    return S_ISREG(st.st_mode) ? st.st_size : -1;
}

std::string DescBytes(const std::vector<std::string>& Lines, std::size_t Cut) {
    std::string out;
    for (const std::string& line : Lines) {
        const std::string l = line.substr(0, std::min<std::size_t>(Cut, 255));
        out += static_cast<char>(l.size());
        out += l;
    }
    return out;
}

}  // namespace

int32_t APPENDDESCRIPTION(const RECFILEBASE& Base, const std::vector<std::string>& Lines, std::size_t Cut) {
    TListHold hold(Base);
    if (!hold.Held()) return -1;
    const off_t end = ::lseek(hold.Fd, 0, SEEK_END);
    if (end < 0 || end > INT32_MAX || !WRITEALL(hold.Fd, DescBytes(Lines, Cut))) return -1;
    return static_cast<int32_t>(end);
}

TListed APPENDLISTED(const RECFILEBASE& Base, RECFILELIST& Rec, const std::vector<std::string>& Lines,
                     const std::function<bool()>& First) {
    TListHold hold(Base);
    if (!hold.Held()) return TListed::Failed;
    if (First && !First()) return TListed::Refused;
    const std::string list = FILELISTPATH(Base), dir = list + ".dir", dfx = list + ".dfx";
    // The sizes before: a failed step takes back what the earlier ones
    // appended (every appender holds the .des, so nothing came after).
    const off_t dirSize = RegularSize(dir), dfxSize = RegularSize(dfx);
    const off_t end = ::lseek(hold.Fd, 0, SEEK_END);
    auto undo = [&](bool Dir, bool Dfx) {
        bool back = end < 0 || ::ftruncate(hold.Fd, end) == 0;
        if (Dir && dirSize >= 0) back = ::truncate(dir.c_str(), dirSize) == 0 && back;
        if (Dfx && dfxSize >= 0) back = ::truncate(dfx.c_str(), dfxSize) == 0 && back;
        if (!back) SHELLSESSION->LogError("Cannot take back a part-written entry of " + list);
        return TListed::Failed;
    };
    if (end < 0 || end > INT32_MAX || !WRITEALL(hold.Fd, DescBytes(Lines, 255))) return undo(false, false);
    Rec.DescPtr = static_cast<int32_t>(end);
    Rec.DescLines = static_cast<uint8_t>(std::min<std::size_t>(Lines.size(), 99));
    std::unique_ptr<TFileBuffer> fb;
    if (!FBOPEN(fb, dir, 4096, sizeof(RECFILELIST), 3, fmRWDenyWrite, 0)) return undo(false, false);
    fb->WRITERECORD(&Rec);
    if (!fb->CLOSESTREAM()) return undo(true, false);
    if (!SETFILELISTINDEX(Base, -1, Rec.FileName.str())) return undo(true, true);
    return TListed::Done;
}
