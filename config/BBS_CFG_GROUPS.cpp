/*
 * Shows the groups of one record file as a list and edits, inserts, copies, moves or deletes them.
 * TGroupEditor overrides two callbacks of the list editor: MAKELIST reads the file into rows, and
 * ONKEY turns a key into a change of the file. EDITGROUP changes a record in memory only, so ONKEY
 * reads the record first and writes it back afterwards. CONFIGURATION_GROUPEDITOR chooses the file
 * by its flag and must open it before the list runs.
 */
#include "config/BBS_CFG_GROUPS.h"

#include <algorithm>
#include <cstring>

#include "config/BBS_CFG_BASELIST.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_Strings.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_Schemes.h"

void EDITGROUP(RECGROUP& Group) {
    const TCfgHelpRow help;
    TAnsiMenuBox box;
    TAnsiMenuForm form;
    const std::string header = "ID " + STRI2S(Group.Index);
    SETTHEMEBOX(&box, &form, nullptr, &header, nullptr, -1);
    box.OPEN(7, 7, 74, 15);
    TCfgValues values(&Group);
    static const TCfgField Fields[] = {
        {"Name", 'N', 4, cfStr, 50, 80, 0, 0, "", "Description of group"},
        {"Short Name", 'S', 85, cfStr, 40, 40, 0, 0, "", "Short name"},
        {"Access", 'A', 167, cfStr, 30, 30, 0, 0, "", "Access level to access this group"},
        {"Info File", 'I', 126, cfStr, 40, 40, 0, 0, "", "Group info file"},
        {"Hidden", 'H', 198, cfBit, 0, 0, 0, 1, "", "Group is hidden from group listing?"},
    };
    // Each field takes the next row: the five fields land on rows 9 to 13, inside the box that
    // spans rows 7 to 15.
    uint8_t y = 9;
    for (const TCfgField& f : Fields) values.ADDTO(form, f, 9, 23, y++, 12);
    form.EXECUTE(true);
    values.STORE();
    box.CLOSE();
}

namespace {

class TGroupEditor : public TCfgListEditor {
public:
    TGroupEditor(bool MessageGroups, const std::string& Base)
        : TCfgListEditor(CFGLAYOUT(MessageGroups ? "Message Group Editor" : "File Group Editor", 10, 5, 70, 20,
                                   MessageGroups ? "Message Group Name                                     ID"
                                                 : "File Group Name                                        ID",
                                   8, 18)),
          Base(Base), File(Base + ".dat", sizeof(RECGROUP)), Message(MessageGroups) {
        Layout.PLACE(12, 7, 12, 57, 29);
    }
    TCfgRecordFile& FILE() { return File; }

private:
    std::string Base;
    TCfgRecordFile File;
    bool Message;
    RECGROUP Copy{};
    // Index from 0 of the record last copied, -1 when there is none; Paste and Move do nothing
    // while it is -1.
    int32_t CopyFrom = -1;

    void MAKELIST() override {
        for (int32_t i = 0, n = File.COUNT(); i < n; ++i) {
            RECGROUP g{};
            File.READ(i, &g);
            List.ADD(STRPADR(STRSTRIPPIPE(g.Name.str()), 50, ' ') + "  " + STRPADL(STRI2S(g.Index), 5, ' '), 0);
        }
        // This blank row after the last record lets an insert go to the end of the file.
        List.ADD("", 2);
    }

    bool ONKEY(char Key, bool) override {
        const int32_t n = File.COUNT();
        const int32_t at = std::max<int32_t>(CURRENT() - 1, 0);  // inserts go before this record
        // With three records the rows give 0 to 2 and the blank row gives 3, so rec is -1 there
        // and Enter, Delete and Copy do nothing.
        const int32_t rec = at < n ? at : -1;
        if (Key == 27) return false;
        if (Key == '\r') {
            RECGROUP g{};
            if (rec >= 0 && File.READ(rec, &g)) {
                EDITGROUP(g);
                File.WRITE(rec, &g);
            }
            return true;
        }
        if (Key != '/') return true;
        const char cmd = GETCOMMANDOPTION(10, "I-Insert|D-Delete|C-Copy|M-Move Before|P-Paste|", -1);
        if (cmd == 'I' || (cmd == 'P' && CopyFrom >= 0)) {
            RECGROUP g{};
            if (cmd == 'P') {
                g = Copy;
            } else {
                g.Name = "New Group Name";
                g.ShortName = "New";
            }
            // A pasted record gets a new ID too, so it does not keep the Index of its source. On
            // -1 nothing is inserted.
            g.Index = GENERATEUID(Base, false, sizeof(RECGROUP), n + 1);
            if (g.Index == -1) CFGNOTE("Unable to insert record, try again");
            else File.INSERT(std::min(at, n), &g);
        } else if (cmd == 'D' && rec >= 0) {
            if (CFGASK("Delete this entry?")) File.REMOVE(rec);
            CopyFrom = -1;
        } else if (cmd == 'C' && rec >= 0) {
            if (File.READ(rec, &Copy)) CopyFrom = rec;
        } else if (cmd == 'M' && CopyFrom >= 0) {
            // The source moves one down when the copy goes in at or above it.
            if (File.INSERT(std::min(at, n), &Copy)) File.REMOVE(at <= CopyFrom ? CopyFrom + 1 : CopyFrom);
            // A further Move needs a new Copy first. The moved record keeps its Index, as no new
            // ID is made here.
            CopyFrom = -1;
        }
        return true;
    }
};

}  // namespace

void CONFIGURATION_GROUPEDITOR(bool MessageGroups) {
    TGroupEditor e(MessageGroups, MessageGroups ? "groups_g" : "groups_f");
    bool created = false;
    if (!e.FILE().OPEN(created)) return;
    e.EXECUTE();
}
