#include "foundation/Lib_Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

using namespace Telnet;

namespace {

using Clock = std::chrono::steady_clock;

// Tries of a send or receive that would block, 25 ms apart.
constexpr int WOULDBLOCK_TRIES = 1000;
constexpr int WOULDBLOCK_WAIT_MS = 25;

const char* const WB_STATUS = "WB Socket Write status ";
const char* const WB_RESULT = "WB Socket Write result ";

bool wouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

int32_t msLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int32_t>(std::min<long long>(left, 1 << 30)) : 0;
}

// What the resolver thread hands back. The thread owns a reference, so a
// CONNECT that gave up (or a socket that was freed) leaves it a valid place
// to write its late answer, which nobody reads.
struct ResolveState {
    std::string Host;
    TSocket::TResolveProc Proc = nullptr;
    std::mutex Mutex;
    std::condition_variable Finished;
    bool Done = false;
    bool HaveIPv4 = false;
    bool HaveIPv6 = false;
    uint8_t IPv4[4] = {};
    uint8_t IPv6[16] = {};
    int Error = 0;
};

void* RESOLVETHREAD(void* arg) {
    auto* owned = static_cast<std::shared_ptr<ResolveState>*>(arg);
    std::shared_ptr<ResolveState> st = std::move(*owned);
    delete owned;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    bool have4 = false, have6 = false;
    uint8_t a4[4] = {}, a6[16] = {};
    int rc = st->Proc(st->Host.c_str(), &hints, &res);
    if (rc == 0) {
        // The last address of each family wins.
        for (addrinfo* ai = res; ai != nullptr; ai = ai->ai_next) {
            if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in)) {
                std::memcpy(a4, &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr, 4);
                have4 = true;
            } else if (ai->ai_family == AF_INET6 && ai->ai_addrlen >= sizeof(sockaddr_in6)) {
                std::memcpy(a6, &reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr, 16);
                have6 = true;
            }
        }
        freeaddrinfo(res);
    }
    {
        std::lock_guard<std::mutex> lock(st->Mutex);
        st->HaveIPv4 = have4;
        st->HaveIPv6 = have6;
        std::memcpy(st->IPv4, a4, 4);
        std::memcpy(st->IPv6, a6, 16);
        st->Error = rc;
        st->Done = true;
    }
    st->Finished.notify_all();
    return nullptr;
}

bool startResolver(const std::shared_ptr<ResolveState>& st, pthread_t& tid) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    // Small, but with room for the resolver's own libraries (and for the
    // sanitizers' larger frames in test builds).
    pthread_attr_setstacksize(&attr, 256 * 1024);
    auto* arg = new std::shared_ptr<ResolveState>(st);
    int rc = pthread_create(&tid, &attr, RESOLVETHREAD, arg);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete arg;
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- TSocketBase

TSocketBase::TSocketBase(int32_t inSize, int32_t outSize, int32_t clientInSize, int32_t clientOutSize) {
    InBufSize = std::max<int32_t>(inSize, 1);
    OutBufSize = std::max<int32_t>(outSize, 1);
    InBuf.assign(static_cast<std::size_t>(InBufSize), 0);
    OutBuf.assign(static_cast<std::size_t>(OutBufSize), 0);
    ClientInSize = clientInSize == -1 ? InBufSize : clientInSize;
    ClientOutSize = clientOutSize == -1 ? OutBufSize : clientOutSize;
}

TSocketBase::~TSocketBase() = default;

void TSocketBase::PURGEOUTPUTDATA() { OutBufPos = 0; }

void TSocketBase::PURGEINPUTDATA(int32_t t) {
    InBufPos = 0;
    InBufLen = 0;
    if (t <= 0) return;
    auto deadline = Clock::now() + std::chrono::milliseconds(10LL * t);
    uint8_t scrap[2048];
    while (Connected && Clock::now() < deadline && DATAWAITING(1)) {
        if (READBUF(scrap, sizeof(scrap)) <= 0) break;
    }
}

void TSocketBase::LOG(void* owner, uint8_t level, char kind, const std::string& text) {
    if (LogProc != nullptr) LogProc(owner, this, level, kind, text, LogData);
}

bool TSocketBase::DATAWAITING(uint16_t ms) {
    if (InBufPos < InBufLen) return true;
    return WAITFORDATA(ms, true) > 0;
}

int32_t TSocketBase::WRITEBUF(const void*, int32_t) { return -1; }

int32_t TSocketBase::READBUF(void*, int32_t) { return -1; }

