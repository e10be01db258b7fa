#include "config/BBS_CFG_QWKNET.h"

#include <algorithm>

#include "config/BBS_CFG_FORMBIND.h"
#include "config/BBS_CFG_BASELIST.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_Strings.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_Schemes.h"

void EDITNETWORK(RECQWKNETWORK& Network) {
    TAnsiMenuBox box;
    TAnsiMenuForm form;
    const std::string header = "ID " + STRI2S(Network.Index);
    SETTHEMEBOX(&box, &form, nullptr, &header, nullptr, -1);
    box.OPEN(16, 5, 65, 18);
    VERTICALLINE(32, 7, 16);
    TFormBinder b;
    form.ADDBOL('A', " Active Poll", 18, 7, 34, 7, 14, 3, b.BOOL(Network.Active),
                "Allow Bandrix to exchange with HUB (if node type)?");
    form.ADDSTR('D', " Network Name", 18, 8, 34, 8, 14, 30, 30, b.STR(Network.NetName), "Network name");
    form.ADDTOG('M', " Member Type", 18, 9, 34, 9, 14, 4, 0, 1, "HUB Node", &Network.MemberType,
                "Are you a HUB or a Node of this network?");
    form.ADDSTR('H', " FTP Host", 18, 10, 34, 10, 14, 30, 60, b.STR(Network.HostName),
                "Hostname:Port of HUB (if you are a node)");
    form.ADDSTR('L', " Login", 18, 11, 34, 11, 14, 20, 20, b.STR(Network.Login), "FTP login");
    form.ADDMASK('P', " Password", 18, 12, 34, 12, 14, 20, 20, b.STR(Network.Password), "FTP password");
    form.ADDBOL('U', " Use Passive", 18, 13, 34, 13, 14, 3, b.BOOL(Network.UsePassive), "Use passive FTP with HUB");
    form.ADDSTR('I', " Packet ID", 18, 14, 34, 14, 14, 20, 20, b.STR(Network.PacketID),
                "QWK packet name to use with HUB");
    form.ADDCAPS('C', " Archive Type", 18, 15, 34, 15, 14, 4, 4, b.STR(Network.ArcType),
                 "Archive type used for packets");
    form.ADDBOL('E', " Use QWKE", 18, 16, 34, 16, 14, 3, b.BOOL(Network.UseQWKE), "Create QWKE packets for HUB");
    while (CFGRUNNING()) {
        form.EXECUTE(true);
        b.COMMIT();
        Network.PacketID = STRSTRIPLOW(STRSTRIPB(Network.PacketID.str(), ' '));
        b.LOAD();
        if (!Network.Active || !Network.PacketID.empty()) break;
        SHOWMSGBOX(0, "QWK Packet ID cannot be blank", false, -1);
    }
    box.CLOSE();
}

namespace {

class TQwkNetEditor : public TCfgListEditor {
public:
    explicit TQwkNetEditor(bool Edit)
        : TCfgListEditor(CFGLAYOUT(std::string(Edit ? "" : "Select ") + "QWK Network", 14, 5, 67, 20, "", 8, 18)),
          File("qwknet.dat", sizeof(RECQWKNETWORK)), Edit(Edit) {
        Result = Edit ? 0 : -1;
    }
    TCfgRecordFile File;

private:
    bool Edit;
    // The picker's first line is "None".
    int32_t Lead() const { return Edit ? 0 : 1; }

    void MAKELIST() override {
        CFGTEXT(16, 7, "###   Active  Dscription                      Type");
        if (!Edit) List.ADD("0             None", 0);
        for (int32_t i = 0, n = File.COUNT(); i < n; ++i) {
            RECQWKNETWORK q{};
            File.READ(i, &q);
            List.ADD(STRPADR(STRI2S(i + 1), 5, ' ') + STRPADL(STRYN(q.Active != 0), 7, ' ') + "  " +
                         STRPADR(q.NetName.str(), 32, ' ') + (q.MemberType == 0 ? "HUB " : "Node"),
                     0);
        }
        List.ADD("", 2);
    }

    bool ONKEY(char Key, bool) override {
        const int32_t n = File.COUNT();
        const int32_t line = CURRENT() - 1 - Lead();  // the record, -1 the "None" line
        if (Key == 27) return false;
        if (Key == '\r') {
            if (!Edit && line == -1) {
                Result = 0;
                return false;
            }
            RECQWKNETWORK q{};
            if (line < 0 || line >= n || !File.READ(line, &q)) return true;
            if (!Edit) {
                Result = q.Index;
                return false;
            }
            EDITNETWORK(q);
            File.WRITE(line, &q);
            return true;
        }
        if (Key != '/' || !Edit) return true;
        const char cmd = GETCOMMANDOPTION(10, "I-Insert|D-Delete|", -1);
        if (cmd == 'I') {
            RECQWKNETWORK q{};
            q.NetName = "New QWK Network";
            q.ArcType = "ZIP";
            // The search starts at the count with the new slot in it.
            q.Index = GENERATEUID("qwknet", false, sizeof(RECQWKNETWORK), n + 1);
            if (q.Index < 0) CFGNOTE("Unable to insert record, try again");
            else File.INSERT(std::clamp(line, 0, n), &q);
        } else if (cmd == 'D' && line >= 0 && line < n && CFGASK("Delete this entry?")) {
            File.REMOVE(line);
        }
        return true;
    }
};

}  // namespace

int32_t CONFIGURATION_QWKNETWORKS(bool Edit) {
    TQwkNetEditor e(Edit);
    bool created = false;
    if (!e.File.OPEN(created)) return Edit ? 0 : -1;
    return e.EXECUTE();
}
