#include "config/BBS_CFG_MSGBASE.h"

std::string CONFIGURATION_MESSAGEBASEEDITOR(bool) { return {}; }
