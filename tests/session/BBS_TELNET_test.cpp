// Outbound connections: the node relays between its caller (standard input
// and output, here a pseudo-terminal) and real peers: inetutils
// telnetd, an RLOGIN server written from RFC 1282 (peers/rlogin_peer.py)
// and OpenSSH's sshd.

#include "session/BBS_TELNET.h"

#include <fcntl.h>
#include <stdlib.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <regex>
#include <thread>

#include "foundation/Lib_CryptLib.h"
#include "foundation/Lib_Socket.h"
#include "foundation/m_Input.h"
#include "foundation/m_Output.h"
#include "foundation/m_Term_Ansi.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"
#include "session_fixture.h"
#include "tests/foundation/CryptPeers.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The caller's end of the node's standard input and output.
class CallerEnd {
public:
    int Fd = -1;
    std::string Seen;

    // Reads until Marker has arrived (anywhere in all that was seen) or ms pass.
    bool WaitFor(const std::string& Marker, int ms) {
        auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (Seen.find(Marker) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || !ReadSome(static_cast<int>(left))) return false;
        }
        return true;
    }
    // Runs on the caller's thread, so it reports by its result, not by gtest.
    bool Send(const std::string& Bytes) { return ::write(Fd, Bytes.data(), Bytes.size()) == ssize_t(Bytes.size()); }
    // What has arrived and not been read yet, without waiting.
    void Drain() {
        while (ReadSome(0)) {}
    }
    // Ends the caller's side: the node's terminal hangs up.
    void HangUp() {
        ::close(Fd);
        Fd = -1;
    }

private:
    bool ReadSome(int ms) {
        if (Fd < 0) return false;
        pollfd p{Fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        char buf[4096];
        ssize_t n = ::read(Fd, buf, sizeof buf);
        if (n <= 0) return false;
        Seen.append(buf, static_cast<size_t>(n));
        return true;
    }
};

