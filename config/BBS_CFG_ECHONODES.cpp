// The echomail node list, its picker and global edit, the node form and the
// netmail to a node's robots or sysop (declared in BBS_CFG_ECHOMAIL.h).
#include <algorithm>
#include <cstring>
#include <ctime>

#include "config/BBS_CFG_BASELIST.h"
#include "config/BBS_CFG_ECHOMAIL.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_Strings.h"
#include "menus/BBS_GENERAL.h"
#include "msgbase/BBS_MsgBase.h"
#include "session/BBS_Ansi_Buffer.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_Schemes.h"

namespace {

using N = RECECHOMAILNODE;
// Seven counters from Stats plus the separate Stats2. StatsPrefix must write exactly this many, as
// SplitStats expects them.
constexpr int StatCount = 8;

// Both forms are 17 characters wide, as in "05 Mar 2024 14:07", so "Never" padded to 17 fully
// covers a date drawn there before.
std::string DoDate(int32_t Unix) {
    if (Unix == 0) return STRPADR("Never", 17, ' ');
    static const char* const Months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const DATETIME d = DATEUNIX2DT(static_cast<uint32_t>(Unix));
    auto two = [](int v) { return STRPADL(STRI2S(v), 2, '0'); };
    // Month 1 gives 12 % 12 = 0 and month 12 gives 23 % 12 = 11. The remainder also keeps a month
    // of 0 inside the table.
    return two(d.Day) + " " + Months[(d.Month + 11) % 12] + " " + STRI2S(d.Year) + " " + two(d.Hour) + ":" +
           two(d.Min);
}

// The statistics carried ahead of a list line, each ended by a 0.
std::string StatsPrefix(const N& Node) {
    // Packing the numbers into the line text lets the draw routine show a node's statistics
    // without reading the file again whenever the bar moves.
    std::string s;
    for (int i = 0; i < 7; ++i) s += STRI2S(Node.Stats[i]) + std::string(1, '\0');
    return s + STRI2S(Node.Stats2) + std::string(1, '\0');
}

// Takes the numbers off the front of a line; the rest is its text.
std::string SplitStats(const std::string& Line, int64_t* Stats) {
    std::size_t at = 0;
    for (int i = 0; i < StatCount; ++i) {
        const std::size_t end = Line.find('\0', at);
        if (end == std::string::npos) {
            // A line with fewer than eight terminators, such as the blank one at the end, carries
            // no statistics. Numbers already taken are cleared again and the text is returned
            // whole.
            std::fill(Stats, Stats + StatCount, 0);
            return Line;
        }
        Stats[i] = STRS2I(Line.substr(at, end - at));
        at = end + 1;
    }
    return Line.substr(at);
}

// Fills the panel under the list, in the order set by StatsPrefix. The values are padded so that a
// shorter one wipes out the longer one shown before. The captions come from MAKELIST and their
// rows must match the rows used here.
void DoStats(const int64_t* S) {
    const int64_t last = std::max(S[0], S[1]);
    // Whole days since the later of the last inbound and outbound times. 200000 seconds give
    // 200000 / 86400 = 2 days. A node with neither shows 0, and a time ahead of the clock is held
    // at 0 instead of going negative.
    const int64_t days = last == 0 ? 0 : std::max<int64_t>(0, (static_cast<int64_t>(std::time(nullptr)) - last) / 86400);
    const uint8_t a = CFGTHEMEFORMDATA;
    WRITEXY(17, 18, a, STRPADR(STRCOMMA(days) + " days", 12, ' '));
    WRITEXY(17, 19, a, STRPADR(STRCOMMA(S[5]) + " (" + STRCOMMA(S[6]) + "KB)", 31, ' '));
    WRITEXY(17, 20, a, STRPADR(STRCOMMA(S[3]) + " (" + STRCOMMA(S[4]) + "KB)", 31, ' '));
    WRITEXY(17, 21, a, STRPADR(STRCOMMA(S[7]), 5, ' '));
    WRITEXY(61, 18, a, DoDate(static_cast<int32_t>(S[0])));
    WRITEXY(61, 19, a, DoDate(static_cast<int32_t>(S[1])));
    WRITEXY(61, 20, a, DoDate(static_cast<int32_t>(S[2])));
}

// Draw routine that the list box calls for a line. Data is the list box itself, passed in by the
// TNodeEditor constructor, and supplies the colours and the tag mark.
void Update(uint8_t X, uint8_t Y, uint8_t Width, bool Highlighted, const std::string& Text, uint8_t Tag,
            uint16_t, void* Data) {
    const TAnsiListBox* l = static_cast<const TAnsiListBox*>(Data);
    int64_t stats[StatCount] = {};
    const std::string shown = SplitStats(Text, stats);
    // Padded and then cut, so the text fills exactly Width columns. The statistics must be split
    // off first or they would be drawn as part of the line.
    WRITEXY(X, Y, Highlighted ? l->HiAttr : l->LoAttr, STRPADR(" " + shown, Width, ' ').substr(0, Width));
    if (Tag == 1) WRITEXY(l->TagX, Y, l->TagAttr, std::string(1, l->TagChar));
    // Only the line under the bar updates the panel, so the panel follows the bar.
    if (Highlighted) DoStats(stats);
}

// The statistics have to come first, because SplitStats reads them from the front and takes what
// is left as the visible text.
std::string NodeLine(const N& Node) {
    return StatsPrefix(Node) + STRPADR(STRI2S(Node.Index), 4, ' ') + " " + STRPADR(STRYN(Node.Active != 0), 4, ' ') +
           " " + STRPADR(Node.Description.str(), 25, ' ') + " " + STRPADR(Node.SysopName.str(), 20, ' ') + " " +
           STRPADL(ADDR2STR(Node.Address, true), 18, ' ') + " ";
}

// Fills a new record. The memset clears what is not named below, so the node starts inactive, with
// no address and no passwords, until the operator fills in the form.
void InsertDefaults(N& Node, int32_t Index) {
    std::memset(&Node, 0, sizeof Node);
    Node.Index = Index;
    Node.Description = "New echomail node";
    Node.ArcType = "ZIP";
    Node.BinkBlock = 16384;
    Node.BinkTimeOut = 30;
    Node.EscapeMode = 0;
    Node.MaxArcSize = 2048;
    Node.MaxPKTSize = 512;
    Node.FtpPassive = 1;
}

// Netmail to the node's Areafix (1), Filefix (2) or sysop (3).
void SendMessage(const N& Node, int Kind) {
    std::string name = Kind == 1 ? "Areafix" : Kind == 2 ? "Filefix" : Node.SysopName.str();
    RECECHOMAILADDR dest = Node.Address;
    // The robots get the password as the subject of the message, so without one there is nothing
    // useful to send. Mail to the sysop does not need it.
    if (Kind != 3 && Node.FixPass.empty()) {
        SHOWMSGBOX(0, Kind == 1 ? "Areafix password not set" : "Filefix password not set", false, -1);
        return;
    }
    // Checked for the sysop too, even when the name carries an address of its own.
    if (Node.Domain.empty() || ADDR2STR(Node.Address, false) == "0:0/0") {
        SHOWMSGBOX(0, "No address or domain defined", false, -1);
        return;
    }
    std::string subject;
    if (Kind == 3) {
        if (name.empty()) {
            SHOWMSGBOX(0, "No Sysop name defined", false, -1);
            return;
        }
        // The sysop name may hold a separate netmail address after an at sign. "Sysop@1:2/3" sends
        // to "Sysop" at 1:2/3 instead of the node's own address.
        const std::size_t at = name.find('@');
        if (at != std::string::npos) {
            STR2ADDR(name.substr(at + 1), dest);
            name.erase(at);
        }
        subject = INBOX("Netmail " + name, "Subject:", "", 50, 70, true, -1);
        // An empty subject cancels the message.
        if (subject.empty()) return;
    } else {
        // Only the title shown in the editor. The subject that is really sent to a robot is the
        // password, set after the editor returns, so the password is not put in the title.
        subject = name + ": " + ADDR2STR(dest, true) + "@" + Node.Domain.str();
    }
    // Looked up before the editor opens: typing a message that has nowhere
    // to go would lose it.
    RECMESSAGEBASE net{};
    // Uses the zone of dest, which may come from the sysop name and differ from the zone of the
    // node.
    if (!GETMBASEBYNETZONE(dest.Zone, net)) {
        SHOWMSGBOX(0, "No Netmail base", false, -1);
        return;
    }
    TMsgBase* msgs = SESSION ? dynamic_cast<TMsgBase*>(SESSION->Msgs) : nullptr;
    TBBSIO* io = SESSION ? SESSION->IO : nullptr;
    // Without a session, a message base object or its terminal there is nowhere to edit or save,
    // so the call ends silently.
    if (!msgs || !io) return;
    TBUFFERIMAGEREC screen{};
    // The editor draws over the whole screen. The picture taken here is put back whether or not
    // the message was saved.
    CONSOLE->GETSCREENIMAGE(1, 1, static_cast<uint8_t>(io->ScreenCols), static_cast<uint8_t>(io->ScreenRows), screen);
    TAnsiBuffer text(nullptr, 79, 1000);
    std::string title = subject;
    const bool saved = EDITOR(text, 79, 1000, false, "msg_editor", title);
    io->REMOTERESTORE(screen);
    if (!saved) return;
    // The title was handed to the editor as a variable, and for the sysop its value afterwards
    // becomes the subject. For the robots it is thrown away.
    if (Kind == 3) subject = title;
    else subject = Node.FixPass.str();
    if (msgs->SAVEMESSAGE(net, BBSCFG.SysopName.str(), name, subject, dest, text))
        SHOWMSGBOX(0, "Message sent", false, -1);
    else
        SHOWMSGBOX(0, "Unable to save the message", false, -1);
}

// Changes chosen fields in all tagged nodes at once. The form works on a copy of Start, and the
// flags say which fields to carry over. Tagged holds record positions, not node indexes, so the
// file must not be reordered between tagging and this call.
void GlobalEdit(TCfgRecordFile& File, const std::vector<int32_t>& Tagged, const N& Start) {
    N w = Start;
    char* raw = reinterpret_cast<char*>(&w);
#define OFF(f) static_cast<uint16_t>(offsetof(N, f))
    // Fields are described by their offset in the record, so one table serves both the form's copy
    // and each record from the file. A choice field holds a position counted from 0: three words
    // go with an upper bound of 2. Words are split at blanks, so a name of two words uses an
    // underscore.
    static const std::vector<TBaseField> fields = {
        {1, 6, false, false, {"Domain", 'O', OFF(Domain), cfStr, 8, 8, 0, 0, "", "Network Domain"}},
        {2, 7, false, false, {"Session Type", 'S', OFF(ProtType), cfChoice, 0, 0, 0, 2, "BinkP FTP Directory", ""}},
        {3, 8, false, false, {"Archive Type", 'A', OFF(ArcType), cfStr, 4, 4, 0, 0, "", ""}},
        {4, 9, false, false, {"Export Type", 'X', OFF(MailType), cfChoice, 0, 0, 0, 3, "Normal Crash Direct Hold", ""}},
        // Bit 1 of its byte: a flag bit changes only its own bit.
        {5, 10, false, false, {"Uplink", 'I', OFF(NodeFlags), cfBit, 0, 0, 0, 1, "", ""}},
        {6, 11, false, false, {"Max PKT Size", 'P', OFF(MaxPKTSize), cfNum, 5, 0, 0, 65535, "", "", 0, false, 2}},
        {7, 12, false, false, {"Max ARC Size", 'R', OFF(MaxArcSize), cfNum, 5, 0, 0, 65535, "", "", 0, false, 2}},
        {8, 13, false, false, {"Crash Limiter", 'H', OFF(CrashLimit), cfNum, 8, 0, 0, 10000000, "", "", 0, false, 4}},
        {9, 14, false, false, {"BINK Server Type", 'B', OFF(ServerType), cfChoice, 0, 0, 0, 3, "Normal Direct_SSL StartTLS StartTLS_(Required)", ""}},
        {10, 15, false, false, {"BINK Time Out", 'M', OFF(BinkTimeOut), cfNum, 4, 0, 10, 9999, "", "", 0, false, 2}},
        {11, 16, false, false, {"BINK Up Limit", 'U', OFF(ULLimit), cfNum, 6, 0, 0, 999999, "", "", 0, false, 4}},
        {12, 17, false, false, {"BINK Down Limit", 'D', OFF(DLLimit), cfNum, 6, 0, 0, 999999, "", "", 0, false, 4}},
    };
#undef OFF
    const TGlobalLayout layout{1, 4, 79, 22, 26, 0, {3, 3}, {8, 8}, {28, 28}, {18, 18},
                               "Change this value for all tagged nodes?", " settings per node?"};
    std::vector<bool> flags;
    // Leaving the form without accepting it writes nothing.
    if (!RUNGLOBALFORM(fields, layout, raw, flags, nullptr, nullptr)) return;
    for (int32_t p : Tagged) {
        N rec{};
        // Each record is read fresh, so fields that were not chosen keep that node's own values.
        // One that cannot be read is skipped and the rest go on.
        if (!File.READ(p, &rec)) continue;
        COPYBASEFIELDS(fields, flags, raw, reinterpret_cast<char*>(&rec));
        File.WRITE(p, &rec);
    }
}

}  // namespace

