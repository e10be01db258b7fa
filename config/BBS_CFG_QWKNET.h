#pragma once
// BBS_CFG_QWKNET: the QWK network list and picker.
//
// This is the least form: nothing is shown or changed and the picker gives
// what Escape gives. The echomail editors replace it.

#include <cstdint>

// The picker (Edit false) gives the permanent index chosen, 0 for the
// "None" line, -1 when left with Escape (the caller keeps what it had);
// edit mode gives 0.
int32_t CONFIGURATION_QWKNETWORKS(bool Edit);
