// The file area index (FI): a lightbar list of the bases the caller may
// list, under their groups, with file and new-file counts and the new-scan
// state; and HASDLACCESS, the download permission test of a file.

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "data/BBS_DATABASE.h"
#include "filebase/BBS_FileBase.h"
#include "foundation/Lib_IniFile.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Input.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"
#include "ui/BBS_Ansi_IndexList.h"
#include "ui/BBS_Ansi_MenuBox.h"

// Runs the lightbar index of file bases, and tells whether a file's flags let the caller download
// it. AREAINDEX creates a TAreaIndex, whose Run reads the template, builds the list and hands
// control to INDEXRUN, with callbacks for drawing, rebuilding, scan changes and Enter. A base is
// held as one string of NUL-separated fields, laid out in BaseItem and read by number elsewhere.
// The work goes through the shared current base, group and scan record; base, group and
// IgnoreGroup are put back on leaving unless a base was picked.
bool TFileBase::HASDLACCESS(const RECFILEBASE& Base, uint8_t Flags) {
    TBBSUser& u = *Owner->User;
    if (!u.ACCESS(Base.DLACS.str())) return false;
    if (Flags & FDIRINVALID) return u.ACCESS(BBSCFG.DLUnvalidatedACS.str());
    if (Flags & FDIRFAILED) return u.ACCESS(BBSCFG.DLFailedACS.str());
    return true;
}

namespace {

constexpr char NoItem = '\x02';  // a divider or a gap

std::string Field(const std::string& Item, int N) { return INDEXFIELD(Item, N); }
bool IsBase(const std::string& Item) { return INDEXISBASE(Item); }

class TAreaIndex {
public:
    TAreaIndex(TFileBase& Files) : F(Files), S(*Files.Owner), IO(*Files.Owner->IO), U(*Files.Owner->User) {}
    void Run(const std::string& Option);

private:
    TFileBase& F;
    TBBSCore& S;
    TBBSIO& IO;
    TBBSUser& U;
    TAnsiListBox Box;

    TIndexOptions O;

    // Kept from the start and put back on leaving.
    uint8_t KeptOverride = 0;
    uint16_t KeptFBase = 0, KeptFGroup = 0;
    RECFILEBASE KeptBase{};
    RECGROUP KeptGroup{};
    RecTemplateData Templ;
    // Starts at -1, which no count can equal, so the first bar drawn also shows the tag count,
    // even when it is 0.
    int32_t LastTagged = -1;
    bool FullRedraw = true;

    std::string Tpl(int N) const { return S.Template.Texts[static_cast<std::size_t>(N)]; }
    std::string Item(int32_t I) const {
        return I >= 1 && I <= Box.Count ? Box.Items[static_cast<std::size_t>(I - 1)].Text : std::string();
    }

