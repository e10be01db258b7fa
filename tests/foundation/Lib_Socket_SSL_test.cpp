/*
 * Runs TSocketSSL against real peers: openssl s_server, a Python script, sshd and a bare TCP
 * listener. CONNECT makes the TCP connection and, with StartOnConnect, the TLS or SSH session on
 * top; otherwise CREATECLIENTSESSION starts it later. The crypto library is bound for the whole
 * process, so the fixtures set it up before a test and undo that after it. Failures show in return
 * values, in the socket's state and in the lines it logged.
 */
#include "foundation/Lib_Socket_SSL.h"

#include "CryptPeers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sys/file.h>
#include <thread>

namespace {

// Collects what a socket hands to its log procedure.
struct LogLines {
    std::vector<std::string> Lines;
    // Static so that it can serve as a plain function; data brings back the object set in Attach.
    // A line is kept as level, blank, text, which is why tests look for "1 Connection dropped".
    static void Proc(void*, TSocketBase*, uint8_t level, char, const std::string& text, void* data) {
        static_cast<LogLines*>(data)->Lines.push_back(std::to_string(level) + " " + text);
    }
    // The socket keeps a bare pointer to this object, which must therefore outlive it. In the
    // fixtures the log is a member and the sockets are locals of the test, so that holds.
    void Attach(TSocketBase& s) {
        s.LogProc = Proc;
        s.LogData = this;
    }
    bool Has(const std::string& part) const {
        for (auto& l : Lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::string All() const {
        std::string all;
        for (auto& l : Lines) all += l + "\n";
        return all;
    }
};

uint16_t PortOfAcceptLine(const std::string& text) {
    auto at = text.find("ACCEPT ");
    if (at == std::string::npos) return 0;
    auto colon = text.rfind(':', text.find('\n', at));
    return static_cast<uint16_t>(std::stoi(text.substr(colon + 1)));
}

// A test CA and server certificates made with the openssl tool.
class TlsFiles {
public:
    // The CA comes first because the leaf certificates are signed with its key. The chain stops at
    // the first failure and leaves Ok false, which the fixture checks before a test starts.
    TlsFiles() : Dir("tls") {
        Ok = Make("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                  "-subj '/CN=Kelvox Test CA' -keyout ca.key -out ca.pem") &&
             Leaf("good", "DNS:localhost") && Leaf("wrongname", "DNS:kelvox.invalid");
    }
    std::string File(const std::string& name) const { return Dir.File(name); }
    bool Ok = false;

private:
    TempDir Dir;
    // Runs openssl inside the temporary folder, so the bare file names in args land there.
    bool Make(const std::string& args) {
        std::string out;
        int rc = RunCommand("cd " + Quote(Dir.Path.string()) + " && openssl " + args, &out);
        if (rc != 0) ADD_FAILURE() << "openssl " << args << "\n" << out;
        return rc == 0;
    }
    // Makes a key and a request, then has the CA sign it. The host name goes in through an
    // extension file at signing, as openssl x509 -req does not by default copy extensions from the
    // request. The CN is just the file name, so the host match rests on san.
    bool Leaf(const std::string& name, const std::string& san) {
        WriteBytes(Dir.File(name + ".ext"), "subjectAltName=" + san + "\n");
        return Make("req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=" + name + "' -keyout " +
                    name + ".key -out " + name + ".csr") &&
               Make("x509 -req -in " + name + ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile " +
                    name + ".ext -out " + name + ".pem");
    }
};

class TlsSocket : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Files = new TlsFiles(); }
    static void TearDownTestSuite() {
        delete Files;
        Files = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(Files->Ok);
        BindCryptLibFrom(BuiltLibFolder());
        ASSERT_TRUE(ISCRYPTLOADED);
        CRYPTSETTRUST(Files->File("ca.pem"), "");
    }
    void TearDown() override {
        CRYPTSETTRUST("", "");
        CRYPTLIBUNLOAD();
    }

    // openssl s_server answering each line reversed; its port.
    uint16_t StartEchoServer(const std::string& cert) {
        // Port 0 lets the system choose a free port, which s_server reports in its ACCEPT line.
        // With -naccept 1 it serves one connection and ends, so a further attempt needs a new
        // server.
        Server = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/openssl", "s_server", "-accept", "127.0.0.1:0", "-naccept", "1", "-rev",
            "-cert", Files->File(cert + ".pem"), "-key", Files->File(cert + ".key")});
        uint16_t port = PortOfAcceptLine(Server->ReadUntil("ACCEPT ", 10000));
        EXPECT_NE(port, 0) << Server->Text;
        return port;
    }

