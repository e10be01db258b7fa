#pragma once
// BBS_CFG_QWKNET: the QWK networks (qwknet.dat).

#include <cstdint>

#include "data/BBS_RECORDS.h"

// The network list (Edit, result 0) or the network picker: the network's
// permanent index, 0 for "None", -1 when left with Escape (so a caller
// keeps what it had).
int32_t CONFIGURATION_QWKNETWORKS(bool Edit);
void EDITNETWORK(RECQWKNETWORK& Network);