// A session whose console and keyboard are a pseudo-terminal, the caller
// holding its master side, as in a node started by the internet server. The
// command itself also finds the terminal as its standard input and output;
// outside it they are the test's own, so that failures are reported.
class Outbound : public session_test::SessionRoot {
protected:
    void SetUp() override {
        OldPipe = std::signal(SIGPIPE, SIG_IGN);
        Caller.Fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(Caller.Fd, 0);
        ASSERT_EQ(::grantpt(Caller.Fd), 0);
        ASSERT_EQ(::unlockpt(Caller.Fd), 0);
        NodeFd = ::open(::ptsname(Caller.Fd), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(NodeFd, 0);
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 25;
        ::ioctl(NodeFd, TIOCSWINSZ, &ws);
        CONSOLE = new TOutput(true, NodeFd);
        KEYBOARD = new TInput(NodeFd, NodeFd);
        SessionRoot::SetUp();
        Core->NodeNum = 1;
        Core->ConnType = 1;
        Core->IO->Graphics = 1;
        Core->Prompts[354] = "[Connecting to |&1:|&2]";
        Core->Prompts[355] = "[Connected]";
        Core->Prompts[356] = "[No connection]";
        // Whatever the console sent when it started is not the command's.
        CONSOLE->BUFFLUSH();
        Caller.Drain();
        Caller.Seen.clear();
    }

    void TearDown() override {
        SessionRoot::TearDown();
        delete KEYBOARD;
        KEYBOARD = nullptr;
        delete CONSOLE;
        CONSOLE = nullptr;
        if (NodeFd >= 0) ::close(NodeFd);
        if (Caller.Fd >= 0) ::close(Caller.Fd);
        std::signal(SIGPIPE, OldPipe);
    }

    // TELNETCLIENT with the caller's end as standard input and output.
    void Command(uint8_t Mode, const std::string& Options) {
        std::fflush(stdout);
        const int savedIn = ::dup(0);
        const int savedOut = ::dup(1);
        ::dup2(NodeFd, 0);
        ::dup2(NodeFd, 1);
        TELNETCLIENT(Core.get(), Mode, Options);
        CONSOLE->BUFFLUSH();
        ::dup2(savedIn, 0);
        ::dup2(savedOut, 1);
        ::close(savedIn);
        ::close(savedOut);
    }

    // Runs the command on this thread while Script plays the caller on
    // another; a caller that gives up hangs up, which ends the relay.
    void Run(uint8_t Mode, const std::string& Options, const std::function<bool(CallerEnd&)>& Script) {
        bool ok = true;
        std::thread caller([&] {
            ok = Script(Caller);
            if (!ok) Caller.HangUp();
        });
        Command(Mode, Options);
        caller.join();
        Caller.Drain();
        EXPECT_TRUE(ok) << "the caller saw:\n" << Caller.Seen;
    }

    // Runs the command with no caller input; what it showed is in Caller.Seen.
    void RunQuiet(uint8_t Mode, const std::string& Options) {
        Command(Mode, Options);
        Caller.Drain();
    }

    void SetHandle(const std::string& Handle) { Core->User->ThisUser.Handle = Handle; }

    std::string NodeLog() { return session_test::ReadFile(Logs() / "node1.log"); }

    CallerEnd Caller;
    int NodeFd = -1;
    void (*OldPipe)(int) = SIG_DFL;
};

std::string Opt(const std::string& Text, uint16_t Port) { return Text + " /PORT=" + std::to_string(Port); }

// inetutils telnetd serving the next connection to its listener, with a shell
// script as the log-in program.
class TestTelnetd {
public:
    TestTelnetd() { Available = ::access("/usr/sbin/telnetd", X_OK) == 0; }
    ~TestTelnetd() {
        if (Acceptor.joinable()) Acceptor.join();
    }
    void ServeNext(const std::string& Script) {
        const std::string program = Dir.File("login.sh");
        WriteBytes(program, "#!/bin/sh\n" + Script);
        ::chmod(program.c_str(), 0700);
        if (Acceptor.joinable()) Acceptor.join();
        Acceptor = std::thread([this, program] {
            int conn = Port.Accept(10000);
            if (conn < 0) return;
            Server = std::make_unique<ChildProcess>(
                std::vector<std::string>{"/usr/sbin/telnetd", "-h", "-E", program}, conn);
            ::close(conn);
        });
    }
    bool Available = false;
    TempDir Dir{"telnetd"};
    Listener Port;
    std::thread Acceptor;
    std::unique_ptr<ChildProcess> Server;
};

// The log-in program waits for the window size, which may come after it
// starts, reports what it got, then answers one line. It ends only on a
// further line: telnetd may drop the last output of a program that has
// already exited.
const char* const ReportAndAnswer =
    "i=0\n"
    "while [ \"$(stty size)\" = \"0 0\" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done\n"
    "echo \"READY SIZE=[$(stty size)] TERM=[$TERM]\"\n"
    "read line\n"
    "echo \"GOT[$line]\"\n"
    "read end\n";

// The RLOGIN peer, printing what it received on its standard output.
class RloginPeer {
public:
    explicit RloginPeer(const std::string& Flags = "") {
        std::vector<std::string> argv = {"/usr/bin/python3", KELVOX_SOURCE_DIR "/tests/session/peers/rlogin_peer.py"};
        if (!Flags.empty()) argv.push_back(Flags);
        Peer = std::make_unique<ChildProcess>(argv);
        const std::string text = Peer->ReadUntil("\n", 10000);
        if (text.rfind("PORT ", 0) == 0) Port = static_cast<uint16_t>(std::stoi(text.substr(5)));
    }
    // The hand-shake bytes of the next connection, once it has ended.
    std::string Handshake() { return HexField("HANDSHAKE "); }
    // Everything received after the hand-shake, in order, once it has ended.
    std::string Received() {
        Peer->ReadUntil("CLOSED", 10000);
        std::string all;
        for (const auto& line : session_test::Lines(Peer->Text))
            if (line.rfind("RX ", 0) == 0) all += FromHex(line.substr(3));
        return all;
    }
    // Waits for the end of the next Count connections.
    void WaitClosed(int Count) {
        for (int i = 0; i < 200 && Closed() < Count; ++i) Peer->ReadUntil("CLOSED\n", 50);
    }
    int Closed() const {
        int n = 0;
        for (const auto& line : session_test::Lines(Peer->Text)) n += line == "CLOSED";
        return n;
    }
    std::vector<std::string> Handshakes() const {
        std::vector<std::string> all;
        for (const auto& line : session_test::Lines(Peer->Text))
            if (line.rfind("HANDSHAKE ", 0) == 0) all.push_back(FromHex(line.substr(10)));
        return all;
    }

