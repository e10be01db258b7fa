/*
 * Shows the security levels of security.dat as a list, from which one is edited or its number
 * returned. The position in the file is the level, so records are never inserted or deleted here,
 * and a new file is filled at once. The list may hide levels without a description, so a
 * highlighted line is turned back into a level by the number at its start, not by its place. The
 * form changes the record in memory and the list writes it.
 */
#include "config/BBS_CFG_SECLEVEL.h"

#include <cstring>
#include <string>

#include "config/BBS_CFG_COMMON.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_Schemes.h"

namespace {

constexpr int32_t Levels = 255;

// The rows follow the screen; the numbers after the hot keys are byte offsets in RECSECURITY,
// whose order differs. Start Menu takes 21 bytes at 53, so Post/Call Ratio is found at 74.
const TCfgField LevelFields[] = {
    {"Description", 'D', 0, cfStr, 30, 30, 0, 0, "", "Description of security level"},
    {"Time Per Day", 'T', 31, cfNum, 4, 0, 0, 9999, "", "Minutes per day", 0, false, 2},
    {"Calls Per Day", 'C', 33, cfNum, 5, 0, 0, 65000, "", "Maximum calls allowed per day"},
    {"Post/Call Ratio", 'P', 74, cfNum, 5, 0, 0, 65000, "", "Must post X messages per 100 calls"},
    {"Download Per Day", 'E', 35, cfNum, 5, 0, 0, 65000, "", "Maximum downloads allowed per day"},
    // A 2-byte field: Max Time in Bank follows at 39.
    {"Download KB Per Day", 'K', 37, cfNum, 5, 0, 0, 65535, "", "Maximum downloaded kilobytes per day"},
    {"UL/DL Ratio", 'U', 41, cfNum, 3, 0, 0, 255, "", "Must upload 1 file for every X downloaded"},
    {"UL/DL KB Ratio", 'B', 42, cfNum, 5, 0, 0, 65000, "", "Must upload 1KB for every X downloaded"},
    {"Max Time in Bank", 'M', 39, cfNum, 5, 0, 0, 65000, "", "Maximum minutes allowed in time bank"},
    {"Start Menu", 'S', 53, cfStr, 20, 20, 0, 0, "", "Menu name to load first when user logs in"},
    {"Expires", 'X', 76, cfNum, 4, 0, 0, 9999, "", "Number of days before level expires", 0, false, 2},
    {"Expires To", 'O', 78, cfNum, 3, 0, 0, 255, "", "Security level to expire to"},
    {"Access Flags 1", '1', 44, cfFlags, 0, 0, 0, 0, "", "Access flags: Set 1"},
    {"Access Flags 2", '2', 48, cfFlags, 0, 0, 0, 0, "", "Access flags: Set 2"},
    {"Hard Flag Upgrade", 'H', 52, cfYesNo, 0, 0, 0, 0, "", "Hard access flag upgrade?"},
};

class TSecurityList : public TCfgListEditor {
public:
    TSecurityList(bool Edit, TCfgRecordFile& File)
        : TCfgListEditor({"Security Levels", 21, 5, 59, 20, "Lvl  Description", "Press / for command list", 21,
                          8, 59, 18, "\r\x1b/", ""}),
          Edit(Edit), File(File) {}

protected:
    // The fallback works only while First is set: a later H that hides every level leaves the list
    // empty.
    void MAKELIST() override {
        Fill();
        // A fresh file has no descriptions: all 255 levels are shown.
        if (List.Count == 0 && Hide && First) {
            Hide = false;
            Fill();
        }
        First = false;
    }

    bool ONKEY(char Key, bool) override {
        if (Key == '\x1b') {
            Result = -1;
            return false;
        }
        if (Key == '/') {
            // Only the flag changes here; the lines follow when MAKELIST runs next.
            if (GETCOMMANDOPTION(10, "H-Toggle Hide|", -1) == 'H') Hide = !Hide;
            return true;
        }
        const int32_t at = CURRENT();
        // 0 means that no line is highlighted, as in an empty list; the index below would then lie
        // before the first item.
        if (at == 0) return true;
        const int32_t level = STRS2I(List.Items[static_cast<std::size_t>(at - 1)].Text.substr(0, 3));
        if (level < 1 || level > Levels) return true;
        if (!Edit) {
            Result = level;
            return false;
        }
        RECSECURITY sec{};
        if (!File.READ(level - 1, &sec)) return true;
        EDITLEVEL(level, sec);
        if (!File.WRITE(level - 1, &sec)) SHOWMSGBOX(0, "Unable to write security.dat", false, -1);
        return true;
    }

private:
    void Fill() {
        RECSECURITY sec{};
        // Records past 255 are not levels and stay out of the list; a shorter file lists fewer.
        const int32_t n = std::min(File.COUNT(), Levels);
        for (int32_t i = 0; i < n; ++i) {
            if (!File.READ(i, &sec)) break;
            const std::string desc = sec.Desc.str();
            if (Hide && desc.empty()) continue;
            List.ADD(STRPADR(std::to_string(i + 1), 5, ' ') + desc, 0);
        }
    }

    bool Edit;
    // Not owned: the file has to stay open and alive as long as the list runs.
    TCfgRecordFile& File;
    bool Hide = true;
    bool First = true;
};

}  // namespace

void EDITLEVEL(int32_t Level, RECSECURITY& Sec) {
    if (!SESSION || !SESSION->IO) return;
    TAnsiMenuBox box;
    TAnsiMenuForm form;
    const std::string title = "Security Levels";
    SETTHEMEBOX(&box, &form, nullptr, &title, nullptr, -1);
    box.Header = " Level " + std::to_string(Level) + " ";
    box.OPEN(12, 5, 68, 21);
    VERTICALLINE(35, 6, 20);
    TCfgValues values(&Sec);
    // One row for each of the 15 fields, 6 to 20; another field needs a taller box and a longer
    // separator.
    uint8_t row = 6;
    for (const TCfgField& f : LevelFields) {
        // The label, with a blank each side, ends just before the separator.
        const auto size = static_cast<uint8_t>(std::strlen(f.Label) + 2);
        // The two flag fields are recognized by their offsets and get their name tables from
        // BBSCFG; an offset changed in LevelFields has to be changed here too.
        AFDESCTYPE* desc = f.Offset == 44 ? &BBSCFG.FlagNames1 : f.Offset == 48 ? &BBSCFG.FlagNames2 : nullptr;
        values.ADDTO(form, f, static_cast<uint8_t>(35 - size), 37, row++, size, desc);
    }
    form.EXECUTE(true);
    values.STORE();
    box.CLOSE();
}

int32_t CONFIGURATION_SECURITYEDITOR(bool Edit) {
    if (!SESSION || !SESSION->IO) return -1;
    TCfgRecordFile file("security.dat", sizeof(RECSECURITY));
    bool created = false;
    if (!file.OPEN(created)) {
        SHOWMSGBOX(0, "Unable to open security.dat", false, -1);
        return -1;
    }
    if (created) {
        RECSECURITY blank{};
        blank.Time = 30;
        // All 255 records are made now, since an edit has to read a level's record before it can
        // write it. A failed write ends the loop, and the levels made so far are listed.
        for (int32_t i = 0; i < Levels; ++i)
            if (!file.APPEND(&blank)) break;
    }
    TSecurityList list(Edit, file);
    const int32_t r = list.EXECUTE();
    file.CLOSE();
    return Edit ? -1 : r;
}
