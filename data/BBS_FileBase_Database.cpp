#include "data/BBS_FileBase_Database.h"

#include "data/BBS_DATABASE.h"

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
