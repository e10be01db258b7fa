// TMsgBase: READMESSAGES and the line reader (docs/msgbase.md).

#include <algorithm>

#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_Strings.h"
#include "msgbase/BBS_MSGBASE_JAM.h"
#include "msgbase/BBS_MsgBase.h"
#include "msgbase/BBS_MsgBase_Reader.h"
#include "session/BBS_Ansi_Buffer.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {

// A plain substring test, so an option is found anywhere in the option string. The constructor
// upper-cases Options first, which is why the words passed in are written in capitals.
bool Has(const std::string& Text, const char* Word) { return Text.find(Word) != std::string::npos; }

bool OneOf(char C, const char* Set) { return C != 0 && std::string(Set).find(C) != std::string::npos; }

}  // namespace

// Takes its session references from the Owner of Msgs and dereferences Owner, IO and User
// unchecked, so all three must be set. READMESSAGES tests them before it builds a reader. Msgs and
// Base are held by reference and must outlive it.
TMsgReader::TMsgReader(TMsgBase& Msgs, TMSGBASEJAM& Base, char Mode_, const std::string& Options_,
                       const std::string& Search)
    : M(Msgs), S(*Msgs.Owner), IO(*Msgs.Owner->IO), U(*Msgs.Owner->User), J(Base), Mode(Mode_),
      Options(STRUPPER(Options_)), SearchText(STRUPPER(Search)) {
    NoLastRead = Has(Options, "/NOLR");
    NotFromYou = Has(Options, "/NOFROM");
    NotRead = Has(Options, "/NOREAD");
    NoIndex = Has(Options, "/NOIDX");
}

TMsgReader::~TMsgReader() = default;

bool TMsgReader::FromCaller() { return U.ISTHISUSER(J.GETFROM()); }
bool TMsgReader::ToCaller() { return U.ISTHISUSER(J.GETTO()); }

// Message level rights: the base's SysopACS or being the sender is enough. The answer can change
// from message to message, so it is asked anew for the key set and for the prompt.
bool TMsgReader::Sysop() { return U.ACCESS(M.MBase.SysopACS.str()) || FromCaller(); }

bool TMsgReader::Qualifies() {
    // The twit test comes first and overrides everything below, even a message that is to or from
    // the caller. Without twits the names are not even fetched.
    if (U.TwitCount > 0 && U.ISTWITTED(STRLOWER(J.GETFROM()), STRLOWER(J.GETTO()))) return false;
    const bool mine = ToCaller() || FromCaller();
    bool ok = false;
    // Rule is set once by READMESSAGES. 0 is public or the caller's own, 1 is to the caller, 2 is
    // to or from the caller, 3 is like 0 except that netmail bases (NetType 3) give only the
    // caller's own, and 4 is from the caller. Another value lets nothing through.
    switch (Rule) {
    case 0: ok = !J.ISPRIV() || mine; break;
    case 1: ok = ToCaller(); break;
    case 2: ok = mine; break;
    case 3: ok = (!J.ISPRIV() && M.MBase.NetType != 3) || mine; break;
    case 4: ok = FromCaller(); break;
    default: break;
    }
    if (ok && NotFromYou && FromCaller()) ok = false;
    // Only messages to the caller can be dropped here. One that the caller wrote to somebody else
    // stays, even if it has been received.
    if (ok && NotRead && ToCaller() && J.ISRCVD()) ok = false;
    // The text search runs last because it fetches the whole message body. Rules 0 and 4 ignore
    // SearchText. Body, names, subject and message id are joined into one upper-cased string, so a
    // hit in any of them counts.
    if (ok && !SearchText.empty() && Rule >= 1 && Rule <= 3) {
        const std::string text = J.GETRAWTEXT() + " " + J.GETTO() + " " + J.GETFROM() + " " +
                                 J.GETSUBJ() + " " + J.GETMSGIDTEXT();
        ok = PATTERNSEARCH(STRUPPER(text), SearchText);
    }
    return ok;
}