std::string DEFAULTFILEBOX(const RECECHOMAILNODE& Node) {
    // With SystemPath "/bbs/", domain "fidonet" and address 2:250/10 this gives
    // "/bbs/filebox/fidonet_z2n250n10/", and point 5 makes the last part "n10p5/". SystemPath must
    // end in a separator, since none is added here.
    std::string d = BBSCFG.SystemPath.str() + "filebox/" + Node.Domain.str() + "_z" + STRI2S(Node.Address.Zone) + "n" +
                    STRI2S(Node.Address.Net) + "n" + STRI2S(Node.Address.Node);
    if (Node.Address.Point != 0) d += "p" + STRI2S(Node.Address.Point);
    return d + "/";
}

namespace {

// Node list, picker and command menu over echonode.dat. Line i + 1 shows record i, and one blank
// line follows the last record. Commands work by record position, while export lists and callers
// use the permanent Index.
class TNodeEditor : public TCfgListEditor {
public:
    explicit TNodeEditor(bool Edit)
        : TCfgListEditor(CFGLAYOUT(std::string(Edit ? "" : "Select ") + "EchoMail Nodes", 1, 4, 79, 22,
                                   "ID   Act  Description               SysOp" + std::string(27, ' ') + "Network", 6,
                                   17)),
          File("echonode.dat", sizeof(N)), Edit(Edit) {
        Layout.Hint.clear();
        List.AllowTag = 1;
        // The list's own address is passed as Data, and Update casts it back to TAnsiListBox.
        List.SETUPDATEPROC(Update, &List);
    }
    TCfgRecordFile File;

private:
    bool Edit;
    // The copied node is held by value, so it can still be pasted after its source has been
    // edited. CopyFrom is the source's record position, and -1 means nothing is held.
    N Copy{};
    int32_t CopyFrom = -1;

