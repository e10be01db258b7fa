#include "data/BBS_COMMON.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "data/BBS_DATABASE.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Input.h"
#include "foundation/m_Output.h"
#include "foundation/m_Strings.h"

namespace {
TShellSession NeutralShell;
}
TShellSession* SHELLSESSION = &NeutralShell;

// --- Shell-out ---------------------------------------------------------------

std::string SHELLQUOTE(const std::string& Text) {
    if (Text.empty()) return std::string();
    std::string out = "'";
    for (char c : Text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string SHELLQUOTEMASK(const std::string& Text) {
    std::string out;
    std::string run;
    for (char c : Text) {
        if (c == '*' || c == '?') {
            out += SHELLQUOTE(run);
            run.clear();
            out += c;
        } else {
            run += c;
        }
    }
    out += SHELLQUOTE(run);
    return out;
}

namespace {

void Sleep100ms() {
    struct timespec ts {0, 100 * 1000 * 1000};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

int32_t StatusResult(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

void LogLine(const std::string& text, uint8_t level) {
    SHELLSESSION->Log(text, level);
}

}  // namespace

namespace {

// The terminal the program shares with the node, when it has one.
int TerminalFd() { return ::isatty(STDIN_FILENO) ? STDIN_FILENO : -1; }

// Makes Group the terminal's foreground group: keys such as Ctrl-C then
// signal that group only. SIGTTOU is held off while the node, itself in the
// background then, hands the terminal back.
void GiveTerminal(int Fd, pid_t Group) {
    if (Fd < 0) return;
    sigset_t block, old;
    ::sigemptyset(&block);
    ::sigaddset(&block, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &block, &old);
    ::tcsetpgrp(Fd, Group);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Ends the program's whole process group: SIGTERM, a short grace, then
// SIGKILL; the child is always reaped.
void EndGroup(pid_t Pid) {
    // A child that has not yet made its group is reached by its own id.
    if (::kill(-Pid, SIGTERM) != 0) ::kill(Pid, SIGTERM);
    ::kill(-Pid, SIGCONT);
    int status = 0;
    for (int i = 0; i < 20; ++i) {
        pid_t r = ::waitpid(Pid, &status, WNOHANG);
        if (r == Pid || (r < 0 && errno != EINTR)) {
            ::kill(-Pid, SIGKILL);  // what the program left behind in its group
            return;
        }
        Sleep100ms();
    }
    ::kill(-Pid, SIGKILL);
    while (::waitpid(Pid, &status, 0) < 0 && errno == EINTR) {}
}

int64_t MonotonicMs() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The child's side: its own group, or a session of its own for a program
// that must not reach the terminal; then the shell.
[[noreturn]] void StartChild(const std::string& Command, TProgramUse Use, int SyncFd) {
    if (Use == TProgramUse::Caller) {
        ::setpgid(0, 0);
        if (SyncFd >= 0) {
            char c;
            while (::read(SyncFd, &c, 1) < 0 && errno == EINTR) {}
        }
    } else {
        // No controlling terminal: an archiver asking for a password on
        // /dev/tty gets no terminal to wait on.
        ::setsid();
    }
    if (SyncFd >= 0) ::close(SyncFd);
    if (Use == TProgramUse::System) {
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0 && null != STDIN_FILENO) {
            ::dup2(null, STDIN_FILENO);
            ::close(null);
        }
    }
    // The node's own handling of signals is not the program's.
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD})
        ::signal(sig, SIG_DFL);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execl("/bin/sh", "sh", "-c", Command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
}

}  // namespace

int32_t SHELLRUN(const std::string& Command, const TProgramRun& How, bool* ForkFailed) {
    const bool caller = How.Use == TProgramUse::Caller;
    const int Tty = caller ? TerminalFd() : -1;
    // A door waits for this pipe until it owns the terminal, so it never
    // reads it from the background.
    int Sync[2] = {-1, -1};
    if (caller && ::pipe(Sync) != 0) Sync[0] = Sync[1] = -1;
    pid_t pid = ::fork();
    if (ForkFailed) *ForkFailed = pid < 0;
    if (pid < 0) {
        if (Sync[0] >= 0) {
            ::close(Sync[0]);
            ::close(Sync[1]);
        }
        return -1;
    }
    if (pid == 0) {
        if (Sync[1] >= 0) ::close(Sync[1]);
        StartChild(Command, How.Use, Sync[0]);
    }
    // Set on both sides, so the group exists whichever runs first.
    if (caller) ::setpgid(pid, pid);
    GiveTerminal(Tty, pid);
    if (Sync[0] >= 0) {
        ::close(Sync[0]);
        ::close(Sync[1]);
    }
    const int64_t deadline = How.TimeLimit > 0 ? MonotonicMs() + int64_t{How.TimeLimit} * 1000 : 0;
    int status = 0;
    int32_t result = -1;
    for (;;) {
        pid_t r = ::waitpid(pid, &status, WNOHANG | WUNTRACED);
        if (r == pid) {
            if (WIFSTOPPED(status)) {
                // A stopped program has not ended: let it go on.
                ::kill(-pid, SIGCONT);
                continue;
            }
            result = StatusResult(status);
            // What the program left running in its group goes with it.
            if (!caller) ::kill(-pid, SIGKILL);
            break;
        }
        if (r < 0 && errno != EINTR) break;
        if ((How.Abandon && How.Abandon()) || (deadline != 0 && MonotonicMs() >= deadline)) {
            EndGroup(pid);
            break;
        }
        Sleep100ms();
    }
    GiveTerminal(Tty, ::getpgrp());
    return result;
}

bool CALLERGONE() {
    if ((CONSOLE && !CONSOLE->Connected) || (KEYBOARD && !KEYBOARD->Connected) ||
        SHELLSESSION->ShutDown())
        return true;
    // The node reads nothing while a program runs: a hang-up shows on the
    // terminal itself.
    const int fd = TerminalFd();
    if (fd < 0) return false;
    struct pollfd p {fd, 0, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

int32_t SHELLDOS(const std::string& Folder, const std::string& Command, TProgramUse Use) {
    SHELLSESSION->FlushOutput();
    SHELLSESSION->SaveUser();
    // Only the caller's own program uses the terminal; lrzsz sets the mode
    // it wants itself and puts back the one it found.
    if (CONSOLE && Use == TProgramUse::Caller) CONSOLE->SETLINEMODE();
    if (!Folder.empty()) DIRCHANGE(Folder);
    LogLine("Executing: " + Command, 2);

    TProgramRun how;
    how.Use = Use;
    how.TimeLimit = Use == TProgramUse::System ? SystemProgramTimeLimit : 0;
    how.Abandon = CALLERGONE;
    bool forkFailed = false;
    int32_t result = SHELLRUN(Command, how, &forkFailed);
    if (forkFailed) SHELLSESSION->LogError("Error forking: " + Command);

    if (CONSOLE) CONSOLE->SETRAWMODE(true);
    if (!BBSCFG.SystemPath.empty()) DIRCHANGE(BBSCFG.SystemPath);
    SHELLSESSION->ReloadUser();
    SHELLSESSION->ResetInputTimer();
    LogLine("Execution complete: " + STRI2S(result), 2);
    return result;
}

// --- Other common routines -----------------------------------------------------

std::string DRAWACCESSFLAGS(ACCESSFLAGTYPE Flags) {
    std::string out(26, '-');
    for (int i = 0; i < 26; ++i)
        if (Flags & (ACCESSFLAGTYPE{1} << (i + 1))) out[i] = static_cast<char>('A' + i);
    return out;
}

bool BOOL_SEARCH(const std::string& Pattern, const std::string& Text) {
    if (Pattern.empty()) return true;
    return STRUPPER(Text).find(STRUPPER(Pattern)) != std::string::npos;
}