    void ReadTemplate(const std::string& Name);
    void BUILDLIST();
    void UPDATEBASE(const RECFILEBASE& Base);
    bool SETSCANS(int Mode);
    bool ONEBASE(int32_t I, int Mode);
    void SHOWSCAN();
    static void DRAWBAR(uint8_t X, uint8_t Y, uint8_t Width, bool Selected, const std::string& Item,
                        uint8_t Tag, uint16_t Tagged, void* Self);
    static void SEARCH(TAnsiListBox* Box, const std::string& Text, void* Self);
    void Restore();
    // True when the base was picked (action mode 1): the index ends.
    bool Enter();
    std::string BaseItem(const RECFILEBASE& Base, int32_t GroupNum, const RECGROUP& Group, int32_t Record);
};

void TAreaIndex::ReadTemplate(const std::string& Name) {
    O.DisplayFile = "file_index";
    auto ini = S.READTEMPLATE(Name, false);
    if (ini) O.READ(*ini, "file_index");
}

// Fields in order, from 1: name, net, total, new, base index, has-new flag, group position, newest
// date, scan state, group index, base position. Other methods use these numbers, so a change of
// order must reach them all. CurrentScan must already hold this base's record, since LastNew and
// NewScan come from it.
std::string TAreaIndex::BaseItem(const RECFILEBASE& Base, int32_t GroupNum, const RECGROUP& Group,
                                 int32_t Record) {
    int32_t total = 0, fresh = 0;
    uint32_t newest = 0;
    GETFILEBASESTATS(Base, static_cast<uint32_t>(F.CurrentScan.LastNew), total, fresh, newest);
    const std::string z(1, '\0');
    const int slot = Base.NetAddr;
    // NetAddr counts from 1 and the table from 0: slot 1 reads NetDesc[0]. A value outside 1 to 50
    // gives an empty name.
    const std::string net = slot >= 1 && slot <= 50 ? BBSCFG.NetDesc[slot - 1].str() : std::string();
    const std::string date = newest == 0 ? std::string() : FORMATDATE(DATEDOS2DT(newest), O.DateFormat);
    return Base.Name.str() + z + net + z + STRI2S(total) + z + STRI2S(fresh) + z + STRI2S(Base.Index) +
           z + (fresh > 0 ? "1" : "0") + z + STRI2S(GroupNum) + z + date + z +
           (F.CurrentScan.NewScan != 0 ? "1" : "0") + z + STRI2S(Group.Index) + z + STRI2S(Record);
}

// Walks the groups and, within each, the bases, adding those the caller may list. If the group
// file cannot be opened the list stays empty; if a base file cannot, the walk ends with what it
// has so far.
void TAreaIndex::BUILDLIST() {
    IO.OUTFULLLN(Tpl(12));
    Box.CLEAR();
    Box.Current = 1;
    Box.Top = 1;
    Box.TaggedCount = 0;
    // 7, 6 and 11 are fields of BaseItem: group position, has-new flag and base position.
    INDEXSORTLEVELS(Box, O, 7, 6, 11);

    std::unique_ptr<TFileBuffer> groups;
    if (!FBOPEN(groups, BBSCFG.DataPath.str() + "groups_f.dat", 4096, sizeof(RECGROUP), 1, fmRWDenyNone, 0))
        return;
    std::map<int64_t, std::string> names;  // group record number -> name
    RECGROUP g{};
    bool stop = false;
    // gnum counts skipped groups too, so it remains the group's position in the file: with the
    // second of three hidden, the bases carry 1 and 3, matching the keys in names.
    for (int32_t gnum = 1; !stop && !S.ShutDown && !groups->EOF_() && groups->READRECORD(&g); ++gnum) {
        if (!O.AllGroups && g.Index != KeptFGroup) continue;
        if (O.Excluded.count(g.Index)) continue;
        // The group under test counts as the caller's own while its ACS and the ListACS of its
        // bases are evaluated; the kept value returns after the loop.
        U.ThisUser.LastFGroup = static_cast<uint16_t>(g.Index);
        if ((g.Flags & 1) || !U.ACCESS(g.ACS.str())) continue;
        std::unique_ptr<TFileBuffer> bases;
        if (!OPENFILEBASE(bases, 1, fmRWDenyNone)) {
            stop = true;
            break;
        }
        U.IgnoreGroup = 0;
        names[gnum] = g.Name.str();
        RECFILEBASE b{};
        for (int32_t bnum = 1; !bases->EOF_() && bases->READRECORD(&b); ++bnum) {
            if (!U.ACCESS(b.ListACS.str())) continue;
            // Must come before the view test and BaseItem, which both read CurrentScan.
            F.GETFILESCAN(b);
            const uint8_t scan = F.CurrentScan.NewScan;
            // View 1 keeps bases with the scan on, view 2 those with it off. A nonzero NewScan
            // other than 1 counts as on.
            if ((O.ViewMode == 1 && scan == 0) || (O.ViewMode == 2 && scan != 0)) continue;
            Box.ADD(BaseItem(b, gnum, g, bnum), 0);
        }
        bases->CLOSESTREAM();
    }
    groups->CLOSESTREAM();
    U.ThisUser.LastFGroup = KeptFGroup;
    // Sorted before the dividers go in: a divider has no fields to sort by and belongs between
    // groups that already stand together.
    if (Box.Count > 1) Box.SORT(1, Box.Count);
    if (O.ShowDivs) INDEXDIVIDERS(Box, 7, names, O.ShowGaps);
}

// Refreshes one base's counts and states in place, so the order and the tags of the list survive.
// The scan record is read again, so a changed one must be stored with SETFILESCAN before this
// call.
void TAreaIndex::UPDATEBASE(const RECFILEBASE& Base) {
    F.GETFILESCAN(Base);
    int32_t total = 0, fresh = 0;
    uint32_t newest = 0;
    GETFILEBASESTATS(Base, static_cast<uint32_t>(F.CurrentScan.LastNew), total, fresh, newest);
    const std::string index = STRI2S(Base.Index);
    for (auto& it : Box.Items) {
        if (!IsBase(it.Text) || Field(it.Text, 5) != index) continue;
        std::string t = INDEXWITHFIELD(it.Text, 3, STRI2S(total));
        t = INDEXWITHFIELD(t, 4, STRI2S(fresh));
        t = INDEXWITHFIELD(t, 6, fresh > 0 ? "1" : "0");
        // The scan state too: a switch in action mode 2 must show at once.
        t = INDEXWITHFIELD(t, 9, F.CurrentScan.NewScan != 0 ? "1" : "0");
        it.Text = t;
    }
}

// Mode 0 turns the new-scan off, 1 turns it on, 2 moves the new-file date to now. Only 0 and 1 are
// switched: a NewScan of any other value stays as it is. The result is true when a record was
// written; dividers and bases no longer found give false.
bool TAreaIndex::ONEBASE(int32_t I, int Mode) {
    const std::string item = Item(I);
    if (!IsBase(item)) return false;
    RECFILEBASE b{};
    if (GETFBASEBYINDEX(static_cast<int32_t>(STRS2I(Field(item, 5))), b) < 0) return false;
    F.GETFILESCAN(b);
    RECFILESCAN& sc = F.CurrentScan;
    bool changed = false;
    if (Mode == 0 && sc.NewScan == 1) {
        sc.NewScan = 0;
        changed = true;
    } else if (Mode == 1 && sc.NewScan == 0) {
        sc.NewScan = 1;
        changed = true;
    } else if (Mode == 2) {
        sc.LastNew = static_cast<int32_t>(CURDATEDOS());
        changed = true;
    }
    if (changed) F.SETFILESCAN(b);
    return changed;
}

// Works on the tagged bases or, with none tagged, on the one under the bar. A refusal leaves the
// tags as they are.
bool TAreaIndex::SETSCANS(int Mode) {
    const std::string question = Tpl(Mode == 0 ? 19 : Mode == 1 ? 18 : 20);
    IO.PromptInfo[1] = STRI2S(Box.TaggedCount > 0 ? Box.TaggedCount : (Box.Count > 0 ? 1 : 0));
    if (!IO.GETYN(question, false) || S.ShutDown) return false;
    bool changed = false;
    if (Box.TaggedCount == 0) return ONEBASE(Box.Current, Mode);
    for (int32_t i = 1; i <= Box.Count; ++i) {
        TAnsiListBoxItem& it = Box.Items[static_cast<std::size_t>(i - 1)];
        if (it.Tag != 1) continue;
        if (ONEBASE(i, Mode)) changed = true;
        // The tag goes even when ONEBASE had nothing to change, and TaggedCount follows it down.
        it.Tag = 0;
        if (Box.TaggedCount > 0) --Box.TaggedCount;
    }
    return changed;
}

// Texts 14, 15 and 16 belong to views 0, 1 and 2.
void TAreaIndex::SHOWSCAN() { IO.OUTFULL(Tpl(14 + O.ViewMode)); }

void TAreaIndex::DRAWBAR(uint8_t X, uint8_t Y, uint8_t, bool Selected, const std::string& Item, uint8_t Tag,
                         uint16_t Tagged, void* Self) {
    TAreaIndex& v = *static_cast<TAreaIndex*>(Self);
    if (Item.empty()) return;
    TBBSIO& io = v.IO;
    std::string line;
    // A gap is the mark alone and a divider is the mark plus a name, so the whole string is
    // compared before its first character.
    if (Item == std::string(1, NoItem)) {
        line = v.Tpl(21);
    } else if (Item[0] == NoItem) {
        io.PromptInfo[1] = Item.substr(1);
        line = v.Tpl(11);
    } else {
        io.PromptInfo[1] = Field(Item, 1);
        io.PromptInfo[2] = Field(Item, 2);
        io.PromptInfo[3] = STRCOMMA(STRS2I(Field(Item, 3)));
        io.PromptInfo[4] = STRCOMMA(STRS2I(Field(Item, 4)));
        io.PromptInfo[5] = Field(Item, 8);
        io.PromptInfo[6] = STRI2S(Tagged);
        io.PromptInfo[7] = Field(Item, 9) == "1" ? v.O.ScanOn : v.O.ScanOff;
        // Picks one of eight texts: 1, plus 1 if tagged, plus 2 with new files, plus 4 under the
        // bar. A tagged base with 12 new files under the bar gets 1 + 1 + 2 + 4 = 8.
        int n = 1 + (Tag == 1 ? 1 : 0) + (io.PromptInfo[4] != "0" ? 2 : 0);
        if (Selected) n += 4;
        line = v.Tpl(n);
    }
    io.ANSIGOTOXY(X, Y);
    io.OUTFULL(line);
    if (Tagged != v.LastTagged && !v.Tpl(13).empty()) {
        // Set again because the divider and gap branches do not fill it.
        io.PromptInfo[6] = STRI2S(Tagged);
        io.OUTFULL(v.Tpl(13));
        v.LastTagged = Tagged;
    }
}

void TAreaIndex::SEARCH(TAnsiListBox*, const std::string& Text, void* Self) {
    TAreaIndex& v = *static_cast<TAreaIndex*>(Self);
    INDEXSEARCHTEXT(v.IO, Text, v.S.Template.Coords[3], v.Tpl(9), v.Tpl(10));
}

void TAreaIndex::Restore() {
    U.IgnoreGroup = KeptOverride;
    U.ThisUser.LastFBase = KeptFBase;
    U.ThisUser.LastFGroup = KeptFGroup;
    F.CurrentBase = KeptBase;
    F.CurrentGroup = KeptGroup;
}

// Mode 1 picks the base and ends the index, mode 2 switches its new-scan, any other mode lists its
// files and comes back.
bool TAreaIndex::Enter() {
    const std::string item = Item(Box.Current);
    if (!IsBase(item)) return false;
    RECFILEBASE b{};
    RECGROUP g{};
    if (GETFBASEBYINDEX(static_cast<int32_t>(STRS2I(Field(item, 5))), b) < 0) return false;
    // Both records are found before anything shared is changed, so a failed lookup leaves the
    // caller's place alone.
    if (GETGROUPBYID(static_cast<int32_t>(STRS2I(Field(item, 10))), false, g) < 0) return false;
    auto makeCurrent = [&]() {
        U.ThisUser.LastFBase = b.Index;
        U.ThisUser.LastFGroup = static_cast<uint16_t>(g.Index);
        F.CurrentBase = b;
        F.CurrentGroup = g;
    };
    if (O.ActionMode == 1) {
        makeCurrent();
        // Done here because Run skips Restore when a base was picked.
        U.IgnoreGroup = KeptOverride;
        U.GroupSelected = 1;
        return true;
    }
    if (O.ActionMode == 2) {
        F.GETFILESCAN(b);
        if (F.CurrentScan.NewScan == 0) F.CurrentScan.NewScan = 1;
        else if (F.CurrentScan.NewScan == 1) F.CurrentScan.NewScan = 0;
        F.SETFILESCAN(b);
        UPDATEBASE(b);
        return false;
    }
    if (STRS2I(Field(item, 3)) == 0) return false;
    // LISTFILES works on CurrentBase, so the base is made current first; Restore undoes this on
    // leaving.
    makeCurrent();
    if (STRS2I(Field(item, 4)) > 0) {
        // LISTFILES mode 2 compares file dates with CurrentScan.LastNew, so this base's record
        // must be loaded.
        F.GETFILESCAN(b);
        F.LISTFILES(2, "");
        // The listing may have loaded other scan records: read this one again.
        F.GETFILESCAN(b);
        F.CurrentScan.LastNew = static_cast<int32_t>(CURDATEDOS());
        F.SETFILESCAN(b);
        UPDATEBASE(b);
    } else {
        F.LISTFILES(1, "");
    }
    FullRedraw = true;
    return false;
}

void TAreaIndex::Run(const std::string& Option) {
    KeptOverride = U.IgnoreGroup;
    KeptFBase = U.ThisUser.LastFBase;
    KeptFGroup = U.ThisUser.LastFGroup;
    KeptBase = F.CurrentBase;
    KeptGroup = F.CurrentGroup;
    const std::string name = JUSTFILE(Option);
    // JUSTFILE drops a path from the option; an empty name falls back to file_index.
    ReadTemplate(name.empty() ? "file_index" : name);
    // Follows ReadTemplate, since the build uses its texts and the options in O.
    BUILDLIST();
    Box.NoBox = 1;
    Box.Bar = S.Template.Bars[1];
    Box.ExitKeys = std::string{KeyCtrlC, KeyEnter, KeyCtrlN, KeyCtrlR, KeyCtrlS, KeyCtrlU, KeyCtrlZ, KeyEscape};
    if (O.ActionMode == 0) {
        Box.AllowTag = 1;
        Box.ExitKeys += KeyCtrlV;
    }
    Box.SETSEARCHPROC(&TAreaIndex::SEARCH, this);
    Box.SETUPDATEPROC(&TAreaIndex::DRAWBAR, this);
    // A copy by value, so these texts remain at hand even if S.Template is loaded anew during a
    // listing.
    Templ = S.Template;
    TIndexLoop loop;
    // The new-file count in BaseItem's layout.
    loop.NewField = 4;
    loop.Heading = 22;
    loop.ViewLine = 17;
    loop.ShowScan = [this] { SHOWSCAN(); };
    loop.Build = [this] { BUILDLIST(); };
    loop.SetScans = [this](int Mode) { return SETSCANS(Mode); };
    loop.Enter = [this] { return Enter(); };
    // True means a base was picked: its base and group stay current.
    if (INDEXRUN(S, Box, O, Templ, LastTagged, FullRedraw, loop)) return;
    Restore();
}

}  // namespace

// Without ANSI graphics, or without a session to draw to, this returns and shows nothing.
void TFileBase::AREAINDEX(const std::string& Text) {
    if (!Owner || !Owner->IO || !Owner->User || Owner->IO->Graphics != 1) return;
    TAreaIndex index(*this);
    index.Run(Text);
}
