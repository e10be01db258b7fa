#pragma once
// The configuration editor's shared pickers, built here because the UI
// toolkit's editors use them too and ui/ builds below config/
// (config/BBS_CFG_COMMON offers them under its name).

#include <cstdint>
#include <string>

// A command pop-up from column 28 to 54 starting at row Top: Options holds
// up to 15 entries "K-Text|" (texts up to 25 characters). The chosen
// entry's key; Escape (and the session's end) give 27.
char GETCOMMANDOPTION(uint8_t Top, const std::string& Options, int16_t Theme);
