// The batch download queue: QA, QC, QD and QL.

#include <memory>

#include "data/BBS_DATABASE.h"
#include "filebase/BBS_FileBase.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

void TFileBase::BATCHADD() {
    TBBSIO& io = *Owner->IO;
    if (BatchCount >= BatchMax) {
        io.OUTFULLLN(Owner->GETPROMPT(46));
        return;
    }
    io.OUTFULL(Owner->GETPROMPT(47));
    std::string name = io.GETINPUT(70, 70, 11, "");
    if (!ISVALIDFILENAME(name, false)) return;
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENFILEBASE(fb, 1, fmRWDenyNone)) return;
    bool added = false;
    RECFILEBASE base{};
    while (!added && !fb->EOF_() && fb->READRECORD(&base)) {
        TBBSUser& user = *Owner->User;
        if (!user.ACCESS(base.ListACS.str()) || !user.ACCESS(base.DLACS.str())) continue;
        RECFILELIST rec{};
        if (GETFILEFROMBASE(name, base, rec) < 0) continue;
        CurrentFile = rec;
        uint8_t limit = CHECKFILELIMITS(1, rec.Size / 1024);
        if (limit == 1) io.OUTFULLLN(Owner->GETPROMPT(224));
        if (limit == 2) io.OUTFULLLN(Owner->GETPROMPT(58));
        if (limit == 3) io.OUTFULLLN(Owner->GETPROMPT(211));
        for (uint8_t i = 1; i <= BatchCount; ++i) {
            if (BatchQueue[i].FileName.view() == rec.FileName.view()) {
                io.OUTFULLLN(Owner->GETPROMPT(49));
                fb->CLOSESTREAM();
                return;
            }
        }
        if (limit != 0) continue;
        io.PromptInfo[1] = rec.FileName.str();
        io.PromptInfo[2] = STRCOMMA(rec.Size);
        io.OUTFULLLN(Owner->GETPROMPT(50));
        RECBATCH& entry = BatchQueue[++BatchCount];
        entry = RECBATCH{};
        entry.FileName = rec.FileName.str();
        entry.Area = base.Index;
        entry.Size = rec.Size;
        added = true;
    }
    fb->CLOSESTREAM();
    if (!added) io.OUTFULLLN(Owner->GETPROMPT(51));
}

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
    if (n < 1 || n > BatchCount) return;
    io.PromptInfo[1] = BatchQueue[n].FileName.str();
    io.PromptInfo[2] = STRCOMMA(BatchQueue[n].Size);
    io.OUTFULLLN(Owner->GETPROMPT(54));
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