    // StartOnConnect makes CONNECT succeed only if the handshake does too. The log is attached
    // before connecting so that handshake errors are caught.
    std::unique_ptr<TSocketSSL> TlsClient() {
        auto s = std::make_unique<TSocketSSL>(16384, 16384);
        s->SessionType = CRYPT_SESSION_TLS;
        s->StartOnConnect = true;
        Log.Attach(*s);
        return s;
    }

    static TlsFiles* Files;
    std::unique_ptr<ChildProcess> Server;
    LogLines Log;
};
TlsFiles* TlsSocket::Files = nullptr;

} // namespace

TEST_F(TlsSocket, TrustedCertificateForTheHostCarriesDataBothWays) {
    uint16_t port = StartEchoServer("good");
    auto s = TlsClient();
    ASSERT_TRUE(s->CONNECT("localhost", port, 1000, nullptr)) << Log.All();
    EXPECT_TRUE(s->Secure);
    EXPECT_TRUE(s->Connected);
    EXPECT_NE(s->CryptSession, 0);
    // Two lines in one write come back as two records; both must be readable
    // although the second arrives with the first.
    std::string big(3000, 'x');
    big[0] = 'A';
    std::string out = "hello world\n" + big + "\n";
    // WRITESTR counts plain bytes, 12 + 3001 = 3013, not encrypted ones. READLINE leaves the line
    // end out of its count, hence 11 and 3000.
    EXPECT_EQ(s->WRITESTR(out), static_cast<int32_t>(out.size()));
    std::string line;
    EXPECT_EQ(s->READLINE(line, 5000), 11);
    EXPECT_EQ(line, "dlrow olleh");
    EXPECT_EQ(s->READLINE(line, 5000), 3000);
    EXPECT_TRUE(line == std::string(2999, 'x') + "A") << line.substr(0, 40);
    EXPECT_NE(Server->ReadUntil("Protocol version: TLSv1.3", 2000).find("TLSv1.3"), std::string::npos);
}

TEST_F(TlsSocket, UntrustedOrMisnamedCertificateIsRefused) {
    // One case has the right name but no trusted CA, the other a trusted CA but the wrong name, so
    // a refusal can be pinned on a single check.
    struct { const char* cert; bool trustCa; const char* reason; } cases[] = {
        {"good", false, "unable to get local issuer certificate"},
        {"wrongname", true, "hostname mismatch"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.reason);
        CRYPTSETTRUST(c.trustCa ? Files->File("ca.pem") : "", "");
        uint16_t port = StartEchoServer(c.cert);
        // Without this the second case could pass on lines logged by the first.
        Log.Lines.clear();
        auto s = TlsClient();
        EXPECT_FALSE(s->CONNECT("localhost", port, 1000, nullptr));
        EXPECT_FALSE(s->Connected);
        EXPECT_FALSE(s->Secure);
        EXPECT_EQ(s->CryptSession, 0);
        EXPECT_EQ(s->SocketHandle, -1);
        EXPECT_TRUE(Log.Has("Error -26 (Not defined (-26))")) << Log.All();
        EXPECT_TRUE(Log.Has("Error activating session")) << Log.All();
        EXPECT_EQ(s->WRITESTR("nothing\n"), -1);

        // The socket logs only the code; the library also tells why, asked
        // directly over a plain TCP connection.
        port = StartEchoServer(c.cert);
        // A plain TSocket supplies the connection and its handle goes to the library. The socket
        // must be set before activating, and the session is destroyed only after its error text
        // was read.
        TSocket tcp(4096, 4096);
        ASSERT_TRUE(tcp.CONNECT("localhost", port, 1000, nullptr));
        int session = 0;
        ASSERT_EQ(CRYPTLIB.cryptCreateSession(&session, CRYPT_UNUSED, CRYPT_SESSION_TLS), CRYPT_OK);
        CRYPTLIB.cryptSetAttributeString(session, CRYPT_SESSINFO_SERVER_NAME, "localhost", 9);
        CRYPTLIB.cryptSetAttribute(session, CRYPT_SESSINFO_NETWORKSOCKET, tcp.SocketHandle);
        EXPECT_EQ(CRYPTLIB.cryptSetAttribute(session, CRYPT_SESSINFO_ACTIVE, 1), CRYPT_ERROR_INVALID);
        EXPECT_NE(GETCRYPTERROR(session).find(c.reason), std::string::npos) << GETCRYPTERROR(session);
        CRYPTLIB.cryptDestroySession(session);
    }
}