    void MAKELIST() override {
        CFGTEXT(7, 18, "Inactive:");
        CFGTEXT(5, 19, "Files Sent:");
        CFGTEXT(7, 20, "Received:");
        CFGTEXT(3, 21, "Crash Errors: ");
        CFGTEXT(52, 18, "Last In:");
        CFGTEXT(51, 19, "Last Out:");
        CFGTEXT(54, 20, "Reset:");
        CFGTEXT(28, 22, " Press / for command list ");
        for (int32_t i = 0, n = File.COUNT(); i < n; ++i) {
            N node{};
            // A record that fails to read still gets a line, made from the zeroed node, so the
            // lines stay in step with the records.
            File.READ(i, &node);
            List.ADD(NodeLine(node), 0);
        }
        // The place to insert at the end.
        List.ADD("", 2);
    }

    bool ONKEY(char Key, bool) override {
        const int32_t n = File.COUNT();
        const int32_t at = std::clamp<int32_t>(CURRENT() - 1, 0, n);
        const int32_t rec = at < n ? at : -1;
        if (Key == 27) return false;
        N node{};
        const bool onRecord = rec >= 0 && File.READ(rec, &node);
        if (Key == '\r') {
            if (!onRecord) return true;
            if (!Edit) {
                Result = node.Index;
                return false;
            }
            // The record is written back after the form in every case, also when EDITNODE warned
            // about a missing or duplicate address.
            EDITNODE(node);
            File.WRITE(rec, &node);
            return true;
        }
        if (Key != '/' || !Edit) return true;
        std::string options =
            "I-Insert|C-Copy|D-Delete|E-EchoMail Exports|F-FileBone Exports|G-Global|R-Reset Stats|"
            "1-Send AreaFix|2-Send FileFix|3-Netmail SysOp|";
        // Paste and Move are offered only once a node has been copied.
        if (CopyFrom >= 0) options += "P-Paste Copy|M-Move Copy|";
        std::vector<int32_t> tagged;
        // Stops before the blank last line, so the tagged positions always belong to real records.
        for (int32_t i = 0; i < n; ++i)
            if (List.Items[static_cast<std::size_t>(i)].Tag == 1) tagged.push_back(i);
    const char cmd = GETCOMMANDOPTION(4, options, -1);
    switch (cmd) {
    case 'I':
    case 'P': {
        if (cmd == 'P' && CopyFrom < 0) break;
        const int32_t idx = GENERATEUID("echonode", false, sizeof(N), n + 1);
        // Without a unique index the node is not stored, because export lists refer to nodes by
        // that number alone.
        if (idx == -1) {
            CFGNOTE("Unable to insert record, try again");
            break;
        }
        N r{};
        if (cmd == 'P') {
            r = Copy;
            // The paste needs its own index, or it would share the export entries of its source.
            // It starts inactive, since it still has the address of that source.
            r.Index = idx;
            r.Active = 0;
            const std::string d = r.Description.str();
            // "Hub" becomes "COPY:Hub", while a description that already starts with "COPY" is
            // left as it is. The cut at 35 matches the length of the field in the form.
            if (d.rfind("COPY", 0) != 0) r.Description = ("COPY:" + d).substr(0, 35);
        } else {
            InsertDefaults(r, idx);
        }
        File.INSERT(at, &r);
        break;
    }
    case 'C':
        if (onRecord) {
            Copy = node;
            CopyFrom = rec;
        }
        break;
    // Insert comes before remove, and the remove depends on it, so a failed insert does not cost
    // the node. The record keeps its Index, and its exports therefore still apply.
    case 'M':
        if (CopyFrom < 0) break;
        // The source moves one down when the copy goes in at or above it.
        if (File.INSERT(at, &Copy)) File.REMOVE(at <= CopyFrom ? CopyFrom + 1 : CopyFrom);
        // Record positions have changed, so the held one is dropped. Another Paste or Move needs a
        // new Copy.
        CopyFrom = -1;
        break;
    case 'D':
        // Export entries are cleared only after the record is really gone. A refused question or a
        // failed remove leaves them in place. The index is still at hand in the local node.
        if (onRecord && CFGASK("Delete this entry?") && File.REMOVE(rec)) {
            REMOVEALLMSGEXPORTS(node.Index);
            REMOVEALLFILEEXPORTS(node.Index);
            CopyFrom = -1;
        }
        break;
    case 'E':
        if (onRecord) EDITECHOEXPORTSBYNODE(node);
        break;
    case 'F':
        if (onRecord) EDITFILEEXPORTSBYNODE(node);
        break;
    case 'G':
        // The form starts from the node under the bar, or from a zeroed one on the blank line.
        // That node is changed only if it is tagged itself.
        if (tagged.empty()) CFGNOTE("Use TAB to tag nodes for global edit");
        else GlobalEdit(File, tagged, onRecord ? node : N{});
        break;
    case 'R': {
        const std::size_t count = std::max<std::size_t>(tagged.size(), 1);
        if (!CFGASK("Reset stats for " + STRI2S(static_cast<int64_t>(count)) + " nodes")) break;
        // With no tags the node under the bar stands in, which is why the question above counts at
        // least 1.
        if (tagged.empty() && onRecord) tagged.push_back(rec);
        for (int32_t p : tagged) {
            N r{};
            if (!File.READ(p, &r)) continue;
            ECHORESETSTATS(r);
            File.WRITE(p, &r);
        }
        break;
    }
    case '1':
    case '2':
    case '3':
        // The keys '1' to '3' become the kinds 1 to 3 that SendMessage expects.
        if (onRecord) SendMessage(node, cmd - '0');
        break;
    default:
        break;
    }
        return true;
    }
};

}  // namespace

