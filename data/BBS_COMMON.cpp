#include "data/BBS_COMMON.h"

#include <cerrno>
#include <csignal>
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
    ::kill(-Pid, SIGTERM);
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

}  // namespace

int32_t SHELLRUN(const std::string& Command, const std::function<bool()>& Abandon,
                 bool* ForkFailed) {
    const int Tty = TerminalFd();
    // The child waits for this pipe until it owns the terminal, so it never
    // reads it from the background.
    int Sync[2] = {-1, -1};
    if (::pipe(Sync) != 0) Sync[0] = Sync[1] = -1;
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
        ::setpgid(0, 0);
        if (Sync[0] >= 0) {
            ::close(Sync[1]);
            char c;
            while (::read(Sync[0], &c, 1) < 0 && errno == EINTR) {}
            ::close(Sync[0]);
        }
        // The node's own handling of signals is not the program's.
        for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGTERM, SIGHUP, SIGPIPE,
                        SIGCHLD})
            ::signal(sig, SIG_DFL);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execl("/bin/sh", "sh", "-c", Command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    GiveTerminal(Tty, pid);
    if (Sync[0] >= 0) {
        ::close(Sync[0]);
        ::close(Sync[1]);
    }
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
            break;
        }
        if (r < 0 && errno != EINTR) break;
        if (Abandon && Abandon()) {
            EndGroup(pid);
            break;
        }
        Sleep100ms();
    }
    GiveTerminal(Tty, ::getpgrp());
    return result;
}

int32_t SHELLDOS(const std::string& Folder, const std::string& Command, bool Watch) {
    SHELLSESSION->FlushOutput();
    SHELLSESSION->SaveUser();
    if (CONSOLE) CONSOLE->SETRAWMODE(false);
    if (!Folder.empty()) DIRCHANGE(Folder);
    LogLine("Executing: " + Command, 2);

    std::function<bool()> gone;
    if (Watch) {
        gone = [] {
            return (CONSOLE && !CONSOLE->Connected) || (KEYBOARD && !KEYBOARD->Connected) ||
                   SHELLSESSION->ShutDown();
        };
    } else {
        // Polled like a watched program, but never given up on.
        gone = [] { return false; };
    }
    bool forkFailed = false;
    int32_t result = SHELLRUN(Command, gone, &forkFailed);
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
