// PurgeUserBase and PackUserBase: marking long-absent users deleted, and
// removing deleted users with everything of theirs in the other files.
#include "kutil/KUTIL_Tasks.h"

#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "kutil/KUTIL_Status.h"
#include "kutil/KUTIL_UserBase.h"
#include "msgbase/BBS_MSGBASE_JAM.h"

#include <cstring>
#include <vector>

namespace {

// The tasks' process line ends here, so the next task starts on a row of
// its own.
void Refuse(const std::string& Text, uint8_t Status) {
    PROCESSRESULT(Text, 1);
    PROCESSSTATUS(Status, true);
}

// memcpy reads the index wherever it lies in the record, aligned or not; At + 4 must not exceed
// the record's length.
int32_t RecordUser(const std::vector<char>& Rec, uint16_t At) {
    int32_t id;
    std::memcpy(&id, Rec.data() + At, 4);
    return id;
}

}  // namespace

bool CALLERONLINE() {
    for (uint16_t node = 1; node <= BBSCFG.MaxNodes; ++node) {
        CHATREC rec{};
        int64_t age = 0;
        // A node file left by a node that died is no caller.
        if (READNODEFILE(node, rec, &age) == 1 && rec.Active && !NODEFILESTALE(&rec, age))
            return true;
    }
    return false;
}

// The result codes are ordered so that callers can test for >= SideCannotOpen, and a missing file
// counts as no error. The old file is replaced only after all records were read and written and
// the new file was closed.
uint8_t PACKSIDEFILE(const std::string& Name, uint16_t RecSize, uint16_t IdAt, int32_t UserIdx,
                     bool KeepNegative) {
    if (!FILEEXIST(Name)) return SidePassed;
    TBinFile old(Name);
    if (!IORESET(old, RecSize, fmRWDenyWrite)) return SideCannotOpen;
    const std::string work = Name + "new";
    TBinFile out(work);
    if (!IOREWRITE(out, RecSize, fmRWDenyWrite)) return SideCannotMake;
    std::vector<char> rec(RecSize);
    bool ok = true;
    while (ok && !old.Eof()) {
        if (!IOREAD(old, rec.data())) {
            ok = false;
            break;
        }
        const int32_t id = RecordUser(rec, IdAt);
        // KeepNegative matters only when UserIdx is itself negative: for user 5 a record of -1
        // stays either way, for user -1 it stays only with KeepNegative.
        if ((KeepNegative && id < 0) || id != UserIdx) ok = IOWRITE(out, rec.data());
    }
    // Close is called before ok is looked at, so the work file is closed even after a failure, and
    // a failed close counts as one.
    ok = out.Close() == 0 && ok;
    // The old file is still held while the packed one takes its name.
    if (!ok || !REPLACEFILE(work, Name)) {
        FILEERASE(work);
        return SideCannotMake;
    }
    return SidePacked;
}

// Only sets the deleted flag in place; the records and the users' other files stay until
// PackUserBase runs.
void PurgeUserBase() {
    const std::string section = "PurgeUserBase";
    PROCESSNAME("Purge User Base", true);
    if (CALLERONLINE()) return Refuse("Cannot run, users online", StatusWarning);
    const int64_t days = KUTIL.INI->READINTEGER(section, "days", 0);
    // A missing days key reads as 0 and is refused here, before users.dat is opened.
    if (days < 7) return Refuse("Cannot purge less than 7 days", StatusFatal);
    PROCESSSTATUS(StatusWorking, false);
    SETLOGLEVEL(section);

    int64_t purged = 0;
    TBinFile f(BBSCFG.DataPath.str() + "users.dat");
    if (IORESET(f, sizeof(RECUSER), fmRWDenyNone)) {
        const int64_t total = f.FileSize();
        RECUSER u{};
        for (int64_t n = 0; n < total && IOSEEK(f, n) && IOREAD(f, &u); ++n) {
            BARUPDATE(n + 1, total);
            if (u.Flags & (UserDeleted | UserNoKill)) continue;
            // An account that never called is as old as the day it was made.
            const int32_t seen = u.LastOn != 0 ? u.LastOn : u.FirstOn;
            // The limit itself counts as too long: with days=90, a result of 89 is spared and 90
            // is purged.
            if (DAYSAGO(uint32_t(seen), 3) < days) continue;
            PROCESSRESULT("Purging " + u.Handle.str(), 0);
            u.Flags |= UserDeleted;
            // Reading moved the file on to the next record, so it is set back to n; without that
            // the flag would be written over the following user.
            if (IOSEEK(f, n) && IOWRITE(f, &u)) ++purged;
        }
        f.Close();
    }
    PROCESSRESULT("|15" + STRI2S(purged) + " |07purged", 1);
    PROCESSSTATUS(StatusDone, true);
}