// Walks the base until a message qualifies and leaves it current with its header loaded. On false
// the position has run off the end, so a caller that wants to go on must seek back itself, as
// SeekOrStay and ListMessages do.
bool TMsgReader::SEEKNEXTMSG(bool First, bool Backward) {
    // The notice is shown only for the first seek of a rule 3 read, the one that may have to go
    // through the whole base. Later steps from message to message stay silent.
    const bool searching = Rule == 3 && First;
    std::string shown;
    if (searching) {
        if (Mode == 'S') IO.OUTRAWLN("");
        shown = S.GETPROMPT(130);
        IO.OUTFULL(shown);
        IO.BUFFLUSH();
    }
    auto step = [&] {
        if (Backward) J.SEEKPRIOR();
        else J.SEEKNEXT();
    };
    // With First false the current message is skipped. With messages 4, 5 and 6 and 5 current, a
    // forward call starts testing at 6, while First true would test 5 itself.
    if (!First) step();
    bool found = false;
    while (!S.ShutDown && J.SEEKFOUND()) {
        // The header must be loaded before Qualifies, which reads the names, flags and text of the
        // current message.
        J.MSGSTARTUP();
        if (Qualifies()) {
            found = true;
            break;
        }
        step();
    }
    // Wipes the search notice by backspacing over its visible length, measured after the MCI codes
    // are expanded, not over the length of the raw prompt.
    if (searching) IO.OUTBS(STRMCILEN(IO.STRMCI(shown)), true);
    // Found is sticky: one hit sets it for the whole READMESSAGES call, and running off the end
    // later does not clear it. READMESSAGES uses it afterwards to choose between the post question
    // and the nothing found text.
    if (!M.Found) M.Found = found;
    return found;
}

// The key set is what protects the commands: the switch in ASCII_READ_MESSAGES does not check
// rights again for D, E, F or M. It depends on the current message, so ShowMessage calls it for
// each message shown.
void TMsgReader::SETMESSAGESECURITY() {
    if (Mode == 'E') {
        KeySet = "ADJLNPQRVX?\r";
        // Sysop rights, or a private message addressed to the caller, add D, E, F and M. Mode E is
        // decided before this and has its own list, with D but without E, F or M.
        HelpFile = "emailhlp";
    } else if (Sysop() || (J.ISPRIV() && ToCaller())) {
        KeySet = "ADEFGHIJLMNPQRTVX[]>$?\r";
        HelpFile = "readshlp";
    } else {
        KeySet = "AGHIJLNPQRTVX[]>$?\r";
        HelpFile = "readhlp";
    }
}

void TMsgReader::ASSIGNHEADERINFO() {
    // These slots feed the header file and the built-in header, where for example |&1 stands
    // beside From and |&5 beside Msg #. Other prompts overwrite the same slots, so they must be
    // filled right before use.
    auto& p = IO.PromptInfo;
    const bool netmail = M.MBase.NetType == 3;
    p[1] = J.GETFROM() + (netmail ? " (" + ADDR2STR(J.GETORIGADDR(), true) + ")" : "");
    p[2] = J.GETTO() + (netmail ? " (" + ADDR2STR(J.GETDESTADDR(), true) + ")" : "");
    p[3] = STRSTRIPPIPE(J.GETSUBJ());
    p[4] = DATEDT2STR(J.GETDATETIME(), U.ThisUser.DateType);
    p[5] = STRI2S(J.GETMSGNUM());
    p[6] = STRI2S(J.GETHIGHMSGNUM());
    p[7] = STRI2S(J.GETREPLYTO());
    p[8] = STRI2S(J.GETREPLYFIRST());
    const std::string words = S.GETPROMPT(490);
    // Prompt 490 is a comma separated word list: 1 local, 2 not local, 3 private, 4 sent, 5
    // deleted, 6 received. A local, private, received message gets words 1, 3 and 6 joined by
    // blanks.
    std::string status = STRWORDGET(J.ISLOCAL() ? 1 : 2, words, ',');
    if (J.ISPRIV()) status += " " + STRWORDGET(3, words, ',');
    if (J.ISSENT()) status += " " + STRWORDGET(4, words, ',');
    if (J.ISRCVD()) status += " " + STRWORDGET(6, words, ',');
    if (J.ISDELETED()) status += " " + STRWORDGET(5, words, ',');
    p[9] = STRSTRIPB(status, ' ');
    p[10] = TIMEDT2STR(J.GETDATETIME(), 0);
    p[11] = STRI2S(J.GETREPLYNEXT());
    p[12] = FORMATDATE(J.GETDATETIME(), "DD NNN YYYY");
}

