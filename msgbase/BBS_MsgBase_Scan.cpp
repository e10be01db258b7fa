// TMsgBase: the walks over many bases: the new scan (MN), the quick scan
// (MQ), the text search (MS) and the last-read pointers set by a date or a
// count (MD, the new-user sequence). Each keeps the caller's current base
// and the group-override flag and puts them back on every way out.

#include <memory>

#include "data/BBS_DATABASE.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Output.h"
#include "foundation/m_Strings.h"
#include "msgbase/BBS_MSGBASE_JAM.h"
#include "msgbase/BBS_MsgBase.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {

// Plain, case-sensitive substring test. The scans pass their options through STRUPPER first, so
// "/new" is found as "/NEW".
bool Has(const std::string& Text, const char* Word) { return Text.find(Word) != std::string::npos; }

// Back over what the line holds so far.
void EraseLine(TBBSIO& IO) {
    // Cursor columns count from 1: with the cursor in column 21 there are 20 characters to go back
    // over, in column 1 none. Without a console the count is 0.
    IO.OUTBS(CONSOLE && CONSOLE->CursorX > 1 ? CONSOLE->CursorX - 1 : 0, true);
}

}  // namespace

// The caller's current base and group-override flag, put back when the walk
// ends however it ends.
class TMsgBase::TKeepBase {
public:
    // Reads through Owner and User, so the walks build one only after their null checks, and
    // before they first touch MBase or IgnoreGroup; built later, it would save the changed values.
    explicit TKeepBase(TMsgBase& M)
        : Msgs(M), Base(M.MBase), Num(M.MBaseNum), Override(M.Owner->User->IgnoreGroup) {}
    ~TKeepBase() {
        Msgs.MBase = Base;
        Msgs.MBaseNum = Num;
        Msgs.Owner->User->IgnoreGroup = Override;
    }
    // A copy would put the saved values back a second time, at a moment of its own.
    TKeepBase(const TKeepBase&) = delete;
    TKeepBase& operator=(const TKeepBase&) = delete;

private:
    TMsgBase& Msgs;
    // A full copy, because ScanCurrent overwrites MBase for each base the walk visits.
    RECMESSAGEBASE Base;
    int32_t Num;
    uint8_t Override;
};

// Makes a base the current one for the calls that follow. Record and number must change together,
// and a walk needs a TKeepBase in place beforehand.
void TMsgBase::ScanCurrent(const RECMESSAGEBASE& Base, int32_t Num) {
    MBase = Base;
    MBaseNum = Num;
}

// Loads the caller's scan settings for Base into MScan and leaves them there, so MScan describes
// the last base asked about.
bool TMsgBase::InNewScan(const RECMESSAGEBASE& Base) {
    GETMESSAGESCAN(Owner->User->ThisUser.PermIdx, Base, MScan);
    return MScan.NewScan > 0;
}

