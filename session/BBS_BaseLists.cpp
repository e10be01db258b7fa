/*
 * Runs the prompts by which a user lists, steps through and picks message or file groups and the
 * bases within them. CHOOSEGROUP and CHANGEBASE read a command as a number, "+" or "-", or else a
 * request to list and ask. Record access and display of bases come in as callbacks, so one flow
 * serves different kinds of area. Listings share the pause state in S.IO, which is reset before
 * the first line and then checked by LISTNEXTLINE after each row. Loops also watch ShutDown, so a
 * closing session ends them.
 */
#include "session/BBS_BaseLists.h"

#include "data/BBS_DATABASE.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

bool LISTNEXTLINE(TBBSCore* S) {
    if (!S || S->ShutDown != 0) return false;
    TBBSIO& io = *S->IO;
    if (io.AllowPause && io.PausePtr >= io.ScreenRows) {
        const char k = io.MOREPROMPT();
        if (k == 'N') return false;
        // Turns pausing off for later rows too, until a new listing sets AllowPause again.
        if (k == 'C') io.AllowPause = 0;
    }
    return S->ShutDown == 0;
}

TColumnList::TColumnList(TBBSCore& S_, int Columns_) : S(S_), Columns(Columns_) {
    S.IO->PausePtr = 1;
    S.IO->AllowPause = 1;
}

// Call after writing an entry. With Columns 3, entries 3 and 6 end a row; a seventh leaves one
// open for FINISH to close. False means stop listing.
bool TColumnList::ENTRY() {
    if (++Count % Columns != 0) return true;
    S.IO->OUTRAWLN("");
    return LISTNEXTLINE(&S);
}

void TColumnList::FINISH() {
    if (Count % Columns != 0) S.IO->OUTRAWLN("");
}

bool ASKBASENUMBER(TBBSCore& S, uint16_t Ask, int32_t Count, const std::function<int32_t()>& Relist,
                   int32_t& Number) {
    TBBSIO& io = *S.IO;
    while (S.ShutDown == 0) {
        io.OUTFULL(S.GETPROMPT(Ask));
        const uint8_t key = io.ONEKEYRANGE("\r?Q", 1, Count);
        if (key == '\r' || key == 'Q' || S.ShutDown != 0) return false;
        if (key == '?') {
            // The range follows the fresh list, since its length may differ from the first.
            Count = Relist();
            continue;
        }
        // Key 0 means a number was entered, left in RangeValue.
        if (key != 0) return false;
        Number = io.RangeValue;
        return true;
    }
    return false;
}

bool GROUPLISTED(TBBSUser& User, const RECGROUP& Group) {
    return (Group.Flags & 1) == 0 && User.ACCESS(Group.ACS.str());
}

// From is a group ID, but the walk goes by position. Group is overwritten by each candidate, so it
// is meaningful only on true.
bool STEPGROUP(TBBSCore& S, bool MsgGroups, uint16_t From, int Step,
               const std::function<bool(const RECGROUP&)>& Take, RECGROUP& Group) {
    RECGROUP current{};
    int32_t num = GETGROUPBYID(From, MsgGroups, current);
    while (S.ShutDown == 0) {
        num += Step;
        if (num < 0 || !GETGROUPBYNUM(num, MsgGroups, Group)) return false;
        if (Take(Group)) return true;
    }
    return false;
}

bool PICKGROUP(TBBSCore& S, bool MsgGroups, const TGroupListPrompts& Prompts,
               const std::function<int64_t(const RECGROUP&)>& Bases, RECGROUP& Picked) {
    TBBSIO& io = *S.IO;
    TBBSUser& user = *S.User;
    io.PausePtr = 1;
    io.AllowPause = 1;
    io.OUTFULLLN(S.GETPROMPT(Prompts.Head));
    RECGROUP group{};
    int32_t count = 0;
    for (int32_t n = 0; S.ShutDown == 0 && GETGROUPBYNUM(n, MsgGroups, group); ++n) {
        if (!GROUPLISTED(user, group)) continue;
        ++count;
        io.PromptInfo[1] = STRI2S(count);
        io.PromptInfo[2] = group.Name.str();
        io.PromptInfo[3] = STRI2S(Bases(group));
        io.OUTFULLLN(S.GETPROMPT(Prompts.Row));
        // Stopping here leaves count at the rows shown, which also caps the number accepted below.
        if (!LISTNEXTLINE(&S)) break;
    }
    if (S.ShutDown != 0) return false;
    if (count == 0) {
        io.OUTFULLLN(S.GETPROMPT(Prompts.None));
        return false;
    }
    io.OUTFULL(S.GETPROMPT(Prompts.Ask));
    const uint8_t key = io.ONEKEYRANGE("\rQ", 1, count);
    if (key != 0 || S.ShutDown != 0) return false;
    // The number typed counts listed groups, not positions or IDs, so this pass must filter
    // exactly as the first did. If position 1 is unlisted, typing 2 picks position 2.
    int32_t seen = 0;
    for (int32_t n = 0; GETGROUPBYNUM(n, MsgGroups, group); ++n) {
        if (!GROUPLISTED(user, group)) continue;
        if (++seen == io.RangeValue) {
            Picked = group;
            return true;
        }
    }
    return false;
}

