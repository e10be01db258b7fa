// The caller's file group and file base, the base list and the new-scan
// editor (FG, FA, FZ and the log-on's restore of group and base).

#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "data/BBS_DATABASE.h"
#include "filebase/BBS_FileBase.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "session/BBS_BaseLists.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {

// Any nonzero setting numbers the bases 1, 2, 3 in the order the caller sees them. Zero numbers
// them by their place in the base file, so gaps show where a base is hidden.
bool Compression() { return BBSCFG.FileListCompress != 0; }

// A value other than 2 falls back to one column, so an unset setting still gives a usable list.
int Columns() { return BBSCFG.FileListColumns == 2 ? 2 : 1; }

// Files in a base: its .dir holds one 121-byte record per file.
int64_t FileCount(const RECFILEBASE& Base) {
    struct stat st{};
    // The count comes from the file's size alone, so records marked deleted are included. The
    // integer division drops a partial record at the end: 300 bytes give 2.
    const std::string path = BBSCFG.DataPath.str() + Base.FileName.str() + ".dir";
    // A base without a file name, or whose .dir cannot be examined, counts as empty and is not
    // reported as an error.
    if (Base.FileName.empty() || ::stat(path.c_str(), &st) != 0) return 0;
    return st.st_size / 121;
}

}  // namespace

// A missing owner counts as ending too, so a loop that tests this first stops before it touches
// the session.
bool TFileBase::Ending() const { return !Owner || Owner->ShutDown != 0; }

bool TFileBase::NextRow() { return LISTNEXTLINE(Owner); }

// The base in memory and the index in the user's record must change together. The record keeps
// Index, not the number shown in a list, since that number depends on access and on the
// compression setting. Owner and User are not tested here, so the caller must have done it.
void TFileBase::MakeCurrentBase(const RECFILEBASE& Base) {
    CurrentBase = Base;
    Owner->User->ThisUser.LastFBase = Base.Index;
}

// ---- Base selection ---------------------------------------------------------

void TFileBase::CHANGEFILEAREA(const std::string& Cmd) {
    if (!Owner || !Owner->User || !Owner->IO) return;
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    // The callbacks below share this one record by reference: a lookup fills it, the access
    // callback reads its ListACS, and the enter callback makes it current. A lookup therefore has
    // to come before the other two.
    RECFILEBASE base{};
    // File bases are numbered from 1 in the file; the count without a list
    // is of every base, and "?" lists at least one number.
    const TAreaChange change{
        [&](int32_t Index) { return GETFBASEBYINDEX(Index, base); },
        [&](int32_t Place) { return GETFBASEBYNUM(Place + 1, base); },
        [&](int32_t Number) { return GETBASECOMPRESSED(Number, base); },
        [&] { return base.ListACS.str(); },
        [&] { MakeCurrentBase(base); },
        user.ThisUser.LastFBase,
        [&] { return static_cast<int32_t>(GETTOTALBASES(false)); },
        [&] { return static_cast<int32_t>(LISTFILEAREAS(Compression())); },
        [&] { return std::max<int32_t>(LISTFILEAREAS(Compression()), 1); },
        37,
        36};
    CHANGEBASE(s, Cmd, change);
}

// Returns the highest number listed, not how many bases were listed. If the caller may see only
// records 2 and 5, the plain list shows 2 and 5 and returns 5, while the compressed one shows 1
// and 2 and returns 2. Without a visible base or an open file it returns 0.
int16_t TFileBase::LISTFILEAREAS(bool Compressed) {
    if (!Owner || !Owner->User || !Owner->IO) return 0;
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TBBSIO& io = *s.IO;
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENFILEBASE(fb, 1, fmRWDenyNone)) return 0;
    const int64_t records = fb->FILESIZERECORD();
    TColumnList list(s, Columns());
    int32_t count = 0;
    int32_t number = 0;
    RECFILEBASE base{};
    // The counter also advances over bases the caller may not see, so n + 1 stays the record's
    // place in the file.
    for (int32_t n = 0; !Ending() && !fb->EOF_() && fb->READRECORD(&base); ++n) {
        if (!user.ACCESS(base.ListACS.str())) continue;
        // The heading waits for the first visible base, so a caller without access to any gets no
        // heading over an empty list.
        if (++count == 1) io.OUTFULLLN(s.GETPROMPT(33));
        number = Compressed ? count : n + 1;
        io.PromptInfo[1] = STRI2S(number);
        io.PromptInfo[2] = base.Name.str();
        io.PromptInfo[3] = STRI2S(FileCount(base));
        io.OUTFULL(s.GETPROMPT(34));
        if (!list.ENTRY()) {
            // Cut short: every number up to the record count stays valid
            // at the following prompt.
            number = static_cast<int32_t>(records);
            break;
        }
    }
    fb->CLOSESTREAM();
    list.FINISH();
    // The result has 16 bits; a larger number is held at 32767 instead of wrapping round to a
    // negative one.
    return static_cast<int16_t>(std::min<int32_t>(number, INT16_MAX));
}