void TSocketBase::BUFWRITECHAR(char c) {
    OutBuf[static_cast<std::size_t>(OutBufPos++)] = static_cast<uint8_t>(c);
    if (OutBufPos >= OutBufSize) BUFFLUSH();
}

void TSocketBase::BUFWRITESTR(const std::string& s) {
    for (char c : s) BUFWRITECHAR(c);
}

void TSocketBase::BUFFLUSH() { OutBufPos = 0; }

int32_t TSocketBase::WRITESTR(const std::string& s) {
    return WRITEBUF(s.data(), static_cast<int32_t>(s.size()));
}

int32_t TSocketBase::WRITELINE(const std::string& s) { return WRITESTR(s + "\r\n"); }

int32_t TSocketBase::READLINE(std::string& s, uint16_t ms) {
    s.clear();
    for (;;) {
        while (InBufPos < InBufLen) {
            char c = static_cast<char>(InBuf[static_cast<std::size_t>(InBufPos++)]);
            if (c == '\n') return static_cast<int32_t>(s.size());
            if (c != '\r') s += c;
        }
        if (!DATAWAITING(ms)) return -1;
        if (READBUF(nullptr, 0) < 0) return -1;
        if (InBufPos >= InBufLen) return static_cast<int32_t>(s.size());
    }
}

int32_t TSocketBase::WAITFORDATA(int32_t, bool) { return -1; }

char TSocketBase::READCHAR() {
    char c = 0;
    READBUF(&c, 1);
    return c;
}

std::unique_ptr<TSocketBase> TSocketBase::CREATECLIENT() { return nullptr; }

void TSocketBase::DISCONNECT() { Connected = false; }

bool TSocketBase::CONNECT(const std::string&, uint16_t, uint16_t, TSocketAbortFunction) { return false; }

int32_t TSocketBase::takeBuffered(void* buf, int32_t count) {
    int32_t take = std::max<int32_t>(0, std::min(count, InBufLen - InBufPos));
    if (take > 0 && buf != nullptr)
        std::memcpy(buf, InBuf.data() + InBufPos, static_cast<std::size_t>(take));
    InBufPos += take;
    return take;
}

int32_t TSocketBase::waitFd(int fd, int32_t ms, bool forRead) {
    pollfd p{};
    p.fd = fd;
    p.events = forRead ? POLLIN : POLLOUT;
    for (;;) {
        int rc = ::poll(&p, 1, ms < 0 ? 0 : ms);
        if (rc < 0 && errno == EINTR) continue;
        if (rc > 0 && (p.revents & POLLNVAL)) return -1;
        return rc;
    }
}

// ---------------------------------------------------------------- TSocket

namespace {
int systemResolve(const char* host, const addrinfo* hints, addrinfo** result) {
    return ::getaddrinfo(host, nullptr, hints, result);
}
}  // namespace

TSocket::TResolveProc TSocket::ResolveProc = systemResolve;

TSocket::TSocket(int32_t inSize, int32_t outSize, int32_t clientInSize, int32_t clientOutSize)
    : TSocketBase(inSize, outSize, clientInSize, clientOutSize) {
    Connected = false;
}

TSocket::~TSocket() {
    if (DisconnectOnFree) TSocket::DISCONNECT();
}

int32_t TSocket::WAITFORDATA(int32_t ms, bool forRead) {
    int32_t rc = SocketHandle < 0 ? -1 : waitFd(SocketHandle, ms, forRead);
    if (rc < 0) {
        LOG(LogOwner, 3, '!', "WFD result " + std::to_string(rc));
        Connected = false;
    }
    return rc;
}

int32_t TSocket::sendAll(const void* buf, int32_t count, const char* statusText, const char* resultText) {
    const auto* p = static_cast<const uint8_t*>(buf);
    int32_t left = count;
    int tries = 0;
    // A send may take only part of the data; the rest goes in further sends
    // so that callers never lose the tail of a write.
    while (left > 0) {
        ssize_t n = ::send(SocketHandle, p, static_cast<std::size_t>(left), MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            left -= static_cast<int32_t>(n);
            tries = 0;
            continue;
        }
        int err = n < 0 ? errno : EAGAIN;
        if (err == EINTR) continue;
        if (wouldBlock(err) && ++tries <= WOULDBLOCK_TRIES) {
            LOG(LogOwner, 3, '!', statusText + std::to_string(err));
            waitFd(SocketHandle, WOULDBLOCK_WAIT_MS, false);
            continue;
        }
        if (resultText != nullptr) LOG(LogOwner, 3, '!', resultText + std::to_string(err));
        if (!wouldBlock(err)) Connected = false;
        return -1;
    }
    return count;
}

