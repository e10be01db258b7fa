#include "config/BBS_CFG_MAIN.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "config/BBS_CFG_COMMON.h"
#include "config/BBS_CFG_EVENTS.h"
#include "config/BBS_CFG_THEME.h"
#include "config/BBS_CFG_USEREDIT.h"
#include "data/BBS_DATABASE.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_EDIT_TEXT.h"
#include "ui/BBS_Edit_Ansi.h"

namespace {

constexpr char ExtLeft = 'K', ExtRight = 'M', ExtDown = 'P';
constexpr char KeyEsc = 27;

struct BarTitle {
    char Key;
    const char* Label;
    uint8_t Column;
    const char* Help;
};

constexpr std::array<BarTitle, 6> Bar{{
    {'C', " Configuration ", 5, "BBS configuration settings"},
    {'N', " Networking ", 24, "BBS networking settings for echomail and QWK"},
    {'S', " Servers ", 39, "Server and Internet related settings"},
    {'E', " Editors ", 51, "BBS configuration editors"},
    {'O', " Other ", 63, "BBS Info and miscellaneous editors"},
    {'X', " Exit ", 72, "Exit configuration"},
}};

struct PullItem {
    char Key;
    const char* Label;
    // A data folder text file the item edits, or null for an action.
    const char* TextFile = nullptr;
    // Dashes drawn on the row below the item (0 none).
    uint8_t LineAfter = 0;
};

const std::vector<PullItem>& PullDown(int N) {
    static const std::vector<PullItem> Menus[5] = {
        {{'S', " S System Paths"}, {'G', " G General Settings"}, {'L', " L Login/Matrix Settings"},
         {'1', " 1 New User Settings 1"}, {'2', " 2 New User Settings 2"},
         {'3', " 3 New User Optional Fields"}, {'P', " P User Password Policy"},
         {'F', " F File Base Settings"}, {'M', " M Message Base Settings"},
         {'W', " W Windows Console"}},
        {{'A', " A Echomail Addresses"}, {'N', " N Echomail Nodes"}, {'G', " G Echomail Groups"},
         {'H', " H Edit Areafix Help", "areafixhelp.txt"},
         {'I', " I Edit Filefix Help", "filefixhelp.txt"},
         {'R', " R Edit File Requests", "filerequest.txt", 22},
         {'S', " S QWK General Settings"}, {'Q', " Q QWK Networks"}},
        {{'O', " O General Options"}, {'S', " S Configure Servers"},
         {'L', " L Logging Options", nullptr, 23}, {'B', " B Edit IP Denylist", "denylist.txt"},
         {'W', " W Edit IP Allowlist", "allowlist.txt"},
         {'C', " C Edit Country Blocking", "iplocation.txt"}},
        {{'U', " U User Editor"}, {'M', " M Menu Editor"}, {'T', " T Theme/Prompt Editor"},
         {'B', " B Message Base Editor"}, {'G', " G Message Group Editor"},
         {'F', " F File Base Editor"}, {'R', " R File Group Editor"},
         {'S', " S Security Level Editor"}, {'A', " A Archive Editor"},
         {'P', " P Protocol Editor"}, {'E', " E Event Editor"}},
        {{'A', " A ANSI Editor"}, {'T', " T Text Editor"}, {'L', " L View Log Files"},
         {'B', " B Edit Bad User Names", "badusers.txt"},
         {'D', " D Edit Bad E-mails", "bademail.txt"},
         {'N', " N Edit New User Welcome", "newletter.txt"},
         {'U', " U Edit New User Notify", "sysletter.txt"},
         {'H', " H Edit Hack Warning", "hackwarn.txt"},
         {'W', " W Edit Spellcheck Words", "wordlist.txt"},
         {'G', " G Edit Global Taglines", "taglines.dat"}, {'C', " C Reset Caller Data"},
         {'V', " V Version Information"}},
    };
    return Menus[N - 1];
}

uint8_t LabelWidth(int N) { return N == 1 ? 28 : N == 2 ? 24 : 25; }

void ResetCallerData() {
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
        BBSCFG = edited;
    }
}

// An item of a pull-down; the editors still to come do nothing yet.
void RunItem(int Menu, const PullItem& Item) {
    if (Item.TextFile) {
        EDITTEXTFILE(true, false, BBSCFG.DataPath.str() + Item.TextFile, false);
        return;
    }
    const char k = Item.Key;
    if (Menu == 4) {
        if (k == 'U') CONFIGURATION_USEREDITOR();
        else if (k == 'T') CONFIGURATION_THEMEEDITOR(false, "");
        else if (k == 'E') CONFIGURATION_EVENTS();
    } else if (Menu == 5) {
        if (k == 'A') EDITANSIFILE(true, true, "");
        else if (k == 'T') EDITTEXTFILE(true, true, "", false);
        else if (k == 'L') VIEWLOGFILES();
        else if (k == 'C') ResetCallerData();
        else if (k == 'V') SHOWMSGBOX(0, "Kelvox BBS v1.12 A48 compiled 2023/01/15 15:59:01", false, -1);
    }
}