void TMsgReader::REMOVENEWSCAN(uint16_t Prompt) {
    // Bases with index 0 or 1 are left out of this question.
    if (M.MBase.Index <= 1) return;
    GETMESSAGESCAN(U.ThisUser.PermIdx, M.MBase, M.MScan);
    // Only a scan value of 1 can be dropped. 0 is already off, and 2 is a forced scan that the
    // caller may not switch off, as with the T command.
    if (M.MScan.NewScan != 1 || !IO.GETYN(S.GETPROMPT(Prompt), false)) return;
    M.MScan.NewScan = 0;
    PUTMESSAGESCAN(U.ThisUser.PermIdx, M.MBase, M.MScan);
}

void TMsgReader::DISPLAY_HEADER() {
    // Line counting restarts at the header, so the header's own lines are part of the first page
    // when ShowMessage decides to pause.
    IO.PausePtr = 1;
    // Move codes are allowed for the header alone and are off again before the message text is
    // written.
    IO.AllowMoveCodes = 1;
    // When the base's header file is not shown, the lines below stand in for it.
    if (!IO.OUTFILE(M.MBase.Header.str(), false, 0, false, false, true)) {
        for (const char* line : {"|16|CL|03From : |14|$R40|&1 |03Msg #    : |14|&5 |03of |14|&6",
                                 "|03To   : |10|$R40|&2 |03Date     : |11|&4 |&0",
                                 "|03Subj : |12|$R40|&3 |03Refer to : |10|&7",
                                 "|03Stat : |13|$R40|&9 |03See Also : |12|&8 |13|&B",
                                 "|03Base : |14|MB|CR"})
            IO.OUTFULLLN(line);
    }
    IO.ANSICOLOR(M.MBase.ColText);
    IO.AllowMoveCodes = 0;
}

void TMsgReader::ShowMessage(bool RaiseLastRead) {
    // The pointer only rises here. With LastRead at 9, going back to message 5 leaves it at 9, and
    // reading 10 makes it 10.
    if (RaiseLastRead && J.GETMSGNUM() > LastRead) LastRead = J.GETMSGNUM();
    // The first time the addressee sees a message it is marked received, and the header is
    // rewritten at once. This comes before ASSIGNHEADERINFO so that the status line is built from
    // the updated flags.
    if (ToCaller() && !J.ISRCVD()) {
        J.SETRCVD(true);
        J.REWRITEHDR();
    }
    SETMESSAGESECURITY();
    ASSIGNHEADERINFO();
    DISPLAY_HEADER();
    std::string reply;
    TMSGBASEJAM* base = &J;
    // Besides the text this fills MessageID, which the R command later hands to REPLYMESSAGE.
    M.LOADWHOLEMESSAGE(base, Text, MessageID, reply, M.ShowKludges, true);
    IO.AllowPause = 1;
    for (uint16_t line = 1; line <= Text->LastLine && !S.ShutDown; ++line) {
        IO.ABWRITELINE(*Text, line, false);
        // No pause until the page is full. At the prompt N drops the rest of the text, C shows the
        // rest without further stops, and any other answer gives the next page.
        if (!IO.AllowPause || IO.PausePtr < IO.ScreenRows) continue;
        const char k = IO.MOREPROMPT();
        if (k == 'N') break;
        if (k == 'C') IO.AllowPause = 0;
        if (BBSCFG.MsgShowHeader) DISPLAY_HEADER();
    }
    IO.ANSICOLOR(M.MBase.ColText);
    IO.AllowPause = 0;
    IO.BUFFLUSH();
}

