/*
 * Tests the SMTP client against two kinds of server: a Python process that parses the mail and
 * reports what it understood, and a scripted thread that records the exact lines received. The
 * first shows that a message survives the trip, the second shows wire form and replies a real
 * server would not give on demand. The usual path is OPENCONNECTION, AUTHENTICATE, message fields,
 * SENDMESSAGE, then closing the client before the server's findings are read. The fixture binds
 * the crypto library, resets trust and sets a fixed time zone around the tests.
 */
#include "foundation/Lib_TCP_SMTP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "CryptPeers.h"
#include "foundation/Lib_CryptLib.h"
#include "foundation/M_CRYPT.h"

namespace {

// smtp_server.py (aiosmtpd) for one session; what it made of the message
// comes back as KEY=value lines.
struct AioSmtp {
    std::unique_ptr<ChildProcess> Proc;
    int Port = 0;
    std::string CaFile;
    explicit AioSmtp(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"/usr/bin/python3", KELVOX_SOURCE_DIR "/tests/foundation/peers/smtp_server.py"};
        argv.insert(argv.end(), args.begin(), args.end());
        Proc = std::make_unique<ChildProcess>(argv);
        bool tls = std::find(args.begin(), args.end(), "--tls") != args.end();
        // With --tls the script also names its CA file, after the port, so the constructor waits
        // for that line too. PORT is then looked for in the text of the second call, which relies
        // on ReadUntil returning the earlier output as well.
        std::string text = Proc->ReadUntil(tls ? "\nCA " : "PORT ", 20000);
        if (tls) text = Proc->ReadUntil(".pem\n", 5000);
        auto at = text.find("PORT ");
        // Port stays 0 if the script never reported one, and tests assert on that before
        // connecting. The 5 skips "PORT ".
        if (at != std::string::npos) Port = std::atoi(text.c_str() + at + 5);
        at = text.find("\nCA ");
        // The path runs from behind the four characters of "\nCA " up to the next line end.
        if (at != std::string::npos) CaFile = text.substr(at + 4, text.find('\n', at + 4) - at - 4);
    }
    std::string Server(const std::string& host = "127.0.0.1") const { return host + ":" + std::to_string(Port); }
    // Everything it printed once the session is over, as KEY -> values.
    std::multimap<std::string, std::string> Finish() {
        // Waits up to 20 seconds for the script's END line, so the client should have gone by
        // then; tests put it in an inner block for that reason.
        std::string text = Proc->ReadUntil("\nEND", 20000);
        Proc->Wait(5000);
        // A multimap because BODY occurs once per line of the message. Equal keys keep their order
        // of insertion, so the body can be rebuilt in sequence.
        std::multimap<std::string, std::string> facts;
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t nl = text.find('\n', pos);
            std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
            pos = nl == std::string::npos ? text.size() : nl + 1;
            auto eq = line.find('=');
            // Splits at the first '=', so a value may contain more of them. Lines without one,
            // such as PORT and END, are passed over.
            if (eq != std::string::npos) facts.emplace(line.substr(0, eq), line.substr(eq + 1));
        }
        return facts;
    }
};

std::string one(const std::multimap<std::string, std::string>& facts, const std::string& key) {
    auto it = facts.find(key);
    return it == facts.end() ? "<none>" : it->second;
}

std::vector<std::string> all(const std::multimap<std::string, std::string>& facts, const std::string& key) {
    std::vector<std::string> v;
    auto [a, b] = facts.equal_range(key);
    for (auto it = a; it != b; ++it) v.push_back(it->second);
    return v;
}

// A scripted SMTP peer for the exchanges aiosmtpd cannot be made to show:
// replies are looked up by the line received (exact, else the longest key it
// starts with, else "250 OK"); "DATA" collects lines up to ".".
struct FakeSmtp {
    // Greeting, Replies and CloseAfterGreeting are set before Start, and Received and DataLines
    // are read after Join. The serving thread uses them without a lock, so that order is what
    // keeps the two sides apart.
    Listener L;
    int Fd = -1;
    std::string Greeting = "220 fake.test ESMTP";
    std::map<std::string, std::string> Replies;
    std::vector<std::string> Received;
    std::vector<std::string> DataLines;
    bool CloseAfterGreeting = false;
    std::thread T;

