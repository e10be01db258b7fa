#include "session/BBS_TELNET.h"

#include <memory>

#include "data/BBS_DATABASE.h"
#include "foundation/Lib_CryptLib.h"
#include "foundation/Lib_Socket.h"
#include "foundation/Lib_Socket_SSL.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_Input.h"
#include "foundation/m_Strings.h"
#include "foundation/m_Term_Ansi.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {

constexpr int32_t BufferSize = 16384;
constexpr int32_t ChunkSize = 8192;
constexpr uint8_t EscapeKey = 29;  // Ctrl-]

struct TOutboundOptions {
    bool Escape = false;
    bool NoPrompt = false;
    std::string Addr;
    std::string User;
    std::string Pass;
    std::string Term = "ansi/57600";
    uint16_t Port = 23;
};

// The handle as a remote log-in name: letters, digits, ".", "_" and "-"
// only, so that it cannot split an RLOGIN field (a zero byte) or smuggle
// anything else into a remote log-in.
std::string LoginName(const std::string& Handle) {
    std::string r;
    for (char c : Handle) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (keep) r += c;
    }
    return r;
}

// Reads the option words into O; false when a word is none of them.
bool ParseOptions(const std::string& Text, TOutboundOptions& O) {
    std::string rest = Text;
    while (!rest.empty()) {
        std::string word;
        const std::size_t sp = rest.find(' ');
        if (sp == std::string::npos) {
            word = rest;
            rest.clear();
        } else {
            word = rest.substr(0, sp);
            rest.erase(0, sp + 1);
        }
        if (word.size() < 2) return false;  // empty, or a marker alone
        word.erase(0, 1);
        const std::size_t eq = word.find('=');
        if (eq == std::string::npos) {
            const std::string flag = STRUPPER(word);
            if (flag == "ESC")
                O.Escape = true;
            else if (flag == "PROMPT")
                O.NoPrompt = true;
            else
                return false;
            continue;
        }
        const std::string key = STRUPPER(word.substr(0, eq));
        const std::string value = word.substr(eq + 1);
        if (key == "ADDR")
            O.Addr = value;
        else if (key == "USER")
            O.User = value;
        else if (key == "PASS")
            O.Pass = value;
        else if (key == "TERM")
            O.Term = value;
        else if (key == "PORT")
            O.Port = static_cast<uint16_t>(STRS2I(value));
        else
            return false;
    }
    return true;
}

// What a local extended key sends to the remote host; empty for keys that
// send nothing.
std::string ExtendedKeySequence(uint8_t Scan) {
    switch (Scan) {
    case keyF1: return "\x1bOP";
    case keyF2: return "\x1bOQ";
    case keyF3: return "\x1bOR";
    case keyF4: return "\x1bOS";
    case keyF5: return "\x1bOt";
    case keyF6: return "\x1b[17~";
    case keyF7: return "\x1b[18~";
    case keyF8: return "\x1b[19~";
    case keyF9: return "\x1b[20~";
    case keyF10: return "\x1b[21~";
    case keyHome: return "\x1b[H";
    case keyUp: return "\x1b[A";
    case keyPgUp: return "\x1b[V";
    case keyLeft: return "\x1b[D";
    case keyRight: return "\x1b[C";
    case keyEnd: return "\x1b[K";
    case keyDown: return "\x1b[B";
    case keyPgDn: return "\x1b[U";
    case keyInsert: return "\x1b[@";
    case keyDelete: return "\x7f";
    default: return "";
    }
}

// Moves bytes both ways until the escape key, either side going away or
// the end of the session; true when the escape key ended it.
bool Relay(TBBSCore& S, TSocket& Remote, bool EscapeAllowed) {
    TBBSIO& io = *S.IO;
    const bool local = S.LocalMode != 0;
    std::unique_ptr<TSocketSTDIO> caller;
    TSocket* savedSocket = nullptr;
    if (local) {
        // The remote host's cursor position queries are answered to it.
        if (io.Term) {
            savedSocket = io.Term->Socket;
            io.Term->Socket = &Remote;
        }
    } else {
        caller = std::make_unique<TSocketSTDIO>(BufferSize, BufferSize);
        caller->BUFFLUSH();
    }
    Remote.BUFFLUSH();
    io.BUFFLUSH();

    bool escaped = false;
    uint8_t buf[ChunkSize];
    while (!escaped && Remote.Connected && !S.ShutDown) {
        if (Remote.DATAWAITING(1)) {
            const int32_t n = Remote.READBUF(buf, ChunkSize);
            if (n < 0) break;
            if (local) {
                for (int32_t i = 0; i < n; ++i) io.BUFADDCHAR(buf[i]);
                io.BUFFLUSH();
            } else {
                for (int32_t i = 0; i < n; ++i) caller->BUFWRITECHAR(static_cast<char>(buf[i]));
                caller->BUFFLUSH();
            }
        } else if (!local && caller->DATAWAITING(1)) {
            const int32_t n = caller->READBUF(buf, ChunkSize);
            if (n < 0) break;
            for (int32_t i = 0; i < n; ++i) {
                if (buf[i] == EscapeKey && EscapeAllowed) {
                    escaped = true;
                    break;
                }
                Remote.BUFWRITECHAR(static_cast<char>(buf[i]));
            }
            Remote.BUFFLUSH();
        } else if (!local && !caller->Connected) {
            break;  // the caller's side failed
        } else if (local && KEYBOARD) {
            if (!KEYBOARD->Connected) break;  // no keyboard any more
            if (!KEYBOARD->KEYPRESSED()) continue;
            const uint8_t key = static_cast<uint8_t>(KEYBOARD->READKEY());
            if (!KEYBOARD->Connected) break;
            if (key == 0) {
                uint8_t code = 0;
                if (KEYBOARD->READEXTCODE(code)) Remote.BUFWRITESTR(ExtendedKeySequence(code));
            } else if (key == 13) {
                Remote.BUFWRITESTR("\r\n");
            } else if (key == EscapeKey && EscapeAllowed) {
                escaped = true;
            } else {
                Remote.BUFWRITECHAR(static_cast<char>(key));
            }
            Remote.BUFFLUSH();
        }
    }

    if (local && io.Term) io.Term->Socket = savedSocket;
    return escaped;
}

} // namespace

