#include "menus/BBS_GENERAL.h"

void SHOWUSERLIST(const std::string&) {}
void SHOWLASTCALLERS(uint8_t) {}
void SHOWBBSHISTORY(uint16_t) {}
void ADD_TIMEBANK() {}
void GET_TIMEBANK() {}
void ADD_BOOTH() {}
void VOTING_BOOTH_DELETE() {}
void VOTING_BOOTH(bool, int16_t) {}
void VOTING_BOOTH_NEW(bool) {}
void VOTING_RESULT(int16_t) {}
void SHOWONELINERS(const std::string&) {}
void AUTOSIG_EDIT() {}
void AUTOSIG_VIEW() {}
void ADD_BBS_LIST(const std::string&) {}
void VIEW_BBS_LIST(bool, const std::string&) {}
