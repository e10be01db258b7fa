#pragma once
// BBS_EDIT_LINE: the line-by-line message editor for callers without the
// full-screen editor. The caller types line after line; a word typed past
// the line width goes to the next line, Backspace at the start of a line
// goes back to the one before, and "/" at the start of a line asks for a
// command ("?ACQRSU": help, abort, continue, quote, redraw, save, upload).

#include <cstdint>
#include <string>

class TAnsiBuffer;

// True when the user saved the text. Switch and Title are not used.
bool LINEEDITOR(TAnsiBuffer& Text, uint8_t Width, int16_t Lines, bool Switch, bool Forced,
                std::string& Title);
