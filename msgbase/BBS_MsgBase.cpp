/*
 * Tracks which message base and group the caller is in, lets them change either, switches bases in
 * or out of the new scan, and counts messages. Choices arrive as typed commands or numbers; the
 * numbers are turned into base records, and the pick is stored both in MBase or MGroup and in the
 * user's record. Numbering follows the MsgListCompress setting, so the lists and the number
 * lookups have to count alike. The counting methods open a base of their own for each call and end
 * it with CLOSEMSGBASE followed by DONE, leaving the session's MsgBase alone.
 */
#include "msgbase/BBS_MsgBase.h"

#include <algorithm>

#include "data/BBS_DATABASE.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "foundation/m_Term_Ansi.h"
#include "msgbase/BBS_MSGBASE_JAM.h"
#include "session/BBS_BaseLists.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

// Owner_ may be null; the generator then starts from seed 0, and MSGIDGENERATOR keeps it for as
// long as there is no owner.
TMsgBase::TMsgBase(TBBSCore* Owner_)
    : Owner(Owner_), MsgID(std::make_unique<TMSGID>(Owner_ ? Owner_->NodeNum : 0)) {
    RESETMSGSDATA();
}

TMsgBase::~TMsgBase() {
    if (MsgBase) MsgBase->DONE();
}

TMSGID& TMsgBase::MSGIDGENERATOR() {
    // Replacing the generator destroys the old one, so a reference returned earlier must not be
    // kept across a change of node number. Call this method each time instead.
    if (Owner && MsgID->Seed != Owner->NodeNum) MsgID = std::make_unique<TMSGID>(Owner->NodeNum);
    return *MsgID;
}

// The name "None" is more than display text: OpenBase refuses a base that carries it. MScan,
// MsgText and the QWK counters are not cleared here.
void TMsgBase::RESETMSGSDATA() {
    MBase = RECMESSAGEBASE{};
    MBase.Name = "None";
    MBaseNum = -1;
    MGroup = RECGROUP{};
    MGroup.Name = "None";
    Reading = 0;
    NoMsgMark = 0;
    Found = false;
    ShowKludges = false;
    Editing = false;
    QwkNetCacheIdx = -1;
    QwkNetCacheName.clear();
    NoTagline = false;
    Tagline.clear();
}

// ---- Helpers ----------------------------------------------------------------

bool TMsgBase::Ending() const { return !Owner || Owner->ShutDown != 0; }

bool TMsgBase::NextRow() { return LISTNEXTLINE(Owner); }

namespace {

// With compression on, the caller sees bases numbered 1, 2, 3 without gaps for hidden ones; with
// it off, a number is the position in the file plus one.
bool Compression() { return BBSCFG.MsgListCompress != 0; }

// Rows of a one- or two-column list end after every Columns-th entry.
int Columns() { return BBSCFG.MsgListColumns == 2 ? 2 : 1; }

std::string Prompt(TBBSCore& S, uint16_t Num) { return S.GETPROMPT(Num); }

}  // namespace

// Takes the record afresh by its permanent index and notes its position in MBaseNum. The user's
// record keeps the permanent index, not the position.
void TMsgBase::MakeCurrent(const RECMESSAGEBASE& Base) {
    MBase = Base;
    MBaseNum = GETMBASEBYINDEX(Base.Index, MBase);
    // The lookup writes into MBase, so after a failed one the caller's record is put back;
    // MBaseNum stays negative.
    if (MBaseNum < 0) MBase = Base;
    Owner->User->ThisUser.LastMBase = Base.Index;
}

// Returns null for the "None" base and for any open error. Otherwise the caller holds the base and
// must finish with CLOSEMSGBASE and DONE.
TMSGBASEJAM* TMsgBase::OpenBase(const RECMESSAGEBASE& Base, bool Create) {
    if (Base.Name.str() == "None") return nullptr;
    TMSGBASEJAM* jam = nullptr;
    if (MBASEOPEN(jam, Base, Owner ? Owner->TempPath : std::string(), Create) != 0) return nullptr;
    return jam;
}

// ---- Base selection ---------------------------------------------------------

