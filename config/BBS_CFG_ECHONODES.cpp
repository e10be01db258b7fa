// The echomail node list, its picker and global edit, the node form and the
// netmail to a node's robots or sysop (declared in BBS_CFG_ECHOMAIL.h).
#include <algorithm>
#include <cstring>
#include <ctime>

#include "config/BBS_CFG_BASELIST.h"
#include "config/BBS_CFG_ECHOMAIL.h"
#include "config/BBS_CFG_FORMBIND.h"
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
constexpr int StatCount = 8;

std::string DoDate(int32_t Unix) {
    if (Unix == 0) return STRPADR("Never", 17, ' ');
    static const char* const Months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const DATETIME d = DATEUNIX2DT(static_cast<uint32_t>(Unix));
    auto two = [](int v) { return STRPADL(STRI2S(v), 2, '0'); };
    return two(d.Day) + " " + Months[(d.Month + 11) % 12] + " " + STRI2S(d.Year) + " " + two(d.Hour) + ":" +
           two(d.Min);
}

// The statistics carried ahead of a list line, each ended by a 0.
std::string StatsPrefix(const N& Node) {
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
            std::fill(Stats, Stats + StatCount, 0);
            return Line;
        }
        Stats[i] = STRS2I(Line.substr(at, end - at));
        at = end + 1;
    }
    return Line.substr(at);
}

void DoStats(const int64_t* S) {
    const int64_t last = std::max(S[0], S[1]);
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

void Update(uint8_t X, uint8_t Y, uint8_t Width, bool Highlighted, const std::string& Text, uint8_t Tag,
            uint16_t, void* Data) {
    const TAnsiListBox* l = static_cast<const TAnsiListBox*>(Data);
    int64_t stats[StatCount] = {};
    const std::string shown = SplitStats(Text, stats);
    WRITEXY(X, Y, Highlighted ? l->HiAttr : l->LoAttr, STRPADR(" " + shown, Width, ' ').substr(0, Width));
    if (Tag == 1) WRITEXY(l->TagX, Y, l->TagAttr, std::string(1, l->TagChar));
    if (Highlighted) DoStats(stats);
}

std::string NodeLine(const N& Node) {
    return StatsPrefix(Node) + STRPADR(STRI2S(Node.Index), 4, ' ') + " " + STRPADR(STRYN(Node.Active != 0), 4, ' ') +
           " " + STRPADR(Node.Description.str(), 25, ' ') + " " + STRPADR(Node.SysopName.str(), 20, ' ') + " " +
           STRPADL(ADDR2STR(Node.Address, true), 18, ' ') + " ";
}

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
    if (Kind != 3 && Node.FixPass.empty()) {
        SHOWMSGBOX(0, Kind == 1 ? "Areafix password not set" : "Filefix password not set", false, -1);
        return;
    }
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
        const std::size_t at = name.find('@');
        if (at != std::string::npos) {
            STR2ADDR(name.substr(at + 1), dest);
            name.erase(at);
        }
        subject = INBOX("Netmail " + name, "Subject:", "", 50, 70, true, -1);
        if (subject.empty()) return;
    } else {
        subject = name + ": " + ADDR2STR(dest, true) + "@" + Node.Domain.str();
    }
    // Looked up before the editor opens: typing a message that has nowhere
    // to go would lose it.
    RECMESSAGEBASE net{};
    if (!GETMBASEBYNETZONE(dest.Zone, net)) {
        SHOWMSGBOX(0, "No Netmail base", false, -1);
        return;
    }
    TMsgBase* msgs = SESSION ? dynamic_cast<TMsgBase*>(SESSION->Msgs) : nullptr;
    TBBSIO* io = SESSION ? SESSION->IO : nullptr;
    if (!msgs || !io) return;
    TBUFFERIMAGEREC screen{};
    CONSOLE->GETSCREENIMAGE(1, 1, static_cast<uint8_t>(io->ScreenCols), static_cast<uint8_t>(io->ScreenRows), screen);
    TAnsiBuffer text(nullptr, 79, 1000);
    std::string title = subject;
    const bool saved = EDITOR(text, 79, 1000, false, "msg_editor", title);
    io->REMOTERESTORE(screen);
    if (!saved) return;
    if (Kind == 3) subject = title;
    else subject = Node.FixPass.str();
    if (msgs->SAVEMESSAGE(net, BBSCFG.SysopName.str(), name, subject, dest, text))
        SHOWMSGBOX(0, "Message sent", false, -1);
    else
        SHOWMSGBOX(0, "Unable to save the message", false, -1);
}

