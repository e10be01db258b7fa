#include "script/KPL_Execute.h"

uint8_t EXECUTEKPL(void*, const std::string&, bool) { return 0; }
