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

// How a program the node starts meets the caller's terminal.
enum class TProgramUse : uint8_t {
    // A door or shell-out: the caller's own program. It gets the terminal
    // in line mode as its foreground group, as a shell gives it.
    Caller,
    // An external transfer protocol: the caller's connection as its
    // standard handles, but in a session of its own without a controlling
    // terminal, so it cannot hold the node through /dev/tty.
    Transfer,
    // The system's own work (archivers, upload tests): no terminal at all,
    // standard input from /dev/null, and a time limit.
    System,
};

// Seconds a program of the system's own work may run before it is ended.
constexpr int32_t SystemProgramTimeLimit = 600;

struct TProgramRun {
    TProgramUse Use = TProgramUse::Caller;
    int32_t TimeLimit = 0;  // seconds; 0 = none
    // Asked every 100 ms; true ends the program's whole group at once.
    std::function<bool()> Abandon;
};

// Runs Command through "/bin/sh -c" in the current folder, in a process
// group of its own, and waits for it. When Abandon answers true or the
// time limit passes, the group is sent SIGTERM, then SIGKILL after a short
// grace, and the wait ends with -1. Result: the exit code (0..255),
// 128 + the signal for a program killed by a signal (as the shell reports
// it), 127 when the shell could not be started, -1 when it could not be
// forked or the wait ended early (an abandoned wait, the time limit).
// ForkFailed, when given, tells whether the -1 came from the fork.
int32_t SHELLRUN(const std::string& Command, const TProgramRun& How = {}, bool* ForkFailed = nullptr);

// True when the caller is gone or the session is ending: a failed console
// or keyboard, the session's ShutDown, or a hung-up terminal.
bool CALLERGONE();

// Starts Command and waits for it: flushes output, saves the user, gives a
// door the terminal in line mode, changes to Folder (when given), logs,
// runs, then restores raw mode, the system folder, the user record and the
// inactivity timer. Whatever its use, the program's group is ended as soon
// as the caller hangs up or the session shuts down; a program of the
// system's own work also at its time limit. Result as SHELLRUN.
int32_t SHELLDOS(const std::string& Folder, const std::string& Command, TProgramUse Use);

// --- Other common routines -----------------------------------------------------

// 26 characters: the letter A..Z where its flag is set, else "-".
std::string DRAWACCESSFLAGS(ACCESSFLAGTYPE Flags);
// True when Pattern is empty or occurs in Text, ASCII case ignored.
bool BOOL_SEARCH(const std::string& Pattern, const std::string& Text);