bool TMsgReader::ForcedUnread() {
    // The scan record is read afresh, so a change made during the read counts. The test compares
    // message numbers, not qualifying messages: with LastRead 40 and a highest number of 42 the
    // result is true even if 41 and 42 are not for this caller.
    GETMESSAGESCAN(U.ThisUser.PermIdx, M.MBase, M.MScan);
    return M.MScan.NewScan == 2 && J.GETHIGHMSGNUM() > LastRead;
}

void TMsgReader::SeekOrStay(int64_t Num, int64_t Current) {
    // The seek is followed by a search that includes the landing place. If 7 does not qualify and
    // 9 does, asking for 7 shows 9. If nothing from 7 on qualifies, the same search runs again
    // from Current.
    J.SEEKFIRST(Num);
    if (SEEKNEXTMSG(true, false)) return;
    J.SEEKFIRST(Current);
    SEEKNEXTMSG(true, false);
}

// A linked message is read only when it is exactly that message, still
// there, and one the caller may read here: a reply chain must not lead a
// caller of a public message into a private one.
bool TMsgReader::SeekLinked(int64_t Num) {
    // Remembered because the seeks below move the base. On failure the caller must still stand on
    // the message it came from.
    const int64_t current = J.GETMSGNUM();
    if (Num > 0) {
        J.SEEKFIRST(Num);
        if (J.SEEKFOUND()) {
            J.MSGSTARTUP();
            // The number is compared because the seek may end on a different message from the one
            // asked for. Qualifies applies the whole rule, so the search text and the /NOFROM and
            // /NOREAD options also limit links.
            if (J.GETMSGNUM() == Num && !J.ISDELETED() && Qualifies()) return true;
        }
    }
    // The header is loaded again as well, since the getters would otherwise still describe the
    // refused message.
    J.SEEKFIRST(current);
    J.MSGSTARTUP();
    return false;
}

void TMsgReader::ListMessages() {
    IO.PausePtr = 1;
    IO.AllowPause = 1;
    // The list walks the same base object that the reader stands on, so the number is kept and
    // sought again at the end. Listing starts with the message after the current one.
    const int64_t current = J.GETMSGNUM();
    IO.OUTFULLLN(S.GETPROMPT(411));
    while (!S.ShutDown && SEEKNEXTMSG(false, false)) {
        ASSIGNHEADERINFO();
        IO.OUTFULLLN(S.GETPROMPT(412));
        if (IO.AllowPause && IO.PausePtr >= IO.ScreenRows) {
            const char k = IO.MOREPROMPT();
            if (k == 'N') break;
            if (k == 'C') IO.AllowPause = 0;
        }
    }
    IO.OUTFULLLN(S.GETPROMPT(413));
    IO.AllowPause = 0;
    J.SEEKFIRST(current);
    J.MSGSTARTUP();
}

