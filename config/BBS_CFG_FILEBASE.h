#pragma once
// BBS_CFG_FILEBASE: the file base list editor.
//
// This is the least form: nothing is shown or changed and the picker picks
// nothing. The base editors replace it.

#include <string>

// As CONFIGURATION_MESSAGEBASEEDITOR, on the file bases.
std::string CONFIGURATION_FILEBASEEDITOR(bool Edit);