void GlobalEdit(TCfgRecordFile& File, const std::vector<int32_t>& Tagged, const N& Start) {
    N w = Start;
    char* raw = reinterpret_cast<char*>(&w);
#define OFF(f) static_cast<uint16_t>(offsetof(N, f))
    static const std::vector<TBaseField> fields = {
        {1, 6, false, 'O', " Domain", 's', OFF(Domain), 8, 8, 0, 0, "", "Network Domain"},
        {2, 7, false, 'S', " Session Type", 't', OFF(ProtType), 0, 9, 0, 2, "BinkP FTP Directory", ""},
        {3, 8, false, 'A', " Archive Type", 's', OFF(ArcType), 4, 4, 0, 0, "", ""},
        {4, 9, false, 'X', " Export Type", 't', OFF(MailType), 0, 6, 0, 3, "Normal Crash Direct Hold", ""},
        {6, 11, false, 'P', " Max PKT Size", 'n', OFF(MaxPKTSize), 2, 5, 0, 65535, "", ""},
        {7, 12, false, 'R', " Max ARC Size", 'n', OFF(MaxArcSize), 2, 5, 0, 65535, "", ""},
        {8, 13, false, 'H', " Crash Limiter", 'n', OFF(CrashLimit), 4, 8, 0, 10000000, "", ""},
        {9, 14, false, 'B', " BINK Server Type", 't', OFF(ServerType), 0, 25, 0, 3,
         "Normal Direct_SSL StartTLS StartTLS_(Required)", ""},
        {10, 15, false, 'M', " BINK Time Out", 'n', OFF(BinkTimeOut), 2, 4, 10, 9999, "", ""},
        {11, 16, false, 'U', " BINK Up Limit", 'n', OFF(ULLimit), 4, 6, 0, 999999, "", ""},
        {12, 17, false, 'D', " BINK Down Limit", 'n', OFF(DLLimit), 4, 6, 0, 999999, "", ""},
    };
#undef OFF
    // The uplink is bit 1 of its byte: the form edits it in a 32-bit slot
    // past the record, and only that bit is copied.
    const TGlobalLayout layout{1, 4, 79, 22, 26, 0, {3, 3}, {8, 8}, {28, 28}, {18, 18},
                               "Change this value for all tagged nodes?", " settings per node?"};
    std::vector<bool> flags;
    std::vector<char> shadow(sizeof(N) + 4, 0);
    std::memcpy(shadow.data(), raw, sizeof(N));
    const uint32_t uplink = w.NodeFlags & 1u;
    std::memcpy(shadow.data() + sizeof(N), &uplink, 4);
    std::vector<TBaseField> table = fields;
    table.insert(table.begin() + 4,
                 {5, 10, false, 'I', " Uplink", 'b', static_cast<uint16_t>(sizeof(N)), 0, 3, 1, 0, "", ""});
    const bool go = RUNGLOBALFORM(table, layout, shadow.data(), flags, nullptr, nullptr);
    if (!go) return;
    for (int32_t p : Tagged) {
        std::vector<char> rec(sizeof(N) + 4, 0);
        if (!File.READ(p, rec.data())) continue;
        COPYBASEFIELDS(fields, flags, shadow.data(), rec.data());
        if (flags[5]) {
            uint32_t bit;
            std::memcpy(&bit, shadow.data() + sizeof(N), 4);
            N& n = *reinterpret_cast<N*>(rec.data());
            n.NodeFlags = static_cast<uint8_t>((n.NodeFlags & ~1u) | (bit & 1u));
        }
        File.WRITE(p, rec.data());
    }
}

}  // namespace

std::string DEFAULTFILEBOX(const RECECHOMAILNODE& Node) {
    std::string d = BBSCFG.SystemPath.str() + "filebox/" + Node.Domain.str() + "_z" + STRI2S(Node.Address.Zone) + "n" +
                    STRI2S(Node.Address.Net) + "n" + STRI2S(Node.Address.Node);
    if (Node.Address.Point != 0) d += "p" + STRI2S(Node.Address.Point);
    return d + "/";
}

