#pragma once
// BBS_ANSIVIEWER: the ANSI picture viewer and the ANSI gallery.
//
// This is the least form: nothing is shown. The viewer and the gallery
// replace it.

#include <string>

// Data: a template name, ";" and a picture file, with the options /BAUD=,
// /COLS= and /END anywhere.
void ANSIVIEWER(const std::string& Data);
void ANSIGALLERY(const std::string& Data);
