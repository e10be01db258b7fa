#include "foundation/LIB_CRYPTO_HMAC.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string hmacHex(const std::string& key, const std::string& data, std::size_t feed = 0) {
    THMAC_CONTEXT ctx;
    HMAC_INIT(ctx, FINDHASH_BY_ID(_SHA512), key.data(), key.size());
    if (feed == 0) {
        HMAC_UPDATEXL(ctx, data.data(), data.size());
    } else {
        for (std::size_t i = 0; i < data.size(); i += feed)
            HMAC_UPDATEXL(ctx, data.data() + i, std::min(feed, data.size() - i));
    }
    THASHDIGEST mac;
    HMAC_FINAL(ctx, mac);
    static const char h[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : mac) {
        out += h[b >> 4];
        out += h[b & 15];
    }
    return out;
}

}  // namespace

TEST(LIB_CRYPTO_HMAC, Sha512MatchesRfc4231Cases) {
    struct Case {
        std::string key, data, mac;
    };
    std::string k4;
    for (int i = 1; i <= 25; ++i) k4 += static_cast<char>(i);
    const std::vector<Case> cases = {
        {std::string(20, '\x0b'), "Hi There",
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cde"
         "daa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
        {"Jefe", "what do ya want for nothing?",
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
         "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39"
         "bf3e848279a722c806b485a47e67c807b946a337bee8942674278859e13292fb"},
        {k4, std::string(50, '\xcd'),
         "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3db"
         "a91ca5c11aa25eb4d679275cc5788063a5f19741120c4f2de2adebeb10a298dd"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f352"
         "6b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
        {std::string(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. "
         "The key needs to be hashed before being used by the HMAC algorithm.",
         "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944"
         "b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0446065c97440fa8c6a58"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hmacHex(c.key, c.data), c.mac) << c.data;
        EXPECT_EQ(hmacHex(c.key, c.data, 5), c.mac) << "in pieces: " << c.data;
    }
    // Test case 5 is checked on its first 128 bits only.
    EXPECT_EQ(hmacHex(std::string(20, '\x0c'), "Test With Truncation").substr(0, 32),
              "415fad6271580a531d4179bc891d87a6");
}

TEST(LIB_CRYPTO_HMAC, WithoutDescriptorUpdateAndFinalDoNothing) {
    THMAC_CONTEXT ctx;
    HMAC_INIT(ctx, nullptr, "key", 3);
    EXPECT_EQ(ctx.PHashDesc, nullptr);
    HMAC_UPDATEXL(ctx, "data", 4);
    THASHDIGEST mac;
    mac.fill(0x5A);
    HMAC_FINAL(ctx, mac);
    for (uint8_t b : mac) EXPECT_EQ(b, 0x5A);
}
