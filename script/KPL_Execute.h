#pragma once
// KPL_Execute: runs compiled KPL scripts.
//
// This is the least form: no script runs and the result is 0, the result
// of a missing script. The KPL interpreter replaces it.

#include <cstdint>
#include <string>

// Runs the script named by the first word of Script with the rest as its
// parameters; Owner is null or the session. 0: no usable script.
uint8_t EXECUTEKPL(void* Owner, const std::string& Script, bool Switch);
