/*
 * Drives the socket class through real descriptors: socket pairs, loopback listeners, Python
 * peers, pipes in place of standard input and output, and a telnet daemon. Most tests put the code
 * under test at one end and play the other by hand, then compare returned data, bytes seen by the
 * peer and the public state fields. Timing matters throughout: helpers poll before reading, and
 * elapsed-time bounds tell a prompt failure from a timeout. The resolver hook is static and so
 * shared by all sockets; a guard object swaps it and puts it back when its scope ends.
 */
#include "foundation/Lib_Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/M_CRYPT.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Takes ints so that 0 and 255 can be written plainly; a string literal would end at a 0 when
// converted to std::string.
std::string bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s += static_cast<char>(b);
    return s;
}

// Everything the peer end receives within ms.
std::string drain(int fd, int ms = 100) {
    std::string out;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The first wait lasts the full ms, and silence ends the loop with whatever has been
        // gathered. Checking that nothing was sent therefore costs the whole 100 ms by default.
        if (poll(&p, 1, ms) <= 0) break;
        char buf[4096];
        ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        // Once something has arrived the rest should follow closely, so later waits shrink to 20
        // ms.
        ms = 20;
    }
    return out;
}

// A TSocket wired to one end of a socket pair; the test plays the peer.
struct Wired {
    TSocket s{1024, 1024};
    int peer = -1;
    Wired() {
        int sv[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        // Setting the handle and the flag by hand stands in for CONNECT, so no look-up or address
        // choice takes part. sv[0] is handed to s here; this struct closes just sv[1].
        s.SocketHandle = sv[0];
        s.Connected = true;
        peer = sv[1];
    }
    ~Wired() {
        // A test that closes the peer itself must set peer to -1, or this would close a descriptor
        // number that may by then belong to something else.
        if (peer >= 0) close(peer);
    }
    // ASSERT_EQ needs a void function and leaves just this one on failure; the calling test
    // carries on.
    void send(const std::string& b) { ASSERT_EQ(::send(peer, b.data(), b.size(), 0), ssize_t(b.size())); }
    std::string read() {
        std::string got;
        char buf[256];
        // One READBUF is one receive; let the bytes arrive first.
        pollfd p{s.SocketHandle, POLLIN, 0};
        poll(&p, 1, 1000);
        int32_t n = s.READBUF(buf, sizeof(buf));
        // Zero and -1 both come back as an empty string, so a test that must tell them apart calls
        // READBUF directly or looks at Connected.
        if (n > 0) got.assign(buf, static_cast<std::size_t>(n));
        return got;
    }
};

// Collects log calls as the kind character followed by the text: kind '+' with "Using address ::1"
// is stored as "+Using address ::1". proc is static because the socket takes a plain function
// pointer, and gets its object back through the data argument.
struct LogLines {
    std::vector<std::string> lines;
    static void proc(void*, TSocketBase*, uint8_t, char kind, const std::string& text, void* data) {
        static_cast<LogLines*>(data)->lines.push_back(std::string(1, kind) + text);
    }
    void attach(TSocketBase& s) {
        s.LogProc = proc;
        s.LogData = this;
    }
    // rfind with position 0 can match at the start of the line and nowhere else, so this is a
    // prefix test, not a search.
    bool has(const std::string& prefix) const {
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

// A Python peer from tests/foundation/peers, started with popen. It is the
// judge, not the code under test: it runs on the real clock even when the
// test runs under a preloaded faketime.
struct PythonPeer {
    FILE* pipe = nullptr;
    int port = 0;
    explicit PythonPeer(const std::string& args) {
        std::string cmd = "env -u LD_PRELOAD -u FAKETIME /usr/bin/python3 " KELVOX_SOURCE_DIR
                          "/tests/foundation/peers/" + args;
        pipe = popen(cmd.c_str(), "r");
        char line[128] = {};
        // fgets blocks until the script prints its first line, so the port is known when the
        // constructor returns. If the script fails to start, port stays 0, which the tests assert
        // against.
        if (pipe != nullptr && fgets(line, sizeof(line), pipe) != nullptr) sscanf(line, "PORT %d", &port);
    }
    // Reads to the end of the script's output and reaps it with pclose. The null pipe afterwards
    // makes a second call, such as the destructor's, return an empty string at once.
    std::string finish() {
        std::string out;
        char line[512];
        while (pipe != nullptr && fgets(line, sizeof(line), pipe) != nullptr) out += line;
        if (pipe != nullptr) pclose(pipe);
        pipe = nullptr;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    ~PythonPeer() { finish(); }
};

// Binds with the port left at 0, so the kernel picks a free one and getsockname reports it through
// port. Returns -1 with nothing left open if the address cannot be bound, as with ::1 on a host
// without IPv6.
int listenOn(const char* addr, int family, int& port) {
    int fd = socket(family, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_storage ss{};
    socklen_t len;
    if (family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        a->sin6_family = AF_INET6;
        inet_pton(AF_INET6, addr, &a->sin6_addr);
        len = sizeof(*a);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        a->sin_family = AF_INET;
        inet_pton(AF_INET, addr, &a->sin_addr);
        len = sizeof(*a);
    }
    // The kernel completes connections into the backlog by itself, which is why many tests can
    // CONNECT without anyone calling accept.
    if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                                    : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    return fd;
}

// Resolver stand-ins for CONNECT's look-up thread.
int slowResolve(const char* host, const addrinfo* hints, addrinfo** res) {
    // 1500 ms is longer than the look-up waits tested with it, so the caller gives up first and
    // the thread finishes later.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return getaddrinfo(host, nullptr, hints, res);
}

// Answers with ::1 first and 127.0.0.1 second, as a dual-stack name would.
int dualResolve(const char*, const addrinfo* hints, addrinfo** res) {
    // The host argument is ignored, so any name gives both addresses. Nothing is stored in res
    // until both look-ups have worked; if the second fails, the first list is freed here because
    // the caller will never see it.
    addrinfo* v6 = nullptr;
    addrinfo* v4 = nullptr;
    if (getaddrinfo("::1", nullptr, hints, &v6) != 0) return EAI_NONAME;
    if (getaddrinfo("127.0.0.1", nullptr, hints, &v4) != 0) {
        freeaddrinfo(v6);
        return EAI_NONAME;
    }
    addrinfo* last = v6;
    while (last->ai_next != nullptr) last = last->ai_next;
    // Joining the lists makes one chain with the IPv6 entries in front. The caller owns it through
    // its head and frees both halves together.
    last->ai_next = v4;
    *res = v6;
    return 0;
}

struct ResolverGuard {
    // The member initializer runs before the constructor body, so the old procedure is saved
    // before it is overwritten.
    TSocket::TResolveProc saved = TSocket::ResolveProc;
    explicit ResolverGuard(TSocket::TResolveProc p) { TSocket::ResolveProc = p; }
    ~ResolverGuard() { TSocket::ResolveProc = saved; }
};

// Tries a real bind rather than reading the configuration, since support compiled into the system
// does not mean that ::1 exists.
bool haveIPv6Loopback() {
    int port = 0;
    int fd = listenOn("::1", AF_INET6, port);
    if (fd < 0) return false;
    close(fd);
    return true;
}

}  // namespace

// Feeds one input per row through READBUF and checks both directions: what the reader gets and
// what the filter sends back by itself.
TEST(Lib_Socket, TelnetFilterKeepsDataAndAnswersNegotiation) {
    struct Case {
        const char* what;
        std::string in;
        uint8_t width, height;
        // Literals are split after \xff, as in "ab\xff" "c", because a hex escape would otherwise
        // swallow the c as another digit.
        std::string data, answer;
    };
    // In the byte lists 255 opens a command, 253 is DO, 251 WILL, 252 WONT, 254 DONT, and 250 to
    // 240 enclose a subnegotiation. Sizes go as two bytes, high byte first: 80 by 25 is 0 80 0 25,
    // and a width of 255 becomes 0 255 255 since a 255 inside must be doubled. In the last row the
    // third byte, 255, starts a new command instead of naming an option, and the fourth completes
    // a doubled 255.
    const std::vector<Case> cases = {
        {"doubled IAC is one data byte", "ab" + bytes({255, 255}) + "c", 0, 0, "ab\xff" "c", ""},
        {"window known: agree, then the size", bytes({255, 253, 31}), 80, 25, "",
         bytes({255, 251, 31, 255, 250, 31, 0, 80, 0, 25, 255, 240})},
        {"window unknown: refuse", bytes({255, 253, 31}), 0, 25, "", bytes({255, 252, 31})},
        {"a width of 255 is doubled", bytes({255, 253, 31}), 255, 50, "",
         bytes({255, 251, 31, 255, 250, 31, 0, 255, 255, 0, 50, 255, 240})},
        {"DO unknown option", bytes({255, 253, 5}), 0, 0, "", bytes({255, 252, 5})},
        {"WILL echo", bytes({255, 251, 1}), 0, 0, "", bytes({255, 253, 1})},
        {"WONT and DONT get no answer", "x" + bytes({255, 252, 1, 255, 254, 3}) + "y", 0, 0, "xy", ""},
        {"DO binary, SGA, TTYPE", bytes({255, 253, 0, 255, 253, 3, 255, 253, 24}), 0, 0, "",
         bytes({255, 251, 0, 255, 251, 3, 255, 251, 24})},
        {"WILL unknown option", bytes({255, 251, 39}), 0, 0, "", bytes({255, 254, 39})},
        {"terminal type request", bytes({255, 250, 24, 1, 255, 240}) + "z", 0, 0, "z",
         bytes({255, 250, 24, 0}) + "ansi" + bytes({255, 240})},
        {"other subnegotiations vanish", "a" + bytes({255, 250, 39, 1, 2, 3, 255, 240}) + "b", 0, 0, "ab", ""},
        {"two-byte commands vanish", bytes({255, 241}) + "q" + bytes({255, 249}), 0, 0, "q", ""},
        {"IAC in place of the option restarts", bytes({255, 253, 255, 255}) + "k", 0, 0, "\xff" "k", ""},
    };
    for (const auto& c : cases) {
        Wired w;
        w.s.Telnet = true;
        w.s.WinWidth = c.width;
        w.s.WinHeight = c.height;
        w.send(c.in);
        // The answers are sent while READBUF filters the input, so the read has to come before the
        // peer is drained.
        EXPECT_EQ(w.read(), c.data) << c.what;
        EXPECT_EQ(drain(w.peer), c.answer) << c.what;
        // State 0 means that the filter stands outside any command, as it must after a complete
        // sequence.
        EXPECT_EQ(w.s.TelnetState, 0) << c.what;
    }
}

// Cuts a terminal type request into three arrivals: a lone 255, then 250 24, then 1 255 240. The
// filter has to remember its place between calls, and the answer appears after the last part.
TEST(Lib_Socket, TelnetStateCarriesAcrossReads) {
    Wired w;
    w.s.Telnet = true;
    w.s.TelnetTermType = "vt100";
    w.send("a" + bytes({255}));
    EXPECT_EQ(w.read(), "a");
    EXPECT_EQ(w.s.TelnetState, 1);
    w.send(bytes({250, 24}));
    // An empty result here is not an end of stream: two bytes arrived and the filter kept both.
    EXPECT_EQ(w.read(), "");
    w.send(bytes({1, 255, 240}) + "b");
    EXPECT_EQ(w.read(), "b");
    EXPECT_EQ(drain(w.peer), bytes({255, 250, 24, 0}) + "vt100" + bytes({255, 240}));
}

TEST(Lib_Socket, TelnetOffPassesEverything) {
    Wired w;
    // With Telnet on, the first two bytes would shrink to one and the last three would draw a
    // reply; here all five must come through and the peer must hear nothing.
    w.send(bytes({255, 255, 255, 253, 31}));
    EXPECT_EQ(w.read(), bytes({255, 255, 255, 253, 31}));
    EXPECT_EQ(drain(w.peer), "");
}

TEST(Lib_Socket, ThirtyEmptyReadsAreToleratedTheNextClosesTheSocket) {
    Wired w;
    close(w.peer);
    w.peer = -1;
    char c;
    // With the peer closed, a receive returns 0 at once. Reads 1 to 30 report 0 and leave the
    // socket connected; read 31 closes it and gives -1, and so does any read after that.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(w.s.READBUF(&c, 1), 0) << i;
    EXPECT_TRUE(w.s.Connected);
    EXPECT_EQ(w.s.READBUF(&c, 1), -1);
    EXPECT_FALSE(w.s.Connected);
    EXPECT_EQ(w.s.READBUF(&c, 1), -1);
}

TEST(Lib_Socket, ReadLine) {
    Wired w;
    w.send("abc\r\n\r\nlast");
    std::string s;
    // The return value is the length without the line end, so an empty line gives 0 and stays
    // distinct from the -1 of a timeout.
    EXPECT_EQ(w.s.READLINE(s, 1000), 3);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(w.s.READLINE(s, 1000), 0);
    EXPECT_EQ(s, "");
    // "last" has no line end: the wait for more runs out.
    auto t0 = Clock::now();
    // "last" is used up by this failed call: the next line read is "partial", not "lastpartial".
    // The lower bound of 150 ms leaves slack under the 200 ms wait.
    EXPECT_EQ(w.s.READLINE(s, 200), -1);
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(150));
    // A line split over two arrivals is joined.
    w.send("par");
    // The second half is sent 100 ms later from another thread, while READLINE is already waiting.
    // The lambda holds w by reference, so the thread is joined before w goes away.
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        w.send("tial\n");
    });
    EXPECT_EQ(w.s.READLINE(s, 2000), 7);
    EXPECT_EQ(s, "partial");
    later.join();
}

TEST(Lib_Socket, BufferedWritesFlushWhenFullAndOnRequest) {
    // The second size is the output buffer. With 4 bytes, "abcdef" sends "abcd" on filling up and
    // keeps "ef", hence OutBufPos 2.
    TSocket s(16, 4);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    s.SocketHandle = sv[0];
    s.Connected = true;
    s.BUFWRITESTR("abcdef");  // four go out when the buffer fills
    EXPECT_EQ(drain(sv[1], 50), "abcd");
    EXPECT_EQ(s.OutBufPos, 2);
    s.BUFFLUSH();
    EXPECT_EQ(drain(sv[1], 50), "ef");
    s.BUFWRITESTR("xy");
    // The purge drops "xy"; if it did not, the flush would put it in front of "hello" in the next
    // drain.
    s.PURGEOUTPUTDATA();
    s.BUFFLUSH();
    // The 7 counts the five letters plus CR and LF. No flush follows, so the line has to go
    // straight out and not through the 4-byte buffer.
    EXPECT_EQ(s.WRITELINE("hello"), 7);
    EXPECT_EQ(drain(sv[1], 50), "hello\r\n");
    close(sv[1]);
}

TEST(Lib_Socket, PurgeInputDropsBufferedAndArrivingData) {
    Wired w;
    w.send("old");
    // Reading one character leaves "ld" unread, so the purge has old input to drop as well as the
    // bytes that come in next.
    EXPECT_EQ(w.s.READCHAR(), 'o');
    w.send("more data");
    // Gives "more data" time to reach the socket, so that it counts as arrived input when the
    // purge starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    w.s.PURGEINPUTDATA(20);
    EXPECT_FALSE(w.s.DATAWAITING(10));
    w.send("new");
    EXPECT_EQ(w.read(), "new");
}

TEST(Lib_Socket, IacDoublingAgainstPythonPeer) {
    PythonPeer peer("socket_sink.py");
    ASSERT_GT(peer.port, 0);
    TSocket s(1024, 1024);
    ASSERT_TRUE(s.CONNECT("127.0.0.1", static_cast<uint16_t>(peer.port), 500, nullptr));
    EXPECT_EQ(s.PeerIP, "127.0.0.1");
    EXPECT_EQ(s.Host, "127.0.0.1");
    EXPECT_FALSE(s.UseIPv6);
    s.Telnet = true;
    // Telnet mode doubles the 255, giving 61 ff ff 62. The flush comes before the mode is switched
    // off, so the two halves cannot mix; the second half adds a single ff, which makes 5 bytes.
    s.BUFWRITESTR("a\xff" "b");
    s.BUFFLUSH();
    s.Telnet = false;
    s.BUFWRITESTR("\xff");
    s.BUFFLUSH();
    s.DISCONNECT();
    EXPECT_EQ(s.SocketHandle, -1);
    EXPECT_FALSE(s.Connected);
    // The peer reports on the whole stream, so its result is collected after DISCONNECT has ended
    // that stream.
    EXPECT_EQ(peer.finish(), "LEN 5 MD5 " + DIGEST2STRING(MD5("a\xff\xff" "b\xff")) + " HEAD 61ffff62ff");
}

TEST(Lib_Socket, LargeWriteOnNonBlockingSocketIsCompleted) {
    PythonPeer peer("socket_sink.py --slow");
    ASSERT_GT(peer.port, 0);
    TSocket s(1024, 1024);
    LogLines log;
    log.attach(s);
    ASSERT_TRUE(s.CONNECT("127.0.0.1", static_cast<uint16_t>(peer.port), 500, nullptr));
    int small = 8192;
    // A small send buffer, a slow reader and 2 MiB of data make sure that a non-blocking send
    // cannot take everything in one go.
    setsockopt(s.SocketHandle, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    ASSERT_EQ(s.SETBLOCKING(false), 0);
    std::string data(2 << 20, '\0');
    // The pattern repeats every 251 bytes, a prime that fits no power-of-two block size, so a
    // lost, repeated or swapped block changes the digest.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7) % 251);
    EXPECT_EQ(s.WRITEBUF(data.data(), static_cast<int32_t>(data.size())), int32_t(data.size()));
    // The socket buffer filled up on the way: the would-block path was taken.
    EXPECT_TRUE(log.has("!WB Socket Write status "));
    s.DISCONNECT();
    std::string head;
    for (int i = 0; i < 32; ++i) {
        char h[3];
        // The cast to unsigned char keeps bytes above 127 from being sign-extended into more than
        // two digits; h holds two digits and the terminator.
        snprintf(h, sizeof(h), "%02x", static_cast<unsigned char>(data[i]));
        head += h;
    }
    EXPECT_EQ(peer.finish(), "LEN " + std::to_string(data.size()) + " MD5 " + DIGEST2STRING(MD5(data)) + " HEAD " + head);
}

TEST(Lib_Socket, ConnectRefusedIsNotConnected) {
    int port = 0;
    int fd = listenOn("127.0.0.1", AF_INET, port);
    ASSERT_GE(fd, 0);
    close(fd);  // nobody listens there now
    TSocket s(1024, 1024);
    auto t0 = Clock::now();
    EXPECT_FALSE(s.CONNECT("127.0.0.1", static_cast<uint16_t>(port), 300, nullptr));
    // A refusal is answered at once on loopback, so CONNECT must return well before its time limit
    // rather than wait it out.
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(1500));
    EXPECT_FALSE(s.Connected);
    EXPECT_EQ(s.SocketHandle, -1);
}

// The four modes as tested here: 0 is IPv4 only, 1 is IPv6 only, 2 prefers IPv4 and 3 prefers
// IPv6, the last two falling back to the other family. The two listeners have different ports, so
// the port chosen decides which family can succeed.
TEST(Lib_Socket, AddressModes) {
    if (!haveIPv6Loopback()) GTEST_SKIP() << "no IPv6 loopback";
    int port4 = 0, port6 = 0;
    int l4 = listenOn("127.0.0.1", AF_INET, port4);
    int l6 = listenOn("::1", AF_INET6, port6);
    ASSERT_GE(l4, 0);
    ASSERT_GE(l6, 0);
    {
        // IPv4 only, to a host with only an IPv6 address: no socket at all.
        TSocket s(64, 64);
        LogLines log;
        log.attach(s);
        s.AddressMode = 0;
        EXPECT_FALSE(s.CONNECT("::1", static_cast<uint16_t>(port6), 300, nullptr));
        // The look-up result is recorded even for a family the mode forbids; the missing log line
        // shows that no address was tried.
        EXPECT_TRUE(s.HaveIPv6);
        EXPECT_FALSE(s.HaveIPv4);
        EXPECT_EQ(s.IPv6Text, "::1");
        EXPECT_FALSE(log.has("+Using address"));
    }
    {
        TSocket s(64, 64);
        s.AddressMode = 2;  // IPv4 wanted, IPv6 taken when that is all there is
        EXPECT_TRUE(s.CONNECT("::1", static_cast<uint16_t>(port6), 300, nullptr));
        EXPECT_TRUE(s.UseIPv6);
        EXPECT_EQ(s.PeerIP, "::1");
    }
    // Declared in the test's own scope, so it covers the blocks below; "dual.test" never reaches
    // the real resolver.
    ResolverGuard dual(dualResolve);
    {
        // IPv6 first; nothing listens on ::1 at port4, so it falls back to IPv4.
        TSocket s(64, 64);
        LogLines log;
        log.attach(s);
        s.AddressMode = 3;
        EXPECT_TRUE(s.CONNECT("dual.test", static_cast<uint16_t>(port4), 300, nullptr));
        EXPECT_FALSE(s.UseIPv6);
        EXPECT_EQ(s.PeerIP, "127.0.0.1");
        EXPECT_EQ(s.IPv4Text, "127.0.0.1");
        EXPECT_EQ(s.IPv6Text, "::1");
        // Asserted before the lines are indexed. Exactly two entries means one attempt per
        // address, in order of preference.
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_EQ(log.lines[0], "+Using address ::1");
        EXPECT_EQ(log.lines[1], "+Using address 127.0.0.1");
    }
    {
        TSocket s(64, 64);
        s.AddressMode = 1;  // IPv6 only: no fallback
        EXPECT_FALSE(s.CONNECT("dual.test", static_cast<uint16_t>(port4), 300, nullptr));
    }
    {
        TSocket s(64, 64);
        s.AddressMode = 2;
        EXPECT_TRUE(s.CONNECT("dual.test", static_cast<uint16_t>(port6), 300, nullptr));
        EXPECT_TRUE(s.UseIPv6);  // IPv4 was refused at that port
    }
    close(l4);
    close(l6);
}

TEST(Lib_Socket, ResolverTimeOutAndAbortLeaveLaterLookUpsWorking) {
    int port = 0;
    int l = listenOn("127.0.0.1", AF_INET, port);
    ASSERT_GE(l, 0);
    {
        ResolverGuard slow(slowResolve);
        for (int round = 0; round < 3; ++round) {
            auto s = std::make_unique<TSocket>(64, 64);
            auto t0 = Clock::now();
            // The bounds below fit a limit counted in hundredths of a second: 30 is 300 ms, well
            // under the 1500 ms the resolver takes.
            EXPECT_FALSE(s->CONNECT("127.0.0.1", static_cast<uint16_t>(port), 30, nullptr));
            auto took = Clock::now() - t0;
            EXPECT_GE(took, std::chrono::milliseconds(280));
            EXPECT_LT(took, std::chrono::milliseconds(1200));
            EXPECT_FALSE(s->Resolving);
            EXPECT_EQ(s->SocketHandle, -1);
            // The look-up thread still has over a second to run, so it must not depend on the
            // socket object that started it.
            s.reset();  // freed while its look-up still runs
        }
        static int asked = 0;
        // The initializer of a static runs once per process, so the counter is reset here for
        // repeated runs. Being static, it can be used by a lambda without captures.
        asked = 0;
        TSocket s(64, 64);
        auto t0 = Clock::now();
        // The callback asks for an abort on its second call. The elapsed time then shows that
        // CONNECT stopped for that reason and not because its far longer limit ran out.
        EXPECT_FALSE(s.CONNECT("127.0.0.1", static_cast<uint16_t>(port), 1000, [] { return ++asked >= 2; }));
        EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(1200));
        EXPECT_EQ(asked, 2);
    }
    // The abandoned look-ups finish while a new one runs and gets its answer.
    TSocket s(64, 64);
    EXPECT_TRUE(s.CONNECT("127.0.0.1", static_cast<uint16_t>(port), 500, nullptr));
    // Outlasts the 1500 ms of the latest abandoned look-up, so those threads finish while the test
    // is still running.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    close(l);
}

