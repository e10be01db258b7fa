/*
 * Lists the QWK networks of qwknet.dat, either to edit them or to pick one for a caller. One list
 * class serves both uses: the Edit flag decides the title, the extra "None" line, what Enter does
 * and the value left by Escape. A record is read from the file again before it is edited, and an
 * insert, change or deletion goes to the file directly. The file has to be open before the list is
 * executed, as the lines are built from it.
 */
#include "config/BBS_CFG_QWKNET.h"

#include <algorithm>

#include "config/BBS_CFG_BASELIST.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_Strings.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_Schemes.h"

void EDITNETWORK(RECQWKNETWORK& Network) {
    const TCfgHelpRow help;
    TAnsiMenuBox box;
    TAnsiMenuForm form;
    const std::string header = "ID " + STRI2S(Network.Index);
    SETTHEMEBOX(&box, &form, nullptr, &header, nullptr, -1);
    box.OPEN(16, 5, 65, 18);
    VERTICALLINE(32, 7, 16);
    TCfgValues values(&Network);
    // The numbers after the hot keys are byte offsets in RECQWKNETWORK; the rows follow the
    // screen, not the record. There the 61 bytes of FTP Host at 59 lead to Login at 120, Password
    // at 141 and Archive Type at 162.
    static const TCfgField Fields[] = {
        {"Active Poll", 'A', 167, cfYesNo, 0, 0, 0, 0, "", "Allow Bandrix to exchange with HUB (if node type)?"},
        {"Network Name", 'D', 4, cfStr, 30, 30, 0, 0, "", "Network name"},
        {"Member Type", 'M', 35, cfChoice, 0, 0, 0, 1, "HUB Node", "Are you a HUB or a Node of this network?"},
        {"FTP Host", 'H', 59, cfStr, 30, 60, 0, 0, "", "Hostname:Port of HUB (if you are a node)"},
        {"Login", 'L', 120, cfStr, 20, 20, 0, 0, "", "FTP login"},
        {"Password", 'P', 141, cfMask, 20, 20, 0, 0, "", "FTP password"},
        {"Use Passive", 'U', 58, cfYesNo, 0, 0, 0, 0, "", "Use passive FTP with HUB"},
        {"Packet ID", 'I', 36, cfStr, 20, 20, 0, 0, "", "QWK packet name to use with HUB"},
        // Upper case, as the packet names are.
        {"Archive Type", 'C', 162, cfPass, 4, 4, 0, 0, "", "Archive type used for packets"},
        {"Use QWKE", 'E', 57, cfYesNo, 0, 0, 0, 0, "", "Create QWKE packets for HUB"},
    };
    uint8_t y = 7;
    for (const TCfgField& f : Fields) values.ADDTO(form, f, 18, 34, y++, 14);
    // The form comes back until the network is inactive or has a packet ID; a session that shuts
    // down ends the loop as well.
    while (CFGRUNNING()) {
        form.EXECUTE(true);
        values.STORE();
        // Cleaned before the test, so an ID of blanks alone counts as empty; LOAD then shows the
        // cleaned ID if the form opens again.
        Network.PacketID = STRSTRIPLOW(STRSTRIPB(Network.PacketID.str(), ' '));
        values.LOAD();
        if (!Network.Active || !Network.PacketID.empty()) break;
        SHOWMSGBOX(0, "QWK Packet ID cannot be blank", false, -1);
    }
    box.CLOSE();
}

namespace {

class TQwkNetEditor : public TCfgListEditor {
public:
    explicit TQwkNetEditor(bool Edit)
        : TCfgListEditor(CFGLAYOUT(std::string(Edit ? "" : "Select ") + "QWK Network", 14, 5, 67, 20,
                                   "###   Active  Dscription                      Type", 8, 18)),
          File("qwknet.dat", sizeof(RECQWKNETWORK)), Edit(Edit) {
        Layout.PLACE(16, 7, 16, 50, 30);
        // Escape leaves this value as it is.
        Result = Edit ? 0 : -1;
    }
    TCfgRecordFile File;

private:
    bool Edit;
    // The picker's first line is "None".
    int32_t Lead() const { return Edit ? 0 : 1; }

    void MAKELIST() override {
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
                // The permanent index, not the number shown in the line, which changes when
                // records are inserted or deleted.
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
            // A negative index stops the insert. Otherwise the new record goes above the
            // highlighted one, and the clamp turns the -1 of an empty list into 0.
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
    // A file that cannot be opened gives the same result as leaving with Escape.
    if (!e.File.OPEN(created)) return Edit ? 0 : -1;
    return e.EXECUTE();
}
