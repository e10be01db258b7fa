#include "script/BBS_PYTHON3_Records.h"

void PYTHONRECORDMETHODS(std::vector<PyMethodDef>&) {}
