#pragma once
// BBS_CFG_COMMON: routines the configuration editors share.
//
// The pickers the UI toolkit's editors use too (GETCOMMANDOPTION ...) are
// built in ui/BBS_Ansi_CfgCommon.

#include "ui/BBS_Ansi_CfgCommon.h"

// Lets the sysop pick a log file and view it. (Not shown yet: the
// configuration editor replaces it.)
void VIEWLOGFILES();