void TMsgBase::CHANGEAREA(const std::string& Cmd) {
    if (!Owner || !Owner->User || !Owner->IO) return;
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    // One record shared by the callbacks below: the three lookups fill it, and the access test and
    // MakeCurrent read it. A lookup therefore has to run before either of those.
    RECMESSAGEBASE base{};
    // Message bases are numbered from 0 in the file.
    const TAreaChange change{
        [&](int32_t Index) { return GETMBASEBYINDEX(Index, base); },
        [&](int32_t Place) { return GETMBASEBYNUM(Place, base); },
        [&](int32_t Number) { return GETBASECOMPRESSED(Number, base, -1); },
        [&] { return base.ListACS.str(); },
        [&] { MakeCurrent(base); },
        user.ThisUser.LastMBase,
        [&] { return static_cast<int32_t>(GETTOTALBASES(Compression())); },
        [&] { return static_cast<int32_t>(LISTAREAS(Compression())); },
        [&] { return static_cast<int32_t>(LISTAREAS(Compression())); },
        94,
        102};
    CHANGEBASE(s, Cmd, change);
}

// ---- Group selection --------------------------------------------------------

void TMsgBase::EnterGroup(const RECGROUP& Group, bool ChangeBase, bool ShowFile) {
    TBBSUser& user = *Owner->User;
    MGroup = Group;
    user.ThisUser.LastMGroup = static_cast<uint16_t>(Group.Index);
    if (ShowFile) Owner->IO->OUTFILE("group" + STRI2S(Group.Index), true, 0, false, true, true);
    if (ChangeBase) {
        // Zero serves as the mark for "no base found". CHANGEAREA("+") looks for a base in the new
        // group, and MakeCurrent overwrites the zero if one is accepted; if it is still there, the
        // current base is cleared. LastMGroup must already hold the new group at this point.
        user.ThisUser.LastMBase = 0;
        CHANGEAREA("+");
        if (user.ThisUser.LastMBase == 0) {
            MBase.Name = "None";
            MBase.FileName = "";
            MBaseNum = -1;
        }
    }
    user.GroupSelected = 1;
}

void TMsgBase::MESSAGEGROUPCHANGE(const std::string& Cmd, bool First, bool Second) {
    if (!Owner || !Owner->User || !Owner->IO) return;
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    // Cleared first and set again only by EnterGroup, so a cancelled choice leaves it 0.
    user.GroupSelected = 0;
    RECGROUP group{};
    const TGroupChange change{
        true, [&](const RECGROUP& G) { return user.ACCESS(G.ACS.str()); }, {174, 175, 176, 177},
        [&](const RECGROUP& G) -> int64_t {
            if (!BBSCFG.MsgBasesInGroups) return 0;
            // GETTOTALBASES takes no group argument, so the group being listed is put into the
            // user's record for the count and the real one restored straight after.
            const uint16_t saved = user.ThisUser.LastMGroup;
            user.ThisUser.LastMGroup = static_cast<uint16_t>(G.Index);
            const int32_t total = GETTOTALBASES(true);
            user.ThisUser.LastMGroup = saved;
            return total;
        }};
    if (CHOOSEGROUP(s, Cmd, change, group)) EnterGroup(group, First, Second);
}

// ---- New-scan settings ------------------------------------------------------

void TMsgBase::ChangeScan(bool QWK, bool NetFilter, RECMESSAGEBASE Base, int Mode) {
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TBBSIO& io = *s.IO;
    // Access and network are tested here because the "A" and "R" passes, and typed numbers without
    // compression, hand over bases that nobody has filtered yet.
    if (!user.ACCESS(Base.ListACS.str())) return;
    if (NetFilter && Base.QwkNetID != user.ThisUser.QwkNetwork) return;
    GETMESSAGESCAN(user.ThisUser.PermIdx, Base, MScan);
    io.PromptInfo[1] = Base.Name.str();
    // A reference into MScan, so the change made through it is what PUTMESSAGESCAN stores below.
    // The whole record is read first, which keeps the other scan flag as it was.
    uint8_t& byte = QWK ? MScan.QwkScan : MScan.NewScan;
    // Mode is 1 for all on, 0 for all off and -1 for a single toggle. Prompt 302 appears only for
    // a single toggle of a flag that stands at 2; the bulk passes stay silent.
    if (!TOGGLESCANFLAG(s, byte, Mode, QWK ? 97 : 99, QWK ? 96 : 98) && byte == 2 && Mode == -1)
        io.OUTFULLLN(Prompt(s, 302));
    MScan.UserIdx = user.ThisUser.PermIdx;
    PUTMESSAGESCAN(user.ThisUser.PermIdx, Base, MScan);
}

