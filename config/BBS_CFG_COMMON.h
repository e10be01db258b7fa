#pragma once
// BBS_CFG_COMMON: routines the configuration editors share.
//
// This is the least form: nothing is shown. The configuration editor
// replaces it.

// Lets the sysop pick a log file and view it.
void VIEWLOGFILES();
