#include "config/BBS_CFG_GROUPS.h"

void CONFIGURATION_GROUPEDITOR(bool) {}
