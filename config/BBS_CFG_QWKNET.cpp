#include "config/BBS_CFG_QWKNET.h"

int32_t CONFIGURATION_QWKNETWORKS(bool Edit) { return Edit ? 0 : -1; }
