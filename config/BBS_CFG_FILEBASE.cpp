/*
 * Edits the file bases of fbases.dat, one at a time in a form or several at once through the
 * global edit. TFileBaseEditor supplies what is particular to file bases (row text, defaults for a
 * new record, data files to erase, sort keys), and TBaseListEditor calls these overrides while RUN
 * is active. The overrides share the record buffer Rec: those that read a record replace what
 * Cur() refers to. Two tables describe the form items, and entries without a record field of their
 * own are drawn and handled by separate code. NetAddr, counted from 1, links a base to its network
 * address.
 */
#include "config/BBS_CFG_FILEBASE.h"

#include <cstddef>
#include <cstring>
#include <ctime>

#include "config/BBS_CFG_BASELIST.h"
#include "config/BBS_CFG_ECHOMAIL.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_Strings.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_Schemes.h"

namespace {

using R = RECFILEBASE;
// Takes offsets from the record type itself, so the tables follow a change in its layout.
#define OFF(f) static_cast<uint16_t>(offsetof(R, f))

// Net Address and Export To carry offset 0 because they bind no field. EDITFILEBASE writes their
// text at rows 10 and 11 and acts on their keys '1' and '2', so moving or rekeying either entry
// means changing that function too. The entries on Flags share one field and differ only in their
// mask.
const std::vector<TBaseField>& FormFields() {
    static const std::vector<TBaseField> f = {
        {0, 7, false, false, {"Base Name", 'N', OFF(Name), cfStr, 40, 60, 0, 0, "", "File base name"}},
        {0, 8, false, false, {"FTP Name", 'F', OFF(FtpName), cfStr, 50, 60, 0, 0, "", "Base name in FTP directory list"}},
        {0, 9, false, false, {"Echo Tag", 'E', OFF(EchoTag), cfStr, 25, 40, 0, 0, "", "FileEcho Tag"}},
        {0, 10, false, true, {"Net Address", '1', 0, cfStr, 0, 0, 0, 0, "", "File Echo Network Address"}},
        {0, 11, false, true, {"Export To", '2', 0, cfStr, 0, 0, 0, 0, "", "Export files to these nodes"}},
        {0, 12, false, false, {"List ACS", 'L', OFF(ListACS), cfStr, 25, 30, 0, 0, "", "ACS to list files"}},
        {0, 13, false, false, {"Upload ACS", 'U', OFF(ULACS), cfStr, 25, 30, 0, 0, "", "ACS to upload files"}},
        {0, 14, false, false, {"Download ACS", 'D', OFF(DLACS), cfStr, 25, 30, 0, 0, "", "ACS to download files"}},
        {0, 15, false, false, {"Hatch ACS", 'H', OFF(HatchACS), cfStr, 25, 30, 0, 0, "", "ACS to hatch echomail files"}},
        {0, 16, false, false, {"FTP ACS", 'P', OFF(FtpACS), cfStr, 25, 30, 0, 0, "", "ACS to access via FTP"}},
        {0, 17, false, false, {"Sysop ACS", 'S', OFF(SysopACS), cfStr, 25, 30, 0, 0, "", "ACS for Sysop access"}},
        {0, 18, false, false, {"List EACS", '\x01', OFF(ListEACS), cfStr, 25, 30, 0, 0, "", "EACS to sub/unsub from base"}},
        {0, 19, false, false, {"Data File", 'A', OFF(FileName), cfStr, 25, 40, 0, 0, "", "Data file name"}},
        // The record holds 80 characters of path.
        {0, 20, false, false, {"File Path", 'I', OFF(Path), cfPath, 50, 80, 0, 0, "", "Directory where files are stored"}},
        {0, 10, true, false, {"Display File", 'D', OFF(DispFile), cfStr, 11, 20, 0, 0, "", "Display file shown before listing"}},
        {0, 11, true, false, {"Template", 'T', OFF(Template), cfStr, 11, 20, 0, 0, "", "Lightbar list template"}},
        {0, 12, true, false, {"Def. Scan", '.', OFF(DefScan), cfChoice, 0, 0, 0, 2, "No Yes Always", "Default scan setting"}},
        {0, 13, true, false, {"Free Files", 'R', OFF(Flags), cfBit, 0, 0, 0, FBFREEFILES, "", "Files are free (limits/ratios ignored)"}},
        {0, 14, true, false, {"Slow Media", 'M', OFF(Flags), cfBit, 0, 0, 0, FBSLOWMEDIA, "", "Files stored on slow media device?"}},
        {0, 15, true, false, {"Uploader", 'O', OFF(Flags), cfBit, 0, 0, 0, FBSHOWUPLOADER, "", "Show upload in listing"}},
        {0, 16, true, false, {"FileEcho Hub", 'C', OFF(Flags), cfBit, 0, 0, 0, FBECHOHUB, "", "Hub mode? (Do not allow pass-through files)"}},
        {0, 17, true, false, {"Anonymous FTP", 'Y', OFF(Flags), cfBit, 0, 0, 0, FBANONFTP, "", "Accessible by anonymous FTP"}},
    };
    return f;
}

// The leading numbers identify the entries. GLOBALEDIT repeats 11 and 12 for the two export
// entries, the keys 'A', '1' and '2', and the rows 7, 17 and 18 where it draws their values;
// renumbering or moving an entry here must be matched there.
const std::vector<TBaseField>& GlobalFields() {
    static const std::vector<TBaseField> f = {
        {1, 7, false, true, {"Net Address", 'A', 0, cfStr, 0, 0, 0, 0, "", "File Echo Network Address"}},
        {2, 8, false, false, {"List ACS", 'L', OFF(ListACS), cfStr, 16, 30, 0, 0, "", "Access to see in base list"}},
        {3, 9, false, false, {"Upload ACS", 'U', OFF(ULACS), cfStr, 16, 30, 0, 0, "", "Access to upload"}},
        {4, 10, false, false, {"Download ACS", 'D', OFF(DLACS), cfStr, 16, 30, 0, 0, "", "Access to download"}},
        {5, 11, false, false, {"Hatch ACS", 'H', OFF(HatchACS), cfStr, 16, 30, 0, 0, "", "Access to hatch files"}},
        {6, 12, false, false, {"FTP ACS", 'F', OFF(FtpACS), cfStr, 16, 30, 0, 0, "", "Access to FTP"}},
        {7, 13, false, false, {"SysOp ACS", 'O', OFF(SysopACS), cfStr, 16, 30, 0, 0, "", "Access to Sysop functions"}},
        {8, 14, false, false, {"List EACS", 'I', OFF(ListEACS), cfStr, 16, 30, 0, 0, "", "Access for echomail nodes to see/sub"}},
        {9, 15, false, false, {"Display File", 'P', OFF(DispFile), cfStr, 16, 20, 0, 0, "", "Display file shown before listing"}},
        {10, 16, false, false, {"Template", 'T', OFF(Template), cfStr, 16, 20, 0, 0, "", "Lightbar list template"}},
        {11, 17, false, true, {"Export Add", '1', 0, cfStr, 0, 0, 0, 0, "", "Add EchoNode Export"}},
        {12, 18, false, true, {"Export Kill", '2', 0, cfStr, 0, 0, 0, 0, "", "Remove EchoNode Export"}},
        {13, 7, true, false, {"New Scan", 'N', OFF(DefScan), cfChoice, 0, 0, 0, 2, "No Yes Forced", "Newscan default for users"}},
        {14, 8, true, false, {"Free Files", 'R', OFF(Flags), cfBit, 0, 0, 0, FBFREEFILES, "", "Downloads are free?"}},
        {15, 9, true, false, {"Slow Media", 'S', OFF(Flags), cfBit, 0, 0, 0, FBSLOWMEDIA, "", "Slow media"}},
        {16, 10, true, false, {"Uploader", 'E', OFF(Flags), cfBit, 0, 0, 0, FBSHOWUPLOADER, "", "Show uploader"}},
        {17, 11, true, false, {"FileEcho Hub", 'B', OFF(Flags), cfBit, 0, 0, 0, FBECHOHUB, "", "Hub (do not allow pass-through files)"}},
        {18, 12, true, false, {"Anon FTP", '3', OFF(Flags), cfBit, 0, 0, 0, FBANONFTP, "", "Allow anonymous FTP"}},
    };
    return f;
}

#undef OFF

// The common stem of a base's data files; callers append the extension. No separator is put in
// between, so DataPath has to end with one.
std::string DataFile(const R& B) { return BBSCFG.DataPath.str() + B.FileName.str(); }

class TFileBaseEditor : public TBaseListEditor {
public:
    TFileBaseEditor() : TBaseListEditor("fbases.dat", sizeof(R), "File Base Editor", "ID     File    Base Description                 Network") {}

private:
    // A view into Rec, not a copy: the next read into Rec changes what the reference shows.
    R& Cur() { return *reinterpret_cast<R*>(Rec.data()); }
    static const R& Of(const char* P) { return *reinterpret_cast<const R*>(P); }

