/*
 * Edits the table of message bases: a list screen, a form for one base and a global form for
 * several tagged ones. TMsgBaseEditor hangs the message-base details onto the generic
 * TBaseListEditor, which holds the open table and the current record buffer. Both forms are driven
 * by field tables that map screen rows to byte offsets in the record, so values are read and
 * written straight in that buffer. Record position 0 is reserved for local e-mail, and several
 * rules are enforced again after its form closes. Path and file name together locate the data
 * files on disk, so changing either can move files as well as the record.
 */
#include "config/BBS_CFG_MSGBASE.h"

#include <cstddef>
#include <cstring>
#include <ctime>

#include "config/BBS_CFG_BASELIST.h"
#include "config/BBS_CFG_ECHOMAIL.h"
#include "config/BBS_CFG_QWKNET.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_Strings.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_Schemes.h"

namespace {

using R = RECMESSAGEBASE;
// The record stores a word's position counted from 0, so Forced is 2, matching the upper limit of
// 2 in the scan rows. Reordering these words changes the meaning of records already saved.
constexpr const char* Scans = "No Yes Forced";
// Stored by position like the scan words. LINE and EDIT test the numbers directly: 0 is Local and
// 3 is Netmail, so a new type belongs at the end, together with a higher limit in the field rows.
constexpr const char* Types = "Local Networked Newsgroup Netmail";

// Gives a field's byte position in the record, so one table row can address a member of any type.
// It is undefined again after the two tables.
#define OFF(f) static_cast<uint16_t>(offsetof(R, f))

// The single-base form. The first flag in a row puts it in the right column. The second marks a
// row with no value of its own: its offset is 0 and EDITMESSAGEBASE paints its text and acts on
// its key. The cfBit rows share the offset of Flags and carry their mask where other rows have the
// upper limit. Moving a marked row means changing the matching WRITEXY row as well.
const std::vector<TBaseField>& FormFields() {
    static const std::vector<TBaseField> f = {
        {0, 4, false, false, {"Name", 'N', OFF(Name), cfStr, 30, 60, 0, 0, "", "Message base description"}},
        {0, 5, false, false, {"Base Type", 'A', OFF(NetType), cfChoice, 0, 0, 0, 3, Types, "Message base type"}},
        {0, 6, false, false, {"Newsgroup", 'W', OFF(NewsName), cfStr, 30, 60, 0, 0, "", "Newsgroup name (Blank/Disable)"}},
        {0, 7, false, false, {"QWK Name", 'Q', OFF(QwkName), cfStr, 13, 13, 0, 0, "", "Qwk Short name"}},
        {0, 8, false, false, {"Echo Tag", '8', OFF(EchoTag), cfStr, 30, 40, 0, 0, "", "FTN EchoTag"}},
        {0, 9, false, false, {"File Name", 'F', OFF(FileName), cfStr, 30, 40, 0, 0, "", "Message base storage file name"}},
        {0, 10, false, false, {"Path", 'P', OFF(Path), cfPath, 30, 80, 0, 0, "", "Message base storage path"}},
        {0, 11, false, false, {"List ACS", 'L', OFF(ListACS), cfStr, 30, 30, 0, 0, "", "Access required to see in base list"}},
        {0, 12, false, false, {"Read ACS", 'R', OFF(ReadACS), cfStr, 30, 30, 0, 0, "", "Access required to read messages"}},
        {0, 13, false, false, {"Post ACS", 'C', OFF(PostACS), cfStr, 30, 30, 0, 0, "", "Access required to post messages"}},
        {0, 14, false, false, {"Sysop ACS", 'Y', OFF(SysopACS), cfStr, 30, 30, 0, 0, "", "Access required for Sysop access"}},
        {0, 15, false, false, {"List EACS", '1', OFF(ListEACS), cfStr, 30, 30, 0, 0, "", "Access required for node to list/sub/unsub"}},
        {0, 17, false, true, {"Net Address", 'D', 0, cfStr, 0, 0, 0, 0, "", "Net/EchoMail Address"}},
        {0, 18, false, true, {"Export To", '7', 0, cfStr, 0, 0, 0, 0, "", "Export messages to these nodes"}},
        {0, 19, false, false, {"Origin", 'I', OFF(Origin), cfStr, 30, 50, 0, 0, "", "Origin line (Blank/Use default)"}},
        {0, 20, false, true, {"QWK Network", '0', 0, cfStr, 0, 0, 0, 0, "", "QWK network associated to this base"}},
        {0, 21, false, false, {"QWK Base ID", '!', OFF(QwkConfID), cfNum, 5, 0, 0, 65535, "", "QWK network base ID", 0, false, 2}},
        {0, 4, true, false, {"Quote Color", 'Q', OFF(ColQuote), cfColour, 0, 0, 0, 0, "", "Color for quoted text"}},
        {0, 5, true, false, {"Text Color", 'X', OFF(ColText), cfColour, 0, 0, 0, 0, "", "Color for message text"}},
        {0, 6, true, false, {"Tear Color", 'E', OFF(ColTear), cfColour, 0, 0, 0, 0, "", "Color for tear line"}},
        {0, 7, true, false, {"Origin Color", 'G', OFF(ColOrigin), cfColour, 0, 0, 0, 0, "", "Color for origin line"}},
        {0, 8, true, false, {"Kludge Color", 'K', OFF(ColKludge), cfColour, 0, 0, 0, 0, "", "Color for kludge line"}},
        {0, 9, true, false, {"Max Msgs", 'M', OFF(MaxMsgs), cfNum, 6, 0, 0, 999999, "", "Maximum number of message in base", 0, false, 4}},
        {0, 10, true, false, {"Max Msg Age", '1', OFF(MaxAge), cfNum, 5, 0, 0, 65535, "", "Maximum age (days) to keep messages", 0, false, 2}},
        {0, 11, true, false, {"New Scan", '2', OFF(DefNScan), cfChoice, 0, 0, 0, 2, Scans, "Newscan default for users"}},
        {0, 12, true, false, {"QWK Scan", '3', OFF(DefQScan), cfChoice, 0, 0, 0, 2, Scans, "QWKscan default for users"}},
        {0, 13, true, false, {"Header", 'H', OFF(Header), cfStr, 9, 20, 0, 0, "", "Display file name of msg header"}},
        {0, 14, true, false, {"R Template", 'T', OFF(RTemplate), cfStr, 12, 20, 0, 0, "", "Template for full screen reader"}},
        {0, 15, true, false, {"L Template", 'M', OFF(LTemplate), cfStr, 12, 20, 0, 0, "", "Template for lightbar message list"}},
        {0, 16, true, false, {"Real Names", '4', OFF(Flags), cfBit, 0, 0, 0, MBREALNAMES, "", "Use real names in this base?"}},
        {0, 17, true, false, {"Autosigs", '5', OFF(Flags), cfBit, 0, 0, 0, MBAUTOSIGS, "", "Allow auto signatures in this base?"}},
        {0, 18, true, false, {"Private", 'V', OFF(Flags), cfBit, 0, 0, 0, MBPRIVATE, "", "Is a private only base?"}},
        {0, 19, true, false, {"Pvt Reply", '9', OFF(Flags), cfBit, 0, 0, 0, MBPRIVREPLY, "", "Allow private posts in public?"}},
        {0, 20, true, false, {"Allow ANSI", 'O', OFF(Flags), cfBit, 0, 0, 0, MBANSI, "", "Allow ANSI content in message posts?"}},
        {0, 21, true, false, {"Anonymous", 'U', OFF(Flags), cfBit, 0, 0, 0, MBANONYMOUS, "", "From fields are set to Anonymous"}},
    };
    // The table is built once, on the first call, and later calls return the same one.
    return f;
}

// The form for tagged bases. It leaves out what tells one base from another, such as name, file
// name, echo tag and QWK settings, since copying those across bases would make them collide. Rows
// are numbered from 1, and GLOBALEDIT refers to some of them by that number.
const std::vector<TBaseField>& GlobalFields() {
    static const std::vector<TBaseField> f = {
        {1, 6, false, false, {"Path", 'P', OFF(Path), cfPath, 16, 80, 0, 0, "", "Message base storage path"}},
        {2, 7, false, false, {"List ACS", 'L', OFF(ListACS), cfStr, 16, 30, 0, 0, "", "Access required to see in base list"}},
        {3, 8, false, false, {"Read ACS", 'R', OFF(ReadACS), cfStr, 16, 30, 0, 0, "", "Access required to read messages"}},
        {4, 9, false, false, {"Post ACS", 'C', OFF(PostACS), cfStr, 16, 30, 0, 0, "", "Access required to post messages"}},
        {5, 10, false, false, {"Sysop ACS", 'Y', OFF(SysopACS), cfStr, 16, 30, 0, 0, "", "Access required for Sysop access"}},
        {6, 11, false, false, {"List EACS", 'S', OFF(ListEACS), cfStr, 16, 30, 0, 0, "", "Access required for node to list/sub/unsub"}},
        {7, 12, false, true, {"Net Address", 'D', 0, cfStr, 0, 0, 0, 0, "", "Net/EchoMail Address"}},
        {8, 13, false, false, {"Origin", 'I', OFF(Origin), cfStr, 16, 50, 0, 0, "", "Origin line (Blank/Use default)"}},
        {9, 14, false, false, {"Header", 'H', OFF(Header), cfStr, 16, 20, 0, 0, "", "Display file name of msg header"}},
        {10, 15, false, false, {"R Template", 'T', OFF(RTemplate), cfStr, 16, 20, 0, 0, "", "Template for full screen reader"}},
        {11, 16, false, false, {"L Template", 'M', OFF(LTemplate), cfStr, 16, 20, 0, 0, "", "Template for lightbar message list"}},
        {12, 17, false, false, {"Base Type", 'A', OFF(NetType), cfChoice, 0, 0, 0, 3, Types, "Message base type"}},
        {13, 18, false, true, {"Export Add", '7', 0, cfStr, 0, 0, 0, 0, "", "Add EchoNode Export"}},
        {14, 19, false, true, {"Export Kill", '8', 0, cfStr, 0, 0, 0, 0, "", "Remove EchoNode Export"}},
        {15, 6, true, false, {"Quote Color", 'Q', OFF(ColQuote), cfColour, 0, 0, 0, 0, "", "Color for quoted text"}},
        {16, 7, true, false, {"Text Color", 'X', OFF(ColText), cfColour, 0, 0, 0, 0, "", "Color for message text"}},
        {17, 8, true, false, {"Tear Color", 'E', OFF(ColTear), cfColour, 0, 0, 0, 0, "", "Color for tear line"}},
        {18, 9, true, false, {"Origin Color", 'G', OFF(ColOrigin), cfColour, 0, 0, 0, 0, "", "Color for origin line"}},
        {19, 10, true, false, {"Kludge Color", 'K', OFF(ColKludge), cfColour, 0, 0, 0, 0, "", "Color for kludge line"}},
        {20, 11, true, false, {"Max Msgs", 'M', OFF(MaxMsgs), cfNum, 6, 0, 0, 999999, "", "Maximum number of message in base", 0, false, 4}},
        {21, 12, true, false, {"Max Msg Age", '1', OFF(MaxAge), cfNum, 5, 0, 0, 65535, "", "Maximum age (days) to keep messages", 0, false, 2}},
        {22, 13, true, false, {"New Scan", '2', OFF(DefNScan), cfChoice, 0, 0, 0, 2, Scans, "Newscan default for users"}},
        {23, 14, true, false, {"QWK Scan", '3', OFF(DefQScan), cfChoice, 0, 0, 0, 2, Scans, "QWKscan default for users"}},
        {24, 15, true, false, {"Real Names", '4', OFF(Flags), cfBit, 0, 0, 0, MBREALNAMES, "", "Use real names in this base?"}},
        {25, 16, true, false, {"Autosigs", '5', OFF(Flags), cfBit, 0, 0, 0, MBAUTOSIGS, "", "Allow auto signatures in this base?"}},
        {26, 17, true, false, {"Priv Reply", '6', OFF(Flags), cfBit, 0, 0, 0, MBPRIVREPLY, "", "Allow private replies?"}},
        {27, 18, true, false, {"Private", 'V', OFF(Flags), cfBit, 0, 0, 0, MBPRIVATE, "", "Is this a private base?"}},
        {28, 19, true, false, {"Allow ANSI", 'N', OFF(Flags), cfBit, 0, 0, 0, MBANSI, "", "Enable posting ANSI messages?"}},
    };
    return f;
}

#undef OFF

// Joins the parts without adding a separator, so Path must already end in one: "msgs/" and
// "general" give "msgs/general". The result has no extension; callers append ".lnk", ".jhr" and so
// on.
std::string BaseFile(const R& B) { return B.Path.str() + B.FileName.str(); }

// Slots count from 1 while the address array counts from 0, so slot 3 reads element 2.
std::string SlotText(uint8_t Slot) {
    // A slot outside 1 to 50 falls back to the first address, which keeps the index below inside
    // the array for a record holding 0 or, say, 200.
    if (Slot < 1 || Slot > 50) Slot = 1;
    return ADDR2STR(BBSCFG.NetAddress[Slot - 1], true) + " (" + BBSCFG.NetDesc[Slot - 1].str() + ")";
}

// The export list is a file of 4-byte entries opened with that record size, so its size is the
// node count: 12 bytes mean 3 nodes. A list that cannot be opened, as for a base that never
// exported, counts as 0.
int32_t ExportCount(const std::string& Lnk) {
    TBinFile f(Lnk);
    if (!IORESET(f, 4, fmReadDenyNone)) return 0;
    return static_cast<int32_t>(f.FileSize());
}

// The generic editor runs the list and calls these overrides for whatever depends on the record
// type. Rec holds the record being worked on, and File is the table on disk.
class TMsgBaseEditor : public TBaseListEditor {
public:
    // FirstFree is 1 because position 0 belongs to the e-mail base that PREPARE creates.
    TMsgBaseEditor() : TBaseListEditor("mbases.dat", sizeof(R), "Message Base Editor", "ID     Message Base Description                 Network") { FirstFree = 1; }

private:
    // A view into Rec, not a copy: changes through it land in the buffer, and the next read into
    // Rec replaces what it shows.
    R& Cur() { return *reinterpret_cast<R*>(Rec.data()); }
    static const R& Of(const char* P) { return *reinterpret_cast<const R*>(P); }

