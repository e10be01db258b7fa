/*
 * Runs the full-screen configuration menu and, on request, one editor by its letter.
 * CONFIGURATION_MAINMENU is a loop over one number, current: 0 shows the bar, 1 to 5 show a
 * pull-down from the PullDown table, and the chosen item goes through RunItem. Items change the
 * global BBSCFG in memory, and the menu writes it to disk once, after the loop ends. MenuRun
 * carries back what an item cannot settle itself: a new system path, used after the save, and a
 * request to draw the background again. CONFIGURATION_EXECUTEEDITOR skips the menu and puts the
 * screen back after its editor.
 */
#include "config/BBS_CFG_MAIN.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "config/BBS_CFG_ARCHIVE.h"
#include "config/BBS_CFG_COMMON.h"
#include "config/BBS_CFG_ECHOMAIL.h"
#include "config/BBS_CFG_EVENTS.h"
#include "config/BBS_CFG_FILEBASE.h"
#include "config/BBS_CFG_GROUPS.h"
#include "config/BBS_CFG_MENUEDIT.h"
#include "config/BBS_CFG_MSGBASE.h"
#include "config/BBS_CFG_PROTOCOL.h"
#include "config/BBS_CFG_QWKNET.h"
#include "config/BBS_CFG_SECLEVEL.h"
#include "config/BBS_CFG_SERVERS.h"
#include "config/BBS_CFG_SYSCFG.h"
#include "config/BBS_CFG_THEME.h"
#include "config/BBS_CFG_USEREDIT.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_Output.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_EDIT_TEXT.h"
#include "ui/BBS_Edit_Ansi.h"

