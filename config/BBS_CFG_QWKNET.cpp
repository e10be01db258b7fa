#include "config/BBS_CFG_QWKNET.h"

#include <algorithm>

#include "config/BBS_CFG_FORMBIND.h"
#include "config/BBS_CFG_RECFILE.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_Strings.h"
#include "ui/BBS_Ansi_CfgCommon.h"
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

int32_t CONFIGURATION_QWKNETWORKS(bool Edit) {
    TCfgRecordFile file;
    if (!file.Open(BBSCFG.DataPath.str() + "qwknet.dat", sizeof(RECQWKNETWORK), true)) return Edit ? 0 : -1;
    TCfgListScreen s(std::string(Edit ? "" : "Select ") + "QWK Network", 14, 5, 67, 20);
    s.TEXT(16, 7, "###   Active  Dscription                      Type");
    s.RULE(16, 8, 50);
    s.RULE(16, 18, 50);
    s.TEXT(30, 19, "Press / for command list");
    const int32_t lead = Edit ? 0 : 1;  // the picker's "None" line
    int32_t result = Edit ? 0 : -1;
    while (CFGRUNNING()) {
        const int32_t n = file.Count();
        s.List.CLEAR();
        if (!Edit) s.List.ADD("0             None", 0);
        for (int32_t i = 0; i < n; ++i) {
            RECQWKNETWORK q{};
            file.Read(i, &q);
            s.List.ADD(STRPADR(STRI2S(i + 1), 5, ' ') + STRPADL(STRYN(q.Active != 0), 7, ' ') + "  " +
                           STRPADR(q.NetName.str(), 32, ' ') + (q.MemberType == 0 ? "HUB " : "Node"),
                       0);
        }
        s.List.ADD("", 2);
        const char key = s.RUN(14, 8, 67, 18);
        const int32_t line = s.List.Current - 1 - lead;  // the record, -1 the "None" line
        if (key == 27) break;
        if (key == '\r') {
            if (!Edit && line == -1) {
                result = 0;
                break;
            }
            RECQWKNETWORK q{};
            if (line < 0 || line >= n || !file.Read(line, &q)) continue;
            if (!Edit) {
                result = q.Index;
                break;
            }
            EDITNETWORK(q);
            file.Write(line, &q);
            continue;
        }
        if (key != '/' || !Edit) continue;
        const char cmd = GETCOMMANDOPTION(10, "I-Insert|D-Delete|", -1);
        if (cmd == 'I') {
            RECQWKNETWORK q{};
            q.NetName = "New QWK Network";
            q.ArcType = "ZIP";
            // The search starts at the count with the new slot in it.
            q.Index = GENERATEUID("qwknet", false, sizeof(RECQWKNETWORK), n + 1);
            if (q.Index < 0) {
                s.NOTE("Unable to insert record, try again");
                continue;
            }
            file.Insert(std::min(std::max(line, 0), n), &q);
        } else if (cmd == 'D' && line >= 0 && line < n && s.ASK("Delete this entry?")) {
            file.Remove(line);
        }
    }
    return result;
}
