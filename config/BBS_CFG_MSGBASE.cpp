#include "config/BBS_CFG_MSGBASE.h"

#include <cstddef>
#include <cstring>
#include <ctime>

#include "config/BBS_CFG_BASELIST.h"
#include "config/BBS_CFG_ECHOMAIL.h"
#include "config/BBS_CFG_FORMBIND.h"
#include "config/BBS_CFG_QWKNET.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_Strings.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_Schemes.h"

namespace {

using R = RECMESSAGEBASE;
constexpr const char* Scans = "No Yes Forced";
constexpr const char* Types = "Local Networked Newsgroup Netmail";

#define OFF(f) static_cast<uint16_t>(offsetof(R, f))

const std::vector<TBaseField>& FormFields() {
    static const std::vector<TBaseField> f = {
        {0, 4, false, 'N', " Name", 's', OFF(Name), 60, 30, 0, 0, "", "Message base description"},
        {0, 5, false, 'A', " Base Type", 't', OFF(NetType), 0, 10, 0, 3, Types, "Message base type"},
        {0, 6, false, 'W', " Newsgroup", 's', OFF(NewsName), 60, 30, 0, 0, "", "Newsgroup name (Blank/Disable)"},
        {0, 7, false, 'Q', " QWK Name", 's', OFF(QwkName), 13, 13, 0, 0, "", "Qwk Short name"},
        {0, 8, false, '8', " Echo Tag", 's', OFF(EchoTag), 40, 30, 0, 0, "", "FTN EchoTag"},
        {0, 9, false, 'F', " File Name", 's', OFF(FileName), 40, 30, 0, 0, "", "Message base storage file name"},
        {0, 10, false, 'P', " Path", 'p', OFF(Path), 80, 30, 0, 0, "", "Message base storage path"},
        {0, 11, false, 'L', " List ACS", 's', OFF(ListACS), 30, 30, 0, 0, "", "Access required to see in base list"},
        {0, 12, false, 'R', " Read ACS", 's', OFF(ReadACS), 30, 30, 0, 0, "", "Access required to read messages"},
        {0, 13, false, 'C', " Post ACS", 's', OFF(PostACS), 30, 30, 0, 0, "", "Access required to post messages"},
        {0, 14, false, 'Y', " Sysop ACS", 's', OFF(SysopACS), 30, 30, 0, 0, "", "Access required for Sysop access"},
        {0, 15, false, '1', " List EACS", 's', OFF(ListEACS), 30, 30, 0, 0, "",
         "Access required for node to list/sub/unsub"},
        {0, 17, false, 'D', " Net Address", 'a', 0, 0, 0, 0, 0, "", "Net/EchoMail Address"},
        {0, 18, false, '7', " Export To", 'a', 0, 0, 0, 0, 0, "", "Export messages to these nodes"},
        {0, 19, false, 'I', " Origin", 's', OFF(Origin), 50, 30, 0, 0, "", "Origin line (Blank/Use default)"},
        {0, 20, false, '0', " QWK Network", 'a', 0, 0, 0, 0, 0, "", "QWK network associated to this base"},
        {0, 21, false, '!', " QWK Base ID", 'n', OFF(QwkConfID), 2, 5, 0, 65535, "", "QWK network base ID"},
        {0, 4, true, 'Q', " Quote Color", 'c', OFF(ColQuote), 0, 0, 0, 0, "", "Color for quoted text"},
        {0, 5, true, 'X', " Text Color", 'c', OFF(ColText), 0, 0, 0, 0, "", "Color for message text"},
        {0, 6, true, 'E', " Tear Color", 'c', OFF(ColTear), 0, 0, 0, 0, "", "Color for tear line"},
        {0, 7, true, 'G', " Origin Color", 'c', OFF(ColOrigin), 0, 0, 0, 0, "", "Color for origin line"},
        {0, 8, true, 'K', " Kludge Color", 'c', OFF(ColKludge), 0, 0, 0, 0, "", "Color for kludge line"},
        {0, 9, true, 'M', " Max Msgs", 'n', OFF(MaxMsgs), 4, 6, 0, 999999, "", "Maximum number of message in base"},
        {0, 10, true, '1', " Max Msg Age", 'n', OFF(MaxAge), 2, 5, 0, 65535, "",
         "Maximum age (days) to keep messages"},
        {0, 11, true, '2', " New Scan", 't', OFF(DefNScan), 0, 6, 0, 2, Scans, "Newscan default for users"},
        {0, 12, true, '3', " QWK Scan", 't', OFF(DefQScan), 0, 6, 0, 2, Scans, "QWKscan default for users"},
        {0, 13, true, 'H', " Header", 's', OFF(Header), 20, 9, 0, 0, "", "Display file name of msg header"},
        {0, 14, true, 'T', " R Template", 's', OFF(RTemplate), 20, 12, 0, 0, "", "Template for full screen reader"},
        {0, 15, true, 'M', " L Template", 's', OFF(LTemplate), 20, 12, 0, 0, "",
         "Template for lightbar message list"},
        {0, 16, true, '4', " Real Names", 'b', OFF(Flags), 0, 3, MBREALNAMES, 0, "", "Use real names in this base?"},
        {0, 17, true, '5', " Autosigs", 'b', OFF(Flags), 0, 3, MBAUTOSIGS, 0, "", "Allow auto signatures in this base?"},
        {0, 18, true, 'V', " Private", 'b', OFF(Flags), 0, 3, MBPRIVATE, 0, "", "Is a private only base?"},
        {0, 19, true, '9', " Pvt Reply", 'b', OFF(Flags), 0, 3, MBPRIVREPLY, 0, "", "Allow private posts in public?"},
        {0, 20, true, 'O', " Allow ANSI", 'b', OFF(Flags), 0, 3, MBANSI, 0, "",
         "Allow ANSI content in message posts?"},
        {0, 21, true, 'U', " Anonymous", 'b', OFF(Flags), 0, 3, MBANONYMOUS, 0, "", "From fields are set to Anonymous"},
    };
    return f;
}

const std::vector<TBaseField>& GlobalFields() {
    static const std::vector<TBaseField> f = {
        {1, 6, false, 'P', " Path", 'p', OFF(Path), 80, 16, 0, 0, "", "Message base storage path"},
        {2, 7, false, 'L', " List ACS", 's', OFF(ListACS), 30, 16, 0, 0, "", "Access required to see in base list"},
        {3, 8, false, 'R', " Read ACS", 's', OFF(ReadACS), 30, 16, 0, 0, "", "Access required to read messages"},
        {4, 9, false, 'C', " Post ACS", 's', OFF(PostACS), 30, 16, 0, 0, "", "Access required to post messages"},
        {5, 10, false, 'Y', " Sysop ACS", 's', OFF(SysopACS), 30, 16, 0, 0, "", "Access required for Sysop access"},
        {6, 11, false, 'S', " List EACS", 's', OFF(ListEACS), 30, 16, 0, 0, "",
         "Access required for node to list/sub/unsub"},
        {7, 12, false, 'D', " Net Address", 'a', OFF(NetAddr), 0, 0, 0, 0, "", "Net/EchoMail Address"},
        {8, 13, false, 'I', " Origin", 's', OFF(Origin), 50, 16, 0, 0, "", "Origin line (Blank/Use default)"},
        {9, 14, false, 'H', " Header", 's', OFF(Header), 20, 16, 0, 0, "", "Display file name of msg header"},
        {10, 15, false, 'T', " R Template", 's', OFF(RTemplate), 20, 16, 0, 0, "", "Template for full screen reader"},
        {11, 16, false, 'M', " L Template", 's', OFF(LTemplate), 20, 16, 0, 0, "",
         "Template for lightbar message list"},
        {12, 17, false, 'A', " Base Type", 't', OFF(NetType), 0, 10, 0, 3, Types, "Message base type"},
        {13, 18, false, '7', " Export Add", 'a', 0, 0, 0, 0, 0, "", "Add EchoNode Export"},
        {14, 19, false, '8', " Export Kill", 'a', 0, 0, 0, 0, 0, "", "Remove EchoNode Export"},
        {15, 6, true, 'Q', " Quote Color", 'c', OFF(ColQuote), 0, 0, 0, 0, "", "Color for quoted text"},
        {16, 7, true, 'X', " Text Color", 'c', OFF(ColText), 0, 0, 0, 0, "", "Color for message text"},
        {17, 8, true, 'E', " Tear Color", 'c', OFF(ColTear), 0, 0, 0, 0, "", "Color for tear line"},
        {18, 9, true, 'G', " Origin Color", 'c', OFF(ColOrigin), 0, 0, 0, 0, "", "Color for origin line"},
        {19, 10, true, 'K', " Kludge Color", 'c', OFF(ColKludge), 0, 0, 0, 0, "", "Color for kludge line"},
        {20, 11, true, 'M', " Max Msgs", 'n', OFF(MaxMsgs), 4, 6, 0, 999999, "", "Maximum number of message in base"},
        {21, 12, true, '1', " Max Msg Age", 'n', OFF(MaxAge), 2, 5, 0, 65535, "",
         "Maximum age (days) to keep messages"},
        {22, 13, true, '2', " New Scan", 't', OFF(DefNScan), 0, 6, 0, 2, Scans, "Newscan default for users"},
        {23, 14, true, '3', " QWK Scan", 't', OFF(DefQScan), 0, 6, 0, 2, Scans, "QWKscan default for users"},
        {24, 15, true, '4', " Real Names", 'b', OFF(Flags), 0, 3, MBREALNAMES, 0, "", "Use real names in this base?"},
        {25, 16, true, '5', " Autosigs", 'b', OFF(Flags), 0, 3, MBAUTOSIGS, 0, "", "Allow auto signatures in this base?"},
        {26, 17, true, '6', " Priv Reply", 'b', OFF(Flags), 0, 3, MBPRIVREPLY, 0, "", "Allow private replies?"},
        {27, 18, true, 'V', " Private", 'b', OFF(Flags), 0, 3, MBPRIVATE, 0, "", "Is this a private base?"},
        {28, 19, true, 'N', " Allow ANSI", 'b', OFF(Flags), 0, 3, MBANSI, 0, "", "Enable posting ANSI messages?"},
    };
    return f;
}

#undef OFF

std::string BaseFile(const R& B) { return B.Path.str() + B.FileName.str(); }

std::string SlotText(uint8_t Slot) {
    if (Slot < 1 || Slot > 50) Slot = 1;
    return ADDR2STR(BBSCFG.NetAddress[Slot - 1], true) + " (" + BBSCFG.NetDesc[Slot - 1].str() + ")";
}

int32_t ExportCount(const std::string& Lnk) {
    TBinFile f(Lnk);
    if (!IORESET(f, 4, fmReadDenyNone)) return 0;
    return static_cast<int32_t>(f.FileSize());
}

class TMsgBaseEditor : public TBaseListEditor {
public:
    TMsgBaseEditor() : TBaseListEditor("mbases.dat", sizeof(R), "Message Base Editor", "ID     Message Base Description                 Network") { FirstFree = 1; }

private:
    R& Cur() { return *reinterpret_cast<R*>(Rec.data()); }
    static const R& Of(const char* P) { return *reinterpret_cast<const R*>(P); }