namespace {

// These codes are plain letters that also serve as item keys: the right arrow is 'M', like Message
// Base Settings. WasExtExit therefore has to be tested before a returned key is compared with an
// item's key.
constexpr char ExtLeft = 'K', ExtRight = 'M', ExtDown = 'P';
constexpr char KeyEsc = 27;

struct BarTitle {
    char Key;
    const char* Label;
    uint8_t Column;
    const char* Help;
};

// The order sets the numbering: entry n - 1 is the title of pull-down n, so Servers at index 2
// opens pull-down 3. Exit comes last and has no pull-down, and the code tests for it as item 6 of
// the bar.
constexpr std::array<BarTitle, 6> Bar{{
    {'C', " Configuration ", 5, "BBS configuration settings"},
    {'N', " Networking ", 24, "BBS networking settings for echomail and QWK"},
    {'S', " Servers ", 39, "Server and Internet related settings"},
    {'E', " Editors ", 51, "BBS configuration editors"},
    {'O', " Other ", 63, "BBS Info and miscellaneous editors"},
    {'X', " Exit ", 72, "Exit configuration"},
}};

// What one run of the main menu keeps between its items.
struct MenuRun {
    std::string NewSystemPath;  // from System Paths, empty when unchanged
    bool Redraw = false;        // the editor theme changed
};

using ItemAction = void (*)(MenuRun&);

// Declared ahead because the menu table below names it, while its body needs nothing from the
// table.
void ResetCallerData(MenuRun&);

// One line of a pull-down. Keys must be unique within a pull-down, since the search for a pressed
// key keeps the last match, and 'X' must stay free because it ends the editor. The actions are
// plain function pointers, so a lambda here cannot capture anything and gets its state through
// MenuRun.
struct PullItem {
    char Key;
    const char* Label;
    // The item's editor, form or dialog; null with a text file.
    ItemAction Run = nullptr;
    // A data folder text file the item edits.
    const char* TextFile = nullptr;
    // Dashes drawn on the row below the item (0 none).
    uint8_t LineAfter = 0;
};

// The five pull-downs and what each item runs. Every editor has its own
// unit (see the includes); an item's action only calls it.
const std::vector<PullItem>& PullDown(int N) {
    // Built on the first call and kept until the program ends, so references and pointers to its
    // items stay valid while an editor runs.
    static const std::vector<PullItem> Menus[5] = {
        {{'S', " S System Paths",
          [](MenuRun& m) {
              const std::string p = CONFIGURATION_SYSPATHS();
              if (!p.empty()) m.NewSystemPath = p;
          }},
         {'G', " G General Settings",
          [](MenuRun& m) {
              if (CONFIGURATION_GENERALSETTINGS()) m.Redraw = true;
          }},
         {'L', " L Login/Matrix Settings", [](MenuRun&) { CONFIGURATION_LOGINMATRIX(); }},
         {'1', " 1 New User Settings 1", [](MenuRun&) { CONFIGURATION_NEWUSER1SETTINGS(); }},
         {'2', " 2 New User Settings 2", [](MenuRun&) { CONFIGURATION_NEWUSER2SETTINGS(); }},
         {'3', " 3 New User Optional Fields", [](MenuRun&) { CONFIGURATION_OPTIONALFIELDS(); }},
         {'P', " P User Password Policy", [](MenuRun&) { CONFIGURATION_PASSWORDPOLICY(); }},
         {'F', " F File Base Settings", [](MenuRun&) { CONFIGURATION_FILESETTINGS(); }},
         {'M', " M Message Base Settings", [](MenuRun&) { CONFIGURATION_MESSAGESETTINGS(); }},
         {'W', " W Windows Console", [](MenuRun&) { CONFIGURATION_CONSOLESETTINGS(); }}},
        {{'A', " A Echomail Addresses", [](MenuRun&) { CONFIGURATION_ECHOMAILADDRESS(true, 1); }},
         {'N', " N Echomail Nodes", [](MenuRun&) { CONFIGURATION_ECHOMAILNODES(true); }},
         {'G', " G Echomail Groups", [](MenuRun&) { CONFIGURATION_ECHOMAILGROUPS(true); }},
         {'H', " H Edit Areafix Help", nullptr, "areafixhelp.txt"},
         {'I', " I Edit Filefix Help", nullptr, "filefixhelp.txt"},
         {'R', " R Edit File Requests", nullptr, "filerequest.txt", 22},
         {'S', " S QWK General Settings", [](MenuRun&) { CONFIGURATION_QWKSETTINGS(); }},
         {'Q', " Q QWK Networks", [](MenuRun&) { CONFIGURATION_QWKNETWORKS(true); }}},
        {{'O', " O General Options", [](MenuRun&) { CONFIGURATION_SERVEROPTIONS(); }},
         {'S', " S Configure Servers", [](MenuRun&) { CONFIGURATION_SERVEREDITOR(); }},
         {'L', " L Logging Options", [](MenuRun&) { CONFIGURATION_SYSTEMLOGGING(); }, nullptr, 23},
         {'B', " B Edit IP Denylist", nullptr, "denylist.txt"},
         {'W', " W Edit IP Allowlist", nullptr, "allowlist.txt"},
         {'C', " C Edit Country Blocking", nullptr, "iplocation.txt"}},
        {{'U', " U User Editor", [](MenuRun&) { CONFIGURATION_USEREDITOR(); }},
         {'M', " M Menu Editor", [](MenuRun&) { CONFIGURATION_MENUEDITOR(nullptr); }},
         {'T', " T Theme/Prompt Editor", [](MenuRun&) { CONFIGURATION_THEMEEDITOR(false, ""); }},
         {'B', " B Message Base Editor", [](MenuRun&) { CONFIGURATION_MESSAGEBASEEDITOR(true); }},
         {'G', " G Message Group Editor", [](MenuRun&) { CONFIGURATION_GROUPEDITOR(true); }},
         {'F', " F File Base Editor", [](MenuRun&) { CONFIGURATION_FILEBASEEDITOR(true); }},
         {'R', " R File Group Editor", [](MenuRun&) { CONFIGURATION_GROUPEDITOR(false); }},
         {'S', " S Security Level Editor", [](MenuRun&) { CONFIGURATION_SECURITYEDITOR(true); }},
         {'A', " A Archive Editor", [](MenuRun&) { CONFIGURATION_ARCHIVEEDITOR(); }},
         {'P', " P Protocol Editor", [](MenuRun&) { CONFIGURATION_PROTOCOLEDITOR(); }},
         {'E', " E Event Editor", [](MenuRun&) { CONFIGURATION_EVENTS(); }}},
        {{'A', " A ANSI Editor", [](MenuRun&) { EDITANSIFILE(true, true, ""); }},
         {'T', " T Text Editor", [](MenuRun&) { EDITTEXTFILE(true, true, "", false); }},
         {'L', " L View Log Files", [](MenuRun&) { VIEWLOGFILES(); }},
         {'B', " B Edit Bad User Names", nullptr, "badusers.txt"},
         {'D', " D Edit Bad E-mails", nullptr, "bademail.txt"},
         {'N', " N Edit New User Welcome", nullptr, "newletter.txt"},
         {'U', " U Edit New User Notify", nullptr, "sysletter.txt"},
         {'H', " H Edit Hack Warning", nullptr, "hackwarn.txt"},
         {'W', " W Edit Spellcheck Words", nullptr, "wordlist.txt"},
         {'G', " G Edit Global Taglines", nullptr, "taglines.dat"},
         {'C', " C Reset Caller Data", ResetCallerData},
         {'V', " V Version Information",
          [](MenuRun&) {
              SHOWMSGBOX(0, "Kelvox BBS v1.12 A48 compiled 2023/01/15 15:59:01", false, -1);
          }}},
    };
    // N counts from 1 to 5 and is not checked here; the main menu handles 0, the bar, before it
    // calls this.
    return Menus[N - 1];
}

// Each width is one more than the longest label of its pull-down. " 3 New User Optional Fields"
// has 27 characters, which gives 28 for the first. A longer label in the table needs a larger
// number here.
uint8_t LabelWidth(int N) { return N == 1 ? 28 : N == 2 ? 24 : 25; }

// The two questions are independent: the caller file can be deleted without resetting the counter,
// and the other way round.
void ResetCallerData(MenuRun&) {
    if (SHOWMSGBOX(1, "Reset last caller data?", false, -1))
        ::unlink((BBSCFG.DataPath.str() + "callers.dat").c_str());
    if (SHOWMSGBOX(1, "Reset total system calls", false, -1)) {
        // Only the counter goes to the file now: the record's other edits
        // are written when the editor is left.
        RECCONFIG edited = BBSCFG;
        if (!CHANGESYSTEMCALLS(true, 0)) {
            SHOWMSGBOX(0, "Unable to write kelvox.dat", false, -1);
            if (SESSION) SESSION->LOGERROR("Config: cannot reset the system calls in kelvox.dat");
        } else {
            edited.SystemCalls = 0;
        }
        // Putting the copy back keeps the unsaved edits whatever the call above did to BBSCFG. Its
        // counter is zero only if the write worked; after a failure the old count stays.
        BBSCFG = edited;
    }
}

void RunItem(MenuRun& Run, const PullItem& Item) {
    // TextFile is looked at first, so an item with both a text file and an action would only open
    // the file. The name is relative to the data folder.
    if (Item.TextFile)
        EDITTEXTFILE(true, false, BBSCFG.DataPath.str() + Item.TextFile, false);
    else if (Item.Run)
        Item.Run(Run);
}

void ShowBackground() {
    TBBSIO* io = SESSION ? SESSION->IO : nullptr;
    if (!io) return;
    static const char* const Names[5] = {"cfgroot", "cfgroot1", "cfgroot2", "cfgroot3", "cfgroot4"};
    // A theme number above 4 falls back to 0, which keeps the index inside the five names.
    const uint8_t theme = BBSCFG.ConfigTheme <= 4 ? BBSCFG.ConfigTheme : 0;
    io->ANSICOLOR(7);
    io->ANSICLEAR();
    io->OUTFILE(BBSCFG.DataPath.str() + Names[theme], false, 0, false, false, false);
}

}  // namespace