    std::unique_ptr<ChildProcess> Peer;
    uint16_t Port = 0;

private:
    std::string HexField(const std::string& Tag) {
        Peer->ReadUntil("CLOSED", 10000);
        for (const auto& line : session_test::Lines(Peer->Text))
            if (line.rfind(Tag, 0) == 0) return FromHex(line.substr(Tag.size()));
        return "<none>";
    }
    static std::string FromHex(const std::string& Hex) {
        std::string r;
        for (size_t i = 0; i + 1 < Hex.size(); i += 2) r += static_cast<char>(std::stoi(Hex.substr(i, 2), nullptr, 16));
        return r;
    }
};

std::string Bytes(std::initializer_list<std::string> Parts) {
    std::string r;
    for (const auto& p : Parts) r += p;
    return r;
}
const std::string Z(1, '\0');

} // namespace

// ---------------------------------------------------------------- telnet

TEST_F(Outbound, TelnetToTelnetdRelaysBothWaysWithTheCallersWindow) {
    TestTelnetd telnetd;
    if (!telnetd.Available) GTEST_SKIP() << "inetutils-telnetd not installed";
    Core->IO->ScreenCols = 100;
    Core->IO->ScreenRows = 37;
    telnetd.ServeNext(ReportAndAnswer);
    const uint16_t port = telnetd.Port.Port;
    Run(0, Opt("/ADDR=127.0.0.1", port), [&](CallerEnd& c) {
        if (!c.WaitFor("READY", 15000)) return false;
        if (!c.Send("hello there\r")) return false;
        if (!c.WaitFor("GOT[hello there]", 10000)) return false;
        return c.Send("bye\r");
    });
    const std::string& seen = Caller.Seen;
    const std::string connecting = "[Connecting to 127.0.0.1:" + std::to_string(port) + "]";
    ASSERT_NE(seen.find(connecting), std::string::npos) << seen;
    EXPECT_LT(seen.find(connecting), seen.find("[Connected]\r\n"));
    EXPECT_LT(seen.find("[Connected]\r\n"), seen.find("READY"));
    // Telnet handling was ours: the window size reached the remote terminal
    // and no negotiation reached the caller.
    EXPECT_NE(seen.find("READY SIZE=[37 100] TERM=[ansi]"), std::string::npos) << seen;
    EXPECT_EQ(seen.find('\xff'), std::string::npos);
    EXPECT_NE(NodeLog().find("Outbound to 127.0.0.1:" + std::to_string(port)), std::string::npos) << NodeLog();
}

// Callers of every kind reach the node through the internet server or the
// console, never with their own telnet client on the line, so telnet is
// answered by the node for all of them.
TEST_F(Outbound, TelnetIsAnsweredForEveryConnectionType) {
    TestTelnetd telnetd;
    if (!telnetd.Available) GTEST_SKIP() << "inetutils-telnetd not installed";
    for (uint8_t type : {0, 2, 3}) {
        Core->ConnType = type;
        Caller.Seen.clear();
        telnetd.ServeNext(ReportAndAnswer);
        Run(0, Opt("/ADDR=127.0.0.1", telnetd.Port.Port), [&](CallerEnd& c) {
            if (!c.WaitFor("READY SIZE=[25 80] TERM=[ansi]", 15000)) return false;
            if (!c.Send("x\r")) return false;
            if (!c.WaitFor("GOT[x]", 10000)) return false;
            return c.Send("bye\r");
        });
        EXPECT_EQ(Caller.Seen.find('\xff'), std::string::npos) << "type " << int(type);
    }
}

TEST_F(Outbound, AFailedConnectionShowsPrompt356AndAPortThatIsNoNumberIsZero) {
    // Lower-case keys, another marker character.
    RunQuiet(0, "-addr=127.0.0.1 -port=abc");
    EXPECT_NE(Caller.Seen.find("[Connecting to 127.0.0.1:0]"), std::string::npos) << Caller.Seen;
    EXPECT_NE(Caller.Seen.find("[No connection]\r\n"), std::string::npos) << Caller.Seen;
    EXPECT_EQ(Caller.Seen.find("[Connected]"), std::string::npos);
    const auto log = session_test::Lines(NodeLog());
    ASSERT_EQ(log.size(), 1u) << NodeLog();
    EXPECT_NE(log[0].find("Outbound to 127.0.0.1:0"), std::string::npos);
}

