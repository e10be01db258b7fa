#include "menus/BBS_Menus.h"

#include "session/BBS_Core.h"

TMenuEngine::TMenuEngine(TBBSCore* Owner) : Session(Owner) { RESETMENUDATA(); }

TMenuEngine::~TMenuEngine() = default;

void TMenuEngine::RESETMENUDATA() {
    BarPos = 0;
    StackPos = 0;
    MenuName.clear();
    MenuOld.clear();
    ReDraw = 1;
    NoFirstCmd = 0;
}

void TMenuEngine::EXECUTEMENU(bool, bool, bool, bool) {
    // No menus yet: the session ends the way every session ends.
    if (Session) Session->CLOSESESSION(0);
}