int32_t CONFIGURATION_ECHOMAILNODES(bool Edit) {
    TNodeEditor e(Edit);
    bool created = false;
    // MAKELIST and ONKEY need the file open. A failure gives -1, the same value a picker returns
    // on Escape.
    if (!e.File.OPEN(created)) {
        CFGNOTE("Cannot access echo data");
        return -1;
    }
    return e.EXECUTE();
}

// ---- The node form ---------------------------------------------------------------

namespace {

// Shared between EDITNODE and the two item routines below. The pointers lead into the node, the
// address and the form's items, so this must not be used after EDITNODE returns.
struct TNodeFormData {
    N* Node = nullptr;
    std::string* FileboxDir = nullptr;
    FORMITEMREC* FileboxItem = nullptr;
    // Working copy of the node's memberships. EDITNODE copies it in before the form and back
    // afterwards.
    uint16_t Groups[15] = {};
    // The form's values of the fields the default folder is named by.
    std::string* Domain = nullptr;
    RECECHOMAILADDR* Addr = nullptr;
};

// Opens the group file on each call, so a name changed in the meantime shows at once. An index
// whose group was deleted, or a file that cannot be opened, gives "NOT FOUND", while the stored
// index stays as it is.
std::string GroupText(uint16_t Index) {
    if (Index == 0) return "None";
    TCfgRecordFile f("echogroup.dat", sizeof(RECECHOGROUP));
    if (f.OPENEXISTING())
        for (int32_t i = 0, n = f.COUNT(); i < n; ++i) {
            RECECHOGROUP g{};
            if (f.READ(i, &g) && g.Index == Index) return g.Name.str() + " (" + STRI2S(g.Index) + ")";
        }
    return "NOT FOUND";
}

// Handles the filebox switch. Mode 1 changes the value, and each call ends by drawing it. The new
// value goes straight into the node instead of through the form's stored values.
void FileboxSwitch(uint8_t Mode, FORMITEMREC& Item, bool& Changed, void* Data) {
    auto& d = *static_cast<TNodeFormData*>(Data);
    static const char* const Names[3] = {"No ", "Yes", "Hold"};
    if (Mode == 1) {
        N& node = *d.Node;
        // Steps through 0, 1, 2 and back to 0, shown as No, Yes and Hold.
        node.UseFilebox = static_cast<uint8_t>((node.UseFilebox + 1) % 3);
        Changed = true;
        const std::string dir = *d.FileboxDir;
        // Domain and address typed in the form have not reached the node yet, as that happens
        // after the form ends. The folder name is therefore built from a copy that takes both from
        // the form.
        N named = node;
        named.Domain = *d.Domain;
        named.Address = *d.Addr;
        // A default is offered only when the filebox is on, a domain is known and no folder is
        // set. A lone slash or backslash counts as not set.
        if (node.UseFilebox != 0 && !named.Domain.empty() && (dir.empty() || dir == "/" || dir == "\\") &&
            SHOWMSGBOX(1, "Generate default filebox?", false, -1)) {
            *d.FileboxDir = DEFAULTFILEBOX(named);
            // The path stays in the field even when the operator declines to create the folder or
            // creating it fails.
            if (SHOWMSGBOX(1, "Create: " + *d.FileboxDir + "?", false, -1) && !DIRCREATE(*d.FileboxDir))
                SHOWMSGBOX(0, "Unable to create " + *d.FileboxDir, false, -1);
            // The folder belongs to another item of the page, which does not redraw itself for a
            // change made here.
            if (d.FileboxItem)
                WRITEXY(d.FileboxItem->FieldX, d.FileboxItem->FieldY, CFGTHEMEFORMDATA,
                        STRPADR(*d.FileboxDir, d.FileboxItem->FieldSize, ' ').substr(0, d.FileboxItem->FieldSize));
        }
    }
    // The remainder keeps an unexpected value in the stored record from reading past the three
    // names.
    WRITEXY(Item.FieldX, Item.FieldY, CFGTHEMEFORMDATA, STRPADR(Names[d.Node->UseFilebox % 3], 4, ' '));
}

void GroupSlot(uint8_t Mode, FORMITEMREC& Item, bool& Changed, void* Data) {
    auto& d = *static_cast<TNodeFormData*>(Data);
    // Slot 0 to 14, given as the caller value when EDITNODE adds the item.
    const int slot = Item.CallerValue;
    if (Mode == 1) {
        const int32_t picked = CONFIGURATION_ECHOMAILGROUPS(false);
        // Escape gives -1 and leaves the slot alone, and picking the same group does not count as
        // a change. "None" gives 0, which empties the slot.
        if (picked != -1 && picked != d.Groups[slot]) {
            d.Groups[slot] = static_cast<uint16_t>(picked);
            Changed = true;
        }
    }
    WRITEXY(Item.FieldX, Item.FieldY, CFGTHEMEFORMDATA, STRPADR(GroupText(d.Groups[slot]), 38, ' '));
}

}  // namespace

