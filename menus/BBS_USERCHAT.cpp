#include "menus/BBS_USERCHAT.h"

void PAGEUSERFORCHAT(uint8_t) {}
void OPENUSERCHAT(bool, bool, uint8_t, const std::string&) {}
