/*
 * Shows the events of event.dat as a list and edits one event in a form. CONFIGURATION_EVENTS
 * opens the file and runs TEventList on it; the list takes its row text from EVENTLINE and hands a
 * record to EDITEVENT for editing. The form reaches record fields by byte offset, through the
 * Items table and a loop for the weekdays, while the time of day is split into hour and minute and
 * joined again at the end.
 */
#include "config/BBS_CFG_EVENTS.h"

#include <cstring>

#include "config/BBS_CFG_COMMON.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_Schemes.h"

namespace {

// The value kept in EvType. It indexes TypeNames and also picks a word in the Event Type choices
// of Items, so all three must keep the same order.
enum : uint8_t { EvBBS, EvSemaphore, EvShell, EvInterval, EvHourly, EvIPBlocked };

const char* const TypeNames[6] = {"BBS", "Semaphore", "Shell", "Interval", "Hourly", "IP Blocked"};
const char* const DayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The offsets are plain numbers and must be changed by hand if RECEVENT changes. A text takes a
// length byte plus its maximum: Shell at 57 with 160 characters ends where Semaphore begins, 57 +
// 161 = 218.
const TCfgField Items[] = {
    {"Active", 'A', 4, cfYesNo},
    {"Description", 'D', 6, cfStr, 30, 40},
    {"Event Type", 'Y', 47, cfChoice, 0, 0, 0, 5, "BBS Semaphore Shell Interval Hourly IP_Blocked"},
    {"Shell", 'H', 57, cfStr, 30, 160, 0, 0, "", "Command line to execute"},
    {"Prefix ./", 'P', 552, cfBit, 0, 0, 0, 1, "", "Prefix commands with ./ in Linux"},
    {"Semaphore", 'S', 218, cfStr, 30, 160, 0, 0, "", "Trigger on which semaphores"},
    {"Kill After", 'L', 379, cfStr, 30, 160, 0, 0, "", "Remove which semaphores after running"},
    {"Warning", 'W', 540, cfNum, 3, 0, 0, 255, "", "BBS event warning time (minutes)"},
};

std::string Two(int V) { return STRPADL(std::to_string(V), 2, '0'); }

class TEventList : public TCfgFileListEditor {
public:
    explicit TEventList(TCfgRecordFile& F)
        : TCfgFileListEditor({"Event Editor", 6, 5, 75, 20,
                              "Active  Type             Description                Time   Days",
                              "Press / for command list", 6, 8, 75, 18, "\r\x1b/", ""},
                             F, "I-Insert|D-Delete|C-Copy|P-Paste|M-Move Before|") {
        Layout.PLACE(8, 7, 8, 66, 29);
    }

protected:
    std::string LINE(const void* Rec) override { return EVENTLINE(*static_cast<const RECEVENT*>(Rec)); }
    void NEWRECORD(void* Rec) override {
        RECEVENT& e = *static_cast<RECEVENT*>(Rec);
        e.Name = "New Event";
        NEWINDEX(Rec);
    }
    void NEWINDEX(void* Rec) override {
        static_cast<RECEVENT*>(Rec)->Index = GENERATEUID("event", false, sizeof(RECEVENT), File.COUNT() + 1);
    }
    void EDIT(void* Rec) override { EDITEVENT(*static_cast<RECEVENT*>(Rec)); }
};

}  // namespace

std::string EVENTLINE(const RECEVENT& E) {
    const int time = E.ExecTime;
    const uint8_t type = E.EvType;
    std::string when = Two(time / 60) + ":" + Two(time % 60);
    // Padded to five characters, the width of HH:MM, so the days column stays aligned.
    if (type == EvSemaphore || type == EvIPBlocked) when = "  N/A";
    // Only the minute counts for an hourly event: 485 would read 08:05, but shows as 00:05.
    if (type == EvHourly) when = "00:" + Two(time % 60);
    std::string days;
    // A type above the known range has a blank name but still shows its days.
    if (type == EvBBS || type == EvShell || type > EvIPBlocked)
        for (int d = 0; d < 7; ++d) days += E.ExecDays[d] ? DayNames[d][0] : '-';
    return STRPADR(CFGYESNO[E.Active != 0], 7, ' ') + " " + STRPADR(type <= EvIPBlocked ? TypeNames[type] : "", 15, ' ') +
           "  " + STRPADR(E.Name.str(), 25, ' ') + "  " + when + "  " + days;
}

void EDITEVENT(RECEVENT& Event) {
    if (!SESSION || !SESSION->IO) return;
    TAnsiMenuBox box;
    TAnsiMenuForm form;
    const std::string title = "Event Editor";
    SETTHEMEBOX(&box, &form, nullptr, &title, nullptr, -1);
    box.Header = " Event ID " + std::to_string(Event.Index) + " ";
    box.OPEN(11, 6, 69, 19);
    VERTICALLINE(26, 8, 17);
    VERTICALLINE(63, 9, 15);
    // The time is edited as an hour and a minute.
    const int16_t time = Event.ExecTime;
    // Clamping keeps an out-of-range time within the form's limits: 1500 splits into 25 and 0,
    // opens as 23:00 and is stored as 1380 even if nothing is changed.
    uint8_t hour = static_cast<uint8_t>(std::clamp<int>(time / 60, 0, 23));
    uint8_t minute = static_cast<uint8_t>(std::clamp<int>(time % 60, 0, 59));
    TCfgValues values(&Event);
    uint8_t row = 8;
    for (const TCfgField& f : Items) {
        // The two time rows go in front of Shell (offset 57) and take rows 11 and 12. The last
        // item then lands on row 17, where the left divider ends.
        if (f.Offset == 57) {
            form.ADDBYTE('E', " Exec Hour", 13, row, 28, row, 13, 2, 2, 0, 23, &hour, "");
            ++row;
            form.ADDBYTE('M', " Exec Min", 13, row, 28, row, 13, 2, 2, 0, 59, &minute, "");
            ++row;
        }
        FORMITEMREC* i = values.ADDTO(form, f, 13, 28, row++, 13);
        if (i && f.Offset == 47) i->FieldSize = 10;
    }
    for (int d = 0; d < 7; ++d)
        values.ADDTO(form, {DayNames[d], static_cast<char>('0' + d), static_cast<uint16_t>(50 + d), cfYesNo, 0, 0, 0, 0,
                            "", "Execute on days (BBS, Shell events only)"},
                     58, 65, static_cast<uint8_t>(9 + d), 5);
    form.EXECUTE(true);
    values.STORE();
    // No form item binds ExecTime, so it is rebuilt here. The largest value, 23 * 60 + 59 = 1439,
    // fits in 16 bits.
    Event.ExecTime = static_cast<int16_t>(hour * 60 + minute);
    box.CLOSE();
}

void CONFIGURATION_EVENTS() {
    if (!CFGCANDRAW()) return;
    TCfgRecordFile file("event.dat", sizeof(RECEVENT));
    bool created = false;
    if (!file.OPEN(created)) {
        SHOWMSGBOX(0, "Unable to open event.dat", false, -1);
        return;
    }
    // The list works on this file object, so it must stay open until EXECUTE returns.
    TEventList list(file);
    list.EXECUTE();
    file.CLOSE();
}