// Most fields go through TCfgValues, which holds them for the form and writes them to Node on
// STORE. The address and groups use separate copies, and the filebox switch writes to Node
// directly. Nothing is saved to the file here.
void EDITNODE(RECECHOMAILNODE& Node) {
    const TCfgHelpRow help;
    // Taken before the form so that switching the node from inactive to active can be noticed
    // afterwards.
    const bool wasActive = Node.Active != 0;
    TCfgValues values(&Node);
    TNodeFormData data{};
    data.Node = &Node;
    std::memcpy(data.Groups, Node.Groups, sizeof data.Groups);
    RECECHOMAILADDR addr = Node.Address;
    TAnsiPageForm form("Node ID " + STRI2S(Node.Index) + " (" + ADDR2STR(Node.Address, true) + "@" +
                       Node.Domain.str() + ")");
    form.HelpTitle = "Echomail Node";
    form.BoxX1 = 2;
    form.BoxX2 = 78;
    form.TopRow = 3;
    // The item added last on the page being built.
    auto last = [&form]() -> FORMITEMREC& {
        TAnsiMenuForm& page = *form.Pages[form.PageCount - 1];
        return page.Item(page.Count);
    };
    // Registers each field with both the value store and the current page. Flag fields also get
    // the configured names of the echo flags.
    auto add = [&](std::initializer_list<TCfgField> Fields) {
        for (const TCfgField& f : Fields) values.ADDTO(form, f, f.K == cfFlags ? &BBSCFG.EchoFlagNames : nullptr);
    };
#define OFF(f) static_cast<uint16_t>(offsetof(N, f))
    constexpr char No = CfgNoKey;
    form.CREATEPAGE("General");
    add({{"Active", No, OFF(Active), cfYesNo, 0, 0, 0, 0, "", "Node active"},
         {"Description", No, OFF(Description), cfStr, 35, 35},
         {"SysOp Name", No, OFF(SysopName), cfStr, 30, 30}});
    form.ADDADDR("Address", &addr, "");
    data.Addr = &addr;
    add({{"Domain", No, OFF(Domain), cfStr, 8, 8, 0, 0, "", "Network Domain"}});
    // Must directly follow the add of the domain, since last() means the newest item. The cast
    // relies on a text field keeping its value as a std::string.
    data.Domain = static_cast<std::string*>(last().Value);
    add({{"Session Type", No, OFF(ProtType), cfChoice, 0, 0, 0, 2, "BinkP FTP Directory",
          "Transfer using BinkP, FTP, or to a file directory"},
         {"Archive Type", No, OFF(ArcType), cfStr, 4, 4, 0, 0, "", "Archive for bundles (Blank/Raw PKT)"},
         {"Export Type", No, OFF(MailType), cfChoice, 0, 0, 0, 3, "Normal Crash Direct Hold"},
         {"Route Info", No, OFF(RouteInfo), cfStr, 40, 128, 0, 0, "", "Netmail route info (ie \"2:* 3:*\")"},
         // Bit 1 of its byte: a flag bit stores only its own bit.
         {"Uplink", No, OFF(NodeFlags), cfBit, 0, 0, 0, 1, "", "Uplink? (Used by kis poll uplink)"},
         {"Max PKT Size", No, OFF(MaxPKTSize), cfNum, 5, 0, 0, 65535, "", "Max PKT size KB (0/None)"},
         {"Max ARC Size", No, OFF(MaxArcSize), cfNum, 5, 0, 0, 65535, "", "Max bundle/arcmail size KB (0/None)"}});
    // Has no value of its own in the form: FileboxSwitch changes and draws it, using the shared
    // data.
    form.ADDNONE("Use Filebox", 0, FileboxSwitch, &data, "Enable FileBox");
    // Its width, so another page drawn over it clears its value.
    last().FieldSize = 4;
    add({{"Filebox Dir", No, OFF(FileboxDir), cfPath, 38, 60, 0, 0, "", "FileBox outbound directory"}});
    // Both pointers must be taken before another item is added, or the switch would write the
    // folder into the wrong field.
    data.FileboxDir = static_cast<std::string*>(last().Value);
    data.FileboxItem = &last();
    add({{"Crash Limiter", No, OFF(CrashLimit), cfNum, 8, 0, 0, 10000000, "",
          "Do not crash files larger than size (KB) (0/Disable)", 0, false, 4}});
    form.CREATEPAGE("Security");
    add({{"PKT Password", No, OFF(PKTPass), cfPass, 8, 8},
         {"FIX Password", No, OFF(FixPass), cfPass, 20, 20, 0, 0, "", "Areafix and Filefix password"},
         {"TIC Password", No, OFF(TICPass), cfPass, 20, 20},
         {"Encryption Key", No, OFF(EncryptKey), cfMask, 20, 20, 0, 0, "", "If set, netmail to node is AES256 encrypted"},
         {"Security Level", No, OFF(Level), cfNum, 4, 0, 0, 255, "", "Echomail security level"},
         {"Access Flags", No, OFF(Flags), cfFlags, 0, 0, 0, 0, "", "Echomail security flags"}});
    form.CREATEPAGE("Groups");
    // One item for each of the 15 entries of Groups, with i as the slot number that GroupSlot
    // reads back.
    for (uint16_t i = 0; i < 15; ++i) {
        form.ADDNONE("EchoMail Group", i, GroupSlot, &data, "Echo Group membership");
        last().FieldSize = 38;
    }
    form.CREATEPAGE("BinkP");
    // The ranges allow the defaults of a new node: a time out of 30 lies in 10 to 9999 and a block
    // size of 16384 in 4096 to 30720.
    add({{"BINKP Hostname", No, OFF(BinkHost), cfStr, 38, 60, 0, 0, "", "<hostname>:<port>"},
         {"IP Type", No, OFF(IPType), cfChoice, 0, 0, 0, 3, "IPV4 IPV6 IPV4+IPV6 IPV6+IPV4",
          "IPV4/IPV6 or default to one fall back to other"},
         {"Server Type", No, OFF(ServerType), cfChoice, 0, 0, 0, 3,
          "Normal Direct_SSL StartTLS_(If_Available) StartTLS_(Required)",
          "Normal, Direct SSL, or Opportunistic connection?"},
         {"Password", No, OFF(BinkPass), cfMask, 20, 20},
         {"Time Out", No, OFF(BinkTimeOut), cfNum, 5, 0, 10, 9999, "", "Inactive session timeout (seconds)", 0, false, 2},
         {"Block Size", No, OFF(BinkBlock), cfNum, 5, 0, 4096, 30720, "", "Blocksize in bytes"},
         {"CRAM-MD5", No, OFF(BinkMD5), cfChoice, 0, 0, 0, 2, "No Yes Forced", "Use MD5 when connecting as a client?"},
         {"Hide AKAs", No, OFF(HideAKAs), cfYesNo, 0, 0, 0, 0, "", "Hide alternative addresses during handshake"},
         {"Escape Mode", No, OFF(EscapeMode), cfChoice, 0, 0, 0, 2, "Auto Legacy Modern",
          "File escape: Auto, Legacy (Argus/IREX), Modern"},
         {"Upload Limit", No, OFF(ULLimit), cfNum, 6, 0, 0, 999999, "", "KB per second upload limit (0/None)", 0, false, 4},
         {"Download Limit", No, OFF(DLLimit), cfNum, 6, 0, 0, 999999, "", "KB per second download limit (0/None)", 0,
          false, 4}});
    form.CREATEPAGE("FTP");
    add({{"FTP Hostname", No, OFF(FtpHost), cfStr, 38, 60},
         {"Login", No, OFF(FtpLogin), cfStr, 20, 20},
         {"Password", No, OFF(FtpPass), cfMask, 20, 20},
         {"Passive", No, OFF(FtpPassive), cfYesNo},
         {"Out Directory", No, OFF(FtpOutDir), cfStr, 38, 60, 0, 0, "", "Dir where outgoing packets will be placed"},
         {"In Directory", No, OFF(FtpInDir), cfStr, 38, 60, 0, 0, "", "Dir where incoming packets will be found"}});
    form.CREATEPAGE("Dir Toss");
    add({{"Outbound Dir", No, OFF(OutDir), cfPath, 38, 60}, {"Inbound Dir", No, OFF(InDir), cfPath, 38, 60}});
#undef OFF
    form.EXECUTE();
    // The form's values reach the node only here. The checks below read Node, so they have to come
    // after this and the two copies that follow.
    values.STORE();
    Node.Address = addr;
    std::memcpy(Node.Groups, data.Groups, sizeof data.Groups);
    // When the session is ending no more questions are asked. The values are already in Node by
    // then, so the caller can still write them.
    if (!CFGRUNNING()) return;
    const std::string text = ADDR2STR(Node.Address, true);
    // Asked only when the form turned the node from inactive to active, so that old counters need
    // not carry over into the new start.
    if (!wasActive && Node.Active && SHOWMSGBOX(1, "Reset node statistics for " + text + "?", true, -1))
        ECHORESETSTATS(Node);
    // These are warnings only: the edited values stay in Node. Without an address and domain the
    // search for a duplicate is skipped.
    if (ADDR2STR(Node.Address, false) == "0:0/0" || Node.Domain.empty()) {
        SHOWMSGBOX(0, "Missing address or domain", false, -1);
        return;
    }
    RECECHOMAILNODE other{};
    // The node's own index goes with the address, because the record being edited is normally in
    // the file too. A match with another node is reported but does not undo the edit.
    if (GETNODEBYADDRESS(text, other, false, Node.Index))
        SHOWMSGBOX(0, "Address already exists (ID " + STRI2S(other.Index) + ")", false, -1);
}
