/*
 * Converts byte strings to Base64 and back, and computes MD5 and HMAC-MD5 digests. A digest is
 * built up in a TMDCTX: MDINIT presets it, MDUPDATE may then feed it in pieces of any length, and
 * MDFINAL pads, extracts the result and wipes the context. Feeding and padding both go through
 * mdAdd, which hands each full 64-byte block to the transform passed in, so one context needs the
 * same transform from start to end. MD5 runs that sequence over a single string, and HMAC_MD5
 * nests two such digests.
 */
#include "foundation/M_CRYPT.h"

#include <cstring>

namespace {

const char B64ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int b64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// n must lie in 1 to 31, because x >> 32 would be undefined; the amounts in S run from 4 to 23.
constexpr uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Per-round shift amounts and sine constants of RFC 1321.
constexpr int S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                       5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                       4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                       6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t T[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Count is kept in bits, so the number of bytes waiting in Buffer follows from it. With 60 waiting
// and 10 added, 4 complete the block, it is transformed, and the other 6 wait at the start of
// Buffer.
void mdAdd(TMDCTX& ctx, const uint8_t* p, std::size_t len, TMDTRANSFORM transform) {
    std::size_t have = static_cast<std::size_t>((ctx.Count >> 3) & 63);
    ctx.Count += static_cast<uint64_t>(len) << 3;
    while (len > 0) {
        std::size_t take = 64 - have;
        if (take > len) take = len;
        std::memcpy(ctx.Buffer + have, p, take);
        have += take;
        p += take;
        len -= take;
        if (have == 64) {
            transform(ctx.State, ctx.Buffer);
            have = 0;
        }
    }
}

}  // namespace

std::string B64ENCODE(const std::string& s) {
    std::string out;
    out.reserve((s.size() + 2) / 3 * 4);
    uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : s) {
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += B64ALPHABET[(acc >> bits) & 63];
        }
    }
    // One byte left over from the groups of three leaves 2 bits, two bytes leave 4, and zero bits
    // fill the last character. "A" (0x41) gives 16, then 1 << 4 = 16, hence "QQ==".
    if (bits == 4) {
        out += B64ALPHABET[(acc << 2) & 63];
        out += "=";
    } else if (bits == 2) {
        out += B64ALPHABET[(acc << 4) & 63];
        out += "==";
    }
    return out;
}

std::string B64DECODE(const std::string& s) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : s) {
        int v = b64Value(c);
        if (v < 0) break;
        // At most 6 bits wait from earlier characters, so the mask drops only bits already
        // written. Fewer than 8 bits at the end are discarded: "QQ" holds 12 bits, which give the
        // byte 0x41 and 4 spare ones.
        acc = ((acc << 6) | static_cast<uint32_t>(v)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

void MD5TRANSFORM(uint32_t (&state)[4], const uint8_t* block) {
    uint32_t m[16];
    // Words are assembled low byte first, so the result depends neither on the host's byte order
    // nor on the alignment of block.
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<uint32_t>(block[4 * i]) | static_cast<uint32_t>(block[4 * i + 1]) << 8 |
               static_cast<uint32_t>(block[4 * i + 2]) << 16 | static_cast<uint32_t>(block[4 * i + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Each round reads all 16 words in an order of its own; this one begins 1, 6, 11.
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        // The old d becomes the new a, but a is still needed for the sum, so d waits in tmp.
        uint32_t tmp = d;
        d = c;
        c = b;
        b = b + rotl(a + f + T[i] + m[g], S[i]);
        a = tmp;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MDINIT(TMDCTX& ctx) {
    std::memset(&ctx, 0, sizeof(ctx));
    ctx.State[0] = 0x67452301;
    ctx.State[1] = 0xefcdab89;
    ctx.State[2] = 0x98badcfe;
    ctx.State[3] = 0x10325476;
}

void MDUPDATE(TMDCTX& ctx, const std::string& s, TMDTRANSFORM transform) {
    mdAdd(ctx, reinterpret_cast<const uint8_t*>(s.data()), s.size(), transform);
}

std::string MDFINAL(TMDCTX& ctx, TMDTRANSFORM transform) {
    uint8_t length[8];
    // Read before padding, because mdAdd counts the pad bytes as well.
    uint64_t bits = ctx.Count;
    for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (8 * i));
    std::size_t have = static_cast<std::size_t>((bits >> 3) & 63);
    // Padding must leave exactly 8 bytes of a block for the length, and is at least one byte. With
    // 3 bytes waiting it is 53 (3 + 53 + 8 = 64); with 60 it spills into another block (60 + 60 +
    // 8 = 128). The largest case, 56 waiting, uses all 64 bytes of pad.
    std::size_t padLen = have < 56 ? 56 - have : 120 - have;
    uint8_t pad[64] = {0x80};
    mdAdd(ctx, pad, padLen, transform);
    mdAdd(ctx, length, 8, transform);
    std::string out(16, '\0');
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<char>(ctx.State[i] >> (8 * j));
    std::memset(&ctx, 0, sizeof(ctx));
    return out;
}

std::string MD5(const std::string& s) {
    TMDCTX ctx;
    MDINIT(ctx);
    MDUPDATE(ctx, s, MD5TRANSFORM);
    return MDFINAL(ctx, MD5TRANSFORM);
}

std::string HMAC_MD5(const std::string& message, const std::string& key) {
    constexpr std::size_t block = 64;
    // A key of more than 64 bytes is replaced by its 16-byte digest; the result is then filled
    // with zero bytes to one block.
    std::string k = key.size() > block ? MD5(key) : key;
    k.resize(block, '\0');
    std::string ipad(k), opad(k);
    for (std::size_t i = 0; i < block; ++i) {
        ipad[i] = static_cast<char>(ipad[i] ^ 0x36);
        opad[i] = static_cast<char>(opad[i] ^ 0x5C);
    }
    return MD5(opad + MD5(ipad + message));
}

std::string DIGEST2STRING(const std::string& digest) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < digest.size() && i < 16; ++i) {
        // Unsigned, so that bytes from 0x80 up cannot become negative indexes into hex.
        unsigned char c = static_cast<unsigned char>(digest[i]);
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}