int32_t TSocket::WRITEBUF(const void* buf, int32_t count) {
    if (count <= 0) return 0;
    return sendAll(buf, count, WB_STATUS, WB_RESULT);
}

int32_t TSocket::WRITESTR(const std::string& s) {
    if (s.empty()) return 0;
    return sendAll(s.data(), static_cast<int32_t>(s.size()), "WS Socket write status ", nullptr);
}

void TSocket::BUFFLUSH() {
    if (OutBufPos > 0) {
        if (Telnet) {
            std::vector<uint8_t> doubled;
            doubled.reserve(static_cast<std::size_t>(OutBufPos) * 2);
            for (int32_t i = 0; i < OutBufPos; ++i) {
                doubled.push_back(OutBuf[static_cast<std::size_t>(i)]);
                if (OutBuf[static_cast<std::size_t>(i)] == IAC) doubled.push_back(IAC);
            }
            sendAll(doubled.data(), static_cast<int32_t>(doubled.size()), "WBE Socket Write status ", "WBE Socket Write result ");
        } else {
            WRITEBUF(OutBuf.data(), OutBufPos);
        }
    }
    OutBufPos = 0;
}

int32_t TSocket::READBUF(void* buf, int32_t count) {
    if (InBufPos >= InBufLen) {
        if (!Connected) return -1;
        InBufPos = 0;
        InBufLen = 0;
        ssize_t n;
        int tries = 0;
        for (;;) {
            n = ::recv(SocketHandle, InBuf.data(), static_cast<std::size_t>(InBufSize), 0);
            if (n >= 0) break;
            int err = errno;
            if (err == EINTR) continue;
            if (wouldBlock(err)) {
                if (++tries > WOULDBLOCK_TRIES) return -1;
                LOG(LogOwner, 3, '!', "RB Socket read status " + std::to_string(err));
                waitFd(SocketHandle, WOULDBLOCK_WAIT_MS, true);
                continue;
            }
            LOG(LogOwner, 3, '!', "RB Socket read result " + std::to_string(err));
            Connected = false;
            return -1;
        }
        if (n == 0) {
            // A few empty reads are tolerated; a run of them is a closed peer.
            if (count > 0 && ++ZeroReads > 30) {
                Connected = false;
                return -1;
            }
            return 0;
        }
        ZeroReads = 0;
        int32_t got = static_cast<int32_t>(n);
        if (Telnet) got = telnetFilter(got);
        InBufLen = got;
    }
    return takeBuffered(buf, count);
}

int32_t TSocket::telnetFilter(int32_t count) {
    int32_t out = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t b = InBuf[static_cast<std::size_t>(i)];
        switch (TelnetState) {
            case 0:
                if (b == IAC)
                    TelnetState = 1;
                else
                    InBuf[static_cast<std::size_t>(out++)] = b;
                break;
            case 1:
                if (b >= SB && b <= DONT) {
                    TelnetCmd = b;
                    TelnetState = 2;
                } else {
                    if (b == IAC) InBuf[static_cast<std::size_t>(out++)] = b;
                    TelnetState = 0;
                }
                break;
            case 2:
                TelnetState = 0;
                if (b == IAC) {
                    TelnetState = 1;
                } else if (TelnetCmd == SB) {
                    TelnetOpt = b;
                    TelnetState = 3;
                } else if (TelnetCmd == WILL || TelnetCmd == DO) {
                    telnetAnswer(TelnetCmd, b);
                }
                break;
            default:
                if (b == SE) {
                    TelnetState = 0;
                    if (TelnetOpt == OPT_TTYPE) {
                        std::string sb{char(IAC), char(SB), char(OPT_TTYPE), 0};
                        sb += TelnetTermType;
                        sb += {char(IAC), char(SE)};
                        sendAll(sb.data(), static_cast<int32_t>(sb.size()), WB_STATUS, WB_RESULT);
                    }
                }
                break;
        }
    }
    return out;
}