    bool CREATEMISSING() const override { return true; }
    std::string COMMANDS() const override {
        return "I-Insert|D-Delete|C-Copy|M-Move Before|P-Paste|A-Select All|B-Select By Network|"
               "G-Global|S-Sort|R-Reset|U-Unsub By Areafix|";
    }
    std::string LINE(const char* P) const override {
        const R& b = Of(P);
        // A local base shows no address even if one is stored, and a QWK network takes precedence
        // over the FTN address.
        std::string net = b.NetType == 0 ? "Local" : b.QwkNetID != 0 ? "QwkNet" : NETWORK(b.NetAddr);
        // Slots 0 and 1 both stand for the first address, which is written out here instead of
        // going through NETWORK.
        if (b.NetType != 0 && b.QwkNetID == 0 && b.NetAddr <= 1) net = ADDR2STR(BBSCFG.NetAddress[0], true);
        // Colour codes are stripped before padding; otherwise their characters would count towards
        // the 35 and push the network column out of line.
        return STRPADR(STRI2S(b.Index), 5, ' ') + "  " + STRPADR(STRSTRIPPIPE(b.Name.str()), 35, ' ') + " " +
               STRPADL(net, 12, ' ');
    }
    // Fills the whole record, so nothing from its previous contents survives. The file name "new"
    // is also what EDITMESSAGEBASE looks for to recognise a base that has not been named yet.
    static void Defaults(R& b, int32_t Index, bool Email) {
        b = NEWMESSAGEBASE(BBSCFG, static_cast<uint16_t>(Index), "New Base", "new");
        if (Email) {
            b.FileName = "email";
            b.Name = "Local BBS E-Mail";
            b.Index = 1;
            b.ListACS = "%";
            b.Flags |= MBPRIVATE;
        }
    }
    // An empty table gets the e-mail base before anything else, so position 0 holds it. A table
    // with records is left untouched.
    void PREPARE() override {
        if (File.COUNT() > 0) return;
        R b;
        Defaults(b, 1, true);
        File.INSERT(0, &b);
    }
    void NEWRECORD(char* P, int32_t Index) override { Defaults(*reinterpret_cast<R*>(P), Index, false); }
    // A pasted record gets its own index and creation time; the remaining fields keep their copied
    // values.
    void PASTED(char* P, int32_t Index) override {
        R& b = *reinterpret_cast<R*>(P);
        b.Index = static_cast<uint16_t>(Index);
        b.Created = static_cast<int32_t>(std::time(nullptr));
    }
    void EDIT(int32_t Pos) override {
        R& b = Cur();
        EDITMESSAGEBASE(b);
        // Runs after the form, so whatever the sysop entered for the network fields of the e-mail
        // base is overridden: it stays local, on the first address, with no echo tag, origin or
        // QWK link.
        if (Pos == 0) {
            b.NetType = 0;
            b.NetAddr = 1;
            b.Origin.clear();
            b.EchoTag.clear();
            b.QwkNetID = 0;
            b.QwkConfID = 0;
            // The note depends on the values the form leaves behind, not on whether they changed,
            // and it alters nothing.
            if (!b.ReadACS.empty() || !b.PostACS.empty() || b.SysopACS.empty())
                CFGNOTE("NOTE: Editing e-mail ACS can have adverse effects");
        }
        // E-mail and netmail are forced private and never anonymous, whatever the form's switches
        // say. The position test is needed because the e-mail base has just been set to type 0,
        // which the netmail test would miss.
        if (Pos == 0 || b.NetType == 3) b.Flags = (b.Flags & ~MBANONYMOUS) | MBPRIVATE;
    }
    void ERASEDATA(const char* P, bool Full) override { MBASEERASEDATA(BaseFile(Of(P)), Full); }
    void KILLONE(int32_t Pos) override {
        // The record is read first because its name and file path are needed once it is gone from
        // the table. If the read or the removal fails, no data file is touched.
        if (!File.READ(Pos, Rec.data()) || !File.REMOVE(Pos)) return;
        // By now the record is already removed; answering no only keeps the data files.
        if (CFGASK("Delete data: " + STRSTRIPPIPE(Cur().Name.str()))) ERASEDATA(Rec.data(), true);
    }
    // Its export list goes with the base even when the data files stay.
    void REMOVED(const char* P) override { FILEERASE(BaseFile(Of(P)) + ".lnk"); }
    void RESET() override {
        // The second question comes up only when the reset reports success. The duplicate file is
        // a single one in the data folder, so erasing it affects tracking for every echomail base,
        // not just those reset.
        if (RESETBASES("Reset msgs in this base?", "Reset msgs in ") && CFGASK("Reset echomail duplicate tracking?"))
            FILEERASE(BBSCFG.DataPath.str() + "echodupes.dat");
    }
    void UNSUBSCRIBE(int32_t Pos) override {
        if (!File.READ(Pos, Rec.data())) return;
        // A copy, because Cur points into Rec and a later read into that buffer would change the
        // address and tag.
        const R b = Cur();
        UNSUBSCRIBEBASE(Pos, b.NetAddr, b.EchoTag.str(), "Areafix");
    }
    // Hands the tagged bases to the shared global form, with the parts only message bases have:
    // the address and export keys and a painter for their values.
    void GLOBALEDIT(const char* Start) override {
        const TGlobalLayout layout{6, 5, 75, 21, 26, 64, {8, 45}, {13, 50}, {28, 66}, {13, 14},
                                   "Change this value for all tagged bases?", " settings per base?"};
        // The letters are the keys of Net Address, Export Add and Export Kill, and 13 and 14 are
        // the numbers of the two export rows in GlobalFields. Renumbering or rekeying those rows
        // has to be repeated here.
        RUNGLOBALEDIT(Start, GlobalFields(), layout, {'D', '7', '8', 13, 14, EXPORTMSGBASE, static_cast<uint16_t>(offsetof(R, NetAddr))},
                      [](uint8_t slot, int32_t add, int32_t kill) {
                          // Screen rows 12, 18 and 19 are those of the three valueless fields in
                          // GlobalFields. Slot 0 is shown as the first address, and a negative
                          // node means none is picked. Padding wipes the tail of a longer earlier
                          // text.
                          WRITEXY(28, 12, CFGTHEMEFORMDATA, STRPADR(NETWORK(slot == 0 ? 1 : slot), 19, ' '));
                          WRITEXY(28, 18, CFGTHEMEFORMDATA, STRPADR(add < 0 ? "None" : NODEADDRESS(add), 12, ' '));
                          WRITEXY(28, 19, CFGTHEMEFORMDATA, STRPADR(kill < 0 ? "None" : NODEADDRESS(kill), 8, ' '));
                      });
    }
    std::string SORTKEY(char Kind, const char* P) const override {
        // A null record asks for the menu of sort kinds instead of a key; its letters come back as
        // Kind.
        if (!P) return "B-Base Name|F-File Name|N-Network|A-Abort|";
        const R& b = Of(P);
        // Upper case makes the order ignore case, and stripping colour codes keeps them from
        // deciding it.
        if (Kind == 'B') return STRUPPER(STRSTRIPPIPE(b.Name.str()));
        if (Kind == 'F') return STRUPPER(b.FileName.str());
        return STRI2S(b.NetAddr);
    }
};

}  // namespace

