#include "config/BBS_CFG_MENUEDIT.h"