    bool CREATEMISSING() const override { return true; }
    std::string COMMANDS() const override {
        return "I-Insert|D-Delete|C-Copy|M-Move Before|P-Paste|A-Select All|B-Select By Network|"
               "G-Global|S-Sort|R-Reset|U-Unsub By Areafix|";
    }
    std::string LINE(const char* P) const override {
        const R& b = Of(P);
        std::string net = b.NetType == 0 ? "Local" : b.QwkNetID != 0 ? "QwkNet" : NETWORK(b.NetAddr);
        if (b.NetType != 0 && b.QwkNetID == 0 && b.NetAddr <= 1) net = ADDR2STR(BBSCFG.NetAddress[0], true);
        return STRPADR(STRI2S(b.Index), 5, ' ') + "  " + STRPADR(STRSTRIPPIPE(b.Name.str()), 35, ' ') + " " +
               STRPADL(net, 12, ' ');
    }
    static void Defaults(R& b, int32_t Index, bool Email) {
        std::memset(&b, 0, sizeof b);
        b.Index = static_cast<uint16_t>(Index);
        b.Created = static_cast<int32_t>(std::time(nullptr));
        b.FileName = "new";
        b.Path = BBSCFG.MsgsPath.str();
        b.Name = "New Base";
        b.DefNScan = 1;
        b.DefQScan = 1;
        b.MaxMsgs = 500;
        b.MaxAge = 365;
        b.Header = "msghead";
        b.RTemplate = "ansimrd";
        b.LTemplate = "ansimlst";
        b.SysopACS = "s255";
        b.NetAddr = 1;
        b.ColQuote = BBSCFG.ColorQuote;
        b.ColText = BBSCFG.ColorText;
        b.ColTear = BBSCFG.ColorTear;
        b.ColOrigin = BBSCFG.ColorOrigin;
        b.ColKludge = BBSCFG.ColorKludge;
        b.Flags = MBAUTOSIGS;
        if (Email) {
            b.FileName = "email";
            b.Name = "Local BBS E-Mail";
            b.Index = 1;
            b.ListACS = "%";
            b.Flags |= MBPRIVATE;
        }
    }
    void PREPARE() override {
        if (File.COUNT() > 0) return;
        R b;
        Defaults(b, 1, true);
        File.INSERT(0, &b);
    }
    void NEWRECORD(char* P, int32_t Index) override { Defaults(*reinterpret_cast<R*>(P), Index, false); }
    void PASTED(char* P, int32_t Index) override {
        R& b = *reinterpret_cast<R*>(P);
        b.Index = static_cast<uint16_t>(Index);
        b.Created = static_cast<int32_t>(std::time(nullptr));
    }
    void EDIT(int32_t Pos) override {
        R& b = Cur();
        EDITMESSAGEBASE(b);
        if (Pos == 0) {
            b.NetType = 0;
            b.NetAddr = 1;
            b.Origin.clear();
            b.EchoTag.clear();
            b.QwkNetID = 0;
            b.QwkConfID = 0;
            if (!b.ReadACS.empty() || !b.PostACS.empty() || b.SysopACS.empty())
                CFGNOTE("NOTE: Editing e-mail ACS can have adverse effects");
        }
        if (Pos == 0 || b.NetType == 3) b.Flags = (b.Flags & ~MBANONYMOUS) | MBPRIVATE;
    }
    void ERASEDATA(const char* P, bool Full) override { MBASEERASEDATA(BaseFile(Of(P)), Full); }
    void KILLONE(int32_t Pos) override {
        if (!File.READ(Pos, Rec.data()) || !File.REMOVE(Pos)) return;
        if (CFGASK("Delete data: " + STRSTRIPPIPE(Cur().Name.str()))) ERASEDATA(Rec.data(), true);
    }
    void DELETETAGGED() override {
        const std::vector<int32_t> t = TAGGED();
        const std::string n = STRI2S(static_cast<int64_t>(t.size()));
        if (!CFGASK("Delete " + n + " bases?")) return;
        const bool data = CFGASK("Delete data files for " + n + " bases?");
        for (auto it = t.rbegin(); it != t.rend(); ++it) {
            if (!File.READ(*it, Rec.data()) || !File.REMOVE(*it)) continue;
            FILEERASE(BaseFile(Cur()) + ".lnk");
            if (data) ERASEDATA(Rec.data(), true);
        }
    }
    void RESET() override {
        const std::vector<int32_t> t = TAGGED();
        if (t.empty()) {
            const int32_t rec = RECORD();
            if (rec < FirstFree || !CFGASK("Reset msgs in this base?")) return;
            if (File.READ(rec, Rec.data())) ERASEDATA(Rec.data(), false);
            return;
        }
        if (!CFGASK("Reset msgs in " + STRI2S(static_cast<int64_t>(t.size())) + " bases?")) return;
        for (int32_t p : t)
            if (File.READ(p, Rec.data())) ERASEDATA(Rec.data(), false);
        if (CFGASK("Reset echomail duplicate tracking?")) FILEERASE(BBSCFG.DataPath.str() + "echodupes.dat");
    }
    void UNSUBSCRIBE(int32_t Pos) override {
        if (!File.READ(Pos, Rec.data())) return;
        const R b = Cur();
        if (!SENDUNSUBSCRIBE(b.NetAddr, b.EchoTag.str(), "Areafix", "Areafix")) return;
        if (CFGASK("Areafix request sent. Delete base?")) KILLONE(Pos);
    }
    void GLOBALEDIT(const char* Start) override {
        std::vector<char> work(Start, Start + sizeof(R));
        R& w = *reinterpret_cast<R*>(work.data());
        int32_t add = -1, kill = -1;
        const TGlobalLayout layout{6, 5, 75, 21, 26, 64, {8, 45}, {13, 50}, {28, 66}, {13, 14},
                                   "Change this value for all tagged bases?", " settings per base?"};
        std::vector<bool> flags;
        const bool go = RUNGLOBALFORM(
            GlobalFields(), layout, work.data(), flags,
            [&](char k) {
                if (k == 'D') w.NetAddr = CONFIGURATION_ECHOMAILADDRESS(false, w.NetAddr);
                else if (k == '7' || k == '8') {
                    const int32_t n = CONFIGURATION_ECHOMAILNODES(false);
                    RECECHOMAILNODE node{};
                    if (n > 0 && GETNODEBYINDEX(n, node)) (k == '7' ? add : kill) = n;
                }
            },
            [&] {
                WRITEXY(28, 12, CFGTHEMEFORMDATA, STRPADR(NETWORK(w.NetAddr == 0 ? 1 : w.NetAddr), 19, ' '));
                WRITEXY(28, 18, CFGTHEMEFORMDATA, STRPADR(add < 0 ? "None" : NODEADDRESS(add), 12, ' '));
                WRITEXY(28, 19, CFGTHEMEFORMDATA, STRPADR(kill < 0 ? "None" : NODEADDRESS(kill), 8, ' '));
            });
        if (!go) return;
        for (int32_t p : TAGGED()) {
            if (!File.READ(p, Rec.data())) continue;
            COPYBASEFIELDS(GlobalFields(), flags, work.data(), Rec.data());
            File.WRITE(p, Rec.data());
            if (flags[13] && add > 0) ADDEXPORTBYBASE(EXPORTMSGBASE, Rec.data(), add);
            if (flags[14] && kill > 0) REMOVEEXPORTFROMBASE(EXPORTMSGBASE, Rec.data(), kill);
        }
    }
    std::string SORTKEY(char Kind, const char* P) const override {
        if (!P) return "B-Base Name|F-File Name|N-Network|A-Abort|";
        const R& b = Of(P);
        if (Kind == 'B') return STRUPPER(STRSTRIPPIPE(b.Name.str()));
        if (Kind == 'F') return STRUPPER(b.FileName.str());
        return STRI2S(b.NetAddr);
    }
};

}  // namespace