TEST(Lib_Socket, DisconnectDoesNotWaitForASilentPeer) {
    int port = 0;
    int l = listenOn("127.0.0.1", AF_INET, port);
    ASSERT_GE(l, 0);
    TSocket s(64, 64);
    ASSERT_TRUE(s.CONNECT("127.0.0.1", static_cast<uint16_t>(port), 300, nullptr));
    int conn = accept(l, nullptr, nullptr);
    ASSERT_GE(conn, 0);
    // Leaves six bytes unread on our side. Closing with unread input can make TCP send a reset,
    // which recv would report as -1; the 0 expected below is an orderly end.
    ASSERT_EQ(send(conn, "unread", 6, 0), 6);
    auto t0 = Clock::now();
    s.DISCONNECT();
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
    char c;
    EXPECT_EQ(recv(conn, &c, 1, 0), 0);  // the peer sees the close
    close(conn);
    close(l);
}

namespace {

// Puts a pipe in place of a standard descriptor for the length of a test.
struct StdSwap {
    int target, saved, other;
    StdSwap(int fd, bool readEnd) : target(fd) {
        int p[2];
        EXPECT_EQ(pipe(p), 0);
        // Keeps the original descriptor open under another number, since dup2 closes whatever
        // target held.
        saved = dup(fd);
        dup2(readEnd ? p[0] : p[1], fd);
        // The target now holds this end, so the extra copy goes. For standard input, other is then
        // the write end; for standard output it is the read end.
        close(readEnd ? p[0] : p[1]);
        other = readEnd ? p[1] : p[0];
    }
    // Putting the original back also closes the pipe end that sat at target. saved becomes -1, so
    // the destructor can call this again without effect.
    void restore() {
        if (saved >= 0) {
            dup2(saved, target);
            close(saved);
            saved = -1;
        }
    }
    ~StdSwap() {
        restore();
        if (other >= 0) close(other);
    }
};

}  // namespace

