#pragma once
// BBS_DOORS: external door programs with their drop files.
//
// A door line may name a folder (CD<folder>), ask for CR LF drop files
// (" /DOS") and not count as a door run (" /NOSTAT"); percent codes take the
// caller's values. Values a caller controls reach the shell as one quoted
// word each. See docs/doors.md.

#include <cstdint>
#include <string>

// Door32 and DosXtrn come from the menu command and are not used.
void EXECUTEDOOR(bool Door32, bool DosXtrn, const std::string& CmdLine);

// The drop files, written into the node's temporary folder.
void WRITE_DORINFO();
void WRITE_DOORSYS();
void WRITE_CHAINTXT();
void WRITE_PIPEDOOR();
void WRITE_DOOR32(int32_t Handle);

// The door line after its options are taken out: percent codes expanded,
// caller values quoted for the shell (exposed for the tests).
std::string EXPANDDOORLINE(const std::string& Line);
