#pragma once
// BBS_CFG_SERVERS: the list of servers.dat (the listening servers kis
// runs), the new-server type menu and the server form.

#include <string>

#include "data/BBS_RECORDS.h"

void CONFIGURATION_SERVEREDITOR();
// The type of a new server from its menu (0..8), -1 for none.
int32_t GETSERVERTYPE();
// The name of a server type for the list.
std::string GETSERVERSTR(int32_t Type);
// A new server of the type with its defaults (System: the system folder).
void DEFAULTSERVER(int32_t Type, SERVERINFORECORD& Server);
// The form of one server, with only the items its type uses.
void EDITSERVERINFO(SERVERINFORECORD& Server);
