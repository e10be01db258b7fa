/*
 * Implements SHA-512 and the descriptor through which generic hash code reaches it. Input collects
 * in a 128-byte buffer inside the context; each time it fills, it is mixed into the eight chaining
 * words, while a 128-bit counter tracks the message length in bits. A context goes through
 * SHA512INIT, then the updates, then one final call, which pads, writes the digest and zeroes the
 * context, so it needs a new init before it is used again.
 */
#include "foundation/LIB_CRYPTO_SHA512.h"

#include <cstring>

namespace {

// Round constants fixed by the SHA-512 standard, one for each round; changing one changes the
// digests.
constexpr uint64_t K[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL,
};

// n must stay within 1 to 63: a 0 would shift left by 64, which is undefined for a 64-bit value.
constexpr uint64_t rotr(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

// Builds the word byte by byte, so the result depends neither on the host's byte order nor on the
// alignment of p.
uint64_t loadBE64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

void storeBE64(uint8_t* p, uint64_t v) {
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<uint8_t>(v);
        v >>= 8;
    }
}

// Reads exactly 128 bytes and changes only s.Hash; resetting Index is left to the caller.
void compress(TSHA512STATE& s, const uint8_t* block) {
    uint64_t w[80];
    for (int t = 0; t < 16; ++t) w[t] = loadBE64(block + 8 * t);
    // Each word is built from words 2, 7, 15 and 16 places back, so the schedule has to be filled
    // in ascending order. The sums wrap modulo 2^64, as the algorithm requires.
    for (int t = 16; t < 80; ++t) {
        uint64_t s0 = rotr(w[t - 15], 1) ^ rotr(w[t - 15], 8) ^ (w[t - 15] >> 7);
        uint64_t s1 = rotr(w[t - 2], 19) ^ rotr(w[t - 2], 61) ^ (w[t - 2] >> 6);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint64_t a = s.Hash[0], b = s.Hash[1], c = s.Hash[2], d = s.Hash[3];
    uint64_t e = s.Hash[4], f = s.Hash[5], g = s.Hash[6], h = s.Hash[7];
    for (int t = 0; t < 80; ++t) {
        uint64_t t1 = h + (rotr(e, 14) ^ rotr(e, 18) ^ rotr(e, 41)) + ((e & f) ^ (~e & g)) + K[t] + w[t];
        uint64_t t2 = (rotr(a, 28) ^ rotr(a, 34) ^ rotr(a, 39)) + ((a & b) ^ (a & c) ^ (b & c));
        // The words shift from h down to a, so that each takes its neighbour's old value. t1 and
        // t2 are computed first because they need the words as they were before the shift.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding to the old chaining value, rather than replacing it, is part of the algorithm and
    // links this block to those before it.
    s.Hash[0] += a;
    s.Hash[1] += b;
    s.Hash[2] += c;
    s.Hash[3] += d;
    s.Hash[4] += e;
    s.Hash[5] += f;
    s.Hash[6] += g;
    s.Hash[7] += h;
}

void addBits(TSHA512STATE& s, uint64_t bits) {
    uint64_t lo = s.BitLo + bits;
    // An unsigned sum that wrapped is smaller than either operand. With BitLo at 2^64 - 8, adding
    // 16 gives 8, so one is carried into BitHi.
    if (lo < s.BitLo) ++s.BitHi;
    s.BitLo = lo;
}

}  // namespace

// Filled by position, so the order must follow THASHDESC: 128 is the block length and 64 the
// digest length, both in bytes, which HMAC and PBKDF2 read from here.
const THASHDESC SHA512_DESC = {
    HASHSIG, HASHDESCSIZE, HASHVERSION, 128, 64, SHA512INIT, SHA512FINAL, SHA512UPDATEXL, _SHA512,
};

void SHA512REGISTER() { REGISTERHASH(_SHA512, &SHA512_DESC); }

void SHA512INIT(THASHCONTEXT& ctx) {
    std::memset(&ctx, 0, sizeof(ctx));
    static constexpr uint64_t IV[8] = {
        0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
        0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL,
    };
    std::memcpy(ctx.SHA512.Hash, IV, sizeof(IV));
}

void SHA512UPDATEXL(THASHCONTEXT& ctx, const void* data, std::size_t len) {
    TSHA512STATE& s = ctx.SHA512;
    const auto* p = static_cast<const uint8_t*>(data);
    // The bit count is 128 bits wide; a size_t of bytes times 8 can carry
    // into the high word.
    addBits(s, static_cast<uint64_t>(len) << 3);
    // Adds the three bits that the shift by 3 pushed out of the low word: a len of 2^61
    // contributes 0 there and 1 here.
    s.BitHi += static_cast<uint64_t>(len) >> 61;
    // 200 bytes into an empty buffer are taken as 128, which are compressed, and 72, which stay.
    // Index is thus below 128 on return, and the final step relies on that to have room for its
    // marker byte.
    while (len > 0) {
        std::size_t take = 128 - s.Index;
        if (take > len) take = len;
        std::memcpy(s.Buffer + s.Index, p, take);
        s.Index += static_cast<uint32_t>(take);
        p += take;
        len -= take;
        if (s.Index == 128) {
            compress(s, s.Buffer);
            s.Index = 0;
        }
    }
}

void SHA512FINALBITSEX(THASHCONTEXT& ctx, TSHA512DIGEST& digest, uint8_t lastbits, int bitcount) {
    TSHA512STATE& s = ctx.SHA512;
    uint8_t last = 0x80;
    // Any other bitcount, 0 included, ignores lastbits and leaves the plain 0x80 marker.
    if (bitcount >= 1 && bitcount <= 7) {
        // The message bits sit at the top of the byte; the closing 1 bit
        // follows them directly.
        const uint8_t keep = static_cast<uint8_t>(0xFF << (8 - bitcount));
        // For bitcount 3 and lastbits 0xA0, keep is 0xE0 and the marker bit 0x10, so the byte
        // becomes 0xB0.
        last = static_cast<uint8_t>((lastbits & keep) | (0x80 >> bitcount));
        addBits(s, static_cast<uint64_t>(bitcount));
    }
    s.Buffer[s.Index++] = last;
    // The last 16 bytes of the final block hold the bit count. A 111-byte message plus its marker
    // ends at 112 and still fits; a 112-byte one ends at 113, so this block is zero-filled and
    // compressed, and the count goes into another.
    if (s.Index > 112) {
        std::memset(s.Buffer + s.Index, 0, 128 - s.Index);
        compress(s, s.Buffer);
        s.Index = 0;
    }
    std::memset(s.Buffer + s.Index, 0, 112 - s.Index);
    storeBE64(s.Buffer + 112, s.BitHi);
    storeBE64(s.Buffer + 120, s.BitLo);
    compress(s, s.Buffer);
    for (int i = 0; i < 8; ++i) storeBE64(digest.data() + 8 * i, s.Hash[i]);
    std::memset(&ctx, 0, sizeof(ctx));
}

void SHA512FINALEX(THASHCONTEXT& ctx, TSHA512DIGEST& digest) { SHA512FINALBITSEX(ctx, digest, 0, 0); }

// The form the descriptor's HFinal points to; zero extra bits means that the message ends on a
// byte boundary.
void SHA512FINAL(THASHCONTEXT& ctx, TSHA512DIGEST& digest) { SHA512FINALBITSEX(ctx, digest, 0, 0); }

void SHA512FULLXL(TSHA512DIGEST& digest, const void* data, std::size_t len) {
    THASHCONTEXT ctx;
    SHA512INIT(ctx);
    SHA512UPDATEXL(ctx, data, len);
    SHA512FINAL(ctx, digest);
}

// The 16-bit length limits this form to 65535 bytes; longer data needs SHA512FULLXL.
void SHA512FULL(TSHA512DIGEST& digest, const void* data, uint16_t len) { SHA512FULLXL(digest, data, len); }