int32_t TMsgBase::ListScan(bool QWK, bool NetFilter) {
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TBBSIO& io = *s.IO;
    TColumnList list(s, Columns());
    io.OUTFULLLN(Prompt(s, QWK ? 90 : 91));
    io.OUTFULLLN(Prompt(s, 92));
    int32_t count = 0;
    RECMESSAGEBASE base{};
    const std::string words = Prompt(s, 524);
    for (int32_t n = 0; GETMBASEBYNUM(n, base) && !Ending(); ++n) {
        if (NetFilter && base.QwkNetID != user.ThisUser.QwkNetwork) continue;
        if (!user.ACCESS(base.ListACS.str())) continue;
        ++count;
        // With three bases of which the second is hidden, compression shows 1 and 2, while plain
        // numbering shows 1 and 3. GETBASECOMPRESSED must resolve numbers the same way.
        io.PromptInfo[1] = STRI2S(Compression() ? count : n + 1);
        io.PromptInfo[2] = base.Name.str();
        GETMESSAGESCAN(user.ThisUser.PermIdx, base, MScan);
        const uint8_t byte = QWK ? MScan.QwkScan : MScan.NewScan;
        // Prompt 524 holds two words: the first for a flag of 0, the second for any other value, 2
        // included.
        io.PromptInfo[3] = STRWORDGET(byte > 0 ? 2 : 1, words, ' ');
        io.OUTFULL(Prompt(s, 93));
        if (!list.ENTRY()) break;
    }
    list.FINISH();
    io.OUTFULL(Prompt(s, 430));
    return count;
}

void TMsgBase::TOGGLENEWSCAN(bool QWK, const std::string& Options) {
    if (!Owner || !Owner->User || !Owner->IO) return;
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TBBSIO& io = *s.IO;
    const std::string upper = STRUPPER(Options);
    // The override lasts for this call only. Leave the loop below with break, not return, or the
    // restore at the end is missed.
    const uint8_t savedOverride = user.IgnoreGroup;
    user.IgnoreGroup = STRHASUPPER(upper, "/ALLGROUP") ? 1 : 0;
    const bool netFilter = STRHASUPPER(upper, "/QWKNET");
    // Passed on to GETBASECOMPRESSED so that compressed numbers count the same bases as ListScan
    // showed; -1 means any network.
    const int32_t network = netFilter ? user.ThisUser.QwkNetwork : -1;

    int32_t shown = ListScan(QWK, netFilter);
    if (shown == 0) io.OUTFULLLN(Prompt(s, 94));
    while (shown > 0 && !Ending()) {
        io.OUTFULL(Prompt(s, 95));
        const std::string line = STRUPPER(io.GETINPUT(10, 40, 12, ""));
        if (line.empty() || line == "Q" || Ending()) break;
        if (line == "A" || line == "R") {
            RECMESSAGEBASE base{};
            for (int32_t n = 0; GETMBASEBYNUM(n, base) && !Ending(); ++n)
                ChangeScan(QWK, netFilter, base, line == "A" ? 1 : 0);
        } else if (line != "?") {
            // Numbers beyond the highest one listed name no base: a range
            // stops there, so a huge typed range cannot keep the node busy.
            auto toggle = [&](int64_t Num) {
                RECMESSAGEBASE base{};
                // Zero comes from empty items such as the one in "3,,5". It is turned away first
                // because, with compression on, GETBASECOMPRESSED would match it without reading a
                // record.
                if (Num > 0 && GETBASECOMPRESSED(static_cast<int32_t>(Num), base, network))
                    ChangeScan(QWK, netFilter, base, -1);
            };
            const int64_t highest = Compression() ? shown : GETTOTALBASES(false);
            int64_t current = 0;
            int64_t start = -1;
            // Handles one comma-separated item; start stays -1 until a dash is seen. In "2-4,7"
            // the dash moves 2 into start, the comma toggles 2, 3 and 4, and the call after the
            // loop toggles 7. "-3" means 1 to 3, while "5-" and "4-2" do nothing.
            auto item = [&]() {
                if (start < 0) {
                    if (current <= highest) toggle(current);
                } else {
                    for (int64_t n = start; n <= std::min(current, highest) && !Ending(); ++n) toggle(n);
                }
                current = 0;
                start = -1;
            };
            for (const char c : line) {
                if (c == ' ') continue;
                if (c >= '0' && c <= '9') {
                    // Capped after each digit, so a long run of digits can neither overflow the
                    // 64-bit sum nor the later cast to 32 bits.
                    current = std::min<int64_t>(current * 10 + (c - '0'), INT32_MAX);
                } else if (c == '-') {
                    start = current;
                    current = 0;
                } else if (c == ',') {
                    item();
                }
            }
            item();
        }
        shown = ListScan(QWK, netFilter);
    }
    user.IgnoreGroup = savedOverride;
}

// ---- Lists and statistics ---------------------------------------------------

