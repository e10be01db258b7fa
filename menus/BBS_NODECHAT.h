#pragma once
// BBS_NODECHAT: the multi-node teleconference.
//
// This is the least form: the caller is back at once and nothing is shown.
// The teleconference replaces it.

void NODE_CHAT();
