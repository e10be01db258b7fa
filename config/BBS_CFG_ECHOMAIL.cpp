#include "config/BBS_CFG_ECHOMAIL.h"

uint8_t CONFIGURATION_ECHOMAILADDRESS(bool, uint8_t Current) { return Current; }
int32_t CONFIGURATION_ECHOMAILNODES(bool) { return -1; }
int32_t CONFIGURATION_ECHOMAILGROUPS(bool) { return -1; }
