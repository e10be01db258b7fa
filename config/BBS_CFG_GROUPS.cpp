#include "config/BBS_CFG_GROUPS.h"

#include <cstring>

#include "config/BBS_CFG_FORMBIND.h"
#include "config/BBS_CFG_RECFILE.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_Strings.h"
#include "ui/BBS_Ansi_CfgCommon.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_Schemes.h"

void EDITGROUP(RECGROUP& Group) {
    TAnsiMenuBox box;
    TAnsiMenuForm form;
    const std::string header = "ID " + STRI2S(Group.Index);
    SETTHEMEBOX(&box, &form, nullptr, &header, nullptr, -1);
    box.OPEN(7, 7, 74, 15);
    TFormBinder b;
    uint32_t* flags = b.NUM<uint32_t>(&Group.Flags);
    form.ADDSTR('N', " Name", 9, 9, 23, 9, 12, 50, 80, b.STR(Group.Name), "Description of group");
    form.ADDSTR('S', " Short Name", 9, 10, 23, 10, 12, 40, 40, b.STR(Group.ShortName), "Short name");
    form.ADDSTR('A', " Access", 9, 11, 23, 11, 12, 30, 30, b.STR(Group.ACS),
                "Access level to access this group");
    form.ADDSTR('I', " Info File", 9, 12, 23, 12, 12, 40, 40, b.STR(Group.InfoFile), "Group info file");
    form.ADDBITS('H', " Hidden", 9, 13, 23, 13, 12, 1, flags, "Group is hidden from group listing?");
    form.EXECUTE(true);
    b.COMMIT();
    box.CLOSE();
}

void CONFIGURATION_GROUPEDITOR(bool MessageGroups) {
    const std::string base = MessageGroups ? "groups_g" : "groups_f";
    TCfgRecordFile file;
    if (!file.Open(BBSCFG.DataPath.str() + base + ".dat", sizeof(RECGROUP), true)) return;
    TCfgListScreen s(MessageGroups ? "Message Group Editor" : "File Group Editor", 10, 5, 70, 20);
    s.TEXT(12, 7, MessageGroups ? "Message Group Name                                     ID"
                                : "File Group Name                                        ID");
    s.RULE(12, 8, 57);
    s.RULE(12, 18, 57);
    s.TEXT(29, 19, "Press / for command list");
    RECGROUP copy{};
    int32_t copyFrom = -1;
    while (CFGRUNNING()) {
        const int32_t n = file.Count();
        s.List.CLEAR();
        for (int32_t i = 0; i < n; ++i) {
            RECGROUP g{};
            file.Read(i, &g);
            s.List.ADD(STRPADR(STRSTRIPPIPE(g.Name.str()), 50, ' ') + "  " +
                           STRPADL(STRI2S(g.Index), 5, ' '),
                       0);
        }
        s.List.ADD("", 2);
        const char key = s.RUN(10, 8, 70, 18);
        const int32_t rec = s.RECORD(n);
        const int32_t at = s.List.Current - 1;  // insert before this record
        if (key == 27) break;
        if (key == '\r') {
            RECGROUP g{};
            if (rec < 0 || !file.Read(rec, &g)) continue;
            EDITGROUP(g);
            file.Write(rec, &g);
            continue;
        }
        if (key != '/') continue;
        const char cmd = GETCOMMANDOPTION(10, "I-Insert|D-Delete|C-Copy|M-Move Before|P-Paste|", -1);
        if (cmd == 'I' || (cmd == 'P' && copyFrom >= 0)) {
            RECGROUP g{};
            if (cmd == 'P') {
                g = copy;
            } else {
                g.Name = "New Group Name";
                g.ShortName = "New";
            }
            g.Index = GENERATEUID(base, false, sizeof(RECGROUP), n + 1);
            if (g.Index == -1) {
                s.NOTE("Unable to insert record, try again");
                continue;
            }
            file.Insert(at, &g);
        } else if (cmd == 'D' && rec >= 0) {
            if (s.ASK("Delete this entry?")) file.Remove(rec);
        } else if (cmd == 'C' && rec >= 0) {
            if (file.Read(rec, &copy)) copyFrom = rec;
        } else if (cmd == 'M' && copyFrom >= 0) {
            // The source moves one down when the copy goes in at or above it.
            if (file.Insert(at, &copy)) file.Remove(at <= copyFrom ? copyFrom + 1 : copyFrom);
            copyFrom = -1;
        }
    }
}
