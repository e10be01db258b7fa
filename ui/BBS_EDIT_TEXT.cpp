#include "ui/BBS_EDIT_TEXT.h"

bool EDITTEXTFILE(bool, bool, const std::string&, bool) { return false; }
