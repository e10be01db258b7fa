#include "foundation/LIB_CRYPTO_KDF.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string hex(const std::vector<uint8_t>& v) {
    static const char h[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : v) {
        out += h[b >> 4];
        out += h[b & 15];
    }
    return out;
}

std::string hexOf(const std::string& s) { return hex(std::vector<uint8_t>(s.begin(), s.end())); }

// Python's hashlib is the reference.
std::string pythonPbkdf2(const std::string& pw, const std::string& salt, int iterations, int len) {
    std::string cmd = "/usr/bin/python3 -c \"import hashlib;print(hashlib.pbkdf2_hmac('sha512', bytes.fromhex('" +
                      hexOf(pw) + "'), bytes.fromhex('" + hexOf(salt) + "'), " + std::to_string(iterations) +
                      ", " + std::to_string(len) + ").hex())\"";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return "popen failed";
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof(buf), p) != nullptr) out += buf;
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace

TEST(LIB_CRYPTO_KDF, Pbkdf2Sha512AgreesWithHashlib) {
    struct Case {
        std::string pw, salt;
        int iterations, len;
    };
    const std::vector<Case> cases = {
        {"password", "salt", 1, 64},     // exactly one block
        {"password", "salt", 2, 64},
        {"password", "salt", 1000, 128},  // exactly two blocks
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 50, 100},  // partial second block
        {"pw", "salt", 3, 1},
        {"pw", "salt", 3, 65},
        {std::string(200, 'P'), std::string("s\0a\xfflt", 6), 5, 64},  // key longer than a block
        {"", "", 2, 64},
        {"sysop", "0123456789abcdef", 10000, 64},  // the password record's shape
    };
    PHASHDESC sha = FINDHASH_BY_ID(_SHA512);
    ASSERT_NE(sha, nullptr);
    for (const auto& c : cases) {
        std::vector<uint8_t> key(c.len);
        ASSERT_EQ(PBKDF2S(sha, c.pw, c.salt.data(), c.salt.size(), c.iterations, key.data(), key.size()), 0);
        EXPECT_EQ(hex(key), pythonPbkdf2(c.pw, c.salt, c.iterations, c.len))
            << c.pw.size() << "/" << c.iterations << "/" << c.len;
    }
}

TEST(LIB_CRYPTO_KDF, Pbkdf2ResultCodes) {
    uint8_t key[64];
    PHASHDESC sha = FINDHASH_BY_ID(_SHA512);
    EXPECT_EQ(PBKDF2(nullptr, "pw", 2, "s", 1, 1, key, 64), 1);
    THASHDESC empty = *sha;
    empty.HDigestLen = 0;
    EXPECT_EQ(PBKDF2(&empty, "pw", 2, "s", 1, 1, key, 64), 2);
    EXPECT_EQ(PBKDF2(sha, nullptr, 2, "s", 1, 1, key, 64), 4);
    EXPECT_EQ(PBKDF2(sha, "pw", 2, nullptr, 1, 1, key, 64), 4);
    EXPECT_EQ(PBKDF2(sha, nullptr, 0, nullptr, 0, 1, key, 64), 0);
}

TEST(LIB_CRYPTO_KDF, WritesExactlyTheKeyLength) {
    std::vector<uint8_t> buf(80, 0xEE);
    ASSERT_EQ(PBKDF2S(FINDHASH_BY_ID(_SHA512), "pw", "salt", 4, 1, buf.data(), 70), 0);
    for (std::size_t i = 70; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xEE);
}
