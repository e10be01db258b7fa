#pragma once
// BBS_NODECHAT: the multi-node teleconference.
//
// Callers on different nodes talk in 99 numbered rooms, each with a topic
// kept in DataPath + "chatroom.dat". Every line goes out as a node message
// to the queue of every node in the teleconference (the sender's own
// included); each node reads its queue once a second through the terminal
// layer's key-wait hook and shows what belongs to its room. Line mode lets
// the text scroll under the display file "teleconf"; full-screen mode draws
// "ansitele", whose markers place the chat window, the input row, the room
// number and the topic, and keeps a scrollback of the window. See
// docs/teleconference.md.

#include <cstdint>

// Runs the teleconference until the caller leaves or the session ends.
void NODE_CHAT();
// The poll, installed as the key-wait hook (Data is not used). Shows what
// waits in the node's queue; true when something was shown, so the line
// input redraws its field. Without Force it looks once per second only.
bool GETKEYNODECHATFUNC(void* Data, bool Force);
// Joins room Room (1..99; others change nothing).
void CHANGE_ROOM(uint8_t Room);
// Full-screen mode: the room number and topic at their markers.
void UPDATE_TOPIC();
// Full-screen mode: the chat window again from the scrollback.
void FULLREDRAW();
