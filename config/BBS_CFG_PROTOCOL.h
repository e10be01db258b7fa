#pragma once
// BBS_CFG_PROTOCOL: the external protocol list editor.

void CONFIGURATION_PROTOCOLEDITOR();