TEST_F(TlsSocket, PlainUntilTheSessionStartsThenEncrypted) {
    // A server that talks in the clear until asked to switch, as STARTTLS does.
    const char* script = R"(
import socket, ssl, sys
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
ls = socket.socket()
ls.bind(("127.0.0.1", 0))
ls.listen(1)
print("PORT", ls.getsockname()[1], flush=True)
c, _ = ls.accept()
line = b""
while not line.endswith(b"\n"):
    line += c.recv(1)
print("plain:", line.decode().strip(), flush=True)
c.sendall(b"220 go ahead\r\n")
t = ctx.wrap_socket(c, server_side=True)
got = b""
while not got.endswith(b"\n"):
    got += t.recv(100)
print("secure:", got.decode().strip(), flush=True)
t.sendall(got.upper())
t.unwrap()
)";
    // The script reads the clear line one byte at a time so that it takes nothing of the TLS
    // handshake that follows, and prints what it got in each phase for the checks below.
    TempDir dir("starttls");
    WriteBytes(dir.File("peer.py"), script);
    ChildProcess peer({"/usr/bin/python3", dir.File("peer.py"), Files->File("good.pem"), Files->File("good.key")});
    std::string text = peer.ReadUntil("\n", 10000);
    ASSERT_EQ(text.rfind("PORT ", 0), 0u) << text;
    uint16_t port = static_cast<uint16_t>(std::stoi(text.substr(5)));

    // StartOnConnect is left unset, so the connect stops at plain TCP and the session waits for
    // CREATECLIENTSESSION.
    TSocketSSL s(16384, 16384);
    s.SessionType = CRYPT_SESSION_TLS;
    Log.Attach(s);
    ASSERT_TRUE(s.CONNECT("localhost", port, 1000, nullptr));
    EXPECT_FALSE(s.Secure);
    // The two line-end bytes are counted: 8 + 2 = 10, and later 12 + 2 = 14. The clear reply must
    // be read before the session starts, or it would be taken for TLS data.
    EXPECT_EQ(s.WRITELINE("STARTTLS"), 10);
    std::string line;
    EXPECT_EQ(s.READLINE(line, 5000), 12);
    EXPECT_EQ(line, "220 go ahead");
    ASSERT_TRUE(s.CREATECLIENTSESSION()) << Log.All();
    EXPECT_TRUE(s.Secure);
    EXPECT_EQ(s.WRITELINE("secret words"), 14);
    EXPECT_GT(s.READLINE(line, 5000), 0);
    EXPECT_EQ(line, "SECRET WORDS");
    text = peer.ReadUntil("secure:", 5000);
    EXPECT_NE(text.find("plain: STARTTLS"), std::string::npos) << text;
    EXPECT_NE(peer.ReadUntil("secret words", 2000).find("secure: secret words"), std::string::npos) << peer.Text;
}

