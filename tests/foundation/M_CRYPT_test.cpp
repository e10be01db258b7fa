/*
 * Checks Base64 coding, MD5 and HMAC-MD5 against fixed expected texts. MD5 and HMAC_MD5 give raw
 * digest bytes, which DIGEST2STRING turns into lower-case hex for the comparison. The piecewise
 * path (MDINIT, then MDUPDATE, then MDFINAL on one TMDCTX) is held against the one-shot MD5, whose
 * own results are pinned by the published vectors.
 */
#include "foundation/M_CRYPT.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

TEST(M_CRYPT, Base64MatchesRfc4648Vectors) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : cases) {
        EXPECT_EQ(B64ENCODE(plain), coded) << plain;
        EXPECT_EQ(B64DECODE(coded), plain) << coded;
    }
}

TEST(M_CRYPT, Base64CarriesEveryByteValueAndLongText) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    std::string big;
    for (int i = 0; i < 5000; ++i) big += all;
    // From Python: base64.b64encode(bytes(range(256)))
    EXPECT_EQ(B64ENCODE(all).substr(0, 12), "AAECAwQFBgcI");
    // 256 bytes are 85 groups of three plus one byte. The last full group, FC FD FE, gives "/P3+",
    // and the lone FF gives "/w==".
    EXPECT_EQ(B64ENCODE(all).substr(B64ENCODE(all).size() - 8), "/P3+/w==");
    EXPECT_EQ(B64DECODE(B64ENCODE(big)), big);
    // The coded text must stay on one line whatever its length, because B64DECODE stops at a line
    // break and would lose the rest.
    EXPECT_EQ(B64ENCODE(big).find('\n'), std::string::npos);
}

TEST(M_CRYPT, Base64DecodeStopsAtFirstForeignCharacter) {
    EXPECT_EQ(B64DECODE("Zm9v\r\nYmFy"), "foo");
    EXPECT_EQ(B64DECODE("Zm9vYmFy\n"), "foobar");
    // Three characters carry 18 bits: two whole bytes and two bits over.
    EXPECT_EQ(B64DECODE("Zm9=YmFy"), "fo");   // "=" ends it, dangling bits dropped
    EXPECT_EQ(B64DECODE("Z"), "");            // 6 bits make no byte
    EXPECT_EQ(B64DECODE("*Zm9v"), "");
}

TEST(M_CRYPT, Md5MatchesRfc1321Suite) {
    // The 62- and 80-character texts need a second 64-byte block, since padding adds at least nine
    // bytes: 62 + 9 = 71.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, hex] : cases) {
        std::string d = MD5(text);
        EXPECT_EQ(d.size(), 16u);
        EXPECT_EQ(DIGEST2STRING(d), hex) << text;
    }
}

TEST(M_CRYPT, IncrementalMd5EqualsOneShotAcrossBlockBoundaries) {
    // Feeding in pieces that straddle the 56- and 64-byte marks must not
    // change the digest. 55, 56, 63, 64 and 65 bytes hit each padding path.
    for (std::size_t n : {55u, 56u, 63u, 64u, 65u, 200u}) {
        std::string text(n, 'x');
        TMDCTX ctx;
        MDINIT(ctx);
        // Seven does not divide 64, so a piece can straddle a block. For n = 65 the tenth piece
        // covers bytes 63 and 64, one on each side of the mark; substr shortens the last piece.
        for (std::size_t i = 0; i < n; i += 7) MDUPDATE(ctx, text.substr(i, 7), MD5TRANSFORM);
        EXPECT_EQ(MDFINAL(ctx, MD5TRANSFORM), MD5(text)) << n;
    }
    // python3 -c "import hashlib;print(hashlib.md5(b'x'*64).hexdigest())"
    EXPECT_EQ(DIGEST2STRING(MD5(std::string(64, 'x'))), "c1bb4f81d892b2d57947682aeb252456");
}

TEST(M_CRYPT, HmacMd5MatchesRfc2202Cases) {
    struct Case {
        std::string key, data, mac;
    };
    std::string k4;
    // The key is the bytes 0x01 to 0x19, 25 in all.
    for (int i = 1; i <= 25; ++i) k4 += static_cast<char>(i);
    const std::vector<Case> cases = {
        {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        {k4, std::string(50, '\xcd'), "697eaf0aca3a3aea3a75164746ffaa79"},
        {std::string(16, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6f630fad67cda0ee1fb1f562db3aa53e"},
    };
    // HMAC_MD5 takes the data first and the key second, the reverse of the field order in Case.
    // Swapped arguments would still compile.
    for (const auto& c : cases) EXPECT_EQ(DIGEST2STRING(HMAC_MD5(c.data, c.key)), c.mac) << c.data;
}

// A 64-byte key fills the block and is used as it is; from 65 bytes on, the key is replaced by its
// MD5 first.
TEST(M_CRYPT, HmacMd5HashesOnlyKeysLongerThanOneBlock) {
    // python3: hmac.new(b'k'*64, b'msg', 'md5') and hmac.new(b'k'*65, b'msg', 'md5')
    EXPECT_EQ(DIGEST2STRING(HMAC_MD5("msg", std::string(64, 'k'))), "7350d7e9ec9d1235174e9ded54edfa8c");
    EXPECT_EQ(DIGEST2STRING(HMAC_MD5("msg", std::string(65, 'k'))), "646873b97bb31948a476260501827daa");
}

TEST(M_CRYPT, Digest2StringUsesFirstSixteenBytes) {
    // The explicit length 4 is needed because the first byte is zero and would otherwise end the
    // literal at once.
    EXPECT_EQ(DIGEST2STRING(std::string("\x00\x01\xfe\xff", 4) + std::string(12, '\x10') + "extra"),
              "0001feff101010101010101010101010");
}
