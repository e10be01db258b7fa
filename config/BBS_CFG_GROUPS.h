#pragma once
// BBS_CFG_GROUPS: the editor of the message groups (groups_g.dat) and the
// file groups (groups_f.dat).

#include "data/BBS_RECORDS.h"

void CONFIGURATION_GROUPEDITOR(bool MessageGroups);
// The form of one group.
void EDITGROUP(RECGROUP& Group);
