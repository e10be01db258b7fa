// TMsgBase: the message index reader (MI), a lightbar list of the bases the
// caller may list under their groups, with message, new and to-you counts,
// the newest date and the new-scan state; from it bases are read, searched,
// posted into, switched in and out of the new scan and marked read.

#include <algorithm>
#include <map>
#include <memory>

#include "data/BBS_DATABASE.h"
#include "foundation/Lib_IniFile.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Input.h"
#include "foundation/m_Strings.h"
#include "msgbase/BBS_MSGBASE_JAM.h"
#include "msgbase/BBS_MsgBase.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"
#include "ui/BBS_Ansi_IndexList.h"
#include "ui/BBS_Ansi_MenuBox.h"

namespace {

// Lists the message bases as text items of zero-separated fields, while INDEXRUN drives the keys
// and calls back into one TMsgIndex object made per run. Actions look the picked item up again in
// the base list and move the caller's current base and group along with it. Run saves those at the
// start and Restore puts them back, unless INDEXRUN returns true. After an action the item's
// counts are rewritten in place by UPDATEBASE, so the list keeps its order and bar. Base and Group
// are scratch shared by the actions and hold good only after a successful lookup.
constexpr char KeyCtrlF = 6, KeyCtrlP = 16;  // the keys the message index alone has

// Fields of an item.
enum : uint8_t {
    // The numbers start at 1 and must follow the order in which BaseItem joins its parts; a field
    // added in one place has to be added at the same position in the other.
    fName = 1, fNet, fTotal, fNew, fIndex, fNewFlag, fGroupNum, fNewest, fScan, fGroupIndex,
    fToMe, fRecord
};

std::string Field(const std::string& Item, int N) { return INDEXFIELD(Item, N); }

class TMsgIndex {
public:
    // Follows Owner, IO and User at once, so all three must be set before an object is made;
    // NEWINDEXREADER tests them.
    explicit TMsgIndex(TMsgBase& Msgs)
        : M(Msgs), S(*Msgs.Owner), IO(*Msgs.Owner->IO), U(*Msgs.Owner->User) {}
    void Run(const std::string& Data);

private:
    TMsgBase& M;
    TBBSCore& S;
    TBBSIO& IO;
    TBBSUser& U;
    TAnsiListBox Box;
    TIndexOptions O;
    bool NoIndex = false;  // Enter opens the reader in the message view

    // As they were at the start, put back on leaving.
    uint8_t KeptOverride = 0;
    uint16_t KeptMBase = 0, KeptMGroup = 0;
    RECMESSAGEBASE KeptBase{};
    int32_t KeptBaseNum = -1;
    RECGROUP KeptGroup{};
    RecTemplateData Templ;
    // No tagged count equals -1, so the first bar drawn also prints text 17 when the template has
    // one.
    int32_t LastTagged = -1;
    // Raised by actions that draw over the list; INDEXRUN is handed it together with the box.
    bool FullRedraw = true;
    RECMESSAGEBASE Base{};   // scratch records of the actions
    RECGROUP Group{};

    std::string Tpl(int N) const { return S.Template.Texts[static_cast<std::size_t>(N)]; }
    // Items are counted from 1 while the vector starts at 0. A number outside 1 to Box.Count, as
    // with the bar on an empty list, gives an empty string instead of reading outside the vector.
    std::string Item(int32_t I) const {
        return I >= 1 && I <= Box.Count ? Box.Items[static_cast<std::size_t>(I - 1)].Text : std::string();
    }
    // Finds the base by the index stored in the item, not by its place in the list, and fills
    // Base. Divider lines and bases no longer found give false, and Base must not be used then.
    bool BaseOf(const std::string& ItemText) {
        return INDEXISBASE(ItemText) &&
               GETMBASEBYINDEX(static_cast<int32_t>(STRS2I(Field(ItemText, fIndex))), Base) >= 0;
    }