void TMsgBase::MESSAGENEWSCAN(const std::string& Options) {
    if (!Owner || !Owner->User || !Owner->IO) return;
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TBBSIO& io = *s.IO;
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENMBASELIST(fb, 1)) {
        s.LOGERROR("Unable to open MBASES in NewScan " + STRI2S(IOCODE));
        return;
    }
    TKeepBase keep(*this);
    const std::string opts = STRUPPER(Options);
    const bool personal = Has(opts, "/P");
    // The personal scan wins: with both "/P" and "/M" given, the mandatory test is off.
    const bool mandatory = !personal && Has(opts, "/M");
    const char mode = personal ? 'P' : 'G';
    s.LOG(1, personal ? "Scan for personal messages" : "Scan for new messages");
    user.IgnoreGroup = Has(opts, "/G") ? 1 : 0;
    std::string passed;
    // Only these options are handed on to READMESSAGES, joined by single blanks in this fixed
    // order: "/you /nofrom" becomes "/NOFROM /YOU".
    for (const char* o : {"/NOLR", "/NOFROM", "/NOREAD", "/YOU"})
        if (Has(opts, o)) passed += std::string(passed.empty() ? "" : " ") + o;

    bool found = false;
    io.OUTRAWLN("");
    RECMESSAGEBASE base{};
    for (int32_t n = 0; !Ending() && fb->READRECORD(&base); ++n) {
        // Record 0 is visited by the personal scan only. n still counts it, so n stays equal to
        // the record's position in the list.
        if (n == 0 && !personal) continue;
        ScanCurrent(base, n);
        if (!user.ACCESS(base.ReadACS.str())) continue;
        // A mandatory scan takes the bases with DefNScan 2 and doesn't ask for the caller's own
        // scan setting; the other scans go by that setting alone.
        if (mandatory ? base.DefNScan != 2 : !InNewScan(base)) continue;
        EraseLine(io);
        io.OUTFULL(s.GETPROMPT(130));
        io.BUFFLUSH();
        const bool more = READMESSAGES(mode, passed, "");
        // Found speaks for the base just read, so it is gathered here for the whole walk before
        // the next base changes it.
        if (Found) found = true;
        if (!more) {
            io.OUTRAWLN("");
            break;
        }
        if (Found) io.OUTRAWLN("");
    }
    fb->CLOSESTREAM();
    // Once the session is ending nothing more is printed; keep still restores the caller's state.
    if (Ending()) return;
    if (!found) io.OUTFULL("|CR");
    io.OUTFULL(s.GETPROMPT(131));
}

void TMsgBase::MESSAGEQUICKSCAN(const std::string& Options) {
    if (!Owner || !Owner->User || !Owner->IO) return;
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TBBSIO& io = *s.IO;
    const std::string opts = STRUPPER(Options);
    io.AllowPause = 1;
    io.PausePtr = 1;
    s.NewMail = 0;
    s.NewMsgs = 0;
    int64_t grandTotal = 0, grandNew = 0, grandToMe = 0;
    int32_t number = 1, bases = 1, listed = 0;
    uint8_t scope = 0;  // 0 all groups, 1 the current group, 2 the current base
    if (Has(opts, "/GROUP")) scope = 1;
    // Tested after "/GROUP", so "/CURRENT" wins when both are given. With neither, scope stays 0
    // and group limits are ignored.
    if (Has(opts, "/CURRENT")) scope = 2;
    const bool list = Has(opts, "/LIST");
    const bool footer = !Has(opts, "/NOFOOT");
    const bool progress = !Has(opts, "/NOSCAN");
    const bool onlyNew = Has(opts, "/NEW");
    const bool onlyToMe = Has(opts, "/YOU");
    const bool skipFromMe = Has(opts, "/NOFROM");
    const bool skipReadToMe = Has(opts, "/NOREAD");
    TKeepBase keep(*this);
    user.IgnoreGroup = scope == 0 ? 1 : 0;

    // One base; false when the caller stopped the listing.
    auto scan = [&](const RECMESSAGEBASE& Base) {
        auto& p = io.PromptInfo;
        p[1] = Base.Name.str();
        p[2] = STRI2S(number);
        p[3] = STRI2S(bases);
        if (progress) {
            io.OUTFULL(s.GETPROMPT(487));
            io.BUFFLUSH();
        }
        int32_t total = 0, fresh = 0, toMe = 0, newest = 0;
        const bool stopped = GETMESSAGESTATS(list, progress, onlyToMe, listed, Base, skipFromMe,
                                             skipReadToMe, total, fresh, toMe, newest);
        // In list mode a stop returns before the totals are added, so the base it happened in
        // isn't counted in the grand totals.
        if (list && stopped) return false;
        grandTotal += total;
        grandNew += fresh;
        grandToMe += toMe;
        // The prompt slots are shared with other output, so name and numbers are filled again
        // after the statistics call instead of being relied on.
        p[1] = Base.Name.str();
        p[2] = STRI2S(number);
        p[3] = STRI2S(bases);
        p[4] = STRI2S(total);
        p[5] = STRI2S(fresh);
        p[6] = STRI2S(toMe);
        p[7] = STRI2S(grandTotal);
        p[8] = STRI2S(grandNew);
        p[9] = STRI2S(grandToMe);
        if (progress) EraseLine(io);
        if (list) return true;
        // With "/NEW" and "/YOU" together either count is enough; with neither, every scanned base
        // gets its line. A suppressed base has already been added to the grand totals.
        if ((onlyNew && fresh > 0) || (onlyToMe && toMe > 0) || (!onlyNew && !onlyToMe)) {
            io.OUTFULLLN(s.GETPROMPT(488));
            io.BUFFLUSH();
            return NextRow();
        }
        return true;
    };

    if (scope == 2) {
        // The only base, so number and bases keep their starting value of 1 and the stop result
        // has nothing left to end.
        scan(MBase);
    } else {
        std::unique_ptr<TFileBuffer> fb;
        if (!OPENMBASELIST(fb, 1)) {
            s.LOGERROR("Unable to open MBASES in QuickScan " + STRI2S(IOCODE));
            return;
        }
        // Counts all records, including those skipped below. As number is n + 1, the third record
        // of ten shows as 3 of 10 even if the first two were passed over.
        bases = static_cast<int32_t>(fb->FILESIZERECORD());
        RECMESSAGEBASE base{};
        for (int32_t n = 0; !Ending() && fb->READRECORD(&base); ++n) {
            ScanCurrent(base, n);
            number = n + 1;
            if (!user.ACCESS(base.ReadACS.str()) || !InNewScan(base)) continue;
            if (!scan(base)) break;
        }
        fb->CLOSESTREAM();
    }
    if (Ending()) return;
    s.NewMail = grandNew > 0 ? 1 : 0;
    s.NewMsgs = grandToMe > 0 ? 1 : 0;
    io.PromptInfo[1] = STRCOMMA(grandTotal);
    io.PromptInfo[2] = STRCOMMA(grandNew);
    io.PromptInfo[3] = STRCOMMA(grandToMe);
    if (listed > 0) io.OUTFULLLN(s.GETPROMPT(508));
    if (footer) io.OUTFULLLN(s.GETPROMPT(489));
    io.AllowPause = 0;
}

