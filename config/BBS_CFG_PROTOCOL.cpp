/*
 * Lists the records of protocol.dat and edits one in a form. CONFIGURATION_PROTOCOLEDITOR opens
 * the file and hands it to the list, whose overrides supply the text of a line, the defaults of a
 * new record and the editing of a record. The form reaches the record by byte offsets: it changes
 * only the record in memory, and STORE copies the values back once the form ends.
 */
#include "config/BBS_CFG_PROTOCOL.h"

#include <string>

#include "config/BBS_CFG_ARCHIVE.h"
#include "config/BBS_CFG_COMMON.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_Schemes.h"

namespace {

// LabelX is 22, the separator's column, less the label's length and two blanks: "Active" has 6
// characters and starts at 14.
struct Placed {
    TCfgField F;
    uint8_t LabelX;
};

// The number after each hot key is a byte offset in RECPROTOCOL and has to follow its layout. A
// string takes one byte more than its characters: Description, 41 bytes at 4, is followed by Send
// Command at 45, whose 61 bytes put Recv Command at 106.
const Placed Items[] = {
    {{"Active", 'A', 1, cfYesNo}, 14},
    {{"OS", 'O', 0, cfChoice, 0, 0, 0, 4, "Windows Linux OSX All OS/2"}, 18},
    {{"Batch", 'B', 2, cfYesNo}, 15},
    {{"Hot Key", 'K', 3, cfChar}, 13},
    {{"Description", 'D', 4, cfStr, 40, 40}, 9},
    {{"Send Command", 'S', 45, cfStr, 50, 60}, 8},
    {{"Recv Command", 'R', 106, cfStr, 50, 60}, 8},
};

class TProtocolList : public TCfgFileListEditor {
public:
    explicit TProtocolList(TCfgRecordFile& F)
        : TCfgFileListEditor({"Protocol Editor", 13, 5, 67, 20, "Active   OSID     Batch   Key  Description",
                              "Press / for command list", 13, 8, 67, 18, "\r\x1b/", ""},
                             F, "I-Insert|D-Delete|C-Copy|P-Paste|") {
        Layout.PLACE(15, 7, 15, 51, 29);
    }

protected:
    std::string LINE(const void* Rec) override {
        const RECPROTOCOL& p = *static_cast<const RECPROTOCOL*>(Rec);
        // A key of 0 is shown as a blank, so no null byte gets into the line.
        return STRPADR(CFGYESNO[p.Active != 0], 6, ' ') + "   " + CFGOSNAME(p.OSType) + "   " +
               STRPADR(CFGYESNO[p.Batch != 0], 5, ' ') + "   " + STRPADR(std::string(1, p.Key ? p.Key : ' '), 4, ' ') +
               p.Desc.str();
    }
    void NEWRECORD(void* Rec) override {
        RECPROTOCOL& p = *static_cast<RECPROTOCOL*>(Rec);
        p.OSType = OSTYPE_THISPLATFORM;
        p.Key = '!';
        p.Desc = "New protocol";
    }
    void EDIT(void* Rec) override { EDITPROTOCOL(*static_cast<RECPROTOCOL*>(Rec)); }
};

}  // namespace

void EDITPROTOCOL(RECPROTOCOL& Protocol) {
    if (!SESSION || !SESSION->IO) return;
    TAnsiMenuBox box;
    TAnsiMenuForm form;
    const std::string title = "Protocol Editor";
    SETTHEMEBOX(&box, &form, nullptr, &title, nullptr, -1);
    box.Header = " Protocol Editor: " + Protocol.Desc.str() + " ";
    box.OPEN(6, 5, 75, 15);
    VERTICALLINE(22, 7, 13);
    TCfgValues values(&Protocol);
    uint8_t row = 7;
    for (const Placed& p : Items) {
        FORMITEMREC* i = values.ADDTO(form, p.F, p.LabelX, 24, row++, static_cast<uint8_t>(22 - p.LabelX));
        // Seven columns hold the longest choice, "Windows".
        if (i && p.F.K == cfChoice) i->FieldSize = 7;
    }
    form.EXECUTE(true);
    values.STORE();
    box.CLOSE();
}

void CONFIGURATION_PROTOCOLEDITOR() {
    if (!SESSION || !SESSION->IO) return;
    TCfgRecordFile file("protocol.dat", sizeof(RECPROTOCOL));
    bool created = false;
    if (!file.OPEN(created)) {
        SHOWMSGBOX(0, "Unable to open protocol.dat", false, -1);
        return;
    }
    TProtocolList list(file);
    list.EXECUTE();
    file.CLOSE();
}