// The outer loop draws the background and is repeated when the theme changes; the inner loop shows
// the bar or one pull-down per pass and uses the answer to set current, run an item or finish.
// However the loops end, the configuration is saved below.
void CONFIGURATION_MAINMENU() {
    if (!CFGCANDRAW()) return;
    // The pull-down left open last time in this process (0 the bar).
    static int current = 0;
    // The selected line of the bar (index 0) and of each pull-down (1 to 5), counted from 1. It
    // lets a pull-down reopen on the item last used, and starts afresh with each call.
    std::array<uint16_t, 6> lastItem{1, 1, 1, 1, 1, 1};
    MenuRun run;
    bool done = false;
    while (!done) {
        // Read again on each outer pass, because a theme change can move the bar between rows 1
        // and 2.
        const uint8_t barRow = BBSCFG.ConfigTheme == 4 ? 1 : 2;
        ShowBackground();
        TAnsiMenuForm form;
        bool redraw = false;
        while (!done && !redraw) {
            // Leaves only the inner loop; the same test after it sets done, so the outer loop ends
            // as well.
            if (!SESSION || SESSION->ShutDown) break;
            SETTHEMEBOX(nullptr, &form, nullptr, nullptr, nullptr, -1);
            // One form object serves the bar and all pull-downs, so the items of the last pass
            // must go before new ones are added.
            form.CLEAR();
            form.Current = lastItem[current];
            if (current == 0) {
                // A pull-down shown earlier on this form may have left "X" here.
                form.HiddenKeys.clear();
                form.ExtExitKeys = std::string(1, ExtDown);
                form.Title = "Main";
                for (const BarTitle& t : Bar)
                    form.ADDNONE(t.Key, t.Label, t.Column, barRow, t.Column, barRow,
                                 static_cast<uint8_t>(std::string(t.Label).size()), t.Help);
                if (BBSCFG.ConfigTheme == 1) {
                    form.LoAttr = 7;
                    form.LoKeyAttr = 14;
                    form.HiAttr = form.HiKeyAttr = 0x71;
                }
                const char r = form.EXECUTE(true);
                lastItem[0] = form.Current;
                // The down arrow acts on the selected title: on item 4, Editors, it opens
                // pull-down 4, and on item 6, Exit, it ends the editor.
                if (form.WasExtExit) {
                    if (form.Current >= 6) done = true;
                    else current = form.Current;
                    continue;
                }
                if (r == 'X' || r == KeyEsc) {
                    done = true;
                    continue;
                }
                // A title's letter opens its pull-down: 'N' is found at index 1 and sets current
                // to 2. A key that matches no title leaves current at 0, and the bar is shown
                // again.
                for (int n = 0; n < 5; ++n)
                    if (r == Bar[n].Key) current = n + 1;
                continue;
            }
            const std::vector<PullItem>& items = PullDown(current);
            // The width also limits how far right the box may start. Other stands at column 63
            // with width 25, so its items start at min(63, 52) = 52, while Editors at 51 stays
            // where it is.
            const uint8_t width = LabelWidth(current);
            // Under its title, kept clear of the last column and the shadow.
            const uint8_t col = std::min<uint8_t>(Bar[current - 1].Column, 77 - width);
            form.ExtExitKeys = std::string{ExtLeft, ExtRight};
            // No pull-down item has the key X: there it ends the editor.
            form.HiddenKeys = "X";
            form.Title = Bar[current - 1].Label;
            int rows = 0;
            // The box height must be known before the box opens, and a dashed line takes a row of
            // its own. The second pull-down has eight items and one dashed line, so rows is 9:
            // with the bar on row 2 the box covers rows 4 to 14 and the items use 5 to 13.
            for (const PullItem& i : items) rows += 1 + (i.LineAfter ? 1 : 0);
            TAnsiMenuBox box;
            SETTHEMEBOX(&box, nullptr, nullptr, nullptr, nullptr, -1);
            box.OPEN(col - 1, barRow + 2, col + width, barRow + 3 + rows);
            COOLBOXOPEN(Bar[current - 1].Column, Bar[current - 1].Label);
            uint8_t y = barRow + 3;
            for (const PullItem& i : items) {
                form.ADDNONE(i.Key, i.Label, col, y, col, y, width, "");
                // The increment inside the call puts the dashes on the row below the item, and the
                // one after it steps past them.
                if (i.LineAfter) WRITEXY(col + 1, ++y, CFGTHEMETEXTLO, std::string(i.LineAfter, '-'));
                ++y;
            }
            // The other titles stay clickable while this pull-down is open. Their keys are the
            // small codes 1 to 6, which cannot be mistaken for the letters and digits of the
            // items.
            for (int n = 0; n < 6; ++n)
                if (n != current - 1)
                    form.ADDCLICK(static_cast<char>(1 + n), Bar[n].Column, barRow,
                                  static_cast<uint8_t>(std::string(Bar[n].Label).size()));
            const char r = form.EXECUTE(true);
            lastItem[current] = form.Current;
            // Both are closed before the answer is handled, so the editor or pull-down that comes
            // next does not open over this one.
            COOLBOXCLOSE();
            box.CLOSE();
            if (form.WasExtExit) {
                // The arrows wrap around and skip the bar: left from 1 goes to 5, right from 5
                // goes to 1.
                if (r == ExtLeft) current = current == 1 ? 5 : current - 1;
                else current = current == 5 ? 1 : current + 1;
                continue;
            }
            // A click on another bar title: its region's key, 1 to 5.
            if (r >= 1 && r <= 5) {
                current = r;
                continue;
            }
            if (r == 'X') {
                done = true;
                continue;
            }
            const PullItem* hit = nullptr;
            for (const PullItem& i : items)
                if (i.Key == r) hit = &i;
            // A key without an item, such as Escape, closes the pull-down and goes back to the
            // bar.
            if (!hit) {
                current = 0;
                continue;
            }
            // Only Redraw is cleared per item. NewSystemPath has to last until the loop has ended,
            // where it is used.
            run.Redraw = false;
            RunItem(run, *hit);
            // Leaving the inner loop makes the outer one draw the background and work out the
            // bar's row for the new theme.
            if (run.Redraw) redraw = true;
        }
        // A shutdown or a lost session ends the menu, yet the save below still runs, so edits made
        // up to then are written.
        if (!SESSION || SESSION->ShutDown) done = true;
    }
    // Calls the nodes counted while the editor ran stay counted: the
    // counter is taken from the file in the same hold that writes it.
    bool saved = PUTBASECONFIGURATIONKEEPCALLS(BBSCFG);
    // A moved root gets the record too (made there when it has none), and
    // the record stays where the nodes running now read it.
    if (saved && !run.NewSystemPath.empty() && run.NewSystemPath != BBSCFGPATH) {
        // The path changes only after the record was written under the old root. The new root is
        // first tried with CREATEBASECONFIGURATION, and when that returns false the record is
        // written with the usual call.
        BBSCFGPATH = run.NewSystemPath;
        saved = CREATEBASECONFIGURATION(BBSCFGPATH, BBSCFG) || PUTBASECONFIGURATIONKEEPCALLS(BBSCFG);
    }
    // The message box needs a live session that is not shutting down, while the log entry is also
    // made during a shutdown.
    if (!saved) {
        if (SESSION && !SESSION->ShutDown) SHOWMSGBOX(0, "Unable to write kelvox.dat", false, -1);
        if (SESSION) SESSION->LOGERROR("Config: cannot write " + BBSCFGPATH + "kelvox.dat");
    }
}