    bool CREATEMISSING() const override { return false; }
    std::string COMMANDS() const override {
        return "I-Insert|D-Delete|C-Copy|M-Move Before|P-Paste|A-Select All|B-Select By Network|"
               "G-Global|R-Reset|S-Sort|U-Unsub By FileFix|";
    }
    std::string LINE(const char* P) const override {
        const R& b = Of(P);
        // Pipe codes are stripped before padding, so the 35 columns are counted on the stripped
        // text and the network column stays in line.
        return STRPADR(STRI2S(b.Index), 5, ' ') + "  " + STRPADR(STRSTRIPPIPE(b.Name.str()), 35, ' ') + " " +
               STRPADL(NETWORK(b.NetAddr), 12, ' ');
    }
    void NEWRECORD(char* P, int32_t Index) override {
        R& b = *reinterpret_cast<R*>(P);
        // Whatever is not set below stays zero, which leaves the other ACS fields empty and the
        // echo tag blank.
        std::memset(&b, 0, sizeof b);
        b.FileName = "new";
        b.Path = BBSCFG.SystemPath.str() + "files/new/";
        b.Name = "New File Base";
        b.FtpName = b.Name.str();
        // Counted from 0 in the choices "No Yes Always", so 1 is Yes.
        b.DefScan = 1;
        b.SysopACS = "s255";
        b.Template = "ansiflst";
        b.Flags = FBSHOWUPLOADER;
        b.Created = static_cast<int32_t>(std::time(nullptr));
        b.NetAddr = 1;
        b.Index = static_cast<uint16_t>(Index);
    }
    // Gives the copy its own index and creation time. Everything else, FileName and Path included,
    // stays as copied.
    void PASTED(char* P, int32_t Index) override {
        R& b = *reinterpret_cast<R*>(P);
        b.Index = static_cast<uint16_t>(Index);
        b.Created = static_cast<int32_t>(std::time(nullptr));
    }
    void EDIT(int32_t) override { EDITFILEBASE(Cur()); }
    // Without Full, only the listing files go, while .lnk and .scn stay. The .lnk file is the one
    // EDITFILEBASE counts export nodes from, so those links outlive a partial erase. The files
    // stored under the base's Path are not touched.
    void ERASEDATA(const char* P, bool Full) override {
        const std::string f = DataFile(Of(P));
        for (const char* e : {".dir", ".des", ".dfx"}) FILEERASE(f + e);
        if (Full)
            for (const char* e : {".lnk", ".scn"}) FILEERASE(f + e);
    }
    void KILLONE(int32_t Pos) override {
        // The record is read before it is removed because the question and ERASEDATA still need
        // its FileName from Rec. If either call fails, nothing is asked or erased. Answering no
        // keeps the data files, but the record is already gone by then.
        if (!File.READ(Pos, Rec.data()) || !File.REMOVE(Pos)) return;
        if (CFGASK("Delete data files \"" + Cur().FileName.str() + "\"?")) ERASEDATA(Rec.data(), true);
    }
    void RESET() override { RESETBASES("Reset file listings for this base?", "Reset file listings in "); }
    void UNSUBSCRIBE(int32_t Pos) override {
        if (!File.READ(Pos, Rec.data())) return;
        // A copy, so reuse of Rec during the call cannot change the values passed on.
        const R b = Cur();
        UNSUBSCRIBEBASE(Pos, b.NetAddr, b.EchoTag.str(), "Filefix");
    }
    void GLOBALEDIT(const char* Start) override {
        const TGlobalLayout layout{3, 5, 76, 21, 22, 64, {4, 45}, {9, 50}, {24, 66}, {13, 14},
                                   "Change this value for all tagged bases?", " settings per base?"};
        // The keys and the numbers 11 and 12 name the Net Address, Export Add and Export Kill
        // entries of GlobalFields. The callback draws their values, since those entries have no
        // bound field to show.
        RUNGLOBALEDIT(Start, GlobalFields(), layout, {'A', '1', '2', 11, 12, EXPORTFILEBASE, static_cast<uint16_t>(offsetof(R, NetAddr))},
                      [](uint8_t slot, int32_t add, int32_t kill) {
                          WRITEXY(24, 7, CFGTHEMEFORMDATA, STRPADR(NETWORK(slot), 19, ' '));
                          // A negative number means no node was chosen; 0 is already a valid
                          // choice and is looked up.
                          WRITEXY(24, 17, CFGTHEMEFORMDATA, STRPADR(add < 0 ? "None" : NODEADDRESS(add), 19, ' '));
                          WRITEXY(24, 18, CFGTHEMEFORMDATA, STRPADR(kill < 0 ? "None" : NODEADDRESS(kill), 19, ' '));
                      });
    }
    std::string SORTKEY(char Kind, const char* P) const override {
        // A null record asks for the menu of sort kinds instead of a key.
        if (!P) return "B-Base Name|F-File Name|N-Network|A-Abort|";
        const R& b = Of(P);
        if (Kind == 'B') return STRUPPER(STRSTRIPPIPE(b.Name.str()));
        if (Kind == 'F') return STRUPPER(b.FileName.str());
        // Any kind other than 'B' or 'F' ends up here, so Abort has to be dealt with before a key
        // is requested.
        return STRI2S(b.NetAddr);
    }
};

}  // namespace

