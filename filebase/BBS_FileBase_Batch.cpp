// The batch download queue: QA, QC, QD and QL.

#include <algorithm>
#include <memory>
#include <set>

#include "data/BBS_DATABASE.h"
#include "filebase/BBS_FileBase.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {

// Entries run from 1 to BatchCount; slot 0 is not used. The name is compared exactly and the base
// is not looked at, so files of the same name in two bases count as one.
bool InQueue(const TFileBase& F, const std::string& Name) {
    for (uint8_t i = 1; i <= F.BatchCount; ++i)
        if (F.BatchQueue[i].FileName.view() == Name) return true;
    return false;
}

// Limit is the answer of CHECKFILELIMITS and picks the prompt: 1 gives 224, 2 gives 58, 3 gives
// 211. Zero means accepted and prints nothing.
void ShowRefusal(TFileBase& F, uint8_t Limit) {
    static constexpr uint16_t Prompts[] = {0, 224, 58, 211};
    if (Limit >= 1 && Limit <= 3) F.Owner->IO->OUTFULLLN(F.Owner->GETPROMPT(Prompts[Limit]));
}

// There is no test for a full queue here; the caller must have made sure that BatchCount is below
// BatchMax.
void Append(TFileBase& F, const RECFILELIST& Rec, const RECFILEBASE& Base) {
    TBBSIO& io = *F.Owner->IO;
    io.PromptInfo[1] = Rec.FileName.str();
    io.PromptInfo[2] = STRCOMMA(Rec.Size);
    io.OUTFULLLN(F.Owner->GETPROMPT(50));
    RECBATCH& entry = F.BatchQueue[++F.BatchCount];
    // Clearing the queue only resets its count, so the slot may still hold an old entry. It is
    // emptied before the new values go in, which covers the fields not set here.
    entry = RECBATCH{};
    entry.FileName = Rec.FileName.str();
    entry.Area = Base.Index;
    entry.Size = Rec.Size;
}

// Both conditions must hold: a caller who may list a base but not download from it queues nothing
// from there.
bool MayTake(TFileBase& F, const RECFILEBASE& Base) {
    TBBSUser& user = *F.Owner->User;
    return user.ACCESS(Base.ListACS.str()) && user.ACCESS(Base.DLACS.str());
}

// A mask queues every file it matches (without regard to case, as the
// file lists show names) that the limits accept, each name once. Each kind
// of refusal is told once; a mask that matches nothing says so.
void AddMatching(TFileBase& F, const std::string& Mask) {
    TBBSIO& io = *F.Owner->IO;
    std::string plain = Mask;
    // The wildcards are replaced in a copy only, so the rest of the mask can pass the file name
    // test: "*.ZIP" is tested as "x.ZIP". The matching below uses the mask as typed.
    std::replace_if(plain.begin(), plain.end(), [](char c) { return c == '*' || c == '?'; }, 'x');
    if (!ISVALIDFILENAME(plain, false)) return;
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENFILEBASE(fb, 1, fmRWDenyNone)) return;
    bool matched = false, queuedBefore = false, added = false, full = false;
    // Holds the refusal codes already shown. The insert reports true only for a new code, so a
    // hundred files over the same limit give one message.
    std::set<uint8_t> told;
    RECFILEBASE base{};
    while (!full && !F.Owner->ShutDown && !fb->EOF_() && fb->READRECORD(&base)) {
        if (!MayTake(F, base)) continue;
        std::unique_ptr<TFileBuffer> dir;
        if (base.FileName.empty() ||
            !FBOPEN(dir, FILELISTPATH(base) + ".dir", 16384, sizeof(RECFILELIST), 1, fmRWDenyNone, 0))
            continue;
        RECFILELIST rec{};
        while (dir->READRECORD(&rec)) {
            if ((rec.Flags & FDIRDELETED) || !WILDMATCH(Mask, rec.FileName.str(), true)) continue;
            matched = true;
            // Tested before the full queue, so a full queue is reported only when a file not yet
            // queued has no room.
            if (InQueue(F, rec.FileName.str())) {
                queuedBefore = true;
                continue;
            }
            if (F.BatchCount >= BatchMax) {
                io.OUTFULLLN(F.Owner->GETPROMPT(46));
                full = true;
                break;
            }
            // The record is made current before the limits are checked. The size is passed in
            // whole kilobytes, so 1500 bytes count as 1.
            F.CurrentFile = rec;
            const uint8_t limit = F.CHECKFILELIMITS(1, rec.Size / 1024);
            if (limit != 0) {
                if (told.insert(limit).second) ShowRefusal(F, limit);
                continue;
            }
            Append(F, rec, base);
            added = true;
        }
        dir->CLOSESTREAM();
    }
    fb->CLOSESTREAM();
    // A mask with matches ends silently when something was added or the queue filled up, since
    // those messages have already been shown.
    if (!matched) io.OUTFULLLN(F.Owner->GETPROMPT(51));
    else if (!added && queuedBefore && !full) io.OUTFULLLN(F.Owner->GETPROMPT(49));
}

}  // namespace