int16_t TMsgBase::LISTAREAS(bool Compressed) {
    if (!Owner || !Owner->User || !Owner->IO) return 1;
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TBBSIO& io = *s.IO;
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENMBASELIST(fb, 1)) return 1;
    const int64_t records = fb->FILESIZERECORD();
    TColumnList list(s, Columns());
    int32_t count = 0;
    int32_t number = 0;
    RECMESSAGEBASE base{};
    for (int32_t n = 0; !Ending() && fb->READRECORD(&base); ++n) {
        if (!user.ACCESS(base.ListACS.str())) continue;
        // The heading waits for the first visible base, so a caller with access to none sees no
        // heading and gets 0 back.
        if (++count == 1) io.OUTFULLLN(Prompt(s, 100));
        number = Compressed ? number + 1 : n + 1;
        io.PromptInfo[1] = STRI2S(number);
        io.PromptInfo[2] = base.Name.str();
        io.PromptInfo[3] = STRI2S(GETTOTALMESSAGES(base));
        io.OUTFULL(Prompt(s, 101));
        if (!list.ENTRY()) {
            // The list was cut short: every number up to the record count
            // stays valid at the following prompt.
            number = static_cast<int32_t>(records);
            break;
        }
    }
    fb->CLOSESTREAM();
    list.FINISH();
    return static_cast<int16_t>(std::min<int32_t>(number, INT16_MAX));
}

// Without compression this is a plain position lookup that checks neither access nor Network. With
// it, matching records are counted until Number is reached. When the result is false, Base may
// hold some other record that was read on the way.
bool TMsgBase::GETBASECOMPRESSED(int32_t Number, RECMESSAGEBASE& Base, int32_t Network) {
    if (!Compression()) return Number >= 1 && GETMBASEBYNUM(Number - 1, Base);
    if (!Owner || !Owner->User) return false;
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENMBASELIST(fb, 1)) return false;
    int32_t count = 0;
    while (count != Number && fb->READRECORD(&Base)) {
        if ((Network == -1 || Base.QwkNetID == Network) && Owner->User->ACCESS(Base.ListACS.str()))
            ++count;
    }
    fb->CLOSESTREAM();
    return count == Number;
}

int32_t TMsgBase::GETTOTALBASES(bool Compressed) {
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENMBASELIST(fb, 1)) return 0;
    int32_t count = 0;
    if (!Compressed) {
        // Counts every record, including bases the caller may not see, since plain numbers run up
        // to the file's length.
        count = static_cast<int32_t>(fb->FILESIZERECORD());
    } else if (Owner && Owner->User) {
        RECMESSAGEBASE base{};
        while (fb->READRECORD(&base))
            if (Owner->User->ACCESS(base.ListACS.str())) ++count;
    }
    fb->CLOSESTREAM();
    return count;
}

int32_t TMsgBase::GETTOTALMESSAGES(const RECMESSAGEBASE& Base) {
    TMSGBASEJAM* jam = OpenBase(Base);
    if (!jam) return 0;
    const int64_t total = jam->NUMBEROFMSGS();
    jam->CLOSEMSGBASE();
    jam->DONE();
    return static_cast<int32_t>(total);
}

bool TMsgBase::GETMESSAGESTATS(bool List, bool Progress, bool OnlyToMe, int32_t& Listed,
                               const RECMESSAGEBASE& Base, bool SkipFromMe, bool SkipReadToMe,
                               int32_t& Total, int32_t& New, int32_t& ToMe, int32_t& Newest) {
    // Listed and Newest are left alone on purpose of adding up: a caller walking several bases
    // passes the same variables, gets one heading for the whole list and the latest date overall.
    // They must be set before the first call.
    Total = New = ToMe = 0;
    if (!Owner || !Owner->User || !Owner->IO) return false;
    TMSGBASEJAM* jam = OpenBase(Base);
    if (!jam) return false;
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TBBSIO& io = *s.IO;
    bool stopped = false;
    Total = static_cast<int32_t>(jam->NUMBEROFMSGS());
    const int64_t last = jam->GETLASTREAD(static_cast<uint32_t>(user.ThisUser.PermIdx));
    // Only messages after the last-read one are visited: with last read 120, the walk starts at
    // 121.
    jam->SEEKFIRST(last + 1);
    while (jam->SEEKFOUND() && !Ending()) {
        jam->MSGSTARTUP();
        const int32_t written = static_cast<int32_t>(DATEDT2UNIX(jam->GETDATETIME()));
        // Done before the skip test, so messages left out of the counts still move Newest forward.
        if (written > Newest) Newest = written;
        const bool toMe = user.ISTHISUSER(jam->GETTO());
        // Private mail to others is left out whether the base or the message itself is marked
        // private. With SkipReadToMe, the caller's own mail drops out once it is flagged as
        // received.
        const bool skip = (SkipFromMe && user.ISTHISUSER(jam->GETFROM())) ||
                          ((Base.Flags & MBPRIVATE) && !toMe) || (jam->ISPRIV() && !toMe) ||
                          (SkipReadToMe && toMe && jam->ISRCVD());
        if (!skip) {
            if (List && !(OnlyToMe && !toMe)) {
                if (Progress) io.OUTBS(io.Term && io.Term->Console ? io.Term->Console->CursorX - 1 : 0, true);
                ++Listed;
                io.PromptInfo[1] = STRI2S(Listed);
                io.PromptInfo[2] = Base.Name.str();
                io.PromptInfo[3] = jam->GETFROM();
                io.PromptInfo[4] = jam->GETTO();
                io.PromptInfo[5] = jam->GETSUBJ();
                io.PromptInfo[6] = DATEDT2STR(jam->GETDATETIME(), user.ThisUser.DateType);
                if (Listed == 1) io.OUTFULLLN(Prompt(s, 506));
                io.OUTFULLLN(Prompt(s, 507));
                if (!NextRow()) {
                    stopped = true;
                    // A break rather than a return, so the base is still closed below.
                    break;
                }
                io.BUFFLUSH();
            }
            ++New;
            if (toMe) ++ToMe;
        }
        jam->SEEKNEXT();
    }
    jam->CLOSEMSGBASE();
    jam->DONE();
    return stopped;
}

