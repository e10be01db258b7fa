#pragma once
// BBS_CFG_SYSCFG: the system settings forms. Each edits BBSCFG in memory
// (the main menu writes kelvox.dat when it is left); none saves anything.
// The forms are one table each of labels, hot keys, record offsets, kinds,
// ranges and help lines (BBS_CFG_SYSCFG.cpp).

#include <string>

// The new System Path when the form changed it, else empty.
std::string CONFIGURATION_SYSPATHS();
// True when the Config Theme changed (it is stored only then).
bool CONFIGURATION_GENERALSETTINGS();
void CONFIGURATION_LOGINMATRIX();
void CONFIGURATION_NEWUSER1SETTINGS();
void CONFIGURATION_NEWUSER2SETTINGS();
// Optional user field slots 1 to 3 (4 to 10 are kept as stored).
void CONFIGURATION_OPTIONALFIELDS();
void CONFIGURATION_PASSWORDPOLICY();
void CONFIGURATION_FILESETTINGS();
void CONFIGURATION_MESSAGESETTINGS();
void CONFIGURATION_CONSOLESETTINGS();
void CONFIGURATION_QWKSETTINGS();
void CONFIGURATION_SERVEROPTIONS();
// The log settings of kis.log and poll.log, one page each.
void CONFIGURATION_SYSTEMLOGGING();