TEST_F(TlsSocket, APeerThatGoesAwayDropsTheConnection) {
    uint16_t port = StartEchoServer("good");
    auto s = TlsClient();
    ASSERT_TRUE(s->CONNECT("localhost", port, 1000, nullptr)) << Log.All();
    Server.reset(); // kills s_server without a close notice
    char buf[64];
    int32_t got = 0;
    // 0 means nothing has arrived yet, so it polls up to 200 times with 10 ms between, about two
    // seconds; -1 ends the loop.
    for (int i = 0; i < 200 && (got = s->READBUF(buf, sizeof buf)) == 0; ++i) ::usleep(10000);
    EXPECT_EQ(got, -1);
    EXPECT_FALSE(s->Connected);
    // An end without a close notice is logged as a read error, unlike the orderly end in the SSH
    // test, logged as "Completed transfer".
    EXPECT_TRUE(Log.Has("1 Connection dropped (Read error")) << Log.All();
}

TEST_F(TlsSocket, NothingGoesInTheClearOnASocketMeantToBeSecure) {
    Listener plain;
    TSocketSSL s(4096, 4096);
    s.SessionType = CRYPT_SESSION_TLS;
    s.StartOnConnect = true;
    // The TCP connection alone, without the session the connect would start.
    ASSERT_TRUE(s.TSocket::CONNECT("127.0.0.1", plain.Port, 1000, nullptr));
    int peer = plain.Accept(5000);
    ASSERT_GE(peer, 0);
    EXPECT_EQ(s.WRITESTR("in the clear"), -1);
    s.BUFWRITESTR("buffered");
    s.BUFFLUSH();
    char buf[16];
    EXPECT_EQ(s.READBUF(buf, sizeof buf), -1);
    // A closed connection would also wake poll, so 0 means that neither data nor an end arrived
    // within 200 ms.
    pollfd p{peer, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 200), 0) << "the peer received something";
    ::close(peer);
}

TEST(TlsSocketWithoutLibrary, ConnectsTcpButStartsNoSession) {
    TempDir empty("nocl");
    BindCryptLibFrom(empty.Path.string());
    ASSERT_FALSE(ISCRYPTLOADED);
    Listener plain;
    TSocketSSL s(4096, 4096);
    s.SessionType = CRYPT_SESSION_TLS;
    s.StartOnConnect = true;
    EXPECT_FALSE(s.CONNECT("127.0.0.1", plain.Port, 1000, nullptr));
    EXPECT_FALSE(s.Connected);
    EXPECT_FALSE(s.Secure);
    // The system completes the TCP handshake by itself, so the connection can still be accepted
    // although the client has already given it up.
    int peer = plain.Accept(5000);
    EXPECT_GE(peer, 0) << "the TCP connection was made";
    EXPECT_FALSE(s.CREATECLIENTSESSION());
    EXPECT_EQ(s.WRITESTR("x"), -1);
    if (peer >= 0) ::close(peer);
}

namespace {

// sshd with the test account (CryptPeers.h); the library trusts a
// known-hosts file of the test's own.
class SshSocket : public ::testing::Test, protected TestSshd {
protected:
    void SetUp() override { StartSshdAndLibrary(Dir.File("known_hosts")); }
    void TearDown() override { StopSshdAndLibrary(); }

    std::unique_ptr<TSocketSSL> SshClient(const std::string& user, const std::string& password) {
        auto s = std::make_unique<TSocketSSL>(16384, 16384);
        s->SessionType = CRYPT_SESSION_SSH;
        s->StartOnConnect = true;
        s->SessionUser = user;
        s->SessionPassword = password;
        Log.Attach(*s);
        return s;
    }

