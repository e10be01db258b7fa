#pragma once
// BBS_CFG_SERVERS: the internet server list editor.

void CONFIGURATION_SERVEREDITOR();
