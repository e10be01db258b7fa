#include "config/BBS_CFG_MAIN.h"

void CONFIGURATION_MAINMENU() {}
void CONFIGURATION_EXECUTEEDITOR(char, const std::string&) {}
