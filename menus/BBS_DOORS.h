#pragma once
// BBS_DOORS: external door programs with their drop files.
//
// This is the least form: no door runs and nothing is shown. The door
// routines replace it.

#include <string>

// Door32 and DosXtrn come from the menu command and are not used.
void EXECUTEDOOR(bool Door32, bool DosXtrn, const std::string& CmdLine);