TEST_F(Outbound, PromptFlagShowsNoPrompts) {
    RunQuiet(0, "/PROMPT /ADDR=127.0.0.1 /PORT=0");
    EXPECT_EQ(Caller.Seen.find("[Connecting"), std::string::npos) << Caller.Seen;
    EXPECT_EQ(Caller.Seen.find("[No connection]"), std::string::npos) << Caller.Seen;
    EXPECT_NE(NodeLog().find("Outbound to 127.0.0.1:0"), std::string::npos);
}

TEST_F(Outbound, AWordThatIsNoOptionDoesNothingAtAll) {
    Listener remote;
    const std::string port = std::to_string(remote.Port);
    const std::vector<std::string> cases = {
        "/ADDR=127.0.0.1 /PORT=" + port + " /BOGUS",
        "/ADDR=127.0.0.1  /PORT=" + port,          // two spaces: an empty word
        "/ADDR=127.0.0.1 /PORT=" + port + " /",    // a marker alone
        "/ADDR=127.0.0.1 /PORT=" + port + " /ESC=1",
        "/ADDR=127.0.0.1 /PORT=" + port + " /ADDR",
        " /ADDR=127.0.0.1 /PORT=" + port,          // leading space: an empty word
    };
    for (uint8_t mode : {0, 1}) {
        for (const auto& options : cases) {
            RunQuiet(mode, options);
            EXPECT_EQ(Caller.Seen, "") << "mode " << int(mode) << " [" << options << "]";
            EXPECT_EQ(remote.Accept(0), -1) << "[" << options << "]";
            EXPECT_FALSE(fs::exists(Logs() / "node1.log")) << "[" << options << "]";
        }
    }
}

// ---------------------------------------------------------------- RLOGIN

TEST_F(Outbound, RloginSendsTheRfc1282HandshakeAndRelaysBothWays) {
    RloginPeer peer;
    ASSERT_NE(peer.Port, 0);
    SetHandle("Sysop");
    Run(1, Opt("/ADDR=127.0.0.1 /USER=@USER@ /PASS=here /TERM=vt100/9600", peer.Port), [&](CallerEnd& c) {
        if (!c.WaitFor("WELCOME\r\n", 10000)) return false;
        if (!c.Send("abc")) return false;
        if (!c.WaitFor("RX 616263\r\n", 10000)) return false;
        // Without the escape flag Ctrl-] is the remote host's.
        if (!c.Send("\x1d")) return false;
        if (!c.WaitFor("RX 1d\r\n", 10000)) return false;
        if (!c.Send("\x04")) return false;
        return true;
    });
    EXPECT_EQ(peer.Handshake(), Bytes({Z, "here", Z, "Sysop", Z, "vt100/9600", Z}));
    EXPECT_EQ(peer.Received(), "abc\x1d\x04");
    // Only the answer's zero byte was dropped.
    EXPECT_NE(Caller.Seen.find("[Connected]\r\nWELCOME\r\n"), std::string::npos) << Caller.Seen;
}

TEST_F(Outbound, RloginHandleIsReducedToAPlainLoginName) {
    RloginPeer peer("--hangup");
    ASSERT_NE(peer.Port, 0);
    struct Case {
        std::string Handle;
        std::string Name;
    };
    const std::vector<Case> cases = {
        {"Sysop", "Sysop"},
        {"John Doe", "JohnDoe"},
        {"a.b_c-d9", "a.b_c-d9"},
        {"x;rm -rf /", "xrm-rf"},
        {"$(id)`id`|&<>'\"", "idid"},
        {std::string("ni\0l", 4), "nil"},
        {"\x8e" "dam O'Neil", "damONeil"},  // CP437 A-umlaut is no ASCII letter
        {"@USER@", "USER"},
        {"!!!", ""},
    };
    for (const auto& c : cases) {
        SetHandle(c.Handle);
        Command(1, Opt("/ADDR=127.0.0.1 /USER=@USER@ /PASS=l@USER@l", peer.Port));
    }
    peer.WaitClosed(static_cast<int>(cases.size()));
    const auto got = peer.Handshakes();
    ASSERT_EQ(got.size(), cases.size()) << peer.Peer->Text;
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(got[i], Bytes({Z, "l" + cases[i].Name + "l", Z, cases[i].Name, Z, "ansi/57600", Z}))
            << "handle [" << cases[i].Handle << "]";
}

