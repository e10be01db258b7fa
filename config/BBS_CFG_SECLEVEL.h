#pragma once
// BBS_CFG_SECLEVEL: the security level list and picker.

#include <cstdint>

// Edit: the list editor (result -1); else the picker, giving the level
// chosen (1..255) or -1 for Escape.
int32_t CONFIGURATION_SECURITYEDITOR(bool Edit);