void TMsgBase::GLOBALMESSAGESEARCH(char Mode) {
    if (!Owner || !Owner->User || !Owner->IO) return;
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TBBSIO& io = *s.IO;
    Mode = UPCASE(Mode);
    io.OUTFULL(s.GETPROMPT(310));
    const std::string text = io.GETINPUT(50, 50, 12, "");
    // An empty search text ends the search before any state is touched.
    if (text.empty() || Ending()) return;
    TKeepBase keep(*this);
    Found = false;
    if (Mode == 'A') user.IgnoreGroup = 1;
    // 'C' searches the current base alone and needs no base list. 'A' walks the list without group
    // limits; any other mode walks it with the caller's own group setting.
    if (Mode == 'C') {
        READMESSAGES('S', "", text);
        return;
    }
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENMBASELIST(fb, 1)) {
        s.LOGERROR("Unable to open MBASE in Search " + STRI2S(IOCODE));
        return;
    }
    io.OUTRAWLN("");
    RECMESSAGEBASE base{};
    for (int32_t n = 0; !Ending() && fb->READRECORD(&base); ++n) {
        // Record 0 is left out of the search over many bases.
        if (n == 0) continue;
        ScanCurrent(base, n);
        if (!user.ACCESS(base.ReadACS.str()) || !InNewScan(base)) continue;
        if (!READMESSAGES('T', "", text)) {
            io.OUTRAWLN("");
            break;
        }
        if (Found) io.OUTRAWLN("");
    }
    fb->CLOSESTREAM();
    if (!Ending()) io.OUTFULLLN(s.GETPROMPT(311));
}

