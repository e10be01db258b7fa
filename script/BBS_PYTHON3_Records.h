#pragma once
// The record methods of kelvox_bbs (users, bases, groups, addresses, the
// configuration, message bases and file lists) and the dictionaries they
// return. docs/python.md lists every key and the field behind it.

#include <vector>

#include "script/LIB_PYTHON3.h"

// Appends the record methods to a method table.
void PYTHONRECORDMETHODS(std::vector<PyMethodDef>& Table);