void TFileBase::BATCHADD() {
    TBBSIO& io = *Owner->IO;
    if (BatchCount >= BatchMax) {
        io.OUTFULLLN(Owner->GETPROMPT(46));
        return;
    }
    io.OUTFULL(Owner->GETPROMPT(47));
    std::string name = io.GETINPUT(70, 70, 11, "");
    if (HASWILD(name)) {
        AddMatching(*this, name);
        return;
    }
    // Without wildcards the bases are searched in file order, and the first one that holds the
    // name, grants access and passes the limits supplies the file.
    if (!ISVALIDFILENAME(name, false)) return;
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENFILEBASE(fb, 1, fmRWDenyNone)) return;
    bool added = false;
    RECFILEBASE base{};
    while (!added && !fb->EOF_() && fb->READRECORD(&base)) {
        if (!MayTake(*this, base)) continue;
        RECFILELIST rec{};
        if (GETFILEFROMBASE(name, base, rec) < 0) continue;
        CurrentFile = rec;
        uint8_t limit = CHECKFILELIMITS(1, rec.Size / 1024);
        ShowRefusal(*this, limit);
        // The name is already queued, perhaps from another base. The search ends here, and the
        // base file is closed before the early return.
        if (InQueue(*this, rec.FileName.str())) {
            io.OUTFULLLN(Owner->GETPROMPT(49));
            fb->CLOSESTREAM();
            return;
        }
        if (limit != 0) continue;
        Append(*this, rec, base);
        added = true;
    }
    fb->CLOSESTREAM();
    if (!added) io.OUTFULLLN(Owner->GETPROMPT(51));
}

// Only the count is reset. The entries stay in memory, but loops over the queue stop at BatchCount
// and Append empties a slot before using it.
void TFileBase::BATCHCLEAR() {
    BatchCount = 0;
    Owner->IO->OUTFULLLN(Owner->GETPROMPT(59));
}

void TFileBase::BATCHDELETE() {
    TBBSIO& io = *Owner->IO;
    if (BatchCount == 0) {
        io.OUTFULLLN(Owner->GETPROMPT(52));
        return;
    }
    io.PromptInfo[1] = STRI2S(BatchCount);
    io.OUTFULL(Owner->GETPROMPT(53));
    int64_t n = STRS2I(io.GETINPUT(2, 2, 12, ""));
    // A number outside 1 to BatchCount leaves the queue as it is, without a message.
    if (n < 1 || n > BatchCount) return;
    // The prompt values are taken before the shift below puts the next entry into this slot.
    io.PromptInfo[1] = BatchQueue[n].FileName.str();
    io.PromptInfo[2] = STRCOMMA(BatchQueue[n].Size);
    io.OUTFULLLN(Owner->GETPROMPT(54));
    // Closes the gap so that the entries stay numbered without holes. With four entries and n = 2,
    // entry 3 moves to 2 and entry 4 to 3, then slot 4 is emptied and the count becomes 3.
    for (int64_t i = n; i < BatchCount; ++i) BatchQueue[i] = BatchQueue[i + 1];
    BatchQueue[BatchCount] = RECBATCH{};
    --BatchCount;
}

void TFileBase::BATCHLIST() {
    TBBSIO& io = *Owner->IO;
    if (BatchCount == 0) {
        io.OUTFULLLN(Owner->GETPROMPT(52));
        return;
    }
    io.OUTFULLLN(Owner->GETPROMPT(56));
    for (uint8_t i = 1; i <= BatchCount; ++i) {
        int16_t minutes = 0;
        uint8_t seconds = 0;
        // The time is worked out for each file by itself; the total for the whole queue is shown
        // when the batch download starts.
        GETTRANSFERTIME(BatchQueue[i].Size, minutes, seconds);
        io.PromptInfo[1] = STRI2S(i);
        io.PromptInfo[2] = BatchQueue[i].FileName.str();
        io.PromptInfo[3] = STRCOMMA(BatchQueue[i].Size);
        io.PromptInfo[4] = STRI2S(minutes);
        io.PromptInfo[5] = STRI2S(seconds);
        io.OUTFULLLN(Owner->GETPROMPT(57));
    }
    io.OUTFULLLN(Owner->GETPROMPT(428));
}
