#pragma once
// BBS_CFG_MAIN: the configuration editor's main menu and single editors.
//
// The main menu: the bar and its five pull-downs, one table (PullDown in
// the source) of every item and what it runs. Each editor lives in a unit
// of its own (BBS_CFG_<NAME>); an editor not built yet is a neutral form
// there that shows and changes nothing, so building it touches only its
// unit. The single editors the sysop commands reach by letter are the
// table SingleEditors.

#include <string>

// The editor's colour schemes (SETTHEMEBOX, VERTICALLINE and the CFGTHEME*
// colours) are shared with the UI toolkit's dialogs and built there.
#include "ui/BBS_Ansi_Schemes.h"

// The full-screen configuration editor until the sysop leaves it. Leaving
// writes BBSCFG to kelvox.dat with the file's own call counter.
void CONFIGURATION_MAINMENU();
// One editor with the caller's screen (columns 1-79, rows 1-24) saved
// around it: "A" archives, "B" message bases, "F" file bases, "G" message
// groups, "L" security levels, "M" menus (of the session's theme when Data
// holds "/THEME", else the theme is asked), "P" protocols, "R" file
// groups, "U" users. Another letter only restores the screen.
void CONFIGURATION_EXECUTEEDITOR(char Letter, const std::string& Data);
