#pragma once
// BBS_GENERAL: the general commands behind the menus: user list, last
// callers, system history, time bank, voting booth, one-liners,
// auto-signature and BBS lists.
//
// This is the least form: every routine returns at once and shows nothing.
// The general commands replace it.

#include <cstdint>
#include <string>

// User list, last callers, system history, time bank.
void SHOWUSERLIST(const std::string& Data);
void SHOWLASTCALLERS(uint8_t Count);
void SHOWBBSHISTORY(uint16_t Days);
void ADD_TIMEBANK();
void GET_TIMEBANK();

// Voting booth.
void ADD_BOOTH();
void VOTING_BOOTH_DELETE();
void VOTING_BOOTH(bool Forced, int16_t Number);
void VOTING_BOOTH_NEW(bool Forced);
void VOTING_RESULT(int16_t Number);

// One-liners, auto-signature, BBS lists.
void SHOWONELINERS(const std::string& Data);
void AUTOSIG_EDIT();
void AUTOSIG_VIEW();
void ADD_BBS_LIST(const std::string& List);
void VIEW_BBS_LIST(bool Long, const std::string& Data);
