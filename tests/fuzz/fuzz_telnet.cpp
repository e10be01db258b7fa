// Bytes from a telnet peer are anything it likes: the filter must keep every
// data byte in order, drop the commands, answer without blocking, and never
// step outside its buffer, however the bytes are split over receives.
// fuzz-links: foundation

#include "foundation/Lib_Socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// What the filter should leave: a plain reading of the same state machine.
std::string expectedData(const uint8_t* p, size_t n) {
    std::string out;
    int state = 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = p[i];
        if (state == 0) {
            if (b == 255) state = 1; else out += char(b);
        } else if (state == 1) {
            if (b >= 250 && b <= 254) state = b == 250 ? 4 : 2;  // 4: SB option next
            else { if (b == 255) out += char(b); state = 0; }
        } else if (state == 2 || state == 4) {
            state = b == 255 ? 1 : (state == 4 ? 3 : 0);
        } else if (b == 240) {
            state = 0;
        }
    }
    return out;
}

void drain(int fd) {
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && recv(fd, buf, sizeof buf, 0) > 0) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
    // The first byte picks the receive buffer size, so splits fall anywhere.
    const int32_t inSize = 1 + data[0] % 64;
    TSocket s(inSize, 16);
    s.SocketHandle = sv[0];
    s.Connected = true;
    s.Telnet = true;
    s.WinWidth = data[0];
    s.WinHeight = 25;
    std::string got;
    size_t pos = 1;
    while (pos < size) {
        size_t chunk = std::min<size_t>(size - pos, static_cast<size_t>(inSize));
        if (send(sv[1], data + pos, chunk, 0) != ssize_t(chunk)) abort();
        pos += chunk;
        char buf[128];
        int32_t n = s.READBUF(buf, sizeof buf);
        if (n < 0 || n > inSize) abort();
        got.append(buf, static_cast<size_t>(n));
        while (s.InBufPos < s.InBufLen) {
            n = s.READBUF(buf, sizeof buf);
            got.append(buf, static_cast<size_t>(n));
        }
        if (s.TelnetState > 3) abort();
        drain(sv[1]);
    }
    if (got != expectedData(data + 1, size - 1)) abort();
    close(sv[1]);
    return 0;
}
