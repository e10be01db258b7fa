/*
 * Checks the SHA-512 code against known digests. full() hashes a string in one call and is the
 * yardstick for the streaming path, where a context goes through init, then updates, then one of
 * the final calls. The cases aim at places where block handling can slip: uneven pieces, lengths
 * around the padding limit, and messages that end inside a byte.
 */
#include "foundation/LIB_CRYPTO_SHA512.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// High nibble first, two lowercase digits per byte, so 0x0F gives "0f" and a digest 128
// characters.
std::string hex(const TSHA512DIGEST& d) {
    static const char h[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : d) {
        out += h[b >> 4];
        out += h[b & 15];
    }
    return out;
}

std::string full(const std::string& s) {
    TSHA512DIGEST d;
    SHA512FULLXL(d, s.data(), s.size());
    return hex(d);
}

}  // namespace

TEST(LIB_CRYPTO_SHA512, Fips180Examples) {
    EXPECT_EQ(full("abc"),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
              "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
    EXPECT_EQ(full(""),
              "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
              "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e");
    EXPECT_EQ(full("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
                   "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu"),
              "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
              "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909");
}

TEST(LIB_CRYPTO_SHA512, MillionAsInUnevenPieces) {
    THASHCONTEXT ctx;
    SHA512INIT(ctx);
    // 997 bytes are seven 128-byte blocks and 101 over, so block edges fall at shifting places
    // inside the pieces. 1003 full pieces make 999991 bytes and the last one holds 9.
    std::string piece(997, 'a');
    std::size_t left = 1000000;
    while (left > 0) {
        std::size_t n = left < piece.size() ? left : piece.size();
        SHA512UPDATEXL(ctx, piece.data(), n);
        left -= n;
    }
    TSHA512DIGEST d;
    SHA512FINAL(ctx, d);
    EXPECT_EQ(hex(d),
              "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
              "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b");
}

TEST(LIB_CRYPTO_SHA512, PaddingBoundariesAgreeWithPieceByPiece) {
    // 111, 112 and 127 bytes put the length field in the same or the next block.
    for (std::size_t n : {111u, 112u, 127u, 128u, 129u}) {
        std::string s(n, 'z');
        THASHCONTEXT ctx;
        SHA512INIT(ctx);
        for (char c : s) SHA512UPDATEXL(ctx, &c, 1);
        TSHA512DIGEST d;
        SHA512FINALEX(ctx, d);
        EXPECT_EQ(hex(d), full(s)) << n;
    }
    // python3 -c "import hashlib;print(hashlib.sha512(b'z'*112).hexdigest())"
    EXPECT_EQ(full(std::string(112, 'z')).substr(0, 16), "fa3bf4fa804efc34");
}

TEST(LIB_CRYPTO_SHA512, FinalWithTrailingBits) {
    // Expected digests from an independent bit-level SHA-512 written in
    // Python (checked against hashlib on whole bytes): the message bits,
    // a 1 bit, zeros, and the 128-bit length.
    struct Case {
        std::string prefix;
        // The trailing bits sit at the top of the byte: 0xB0 is 10110000, so a count of 5 takes
        // 10110.
        uint8_t bits;
        int count;
        std::string digest;
    };
    const std::vector<Case> cases = {
        {"", 0xB0, 5,  // bits 10110
         "d4ee29a9e90985446b913cf1d1376c836f4be2c1cf3cada0720a6bf4857d886a"
         "7ecb3c4e4c0fa8c7f95214e41dc1b0d21b22a84cc03bf8ce4845f34dd5bdbad4"},
        {"abc", 0xBF, 3,  // bits 101; the low bits of the byte must be ignored
         "b3e145821cb9a134bc28852cde10d1d86a2c1c467e6e20bafc1e94f06c3a1e10"
         "9724c469ee94c524e6b68be3ddb55da465f0feaed736d3f80041555a1fb6eca2"},
        {std::string(111, 'q'), 0xFE, 7,  // pushes the length into a second block
         "fbfd07065874bff64193ae4d0f53cdc5676d8f76aa09b24ed9648a34a4d73208"
         "4c7f318f00c60e8d55357369ed321635cd40f42241526a3117c9aecd3c8c1fd0"},
    };
    for (const auto& c : cases) {
        THASHCONTEXT ctx;
        SHA512INIT(ctx);
        SHA512UPDATEXL(ctx, c.prefix.data(), c.prefix.size());
        TSHA512DIGEST d;
        SHA512FINALBITSEX(ctx, d, c.bits, c.count);
        EXPECT_EQ(hex(d), c.digest) << c.prefix.size() << "+" << c.count;
    }
    // Bit counts outside 1..7 add nothing, and the context is wiped.
    for (int count : {0, 8, -1}) {
        THASHCONTEXT ctx;
        SHA512INIT(ctx);
        SHA512UPDATEXL(ctx, "abc", 3);
        TSHA512DIGEST d;
        SHA512FINALBITSEX(ctx, d, 0xFF, count);
        EXPECT_EQ(hex(d), full("abc")) << count;
        // Raw is read after the final call to see that no message or state bytes stay behind.
        for (uint8_t b : ctx.Raw) ASSERT_EQ(b, 0);
    }
}

TEST(LIB_CRYPTO_SHA512, SixteenBitFormTakesItsLength) {
    // 300 does not fit in one byte; a length cut to 8 bits would hash only 44 characters and miss
    // the digest.
    std::string s(300, 'm');
    TSHA512DIGEST d;
    SHA512FULL(d, s.data(), 300);
    EXPECT_EQ(hex(d), full(s));
}