// ---- Group selection --------------------------------------------------------

void TFileBase::EnterGroup(const RECGROUP& Group, bool FirstBase, bool ShowInfo) {
    TBBSUser& user = *Owner->User;
    // The group has to be in place before a base is searched for, because access conditions of the
    // bases can test the file group.
    CurrentGroup = Group;
    user.ThisUser.LastFGroup = static_cast<uint16_t>(Group.Index);
    if (ShowInfo) Owner->IO->OUTFILE("fgroup" + STRI2S(Group.Index), true, 0, false, true, true);
    if (FirstBase) {
        // Zero stands for no base yet. The step forward stores the index of the base it enters, so
        // a zero that is still there afterwards means the group offered none.
        user.ThisUser.LastFBase = 0;
        CHANGEFILEAREA("+");
        if (user.ThisUser.LastFBase == 0) {
            // Only these two fields are reset. The empty FileName is the sign that no base is
            // selected, and the download and the record editor test it before they do anything
            // else.
            CurrentBase.Name = "None";
            CurrentBase.FileName = "";
        }
    }
    user.GroupSelected = 1;
}

void TFileBase::FILEGROUPCHANGE(const std::string& Cmd, bool First, bool Second) {
    if (!Owner || !Owner->User || !Owner->IO) return;
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    // Cleared here and set at the end of EnterGroup, so afterwards it tells whether a group was
    // really entered.
    user.GroupSelected = 0;
    RECGROUP group{};
    // The steps skip hidden groups here, which the message groups do not.
    const TGroupChange change{
        false, [&](const RECGROUP& G) { return GROUPLISTED(user, G); }, {214, 215, 216, 217},
        [&](const RECGROUP& G) -> int64_t {
            if (!BBSCFG.FileBasesInGroups) return 0;
            // The group's own bases: access conditions testing the file
            // group see this one.
            const uint16_t saved = user.ThisUser.LastFGroup;
            // The user's group is borrowed for the count and put back straight after. Without
            // that, merely showing a group in the list would make it the user's last group.
            user.ThisUser.LastFGroup = static_cast<uint16_t>(G.Index);
            const int64_t total = GETTOTALBASES(true);
            user.ThisUser.LastFGroup = saved;
            return total;
        }};
    // If no group is chosen, the old group and base stay as they were.
    if (CHOOSEGROUP(s, Cmd, change, group)) EnterGroup(group, First, Second);
}

// ---- New-scan editor ------------------------------------------------------------

void TFileBase::ToggleCurrent(const RECFILEBASE& Base, int Mode) {
    TBBSCore& s = *Owner;
    TBBSIO& io = *s.IO;
    // Access is tested here because the A and R commands pass on every record they read from the
    // base file, without a test of their own.
    if (!s.User->ACCESS(Base.ListACS.str())) return;
    // The stored setting is loaded into CurrentScan, changed there and written back below;
    // skipping the load would change and save the setting of another base.
    GETFILESCAN(Base);
    io.PromptInfo[1] = Base.Name.str();
    // Mode is 1 for A, 0 for R and -1 for a typed number. Only the typed number gets prompt 289
    // when the flag was not changed as asked.
    if (!TOGGLESCANFLAG(s, CurrentScan.NewScan, Mode, 204, 203) && Mode == -1) io.OUTFULLLN(s.GETPROMPT(289));
    SETFILESCAN(Base);
}

