#pragma once
// BBS_USERCHAT: paging a user and the private user chat.
//
// A page is a node message (kind 8, or 9 for a sysop who breaks in); the
// paged node answers with kind 10 and both nodes open the chat. Each side
// appends the keys its caller types to DataPath + "userchat.<other node>"
// and shows what arrives in "userchat.<own node>"; the byte 255 ends the
// chat. Two ANSI callers get the split screen of the theme template and
// display file "userchat", anyone else the line chat. See
// docs/teleconference.md.

#include <cstdint>
#include <string>

// Pages the user on Node; 0 asks for the node.
void PAGEUSERFORCHAT(uint8_t Node);
// Runs the chat with Name on node Node until either side ends it or the
// session ends. A Forced side cannot end it with Escape.
void OPENUSERCHAT(bool Split, bool Forced, uint8_t Node, const std::string& Name);
