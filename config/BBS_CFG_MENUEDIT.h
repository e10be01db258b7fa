#pragma once
// BBS_CFG_MENUEDIT: the menu editor.
//
// The marquee parsing the editor shares with the menu engine,
// PARSEMARQUEE and PARSEMARQUEETEXT, is built with the menu data in
// menus/BBS_MENUDATA (the engine needs it at run time and the editor builds
// on the menus library, never the other way round).
//
// CONFIGURATION_MENUEDITOR is the least form so far: nothing is shown or
// changed. The menu editor replaces it.

#include "data/BBS_RECORDS.h"
#include "menus/BBS_MENUDATA.h"

// With a theme, that theme's menus (on a copy of the record); with none,
// the theme is asked first.
void CONFIGURATION_MENUEDITOR(const RECTHEME* Theme);
