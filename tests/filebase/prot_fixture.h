#pragma once
// An in-memory connection for the protocol tests: what the protocol sends
// collects in Sent, what it reads comes from Input. Waits never block: with
// no input a wait simply times out.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/Lib_Socket.h"

class TMemSocket : public TSocketBase {
public:
    TMemSocket() : TSocketBase(4096, 4096) {}
    std::string Sent;
    std::string Input;

    void BUFFLUSH() override {
        Sent.append(reinterpret_cast<const char*>(OutBuf.data()), std::size_t(OutBufPos));
        OutBufPos = 0;
    }
    int32_t WAITFORDATA(int32_t, bool) override { return Input.empty() ? 0 : 1; }
    int32_t READBUF(void* buf, int32_t count) override {
        if (InBufPos >= InBufLen) {
            if (Input.empty()) return -1;
            int32_t n = std::min<int32_t>(InBufSize, int32_t(Input.size()));
            std::memcpy(InBuf.data(), Input.data(), std::size_t(n));
            Input.erase(0, std::size_t(n));
            InBufPos = 0;
            InBufLen = n;
        }
        return takeBuffered(buf, count);
    }
};

inline std::string readAll(const std::string& Path) {
    std::ifstream f(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void writeAll(const std::string& Path, const std::string& Data) {
    std::ofstream(Path, std::ios::binary) << Data;
}