bool TMsgBase::GETBASESTATS(const RECMESSAGEBASE& Base, int32_t& Total, int32_t& New,
                            int32_t& ToMe, int32_t& Newest) {
    // Unlike in GETMESSAGESTATS, Newest starts from zero here. The result is false on every path;
    // the figures come back through the references alone.
    Total = New = ToMe = Newest = 0;
    if (!Owner || !Owner->User) return false;
    TMSGBASEJAM* jam = OpenBase(Base);
    if (!jam) return false;
    const RECUSER& u = Owner->User->ThisUser;
    int64_t total = 0, fresh = 0, toMe = 0;
    uint32_t newest = 0;
    const int64_t last = jam->GETLASTREAD(static_cast<uint32_t>(u.PermIdx));
    // The caller is identified by the checksums of both real name and handle, and GETSTATS does
    // the counting, so this method loads no messages one by one.
    jam->GETSTATS(JAMSTRCRC(u.RealName.str()), JAMSTRCRC(u.Handle.str()),
                  (Base.Flags & MBPRIVATE) != 0, last + 1, total, fresh, toMe, newest);
    jam->CLOSEMSGBASE();
    jam->DONE();
    Total = static_cast<int32_t>(total);
    New = static_cast<int32_t>(fresh);
    ToMe = static_cast<int32_t>(toMe);
    Newest = static_cast<int32_t>(newest);
    return false;
}

void TMsgBase::GETMAILSTATS(int32_t& Total, int32_t& Unread) {
    Total = Unread = 0;
    if (!Owner || !Owner->User) return;
    RECMESSAGEBASE base{};
    // The base at position 0 is the one counted as the caller's mail.
    if (!GETMBASEBYNUM(0, base)) return;
    TMSGBASEJAM* jam = OpenBase(base);
    if (!jam) return;
    // The walk covers the whole base because unread is judged by the received flag of each
    // message, not by the last-read pointer.
    jam->SEEKFIRST(1);
    while (jam->SEEKFOUND()) {
        jam->MSGSTARTUP();
        if (Owner->User->ISTHISUSER(jam->GETTO())) {
            ++Total;
            if (!jam->ISRCVD()) ++Unread;
        }
        jam->SEEKNEXT();
    }
    jam->CLOSEMSGBASE();
    jam->DONE();
}

std::string TMsgBase::GETQWKNETNAME() {
    if (MBase.QwkNetID <= 0) return {};
    // The ids that reach this test are above zero, so the reset value -1 can never match. A failed
    // lookup is not remembered and is tried again next time.
    if (MBase.QwkNetID == QwkNetCacheIdx) return QwkNetCacheName;
    RECQWKNETWORK net{};
    if (!GETQWKNETBYINDEX(MBase.QwkNetID, net)) return {};
    QwkNetCacheIdx = MBase.QwkNetID;
    QwkNetCacheName = net.NetName.str();
    return QwkNetCacheName;
}


// Reads from the session's open base, so the answer depends on the message it currently stands on;
// with no base open it is empty.
std::string TMsgBase::MessageSender() { return MsgBase ? MsgBase->GETFROM() : std::string(); }
