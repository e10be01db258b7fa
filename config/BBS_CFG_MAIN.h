#pragma once
// BBS_CFG_MAIN: the configuration editor's main menu and single editors.
//
// The main menu: the bar and its five pull-downs. Items whose editors are
// not built yet do nothing; CONFIGURATION_EXECUTEEDITOR runs none yet.

#include <string>

// The editor's colour schemes (SETTHEMEBOX, VERTICALLINE and the CFGTHEME*
// colours) are shared with the UI toolkit's dialogs and built there.
#include "ui/BBS_Ansi_Schemes.h"

// The full-screen configuration editor until the sysop leaves it. Leaving
// writes BBSCFG to kelvox.dat with the file's own call counter.
void CONFIGURATION_MAINMENU();
// One editor with the caller's screen saved around it: "M" menus (Data
// passed on), "A" archives, "F" file bases, "G" message groups, "L"
// security levels, "B" message bases, "P" protocols, "R" file groups.
void CONFIGURATION_EXECUTEEDITOR(char Letter, const std::string& Data);
