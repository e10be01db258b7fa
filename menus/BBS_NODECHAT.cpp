#include "menus/BBS_NODECHAT.h"

void NODE_CHAT() {}
