#pragma once
// BBS_CFG_SECLEVEL: the security level list and picker (security.dat in
// the data folder, level n at record n - 1) and the form of one level.

#include <cstdint>

#include "data/BBS_RECORDS.h"

// Edit: the list editor (result -1); else the picker, giving the level
// chosen (1..255) or -1 for Escape. A missing file is made with 255 blank
// levels of 30 minutes a day.
int32_t CONFIGURATION_SECURITYEDITOR(bool Edit);
// The form of one level; the record is edited in place, saving is the
// caller's.
void EDITLEVEL(int32_t Level, RECSECURITY& Sec);
