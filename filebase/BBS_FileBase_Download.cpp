// FD: one file named by the caller, the whole batch queue, or a web or FTP
// download request for the queue; slow-media copies and the hang-up after
// a transfer.

#include <fcntl.h>
#include <sys/random.h>
#include <sys/statvfs.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <memory>

#include "data/BBS_DATABASE.h"
#include "filebase/BBS_FileBase.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {

std::string DirFileOf(const RECFILEBASE& Base) {
    return BBSCFG.DataPath.str() + Base.FileName.str() + ".dir";
}

uint32_t SecureRandom() {
    uint32_t v = 0;
    // The call can be interrupted or return fewer bytes than asked, so it is repeated until all
    // four are filled. A partly filled value is not returned.
    while (getrandom(&v, sizeof v, 0) != sizeof v) {
    }
    return v;
}

}  // namespace

// Returns -1 when the folder cannot be examined, so a caller has to test for a negative value
// before comparing sizes. An empty name means the current directory.
int64_t FREEBYTES(const std::string& Folder) {
    struct statvfs st{};
    if (::statvfs(Folder.empty() ? "." : Folder.c_str(), &st) != 0) return -1;
    // Uses the blocks open to ordinary users, not those reserved for root. Both factors are
    // widened first so that the product is formed in 64 bits.
    return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

// Adds a download to the first listed record of that name as the file holds
// it now, under an exclusive hold: another node may have counted one or
// changed the record while this transfer ran.
void TFileBase::AddDownload(const RECFILEBASE& Base, const std::string& Name) {
    std::unique_ptr<TFileBuffer> fb;
    // If the file cannot be opened, this count is skipped; the user's own totals have been raised
    // separately by CountDownload.
    if (!FBOPEN(fb, DirFileOf(Base), 16384, sizeof(RECFILELIST), 1, fmRWExclusive, 0)) return;
    RECFILELIST rec{};
    while (!fb->EOF_() && fb->READRECORD(&rec)) {
        if (rec.FileName.str() != Name || (rec.Flags & FDIRDELETED)) continue;
        ++rec.Downloads;
        // Reading moved the position on to the next record, so it goes back by one to overwrite
        // the same one. After record 4 is read the position is 5, and the write must go to 4.
        fb->SEEKRECORD(fb->FILEPOSRECORD() - 1);
        fb->WRITERECORD(&rec);
        break;
    }
    fb->CLOSESTREAM();
}

// Raises the user's totals, today's totals and the session's history together. Kilobytes are
// rounded down for each file: 5000 bytes add 4, and 1000 bytes add none but still count as one
// download.
void TFileBase::CountDownload(int32_t Size) {
    RECUSER& u = Owner->User->ThisUser;
    const int32_t kb = Size / 1024;
    ++u.DLs;
    ++u.DLsToday;
    u.DLk += kb;
    u.DLkToday += kb;
    ++Owner->HistDownloads;
    Owner->HistDownloadKB += static_cast<uint32_t>(kb);
}

// False is not an error for the callers: they then send the file from the base's own path. That is
// the normal case for a base not flagged as slow media.
bool TFileBase::COPIEDTOTEMP(const RECFILEBASE& Base, const std::string& FileName) {
    if ((Base.Flags & FBSLOWMEDIA) == 0) return false;
    // The copy goes to the node temp folder: that is the disk to measure.
    const int64_t free = FREEBYTES(Owner->TempPath);
    if (free < 0) return false;
    // The setting is in kilobytes, so 1000 asks for 1,024,000 free bytes. Zero or less switches
    // this test off.
    if (BBSCFG.MinCDROMSpace > 0 && free / 1024 < BBSCFG.MinCDROMSpace) return false;
    // The size comes from CurrentFile and not from the FileName argument, so the caller must have
    // set it for this very file.
    if (free < CurrentFile.Size) return false;
    Owner->IO->PromptInfo[1] = FileName;
    Owner->IO->OUTFULLLN(Owner->GETPROMPT(82));
    return FILECOPY(Base.Path.str() + FileName, Owner->TempPath + FileName, true);
}

void TFileBase::XFERDISCONNECT() {
    TBBSIO& io = *Owner->IO;
    // Keys left over from the transfer are thrown away first; otherwise one of them would count as
    // the key that cancels the hang-up.
    io.PURGEINPUTBUFFER();
    io.OUTFULL(Owner->GETPROMPT(67));
    io.BUFFLUSH();
    // Ten waits of INKEY(1000) give the caller time to stay. One key is enough to return without
    // closing the session.
    for (int n = 0; n < 10 && !Ending(); ++n) {
        if (io.INKEY(1000) != 0) {
            io.OUTRAWLN("");
            return;
        }
    }
    if (!Ending()) Owner->CLOSESESSION(0);
}

void TFileBase::DOWNLOADFILE() {
    if (!Owner || !Owner->User || !Owner->IO) return;
    TBBSCore& s = *Owner;
    TBBSIO& io = *s.IO;
    TBBSUser& user = *s.User;
    if (CurrentBase.FileName.empty()) {
        io.OUTFULLLN(s.GETPROMPT(38));
        return;
    }
    if (!user.ACCESS(CurrentBase.DLACS.str())) {
        io.OUTFULLLN(s.GETPROMPT(76));
        return;
    }
    io.OUTFULL(s.GETPROMPT(344));
    // Only the name part of the input is kept, because it is later joined to the base's path and
    // to the temp folder.
    std::string name = JUSTFILE(io.GETINPUT(70, 70, 11, ""));
    if (name.size() > 70) name.resize(70);
    if (name.empty() || Ending()) return;
    io.OUTFULLLN(s.GETPROMPT(77));
    std::unique_ptr<TFileBuffer> fb;
    bool found = false;
    if (FBOPEN(fb, DirFileOf(CurrentBase), 16384, sizeof(RECFILELIST), 1, fmRWDenyNone, 0)) {
        // Records are read straight into CurrentFile, and the loop stops on the match, so that
        // record is still in hand for the limits, the prompt and the copy. The name must match
        // exactly, including its case.
        while (!found && !fb->EOF_() && fb->READRECORD(&CurrentFile))
            found = CurrentFile.FileName.str() == name && (CurrentFile.Flags & FDIRDELETED) == 0;
        fb->CLOSESTREAM();
    }
    if (!found) {
        io.OUTFULLLN(s.GETPROMPT(51));
        return;
    }
    switch (CHECKFILELIMITS(1, CurrentFile.Size / 1024)) {
    case 1: io.OUTFULLLN(s.GETPROMPT(224)); return;
    case 2: io.OUTFULLLN(s.GETPROMPT(58)); return;
    case 3: io.OUTFULLLN(s.GETPROMPT(211)); return;
    default: break;
    }
    int16_t minutes = 0;
    uint8_t seconds = 0;
    GETTRANSFERTIME(CurrentFile.Size, minutes, seconds);
    io.PromptInfo[1] = name;
    io.PromptInfo[2] = STRCOMMA(CurrentFile.Size);
    io.PromptInfo[3] = CurrentFile.Uploader.str();
    io.PromptInfo[4] = DATEDOS2STR(static_cast<uint32_t>(CurrentFile.DateTime), user.ThisUser.DateType);
    io.PromptInfo[5] = STRI2S(CurrentFile.Downloads);
    io.PromptInfo[6] = STRI2S(minutes);
    io.PromptInfo[7] = STRI2S(seconds);
    io.OUTFULL(s.GETPROMPT(78));
    const std::string folder = COPIEDTOTEMP(CurrentBase, name) ? s.TempPath : CurrentBase.Path.str();
    const bool hangUp = io.GETYN(s.GETPROMPT(66), false);
    if (Ending()) return;
    // The size is kept before the transfer, so the count afterwards does not depend on what
    // CurrentFile holds by then.
    const int32_t size = CurrentFile.Size;
    if (SENDFILE(folder + name)) {
        s.LOG(1, "Downloaded: " + name);
        CountDownload(size);
        AddDownload(CurrentBase, name);
    } else {
        s.LOG(1, "Download of " + name + " FAILED");
    }
    // This removes the slow-media copy after a failed transfer as well. The path lies in the temp
    // folder, so the base's own file is not the one erased.
    FILEERASE(s.TempPath + name);
    if (hangUp) XFERDISCONNECT();
}

// Writes the queue to a .dlreq file: a time one hour ahead, the caller's address and the user's
// PermIdx on a line each, then one line per file with area, size, reserved value and full path. It
// returns true only if everything was written.
bool TFileBase::WRITEREQUEST() {
    std::string path;
    int fd = -1;
    // Created exclusively: two nodes drawing the same id never share a file.
    for (int tries = 0; tries < 100 && fd < 0; ++tries) {
        RequestID = STRI2H(static_cast<int32_t>(SecureRandom() % 4000000000U), 8);
        path = BBSCFG.DataPath.str() + STRLOWER(RequestID) + ".dlreq";
        // O_EXCL makes the open fail when the name exists, and then another id is drawn, up to 100
        // times. A different error would come back with every id, so it ends the attempt at once.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0640);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    // The file was created under the lower-case id, so the id shown to the caller must have the
    // same case.
    RequestID = STRLOWER(RequestID);
    std::string text = STRI2S(static_cast<int64_t>(::time(nullptr)) + 3600) + "\n" +
                       Owner->IPAddress + "\n" + STRI2S(Owner->User->ThisUser.PermIdx) + "\n";
    RECFILEBASE base{};
    for (int n = 1; n <= BatchCount; ++n) {
        const RECBATCH& b = BatchQueue[n];
        // An entry whose base can no longer be found is left out of the request; the others still
        // go in.
        if (GETFBASEBYINDEX(b.Area, base) < 0) continue;
        text += STRI2S(b.Area) + "," + STRI2S(b.Size) + "," + STRI2S(b.Reserved) + "," +
                base.Path.str() + b.FileName.str() + "\n";
    }
    // The result is kept so that the descriptor is closed before either return.
    const bool ok = WRITEALL(fd, text);
    ::close(fd);
    if (!ok) return false;
    // The queue is emptied only after a complete write. After a failure it is still there for the
    // protocol transfer that DOWNLOADBATCH goes on to offer.
    BatchCount = 0;
    return true;
}

// True means the request was written and the batch is finished. False covers both services
// switched off, Enter pressed and a failed write, and lets the batch go on with an ordinary
// protocol.
bool TFileBase::DOWNLOADBYINTERNET() {
    TBBSIO& io = *Owner->IO;
    const bool ftp = BBSCFG.DownloadViaFTP != 0;
    const bool web = BBSCFG.DownloadViaWeb != 0;
    if (!ftp && !web) return false;
    uint8_t key = 0;
    if (ftp && web) {
        io.OUTFULL(Owner->GETPROMPT(528));
        key = io.ONEKEY("\rWF", true);
    } else if (ftp) {
        io.OUTFULL(Owner->GETPROMPT(529));
        key = io.ONEKEY("\rF", true);
    } else {
        io.OUTFULL(Owner->GETPROMPT(530));
        key = io.ONEKEY("\rW", true);
    }
    // WRITEREQUEST stands last so that no file is created and no queue emptied when the caller
    // declined or is gone. It also sets RequestID, which the address below needs.
    if ((key != 'W' && key != 'F') || Ending() || !WRITEREQUEST()) return false;
    const std::string domain = BBSCFG.DomainName.str();
    io.PromptInfo[1] = key == 'W' ? "http://" + domain + GETSERVERPORT(8) + "/dlreq?" + RequestID
                                  : "ftp://" + domain + GETSERVERPORT(4) + "/dlreq" + RequestID + "/";
    io.OUTFULLLN(Owner->GETPROMPT(531));
    return true;
}

void TFileBase::DOWNLOADBATCH() {
    if (!Owner || !Owner->User || !Owner->IO) return;
    TBBSCore& s = *Owner;
    TBBSIO& io = *s.IO;
    int64_t total = 0;
    for (int n = 1; n <= BatchCount; ++n) total += BatchQueue[n].Size;
    int16_t minutes = 0;
    uint8_t seconds = 0;
    // The time function takes 32 bits, so the sum is capped for it: three files of 1 GB count as
    // 2147483647 bytes here, while the prompt shows the full 3221225472.
    GETTRANSFERTIME(static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)), minutes, seconds);
    io.PromptInfo[1] = STRI2S(BatchCount);
    io.PromptInfo[2] = STRCOMMA(total);
    io.PromptInfo[3] = STRI2S(minutes);
    io.PromptInfo[4] = STRI2S(seconds);
    io.OUTFULLLN(s.GETPROMPT(79));
    if (DOWNLOADBYINTERNET() || Ending()) return;
    // Asked where the single download asks it: before the protocol.
    const bool hangUp = io.GETYN(s.GETPROMPT(66), false);
    if (Ending()) return;
    // Leaving at this point keeps the queue, so the caller can start the batch again.
    if (SELECTPROTOCOL(true, true, '\0') == 'Q' || Ending()) return;

    const std::string list = s.TempPath + "file.lst";
    {
        // The stream has a block of its own, so the list is flushed and closed before the protocol
        // is started with it.
        std::ofstream out(list, std::ios::trunc);
        RECFILEBASE base{};
        int32_t held = -1;
        for (int n = 1; n <= BatchCount; ++n) {
            const RECBATCH& b = BatchQueue[n];
            // The base last loaded is remembered, so a run of files from one base needs a single
            // lookup.
            if (held != b.Area) {
                if (GETFBASEBYINDEX(b.Area, base) < 0) continue;
                held = b.Area;
            }
            // COPIEDTOTEMP measures the free space against CurrentFile, which would otherwise
            // still hold the size of some other file.
            CurrentFile.Size = b.Size;
            const std::string folder = COPIEDTOTEMP(base, b.FileName.str()) ? s.TempPath : base.Path.str();
            out << folder << b.FileName.str() << "\n";
        }
    }
    // A log left by an earlier transfer would name files this one never sent.
    FILEERASE(XferLog());
    if (!EXECUTEPROTOCOL(xferSendList, list, false)) return;
    io.OUTRAWLN("");
    RECFILEBASE base{};
    int32_t held = -1;
    for (int n = 1; n <= BatchCount; ++n) {
        const RECBATCH& b = BatchQueue[n];
        const std::string name = JUSTFILE(b.FileName.str());
        io.PromptInfo[1] = name;
        bool have = held == b.Area;
        if (!have && GETFBASEBYINDEX(b.Area, base) >= 0) {
            held = b.Area;
            have = true;
        }
        // Success is decided for each file from the transfer log, so a batch broken off halfway
        // still counts the files that got through.
        if (have && DSZSEARCH(name)) {
            s.LOG(1, "Download: " + name);
            io.OUTFULLLN(s.GETPROMPT(385));
            CountDownload(b.Size);
            AddDownload(base, b.FileName.str());
        } else {
            s.LOG(1, "Download: " + name + " FAILED");
            io.OUTFULLLN(s.GETPROMPT(386));
        }
    }
    // Failed files leave the queue too; the caller has to add them again.
    BatchCount = 0;
    FILEERASE(XferLog());
    DIRCLEAN(s.TempPath, "chat.tmp");
    if (hangUp) XFERDISCONNECT();
}