// Moves a base's files as a set, returning true when all that exist were moved, or when there were
// none. Old and New are paths without extension and must differ: with equal names the first
// existing file would be taken for an occupied target.
bool MOVEBASEFILES(const std::string& Old, const std::string& New) {
    static const char* const Ext[] = {".lnk", ".scn", ".xlr", ".jhr", ".jlr", ".jdt", ".jdx"};
    std::vector<const char*> moved;
    for (const char* e : Ext) {
        // Not every base has all of these files, so a missing one is skipped rather than treated
        // as a failure.
        if (!FILEEXIST(Old + e)) continue;
        // An existing target is never overwritten. If ".lnk" and ".scn" have moved and ".jhr" then
        // fails, those two are moved back and the caller is told that nothing changed place.
        if (FILEEXIST(New + e) || FILEMOVE(Old + e, New + e) != 0) {
            for (const char* back : moved) FILEMOVE(New + back, Old + back);
            return false;
        }
        moved.push_back(e);
    }
    return true;
}

// Edits Base in place, with no cancel: Escape closes the form and keeps what was entered. Saving
// the record is left to the caller.
void EDITMESSAGEBASE(RECMESSAGEBASE& Base) {
    const TCfgHelpRow help;
    // Kept to detect a changed path or name afterwards, and to restore both if the files cannot be
    // moved.
    const R before = Base;
    TAnsiMenuBox box;
    TAnsiMenuForm form;
    const std::string header = "ID " + STRI2S(Base.Index);
    SETTHEMEBOX(&box, &form, nullptr, &header, nullptr, -1);
    box.OPEN(1, 3, 79, 22);
    VERTICALLINE(15, 4, 21);
    VERTICALLINE(64, 4, 21);
    char* raw = reinterpret_cast<char*>(&Base);
    TCfgValues values(raw);
    for (const TBaseField& f : FormFields()) ADDBASEFIELD(form, values, f, f.Right ? 50 : 2, f.Right ? 66 : 17, f.Right ? 14 : 13);
    while (CFGRUNNING()) {
        RECQWKNETWORK net{};
        // A link to a QWK network that no longer exists is dropped, so the form shows None instead
        // of a dead entry. The check is repeated on each pass because the picker can change the
        // network.
        if (Base.QwkNetID != 0 && !GETQWKNETBYINDEX(Base.QwkNetID, net)) Base.QwkNetID = 0;
        // These three rows have no form value behind them, so they are repainted on each pass to
        // show what the pickers changed.
        WRITEXY(17, 17, CFGTHEMEFORMDATA, STRPADR(SlotText(Base.NetAddr), 33, ' '));
        WRITEXY(17, 18, CFGTHEMEFORMDATA,
                STRPADR(STRI2S(ExportCount(BaseFile(Base) + ".lnk")) + " node(s)", 33, ' '));
        WRITEXY(17, 20, CFGTHEMEFORMDATA, STRPADR(Base.QwkNetID ? net.NetName.str() : "None", 30, ' '));
        const char k = form.EXECUTE(true);
        // Must come before the exit test, or the edits made just before Escape would be lost. It
        // also brings Base up to date before a picker reads it.
        values.STORE();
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
    }
    box.CLOSE();
    // When the session is ending, no more questions are asked and no files are moved; the values
    // stored so far stay in Base.
    if (!CFGRUNNING()) return;
    std::string news = Base.NewsName.str();
    // Newsgroup names use dots between their parts, so "comp lang c" becomes "comp.lang.c".
    for (char& c : news)
        if (c == ' ') c = '.';
    Base.NewsName = news;
    if (Base.QwkNetID != 0 && Base.QwkConfID == 0) SHOWMSGBOX(0, "Note: QWK Conf ID not set", false, -1);
    const bool pathChanged = Base.Path.str() != before.Path.str();
    // Replacing the default name "new" does not count as a rename by itself, so naming a fresh
    // base does not offer to move files. A changed path still counts.
    const bool nameChanged = Base.FileName.str() != before.FileName.str() && before.FileName.str() != "new";
    const std::string oldFile = BaseFile(before), newFile = BaseFile(Base);
    // The old ".jhr" file decides whether there is message data to move; without it nothing is
    // asked. Comparing the joined names as well avoids a move onto itself when path and name
    // change but add up to the same file.
    if ((pathChanged || nameChanged) && oldFile != newFile && FILEEXIST(oldFile + ".jhr") &&
        SHOWMSGBOX(1, "Path/Filename changed. Rename? ", false, -1)) {
        if (!MOVEBASEFILES(oldFile, newFile)) {
            // MOVEBASEFILES puts files back on failure, so the record returns to the old location
            // too. Other edits are kept.
            Base.Path = before.Path.str();
            Base.FileName = before.FileName.str();
            SHOWMSGBOX(0, "Unable to move the base files: Path and File Name kept", false, -1);
        }
    }
}

std::string CONFIGURATION_MESSAGEBASEEDITOR(bool Edit) {
    // The editor lives for this one call, so no record buffer or tags carry over to the next.
    TMsgBaseEditor e;
    return e.RUN(Edit);
}
