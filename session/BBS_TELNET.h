#pragma once
// BBS_TELNET: the BBS as a terminal to another host. TELNETCLIENT opens an
// outbound telnet, RLOGIN or SSH connection, relays bytes between it and the
// caller until either side ends (or the caller types the escape key), and
// returns to the menu. Nothing outlives the call.

#include <cstdint>
#include <string>

class TBBSCore;

// Mode 0 telnet, 1 RLOGIN, 2 SSH.
//
// Options are words separated by single spaces; the first character of each
// word is a marker and is skipped ("/ADDR=bbs.example.org /PORT=2323 /ESC"):
//   ESC          Ctrl-] from the caller ends the connection
//   PROMPT       no prompts 354 (connecting), 355 (connected), 356 (failed)
//   ADDR=host    where to connect
//   USER=name    RLOGIN remote user; SSH log-in
//   PASS=text    RLOGIN local user field; SSH password
//   TERM=text    RLOGIN terminal type and speed ("ansi/57600")
//   PORT=n       default 23, 513 or 22 by mode
// Any other word, an empty one included, cancels the command silently.
// "@USER@" in USER and PASS stands for the caller's handle, cut to letters,
// digits, ".", "_" and "-" so that it is a plain remote log-in name.
void TELNETCLIENT(TBBSCore* Session, uint8_t Mode, const std::string& Options);