    explicit FakeSmtp(int fixedPort = 0) {
        // Listener has already opened a socket on a port of its own; it is closed and replaced by
        // one on the fixed port. If that port cannot be had, L.Port is 0 and the test can skip.
        if (fixedPort != 0) {
            ::close(L.Fd);
            L.Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            int on = 1;
            // Lets the port be bound again while connections from the previous round are still in
            // TIME_WAIT, which matters when a loop reuses one port.
            setsockopt(L.Fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(fixedPort));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            L.Port = ::bind(L.Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(L.Fd, 2) == 0
                         ? static_cast<uint16_t>(fixedPort)
                         : 0;
        }
    }
    void Start() {
        T = std::thread([this] { Serve(); });
    }
    std::string Server() const { return "127.0.0.1:" + std::to_string(L.Port); }
    // Returns when the session ends: the client hangs up, the script closes, or 5 seconds pass
    // without input. A client still connected therefore holds this up. Without a started thread it
    // does nothing.
    void Join() {
        if (T.joinable()) T.join();
    }
    ~FakeSmtp() { Join(); }

private:
    bool ReadLine(std::string& line) {
        line.clear();
        for (;;) {
            pollfd p{Fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return false;
            // One byte at a time is slow but never reads past the line end, so no leftover has to
            // be kept between calls.
            char c;
            if (::recv(Fd, &c, 1, 0) != 1) return false;
            if (c == '\n') break;
            // Every CR is dropped, so a line compares equal with or without it.
            if (c != '\r') line += c;
        }
        return true;
    }
    void Send(const std::string& text) {
        // An empty text sends nothing, not even a line end, which lets "<close>" alone mean a
        // hang-up without a reply. MSG_NOSIGNAL keeps a client that has already left from killing
        // the test program with SIGPIPE.
        if (!text.empty()) ::send(Fd, (text + "\r\n").data(), text.size() + 2, MSG_NOSIGNAL);
    }
    void Serve() {
        // Serves one client per object and gives up after 10 seconds, so Join cannot wait forever
        // if nobody connects.
        Fd = L.Accept(10000);
        if (Fd < 0) return;
        Talk();
        ::close(Fd);
        Fd = -1;
    }
    void Talk() {
        Send(Greeting);
        if (CloseAfterGreeting) return;
        std::string line;
        bool inData = false;
        while (ReadLine(line)) {
            if (inData) {
                // A lone dot ends the message; it is recorded in Received like a command. Other
                // lines are stored as they came, with any doubled dots, so tests can check the
                // stuffing.
                if (line == ".") {
                    inData = false;
                    Received.push_back(line);
                    Send("250 queued");
                } else {
                    DataLines.push_back(line);
                }
                continue;
            }
            Received.push_back(line);
            std::string reply = "250 OK";
            std::size_t best = 0;
            // An exact key wins at once, otherwise the longest prefix does. With the keys "AUTH"
            // and "AUTH LOGIN", the line "AUTH PLAIN abc" gets the reply for "AUTH", while "AUTH
            // LOGIN" gets its own.
            for (const auto& [key, value] : Replies) {
                if (line == key) {
                    reply = value;
                    break;
                }
                if (line.rfind(key, 0) == 0 && key.size() > best) {
                    best = key.size();
                    reply = value;
                }
            }
            // "<close>" at the end: send what comes before, then hang up.
            auto cut = reply.find("<close>");
            if (cut != std::string::npos) {
                Send(reply.substr(0, cut));
                return;
            }
            // Collecting starts just when the script answers 354. With the default "250 OK" the
            // following lines would be taken as commands.
            if (line == "DATA" && reply.rfind("354", 0) == 0) inData = true;
            Send(reply);
        }
    }
};

struct Conversation {
    std::vector<std::pair<bool, std::string>> Lines;
    void Attach(TTCPClient& c) {
        c.Logger = [this](TTCPClient*, bool sent, const std::string& line) { Lines.emplace_back(sent, line); };
    }
    // One line per entry with its end included, so a search for text plus "\n" also proves that
    // nothing followed it.
    std::string Text() const {
        std::string t;
        for (const auto& [sent, line] : Lines) t += (sent ? "S: " : "R: ") + line + "\n";
        return t;
    }
};

// Every test runs with the library bound as a node started in bin/ has it,
// and with a zone that is not UTC, so the Date header's offset shows.
class SmtpTest : public ::testing::Test {
protected:
    void SetUp() override {
        BindCryptLibFrom(BuiltLibFolder());
        CRYPTSETTRUST("", "");
        const char* tz = getenv("TZ");
        // Copied because the pointer from getenv may not outlast the setenv below. HadTZ is kept
        // apart, since an unset variable and an empty one are restored differently.
        SavedTZ = tz ? tz : "";
        HadTZ = tz != nullptr;
        // POSIX zone strings count westward, so -5:30 lies east of Greenwich and shows as +0530 in
        // the Date header. It takes effect with tzset.
        setenv("TZ", "IST-5:30", 1);
        tzset();
    }
    void TearDown() override {
        CRYPTSETTRUST("", "");
        if (HadTZ)
            setenv("TZ", SavedTZ.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string SavedTZ;
    bool HadTZ = false;
};

void FillMessage(TSMTPClient& c) {
    c.MailFrom = "sysop@bbs.test";
    c.FromName = "Sys Op";
    c.MailTo = "caller@example.test";
    c.ToName = "";
    c.Subject = "Your validation code";
    // Three lines begin with a dot and need stuffing, one of them a lone dot that would otherwise
    // end the message early. "end." has its dot elsewhere and must stay as it is, and the blank
    // line must survive.
    c.Body = {"Hello,", ".", ".hidden", "..two", "", "code: 1234", "end."};
}

}  // namespace

TEST_F(SmtpTest, EachAuthKindAgainstAiosmtpdAndTheMessageParses) {
    struct Case {
        uint8_t type;
        const char* mechanism;
    };
    for (const Case& c : {Case{SMTP_AUTH_NONE, nullptr}, Case{SMTP_AUTH_LOGIN, "LOGIN"},
                          Case{SMTP_AUTH_PLAIN, "PLAIN"}, Case{SMTP_AUTH_CRAMMD5, "CRAM-MD5"}}) {
        SCOPED_TRACE(c.mechanism ? c.mechanism : "none");
        AioSmtp server({"--user", "alice:s3cr3t pw"});
        ASSERT_GT(server.Port, 0);
        Conversation talk;
        {
            // The inner block destroys the client, which ends the session before Finish waits for
            // the server's report.
            TSMTPClient client(nullptr, "bbs.test");
            talk.Attach(client);
            ASSERT_TRUE(client.OPENCONNECTION(server.Server(), SMTP_TLS_NEVER));
            // SMTP_AUTH_NONE must succeed without sending anything; the server then reports no
            // attempt at all. The password contains a space, so a mechanism that split on blanks
            // would fail.
            ASSERT_TRUE(client.AUTHENTICATE(c.type, "alice", "s3cr3t pw"));
            FillMessage(client);
            EXPECT_TRUE(client.SENDMESSAGE());
        }
        auto facts = server.Finish();
        if (c.mechanism != nullptr) {
            // Compares just the mechanism and " ok": for LOGIN that is 5 + 3 = 8 characters, so
            // whatever the server adds behind is ignored.
            EXPECT_EQ(one(facts, "AUTHTRY").substr(0, std::string(c.mechanism).size() + 3),
                      std::string(c.mechanism) + " ok");
        } else {
            EXPECT_EQ(one(facts, "AUTHTRY"), "<none>");
        }
        EXPECT_EQ(one(facts, "MAILFROM"), "sysop@bbs.test");
        EXPECT_EQ(one(facts, "RCPTTO"), "caller@example.test");
        EXPECT_EQ(one(facts, "TLS"), "0");
        // A name is quoted in front of the address in angle brackets, while the empty ToName
        // leaves a bare address in the To header.
        EXPECT_EQ(one(facts, "HDR_FROM"), "\"Sys Op\" <sysop@bbs.test>");
        EXPECT_EQ(one(facts, "HDR_TO"), "caller@example.test");
        EXPECT_EQ(one(facts, "HDR_SUBJECT"), "Your validation code");
        EXPECT_EQ(one(facts, "DATE_OFFSET"), "+0530");
        EXPECT_LT(std::atoi(one(facts, "DATE_SKEW").c_str()), 300);
        // Trailing blank lines are dropped before the comparison, so an extra line end after the
        // body makes no difference.
        std::vector<std::string> body = all(facts, "BODY");
        while (!body.empty() && body.back().empty()) body.pop_back();
        EXPECT_EQ(body, (std::vector<std::string>{"Hello,", ".", ".hidden", "..two", "", "code: 1234", "end."}));
        // The log shows the conversation but never the secrets.
        std::string log = talk.Text();
        EXPECT_NE(log.find("S: MAIL FROM:<sysop@bbs.test>"), std::string::npos);
        // Looks for the password as typed and for the encoded forms used by LOGIN and PLAIN. The
        // length 21 is 5 + 1 + 5 + 1 + 9; it must be given because a C string would stop at the
        // first zero byte.
        for (const std::string& secret : {std::string("s3cr3t"), B64ENCODE("s3cr3t pw"), B64ENCODE("alice"),
                                          B64ENCODE(std::string("alice\0alice\0s3cr3t pw", 21))})
            EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
    }
}

TEST_F(SmtpTest, WrongPasswordIsRefusedForEachKind) {
    for (uint8_t type : {SMTP_AUTH_LOGIN, SMTP_AUTH_PLAIN, SMTP_AUTH_CRAMMD5}) {
        AioSmtp server({"--user", "alice:right"});
        TSMTPClient client(nullptr, "bbs.test");
        ASSERT_TRUE(client.OPENCONNECTION(server.Server(), SMTP_TLS_NEVER));
        EXPECT_FALSE(client.AUTHENTICATE(type, "alice", "wrong")) << int(type);
        // The server's refusal code stays readable in ResponseCode after the failed call,
        // whichever step of the mechanism drew it.
        EXPECT_EQ(client.ResponseCode, 535) << int(type);
    }
}

TEST_F(SmtpTest, StartTlsWithATrustedCertificate) {
    ASSERT_TRUE(ISCRYPTLOADED);
    for (uint8_t mode : {SMTP_TLS_WHEN_OFFERED, SMTP_TLS_REQUIRED}) {
        AioSmtp server({"--tls", "--user", "alice:pw"});
        ASSERT_GT(server.Port, 0);
        ASSERT_FALSE(server.CaFile.empty());
        // The handshake takes place inside OPENCONNECTION, so the CA has to be trusted before
        // that. It is set again for each round because each round starts a new server.
        CRYPTSETTRUST(server.CaFile, "");
        {
            TSMTPClient client(nullptr, "bbs.test");
            ASSERT_TRUE(client.OPENCONNECTION(server.Server("localhost"), mode)) << int(mode);
            EXPECT_TRUE(client.Connection->Secure);
            ASSERT_TRUE(client.AUTHENTICATE(SMTP_AUTH_PLAIN, "alice", "pw"));
            FillMessage(client);
            EXPECT_TRUE(client.SENDMESSAGE());
        }
        auto facts = server.Finish();
        // tls=1 on the attempt itself shows that the password was sent after the upgrade, not just
        // that the session ended up encrypted.
        EXPECT_EQ(one(facts, "AUTHTRY"), "PLAIN ok tls=1");
        EXPECT_EQ(one(facts, "TLS"), "1");
        EXPECT_EQ(all(facts, "BODY")[1], ".");
    }
}

TEST_F(SmtpTest, FailedUpgradeEndsTheConnectionBeforeAnyPassword) {
    // Offered, but the certificate is from a CA nobody trusts.
    AioSmtp server({"--tls", "--user", "alice:pw"});
    ASSERT_GT(server.Port, 0);
    {
        TSMTPClient client(nullptr, "bbs.test");
        // "When offered" does not mean falling back: once STARTTLS has been offered, a handshake
        // that fails closes the connection instead of going on in plain text.
        EXPECT_FALSE(client.OPENCONNECTION(server.Server("localhost"), SMTP_TLS_WHEN_OFFERED));
        EXPECT_EQ(client.Connection->SocketHandle, -1);
        // Called on the closed connection to show that it fails by itself; the server's report
        // below confirms that no credentials arrived.
        EXPECT_FALSE(client.AUTHENTICATE(SMTP_AUTH_PLAIN, "alice", "pw"));
    }
    EXPECT_EQ(one(server.Finish(), "AUTHTRY"), "<none>");

    // Offered, then refused when asked.
    FakeSmtp fake;
    fake.Replies["EHLO"] = "250-fake.test\r\n250-STARTTLS\r\n250 AUTH PLAIN";
    fake.Replies["STARTTLS"] = "454 TLS not available now";
    fake.Start();
    {
        TSMTPClient client(nullptr, "bbs.test");
        EXPECT_FALSE(client.OPENCONNECTION(fake.Server(), SMTP_TLS_WHEN_OFFERED));
        EXPECT_FALSE(client.AUTHENTICATE(SMTP_AUTH_LOGIN, "alice", "pw"));
    }
    fake.Join();
    // The complete list of commands: after the 454 there is neither a plain-text AUTH nor anything
    // else.
    EXPECT_EQ(fake.Received, (std::vector<std::string>{"EHLO bbs.test", "STARTTLS"}));
}

TEST_F(SmtpTest, TlsModesAgainstServersWithAndWithoutStartTls) {
    {
        // Never: a server that offers STARTTLS is still spoken to in plain.
        AioSmtp server({"--tls"});
        TSMTPClient client(nullptr, "bbs.test");
        EXPECT_TRUE(client.OPENCONNECTION(server.Server("localhost"), SMTP_TLS_NEVER));
        EXPECT_FALSE(client.Connection->Secure);
        // Shows that the offer was really there, so staying in plain text was the mode's doing and
        // not the server's.
        EXPECT_GE(client.MATCHRESPONSE("STARTTLS", false), 0);
    }
    {
        AioSmtp server({});
        TSMTPClient client(nullptr, "bbs.test");
        EXPECT_TRUE(client.OPENCONNECTION(server.Server(), SMTP_TLS_WHEN_OFFERED));
        EXPECT_FALSE(client.Connection->Secure);
    }
    {
        AioSmtp server({});
        TSMTPClient client(nullptr, "bbs.test");
        // REQUIRED against a server started without --tls: the open fails with code 454 and leaves
        // no socket behind.
        EXPECT_FALSE(client.OPENCONNECTION(server.Server(), SMTP_TLS_REQUIRED));
        EXPECT_EQ(client.ResponseCode, 454);
        EXPECT_EQ(client.Connection->SocketHandle, -1);
    }
}

TEST_F(SmtpTest, RejectedEhloFallsBackToHeloExceptWhenTlsIsRequired) {
    for (uint8_t mode : {SMTP_TLS_NEVER, SMTP_TLS_WHEN_OFFERED, SMTP_TLS_REQUIRED}) {
        FakeSmtp fake;
        fake.Replies["EHLO"] = "500 what?";
        fake.Replies["HELO"] = "250 fake.test";
        fake.Start();
        TSMTPClient client(nullptr, "bbs.test");
        bool ok = client.OPENCONNECTION(fake.Server(), mode);
        // The client is still in scope, so it is disconnected by hand; otherwise Join would wait
        // for the script's read to time out.
        client.Connection->DISCONNECT();
        fake.Join();
        if (mode == SMTP_TLS_REQUIRED) {
            EXPECT_FALSE(ok);
            // HELO brings no list of extensions, so STARTTLS could not be offered after it. With
            // TLS required the client stops after the rejected EHLO.
            EXPECT_EQ(fake.Received, (std::vector<std::string>{"EHLO bbs.test"}));
        } else {
            EXPECT_TRUE(ok) << int(mode);
            EXPECT_EQ(fake.Received, (std::vector<std::string>{"EHLO bbs.test", "HELO bbs.test"}));
        }
    }
}

TEST_F(SmtpTest, MultiLineResponsesAndMatching) {
    FakeSmtp fake;
    fake.Replies["EHLO"] = "250-fake.test greets bbs.test\r\n250-8bitmime\r\n250-STARTTLS\r\n250 SIZE 1000";
    fake.Replies["QUIT"] = "221-going<close>";  // away in the middle of a response
    fake.Start();
    TSMTPClient client(nullptr, "bbs.test");
    ASSERT_TRUE(client.OPENCONNECTION(fake.Server(), SMTP_TLS_NEVER));
    // Response keeps the first line and ResponseLines the ones after it. MATCHRESPONSE returns an
    // index into that list, so 0 is the second line of the reply and -1 means no match.
    EXPECT_EQ(client.Response, "250-fake.test greets bbs.test");
    EXPECT_EQ(client.ResponseLines, (std::vector<std::string>{"250-8bitmime", "250-STARTTLS", "250 SIZE 1000"}));
    EXPECT_EQ(client.MATCHRESPONSE("STARTTLS", false), 1);
    // With true the whole line has to match, code included but without regard to case, so "250
    // SIZE" misses "250 SIZE 1000". With false a part of the line is enough.
    EXPECT_EQ(client.MATCHRESPONSE("250-8BITMIME", true), 0);
    EXPECT_EQ(client.MATCHRESPONSE("250 SIZE", true), -1);
    EXPECT_EQ(client.MATCHRESPONSE("SIZE", false), 2);
    EXPECT_EQ(client.SENDCOMMAND("VRFY x"), 250);  // single line: the list stays
    EXPECT_EQ(client.ResponseLines.size(), 3u);
    auto t0 = std::chrono::steady_clock::now();
    // "221-" promises another line, but the peer hangs up. The code already read is returned, the
    // old list is cleared, and the call ends promptly instead of waiting for the rest.
    EXPECT_EQ(client.SENDCOMMAND("QUIT"), 221);
    EXPECT_TRUE(client.ResponseLines.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(client.GETRESPONSE(), -1);  // nothing more comes
    fake.Join();
}

TEST_F(SmtpTest, WireFormOfAuthExchangesAndDotStuffing) {
    FakeSmtp fake;
    // RFC 2195's example: user tim, password tanstaaftanstaaf.
    fake.Replies["AUTH CRAM-MD5"] = "334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+";
    // The key is the exact answer expected for the challenge above. A wrong digest would miss it
    // and get the default "250 OK" instead of 235.
    fake.Replies["dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw"] = "235 ok";
    fake.Replies["AUTH PLAIN dGltAHRpbQB0YW5zdGFhZg=="] = "235 ok";
    fake.Replies["AUTH LOGIN"] = "334 VXNlcm5hbWU6";
    fake.Replies["dGlt"] = "334 UGFzc3dvcmQ6";
    fake.Replies["dGFuc3RhYWY="] = "235 ok";
    // Catches any AUTH line without a longer key, such as the PLAIN attempt with the password
    // "other", and refuses it with 535.
    fake.Replies["AUTH"] = "535 no";
    fake.Replies["DATA"] = "354 go ahead";
    fake.Start();
    Conversation talk;
    {
        TSMTPClient client(nullptr, "bbs.test");
        talk.Attach(client);
        ASSERT_TRUE(client.OPENCONNECTION(fake.Server(), SMTP_TLS_NEVER));
        EXPECT_TRUE(client.AUTHENTICATE(SMTP_AUTH_CRAMMD5, "tim", "tanstaaftanstaaf"));
        EXPECT_TRUE(client.AUTHENTICATE(SMTP_AUTH_PLAIN, "tim", "tanstaaf"));
        EXPECT_TRUE(client.AUTHENTICATE(SMTP_AUTH_LOGIN, "tim", "tanstaaf"));
        EXPECT_FALSE(client.AUTHENTICATE(SMTP_AUTH_PLAIN, "tim", "other"));
        // An unknown type fails before anything is sent; the log gets "Invalid SMTP authtype" in
        // place of a command.
        EXPECT_FALSE(client.AUTHENTICATE(7, "tim", "tanstaaf"));
        client.MailFrom = "a@b.test";
        client.FromName = "";
        client.MailTo = "c@d.test";
        // A line break in a name could start a header of its own. CR and LF each become a space,
        // so the text stays inside the quoted name on the To line.
        client.ToName = "Caller\r\nBcc: victim@e.test";
        client.Subject = "s";
        // The last entry holds a line break, so it goes out as two lines, and the second one needs
        // its dot doubled too.
        client.Body = {".", "x", "two\r\n.lines"};
        EXPECT_TRUE(client.SENDMESSAGE());
    }
    fake.Join();
    // Nine lines are four headers, the blank separator and four body lines; asserted first because
    // the checks below index into them.
    ASSERT_GE(fake.DataLines.size(), 9u);
    EXPECT_EQ(fake.DataLines[0], "From: a@b.test");
    EXPECT_EQ(fake.DataLines[1], "To: \"Caller  Bcc: victim@e.test\" <c@d.test>");
    EXPECT_EQ(fake.DataLines[2].substr(0, 6), "Date: ");
    // The last six characters are the blank and the five of the offset.
    EXPECT_EQ(fake.DataLines[2].substr(fake.DataLines[2].size() - 6), " +0530");
    EXPECT_EQ(fake.DataLines[3], "Subject: s");
    EXPECT_EQ(fake.DataLines[4], "");
    EXPECT_EQ(std::vector<std::string>(fake.DataLines.begin() + 5, fake.DataLines.end()),
              (std::vector<std::string>{"..", "x", "two", "..lines"}));
    EXPECT_NE(talk.Text().find("S: Invalid SMTP authtype\n"), std::string::npos);
    EXPECT_NE(talk.Text().find("S: AUTH PLAIN \n"), std::string::npos);
    // The PLAIN argument, the LOGIN user name and the CRAM-MD5 answer scripted above all start
    // with these four characters, so one search covers the three.
    EXPECT_EQ(talk.Text().find("dGlt"), std::string::npos);
}

TEST_F(SmtpTest, DateHeaderHasTheDayTheDateAndTheZone) {
    FakeSmtp fake;
    fake.Replies["DATA"] = "354 go ahead";
    fake.Start();
    time_t before = time(nullptr);
    {
        TSMTPClient client(nullptr, "bbs.test");
        ASSERT_TRUE(client.OPENCONNECTION(fake.Server(), SMTP_TLS_NEVER));
        FillMessage(client);
        EXPECT_TRUE(client.SENDMESSAGE());
    }
    const time_t after = time(nullptr) + 1;  // time() reads the coarse clock
    fake.Join();
    ASSERT_GE(fake.DataLines.size(), 3u);
    // Formatted here by strftime in the same zone, independently of the
    // client; the message may be stamped in the minute after "before".
    auto minute = [](time_t at) {
        struct tm t {};
        localtime_r(&at, &t);
        char text[64];
        strftime(text, sizeof(text), "Date: %a, %d %b %Y %H:%M", &t);
        return std::string(text);
    };
    // The message may be stamped on either side of a minute change, and with it a new hour or day,
    // so both ends of the interval are formatted and either may match.
    const std::string first = minute(before), last = minute(after);
    // Cut to the length of the strftime text, which leaves out seconds and offset; those cannot be
    // predicted exactly or are checked elsewhere.
    const std::string got = fake.DataLines[2].substr(0, first.size());
    EXPECT_TRUE(got == first || got == last) << got << " not " << first << " or " << last;
    // Comparing with the length of a sample, 37 characters, checks that day, time and offset have
    // their fixed widths, with a leading zero where needed.
    EXPECT_EQ(fake.DataLines[2].size(), std::string("Date: Wed, 05 Mar 2025 14:07:09 +0530").size());
}

TEST_F(SmtpTest, PortFromTheServerText) {
    // No port, 0 or a text that is no number: port 25. A number is used as
    // given, which every other test here shows with its ephemeral port.
    for (const std::string server : {"127.0.0.1", "127.0.0.1:0", "127.0.0.1:smtp"}) {
        FakeSmtp fake(25);
        // A process may lack the right to bind a port this low, or something else may hold it. The
        // skip leaves the whole test; the thread was not started, so the destructor has nothing to
        // join.
        if (fake.L.Port != 25) GTEST_SKIP() << "port 25 on loopback is taken";
        fake.Start();
        TSMTPClient client(nullptr, "bbs.test");
        EXPECT_TRUE(client.OPENCONNECTION(server, SMTP_TLS_NEVER)) << server;
        client.Connection->DISCONNECT();
        fake.Join();
    }
}

TEST_F(SmtpTest, GreetingOtherThan220FailsTheOpen) {
    FakeSmtp fake;
    fake.Greeting = "554 go away";
    // The peer hangs up right after the greeting, so Join returns without the client having to
    // disconnect first.
    fake.CloseAfterGreeting = true;
    fake.Start();
    TSMTPClient client(nullptr, "bbs.test");
    EXPECT_FALSE(client.OPENCONNECTION(fake.Server(), SMTP_TLS_NEVER));
    // The code of the rejected greeting is kept, so a caller can tell why the open failed.
    EXPECT_EQ(client.ResponseCode, 554);
    fake.Join();
}
