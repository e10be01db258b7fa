#pragma once
// BBS_CFG_PROTOCOL: the external protocol list of protocol.dat and the
// protocol form.

#include "data/BBS_RECORDS.h"

void CONFIGURATION_PROTOCOLEDITOR();
void EDITPROTOCOL(RECPROTOCOL& Protocol);
