#pragma once
// BBS_USERCHAT: paging a user and the private user chat.
//
// This is the least form: nobody is paged, no chat opens and nothing is
// shown. The user chat replaces it.

#include <cstdint>
#include <string>

// Pages the user on Node; 0 asks for the node.
void PAGEUSERFORCHAT(uint8_t Node);
void OPENUSERCHAT(bool Split, bool Forced, uint8_t Node, const std::string& Name);