bool TOGGLESCANFLAG(TBBSCore& S, uint8_t& Flag, int Mode, uint16_t OnPrompt, uint16_t OffPrompt) {
    // Values other than 0 and 1 are left untouched, whatever Mode asks.
    if (Flag != 0 && Flag != 1) return false;
    if (Mode == 0 || Mode == 1) {
        Flag = static_cast<uint8_t>(Mode);
    } else if (Flag == 0) {
        Flag = 1;
        S.IO->OUTFULLLN(S.GETPROMPT(OnPrompt));
    } else {
        Flag = 0;
        S.IO->OUTFULLLN(S.GETPROMPT(OffPrompt));
    }
    return true;
}

bool CHOOSEGROUP(TBBSCore& S, const std::string& Cmd, const TGroupChange& Change, RECGROUP& Group) {
    TBBSUser& user = *S.User;
    const int64_t number = STRS2I(Cmd);
    // A number is a group ID and is checked by ACS alone, so a group that GROUPLISTED leaves out
    // can still be reached this way.
    if (number > 0)
        return number <= INT32_MAX &&
               GETGROUPBYID(static_cast<int32_t>(number), Change.MsgGroups, Group) >= 0 &&
               user.ACCESS(Group.ACS.str());
    if (!FILEEXIST(BBSCFG.DataPath.str() + (Change.MsgGroups ? "groups_g.dat" : "groups_f.dat")))
        return false;
    if (Cmd == "+" || Cmd == "-") {
        const uint16_t from = Change.MsgGroups ? user.ThisUser.LastMGroup : user.ThisUser.LastFGroup;
        return STEPGROUP(S, Change.MsgGroups, from, Cmd == "+" ? 1 : -1, Change.Step, Group);
    }
    return PICKGROUP(S, Change.MsgGroups, Change.Prompts, Change.Bases, Group);
}

void CHANGEBASE(TBBSCore& S, const std::string& Cmd, const TAreaChange& Change) {
    TBBSUser& user = *S.User;
    // ListACS takes no argument: it must follow the Read call that selects the base.
    auto enterIfAllowed = [&] {
        if (user.ACCESS(Change.ListACS())) Change.Enter();
    };
    const int64_t number = STRS2I(Cmd);
    if (number > 0) {
        // The limit is tested before the call, so larger numbers are dropped.
        if (number <= UINT16_MAX && Change.ReadIndex(static_cast<int32_t>(number)) >= 0) enterIfAllowed();
        return;
    }
    if (Cmd == "+" || Cmd == "-") {
        // With no last base, -1 makes "+" start at place 0, while "-" gives -2 and returns at
        // once.
        int32_t place = Change.Last == 0 ? -1 : Change.ReadIndex(Change.Last);
        while (!S.ShutDown) {
            place += Cmd == "+" ? 1 : -1;
            if (place < 0 || !Change.ReadPlace(place)) return;
            if (user.ACCESS(Change.ListACS())) {
                Change.Enter();
                return;
            }
        }
        return;
    }
    // NOLIST skips the display but still needs the count for the prompt's range; "?" there shows
    // the list.
    const int32_t count = STRHASUPPER(Cmd, "NOLIST") ? Change.Count() : Change.List();
    if (count == 0) {
        S.IO->OUTFULLLN(S.GETPROMPT(Change.NonePrompt));
        return;
    }
    int32_t picked = 0;
    if (ASKBASENUMBER(S, Change.AskPrompt, count, Change.Relist, picked) && Change.ReadNumber(picked))
        enterIfAllowed();
}