bool MOVEBASEFILES(const std::string& Old, const std::string& New) {
    static const char* const Ext[] = {".lnk", ".scn", ".xlr", ".jhr", ".jlr", ".jdt", ".jdx"};
    std::vector<const char*> moved;
    for (const char* e : Ext) {
        if (!FILEEXIST(Old + e)) continue;
        if (FILEEXIST(New + e) || FILEMOVE(Old + e, New + e) != 0) {
            for (const char* back : moved) FILEMOVE(New + back, Old + back);
            return false;
        }
        moved.push_back(e);
    }
    return true;
}

void EDITMESSAGEBASE(RECMESSAGEBASE& Base) {
    const R before = Base;
    TAnsiMenuBox box;
    TAnsiMenuForm form;
    const std::string header = "ID " + STRI2S(Base.Index);
    SETTHEMEBOX(&box, &form, nullptr, &header, nullptr, -1);
    box.OPEN(1, 3, 79, 22);
    VERTICALLINE(15, 4, 21);
    VERTICALLINE(64, 4, 21);
    char* raw = reinterpret_cast<char*>(&Base);
    TFormBinder b;
    for (const TBaseField& f : FormFields())
        ADDBASEFIELD(form, b, raw, f, f.Right ? 50 : 2, f.Right ? 66 : 17, f.Right ? 14 : 13);
    while (CFGRUNNING()) {
        RECQWKNETWORK net{};
        if (Base.QwkNetID != 0 && !GETQWKNETBYINDEX(Base.QwkNetID, net)) Base.QwkNetID = 0;
        WRITEXY(17, 17, CFGTHEMEFORMDATA, STRPADR(SlotText(Base.NetAddr), 33, ' '));
        WRITEXY(17, 18, CFGTHEMEFORMDATA,
                STRPADR(STRI2S(ExportCount(BaseFile(Base) + ".lnk")) + " node(s)", 33, ' '));
        WRITEXY(17, 20, CFGTHEMEFORMDATA, STRPADR(Base.QwkNetID ? net.NetName.str() : "None", 30, ' '));
        const char k = form.EXECUTE(true);
        b.COMMIT();
        if (k == 27 || !CFGRUNNING()) break;
        if (k == 'D') {
            Base.NetAddr = CONFIGURATION_ECHOMAILADDRESS(false, Base.NetAddr);
        } else if (k == '7') {
            CONFIGURATION_NODEEXPORT(EXPORTMSGBASE, &Base);
        } else if (k == '0') {
            // Escape in the picker keeps the network the base has.
            const int32_t n = CONFIGURATION_QWKNETWORKS(false);
            if (n >= 0) Base.QwkNetID = n;
        }
        b.LOAD();
    }
    box.CLOSE();
    if (!CFGRUNNING()) return;
    std::string news = Base.NewsName.str();
    for (char& c : news)
        if (c == ' ') c = '.';
    Base.NewsName = news;
    if (Base.QwkNetID != 0 && Base.QwkConfID == 0) SHOWMSGBOX(0, "Note: QWK Conf ID not set", false, -1);
    const bool pathChanged = Base.Path.str() != before.Path.str();
    const bool nameChanged = Base.FileName.str() != before.FileName.str() && before.FileName.str() != "new";
    const std::string oldFile = BaseFile(before), newFile = BaseFile(Base);
    if ((pathChanged || nameChanged) && oldFile != newFile && FILEEXIST(oldFile + ".jhr") &&
        SHOWMSGBOX(1, "Path/Filename changed. Rename? ", false, -1)) {
        if (!MOVEBASEFILES(oldFile, newFile)) {
            Base.Path = before.Path.str();
            Base.FileName = before.FileName.str();
            SHOWMSGBOX(0, "Unable to move the base files: Path and File Name kept", false, -1);
        }
    }
}

std::string CONFIGURATION_MESSAGEBASEEDITOR(bool Edit) {
    TMsgBaseEditor e;
    return e.RUN(Edit);
}
