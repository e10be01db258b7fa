#include "config/BBS_CFG_SECLEVEL.h"

int32_t CONFIGURATION_SECURITYEDITOR(bool) { return -1; }
