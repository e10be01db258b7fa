#pragma once
// Archives built by hand from the formats' tables, and a shell runner, for
// the tests that hand archives to the readers and to the real archivers.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/m_DateTime.h"

namespace archive_test {

using Bytes = std::vector<uint8_t>;

// Standard output of a shell command.
inline std::string Shell(const std::string& Cmd)
{
    std::string out;
    FILE* p = ::popen(Cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// The time every hand-built entry carries, 2023-11-14.
inline const uint32_t Dos = DATEUNIX2DOS(1700000000);

inline void Write(const std::string& Path, const Bytes& B)
{
    std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(B.data()),
                                                static_cast<std::streamsize>(B.size()));
}

inline void Put16(Bytes& B, uint32_t V) { B.push_back(V & 0xFF); B.push_back((V >> 8) & 0xFF); }
inline void Put32(Bytes& B, uint32_t V) { Put16(B, V & 0xFFFF); Put16(B, V >> 16); }
inline void PutStr(Bytes& B, const std::string& S) { B.insert(B.end(), S.begin(), S.end()); }
inline void PutVint(Bytes& B, uint64_t V)
{
    do {
        uint8_t b = V & 0x7F;
        V >>= 7;
        B.push_back(V ? (b | 0x80) : b);
    } while (V);
}

inline uint32_t Crc32(const uint8_t* P, size_t N)
{
    uint32_t c = 0xFFFFFFFF;
    for (size_t i = 0; i < N; ++i) {
        c ^= P[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
    }
    return ~c;
}
inline uint32_t Crc32(const Bytes& B) { return Crc32(B.data(), B.size()); }

inline uint16_t Crc16(const uint8_t* P, size_t N)   // LHA's CRC-16 (polynomial 0xA001)
{
    uint16_t c = 0;
    for (size_t i = 0; i < N; ++i) {
        c ^= P[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
    }
    return c;
}

inline void Rar4Block(Bytes& Out, uint8_t Type, uint16_t Flags, const Bytes& Body)
{
    Bytes h;
    h.push_back(Type);
    Put16(h, Flags);
    Put16(h, static_cast<uint32_t>(7 + Body.size()));
    h.insert(h.end(), Body.begin(), Body.end());
    Put16(Out, Crc32(h) & 0xFFFF);
    Out.insert(Out.end(), h.begin(), h.end());
}

inline void Rar4File(Bytes& Out, const std::string& Name, const std::string& Data, bool Dir)
{
    Bytes b;
    Put32(b, static_cast<uint32_t>(Data.size()));   // PACK_SIZE (stored)
    Put32(b, static_cast<uint32_t>(Data.size()));   // UNP_SIZE
    b.push_back(3);                                 // Unix
    Put32(b, Crc32(reinterpret_cast<const uint8_t*>(Data.data()), Data.size()));
    Put32(b, Dos);
    b.push_back(20);
    b.push_back(0x30);                              // stored
    Put16(b, static_cast<uint32_t>(Name.size()));
    Put32(b, Dir ? 0x41ED : 0x81A4);
    PutStr(b, Name);
    Rar4Block(Out, 0x74, static_cast<uint16_t>(0x8000 | (Dir ? 0xE0 : 0)), b);
    PutStr(Out, Data);
}

inline Bytes Lzh0(const std::string& Name, const std::string& Data)
{
    Bytes h;
    PutStr(h, "-lh0-");
    Put32(h, static_cast<uint32_t>(Data.size()));
    Put32(h, static_cast<uint32_t>(Data.size()));
    Put32(h, Dos);
    h.push_back(0x20);
    h.push_back(0);
    h.push_back(static_cast<uint8_t>(Name.size()));
    PutStr(h, Name);
    Put16(h, Crc16(reinterpret_cast<const uint8_t*>(Data.data()), Data.size()));
    uint8_t sum = 0;
    for (uint8_t b : h) sum = static_cast<uint8_t>(sum + b);
    Bytes out = {static_cast<uint8_t>(h.size()), sum};
    out.insert(out.end(), h.begin(), h.end());
    PutStr(out, Data);
    return out;
}

}  // namespace archive_test