void TSocket::telnetAnswer(uint8_t cmd, uint8_t opt) {
    const uint8_t agree = cmd == DO ? WILL : DO;
    const uint8_t refuse = cmd == DO ? WONT : DONT;
    std::vector<uint8_t> ans;
    if (opt == OPT_BINARY || opt == OPT_ECHO || opt == OPT_SGA || opt == OPT_TTYPE) {
        ans = {IAC, agree, opt};
    } else if (opt == OPT_NAWS && WinWidth > 0 && WinHeight > 0) {
        // Servers ignore a window size from a client that has not agreed to
        // send one, so the agreement goes first.
        if (cmd == DO) ans = {IAC, WILL, OPT_NAWS};
        ans.insert(ans.end(), {IAC, SB, OPT_NAWS, 0});
        ans.push_back(WinWidth);
        if (WinWidth == IAC) ans.push_back(IAC);
        ans.push_back(0);
        ans.push_back(WinHeight);
        if (WinHeight == IAC) ans.push_back(IAC);
        ans.insert(ans.end(), {IAC, SE});
    } else {
        ans = {IAC, refuse, opt};
    }
    sendAll(ans.data(), static_cast<int32_t>(ans.size()), WB_STATUS, WB_RESULT);
}

int32_t TSocket::SETBLOCKING(bool blocking) {
    if (SocketHandle < 0) return -1;
    int flags = fcntl(SocketHandle, F_GETFL, 0);
    if (flags < 0) return -1;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(SocketHandle, F_SETFL, flags);
}

std::unique_ptr<TSocketBase> TSocket::CREATECLIENT() {
    return std::make_unique<TSocket>(ClientInSize, ClientOutSize);
}

void TSocket::closeHandle() {
    if (SocketHandle >= 0) ::close(SocketHandle);
    SocketHandle = -1;
}

void TSocket::DISCONNECT() {
    if (SocketHandle >= 0) {
        ::shutdown(SocketHandle, SHUT_RDWR);
        // Drain what the peer still sends, for at most 30 seconds; every read
        // waits only for the time left, so a silent peer cannot hang us.
        auto deadline = Clock::now() + std::chrono::seconds(30);
        uint8_t scrap[4096];
        for (;;) {
            int32_t left = msLeft(deadline);
            if (left <= 0 || waitFd(SocketHandle, left, true) <= 0) break;
            if (::recv(SocketHandle, scrap, sizeof(scrap), 0) <= 0) break;
        }
        closeHandle();
    }
    Connected = false;
}

bool TSocket::CONNECT(const std::string& host, uint16_t port, uint16_t timeout, TSocketAbortFunction abort) {
    closeHandle();
    Connected = false;
    Host = host;
    const auto deadline = Clock::now() + std::chrono::milliseconds(10LL * timeout);
    auto timerUp = [&] { return Clock::now() >= deadline; };

    auto st = std::make_shared<ResolveState>();
    st->Host = host;
    st->Proc = ResolveProc;
    Resolving = true;
    pthread_t resolver;
    if (!startResolver(st, resolver)) {
        Resolving = false;
        return false;
    }
    {
        std::unique_lock<std::mutex> lock(st->Mutex);
        while (!st->Done && !timerUp()) {
            if (abort != nullptr) {
                lock.unlock();
                bool stop = abort();
                lock.lock();
                if (stop) break;
            }
            st->Finished.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(250)),
                                    [&] { return st->Done; });
        }
        if (!st->Done) {
            // Given up: the thread finishes on its own and its answer is dropped.
            pthread_detach(resolver);
            Resolving = false;
            return false;
        }
        HaveIPv4 = st->HaveIPv4;
        HaveIPv6 = st->HaveIPv6;
        std::memcpy(IPv4Addr, st->IPv4, 4);
        std::memcpy(IPv6Addr, st->IPv6, 16);
    }
    // It has answered and only has to return: wait for that, so no thread
    // of a finished look-up outlives the call.
    pthread_join(resolver, nullptr);
    Resolving = false;

    char text[INET6_ADDRSTRLEN] = {};
    IPv4Text = HaveIPv4 && inet_ntop(AF_INET, IPv4Addr, text, sizeof(text)) ? text : "";
    IPv6Text = HaveIPv6 && inet_ntop(AF_INET6, IPv6Addr, text, sizeof(text)) ? text : "";

    bool v6;
    switch (AddressMode) {
        case 0:
            if (!HaveIPv4) return false;
            v6 = false;
            break;
        case 1:
            if (!HaveIPv6) return false;
            v6 = true;
            break;
        case 3:
            if (!HaveIPv4 && !HaveIPv6) return false;
            v6 = HaveIPv6;
            break;
        default:
            if (!HaveIPv4 && !HaveIPv6) return false;
            v6 = !HaveIPv4;
            break;
    }

    for (;;) {
        UseIPv6 = v6;
        PeerIP = v6 ? IPv6Text : IPv4Text;
        const sockaddr* dest;
        socklen_t destLen;
        if (v6) {
            Addr6 = sockaddr_in6{};
            Addr6.sin6_family = AF_INET6;
            Addr6.sin6_port = htons(port);
            std::memcpy(&Addr6.sin6_addr, IPv6Addr, 16);
            dest = reinterpret_cast<const sockaddr*>(&Addr6);
            destLen = sizeof(Addr6);
        } else {
            Addr4 = sockaddr_in{};
            Addr4.sin_family = AF_INET;
            Addr4.sin_port = htons(port);
            std::memcpy(&Addr4.sin_addr, IPv4Addr, 4);
            dest = reinterpret_cast<const sockaddr*>(&Addr4);
            destLen = sizeof(Addr4);
        }
        LOG(LogOwner, 3, '+', "Using address " + PeerIP);

        SocketHandle = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (SocketHandle < 0) {
            LOG(LogOwner, 3, '!', "Cannot create socket " + std::to_string(errno));
            SocketHandle = -1;
            return false;
        }
        SETBLOCKING(false);
        bool connected = ::connect(SocketHandle, dest, destLen) == 0;
        bool aborted = false;
        if (!connected && (errno == EINPROGRESS || errno == EINTR)) {
            do {
                int32_t w = waitFd(SocketHandle, 250, false);
                if (w > 0) {
                    // Writable also means the attempt failed; the socket's
                    // error tells which.
                    int err = 0;
                    socklen_t len = sizeof(err);
                    getsockopt(SocketHandle, SOL_SOCKET, SO_ERROR, &err, &len);
                    connected = err == 0;
                    break;
                }
                if (w < 0) break;
                if (abort != nullptr && abort()) {
                    aborted = true;
                    break;
                }
            } while (!timerUp());
        }
        SETBLOCKING(true);

        if (connected) {
            Connected = true;
            ZeroReads = 0;
            TelnetState = 0;
            InBufPos = InBufLen = 0;
            OutBufPos = 0;
            int on = 1;
            if (setsockopt(SocketHandle, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)) != 0)
                LOG(LogOwner, 3, '!', "Cannot set keepalive");
            return true;
        }
        closeHandle();
        if (aborted) return false;
        if ((AddressMode == 3 && v6 && HaveIPv4) || (AddressMode == 2 && !v6 && HaveIPv6)) {
            v6 = !v6;
            continue;
        }
        return false;
    }
}

