#pragma once
// The methods of the module kelvox_bbs and the record dictionaries they
// hand to scripts (docs/python.md lists the keys).

#include <string>

#include "script/LIB_PYTHON3.h"

// The method table of kelvox_bbs, ending in an empty entry.
PyMethodDef* PYTHONBBSMETHODS();
// The method table of sys.stdout (write and flush), ending in an empty entry.
PyMethodDef* PYTHONOUTPUTMETHODS();
// The parameter string of the running script.
const std::string& PYTHONPARAMS();
// The process's one engine.
TPythonEngine& PYTHONENGINE();
