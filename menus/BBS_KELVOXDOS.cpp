#include "menus/BBS_KELVOXDOS.h"

void KELVOXDOS() {}
