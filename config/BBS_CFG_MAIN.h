#pragma once
// BBS_CFG_MAIN: the configuration editor's main menu and single editors.
//
// This is the least form: no editor is shown and nothing is changed. The
// configuration editor replaces it.

#include <string>

// The editor's colour schemes (SETTHEMEBOX, VERTICALLINE and the CFGTHEME*
// colours) are shared with the UI toolkit's dialogs and built there.
#include "ui/BBS_Ansi_Schemes.h"

// The full-screen configuration editor until the sysop leaves it.
void CONFIGURATION_MAINMENU();
// One editor with the caller's screen saved around it: "M" menus (Data
// passed on), "A" archives, "F" file bases, "G" message groups, "L"
// security levels, "B" message bases, "P" protocols, "R" file groups.
void CONFIGURATION_EXECUTEEDITOR(char Letter, const std::string& Data);
