#include "ui/BBS_EDIT_LINE.h"

bool LINEEDITOR(TAnsiBuffer&, uint8_t, int16_t, bool, bool, std::string&) { return false; }
