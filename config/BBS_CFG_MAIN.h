#pragma once
// BBS_CFG_MAIN: the configuration editor's main menu and single editors.
//
// This is the least form: no editor is shown and nothing is changed. The
// configuration editor replaces it.

#include <string>

// The full-screen configuration editor until the sysop leaves it.
void CONFIGURATION_MAINMENU();
// One editor with the caller's screen saved around it: "M" menus (Data
// passed on), "A" archives, "F" file bases, "G" message groups, "L"
// security levels, "B" message bases, "P" protocols, "R" file groups.
void CONFIGURATION_EXECUTEEDITOR(char Letter, const std::string& Data);
