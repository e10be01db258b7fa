#pragma once
// BBS_EDIT_TEXT: the sysop's full-screen text file editor.
//
// This is the least form: nothing is edited. The editor replaces it.

#include <string>

bool EDITTEXTFILE(bool SaveScreen, bool Open, const std::string& FileName, bool Switch);
