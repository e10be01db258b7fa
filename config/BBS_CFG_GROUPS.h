#pragma once
// BBS_CFG_GROUPS: the message and file group editor.
//
// This is the least form: nothing is shown or changed. The group editors
// replace it.

// MessageGroups: groups_g.dat, else groups_f.dat.
void CONFIGURATION_GROUPEDITOR(bool MessageGroups);
