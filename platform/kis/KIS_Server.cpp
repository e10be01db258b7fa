#include "platform/kis/KIS_Server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"

namespace {

// A side stops being read while this much waits for the other side, so a
// caller that does not read (or a node that does not) holds bounded memory.
constexpr std::size_t BufLimit = 16384;
constexpr std::size_t ReadChunk = 4096;
// Time the caller gets to take the last output before the socket closes,
// and to close its end after ours is shut.
constexpr uint64_t DrainMs = 5000;
constexpr uint64_t LingerMs = 2000;
// After a stop request: how long nodes get to end after their hang-up.
constexpr uint64_t StopGraceMs = 10000;
// Accepts per wake of a listener, so one flood cannot starve the relay.
constexpr int AcceptBurst = 64;
// Pause of the listeners when the process is out of descriptors.
constexpr uint64_t FdPauseMs = 200;
// The node keeps only what fits its fields: -HOST up to 80 characters.
constexpr std::size_t MaxHostName = 80;

uint64_t nowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }
void setCloseOnExec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

std::string numericHost(const sockaddr* sa, socklen_t len) {
    char host[NI_MAXHOST] = {};
    if (getnameinfo(sa, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return "unknown";
    return host;
}

std::string lowerCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

struct TKisServer::TConn {
    int Sock = -1;
    int Master = -1;
    pid_t Pid = 0;
    std::size_t Server = 0;
    sockaddr_storage Peer{};
    socklen_t PeerLen = 0;
    std::string Address;
    uint16_t Node = 0;
    bool Admitted = false;  // holds a connection slot and a node number
    bool Started = false;   // the node process was started
    bool Finished = false;  // the node has ended (or never started): slot free
    bool Closing = false;   // nothing more goes to a node: flush, shut, close
    bool HungUp = false;    // the node was sent its SIGHUP
    bool WriteShut = false;
    uint64_t Deadline = 0;  // end of negotiation, of the drain or of the linger
    time_t Connected = 0;
    TKisTelnet Telnet;
    std::string ToClient;
    std::string ToNode;
    uint32_t SizeApplied = 0;
};

TKisServer::TKisServer(TKisOptions Opts) : Options(std::move(Opts)) {}

TKisServer::~TKisServer() {
    for (auto& l : Listeners)
        if (l.Fd >= 0) close(l.Fd);
    for (auto& c : Conns) {
        if (c->Sock >= 0) close(c->Sock);
        if (c->Master >= 0) close(c->Master);
    }
    if (SignalFd >= 0) close(SignalFd);
}

std::string TKisServer::NodeErrorLog(uint16_t Node) const {
    // Beside kis.log.
    return LogFile.substr(0, LogFile.rfind('/') + 1) + "node" + std::to_string(Node) + ".err";
}

void TKisServer::Log(const std::string& Text) {
    const std::string line = FORMATDATE(CURDATEDT(), "YYYY.MM.DD HH:II:SS") + " " + Text;
    if (!LogFile.empty()) APPENDTEXT(LogFile, line);
    if (Options.LogToStdout) {
        std::fputs((line + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
}

std::string TKisServer::Who(const TConn& C) const {
    return Servers[C.Server].Rec.ID.str() + " " + C.Address;
}

// --- Listening -----------------------------------------------------------------

bool TKisServer::Listen(std::size_t Server, const TKisBindAddress& Bind, uint16_t Port, uint16_t& BoundPort,
                        std::string& Error) {
    const int fd = socket(Bind.Family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage ss{};
    socklen_t len = 0;
    if (Bind.Family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        a->sin_family = AF_INET;
        a->sin_port = htons(Port);
        inet_pton(AF_INET, Bind.Address.c_str(), &a->sin_addr);
        len = sizeof *a;
    } else {
        // The IPv4 side has a socket of its own when both are wanted.
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(Port);
        inet_pton(AF_INET6, Bind.Address.c_str(), &a->sin6_addr);
        len = sizeof *a;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || listen(fd, SOMAXCONN) != 0) {
        Error = Bind.Address + " port " + std::to_string(Port) + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    len = sizeof ss;
    getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    BoundPort = ntohs(Bind.Family == AF_INET ? reinterpret_cast<sockaddr_in*>(&ss)->sin_port
                                             : reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
    Listeners.push_back({fd, Server});
    const std::string shown = Bind.Family == AF_INET6 ? "[" + Bind.Address + "]" : Bind.Address;
    ListenText.push_back(shown + ":" + std::to_string(BoundPort) + " (" + Servers[Server].Rec.ID.str() + ")");
    return true;
}

bool TKisServer::Open(std::string& Error) {
    const std::string logPath = BBSCFG.LogPath.str().empty() ? BBSCFGPATH : BBSCFG.LogPath.str();
    LogFile = DIRSLASH(logPath) + "kis.log";
    if (!LOADTELNETSERVERS(BBSCFG.DataPath.str() + "servers.dat", Servers, Error)) return false;
    std::string problems;
    for (std::size_t i = 0; i < Servers.size(); ++i) {
        const SERVERINFORECORD& rec = Servers[i].Rec;
        uint16_t port = rec.Port;
        if (i == 0 && Options.PortOverride >= 0) port = static_cast<uint16_t>(Options.PortOverride);
        else if (port == 0) continue;  // a port of 0 is the server switched off
        std::vector<TKisBindAddress> binds;
        std::string err;
        if (!SERVERBINDADDRESSES(rec, binds, err)) {
            problems += "server " + std::to_string(Servers[i].Record + 1) + ": " + err + "\n";
            continue;
        }
        for (const auto& b : binds) {
            uint16_t bound = 0;
            if (!Listen(i, b, port, bound, err)) {
                problems += "server " + std::to_string(Servers[i].Record + 1) + ": " + err + "\n";
                continue;
            }
            // Both families of one server share the port picked for the first.
            port = bound;
        }
    }
    if (!problems.empty()) Log("kis: " + problems.substr(0, problems.size() - 1));
    if (Listeners.empty()) {
        Error = Servers.empty() ? "no active telnet server in servers.dat"
                                : "no telnet server could listen" + (problems.empty() ? "" : ":\n" + problems);
        return false;
    }
    for (const auto& t : ListenText) Log("kis: listening on " + t);
    return true;
}

// --- Callers ---------------------------------------------------------------------

bool TKisServer::NodeInUse(uint16_t Node) const {
    for (const auto& c : Conns)
        if (c->Admitted && !c->Finished && c->Node == Node) return true;
    // A node file belongs to a node started elsewhere; one left by a node
    // that died is stale, and the node started there takes it over.
    return NODEFILEINUSE(Node);
}

uint32_t TKisServer::ServerConnections(std::size_t Server, const std::string* Address) const {
    uint32_t n = 0;
    for (const auto& c : Conns)
        if (c->Admitted && !c->Finished && c->Server == Server && (!Address || c->Address == *Address)) ++n;
    return n;
}

void TKisServer::Accept(const TListener& L) {
    for (int i = 0; i < AcceptBurst; ++i) {
        auto c = std::make_unique<TConn>();
        c->PeerLen = sizeof c->Peer;
        const int fd = accept4(L.Fd, reinterpret_cast<sockaddr*>(&c->Peer), &c->PeerLen,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE) {
                Log("kis: out of file descriptors, not accepting for a moment");
                ListenPauseUntil = nowMs() + FdPauseMs;
            }
            return;
        }
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
        c->Sock = fd;
        c->Server = L.Server;
        c->Address = numericHost(reinterpret_cast<sockaddr*>(&c->Peer), c->PeerLen);
        c->Connected = time(nullptr);
        TConn& conn = *c;
        Conns.push_back(std::move(c));

        const SERVERINFORECORD& rec = Servers[L.Server].Rec;
        TKisAdmit why = ADMITCALLER(rec, ServerConnections(L.Server, nullptr),
                                    ServerConnections(L.Server, &conn.Address));
        uint16_t node = 0;
        if (why == TKisAdmit::Accept) {
            node = PICKNODE(BBSCFG.MaxNodes, [this](uint16_t n) { return NodeInUse(n); });
            if (node == 0) why = TKisAdmit::NoNode;
        }
        if (why != TKisAdmit::Accept) {
            Refuse(conn, why);
            continue;
        }
        conn.Admitted = true;
        conn.Node = node;
        conn.ToClient = conn.Telnet.Start();
        conn.Deadline = nowMs() + Options.NegotiateMs;
        Log(Who(conn) + " connected, node " + std::to_string(node));
    }
}

void TKisServer::Refuse(TConn& C, TKisAdmit Why) {
    const SERVERINFORECORD& rec = Servers[C.Server].Rec;
    std::string reason;
    switch (Why) {
        case TKisAdmit::ServerFull:
            // The node's own word for "no room", which callers know.
            C.ToClient = "BUSY\r\n";
            reason = "BUSY (" + std::to_string(rec.MaxAllowed) + " connections in use)";
            break;
        case TKisAdmit::NoNode:
            C.ToClient = "BUSY\r\n";
            reason = "BUSY (all " + std::to_string(BBSCFG.MaxNodes) + " nodes in use)";
            break;
        case TKisAdmit::DupeIP:
            // Told only when the server is set to tell blocked callers.
            if (rec.SendBlocked) C.ToClient = "BLOCKED\r\n";
            reason = "BLOCKED (" + std::to_string(rec.DupeIPLimit) + " connections from this address)";
            break;
        case TKisAdmit::Accept:
            break;
    }
    C.Closing = true;
    C.Deadline = nowMs() + DrainMs;
    Log(Who(C) + " refused: " + reason);
}

void TKisServer::StartNode(TConn& C) {
    const SERVERINFORECORD& rec = Servers[C.Server].Rec;
    // No node for this caller after all: the slot is free, the call closes.
    auto notStarted = [&](const std::string& why) {
        Log(Who(C) + " node " + std::to_string(C.Node) + " not started: " + why);
        C.Finished = true;
        C.Closing = true;
        C.Deadline = nowMs() + DrainMs;
    };
    struct winsize ws {};
    // Without a size from the client the terminal says 0 x 0, which the
    // node reads as "not known".
    ws.ws_col = C.Telnet.Width;
    ws.ws_row = C.Telnet.Height;
    struct termios raw {};
    cfmakeraw(&raw);
    // Raw from the first byte: nothing the caller types is echoed or turned
    // into a signal before the node takes its terminal over.
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, &raw, &ws) != 0) {
        notStarted(std::string("no pseudo-terminal (") + std::strerror(errno) + ")");
        return;
    }
    setCloseOnExec(master);
    setCloseOnExec(slave);
    setNonBlocking(master);

    TKisCaller facts;
    facts.Node = C.Node;
    facts.IPAddress = C.Address;
    facts.TermType = C.Telnet.TermType;
    facts.ConnType = 0;
    facts.MaxAllowed = rec.MaxAllowed;
    facts.ServerLoad = static_cast<uint16_t>(ServerConnections(C.Server, nullptr));
    char sid[9];
    std::snprintf(sid, sizeof sid, "%04X%04X", static_cast<unsigned>(time(nullptr) & 0xFFFF),
                  static_cast<unsigned>(++SessionCounter & 0xFFFF));
    facts.SessionID = sid;

    const pid_t pid = fork();
    if (pid == 0) {
        // The node: a session of its own on the pseudo-terminal.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        // What the node writes to its error output (a sanitizer report, an
        // abort message, a failed start) is for the sysop, with its paths
        // and addresses: it goes to the node's error log, never to the caller.
        int err = open(NodeErrorLog(C.Node).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
        if (err < 0) err = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (err >= 0) {
            dup2(err, 2);
            if (err > 2) close(err);
        }
        if (slave > 2) close(slave);
        close_range(3, ~0U, 0);
        // The name look-up runs here so a slow resolver delays only this caller.
        char host[NI_MAXHOST] = {};
        if (getnameinfo(reinterpret_cast<const sockaddr*>(&C.Peer), C.PeerLen, host, sizeof host, nullptr, 0,
                        NI_NAMEREQD) == 0)
            facts.HostName = PLAINTEXT(host, MaxHostName);
        if (facts.HostName.empty()) facts.HostName = facts.IPAddress;
        setenv("TERM", facts.TermType.empty() ? "ansi" : lowerCase(facts.TermType).c_str(), 1);
        std::vector<std::string> args = NODEARGUMENTS(facts);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(Options.NodeProgram.c_str()));
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(Options.NodeProgram.c_str(), argv.data());
        dprintf(2, "kis: cannot start %s: %s\n", Options.NodeProgram.c_str(), std::strerror(errno));
        _exit(127);
    }
    close(slave);
    if (pid < 0) {
        notStarted(std::strerror(errno));
        close(master);
        return;
    }
    C.Master = master;
    C.Pid = pid;
    C.Started = true;
    C.SizeApplied = C.Telnet.SizeReports;
    std::string facts_text = "pid " + std::to_string(pid);
    if (!C.Telnet.TermType.empty()) facts_text += ", " + C.Telnet.TermType;
    if (C.Telnet.Width > 0)
        facts_text += ", " + std::to_string(C.Telnet.Width) + "x" + std::to_string(C.Telnet.Height);
    Log(Who(C) + " node " + std::to_string(C.Node) + " started (" + facts_text + ")");
}

void TKisServer::ApplyWindowSize(TConn& C) {
    if (C.Master < 0 || C.SizeApplied == C.Telnet.SizeReports) return;
    C.SizeApplied = C.Telnet.SizeReports;
    struct winsize ws {};
    ws.ws_col = C.Telnet.Width;
    ws.ws_row = C.Telnet.Height;
    // The kernel sends SIGWINCH to the node's foreground process group.
    ioctl(C.Master, TIOCSWINSZ, &ws);
}

void TKisServer::ReadClient(TConn& C) {
    uint8_t buf[ReadChunk];
    const ssize_t n = recv(C.Sock, buf, sizeof buf, 0);
    if (n == 0) return ClientGone(C, "caller disconnected");
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
        return ClientGone(C, std::strerror(errno));
    }
    if (C.Closing) return;  // a refused or finished caller: nobody to give it to
    if (!C.Started) {
        // Clients send their answers in several small writes, and with
        // Nagle's rule each waits for the ACK of the one before; a delayed
        // ACK would hold the node's start back by 40 ms a time.
        const int on = 1;
        setsockopt(C.Sock, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    }
    C.Telnet.Receive(buf, static_cast<std::size_t>(n), C.ToNode, C.ToClient);
    ApplyWindowSize(C);
}

void TKisServer::ReadNode(TConn& C) {
    uint8_t buf[ReadChunk];
    const ssize_t n = read(C.Master, buf, sizeof buf);
    if (n > 0) {
        if (C.Sock >= 0) C.Telnet.Send(buf, static_cast<std::size_t>(n), C.ToClient);
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // EIO: every holder of the terminal has closed it; the exit comes by SIGCHLD.
    close(C.Master);
    C.Master = -1;
}

void TKisServer::WriteClient(TConn& C) {
    while (!C.ToClient.empty()) {
        const ssize_t n = send(C.Sock, C.ToClient.data(), C.ToClient.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            return ClientGone(C, std::strerror(errno));
        }
        C.ToClient.erase(0, static_cast<std::size_t>(n));
    }
    CloseSocketWhenDone(C);
}

void TKisServer::CloseSocketWhenDone(TConn& C) {
    if (!C.Closing || C.Sock < 0 || !C.ToClient.empty() || C.WriteShut) return;
    // Shut our side and read until the caller closes, so the last bytes
    // are not lost to a reset caused by input still unread.
    shutdown(C.Sock, SHUT_WR);
    C.WriteShut = true;
    C.Deadline = nowMs() + LingerMs;
}

void TKisServer::WriteNode(TConn& C) {
    while (!C.ToNode.empty()) {
        const ssize_t n = write(C.Master, C.ToNode.data(), C.ToNode.size());
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) return;
            C.ToNode.clear();
            return;
        }
        C.ToNode.erase(0, static_cast<std::size_t>(n));
    }
}

// A hang-up, as a modem line would give: the node ends its session. Only
// one: the first already asked the node to end.
void TKisServer::HangUp(TConn& C) {
    if (C.HungUp) return;
    C.HungUp = true;
    if (kill(-C.Pid, SIGHUP) != 0) kill(C.Pid, SIGHUP);
}

void TKisServer::ClientGone(TConn& C, const char* Why) {
    if (C.Sock >= 0) close(C.Sock);
    C.Sock = -1;
    C.ToClient.clear();
    C.ToNode.clear();
    if (!C.Admitted || C.Closing) return;
    C.Closing = true;
    if (!C.Started) {
        C.Finished = true;
        Log(Who(C) + " left before node " + std::to_string(C.Node) + " started: " + Why);
        return;
    }
    HangUp(C);
    Log(Who(C) + " node " + std::to_string(C.Node) + " hung up: " + Why);
}

void TKisServer::NodeExited(pid_t Pid, int Status) {
    for (auto& cp : Conns) {
        TConn& c = *cp;
        if (!c.Started || c.Finished || c.Pid != Pid) continue;
        c.Finished = true;
        std::string how;
        if (WIFEXITED(Status))
            how = "exit code " + std::to_string(WEXITSTATUS(Status));
        else if (WIFSIGNALED(Status))
            how = "killed by signal " + std::to_string(WTERMSIG(Status));
        const long secs = static_cast<long>(time(nullptr) - c.Connected);
        Log(Who(c) + " node " + std::to_string(c.Node) + " ended, " + how + " (" + std::to_string(secs) + " s)");
        // A node killed or crashed leaves its node file; only its own is
        // erased, never one that another node made since.
        if (ERASENODEFILEIF(
                c.Node, [](const CHATREC* rec, int64_t, int32_t pid) { return rec && rec->ProcessID == pid; },
                static_cast<int32_t>(Pid)))
            Log(Who(c) + " node " + std::to_string(c.Node) + " left its node file; erased");
        // What the node wrote last is still in the terminal: pass it on.
        std::size_t drained = 0;
        while (c.Master >= 0 && drained < 16 * BufLimit) {
            uint8_t buf[ReadChunk];
            const ssize_t n = read(c.Master, buf, sizeof buf);
            if (n <= 0) break;
            drained += static_cast<std::size_t>(n);
            if (c.Sock >= 0) c.Telnet.Send(buf, static_cast<std::size_t>(n), c.ToClient);
        }
        if (c.Master >= 0) close(c.Master);
        c.Master = -1;
        c.ToNode.clear();
        if (c.Sock >= 0 && !c.Closing) {
            c.Closing = true;
            c.Deadline = nowMs() + DrainMs;
            CloseSocketWhenDone(c);
        }
        return;
    }
}

void TKisServer::Reap() {
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) NodeExited(pid, status);
}

// --- Loop ------------------------------------------------------------------------

void TKisServer::BeginStop() {
    if (Stopping) return;
    Stopping = true;
    StopDeadline = nowMs() + StopGraceMs;
    Log("kis: stopping");
    for (auto& l : Listeners) {
        close(l.Fd);
        l.Fd = -1;
    }
    for (auto& cp : Conns) {
        TConn& c = *cp;
        if (c.Started && !c.Finished) {
            HangUp(c);
        } else if (!c.Started && c.Sock >= 0) {
            close(c.Sock);
            c.Sock = -1;
            c.Finished = true;
        }
    }
}

void TKisServer::HandleSignals() {
    signalfd_siginfo si;
    while (read(SignalFd, &si, sizeof si) == static_cast<ssize_t>(sizeof si)) {
        if (si.ssi_signo == SIGTERM || si.ssi_signo == SIGINT || si.ssi_signo == SIGHUP) BeginStop();
    }
    Reap();
}

void TKisServer::Timers(uint64_t Now) {
    for (auto& cp : Conns) {
        TConn& c = *cp;
        if (c.Admitted && !c.Started && !c.Finished && c.Sock >= 0 &&
            (c.Telnet.Settled() || Now >= c.Deadline || c.ToNode.size() >= BufLimit))
            StartNode(c);
        if (c.Closing && c.Sock >= 0 && Now >= c.Deadline) {
            close(c.Sock);
            c.Sock = -1;
            c.ToClient.clear();
        }
    }
}

int TKisServer::PollTimeout(uint64_t Now) const {
    uint64_t next = Now + 1000;
    if (Stopping) next = std::min(next, StopDeadline);
    if (ListenPauseUntil > Now) next = std::min(next, ListenPauseUntil);
    for (const auto& cp : Conns) {
        const TConn& c = *cp;
        const bool negotiating = c.Admitted && !c.Started && !c.Finished && c.Sock >= 0;
        if (negotiating || (c.Closing && c.Sock >= 0)) next = std::min(next, c.Deadline);
    }
    return next > Now ? static_cast<int>(next - Now) : 0;
}

int TKisServer::Run() {
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGCHLD);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    SignalFd = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
    if (SignalFd < 0) {
        Log(std::string("kis: signalfd: ") + std::strerror(errno));
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);

    enum class TWhat : uint8_t { Signal, Listener, Sock, Master };
    struct TSlot {
        TWhat What;
        std::size_t Index;
        TConn* Conn;
    };
    std::vector<pollfd> fds;
    std::vector<TSlot> slots;
    for (;;) {
        uint64_t now = nowMs();
        Timers(now);
        Conns.remove_if([](const std::unique_ptr<TConn>& c) {
            return c->Sock < 0 && c->Master < 0 && (!c->Admitted || c->Finished);
        });
        if (Stopping) {
            // Done once every node has ended and its last output is sent.
            bool busy = false;
            for (const auto& c : Conns)
                if ((c->Started && !c->Finished) || (c->Sock >= 0 && !c->WriteShut)) busy = true;
            if (!busy) break;
            if (now >= StopDeadline) {
                for (const auto& c : Conns)
                    if (c->Started && !c->Finished) {
                        Log(Who(*c) + " node " + std::to_string(c->Node) + " did not end after its hang-up; killed");
                        kill(-c->Pid, SIGKILL);
                        kill(c->Pid, SIGKILL);
                        int st = 0;
                        if (waitpid(c->Pid, &st, 0) == c->Pid) NodeExited(c->Pid, st);
                    }
                break;
            }
        }

        fds.clear();
        slots.clear();
        fds.push_back({SignalFd, POLLIN, 0});
        slots.push_back({TWhat::Signal, 0, nullptr});
        if (!Stopping && now >= ListenPauseUntil) {
            for (std::size_t i = 0; i < Listeners.size(); ++i) {
                fds.push_back({Listeners[i].Fd, POLLIN, 0});
                slots.push_back({TWhat::Listener, i, nullptr});
            }
        }
        for (auto& cp : Conns) {
            TConn& c = *cp;
            if (c.Sock >= 0) {
                short ev = 0;
                // Answers to negotiation also wait in ToClient: a client
                // that asks without reading is not read either.
                if (c.Closing || (c.ToNode.size() < BufLimit && c.ToClient.size() < BufLimit)) ev |= POLLIN;
                if (!c.ToClient.empty()) ev |= POLLOUT;
                fds.push_back({c.Sock, ev, 0});
                slots.push_back({TWhat::Sock, 0, &c});
            }
            if (c.Master >= 0) {
                short ev = 0;
                if (c.Sock < 0 || c.ToClient.size() < BufLimit) ev |= POLLIN;
                if (!c.ToNode.empty()) ev |= POLLOUT;
                fds.push_back({c.Master, ev, 0});
                slots.push_back({TWhat::Master, 0, &c});
            }
        }

        const int ready = poll(fds.data(), fds.size(), PollTimeout(now));
        if (ready < 0) {
            if (errno == EINTR) continue;
            Log(std::string("kis: poll: ") + std::strerror(errno));
            return 1;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            const short re = fds[i].revents;
            if (re == 0) continue;
            TSlot& s = slots[i];
            switch (s.What) {
                case TWhat::Signal:
                    HandleSignals();
                    break;
                case TWhat::Listener:
                    if (Listeners[s.Index].Fd >= 0) Accept(Listeners[s.Index]);
                    break;
                case TWhat::Sock:
                    if (s.Conn->Sock < 0) break;
                    if (re & (POLLIN | POLLHUP | POLLERR)) ReadClient(*s.Conn);
                    if (s.Conn->Sock >= 0 && (re & POLLOUT)) WriteClient(*s.Conn);
                    break;
                case TWhat::Master:
                    if (s.Conn->Master < 0) break;
                    if (re & POLLOUT) WriteNode(*s.Conn);
                    if (re & (POLLIN | POLLHUP | POLLERR)) ReadNode(*s.Conn);
                    break;
            }
        }
        // Bytes that arrived for the other side go out in the next round;
        // try the writes now so an idle loop does not add a round trip.
        for (auto& cp : Conns) {
            TConn& c = *cp;
            if (c.Master >= 0 && !c.ToNode.empty()) WriteNode(c);
            if (c.Sock >= 0 && !c.ToClient.empty()) WriteClient(c);
        }
    }
    for (auto& l : Listeners) {
        if (l.Fd >= 0) close(l.Fd);
        l.Fd = -1;
    }
    Log("kis: stopped");
    return 0;
}
