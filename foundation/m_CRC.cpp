/*
 * Computes CRC-16, CRC-32 and CRC-64, using 256-entry tables built at compile time, except for
 * CRC32BLOCK, which calls zlib. The byte and block functions take the register and return it as it
 * stands, so the result of one call can be passed to the next to continue a sum. The text and file
 * functions supply the starting value themselves.
 */
#include "foundation/m_CRC.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<uint16_t, 256> MakeCRC16Table() {
    std::array<uint16_t, 256> t{};
    for (unsigned n = 0; n < 256; ++n) {
        uint16_t c = static_cast<uint16_t>(n << 8);
        // Bits leave at the top. For n = 1 the register 0x0100 reaches 0x8000 after seven shifts,
        // and the eighth leaves 0x1021.
        for (int k = 0; k < 8; ++k)
            c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : (c << 1));
        t[n] = c;
    }
    return t;
}

template <typename T, T Poly>
constexpr std::array<T, 256> MakeReflectedTable() {
    std::array<T, 256> t{};
    for (unsigned n = 0; n < 256; ++n) {
        T c = n;
        // Here bits leave at the bottom, so 128 is the entry that ends up as the bare polynomial:
        // seven shifts bring it to 1, the eighth replaces it with Poly.
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ Poly : (c >> 1);
        t[n] = c;
    }
    return t;
}

constexpr auto CRC16Table = MakeCRC16Table();
constexpr auto CRC32Table = MakeReflectedTable<uint32_t, 0xEDB88320u>();
constexpr auto CRC64Table = MakeReflectedTable<uint64_t, 0x95AC9329AC4BC9B5ull>();

static_assert(CRC16Table[1] == 0x1021);
static_assert(CRC32Table[128] == 0xEDB88320u);
static_assert(CRC64Table[128] == 0x95AC9329AC4BC9B5ull);

constexpr std::size_t ShortStringMax = 255;
constexpr std::size_t FileBlockSize = 16384;

}  // namespace

uint16_t CRC16(uint8_t Octet, uint16_t CRC) {
    // The high byte picks the table entry, so an octet only affects it two steps after entering.
    return static_cast<uint16_t>((static_cast<uint16_t>(CRC << 8) ^ CRC16Table[CRC >> 8]) ^ Octet);
}

uint32_t CRC32(uint8_t Octet, uint32_t CRC) {
    return (CRC >> 8) ^ CRC32Table[(CRC ^ Octet) & 0xFF];
}

uint16_t CRC16BLOCK(const void* Data, std::size_t Count, uint16_t CRC) {
    const auto* p = static_cast<const uint8_t*>(Data);
    for (std::size_t i = 0; i < Count; ++i)
        CRC = static_cast<uint16_t>((static_cast<uint16_t>(CRC << 8) ^ CRC16Table[CRC >> 8]) ^ p[i]);
    return CRC;
}

uint32_t CRC32BLOCK(const void* Data, std::size_t Count, uint32_t CRC) {
    // zlib's CRC-32 is the same polynomial with the register inverted on
    // the way in and out, and far faster than a byte table on long data.
    const auto* p = static_cast<const Bytef*>(Data);
    uLong crc = ~CRC & 0xFFFFFFFFu;
    // zlib takes its length as uInt, hence pieces of at most 1 GiB. A Count of 0 skips the loop,
    // and the two inversions return CRC unchanged.
    while (Count > 0) {
        const auto n = static_cast<uInt>(std::min<std::size_t>(Count, 1u << 30));
        crc = crc32(crc, p, n);
        p += n;
        Count -= n;
    }
    return ~static_cast<uint32_t>(crc);
}

uint32_t STRINGCRC32(std::string_view S) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : S.substr(0, ShortStringMax))
        crc = CRC32(c, crc);
    return crc;
}

uint32_t FILECRC32(const std::string& FileName) {
    int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0xFFFFFFFFu;
    uint32_t crc = 0xFFFFFFFFu;
    std::array<unsigned char, FileBlockSize> buf;
    for (;;) {
        ssize_t got = ::read(fd, buf.data(), buf.size());
        // A signal may interrupt the read before data arrives; without the retry the sum would end
        // early.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got; ++i)
            crc = CRC32(buf[i], crc);
    }
    ::close(fd);
    return crc;
}

uint64_t CRC64(uint64_t Start, const void* Data, std::size_t Count) {
    if (Data == nullptr)
        return ~0ull;
    const auto* p = static_cast<const unsigned char*>(Data);
    uint64_t crc = Start;
    for (std::size_t i = 0; i < Count; ++i)
        crc = (crc >> 8) ^ CRC64Table[(crc ^ p[i]) & 0xFF];
    return crc;
}

int64_t STRINGCRC64(std::string_view S) {
    S = S.substr(0, ShortStringMax);
    // An empty view may carry a null pointer; CRC64 then answers all ones, the same as the
    // untouched preset.
    return static_cast<int64_t>(CRC64(~0ull, S.data(), S.size()));
}
