#pragma once
// BBS_CFG_MENUEDIT: the menu editor.
//
// The marquee parsing the editor shares with the menu engine,
// PARSEMARQUEE and PARSEMARQUEETEXT, is built with the menu data in
// menus/BBS_MENUDATA (the engine needs it at run time and the editor builds
// on the menus library, never the other way round).

#include "menus/BBS_MENUDATA.h"
