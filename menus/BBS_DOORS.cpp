#include "menus/BBS_DOORS.h"

void EXECUTEDOOR(bool, bool, const std::string&) {}