TEST_F(Outbound, EscapeKeyEndsTheRelayAndDropsTheRestOfItsRead) {
    RloginPeer peer;
    ASSERT_NE(peer.Port, 0);
    Core->IO->ANSICOLOR(0x1F);
    Run(1, Opt("/ESC /ADDR=127.0.0.1 /USER=u", peer.Port), [&](CallerEnd& c) {
        if (!c.WaitFor("WELCOME\r\n", 10000)) return false;
        if (!c.Send("ab\x1d" "cd")) return false;
        return true;
    });
    EXPECT_EQ(peer.Received(), "ab");
    EXPECT_EQ(CONSOLE->TextAttr & 0x70, 0);
}

TEST_F(Outbound, ARemoteHangUpEndsTheRelayWithoutTheEscapeColour) {
    RloginPeer peer("--hangup");
    ASSERT_NE(peer.Port, 0);
    Core->IO->ANSICOLOR(0x1F);
    Core->InputTimer = -1;
    Run(1, Opt("/ESC /ADDR=127.0.0.1 /USER=u", peer.Port),
        [&](CallerEnd& c) { return c.WaitFor("WELCOME\r\n", 10000); });
    EXPECT_EQ(CONSOLE->TextAttr & 0x70, 0x10);
    // The time connected does not count as inactivity.
    EXPECT_GE(Core->InputTimer, 0);
}

TEST_F(Outbound, LocalSessionSendsKeysAndAnswersCursorQueries) {
    RloginPeer peer("--ask-cursor");
    ASSERT_NE(peer.Port, 0);
    Core->LocalMode = 1;
    Core->ConnType = 4;
    TSocket* before = Core->IO->Term->Socket;
    Run(1, Opt("/ADDR=127.0.0.1 /USER=u", peer.Port), [&](CallerEnd& c) {
        if (!c.WaitFor("WELCOME\r\n", 10000)) return false;
        // Enter, Delete, F1, F5, F6, F10, Up, Page Down, Home, End, Insert,
        // an extended key outside the table (F11), Ctrl-] without the flag,
        // a plain key, then Ctrl-D, which makes the peer hang up.
        if (!c.Send("\r\x1b[3~\x1bOP\x1b[15~\x1b[17~\x1b[21~\x1b[A\x1b[6~\x1b[H\x1b[F\x1b[2~\x1b[23~\x1dx\x04")) return false;
        return true;
    });
    const std::string got = peer.Received();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(got, m, std::regex("^\x1b\\[(\\d+);(\\d+)R"))) << got;
    EXPECT_EQ(got.substr(m.length(0)),
              "\r\n\x7f\x1bOP\x1bOt\x1b[17~\x1b[21~\x1b[A\x1b[U\x1b[H\x1b[K\x1b[@\x1dx\x04");
    // The remote's bytes went through the terminal layer to the console.
    EXPECT_NE(Caller.Seen.find("WELCOME"), std::string::npos);
    EXPECT_EQ(Core->IO->Term->Socket, before);
}

// ---------------------------------------------------------------- SSH

TEST_F(Outbound, SshWithoutTheLibraryShowsCryptlibNotFound) {
    CRYPTLIBUNLOAD();
    ASSERT_FALSE(ISCRYPTLOADED);
    Listener remote;
    Run(2, Opt("/ADDR=127.0.0.1 /USER=u /PASS=p", remote.Port), [&](CallerEnd& c) {
        if (!c.WaitFor("Cryptlib not found: Press a key", 10000)) return false;
        if (!c.Send(" ")) return false;  // the pause waits for a key
        return true;
    });
    const size_t text = Caller.Seen.find("Cryptlib not found: Press a key");
    ASSERT_NE(text, std::string::npos) << Caller.Seen;
    EXPECT_LT(Caller.Seen.find("\r\n"), text);
    EXPECT_EQ(CONSOLE->TextAttr & 0x0F, 12);
    EXPECT_EQ(Caller.Seen.find("[Connecting"), std::string::npos);
    EXPECT_EQ(remote.Accept(0), -1);
    EXPECT_FALSE(fs::exists(Logs() / "node1.log"));
}

