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

int32_t SHELLRUN(const std::string& Command, const std::function<bool()>& Abandon,
                 bool* ForkFailed) {
    pid_t pid = ::fork();
    if (ForkFailed) *ForkFailed = pid < 0;
    if (pid < 0) return -1;
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", Command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (!Abandon) {
        pid_t r;
        while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
        return r == pid ? StatusResult(status) : -1;
    }
    for (;;) {
        pid_t r = ::waitpid(pid, &status, WNOHANG | WUNTRACED);
        if (r == pid) return StatusResult(status);
        if (r < 0 && errno != EINTR) return -1;
        if (Abandon()) {
            ::kill(pid, SIGTERM);
            return -1;
        }
        Sleep100ms();
    }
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