void TELNETCLIENT(TBBSCore* Session, uint8_t Mode, const std::string& Options) {
    if (!Session || !Session->IO) return;
    TBBSCore& S = *Session;
    TBBSIO& io = *S.IO;

    if (Mode == 2 && !ISCRYPTLOADED) {
        io.OUTFULLLN("|CR|12Cryptlib not found: Press a key|PN");
        return;
    }

    TOutboundOptions O;
    O.Port = Mode == 1 ? 513 : Mode == 2 ? 22 : 23;
    if (!ParseOptions(Options, O)) return;
    const std::string handle = LoginName(S.User ? S.User->ThisUser.Handle.str() : std::string());
    O.User = STRREPLACE(O.User, "@USER@", handle);
    O.Pass = STRREPLACE(O.Pass, "@USER@", handle);

    io.PromptInfo[1] = O.Addr;
    io.PromptInfo[2] = STRI2S(O.Port);
    if (!O.NoPrompt) io.OUTFULL(S.GETPROMPT(354));
    io.BUFFLUSH();
    S.LOG(1, "Outbound to " + O.Addr + ":" + STRI2S(O.Port));

    std::unique_ptr<TSocket> remote;
    if (Mode == 2) {
        if (O.User.empty() || O.Pass.empty()) return;
        // Host keys are checked against the data folder's known_hosts; a node
        // that has not named the file yet would have every SSH session refused.
        if (CRYPTKNOWNHOSTS().empty()) CRYPTSETKNOWNHOSTS(BBSCFG.DataPath.str() + "known_hosts");
        auto ssh = std::make_unique<TSocketSSL>(BufferSize, BufferSize);
        ssh->SessionType = CRYPT_SESSION_SSH;
        ssh->StartOnConnect = true;
        ssh->SessionUser = O.User;
        ssh->SessionPassword = O.Pass;
        remote = std::move(ssh);
    } else {
        remote = std::make_unique<TSocket>(BufferSize, BufferSize);
        // Telnet is answered here for every caller, telnet callers too: the
        // internet server ends their telnet at its side (and doubles byte 255
        // of our output), so the remote host's negotiation could never reach
        // their own client. Passed on raw it would show as noise, and a
        // server that waits for its answers would never start a log-in.
        if (Mode == 0) {
            remote->Telnet = true;
            remote->WinWidth = static_cast<uint8_t>(io.ScreenCols);
            remote->WinHeight = static_cast<uint8_t>(io.ScreenRows);
        }
    }

    if (!remote->CONNECT(O.Addr, O.Port, 1000, nullptr)) {
        if (!O.NoPrompt) io.OUTFULLLN(S.GETPROMPT(356));
        io.BUFFLUSH();
        return;
    }
    if (!O.NoPrompt) io.OUTFULLLN(S.GETPROMPT(355));
    io.BUFFLUSH();

    if (Mode == 1) {
        // RFC 1282: an empty string, the local user, the remote user and the
        // terminal type/speed, each ended by a zero byte; the server answers
        // with one zero byte.
        std::string hello;
        hello += '\0';
        hello += O.Pass;
        hello += '\0';
        hello += O.User;
        hello += '\0';
        hello += O.Term;
        hello += '\0';
        remote->WRITEBUF(hello.data(), static_cast<int32_t>(hello.size()));
        if (remote->DATAWAITING(3000)) {
            uint8_t ack;
            remote->READBUF(&ack, 1);
        }
    }

    const bool escaped = Relay(S, *remote, O.Escape);

    remote->DISCONNECT();
    remote.reset();
    S.InputTimer = TIMERSECONDS();
    if (escaped) io.OUTPIPE("|16");
}
