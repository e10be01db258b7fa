#pragma once
// BBS_CFG_MSGBASE: the message base list editor.
//
// This is the least form: nothing is shown or changed and the picker picks
// nothing. The base editors replace it.

#include <string>

// Edit: the editor (result empty); else the picker of several bases: their
// permanent indexes joined by ",", empty for none.
std::string CONFIGURATION_MESSAGEBASEEDITOR(bool Edit);