// ---------------------------------------------------------------- TSocketSTDIO

TSocketSTDIO::TSocketSTDIO(int32_t inSize, int32_t outSize, int32_t clientInSize, int32_t clientOutSize)
    : TSocketBase(inSize, outSize, clientInSize, clientOutSize) {}

int32_t TSocketSTDIO::WAITFORDATA(int32_t ms, bool forRead) {
    int32_t rc = waitFd(forRead ? 0 : 1, ms, forRead);
    if (rc < 0) {
        LOG(LogOwner, 3, '!', "STD WFD result " + std::to_string(errno));
        Connected = false;
    }
    return rc;
}

int32_t TSocketSTDIO::READBUF(void* buf, int32_t count) {
    if (InBufPos >= InBufLen) {
        ssize_t n;
        do {
            n = ::read(0, InBuf.data(), static_cast<std::size_t>(InBufSize));
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            LOG(LogOwner, 3, '!', "STD RB result " + std::to_string(n < 0 ? errno : 0));
            InBufPos = InBufLen = 0;
            Connected = false;
            return -1;
        }
        InBufPos = 0;
        InBufLen = static_cast<int32_t>(n);
    }
    return takeBuffered(buf, count);
}

void TSocketSTDIO::BUFFLUSH() {
    const uint8_t* p = OutBuf.data();
    std::size_t left = static_cast<std::size_t>(OutBufPos);
    int tries = 0;
    // Complete partial writes: a terminal or pipe may take less than asked.
    while (left > 0) {
        ssize_t n = ::write(1, p, left);
        if (n > 0) {
            p += n;
            left -= static_cast<std::size_t>(n);
            tries = 0;
            continue;
        }
        int err = n < 0 ? errno : EAGAIN;
        if (err == EINTR) continue;
        if (wouldBlock(err) && ++tries <= WOULDBLOCK_TRIES) {
            waitFd(1, WOULDBLOCK_WAIT_MS, false);
            continue;
        }
        LOG(LogOwner, 3, '!', "STD BF result " + std::to_string(err));
        Connected = false;
        break;
    }
    OutBufPos = 0;
}