TEST_F(Outbound, SshWithoutUserOrPasswordStopsAfterTheLogLine) {
    BindCryptLibFrom(BuiltLibFolder());
    ASSERT_TRUE(ISCRYPTLOADED);
    Listener remote;
    for (const char* creds : {"/USER=u", "/PASS=p", "/USER=@USER@ /PASS=p"}) {
        SetHandle("!!");  // reduces to nothing
        Caller.Seen.clear();
        RunQuiet(2, Opt(std::string("/ADDR=127.0.0.1 ") + creds, remote.Port));
        EXPECT_NE(Caller.Seen.find("[Connecting to 127.0.0.1:" + std::to_string(remote.Port) + "]"), std::string::npos)
            << Caller.Seen;
        EXPECT_EQ(Caller.Seen.find("[No connection]"), std::string::npos) << creds;
        EXPECT_EQ(remote.Accept(0), -1) << creds;
    }
    EXPECT_EQ(session_test::Lines(NodeLog()).size(), 3u);
    CRYPTLIBUNLOAD();
}

namespace {

// sshd with the test account; the node has not named a known-hosts file.
class OutboundSsh : public Outbound, protected TestSshd {
protected:
    void SetUp() override {
        StartSshdAndLibrary("");
        if (IsSkipped() || HasFatalFailure()) return;
        Outbound::SetUp();
    }
    void TearDown() override {
        Outbound::TearDown();
        StopSshdAndLibrary();
    }
    std::string HostName() const { return "[127.0.0.1]:" + std::to_string(Port.Port); }
};

} // namespace

TEST_F(OutboundSsh, LogsInRelaysTheShellAndRecordsTheHostKeyInTheDataFolder) {
    ServeNextWith("key_a");
    SetHandle("kelvox ssh!");  // reduces to the test account's name
    Run(2, Opt("/ADDR=127.0.0.1 /USER=@USER@ /PASS=" + Password, Port.Port), [&](CallerEnd& c) {
        if (!c.WaitFor("[Connected]", 15000)) return false;
        // The shell's answer, not the echo of the typed line, holds the sum.
        if (!c.Send("echo kelvox-$((6*7)) $TERM\r")) return false;
        if (!c.WaitFor("kelvox-42 ansi", 10000)) return false;
        if (!c.Send("exit\r")) return false;
        return true;
    });
    EXPECT_NE(ServerLog().find("Accepted password for kelvoxssh"), std::string::npos) << ServerLog();
    const std::string knownHosts = (Data() / "known_hosts").string();
    EXPECT_EQ(CRYPTKNOWNHOSTS(), knownHosts);
    EXPECT_EQ(KnownFingerprint(HostName(), knownHosts), KeyFingerprint("key_a"));
}

TEST_F(OutboundSsh, AChangedHostKeyIsRefusedBeforeTheLogIn) {
    // The data folder knows another key for this host.
    std::string pub = ReadBytes(Dir.File("key_b.pub"));
    WriteBytes((Data() / "known_hosts").string(), HostName() + " " + pub);
    const std::string before = ReadBytes((Data() / "known_hosts").string());
    ServeNextWith("key_a");
    Run(2, Opt("/ADDR=127.0.0.1 /USER=kelvoxssh /PASS=" + Password, Port.Port),
        [&](CallerEnd& c) { return c.WaitFor("[No connection]", 15000); });
    EXPECT_EQ(Caller.Seen.find("[Connected]"), std::string::npos) << Caller.Seen;
    EXPECT_EQ(ServerLog().find("Accepted password"), std::string::npos) << ServerLog();
    EXPECT_EQ(ReadBytes((Data() / "known_hosts").string()), before);
}

TEST_F(OutboundSsh, AKnownHostsFileTheNodeNamedIsKept) {
    const std::string nodeFile = Dir.File("node_known_hosts");
    CRYPTSETKNOWNHOSTS(nodeFile);
    ServeNextWith("key_a");
    Run(2, Opt("/ADDR=127.0.0.1 /USER=kelvoxssh /PASS=" + Password + " /ESC", Port.Port), [&](CallerEnd& c) {
        if (!c.WaitFor("[Connected]", 15000)) return false;
        if (!c.Send("\x1d")) return false;
        return true;
    });
    EXPECT_EQ(CRYPTKNOWNHOSTS(), nodeFile);
    EXPECT_EQ(KnownFingerprint(HostName(), nodeFile), KeyFingerprint("key_a"));
    EXPECT_FALSE(fs::exists(Data() / "known_hosts"));
}
