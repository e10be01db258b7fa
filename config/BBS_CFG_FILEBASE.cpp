#include "config/BBS_CFG_FILEBASE.h"

std::string CONFIGURATION_FILEBASEEDITOR(bool) { return {}; }
