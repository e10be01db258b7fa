#include "config/BBS_CFG_EVENTS.h"

void CONFIGURATION_EVENTS() {}