// Shows the bases with their scan setting and returns how many were shown. The editor loop uses
// that count as its end condition and, with compression on, as the highest number it accepts.
int32_t TFileBase::ListScanBases() {
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TBBSIO& io = *s.IO;
    TColumnList list(s, Columns());
    io.OUTFULLLN(s.GETPROMPT(200));
    const std::string words = s.GETPROMPT(524);
    int32_t count = 0;
    std::unique_ptr<TFileBuffer> fb;
    if (OPENFILEBASE(fb, 1, fmRWDenyNone)) {
        RECFILEBASE base{};
        for (int32_t n = 0; !Ending() && !fb->EOF_() && fb->READRECORD(&base); ++n) {
            if (!user.ACCESS(base.ListACS.str())) continue;
            ++count;
            io.PromptInfo[1] = STRI2S(Compression() ? count : n + 1);
            io.PromptInfo[2] = base.Name.str();
            GETFILESCAN(base);
            // Prompt 524 holds the two state words separated by a space: the second is for a base
            // that is scanned, the first for one that is not.
            io.PromptInfo[3] = STRWORDGET(CurrentScan.NewScan > 0 ? 2 : 1, words, ' ');
            io.OUTFULL(s.GETPROMPT(201));
            if (!list.ENTRY()) break;
        }
        fb->CLOSESTREAM();
        list.FINISH();
    }
    io.OUTFULL(s.GETPROMPT(449));
    return count;
}

void TFileBase::TOGGLEFILENEWSCAN(const std::string& Text) {
    if (!Owner || !Owner->User || !Owner->IO) return;
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TBBSIO& io = *s.IO;
    // The caller's setting is kept and put back at the end. The loop is left by break and not by
    // return, so that last line is reached.
    const uint8_t savedOverride = user.IgnoreGroup;
    user.IgnoreGroup = STRHASUPPER(Text, "/ALLGROUP") ? 1 : 0;

    int32_t shown = ListScanBases();
    if (shown == 0) io.OUTFULLLN(s.GETPROMPT(37));
    while (shown > 0 && !Ending()) {
        io.OUTFULL(s.GETPROMPT(202));
        const std::string line = STRUPPER(io.GETINPUT(10, 40, 12, ""));
        if (line.empty() || line == "Q" || Ending()) break;
        if (line == "A" || line == "R") {
            std::unique_ptr<TFileBuffer> fb;
            if (OPENFILEBASE(fb, 1, fmRWDenyNone)) {
                RECFILEBASE base{};
                while (!Ending() && !fb->EOF_() && fb->READRECORD(&base))
                    ToggleCurrent(base, line == "A" ? 1 : 0);
                fb->CLOSESTREAM();
            }
        } else if (line != "?") {
            // A number past the highest one names no base: a range stops
            // there, so a huge typed range cannot keep the node busy.
            const int64_t highest = Compression() ? shown : GETTOTALBASES(false);
            // Numbers outside the range, and numbers that find no base, are passed over without a
            // message.
            auto toggle = [&](int64_t Num) {
                RECFILEBASE base{};
                if (Num > 0 && Num <= highest && GETBASECOMPRESSED(static_cast<int32_t>(Num), base))
                    ToggleCurrent(base, -1);
            };
            std::string item;
            std::string start;
            bool ranged = false;
            // Handles one item between commas. For "2,5-7" the comma toggles 2, the dash moves 5
            // into start, and the call after the loop toggles 5, 6 and 7.
            auto finish = [&]() {
                const int64_t to = STRS2I(item);
                if (ranged) {
                    // A reversed range such as 7-5 toggles nothing.
                    for (int64_t n = STRS2I(start); n <= std::min(to, highest) && !Ending(); ++n)
                        toggle(n);
                } else {
                    toggle(to);
                }
                item.clear();
                start.clear();
                ranged = false;
            };
            for (const char c : line) {
                if (c == ' ') continue;
                if (c == ',') {
                    finish();
                } else if (c == '-') {
                    // A second dash replaces the start, so "1-3-5" is taken as 3-5.
                    start = item;
                    item.clear();
                    ranged = true;
                } else if (item.size() < 40) {
                    item += c;
                }
            }
            // The last item has no comma behind it and would be lost without this call.
            finish();
        }
        shown = ListScanBases();
    }
    user.IgnoreGroup = savedOverride;
}
