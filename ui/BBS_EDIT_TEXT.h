#pragma once
// BBS_EDIT_TEXT: the sysop's full-screen text file editor.
//
// Lines the sysop does not edit are written back as they were read: their
// bytes (tabs, control bytes, a literal "^[", more than 255 characters) and
// their line ends. Only an edited line is written from its shown text,
// where a typed "^L" and "^[" become a form feed and an escape.

#include <string>

// False only when FileName is empty and Open (file management) is off.
bool EDITTEXTFILE(bool SaveScreen, bool Open, const std::string& FileName, bool ViewOnly);