// Works directly on the caller's record and leaves writing it to the file to the caller. Each pass
// of the loop redraws the network and node count, runs the form and stores its values; keys '1'
// and '2' open a picker and come round again.
void EDITFILEBASE(RECFILEBASE& Base) {
    const TCfgHelpRow help;
    TAnsiMenuBox box;
    TAnsiMenuForm form;
    const std::string header = "ID " + STRI2S(Base.Index);
    SETTHEMEBOX(&box, &form, nullptr, &header, nullptr, -1);
    box.OPEN(3, 5, 76, 21);
    VERTICALLINE(19, 7, 20);
    VERTICALLINE(62, 10, 17);
    char* raw = reinterpret_cast<char*>(&Base);
    TCfgValues values(raw);
    for (const TBaseField& f : FormFields()) ADDBASEFIELD(form, values, f, f.Right ? 47 : 5, f.Right ? 64 : 21, f.Right ? 15 : 14);
    while (CFGRUNNING()) {
        // Network numbers start at 1, so an unset 0 is changed in the record itself. A number
        // above 50 is only displayed as network 1: 51 shows NetAddress[0], but the record keeps
        // 51.
        if (Base.NetAddr == 0) Base.NetAddr = 1;
        const uint8_t s = Base.NetAddr <= 50 ? Base.NetAddr : 1;
        WRITEXY(21, 10, CFGTHEMEFORMDATA,
                STRPADR(ADDR2STR(BBSCFG.NetAddress[s - 1], true) + " (" + BBSCFG.NetDesc[s - 1].str() + ")", 25,
                        ' '));
        // Counted afresh on each pass, because the node picker may have changed the links or the
        // Data File name may have been edited. With a record size of 4, a 12-byte file shows as 3
        // node(s); one that cannot be opened shows 0.
        TBinFile lnk(DataFile(Base) + ".lnk");
        const int64_t nodes = IORESET(lnk, 4, fmReadDenyNone) ? lnk.FileSize() : 0;
        lnk.Close();
        WRITEXY(21, 11, CFGTHEMEFORMDATA, STRPADR(STRI2S(nodes) + " node(s)", 25, ' '));
        const char k = form.EXECUTE(true);
        // Stored before the key is looked at, so Escape keeps the edits too, and the pickers and
        // the next redraw see the current record. NetAddr has no bound entry, so a picked address
        // is not overwritten by a later store.
        values.STORE();
        if (k == 27 || !CFGRUNNING()) break;
        if (k == '1') Base.NetAddr = CONFIGURATION_ECHOMAILADDRESS(false, Base.NetAddr);
        else if (k == '2') CONFIGURATION_NODEEXPORT(EXPORTFILEBASE, &Base);
    }
    box.CLOSE();
    // Done after the last STORE, which would otherwise put the slashes back. One character
    // replaces one, so the length stays the same: "Games/DOS" becomes "Games_DOS".
    std::string ftp = Base.FtpName.str();
    for (char& c : ftp)
        if (c == '/' || c == '\\') c = '_';
    Base.FtpName = ftp;
}

std::string CONFIGURATION_FILEBASEEDITOR(bool Edit) {
    TFileBaseEditor e;
    return e.RUN(Edit);
}
