#pragma once
// TKisServer: the listener and relay of kis. One poll loop serves every
// listening socket, every caller's connection and every node's pseudo-
// terminal; nodes are separate processes started with fork and exec.

#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/kis/KIS_Servers.h"
#include "platform/kis/KIS_Telnet.h"

struct TKisOptions {
    std::string NodeProgram;      // the program started for each caller
    int32_t PortOverride = -1;    // -1: the ports of servers.dat; else the
                                  // first server listens here (0: any free port)
    uint32_t NegotiateMs = 1000;  // longest wait for the client's answers
    bool LogToStdout = true;      // foreground: log lines go to the terminal too
};

class TKisServer {
public:
    explicit TKisServer(TKisOptions Options);
    ~TKisServer();
    TKisServer(const TKisServer&) = delete;
    TKisServer& operator=(const TKisServer&) = delete;

    // Reads servers.dat from the loaded configuration (BBSCFG) and opens
    // the listening sockets. False, with Error, when nothing can listen.
    bool Open(std::string& Error);
    // The "address:port (ID)" of each listening socket, once open.
    const std::vector<std::string>& Listening() const { return ListenText; }
    // Serves callers until SIGTERM, SIGINT or SIGHUP; then hangs up every
    // node, waits for them to end, and gives the process exit code.
    int Run();

    // Appends a line to the log (and to standard output in the foreground).
    void Log(const std::string& Text);
    // The file that gets a node's error output: node<N>.err beside kis.log.
    std::string NodeErrorLog(uint16_t Node) const;

private:
    struct TListener {
        int Fd = -1;
        std::size_t Server = 0;  // index into Servers
    };
    struct TConn;

    TKisOptions Options;
    std::vector<TKisServerEntry> Servers;
    std::vector<TListener> Listeners;
    std::vector<std::string> ListenText;
    std::list<std::unique_ptr<TConn>> Conns;
    std::string LogFile;
    int SignalFd = -1;
    bool Stopping = false;
    uint64_t StopDeadline = 0;
    uint64_t ListenPauseUntil = 0;  // accepting resumes then (out of descriptors)
    uint32_t SessionCounter = 0;

    bool Listen(std::size_t Server, const TKisBindAddress& Bind, uint16_t Port, uint16_t& BoundPort,
                std::string& Error);
    void Accept(const TListener& L);
    void Refuse(TConn& C, TKisAdmit Why);
    bool NodeInUse(uint16_t Node) const;
    uint32_t ServerConnections(std::size_t Server, const std::string* Address) const;
    void StartNode(TConn& C);
    void ApplyWindowSize(TConn& C);
    void ReadClient(TConn& C);
    void ReadNode(TConn& C);
    void WriteClient(TConn& C);
    void WriteNode(TConn& C);
    void HangUp(TConn& C);
    void ClientGone(TConn& C, const char* Why);
    void NodeExited(pid_t Pid, int Status);
    void CloseSocketWhenDone(TConn& C);
    void Reap();
    void HandleSignals();
    void BeginStop();
    int PollTimeout(uint64_t Now) const;
    void Timers(uint64_t Now);
    std::string Who(const TConn& C) const;
};