namespace {

// Data is passed to each editor in the table, but only the menu editor looks at it.
struct SingleEditor {
    char Letter;
    void (*Run)(const std::string& Data);
};

// The editors the sysop commands of the menus reach by letter.
constexpr SingleEditor SingleEditors[] = {
    {'A', [](const std::string&) { CONFIGURATION_ARCHIVEEDITOR(); }},
    {'B', [](const std::string&) { CONFIGURATION_MESSAGEBASEEDITOR(true); }},
    {'F', [](const std::string&) { CONFIGURATION_FILEBASEEDITOR(true); }},
    {'G', [](const std::string&) { CONFIGURATION_GROUPEDITOR(true); }},
    {'L', [](const std::string&) { CONFIGURATION_SECURITYEDITOR(true); }},
    {'M',
     [](const std::string& Data) {
         // The comparison is made in upper case, so "/theme" works as well. A null theme makes the
         // menu editor ask for one.
         const bool theme = STRUPPER(Data).find("/THEME") != std::string::npos;
         CONFIGURATION_MENUEDITOR(theme && SESSION ? &SESSION->Theme : nullptr);
     }},
    {'P', [](const std::string&) { CONFIGURATION_PROTOCOLEDITOR(); }},
    {'R', [](const std::string&) { CONFIGURATION_GROUPEDITOR(false); }},
    {'U', [](const std::string&) { CONFIGURATION_USEREDITOR(); }},
};

}  // namespace

// Takes an image of the screen, runs the editor whose letter matches and puts the image back. A
// letter without an entry leaves out the middle step only.
void CONFIGURATION_EXECUTEEDITOR(char Editor, const std::string& Data) {
    if (!CFGCANDRAW()) return;
    TBBSIO* io = SESSION->IO;
    // The caller's screen comes back, locally and remotely, as it was.
    TBUFFERIMAGEREC image{};
    // Without a console there is no image, and the restore below is left out on the same test.
    if (CONSOLE) CONSOLE->GETSCREENIMAGE(1, 1, 79, 24, image);
    for (const SingleEditor& e : SingleEditors)
        if (e.Letter == Editor) e.Run(Data);
    io->ANSICOLOR(7);
    if (CONSOLE) io->REMOTERESTORE(image);
    io->BUFFLUSH();
}
