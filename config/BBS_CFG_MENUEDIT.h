#pragma once
// BBS_CFG_MENUEDIT: the menu editor's marquee parsing.
//
// This is the least form: the marquee is left as it is. The menu editor
// replaces it.

#include <string>

struct RECMENUMARQUEE;

// Takes the seven setting numbers off the front of Marquee into Rec and
// parses the text that remains.
void PARSEMARQUEE(std::string& Marquee, RECMENUMARQUEE& Rec);
// Turns a marquee text into its characters and colours; Append adds them to
// those held.
void PARSEMARQUEETEXT(const std::string& Text, bool Append, RECMENUMARQUEE& Rec);
