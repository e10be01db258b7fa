#pragma once
// BBS_CFG_ECHOMAIL: the FTN address list and picker, the echomail node list
// and picker, and the echomail groups.
//
// This is the least form: nothing is shown or changed; pickers give what
// Escape gives. The echomail editors replace it.

#include <cstdint>

// Edit: the list editor; else the picker, giving the slot 1..50 chosen, or
// Current when left with Escape.
uint8_t CONFIGURATION_ECHOMAILADDRESS(bool Edit, uint8_t Current);
// The node picker gives the permanent index chosen, -1 for Escape (and
// always -1 in edit mode).
int32_t CONFIGURATION_ECHOMAILNODES(bool Edit);
// The group picker gives the permanent index chosen, 0 for "None", -1 for
// Escape (and always -1 in edit mode).
int32_t CONFIGURATION_ECHOMAILGROUPS(bool Edit);
