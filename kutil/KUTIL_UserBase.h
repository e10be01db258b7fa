#pragma once
// Routines of the user base tasks that other tasks and tests use.

#include <cstdint>
#include <string>

// A caller is on line: a node's status record of the configured nodes is
// marked active and its node process runs.
bool CALLERONLINE();

// Results of PACKSIDEFILE.
constexpr uint8_t SidePacked = 0;
constexpr uint8_t SidePassed = 1;      // no such file: nothing to pack
constexpr uint8_t SideCannotOpen = 2;
constexpr uint8_t SideCannotMake = 3;

// Rewrites a file of fixed records holding a user's permanent index as a
// 32-bit field at byte IdAt (0 in the scan settings, 4 in JAM last-read
// records) without UserIdx's records (KeepNegative: records of a negative
// index always stay); the packed file takes the old one's name in one
// rename.
uint8_t PACKSIDEFILE(const std::string& Name, uint16_t RecSize, uint16_t IdAt, int32_t UserIdx,
                     bool KeepNegative);
