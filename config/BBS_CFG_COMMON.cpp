#include "config/BBS_CFG_COMMON.h"

void VIEWLOGFILES() {}