TEST(Lib_Socket, StdioReadsStandardInputUntilItEnds) {
    StdSwap in(0, true);
    // The 8-byte input buffer shapes the results: the first read takes "hello\nwo", READLINE
    // returns "hello", and the next READBUF hands out the buffered "wo" without fetching more.
    TSocketSTDIO s(8, 8);
    EXPECT_TRUE(s.Connected);
    EXPECT_FALSE(s.DATAWAITING(10));
    ASSERT_EQ(write(in.other, "hello\nworld", 11), 11);
    std::string line;
    EXPECT_EQ(s.READLINE(line, 500), 5);
    EXPECT_EQ(line, "hello");
    char buf[16];
    EXPECT_EQ(s.READBUF(buf, sizeof(buf)), 2);  // "wo": the rest of the first 8-byte read
    EXPECT_EQ(s.READBUF(buf, sizeof(buf)), 3);
    EXPECT_EQ(std::string(buf, 3), "rld");
    close(in.other);
    in.other = -1;
    // Closing the write end is end of file. Here one empty read is enough to end the connection,
    // unlike the thirty a TSocket tolerates.
    EXPECT_EQ(s.READBUF(buf, 1), -1);
    EXPECT_FALSE(s.Connected);
    in.restore();
}

TEST(Lib_Socket, StdioFlushWritesStandardOutput) {
    std::string got;
    {
        StdSwap out(1, false);
        TSocketSTDIO s(8, 4);
        s.BUFWRITESTR("abc\xff" "defg");  // no telnet doubling here
        s.BUFFLUSH();
        // Standard output is restored before the next checks because a failing one prints there,
        // and its text would land in the pipe.
        out.restore();
        // Direct writes and CONNECT are refused by this class, yet neither refusal clears
        // Connected.
        EXPECT_EQ(s.WRITESTR("x"), -1);
        EXPECT_FALSE(s.CONNECT("127.0.0.1", 1, 10, nullptr));
        got = drain(out.other, 50);
        EXPECT_TRUE(s.Connected);
    }
    EXPECT_EQ(got, "abc\xff" "defg");
}

