#pragma once
// BBS_CFG_USEREDIT: the user editor.
//
// This is the least form: nothing is shown or changed. The configuration
// editor replaces it.

void CONFIGURATION_USEREDITOR();
