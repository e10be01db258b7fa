/*
 * Lets the user edit the archivers in archive.dat, as a list and as a form for one record.
 * CONFIGURATION_ARCHIVEEDITOR opens the file, runs TArchiveList on it and closes it, so the file
 * stays open as long as the list uses it. The list's overrides supply the row text and a new
 * record's values, and hand a chosen record to EDITARCHIVE. That form is built from the Items
 * table, which reaches the record's fields by byte offset.
 */
#include "config/BBS_CFG_ARCHIVE.h"

#include "config/BBS_CFG_COMMON.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_Schemes.h"

namespace {

// The order gives the stored OSType, from 0 for Windows to 4 for OS/2, and must match Names in
// CFGOSNAME.
const char* const Systems = "Windows Linux OSX All OS/2";

struct Placed {
    TCfgField F;
    uint8_t LabelX;
};

// The number after the key is the field's byte offset in RECARCHIVE, so a change of that layout
// must be made here too. A string takes its length plus one byte: Description starts at 2 with 30
// characters and ends where Extension starts, at 33.
const Placed Items[] = {
    {{"Active", 'A', 1, cfYesNo}, 20},
    {{"Extension", 'X', 33, cfUpper, 4, 4}, 17},
    {{"OS", 'O', 0, cfChoice, 0, 0, 0, 4, Systems}, 24},
    {{"Description", 'D', 2, cfStr, 30, 30}, 15},
    {{"Pack Cmd", 'P', 38, cfStr, 35, 80}, 18},
    {{"Unpack Cmd", 'U', 119, cfStr, 35, 80}, 16},
    {{"View Cmd", 'V', 200, cfStr, 35, 80}, 18},
};

class TArchiveList : public TCfgFileListEditor {
public:
    explicit TArchiveList(TCfgRecordFile& F)
        : TCfgFileListEditor({"Archive Editor", 13, 5, 67, 20, "Use  Ext    OSID      Description",
                              "Press / for command list", 13, 8, 67, 18, "\r\x1b/", ""},
                             F, "I-Insert|D-Delete|C-Copy|P-Paste|") {
        Layout.PLACE(15, 7, 15, 51, 29);
    }

protected:
    // The widths follow the heading: 5 for Use, 7 for Ext, then 7 plus 3 for OSID, so the
    // description starts after 22 characters.
    std::string LINE(const void* Rec) override {
        const RECARCHIVE& a = *static_cast<const RECARCHIVE*>(Rec);
        return STRPADR(CFGYESNO[a.Active != 0], 5, ' ') + STRPADR(a.Ext.str(), 7, ' ') + CFGOSNAME(a.OSType) + "   " +
               a.Desc.str();
    }
    // Fields not set here, Active among them, keep what the caller put in the record.
    void NEWRECORD(void* Rec) override {
        RECARCHIVE& a = *static_cast<RECARCHIVE*>(Rec);
        a.OSType = OSTYPE_THISPLATFORM;
        a.Desc = "New archive";
        a.Ext = "NEW";
    }
    void EDIT(void* Rec) override { EDITARCHIVE(*static_cast<RECARCHIVE*>(Rec)); }
};

}  // namespace

// A value of 5 or more gives seven spaces, so the columns after it stay in line.
std::string CFGOSNAME(uint8_t OS) {
    static const char* const Names[5] = {"Windows", "Linux", "OSX", "All", "OS/2"};
    return STRPADR(OS < 5 ? Names[OS] : "", 7, ' ');
}

void EDITARCHIVE(RECARCHIVE& Archive) {
    if (!SESSION || !SESSION->IO) return;
    TAnsiMenuBox box;
    TAnsiMenuForm form;
    const std::string title = "Archive Editor";
    SETTHEMEBOX(&box, &form, nullptr, &title, nullptr, -1);
    box.Header = " Archive Editor: " + Archive.Desc.str() + " ";
    box.OPEN(13, 5, 67, 15);
    VERTICALLINE(28, 7, 13);
    TCfgValues values(&Archive);
    uint8_t row = 7;
    for (const Placed& p : Items) {
        // Each label ends at column 28, where the vertical line stands: Active starts at 20 and
        // gets 8 columns, Unpack Cmd starts at 16 and gets 12.
        FORMITEMREC* i = values.ADDTO(form, p.F, p.LabelX, 30, row++, static_cast<uint8_t>(28 - p.LabelX));
        // Seven columns hold the longest choice, "Windows".
        if (i && p.F.K == cfChoice) i->FieldSize = 7;
    }
    form.EXECUTE(true);
    values.STORE();
    box.CLOSE();
}

void CONFIGURATION_ARCHIVEEDITOR() {
    if (!SESSION || !SESSION->IO) return;
    TCfgRecordFile file("archive.dat", sizeof(RECARCHIVE));
    bool created = false;
    if (!file.OPEN(created)) {
        SHOWMSGBOX(0, "Unable to open archive.dat", false, -1);
        return;
    }
    TArchiveList list(file);
    list.EXECUTE();
    file.CLOSE();
}
