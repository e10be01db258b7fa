#pragma once
// BBS_CFG_SYSCFG: the system settings forms on BBSCFG.

#include <string>

// The forms of the Configuration, Networking and Servers pull-downs, by the
// key of their item.
// System Paths: the new system path, empty when unchanged.
std::string CONFIGURATION_SYSTEMPATHS();
// General Settings: true when the editor theme changed.
bool CONFIGURATION_GENERALSETTINGS();
void CONFIGURATION_LOGINSETTINGS();
void CONFIGURATION_NEWUSER1();
void CONFIGURATION_NEWUSER2();
void CONFIGURATION_OPTIONALFIELDS();
void CONFIGURATION_PASSWORDPOLICY();
void CONFIGURATION_FILEBASESETTINGS();
void CONFIGURATION_MESSAGESETTINGS();
void CONFIGURATION_CONSOLESETTINGS();
void CONFIGURATION_OFFLINEMAIL();
void CONFIGURATION_SERVEROPTIONS();
void CONFIGURATION_SYSTEMLOGGING();