    std::string BaseItem(const RECMESSAGEBASE& B, int32_t GroupNum, const RECGROUP& G,
                         int32_t Record, bool InScan);
    std::string NewestText(int32_t Newest) const;
    void BUILDLIST();
    bool SETGROUPANDBASE(const std::string& ItemText);
    void UPDATEBASE(const RECMESSAGEBASE& B);
    bool SETSCANS(int Mode);
    bool ONEBASE(int32_t I, int Mode);
    // View mode 0 prints text 18, mode 1 text 19 and mode 2 text 20.
    void SHOWSCAN() { IO.OUTFULL(Tpl(18 + O.ViewMode)); }
    // Static, because the list box takes a plain function; Self carries the object back in.
    static void DRAWBAR(uint8_t X, uint8_t Y, uint8_t Width, bool Selected, const std::string& ItemText,
                        uint8_t Tag, uint16_t Tagged, void* Self);
    static void SEARCH(TAnsiListBox* Box, const std::string& Text, void* Self);
    void Restore();
    // True when a base was picked (action mode 1): the index ends.
    bool Enter();
    void Search();
    void Post();
};

// A time of zero or below means there is no newest message, and the field stays empty rather than
// showing a date from 1970.
std::string TMsgIndex::NewestText(int32_t Newest) const {
    return Newest <= 0 ? std::string()
                       : FORMATDATE(DATEUNIX2DT(static_cast<uint32_t>(Newest)), O.DateFormat);
}

std::string TMsgIndex::BaseItem(const RECMESSAGEBASE& B, int32_t GroupNum, const RECGROUP& G,
                                int32_t Record, bool InScan) {
    int32_t total = 0, fresh = 0, toMe = 0, newest = 0;
    M.GETBASESTATS(B, total, fresh, toMe, newest);
    const std::string z(1, '\0');
    // A base whose address slot is none of the 50 shows no address.
    const int slot = B.NetAddr;
    // Slots count from 1 and the array from 0: slot 1 reads NetDesc[0] and slot 50 reads
    // NetDesc[49].
    const std::string net = slot >= 1 && slot <= 50 ? BBSCFG.NetDesc[slot - 1].str() : std::string();
    // A base with index 7 in group record 2, with 120 messages and 3 new, gets "120" in field 3,
    // "3" in field 4, "7" in field 5, "1" in field 6 and "2" in field 7. Empty parts still get
    // their separator, so the later fields keep their numbers.
    return B.Name.str() + z + net + z + STRI2S(total) + z + STRI2S(fresh) + z + STRI2S(B.Index) + z +
           (fresh > 0 ? "1" : "0") + z + STRI2S(GroupNum) + z + NewestText(newest) + z +
           (InScan ? "1" : "0") + z + STRI2S(G.Index) + z + STRI2S(toMe) + z + STRI2S(Record);
}

// Walks the groups in file order and, within each, the bases. LastMGroup is changed on the way for
// the access tests, so the ways out after that point put KeptMGroup back.
void TMsgIndex::BUILDLIST() {
    IO.OUTFULLLN(Tpl(16));
    Box.CLEAR();
    Box.Current = 1;
    Box.Top = 1;
    INDEXSORTLEVELS(Box, O, fGroupNum, fNewFlag, fRecord);
    std::unique_ptr<TFileBuffer> groups;
    if (!FBOPEN(groups, BBSCFG.DataPath.str() + "groups_g.dat", 4096, sizeof(RECGROUP), 1, fmRWDenyNone, 0))
        return;
    std::map<int64_t, std::string> names;  // group record number -> name
    RECGROUP g{};
    // The number goes up for skipped groups too, so it is the record's place in the file: the
    // third group stays 3 even when the first two are hidden. The items and the names map both use
    // it as the key.
    for (int32_t gnum = 1; !S.ShutDown && !groups->EOF_() && groups->READRECORD(&g); ++gnum) {
        // Compared with KeptMGroup because LastMGroup changes while this loop runs.
        if (!O.AllGroups && g.Index != KeptMGroup) continue;
        if (O.Excluded.count(g.Index)) continue;
        // The access tests below run with this group as the caller's.
        U.ThisUser.LastMGroup = static_cast<uint16_t>(g.Index);
        if ((g.Flags & 1) || !U.ACCESS(g.ACS.str())) continue;
        std::unique_ptr<TFileBuffer> bases;
        if (!OPENMBASELIST(bases, 1)) {
            // The items so far stay, unsorted.
            groups->CLOSESTREAM();
            U.ThisUser.LastMGroup = KeptMGroup;
            return;
        }
        // The override stays cleared while the index is up; Enter on a pick and Restore give the
        // old value back.
        U.IgnoreGroup = 0;
        names[gnum] = g.Name.str();
        RECMESSAGEBASE b{};
        for (int32_t bnum = 1; !S.ShutDown && bases->READRECORD(&b); ++bnum) {
            // A base the caller may not list still uses up its record number, so fRecord keeps the
            // order of the file.
            if (!U.ACCESS(b.ListACS.str())) continue;
            GETMESSAGESCAN(U.ThisUser.PermIdx, b, M.MScan);
            const uint8_t scan = M.MScan.NewScan;
            // View mode 1 keeps the bases with the scan on, mode 2 those with it off. A value
            // above 1 counts as on.
            if ((O.ViewMode == 1 && scan == 0) || (O.ViewMode == 2 && scan != 0)) continue;
            Box.ADD(BaseItem(b, gnum, g, bnum, scan > 0), 0);
        }
        bases->CLOSESTREAM();
    }
    U.ThisUser.LastMGroup = KeptMGroup;
    if (Box.Count > 1) Box.SORT(1, Box.Count);
    // Dividers go in after the sort, as they carry no base fields to sort by and must stand
    // between groups that are already together.
    if (O.ShowDivs) INDEXDIVIDERS(Box, fGroupNum, names, O.ShowGaps);
    groups->CLOSESTREAM();
}

// Makes the item's base and group current for the caller and for M. Both lookups must succeed
// before anything but the scratch records changes, so a failure leaves the caller where he was.
bool TMsgIndex::SETGROUPANDBASE(const std::string& ItemText) {
    if (!INDEXISBASE(ItemText)) return false;
    const int32_t num = GETMBASEBYINDEX(static_cast<int32_t>(STRS2I(Field(ItemText, fIndex))), Base);
    if (num < 0) return false;
    if (GETGROUPBYID(static_cast<int32_t>(STRS2I(Field(ItemText, fGroupIndex))), true, Group) < 0)
        return false;
    U.ThisUser.LastMBase = Base.Index;
    U.ThisUser.LastMGroup = static_cast<uint16_t>(Group.Index);
    M.MBase = Base;
    M.MBaseNum = num;
    M.MGroup = Group;
    return true;
}

// Reads the counts and scan state anew and writes them into the items with this base's index. The
// items are not sorted again: a base whose last new message was read keeps its place until the
// next BUILDLIST.
void TMsgIndex::UPDATEBASE(const RECMESSAGEBASE& B) {
    int32_t total = 0, fresh = 0, toMe = 0, newest = 0;
    M.GETBASESTATS(B, total, fresh, toMe, newest);
    GETMESSAGESCAN(U.ThisUser.PermIdx, B, M.MScan);
    const std::string index = STRI2S(B.Index);
    for (auto& it : Box.Items) {
        if (!INDEXISBASE(it.Text) || Field(it.Text, fIndex) != index) continue;
        std::string t = INDEXWITHFIELD(it.Text, fTotal, STRI2S(total));
        t = INDEXWITHFIELD(t, fNew, STRI2S(fresh));
        t = INDEXWITHFIELD(t, fNewFlag, fresh > 0 ? "1" : "0");
        t = INDEXWITHFIELD(t, fNewest, NewestText(newest));
        t = INDEXWITHFIELD(t, fToMe, STRI2S(toMe));
        // The scan state too: a switch with Enter (action mode 2) shows at once.
        t = INDEXWITHFIELD(t, fScan, M.MScan.NewScan > 0 ? "1" : "0");
        it.Text = t;
    }
}

// Mode 0 turns the new scan off, mode 1 turns it on and mode 2 marks the base read. False means
// that nothing was changed or the item is no base.
bool TMsgIndex::ONEBASE(int32_t I, int Mode) {
    if (!BaseOf(Item(I))) return false;
    if (Mode == 2) {
        TMSGBASEJAM* jam = nullptr;
        // A base never written has nothing to mark read: it is not made.
        const uint8_t code = MBASEOPEN(jam, Base, S.TempPath, false);
        if (code == IO_FILENOTFOUND) return true;
        if (code != 0 || !jam) return false;
        // Putting the caller's pointer on the highest number leaves nothing above it to count as
        // new.
        jam->SETLASTREAD(static_cast<uint32_t>(U.ThisUser.PermIdx), U.ThisUser.Handle.str(),
                         jam->GETHIGHMSGNUM());
        jam->CLOSEMSGBASE();
        jam->DONE();
        return true;
    }
    GETMESSAGESCAN(U.ThisUser.PermIdx, Base, M.MScan);
    uint8_t& scan = M.MScan.NewScan;
    // Only a plain 0 or 1 is switched. With a stored value of 2, either mode returns false and
    // writes nothing.
    if (Mode == 0 && scan == 1) scan = 0;
    else if (Mode == 1 && scan == 0) scan = 1;
    else return false;
    M.MScan.UserIdx = U.ThisUser.PermIdx;
    return PUTMESSAGESCAN(U.ThisUser.PermIdx, Base, M.MScan);
}

bool TMsgIndex::SETSCANS(int Mode) {
    const std::string question = Tpl(Mode == 0 ? 23 : Mode == 1 ? 22 : 24);
    // Must be set before the question is printed: the number of tagged bases, or 1 for the base
    // under the bar, or 0 on an empty list.
    IO.PromptInfo[1] = STRI2S(Box.TaggedCount > 0 ? Box.TaggedCount : (Box.Count > 0 ? 1 : 0));
    if (!IO.GETYN(question, false) || S.ShutDown) return false;
    if (Box.TaggedCount == 0) return Box.Count > 0 && ONEBASE(Box.Current, Mode);
    bool changed = false;
    for (int32_t i = 1; i <= Box.Count; ++i) {
        TAnsiListBoxItem& it = Box.Items[static_cast<std::size_t>(i - 1)];
        if (it.Tag != 1) continue;
        if (ONEBASE(i, Mode)) changed = true;
        // The tag goes even when the base did not change, and TaggedCount is lowered with it so
        // that the two agree.
        it.Tag = 0;
        if (Box.TaggedCount > 0) --Box.TaggedCount;
    }
    return changed;
}

void TMsgIndex::DRAWBAR(uint8_t X, uint8_t Y, uint8_t, bool Selected, const std::string& ItemText,
                        uint8_t Tag, uint16_t Tagged, void* Self) {
    TMsgIndex& v = *static_cast<TMsgIndex*>(Self);
    if (ItemText.empty()) return;
    TBBSIO& io = v.IO;
    auto& p = io.PromptInfo;
    std::string line;
    // Three kinds of item arrive here: the marker alone, the marker followed by a heading text,
    // and a base with its fields.
    if (ItemText == std::string(1, IndexNoItem)) {
        line = v.Tpl(25);
    } else if (ItemText[0] == IndexNoItem) {
        p[1] = ItemText.substr(1);
        line = v.Tpl(15);
    } else {
        const std::string name = Field(ItemText, fName);
        // Colour codes in the name would break the colours of a selected or tagged line, so they
        // are taken out there.
        p[1] = Selected || Tag == 1 ? STRSTRIPPIPE(name) : name;
        p[2] = Field(ItemText, fNet);
        p[3] = STRCOMMA(STRS2I(Field(ItemText, fTotal)));
        p[4] = STRCOMMA(STRS2I(Field(ItemText, fNew)));
        p[5] = Field(ItemText, fNewest);
        p[6] = STRCOMMA(Tagged);
        p[8] = Field(ItemText, fToMe);
        p[9] = Field(ItemText, fScan) == "1" ? v.O.ScanOn : v.O.ScanOff;
        // Odd texts are untagged and the next even one is tagged; selected lines lie 6 higher.
        // Messages to the caller win over new ones. A selected, tagged base with messages to the
        // caller gives 5 + 1 + 6 = text 12, while a plain one gives text 1.
        int n = Field(ItemText, fToMe) != "0" ? 5 : Field(ItemText, fNew) != "0" ? 3 : 1;
        if (Tag == 1) ++n;
        if (Selected) n += 6;
        line = v.Tpl(n);
    }
    io.ANSIGOTOXY(X, Y);
    io.OUTFULL(line);
    // The tag count is printed only when it changed, not with each line drawn.
    if (Tagged != v.LastTagged && !v.Tpl(17).empty()) {
        p[6] = STRCOMMA(Tagged);
        io.OUTFULL(v.Tpl(17));
        v.LastTagged = Tagged;
    }
}

void TMsgIndex::SEARCH(TAnsiListBox*, const std::string& Text, void* Self) {
    TMsgIndex& v = *static_cast<TMsgIndex*>(Self);
    INDEXSEARCHTEXT(v.IO, Text, v.S.Template.Coords[3], v.Tpl(13), v.Tpl(14));
}

void TMsgIndex::Restore() {
    // What comes next starts below the list, not inside it.
    IO.ANSIGOTOXY(1, IO.ScreenRows);
    IO.OUTRAWLN("");
    U.IgnoreGroup = KeptOverride;
    U.ThisUser.LastMBase = KeptMBase;
    U.ThisUser.LastMGroup = KeptMGroup;
    M.MBase = KeptBase;
    M.MBaseNum = KeptBaseNum;
    M.MGroup = KeptGroup;
}

// True only for a pick in action mode 1. Mode 2 switches the scan, and other modes read the base
// and come back to the list.
bool TMsgIndex::Enter() {
    const std::string item = Item(Box.Current);
    if (!INDEXISBASE(item)) return false;
    if (O.ActionMode == 1) {
        // A pick is made even for a base without messages.
        if (!SETGROUPANDBASE(item)) return false;
        IO.ANSIGOTOXY(1, IO.ScreenRows);
        IO.OUTRAWLN("");
        // The override goes back, but LastMBase and LastMGroup keep the picked base, which is the
        // result of the call.
        U.IgnoreGroup = KeptOverride;
        U.GroupSelected = 1;
        return true;
    }
    if (O.ActionMode == 2) {
        if (!BaseOf(item)) return false;
        GETMESSAGESCAN(U.ThisUser.PermIdx, Base, M.MScan);
        // Values other than 0 and 1 stay as they are, though the record is written again.
        if (M.MScan.NewScan == 0) M.MScan.NewScan = 1;
        else if (M.MScan.NewScan == 1) M.MScan.NewScan = 0;
        M.MScan.UserIdx = U.ThisUser.PermIdx;
        PUTMESSAGESCAN(U.ThisUser.PermIdx, Base, M.MScan);
        UPDATEBASE(Base);
        return false;
    }
    // The total is tested first, so pressing Enter on an empty base does not change the current
    // base.
    if (Field(item, fTotal) == "0" || !SETGROUPANDBASE(item)) return false;
    const std::string options = NoIndex ? "/NOIDX" : "";
    if (STRS2I(Field(item, fNew)) > 0) {
        M.READMESSAGES('N', options, "");
        // The count may promise new messages while the pass leaves M.Found false; the base is then
        // opened in mode L, so that Enter still shows something.
        if (!M.Found && !S.ShutDown) M.READMESSAGES('L', options, "");
    } else {
        // With nothing new, a base of net type 3 or with the private flag is opened in mode Y
        // instead of L.
        const bool own = Base.NetType == 3 || (Base.Flags & MBPRIVATE);
        M.READMESSAGES(own ? 'Y' : 'L', options, "");
    }
    UPDATEBASE(Base);
    FullRedraw = true;
    return false;
}

void TMsgIndex::Search() {
    // Set before the question, which already draws over the list, so an empty answer gets a redraw
    // as well.
    FullRedraw = true;
    IO.OUTFULL(Tpl(29));
    const std::string text = IO.GETINPUT(50, 50, 12, "");
    if (text.empty() || S.ShutDown) return;
    if (Box.TaggedCount == 0) {
        if (SETGROUPANDBASE(Item(Box.Current))) {
            M.READMESSAGES('S', "", text);
            UPDATEBASE(Base);
        }
        return;
    }
    for (int32_t i = 1; i <= Box.Count && !S.ShutDown; ++i) {
        if (Box.Items[static_cast<std::size_t>(i - 1)].Tag != 1) continue;
        if (SETGROUPANDBASE(Item(i))) {
            // The caller quit: this base and the later ones stay tagged.
            if (!M.READMESSAGES('S', "", text)) return;
            UPDATEBASE(Base);
        }
        // A base that could not be made current loses its tag too, so it is not tried again on the
        // next search.
        Box.Items[static_cast<std::size_t>(i - 1)].Tag = 0;
        if (Box.TaggedCount > 0) --Box.TaggedCount;
    }
}

void TMsgIndex::Post() {
    if (!BaseOf(Item(Box.Current))) return;
    // The base becomes current; the group does not change.
    M.MBase = Base;
    // BaseOf tells only whether the base exists; this second lookup gives the record number that
    // MBaseNum needs.
    M.MBaseNum = GETMBASEBYINDEX(Base.Index, M.MBase);
    U.ThisUser.LastMBase = Base.Index;
    IO.PromptInfo[1] = Base.Name.str();
    IO.OUTFULL(Tpl(28));
    M.POSTMESSAGE(false, "", nullptr, "", "", Base, "");
    UPDATEBASE(Base);
    FullRedraw = true;
}

void TMsgIndex::Run(const std::string& Data) {
    // Everything is saved before BUILDLIST, which changes both LastMGroup and IgnoreGroup.
    KeptOverride = U.IgnoreGroup;
    KeptMBase = U.ThisUser.LastMBase;
    KeptMGroup = U.ThisUser.LastMGroup;
    KeptBase = M.MBase;
    KeptBaseNum = M.MBaseNum;
    KeptGroup = M.MGroup;
    // Only the file part of Data names the template; with none given, msg_index is used.
    const std::string name = JUSTFILE(Data);
    O.DisplayFile = "msg_index";
    if (auto ini = S.READTEMPLATE(name.empty() ? "msg_index" : name, false)) {
        O.READ(*ini, "msg_index");
        NoIndex = ini->READBOOLEAN("Options", "no_index", false);
    }
    BUILDLIST();
    Box.NoBox = 1;
    Box.Bar = S.Template.Bars[1];
    Box.ExitKeys = std::string{KeyCtrlC, KeyCtrlF, KeyEnter, KeyCtrlN, KeyCtrlP, KeyCtrlR,
                               KeyCtrlS, KeyCtrlU, KeyCtrlZ, KeyEscape};
    // Tags serve the actions of mode 0 only. In modes 1 and 2, Enter acts on the single base under
    // the bar.
    if (O.ActionMode == 0) {
        Box.AllowTag = 1;
        Box.ExitKeys += KeyCtrlV;
    }
    Box.SETSEARCHPROC(&TMsgIndex::SEARCH, this);
    Box.SETUPDATEPROC(&TMsgIndex::DRAWBAR, this);
    Templ = S.Template;
    TIndexLoop loop;
    loop.NewField = fNew;
    loop.Heading = 26;
    loop.ViewLine = 21;
    loop.HelpPause = true;
    loop.IdleScanKeys = true;
    // The callbacks hold this object's address, which is sound because it lives in NEWINDEXREADER
    // until INDEXRUN has returned.
    loop.ShowScan = [this] { SHOWSCAN(); };
    loop.Build = [this] { BUILDLIST(); };
    loop.SetScans = [this](int Mode) { return SETSCANS(Mode); };
    loop.Enter = [this] { return Enter(); };
    loop.OtherKey = [this](char Key) {
        // An empty list has no base to search or post into, so both keys do nothing.
        if (Box.Count == 0) return;
        if (Key == KeyCtrlF) Search();
        else if (Key == KeyCtrlP) Post();
    };
    // True skips Restore, which would undo the base and group set by a pick.
    if (INDEXRUN(S, Box, O, Templ, LastTagged, FullRedraw, loop)) return;
    Restore();
}

}  // namespace

void TMsgBase::NEWINDEXREADER(const std::string& Text) {
    // Needs Graphics to be 1; otherwise the call returns without showing anything.
    if (!Owner || !Owner->IO || !Owner->User || Owner->IO->Graphics != 1) return;
    TMsgIndex index(*this);
    index.Run(Text);
}
