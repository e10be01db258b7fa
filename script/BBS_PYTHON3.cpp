#include "script/BBS_PYTHON3.h"

void EXECUTEPYTHONSCRIPT(bool, const std::string&) {}
