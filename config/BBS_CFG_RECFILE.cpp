/*
 * Keeps a file of fixed-size records open for the list editors and runs the themed box and list
 * they are shown in. Positions count from 0 and are checked against the file's current size before
 * a read or write, while the add and delete calls underneath count from 1. Reordering alone
 * replaces the whole file: it lets go of the shared handle, works under an exclusive one and opens
 * the file again by name.
 */
#include "config/BBS_CFG_RECFILE.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "session/BBS_Core.h"
#include "ui/BBS_Ansi_Schemes.h"

bool TCfgRecordFile::Open(const std::string& Name, uint16_t RecSize, bool Create) {
    Close();
    F.Assign(Name);
    Size = RecSize;
    if (IORESET(F, RecSize, fmRWDenyNone)) return true;
    if (!Create) return false;
    bool created = false;
    return IOOPENCREATE(F, RecSize, fmRWDenyNone, created);
}

void TCfgRecordFile::Close() {
    if (F.IsOpen()) F.Close();
}

int32_t TCfgRecordFile::Count() const {
    const int64_t n = F.FileSize();
    // A negative size counts as an empty list, so Read refuses every position.
    return n < 0 ? 0 : static_cast<int32_t>(n);
}

bool TCfgRecordFile::Read(int32_t Pos, void* Rec) {
    if (Pos < 0 || Pos >= Count()) return false;
    return IOSEEK(F, Pos) && IOREAD(F, Rec);
}

bool TCfgRecordFile::Write(int32_t Pos, const void* Rec) {
    // Pos may equal Count: that write appends a record.
    if (Pos < 0 || Pos > Count()) return false;
    return IOSEEK(F, Pos) && IOWRITE(F, Rec);
}

bool TCfgRecordFile::Insert(int32_t Pos, const void* Rec) {
    const int32_t n = Count();
    if (Pos < 0 || Pos > n) Pos = n;
    // ADDRECORD makes the room and Write fills it, so the count having grown by one is the test of
    // success. With 5 records a Pos of 9 becomes 5, and the new record is the sixth.
    ADDRECORD(F, Pos + 1, Size);
    if (Count() != n + 1) return false;
    return Write(Pos, Rec);
}

bool TCfgRecordFile::Remove(int32_t Pos) {
    const int32_t n = Count();
    if (Pos < 0 || Pos >= n) return false;
    KILLRECORD(F, Pos + 1, Size);
    return Count() == n - 1;
}

bool TCfgRecordFile::Reorder(int32_t First, const std::vector<int32_t>& Order) {
    const std::string name = F.Name;
    const uint16_t size = Size;
    // Our own shared open would keep the exclusive hold from being granted.
    Close();
    TBinFile held(name);
    bool ok = IORESET(held, size, fmRWExclusive);
    std::vector<char> all;
    if (ok) {
        const int64_t n = held.FileSize();
        all.resize(static_cast<std::size_t>(n) * size);
        int32_t got = 0;
        ok = n >= 0 && IOSEEK(held, 0) &&
             (n == 0 || IOBLOCKREAD(held, all.data(), static_cast<int32_t>(n), got)) && got == n;
        // One entry before First or past the end of the file refuses the whole order before
        // anything is written.
        for (int32_t p : Order)
            if (p < First || static_cast<std::size_t>(p + 1) * size > all.size()) ok = false;
        if (static_cast<std::size_t>(First) * size + Order.size() * size > all.size()) ok = false;
    }
    if (ok) {
        std::vector<char> sorted = all;
        // Copies from the untouched buffer, so no record is overwritten before it is read. First 1
        // with Order 3, 1, 2 puts record 3 at 1, record 1 at 2 and record 2 at 3; records outside
        // the range keep their places.
        for (std::size_t i = 0; i < Order.size(); ++i)
            std::memcpy(&sorted[(First + i) * size], &all[static_cast<std::size_t>(Order[i]) * size],
                        size);
        const std::string tmp = name + ".new";
        TBinFile out(tmp);
        int32_t put = 0;
        const int32_t count = static_cast<int32_t>(sorted.size() / size);
        // The data has to be on disk before the rename, or a crash could leave the name on an
        // incomplete file.
        ok = IOREWRITE(out, size, fmRWExclusive) &&
             (count == 0 || IOBLOCKWRITE(out, sorted.data(), count, put)) && put == count &&
             ::fsync(out.Handle()) == 0;
        out.Close();
        ok = ok && std::rename(tmp.c_str(), name.c_str()) == 0;
        if (!ok) ::unlink(tmp.c_str());
    }
    held.Close();
    // A handle from before the rename would belong to the replaced file, so the list is opened by
    // name, also after a failure, and the editor can go on.
    if (!Open(name, size, false)) return false;
    return ok;
}

// ---- TCfgListScreen --------------------------------------------------------------


bool CFGRUNNING() { return SESSION && !SESSION->ShutDown; }

TCfgListScreen::TCfgListScreen(const std::string& Header, uint8_t X1, uint8_t Y1, uint8_t X2,
                               uint8_t Y2) {
    SETTHEMEBOX(&Box, nullptr, &List, &Header, nullptr, -1);
    List.NoBox = 1;
    List.ExitKeys = "\r\x1b/";
    Box.OPEN(X1, Y1, X2, Y2);
}

TCfgListScreen::~TCfgListScreen() {
    if (Box.Opened) Box.CLOSE();
}

void TCfgListScreen::TEXT(uint8_t X, uint8_t Y, const std::string& Text) {
    WRITEXY(X, Y, CFGTHEMETEXTLO, Text);
}

void TCfgListScreen::RULE(uint8_t X, uint8_t Y, uint8_t Width) {
    WRITEXY(X, Y, CFGTHEMETEXTLO, std::string(Width, '\xC4'));
}

char TCfgListScreen::RUN(uint8_t X1, uint8_t Y1, uint8_t X2, uint8_t Y2) {
    // Set beforehand, so a list that ends without an exit key of its own reads as Escape.
    List.ExitCode = 27;
    List.OPEN(X1, Y1, X2, Y2);
    if (!CFGRUNNING()) return 27;
    return List.ExitCode;
}

int32_t TCfgListScreen::RECORD(int32_t Records) const {
    const int32_t n = List.Current - 1;
    return n >= 0 && n < Records ? n : -1;
}

bool TCfgListScreen::ASK(const std::string& Question) { return SHOWMSGBOX(1, Question, false, -1); }

void TCfgListScreen::NOTE(const std::string& Text) { SHOWMSGBOX(0, Text, false, -1); }