namespace {

// Marks deleted every message of the base from or to either name.
void DeletePrivateMessages(const RECMESSAGEBASE& Base, const std::string& Name1,
                           const std::string& Name2) {
    const std::string file = Base.Path.str() + Base.FileName.str();
    TMSGBASEJAM* jam = TMSGBASEJAM::INIT();
    if (!jam) return;
    jam->SETMSGPATH(file);
    jam->SETTEMPFILE(KUTIL.TempPath + "msgbuf.tmp");
    if (jam->OPENMSGBASE() != 0) {
        LOG(3, '!', "Cannot open " + Base.FileName.str());
        jam->DONE();
        return;
    }
    LOG(3, '+', "    Deleting private messages");
    // An empty name matches nothing; otherwise a user without a real name would take every message
    // with a blank sender or addressee along. Both names must come in upper case.
    auto named = [&](const std::string& S) {
        const std::string u = STRUPPER(S);
        return (!Name1.empty() && u == Name1) || (!Name2.empty() && u == Name2);
    };
    jam->SEEKFIRST(1);
    while (jam->SEEKFOUND()) {
        jam->MSGSTARTUP();
        if (!jam->ISDELETED() && (named(jam->GETFROM()) || named(jam->GETTO()))) {
            jam->DELETEMSG();
            LOG(2, '+', "    Msg #" + STRI2S(jam->GETMSGNUM()));
        }
        jam->SEEKNEXT();
    }
    jam->CLOSEMSGBASE();
    jam->DONE();
}

// A file that cannot be packed is logged and the loop goes on, so one busy file does not hold up
// the rest.
void PackMessageBaseFiles(const RECUSER& U) {
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENMBASELIST(fb, 1)) {
        LOG(3, '!', "Cannot open msg bases");
        return;
    }
    RECMESSAGEBASE base{};
    while (!fb->EOF_() && fb->READRECORD(&base)) {
        LOG(3, '+', "  Packing msgbase: " + STRSTRIPPIPE(base.Name.str()));
        const std::string file = base.Path.str() + base.FileName.str();
        LOG(3, '+', "    Packing lastread");
        switch (PACKSIDEFILE(file + ".jlr", 16, 4, U.PermIdx, true)) {
        case SideCannotOpen: LOG(1, '!', "    Cannot open LR file"); break;
        case SideCannotMake: LOG(1, '!', "    Cannot make LR file"); break;
        default: break;
        }
        LOG(3, '+', "    Packing scan settings");
        if (PACKSIDEFILE(file + ".scn", sizeof(RECMESSAGESCAN), 0, U.PermIdx, false) >= SideCannotOpen)
            LOG(1, '!', "    Cannot make SCN file");
        // Messages in bases not flagged private stay. The names are trimmed, upper-cased and cut
        // to 30 characters to give the form the comparison expects.
        if (base.Flags & MBPRIVATE)
            DeletePrivateMessages(base, STRUPPER(STRSTRIPB(U.Handle.str(), ' ')).substr(0, 30),
                                  STRUPPER(STRSTRIPB(U.RealName.str(), ' ')).substr(0, 30));
    }
    fb->CLOSESTREAM();
}