void TMsgReader::ASCII_READ_MESSAGES() {
    // Nothing qualifies, so the reader leaves without a word. Found stays false, and READMESSAGES
    // prints the message for it.
    if (!SEEKNEXTMSG(true, false)) return;
    bool show = true;
    bool raise = true;
    while (!S.ShutDown) {
        // Both flags last for one round. Commands that only print something clear show to get just
        // the prompt again, and H clears raise.
        if (show) ShowMessage(raise);
        show = true;
        raise = true;
        const int64_t high = J.GETHIGHMSGNUM();
        // The number range is 32 bits wide while message numbers are 64, so the top is capped. The
        // lower bound of 1 keeps the range valid if the base reports 0.
        const int32_t highest = static_cast<int32_t>(std::clamp<int64_t>(high, 1, INT32_MAX));
        const int64_t current = J.GETMSGNUM();
        IO.PromptInfo[1] = STRI2S(current);
        IO.PromptInfo[2] = STRI2S(high);
        const uint16_t prompt = Mode == 'E' ? 115 : Sysop() ? 213 : 116;
        IO.OUTFULL(S.GETPROMPT(prompt));
        // The result 0 means that a number was typed, which is then in RangeValue. 255 ends the
        // reader just as a shutdown does.
        const uint8_t key = IO.ONEKEYRANGE(KeySet, 1, highest);
        if (S.ShutDown || key == 255) return;
        switch (key) {
        case 0: SeekOrStay(IO.RangeValue, current); break;
        case '\r':
        case 'N':
            if (!SEEKNEXTMSG(false, false)) return;
            break;
        case 'A': break;
        case 'D':
            if (!IO.GETYN(S.GETPROMPT(117), true)) {
                show = false;
                break;
            }
            // The deleted message is not shown again: the reader moves on, and leaves if nothing
            // follows.
            J.DELETEMSG();
            if (!SEEKNEXTMSG(false, false)) return;
            break;
        case 'E':
            M.EDITMESSAGE();
            ASSIGNHEADERINFO();
            break;
        case 'F': M.MOVEMESSAGE(true); break;
        // Leaves this base but keeps Continue true, unlike Q. READMESSAGES returns that value, so
        // its caller can tell the two apart.
        case 'G': return;
        case 'H':
            // The message is shown again without raising the pointer, so
            // the lowered value holds until a later message is read.
            LastRead = J.GETMSGNUM() - 1;
            IO.PromptInfo[1] = STRI2S(LastRead);
            IO.OUTFULLLN(S.GETPROMPT(505));
            raise = false;
            break;
        case 'I':
            // Counts the whole base as read, including messages that were never shown, and then
            // offers to take the base out of the new scan.
            LastRead = high;
            REMOVENEWSCAN(494);
            return;
        case 'J':
            IO.OUTFULL(S.GETPROMPT(334));
            if (IO.ONEKEYRANGE("\rQ", 1, highest) == 0) SeekOrStay(IO.RangeValue, current);
            break;
        case 'L':
            ListMessages();
            show = false;
            break;
        case 'M':
            // A successful move deletes the source, so the reader steps on. After a refused or
            // failed move the same message is shown again.
            if (M.MOVEMESSAGE(false) && !SEEKNEXTMSG(false, false)) return;
            break;
        case 'P':
            // Nothing before it: back to where the caller was.
            if (!SEEKNEXTMSG(false, true)) SeekOrStay(current, current);
            break;
        case 'Q':
            // The scan record is read first because a forced scan (2) refuses Q and returns to the
            // prompt. Otherwise Continue becomes false, which READMESSAGES passes back.
            GETMESSAGESCAN(U.ThisUser.PermIdx, M.MBase, M.MScan);
            if (M.MScan.NewScan == 2) {
                IO.PromptInfo[1] = M.MBase.Name.str();
                IO.OUTFULLLN(S.GETPROMPT(302));
                show = false;
                break;
            }
            Continue = false;
            return;
        case 'R':
            M.REPLYMESSAGE(Mode == 'E', Lightbar, MessageID);
            // The reply linked itself into this message's header on disk:
            // read it again so its reply link is not the one from before.
            J.SEEKFIRST(current);
            J.MSGSTARTUP();
            break;
        case 'T':
            IO.PromptInfo[1] = M.MBase.Name.str();
            GETMESSAGESCAN(U.ThisUser.PermIdx, M.MBase, M.MScan);
            // T switches between 0 and 1. A forced scan is neither, gets prompt 302 and is written
            // back unchanged.
            if (M.MScan.NewScan == 0) {
                M.MScan.NewScan = 1;
                IO.OUTFULLLN(S.GETPROMPT(99));
            } else if (M.MScan.NewScan == 1) {
                M.MScan.NewScan = 0;
                IO.OUTFULLLN(S.GETPROMPT(98));
            } else {
                IO.OUTFULLLN(S.GETPROMPT(302));
            }
            PUTMESSAGESCAN(U.ThisUser.PermIdx, M.MBase, M.MScan);
            show = false;
            break;
        case 'V': M.ShowKludges = !M.ShowKludges; break;
        case 'X':
            M.EXPORTMESSAGE();
            show = false;
            break;
        case '[':
        case ']':
            // '[' follows the link to the message this one answers, ']' the link to its first
            // reply. A link of 0 or one that SeekLinked refuses leaves the reader in place with a
            // notice.
            if (!SeekLinked(key == '[' ? J.GETREPLYTO() : J.GETREPLYFIRST())) {
                IO.OUTFULLLN(S.GETPROMPT(key == '[' ? 128 : 199));
                show = false;
            }
            break;
        case '>': {
            int64_t chosen = current;
            // The thread view may move the base, and chosen starts as the current number. Whatever
            // comes back passes through SeekLinked, so a thread entry is checked like any other
            // link.
            M.VIEWTHREAD(*this, chosen);
            if (!SeekLinked(chosen)) SeekOrStay(current, current);
            break;
        }
        case '?':
            IO.OUTFILE(HelpFile, true, 0, false, true, true);
            show = false;
            break;
        default: show = false; break;
        }
    }
}

