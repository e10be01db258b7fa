#include "config/BBS_CFG_MENUEDIT.h"

void PARSEMARQUEE(std::string&, RECMENUMARQUEE&) {}
void PARSEMARQUEETEXT(const std::string&, bool, RECMENUMARQUEE&) {}