void PackFileBaseFiles(const RECUSER& U) {
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENFILEBASE(fb, 1, fmRWDenyNone)) {
        LOG(3, '!', "Cannot open file bases");
        return;
    }
    RECFILEBASE base{};
    while (!fb->EOF_() && fb->READRECORD(&base)) {
        LOG(3, '+', "  Packing filebase: " + STRSTRIPPIPE(base.Name.str()));
        // Without a file name the path would come down to ".scn" in the data folder, which belongs
        // to no base.
        if (base.FileName.empty()) continue;
        const std::string file = BBSCFG.DataPath.str() + base.FileName.str() + ".scn";
        if (PACKSIDEFILE(file, sizeof(RECFILESCAN), 0, U.PermIdx, false) >= SideCannotOpen)
            LOG(1, '!', "  Cannot make SCN file");
    }
    fb->CLOSESTREAM();
}

void EraseUserFiles(const RECUSER& U) {
    const std::string data = BBSCFG.DataPath.str();
    const std::string idx = STRI2S(U.PermIdx);
    // The underscore after the index ends the number: "draft_1_*" leaves the files of user 12
    // alone.
    DIRCLEAR(data, "draft_" + idx + "_*");
    FILEERASE(data + "taglines_" + idx + ".dat");
    FILEERASE(data + "twit_" + idx + ".dat");
}

}  // namespace

// Copies the kept users to users.new, cleans up after each deleted one on the way, and swaps the
// files at the end. The check for callers comes first, since message and file base data is
// rewritten too.
void PackUserBase() {
    PROCESSNAME("Pack User Base", true);
    if (CALLERONLINE()) return Refuse("Cannot run, users online", StatusWarning);
    PROCESSSTATUS(StatusWorking, false);
    SETLOGLEVEL("PackUserBase");

    const std::string name = BBSCFG.DataPath.str() + "users.dat";
    const std::string work = BBSCFG.DataPath.str() + "users.new";
    // A board nobody has joined yet has no users file: nothing to pack.
    if (!FILEEXIST(name)) {
        PROCESSRESULT("|150 |07deleted", 1);
        PROCESSSTATUS(StatusDone, true);
        return;
    }
    // Held with deny-write for the whole pack: no node can change a record
    // that is being copied.
    TBinFile users(name);
    if (!IORESET(users, sizeof(RECUSER), fmRWDenyWrite))
        return Refuse("Cannot open user DB", StatusFatal);
    TBinFile out(work, FilePermPrivate);
    if (!IOREWRITE(out, sizeof(RECUSER), fmRWDenyWrite))
        return Refuse("Cannot make user DB", StatusFatal);

    const int64_t total = users.FileSize();
    int64_t deleted = 0;
    bool ok = true;
    RECUSER u{};
    for (int64_t n = 0; ok && n < total; ++n) {
        if (!IOREAD(users, &u)) {
            ok = false;
            break;
        }
        BARUPDATE(n + 1, total);
        if (!(u.Flags & UserDeleted)) {
            // Kept records close up: if record 1 of 0, 1 and 2 is deleted, old record 2 becomes
            // record 1. The side files need no change for this, as they are matched by PermIdx.
            ok = IOWRITE(out, &u);
            continue;
        }
        PROCESSRESULT("Deleting user: " + u.Handle.str(), 0);
        // This runs before users.dat is replaced. If the pack then fails, the user is still in
        // users.dat with the deleted flag, and the next run does the same cleaning again, passing
        // files already gone.
        PackMessageBaseFiles(u);
        PackFileBaseFiles(u);
        EraseUserFiles(u);
        ++deleted;
    }
    ok = out.Close() == 0 && ok;
    // users.new takes the name in one rename while users.dat is still held:
    // at every moment one whole users.dat exists.
    if (!ok || !REPLACEFILE(work, name)) {
        FILEERASE(work);
        return Refuse("Cannot make user DB", StatusFatal);
    }
    users.Close();
    PROCESSRESULT("|15" + STRI2S(deleted) + " |07deleted", 1);
    PROCESSSTATUS(StatusDone, true);
}
