#pragma once
// BBS_ANSIVIEWER: the ANSI picture viewer and the ANSI gallery.
//
// ANSIVIEWER parses one picture into a TAnsiBuffer and shows it in the
// window of a screen template, scrolled in both directions with percent
// bars; ANSIGALLERY browses a folder tree of pictures in a list box and
// opens them with the viewer. See docs/ansiviewer.md.

#include <string>

// Data: a template name, ";" and a picture file, with the options /BAUD=,
// /COLS= and /END anywhere.
void ANSIVIEWER(const std::string& Data);
// Data: the gallery's root folder, with the options /TEMPLATE= and /NOSAUCE.
void ANSIGALLERY(const std::string& Data);