// ---- READMESSAGES -----------------------------------------------------------

bool TMsgBase::READMESSAGES(char Mode, const std::string& Options, const std::string& Search) {
    // The return value means go on, so every early exit here returns true: a base that can't be
    // read must not stop the caller's run over further bases.
    if (!Owner || !Owner->User || !Owner->IO) return true;
    TBBSCore& s = *Owner;
    TBBSIO& io = *s.IO;
    TBBSUser& user = *s.User;
    Found = false;
    Mode = UPCASE(Mode);
    if (MBase.FileName.str().empty()) {
        io.OUTFULLLN(s.GETPROMPT(110));
        return true;
    }
    if (!user.ACCESS(MBase.ReadACS.str())) {
        // Modes G, P and T stay silent about missing access, and about a base that can't be opened
        // further down.
        if (!OneOf(Mode, "GPT")) io.OUTFULLLN(s.GETPROMPT(111));
        return true;
    }
    // A mode outside this list, such as a blank, makes the caller choose. Enter counts as F.
    if (!OneOf(Mode, "BEFGLNPSTY")) {
        io.OUTFULL(s.GETPROMPT(112));
        const uint8_t key = io.ONEKEY("\rBFNSYQ", true);
        if (key == 'Q' || key == 255 || s.ShutDown) return true;
        Mode = key == '\r' ? 'F' : static_cast<char>(key);
    }
    std::string search = Search;
    if (Mode == 'S' && search.empty()) {
        io.OUTFULL(s.GETPROMPT(396));
        search = io.GETINPUT(50, 50, 12, "");
        if (search.empty()) return true;
    }

    TMSGBASEJAM* jam = TMSGBASEJAM::INIT();
    if (!jam) return true;
    jam->SETMSGPATH(MBase.Path.str() + MBase.FileName.str());
    jam->SETTEMPFILE(s.TempPath + "msgbuf.");
    if (jam->OPENMSGBASE() != 0) {
        if (Mode == 'E') io.OUTFULLLN(s.GETPROMPT(124));
        else if (!OneOf(Mode, "GPT")) io.OUTFULLLN(s.GETPROMPT(114));
        jam->DONE();
        return true;
    }
    // After a successful open, each exit must go through this. Clearing MsgBase makes the reply,
    // move, export and edit commands return at once when no base is being read.
    auto close = [&] {
        jam->CLOSEMSGBASE();
        jam->DONE();
        MsgBase = nullptr;
        Reading = 0;
    };

    TMsgReader r(*this, *jam, Mode, Options, search);
    switch (Mode) {
    case 'B': r.Rule = 4; break;
    case 'E': r.Rule = 1; break;
    case 'P':
    case 'Y': r.Rule = 2; break;
    case 'S':
    case 'T': r.Rule = 3; break;
    default: r.Rule = 0; break;
    }
    // A private base shows only messages to or from the caller, whatever the mode chose above.
    // Mode E keeps the narrower rule 1. /YOU then narrows rule 2 to messages to the caller.
    if (Mode != 'E' && (MBase.Flags & MBPRIVATE)) r.Rule = 2;
    if (r.Rule == 2 && Has(r.Options, "/YOU")) r.Rule = 1;
    const uint32_t perm = static_cast<uint32_t>(user.ThisUser.PermIdx);
    r.LastRead = jam->GETLASTREAD(perm);
    // The stored value is kept so that the pointer is written at the end only if it really
    // changed.
    const int64_t start = r.LastRead;

    int64_t from = -1;
    if (Mode == 'F') {
        const int64_t high = jam->GETHIGHMSGNUM();
        io.PromptInfo[1] = STRI2S(high);
        if (high <= 0) {
            io.OUTFULLLN(s.GETPROMPT(114));
            close();
            return true;
        }
        io.OUTFULL(s.GETPROMPT(338));
        io.ONEKEYRANGE("\r", 1, static_cast<int32_t>(std::min<int64_t>(high, INT32_MAX)));
        if (s.ShutDown) {
            close();
            return true;
        }
        from = io.RangeValue;
    }
    SETNODEACTION(s.GETPROMPT(348), true);

    // The commands that the reader calls on M work through this pointer, so it is set before
    // either reader starts.
    MsgBase = jam;
    Reading = 1;
    if (Mode == 'L') {
        // Goes backward from the highest active message to the last one that qualifies. The
        // reader's own first seek then begins right there.
        jam->SEEKFIRST(jam->GETHIGHACTIVEMSGNUM());
        r.SEEKNEXTMSG(true, true);
    } else if (OneOf(Mode, "BESTY")) {
        jam->SEEKFIRST(1);
    } else if (Mode == 'F') {
        jam->SEEKFIRST(from);
    } else {
        // G, N and P begin after the last read message: with a pointer of 20 the search starts at
        // 21.
        jam->SEEKFIRST(r.LastRead + 1);
    }
    r.SETMESSAGESECURITY();
    r.Text = std::make_unique<TAnsiBuffer>(nullptr, io.ScreenCols, 1000);
    if (user.ThisUser.MReadType == 1 && io.Graphics == 1) {
        r.Lightbar = true;
        ANSI_READ_MESSAGES(r);
    } else {
        r.ASCII_READ_MESSAGES();
    }
    r.Text.reset();

    // Reading by E, S or T picks single messages out of the base, so the pointer is not saved, nor
    // is it with /NOLR.
    if (!OneOf(Mode, "EST") && !r.NoLastRead) {
        const int64_t high = jam->GETHIGHMSGNUM();
        // A pointer above the highest message would hide new messages until their numbers passed
        // it, so it is pulled down. With a pointer of 50 and a highest number of 30 it becomes 30.
        if (high < r.LastRead) r.LastRead = high;
        if (r.LastRead != start) jam->SETLASTREAD(perm, user.ThisUser.Handle.str(), r.LastRead);
    }
    // The base is closed before the post question, so POSTMESSAGE does not run while this reader
    // still holds it open.
    close();

    // A new post is offered only if something was found, the caller did not leave with Q and may
    // post here. Modes B, E and P never ask.
    if (!s.ShutDown && Found && !OneOf(Mode, "BEP") && r.Continue &&
        user.ACCESSNOGROUP(MBase.PostACS.str())) {
        if (!r.Lightbar) io.OUTFULL("|CR");
        if (BBSCFG.AskMessagePost == 0 && io.GETYN(s.GETPROMPT(r.Lightbar ? 438 : 383), false))
            POSTMESSAGE(false, "", nullptr, "", "", MBase, "");
    }
    if (!s.ShutDown && !Found) {
        if (OneOf(Mode, "BNY")) io.OUTFULLLN("|CR" + s.GETPROMPT(113));
        else if (Mode == 'S') io.OUTFULLLN(s.GETPROMPT(113));
    }
    return r.Continue;
}