TEST(Lib_Socket, CreateClientTakesClientSizes) {
    // The last two arguments are the sizes for accepted clients. 10 is used as given, while -1
    // means the socket's own size, so the client gets 10 and 200.
    TSocket s(100, 200, 10, -1);
    auto c = s.CREATECLIENT();
    ASSERT_NE(c, nullptr);
    EXPECT_NE(dynamic_cast<TSocket*>(c.get()), nullptr);
    EXPECT_EQ(c->InBufSize, 10);
    EXPECT_EQ(c->OutBufSize, 200);
    EXPECT_FALSE(c->Connected);
    EXPECT_EQ(static_cast<TSocket*>(c.get())->Host, "Unknown");
    EXPECT_EQ(static_cast<TSocket*>(c.get())->AddressMode, 2);
    EXPECT_EQ(c->TelnetTermType, "ansi");
}

// The window size and terminal type a real telnet server takes from us are
// what a program on its terminal sees.
TEST(Lib_Socket, NegotiatesWithInetutilsTelnetd) {
    const char* telnetd = "/usr/sbin/telnetd";
    if (access(telnetd, X_OK) != 0) GTEST_SKIP() << "inetutils-telnetd not installed";
    TempDir dir("kelvox-telnetd");
    std::string login = dir.File("login.sh");
    {
        // telnetd may start the program before the window size has arrived.
        std::ofstream f(login);
        // The script polls up to 50 times at 0.1 s, about five seconds, for a size other than 0 0.
        // The enclosing scope closes the file before it is run, as a file open for writing cannot
        // be executed.
        f << "#!/bin/sh\n"
             "i=0\n"
             "while [ \"$(stty size)\" = \"0 0\" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done\n"
             "echo \"SIZE=[$(stty size)] TERM=[$TERM]\"\n"
             "sleep 2\n";
    }
    chmod(login.c_str(), 0700);

    int port = 0;
    int l = listenOn("127.0.0.1", AF_INET, port);
    ASSERT_GE(l, 0);
    TSocket s(4096, 1024);
    // Mode, size and terminal type are set before CONNECT, so they are in place when the first
    // read meets the daemon's requests.
    s.Telnet = true;
    s.WinWidth = 100;
    s.WinHeight = 37;
    s.TelnetTermType = "vt102";
    pid_t child = -1;
    std::thread server([&] {
        int conn = accept(l, nullptr, nullptr);
        if (conn < 0) return;
        child = fork();
        if (child == 0) {
            // The daemon gets the connection as its standard input and output, the way inetd would
            // start it.
            dup2(conn, 0);
            dup2(conn, 1);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            execl(telnetd, telnetd, "-h", "-E", login.c_str(), static_cast<char*>(nullptr));
            // Reached just when execl fails. _exit leaves without running the exit handlers the
            // child inherited from the test program.
            _exit(127);
        }
        close(conn);
    });
    ASSERT_TRUE(s.CONNECT("127.0.0.1", static_cast<uint16_t>(port), 500, nullptr));
    server.join();
    // The join above makes child readable here without a lock. The check also guards the kill
    // below: with -1 it would signal every process the user may signal.
    ASSERT_GT(child, 0);

    std::string line, report;
    auto deadline = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < deadline) {
        int32_t n = s.READLINE(line, 500);
        // -1 alone can be a quiet spell of the daemon, so the loop ends early just when the
        // connection is gone too.
        if (n < 0 && !s.Connected) break;
        auto at = line.find("SIZE=");
        if (at != std::string::npos) {
            report = line.substr(at);
            break;
        }
    }
    // stty prints rows before columns, so a width of 100 and a height of 37 read as 37 100.
    EXPECT_EQ(report, "SIZE=[37 100] TERM=[vt102]");
    s.DISCONNECT();
    kill(child, SIGTERM);
    // Reaps the daemon so that no zombie outlives the test.
    waitpid(child, nullptr, 0);
    close(l);
}
