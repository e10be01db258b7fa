#pragma once
// Byte connections with an input and an output buffer behind one interface:
// TSocketBase (buffers and the shared operations), TSocket (a TCP client with
// optional telnet handling, IPv4 and IPv6, name look-up on its own thread)
// and TSocketSTDIO (the process's standard input and output).

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TSocketBase;

// Telnet commands and the options that the node's sockets and the internet
// server negotiate (RFC 854; BINARY 856, ECHO 857, SGA 858, TTYPE 1091,
// NAWS 1073).
namespace Telnet {
inline constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250,
                         SE = 240;
inline constexpr uint8_t OPT_BINARY = 0, OPT_ECHO = 1, OPT_SGA = 3, OPT_TTYPE = 24,
                         OPT_NAWS = 31;
inline constexpr uint8_t TTYPE_IS = 0, TTYPE_SEND = 1;
}  // namespace Telnet

// Optional log hook: owner, socket, level, kind ('!' error, '+' info), text, data.
using TSocketLogProc = void (*)(void* owner, TSocketBase* socket, uint8_t level, char kind,
                                const std::string& text, void* data);
// Asked while connecting; true gives up.
using TSocketAbortFunction = bool (*)();

class TSocketBase {
public:
    // A client size of -1 takes the matching buffer size.
    TSocketBase(int32_t inSize, int32_t outSize, int32_t clientInSize = -1, int32_t clientOutSize = -1);
    virtual ~TSocketBase();
    TSocketBase(const TSocketBase&) = delete;
    TSocketBase& operator=(const TSocketBase&) = delete;

    void* LogOwner = nullptr;
    std::vector<uint8_t> InBuf;
    std::vector<uint8_t> OutBuf;
    int32_t InBufSize = 0;
    int32_t InBufPos = 0;  // next unread byte of InBuf
    int32_t InBufLen = 0;  // bytes held in InBuf
    int32_t OutBufPos = 0; // bytes queued in OutBuf
    int32_t OutBufSize = 0;
    int32_t ClientInSize = 0;
    int32_t ClientOutSize = 0;
    bool Connected = true;
    TSocketLogProc LogProc = nullptr;
    void* LogData = nullptr;
    std::string TelnetTermType = "ansi";
    bool DisconnectOnFree = true;

    void PURGEOUTPUTDATA();
    // Drops buffered input; with t > 0 (hundredths) also what arrives meanwhile.
    void PURGEINPUTDATA(int32_t t);
    void LOG(void* owner, uint8_t level, char kind, const std::string& text);

    // True when buffered input remains or data arrives within ms.
    virtual bool DATAWAITING(uint16_t ms);
    // Sends at once, bypassing OutBuf: bytes sent or -1.
    virtual int32_t WRITEBUF(const void* buf, int32_t count);
    // Up to count buffered bytes, refilling first when empty: bytes copied, 0 or -1.
    virtual int32_t READBUF(void* buf, int32_t count);
    virtual void BUFWRITECHAR(char c);
    virtual void BUFWRITESTR(const std::string& s);
    virtual void BUFFLUSH();
    virtual int32_t WRITESTR(const std::string& s);
    virtual int32_t WRITELINE(const std::string& s);
    // One line without its CR LF: its length, or -1 after a failed wait or read.
    virtual int32_t READLINE(std::string& s, uint16_t ms);
    // The result of a wait on the descriptor for reading (or writing): >0 ready.
    virtual int32_t WAITFORDATA(int32_t ms, bool forRead = true);
    virtual char READCHAR();
    // A new unconnected object of the same class with the client buffer sizes.
    virtual std::unique_ptr<TSocketBase> CREATECLIENT();
    virtual void DISCONNECT();
    virtual bool CONNECT(const std::string& host, uint16_t port, uint16_t timeout, TSocketAbortFunction abort);

protected:
    // Copies up to count buffered input bytes to buf (none when null) and
    // moves past them: the number taken.
    int32_t takeBuffered(void* buf, int32_t count);
    // Waits up to ms on fd; 1 ready, 0 time-out, -1 error.
    static int32_t waitFd(int fd, int32_t ms, bool forRead);
};

class TSocket : public TSocketBase {
public:
    TSocket(int32_t inSize, int32_t outSize, int32_t clientInSize = -1, int32_t clientOutSize = -1);
    ~TSocket() override;

    int32_t SocketHandle = -1;
    std::string Host = "Unknown";
    std::string PeerIP = "Unknown";
    uint8_t TelnetState = 0;  // 0 data, 1 after IAC, 2 after a negotiation command, 3 in a subnegotiation
    uint8_t TelnetCmd = 0;
    uint8_t TelnetOpt = 0;
    bool Telnet = false;
    bool UseIPv6 = false;
    bool Resolving = false;
    bool HaveIPv4 = false;
    bool HaveIPv6 = false;
    uint8_t AddressMode = 2;  // 0 IPv4 only, 1 IPv6 only, 2 IPv4 then IPv6, 3 IPv6 then IPv4
    uint8_t ZeroReads = 0;
    uint8_t WinWidth = 0;
    uint8_t WinHeight = 0;
    sockaddr_in Addr4{};
    sockaddr_in6 Addr6{};
    std::string IPv4Text;
    uint8_t IPv4Addr[4] = {};
    std::string IPv6Text;
    uint8_t IPv6Addr[16] = {};
    bool Secure = false;

    int32_t WRITEBUF(const void* buf, int32_t count) override;
    int32_t READBUF(void* buf, int32_t count) override;
    void BUFFLUSH() override;
    int32_t WRITESTR(const std::string& s) override;
    int32_t WAITFORDATA(int32_t ms, bool forRead = true) override;
    std::unique_ptr<TSocketBase> CREATECLIENT() override;
    void DISCONNECT() override;
    bool CONNECT(const std::string& host, uint16_t port, uint16_t timeout, TSocketAbortFunction abort) override;

    // Blocking (true) or non-blocking descriptor; -1 without a handle.
    int32_t SETBLOCKING(bool blocking);

    // The look-up the resolver thread runs; getaddrinfo unless replaced (tests
    // put a slow one here). Results are released with freeaddrinfo.
    using TResolveProc = int (*)(const char* host, const struct addrinfo* hints, struct addrinfo** result);
    static TResolveProc ResolveProc;

protected:
    // Sends all of buf straight to the descriptor, waiting out would-block
    // and completing partial sends; the texts are logged before a retry and
    // on failure (none when null). Gives count or -1.
    int32_t sendAll(const void* buf, int32_t count, const char* statusText, const char* resultText);
    // Removes telnet commands from the first count bytes of InBuf, answering
    // negotiations; gives the number of data bytes left.
    int32_t telnetFilter(int32_t count);
    void telnetAnswer(uint8_t cmd, uint8_t opt);
    void closeHandle();
};

class TSocketSTDIO : public TSocketBase {
public:
    TSocketSTDIO(int32_t inSize, int32_t outSize, int32_t clientInSize = -1, int32_t clientOutSize = -1);

    int32_t READBUF(void* buf, int32_t count) override;
    void BUFFLUSH() override;
    int32_t WAITFORDATA(int32_t ms, bool forRead = true) override;
};
