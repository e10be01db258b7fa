#include "config/BBS_CFG_THEME.h"

std::string CONFIGURATION_THEMEEDITOR(bool, const std::string& Preselected) { return Preselected; }
