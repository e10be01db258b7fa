#include "menus/BBS_ANSIVIEWER.h"

void ANSIVIEWER(const std::string&) {}
void ANSIGALLERY(const std::string&) {}