// Works out the last-read number for an open base; messages above it count as new. Date -2 marks
// everything read, -3 leaves the last Count messages new, and other values are taken as a Unix
// time.
int64_t TMsgBase::POINTERFOR(TMSGBASEJAM& Jam, int64_t Date, uint16_t Count) {
    const int64_t high = Jam.GETHIGHMSGNUM();
    if (Date == -2) return high;
    if (Date == -3) {
        Jam.SEEKFIRST(high);
        // When no message is found from the highest number upwards, the search falls back to the
        // one before it.
        if (!Jam.SEEKFOUND()) Jam.SEEKPRIOR();
        // With messages 1 to 10 and Count 3 the walk goes from 10 back to 7, which leaves 8, 9 and
        // 10 new. Running off the front gives 0, so the whole base is new.
        for (uint16_t i = 0; i < Count && Jam.SEEKFOUND(); ++i) Jam.SEEKPRIOR();
        if (!Jam.SEEKFOUND()) return 0;
        Jam.GETHEADER();
        return Jam.GETMSGNUM();
    }
    for (Jam.SEEKFIRST(1); Jam.SEEKFOUND() && !Ending(); Jam.SEEKNEXT()) {
        Jam.GETHEADER();
        // The first message on or after the date must itself stay new, hence one less: if that is
        // message 5, the pointer becomes 4.
        if (static_cast<int64_t>(DATEDT2UNIX(Jam.GETDATETIME())) >= Date) return Jam.GETMSGNUM() - 1;
    }
    return high;
}

// Date -1 asks the caller for a date; -2 and -3 go on to POINTERFOR as they are. MBase is only
// read here, so no TKeepBase is needed.
void TMsgBase::SETMESSAGEPOINTERS(bool AllBases, int64_t Date, uint16_t Count) {
    if (!Owner || !Owner->User || !Owner->IO) return;
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TBBSIO& io = *s.IO;
    const bool asked = Date == -1;
    if (asked) {
        io.OUTFULL(s.GETPROMPT(458));
        const std::string typed =
            io.GETINPUT(8, 8, 15, DATEUNIX2STR(CURDATEUNIX(), user.ThisUser.DateType));
        if (Ending() || !DATEVALID(typed)) return;
        Date = DATESTR2UNIX(typed);
        if (!AllBases) AllBases = io.GETYN(s.GETPROMPT(459), false);
        if (Ending()) return;
    }
    // Beyond the two special values only a positive time is accepted, which also stops a typed
    // date that converts to 0 or less.
    if (Date != -2 && Date != -3 && Date < 1) return;
    auto update = [&](const RECMESSAGEBASE& Base) {
        if (Base.FileName.str().empty()) return;
        TMSGBASEJAM* jam = TMSGBASEJAM::INIT();
        if (!jam) return;
        jam->SETMSGPATH(Base.Path.str() + Base.FileName.str());
        // Name and path are simply joined, so TempPath has to end with a separator.
        jam->SETTEMPFILE(s.TempPath + "msgbuf.");
        // A base whose files are missing is passed over, not created.
        if (jam->OPENMSGBASE() == 0) {
            const int64_t value = POINTERFOR(*jam, Date, Count);
            jam->SETLASTREAD(static_cast<uint32_t>(user.ThisUser.PermIdx),
                             user.ThisUser.Handle.str(), value);
            jam->CLOSEMSGBASE();
        }
        // Pairs with INIT and is reached whether or not the base opened; CLOSEMSGBASE belongs to a
        // successful open only.
        jam->DONE();
    };
    if (AllBases) {
        std::unique_ptr<TFileBuffer> fb;
        if (OPENMBASELIST(fb, 1)) {
            RECMESSAGEBASE base{};
            for (int32_t n = 0; !Ending() && fb->READRECORD(&base); ++n)
                if (n > 0) update(base);
            fb->CLOSESTREAM();
        }
    } else {
        update(MBase);
    }
    // Confirmed only when the caller was asked for the date; calls that bring their own value stay
    // silent.
    if (asked && !Ending()) io.OUTFULLLN(s.GETPROMPT(460));
}