namespace {

class TNodeEditor : public TCfgListEditor {
public:
    explicit TNodeEditor(bool Edit)
        : TCfgListEditor(CFGLAYOUT(std::string(Edit ? "" : "Select ") + "EchoMail Nodes", 1, 4, 79, 22,
                                   "ID   Act  Description               SysOp" + std::string(27, ' ') + "Network", 6,
                                   17)),
          File("echonode.dat", sizeof(N)), Edit(Edit) {
        Layout.Hint.clear();
        List.AllowTag = 1;
        List.SETUPDATEPROC(Update, &List);
    }
    TCfgRecordFile File;

private:
    bool Edit;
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
            EDITNODE(node);
            File.WRITE(rec, &node);
            return true;
        }
        if (Key != '/' || !Edit) return true;
        std::string options =
            "I-Insert|C-Copy|D-Delete|E-EchoMail Exports|F-FileBone Exports|G-Global|R-Reset Stats|"
            "1-Send AreaFix|2-Send FileFix|3-Netmail SysOp|";
        if (CopyFrom >= 0) options += "P-Paste Copy|M-Move Copy|";
        std::vector<int32_t> tagged;
        for (int32_t i = 0; i < n; ++i)
            if (List.Items[static_cast<std::size_t>(i)].Tag == 1) tagged.push_back(i);
    const char cmd = GETCOMMANDOPTION(4, options, -1);
    switch (cmd) {
    case 'I':
    case 'P': {
        if (cmd == 'P' && CopyFrom < 0) break;
        const int32_t idx = GENERATEUID("echonode", false, sizeof(N), n + 1);
        if (idx == -1) {
            CFGNOTE("Unable to insert record, try again");
            break;
        }
        N r{};
        if (cmd == 'P') {
            r = Copy;
            r.Index = idx;
            r.Active = 0;
            const std::string d = r.Description.str();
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
    case 'M':
        if (CopyFrom < 0) break;
        // The source moves one down when the copy goes in at or above it.
        if (File.INSERT(at, &Copy)) File.REMOVE(at <= CopyFrom ? CopyFrom + 1 : CopyFrom);
        CopyFrom = -1;
        break;
    case 'D':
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
        if (tagged.empty()) CFGNOTE("Use TAB to tag nodes for global edit");
        else GlobalEdit(File, tagged, onRecord ? node : N{});
        break;
    case 'R': {
        const std::size_t count = std::max<std::size_t>(tagged.size(), 1);
        if (!CFGASK("Reset stats for " + STRI2S(static_cast<int64_t>(count)) + " nodes")) break;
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
    if (!e.File.OPEN(created)) {
        CFGNOTE("Cannot access echo data");
        return -1;
    }
    return e.EXECUTE();
}

// ---- The node form ---------------------------------------------------------------

namespace {

struct TNodeFormData {
    N* Node = nullptr;
    std::string* FileboxDir = nullptr;
    FORMITEMREC* FileboxItem = nullptr;
    uint16_t Groups[15] = {};
    // The form's values of the fields the default folder is named by.
    std::string* Domain = nullptr;
    RECECHOMAILADDR* Addr = nullptr;
};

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

void FileboxSwitch(uint8_t Mode, FORMITEMREC& Item, bool& Changed, void* Data) {
    auto& d = *static_cast<TNodeFormData*>(Data);
    static const char* const Names[3] = {"No ", "Yes", "Hold"};
    if (Mode == 1) {
        N& node = *d.Node;
        node.UseFilebox = static_cast<uint8_t>((node.UseFilebox + 1) % 3);
        Changed = true;
        const std::string dir = *d.FileboxDir;
        N named = node;
        named.Domain = *d.Domain;
        named.Address = *d.Addr;
        if (node.UseFilebox != 0 && !named.Domain.empty() && (dir.empty() || dir == "/" || dir == "\\") &&
            SHOWMSGBOX(1, "Generate default filebox?", false, -1)) {
            *d.FileboxDir = DEFAULTFILEBOX(named);
            if (SHOWMSGBOX(1, "Create: " + *d.FileboxDir + "?", false, -1) && !DIRCREATE(*d.FileboxDir))
                SHOWMSGBOX(0, "Unable to create " + *d.FileboxDir, false, -1);
            if (d.FileboxItem)
                WRITEXY(d.FileboxItem->FieldX, d.FileboxItem->FieldY, CFGTHEMEFORMDATA,
                        STRPADR(*d.FileboxDir, d.FileboxItem->FieldSize, ' ').substr(0, d.FileboxItem->FieldSize));
        }
    }
    WRITEXY(Item.FieldX, Item.FieldY, CFGTHEMEFORMDATA, STRPADR(Names[d.Node->UseFilebox % 3], 4, ' '));
}

void GroupSlot(uint8_t Mode, FORMITEMREC& Item, bool& Changed, void* Data) {
    auto& d = *static_cast<TNodeFormData*>(Data);
    const int slot = Item.CallerValue;
    if (Mode == 1) {
        const int32_t picked = CONFIGURATION_ECHOMAILGROUPS(false);
        if (picked != -1 && picked != d.Groups[slot]) {
            d.Groups[slot] = static_cast<uint16_t>(picked);
            Changed = true;
        }
    }
    WRITEXY(Item.FieldX, Item.FieldY, CFGTHEMEFORMDATA, STRPADR(GroupText(d.Groups[slot]), 38, ' '));
}

}  // namespace

void EDITNODE(RECECHOMAILNODE& Node) {
    const bool wasActive = Node.Active != 0;
    TFormBinder b;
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
    form.CREATEPAGE("General");
    form.ADDBOL("Active", b.BOOL(Node.Active), "Node active");
    form.ADD(2, "Description", 35, 35, b.STR(Node.Description), "");
    form.ADD(2, "SysOp Name", 30, 30, b.STR(Node.SysopName), "");
    form.ADDADDR("Address", &addr, "");
    data.Domain = b.STR(Node.Domain);
    data.Addr = &addr;
    form.ADD(2, "Domain", 8, 8, data.Domain, "Network Domain");
    form.ADDTOG("Session Type", 0, 2, "BinkP FTP Directory", &Node.ProtType,
                "Transfer using BinkP, FTP, or to a file directory");
    form.ADD(2, "Archive Type", 4, 4, b.STR(Node.ArcType), "Archive for bundles (Blank/Raw PKT)");
    form.ADDTOG("Export Type", 0, 3, "Normal Crash Direct Hold", &Node.MailType, "");
    form.ADD(2, "Route Info", 40, 128, b.STR(Node.RouteInfo), "Netmail route info (ie \"2:* 3:*\")");
    // A byte: its bit is edited in a word of its own and put back below.
    uint32_t uplink = Node.NodeFlags;
    form.ADDBITS("Uplink", 1, &uplink, "Uplink? (Used by kis poll uplink)");
    form.ADDINT(5, "Max PKT Size", 0, 65535, b.NUM<uint16_t>(&Node.MaxPKTSize), "Max PKT size KB (0/None)");
    form.ADDINT(5, "Max ARC Size", 0, 65535, b.NUM<uint16_t>(&Node.MaxArcSize), "Max bundle/arcmail size KB (0/None)");
    form.ADDNONE("Use Filebox", 0, FileboxSwitch, &data, "Enable FileBox");
    // Its width, so another page drawn over it clears its value.
    form.Pages[0]->Item(form.Pages[0]->Count).FieldSize = 4;
    data.FileboxDir = b.STR(Node.FileboxDir);
    form.ADD(8, "Filebox Dir", 38, 60, data.FileboxDir, "FileBox outbound directory");
    data.FileboxItem = &form.Pages[0]->Item(form.Pages[0]->Count);
    form.ADDINT(6, "Crash Limiter", 0, 10000000, b.NUM<int32_t>(&Node.CrashLimit),
                "Do not crash files larger than size (KB) (0/Disable)");
    form.CREATEPAGE("Security");
    form.ADD(15, "PKT Password", 8, 8, b.STR(Node.PKTPass), "");
    form.ADD(15, "FIX Password", 20, 20, b.STR(Node.FixPass), "Areafix and Filefix password");
    form.ADD(15, "TIC Password", 20, 20, b.STR(Node.TICPass), "");
    form.ADD(16, "Encryption Key", 20, 20, b.STR(Node.EncryptKey), "If set, netmail to node is AES256 encrypted");
    form.ADDINT(4, "Security Level", 0, 255, &Node.Level, "Echomail security level");
    form.ADDFLAG("Access Flags", b.NUM<uint32_t>(&Node.Flags), &BBSCFG.EchoFlagNames, "Echomail security flags");
    form.CREATEPAGE("Groups");
    for (uint16_t i = 0; i < 15; ++i)
    {
        form.ADDNONE("EchoMail Group", i, GroupSlot, &data, "Echo Group membership");
        form.Pages[2]->Item(form.Pages[2]->Count).FieldSize = 38;
    }
    form.CREATEPAGE("BinkP");
    form.ADD(2, "BINKP Hostname", 38, 60, b.STR(Node.BinkHost), "<hostname>:<port>");
    form.ADDTOG("IP Type", 0, 3, "IPV4 IPV6 IPV4+IPV6 IPV6+IPV4", &Node.IPType,
                "IPV4/IPV6 or default to one fall back to other");
    form.ADDTOG("Server Type", 0, 3, "Normal Direct_SSL StartTLS_(If_Available) StartTLS_(Required)", &Node.ServerType,
                "Normal, Direct SSL, or Opportunistic connection?");
    form.ADD(16, "Password", 20, 20, b.STR(Node.BinkPass), "");
    form.ADDINT(5, "Time Out", 10, 9999, b.NUM<uint16_t>(&Node.BinkTimeOut), "Inactive session timeout (seconds)");
    form.ADDINT(5, "Block Size", 4096, 30720, b.NUM<uint16_t>(&Node.BinkBlock), "Blocksize in bytes");
    form.ADDTOG("CRAM-MD5", 0, 2, "No Yes Forced", &Node.BinkMD5, "Use MD5 when connecting as a client?");
    form.ADDBOL("Hide AKAs", b.BOOL(Node.HideAKAs), "Hide alternative addresses during handshake");
    form.ADDTOG("Escape Mode", 0, 2, "Auto Legacy Modern", &Node.EscapeMode,
                "File escape: Auto, Legacy (Argus/IREX), Modern");
    form.ADDINT(6, "Upload Limit", 0, 999999, b.NUM<int32_t>(&Node.ULLimit), "KB per second upload limit (0/None)");
    form.ADDINT(6, "Download Limit", 0, 999999, b.NUM<int32_t>(&Node.DLLimit), "KB per second download limit (0/None)");
    form.CREATEPAGE("FTP");
    form.ADD(2, "FTP Hostname", 38, 60, b.STR(Node.FtpHost), "");
    form.ADD(2, "Login", 20, 20, b.STR(Node.FtpLogin), "");
    form.ADD(16, "Password", 20, 20, b.STR(Node.FtpPass), "");
    form.ADDBOL("Passive", b.BOOL(Node.FtpPassive), "");
    form.ADD(2, "Out Directory", 38, 60, b.STR(Node.FtpOutDir), "Dir where outgoing packets will be placed");
    form.ADD(2, "In Directory", 38, 60, b.STR(Node.FtpInDir), "Dir where incoming packets will be found");
    form.CREATEPAGE("Dir Toss");
    form.ADD(8, "Outbound Dir", 38, 60, b.STR(Node.OutDir), "");
    form.ADD(8, "Inbound Dir", 38, 60, b.STR(Node.InDir), "");
    form.EXECUTE();
    b.COMMIT();
    Node.NodeFlags = static_cast<uint8_t>((Node.NodeFlags & ~1u) | (uplink & 1u));
    Node.Address = addr;
    std::memcpy(Node.Groups, data.Groups, sizeof data.Groups);
    if (!CFGRUNNING()) return;
    const std::string text = ADDR2STR(Node.Address, true);
    if (!wasActive && Node.Active && SHOWMSGBOX(1, "Reset node statistics for " + text + "?", true, -1))
        ECHORESETSTATS(Node);
    if (ADDR2STR(Node.Address, false) == "0:0/0" || Node.Domain.empty()) {
        SHOWMSGBOX(0, "Missing address or domain", false, -1);
        return;
    }
    RECECHOMAILNODE other{};
    if (GETNODEBYADDRESS(text, other, false, Node.Index))
        SHOWMSGBOX(0, "Address already exists (ID " + STRI2S(other.Index) + ")", false, -1);
}
