#pragma once
// BBS_EDIT_LINE: the line-by-line message editor.
//
// This is the least form: nothing is edited and the text counts as
// abandoned. The editor replaces it.

#include <cstdint>
#include <string>

class TAnsiBuffer;

// True when the user saved the text.
bool LINEEDITOR(TAnsiBuffer& Text, uint8_t Width, int16_t Lines, bool Switch, bool Forced,
                std::string& Title);