void ShowBackground() {
    TBBSIO* io = SESSION ? SESSION->IO : nullptr;
    if (!io) return;
    static const char* const Names[5] = {"cfgroot", "cfgroot1", "cfgroot2", "cfgroot3", "cfgroot4"};
    const uint8_t theme = BBSCFG.ConfigTheme <= 4 ? BBSCFG.ConfigTheme : 0;
    io->ANSICOLOR(7);
    io->ANSICLEAR();
    io->OUTFILE(BBSCFG.DataPath.str() + Names[theme], false, 0, false, false, false);
}

}  // namespace

void CONFIGURATION_MAINMENU() {
    // The pull-down left open last time in this process (0 the bar).
    static int current = 0;
    std::array<uint16_t, 6> lastItem{1, 1, 1, 1, 1, 1};
    bool done = false;
    while (!done) {
        const uint8_t barRow = BBSCFG.ConfigTheme == 4 ? 1 : 2;
        ShowBackground();
        TAnsiMenuForm form;
        bool redraw = false;
        while (!done && !redraw) {
            if (!SESSION || SESSION->ShutDown) break;
            SETTHEMEBOX(nullptr, &form, nullptr, nullptr, nullptr, -1);
            form.CLEAR();
            form.Current = lastItem[current];
            if (current == 0) {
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
                if (form.WasExtExit) {
                    if (form.Current >= 6) done = true;
                    else current = form.Current;
                    continue;
                }
                if (r == 'X' || r == KeyEsc) {
                    done = true;
                    continue;
                }
                for (int n = 0; n < 5; ++n)
                    if (r == Bar[n].Key) current = n + 1;
                continue;
            }
            const std::vector<PullItem>& items = PullDown(current);
            const uint8_t width = LabelWidth(current);
            // Under its title, kept clear of the last column and the shadow.
            const uint8_t col = std::min<uint8_t>(Bar[current - 1].Column, 77 - width);
            form.ExtExitKeys = std::string{ExtLeft, ExtRight};
            form.Title = Bar[current - 1].Label;
            int rows = 0;
            for (const PullItem& i : items) rows += 1 + (i.LineAfter ? 1 : 0);
            TAnsiMenuBox box;
            SETTHEMEBOX(&box, nullptr, nullptr, nullptr, nullptr, -1);
            box.OPEN(col - 1, barRow + 2, col + width, barRow + 3 + rows);
            uint8_t y = barRow + 3;
            for (const PullItem& i : items) {
                form.ADDNONE(i.Key, i.Label, col, y, col, y, width, "");
                if (i.LineAfter) WRITEXY(col + 1, ++y, CFGTHEMETEXTLO, std::string(i.LineAfter, '-'));
                ++y;
            }
            for (int n = 0; n < 6; ++n)
                if (n != current - 1)
                    form.ADDCLICK(static_cast<char>('1' + n), Bar[n].Column, barRow,
                                  static_cast<uint8_t>(std::string(Bar[n].Label).size()));
            const char r = form.EXECUTE(true);
            lastItem[current] = form.Current;
            box.CLOSE();
            if (form.WasExtExit) {
                if (r == ExtLeft) current = current == 1 ? 5 : current - 1;
                else current = current == 5 ? 1 : current + 1;
                continue;
            }
            if (r >= '1' && r <= '5') {
                current = r - '0';
                continue;
            }
            if (r == 'X') {
                done = true;
                continue;
            }
            const PullItem* hit = nullptr;
            for (const PullItem& i : items)
                if (i.Key == r) hit = &i;
            if (!hit) {
                current = 0;
                continue;
            }
            const uint8_t themeBefore = BBSCFG.ConfigTheme;
            RunItem(current, *hit);
            if (BBSCFG.ConfigTheme != themeBefore) redraw = true;
        }
        if (!SESSION || SESSION->ShutDown) done = true;
    }
    // Calls the nodes counted while the editor ran stay counted: the
    // counter is taken from the file in the same hold that writes it.
    if (!PUTBASECONFIGURATIONKEEPCALLS(BBSCFG)) {
        if (SESSION && !SESSION->ShutDown) SHOWMSGBOX(0, "Unable to write kelvox.dat", false, -1);
        if (SESSION) SESSION->LOGERROR("Config: cannot write kelvox.dat");
    }
}

// The single editors come with the editors themselves.
void CONFIGURATION_EXECUTEEDITOR(char, const std::string&) {}
