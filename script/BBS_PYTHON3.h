#pragma once
// BBS_PYTHON3: runs Python scripts (".kpy") through the Python library.
//
// This is the least form: no script runs and nothing is shown. The Python
// bridge replaces it.

#include <string>

// Python3: the Python 3 library, else Python 2.7. Script: the script name
// (".kpy" added when it has no extension) followed by its arguments.
void EXECUTEPYTHONSCRIPT(bool Python3, const std::string& Script);
