/*
 * Holds the 16-, 32- and 64-bit CRC routines to values computed elsewhere. One table from Cases()
 * feeds the byte-step, block and string tests, so the different routes to a CRC must agree on the
 * same data. The caller supplies the starting value to the byte and block routines, and a result
 * can be passed back in to continue over more data. The file test writes its own inputs into a
 * scratch folder.
 */
#include "foundation/m_CRC.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// Expected values were computed with Python, independently of this code:
//   crc16 = binascii.crc_hqx(data, 0)                  (XMODEM CRC)
//   crc32 = zlib.crc32(data) ^ 0xFFFFFFFF              (not inverted)
//   crc64 = crcmod.mkCrcFun(0x1AD93D23594C935A9, initCrc=2**64-1,
//                           rev=True, xorOut=0)(data)   (CRC-64/Jones, no xorout)

namespace {

std::string Bytes0To255() {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
}

// The Short fields differ from the All fields just for the two entries longer than 255 bytes: the
// 256-byte one loses its last byte, the 300-byte one its last 45.
struct CrcCase {
    std::string data;
    uint16_t xmodem;     // of all bytes
    uint32_t crc32All;   // of all bytes
    uint32_t crc32Short; // of the first 255 bytes
    uint64_t crc64All;
    uint64_t crc64Short;
};

std::vector<CrcCase> Cases() {
    return {
        {"", 0x0000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF},
        {"a", 0x7C87, 0x174841BC, 0x174841BC, 0x76FB7BBA4B3403C3, 0x76FB7BBA4B3403C3},
        {"abc", 0x9DD6, 0xCADBBE3D, 0xCADBBE3D, 0xF10896EFC03E0514, 0xF10896EFC03E0514},
        {"ABC", 0x3994, 0x5C7CFCB7, 0x5C7CFCB7, 0x157F557E7933D0D4, 0x157F557E7933D0D4},
        {"123456789", 0x31C3, 0x340BC6D9, 0x340BC6D9, 0xCAA717168609F281, 0xCAA717168609F281},
        {"The quick brown fox jumps over the lazy dog", 0xF0C8, 0xBEB05CC6, 0xBEB05CC6,
         0x13350A9130D11E97, 0x13350A9130D11E97},
        {Bytes0To255(), 0x7E55, 0xD6FA738C, 0x2CD0645F, 0x8D17C18F6E51DEFC, 0x29E29B98BE6A512A},
        {std::string(300, '\xFF'), 0xDADA, 0xE3F5E77E, 0x8C26D8BE, 0xA34E63E74BB31A50,
         0x522512DA826021A6},
    };
}

}  // namespace

TEST(CRC, Crc16OverBlockAndTwoZerosIsXmodemCrc) {
    for (const auto& c : Cases()) {
        uint16_t crc = 0;
        // Reading each byte as unsigned char keeps 0xFF at 255; a signed char would hand on -1.
        for (unsigned char b : c.data) crc = CRC16(b, crc);
        // CRC16 expects the message to be followed by 16 zero bits, which push the last data bits
        // through the register. Without these two steps the result is not the XMODEM value.
        crc = CRC16(0, CRC16(0, crc));
        EXPECT_EQ(crc, c.xmodem) << "length " << c.data.size();
    }
}

TEST(CRC, Crc32ByteStepMatchesZlibWithoutInversion) {
    for (const auto& c : Cases()) {
        uint32_t crc = 0xFFFFFFFF;
        for (unsigned char b : c.data) crc = CRC32(b, crc);
        EXPECT_EQ(crc, c.crc32All) << "length " << c.data.size();
    }
}

TEST(CRC, BlockRoutinesGiveTheByteStepValues) {
    for (const auto& c : Cases()) {
        const char zeros[2] = {0, 0};
        // The inner call runs first, and its result seeds the call over the two zero bytes.
        uint16_t crc16 = CRC16BLOCK(zeros, 2, CRC16BLOCK(c.data.data(), c.data.size(), 0));
        EXPECT_EQ(crc16, c.xmodem) << "length " << c.data.size();
        EXPECT_EQ(CRC32BLOCK(c.data.data(), c.data.size(), 0xFFFFFFFF), c.crc32All) << "length " << c.data.size();
    }
}

TEST(CRC, StringCrcsCountOnlyTheFirst255Bytes) {
    for (const auto& c : Cases()) {
        EXPECT_EQ(STRINGCRC32(c.data), c.crc32Short) << "length " << c.data.size();
        EXPECT_EQ(static_cast<uint64_t>(STRINGCRC64(c.data)), c.crc64Short)
            << "length " << c.data.size();
    }
    // The result is signed, so the untouched start value of 64 one bits reads as -1.
    EXPECT_EQ(STRINGCRC64(""), -1);
}

TEST(CRC, Crc64OverBuffersAndChained) {
    for (const auto& c : Cases())
        EXPECT_EQ(CRC64(~0ull, c.data.data(), c.data.size()), c.crc64All) << "length " << c.data.size();

    // Lengths around the eight-byte stride, chained in two calls.
    std::string d;
    // The pattern repeats every 251 bytes, an odd length, so its repeats fall at shifting
    // positions within the eight-byte stride.
    for (int i = 0; i < 50000; ++i) d += static_cast<char>((i * 7) % 251);
    const uint64_t whole = 0x476A6D8A15F89BE0;  // crcmod over all 50000 bytes
    EXPECT_EQ(CRC64(~0ull, d.data(), d.size()), whole);
    for (std::size_t split : {0u, 1u, 7u, 8u, 9u, 25000u, 49999u}) {
        uint64_t part = CRC64(~0ull, d.data(), split);
        // The first result is the start value of the second call. Split 0 also shows that an empty
        // buffer returns the start value unchanged.
        EXPECT_EQ(CRC64(part, d.data() + split, d.size() - split), whole) << "split " << split;
    }
    // A null buffer gives all ones whatever the start value and length say.
    EXPECT_EQ(CRC64(0x1234, nullptr, 10), ~0ull);
}

TEST(CRC, Crc64TellsCaseApart) {
    EXPECT_NE(STRINGCRC64("readme.txt"), STRINGCRC64("README.TXT"));
    EXPECT_NE(STRINGCRC64("abc"), STRINGCRC64("ABC"));
}

TEST(CRC, FileCrc32) {
    namespace fs = std::filesystem;
    TempDir scratch("kelvox-crc");
    const fs::path dir = scratch.Path;

    // A missing file gives the same value as an empty one, so the result alone cannot tell them
    // apart.
    EXPECT_EQ(FILECRC32((dir / "missing").string()), 0xFFFFFFFFu);

    // The stream is a temporary that closes at the end of its statement, so the bytes are in the
    // file before the path is returned.
    auto write = [&](const char* name, const std::string& data) {
        std::ofstream(dir / name, std::ios::binary) << data;
        return (dir / name).string();
    };
    EXPECT_EQ(FILECRC32(write("check", "123456789")), 0x340BC6D9u);
    EXPECT_EQ(FILECRC32(write("empty", "")), 0xFFFFFFFFu);

    // Several 16384-byte blocks and a short tail.
    std::string d;
    // 50000 bytes are three blocks of 16384 and a tail of 848.
    for (int i = 0; i < 50000; ++i) d += static_cast<char>((i * 7) % 251);
    EXPECT_EQ(FILECRC32(write("big", d)), 0xF55308E8u);  // zlib.crc32(d) ^ 0xFFFFFFFF

}
