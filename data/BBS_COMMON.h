#pragma once
// BBS_COMMON: small routines several subsystems share: the shell-out that
// starts external programs (doors, protocols, archivers, upload tests), the
// letter form of access flags and the plain text search of list searches.

#include <cstdint>
#include <functional>
#include <string>

#include "data/BBS_RECORDS.h"

// --- Shell-out ---------------------------------------------------------------

// What the shell-out needs of the session around it. The data files sit
// below the session in the build, so they declare this interface and a
// program with a session wires its own; until then (kutil, tests) every
// step answers neutrally and is skipped.
class TShellSession {
public:
    virtual ~TShellSession() = default;
    virtual void FlushOutput() {}   // the terminal layer's buffer
    virtual void SaveUser() {}      // write the logged-on user's record
    virtual void ReloadUser() {}    // read it back after the program
    virtual void Log(const std::string&, uint8_t) {}  // node log line, level
    virtual void LogError(const std::string&) {}
    virtual bool ShutDown() { return false; }  // the session is ending
    virtual void ResetInputTimer() {}  // the program's time is no idle time
};
// The wired session; never null (the neutral one until a program sets its
// own, which must outlive every shell-out).
extern TShellSession* SHELLSESSION;

// Text quoted for /bin/sh as one literal word: in single quotes, an embedded
// quote written as '\''. Empty text gives nothing at all, so an unused
// substitution does not become an empty argument.
std::string SHELLQUOTE(const std::string& Text);
// As SHELLQUOTE, but the wildcards * and ? stay outside the quotes, so the
// shell still expands a mask against the files on disk while every other
// character of it stays literal.
std::string SHELLQUOTEMASK(const std::string& Text);

// Runs Command through "/bin/sh -c" in the current folder with the
// process's standard handles and waits for it. With Abandon set, it is
// asked every 100 ms; when it answers true the program is sent SIGTERM and
// the wait ends with -1. Result: the exit code (0..255), 128 + the signal
// for a program killed by a signal (as the shell reports it), 127 when the
// shell could not be started, -1 when it could not be forked or the wait
// ended early (a stopped program, an abandoned wait). ForkFailed, when
// given, tells whether the -1 came from the fork.
int32_t SHELLRUN(const std::string& Command, const std::function<bool()>& Abandon = nullptr,
                 bool* ForkFailed = nullptr);

// Starts Command in a shell on the caller's connection and waits for it:
// flushes output, saves the user, leaves raw mode, changes to Folder (when
// given), logs, runs, then restores raw mode, the system folder, the user
// record and the inactivity timer. With Watch the program is sent SIGTERM
// as soon as the caller's connection fails or the session shuts down.
// Result as SHELLRUN.
int32_t SHELLDOS(const std::string& Folder, const std::string& Command, bool Watch);

// --- Other common routines -----------------------------------------------------

// 26 characters: the letter A..Z where its flag is set, else "-".
std::string DRAWACCESSFLAGS(ACCESSFLAGTYPE Flags);
// True when Pattern is empty or occurs in Text, ASCII case ignored.
bool BOOL_SEARCH(const std::string& Pattern, const std::string& Text);