    // Reads until `marker` arrives or ms pass; all that was read.
    static std::string ReadUntil(TSocketSSL& s, const std::string& marker, int ms) {
        std::string got;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        char buf[512];
        // The whole text is searched again after a read, so a marker split over two reads is still
        // found. Waiting in short steps lets the loop notice the deadline when nothing arrives.
        while (s.Connected && got.find(marker) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            if (!s.DATAWAITING(100)) continue;
            int32_t n = s.READBUF(buf, sizeof buf);
            if (n < 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }

    LogLines Log;
};

} // namespace

TEST_F(SshSocket, RightPasswordRunsACommandAndRecordsTheHostKey) {
    ServeNextWith("key_a");
    auto s = SshClient(Account, Password);
    ASSERT_TRUE(s->CONNECT("127.0.0.1", Port.Port, 1000, nullptr)) << Log.All() << ServerLog();
    EXPECT_TRUE(s->Secure);
    EXPECT_TRUE(s->Connected);
    // The shell's answer, not the echo of the typed line, holds the sum.
    EXPECT_GT(s->WRITESTR("echo kelvox-$((6*7)) $TERM\n"), 0);
    std::string got = ReadUntil(*s, "kelvox-42 ansi", 10000);
    EXPECT_NE(got.find("kelvox-42 ansi"), std::string::npos) << got;
    EXPECT_GT(s->WRITESTR("exit\n"), 0);
    // The shell is not expected to send this byte, so the read goes on until the connection drops
    // or 5 seconds pass.
    ReadUntil(*s, "\x01", 5000); // until the session ends
    EXPECT_FALSE(s->Connected);
    EXPECT_TRUE(Log.Has("1 Connection dropped (Completed transfer")) << Log.All();

    // ssh-keygen finds the key under the listener's address and port, and it
    // is the key the server used.
    std::string found, expected;
    // Known-hosts files write a host on a port other than 22 as [host]:port. The pipe's status is
    // that of grep, so 0 below means a fingerprint was printed.
    std::string host = "[127.0.0.1]:" + std::to_string(Port.Port);
    EXPECT_EQ(RunCommand("ssh-keygen -l -F " + Quote(host) + " -f " + Quote(Dir.File("known_hosts")) +
                             " | grep -o 'SHA256:[^ ]*'", &found), 0) << found;
    RunCommand("ssh-keygen -l -f " + Quote(Dir.File("key_a.pub")) + " | grep -o 'SHA256:[^ ]*'", &expected);
    EXPECT_EQ(found, expected);
}

TEST_F(SshSocket, WrongPasswordIsRefused) {
    ServeNextWith("key_a");
    auto s = SshClient(Account, Password + "x");
    EXPECT_FALSE(s->CONNECT("127.0.0.1", Port.Port, 1000, nullptr));
    EXPECT_FALSE(s->Connected);
    EXPECT_FALSE(s->Secure);
    EXPECT_EQ(s->CryptSession, 0);
    EXPECT_TRUE(Log.Has("Error -22 (Not defined (-22))")) << Log.All();
    EXPECT_TRUE(Log.Has("Error activating session")) << Log.All();
    EXPECT_NE(ServerLog().find("Failed password for " + std::string(Account)), std::string::npos);
}

TEST_F(SshSocket, ChangedHostKeyIsRefused) {
    ServeNextWith("key_a");
    {
        auto first = SshClient(Account, Password);
        ASSERT_TRUE(first->CONNECT("127.0.0.1", Port.Port, 1000, nullptr)) << Log.All() << ServerLog();
    }
    // The port stays the same, so the entry recorded for key_a is the one that key_b is held
    // against. The copy shows that a mismatch neither replaces nor adds a key.
    std::string before = ReadBytes(Dir.File("known_hosts"));
    ServeNextWith("key_b");
    Log.Lines.clear();
    auto second = SshClient(Account, Password);
    EXPECT_FALSE(second->CONNECT("127.0.0.1", Port.Port, 1000, nullptr));
    EXPECT_FALSE(second->Connected);
    EXPECT_TRUE(Log.Has("Error -26 (Not defined (-26))")) << Log.All();
    EXPECT_EQ(ReadBytes(Dir.File("known_hosts")), before) << "the recorded key must stay";
    // Only the first connection got as far as the log-in.
    std::string log = ServerLog();
    size_t logins = 0;
    for (size_t at = log.find("Accepted password"); at != std::string::npos; at = log.find("Accepted password", at + 1))
        ++logins;
    EXPECT_EQ(logins, 1u) << log;
}

TEST_F(SshSocket, WithoutAKnownHostsFileNoSessionStarts) {
    // Takes away the file the fixture set up. Account and password are right, so the missing file
    // alone stops the session.
    CRYPTSETKNOWNHOSTS("");
    ServeNextWith("key_a");
    auto s = SshClient(Account, Password);
    EXPECT_FALSE(s->CONNECT("127.0.0.1", Port.Port, 1000, nullptr));
    EXPECT_TRUE(Log.Has("Error -11 (Not defined (-11))")) << Log.All();
}
