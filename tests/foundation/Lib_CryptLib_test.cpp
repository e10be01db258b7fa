/*
 * Exercises the crypto library, bound at run time, through the CRYPTLIB table of entry points.
 * BindCryptLibFrom fills the table from a folder and sets ISCRYPTLOADED, CRYPTLOADERROR and
 * CRYPTHANDLE, globals that the tests share, so a test that loads the library also unloads it.
 * Contexts and sessions are integer handles: created, given attributes, used, then destroyed.
 * Return codes are compared exactly, since a CRYPT_ERROR_PARAM code tells by its number which
 * argument was refused.
 */
#include "foundation/Lib_CryptLib.h"

#include "CryptPeers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Turns two digits at a time into one byte, so "6bc1" gives 0x6b and 0xc1; an odd last digit is
// dropped.
std::string Unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Gives a test the built library, freshly bound, and unloads it afterwards. A failed bind is fatal
// in SetUp, so the test body does not run and call through an unbound table; TearDown still runs.
class CryptLibBound : public ::testing::Test {
protected:
    void SetUp() override {
        BindCryptLibFrom(BuiltLibFolder());
        ASSERT_TRUE(ISCRYPTLOADED);
    }
    void TearDown() override { CRYPTLIBUNLOAD(); }

    // Returns a handle that the caller must destroy. The checks are non-fatal, so a failed step is
    // reported but a handle, possibly 0, still comes back.
    int NewAes(int mode, const std::string& key, const std::string& iv) {
        int ctx = 0;
        EXPECT_EQ(CRYPTLIB.cryptCreateContext(&ctx, CRYPT_UNUSED, CRYPT_ALGO_AES), CRYPT_OK);
        EXPECT_EQ(CRYPTLIB.cryptSetAttribute(ctx, CRYPT_CTXINFO_MODE, mode), CRYPT_OK);
        EXPECT_EQ(CRYPTLIB.cryptSetAttributeString(ctx, CRYPT_CTXINFO_KEY, key.data(), static_cast<int>(key.size())),
                  CRYPT_OK);
        // An empty iv leaves the IV unset: right for ECB, and for CBC the way to have the library
        // make its own.
        if (!iv.empty()) {
            EXPECT_EQ(CRYPTLIB.cryptSetAttributeString(ctx, CRYPT_CTXINFO_IV, iv.data(), static_cast<int>(iv.size())),
                      CRYPT_OK);
        }
        return ctx;
    }
};

} // namespace

TEST(CryptLibError, NamesTheCodesCallersActOn) {
    // Codes without a text come back with their number, so a log line still identifies them. 0 is
    // such a code too.
    struct { int code; const char* text; } cases[] = {
        {-25, "Timeout"}, {-24, "Completed transfer"}, {-41, "Read error"},
        {-32, "Bad data"}, {-99, "Not defined (-99)"}, {0, "Not defined (0)"},
    };
    for (auto& c : cases) EXPECT_EQ(CRYPTLIBERROR(c.code), c.text) << c.code;
}

TEST(CryptLibBinding, StartUpFolderWithLibraryBindsAllEntryPoints) {
    BindCryptLibFrom(BuiltLibFolder());
    EXPECT_TRUE(ISCRYPTLOADED);
    EXPECT_FALSE(CRYPTLOADERROR);
    EXPECT_NE(CRYPTHANDLE, nullptr);
    // Views the table as an array of pointers to find an unbound entry by index. This works only
    // while the struct holds nothing but pointers.
    const void* const* slots = reinterpret_cast<const void* const*>(&CRYPTLIB);
    for (size_t i = 0; i < sizeof(CRYPTLIB) / sizeof(void*); ++i) EXPECT_NE(slots[i], nullptr) << "entry point " << i;
    CRYPTLIBUNLOAD();
    EXPECT_FALSE(ISCRYPTLOADED);
    EXPECT_EQ(CRYPTHANDLE, nullptr);
}

TEST(CryptLibBinding, FolderWithoutLibraryLeavesItUnloaded) {
    TempDir empty("nocl");
    BindCryptLibFrom(empty.Path.string());
    EXPECT_FALSE(ISCRYPTLOADED);
    // A folder without the library is not a load error; the flag is for a library that was found
    // but refused.
    EXPECT_FALSE(CRYPTLOADERROR);
    EXPECT_EQ(CRYPTHANDLE, nullptr);
    EXPECT_EQ(GETCRYPTERROR(1), "");
}

TEST(CryptLibBinding, LibraryMissingAnEntryPointIsRefused) {
    BindCryptLibFrom(std::string(KELVOX_BINARY_DIR) + "/testlibs/incomplete");
    EXPECT_TRUE(CRYPTLOADERROR);
    EXPECT_FALSE(ISCRYPTLOADED);
    EXPECT_EQ(CRYPTHANDLE, nullptr);
    // A later folder with the whole library binds again.
    BindCryptLibFrom(BuiltLibFolder());
    EXPECT_FALSE(CRYPTLOADERROR);
    EXPECT_TRUE(ISCRYPTLOADED);
    CRYPTLIBUNLOAD();
}

// NIST SP 800-38A, appendix F: the first two blocks of each example.
TEST_F(CryptLibBound, AesMatchesTheNistExamplesAcrossSplitCalls) {
    const std::string plain = Unhex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    const std::string iv = Unhex("000102030405060708090a0b0c0d0e0f");
    struct {
        // split is where the first of two encrypt calls stops. ECB and CBC need whole blocks,
        // hence 16; CFB stops after 5 bytes, so the second call must go on inside the same block
        // of key stream.
        int mode; const char* key; std::string iv; const char* cipher; int split;
    } cases[] = {
        {CRYPT_MODE_ECB, "2b7e151628aed2a6abf7158809cf4f3c", "",
         "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf", 16},
        {CRYPT_MODE_CBC, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", iv,
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d", 16},
        {CRYPT_MODE_CFB, "2b7e151628aed2a6abf7158809cf4f3c", iv,
         "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b", 5},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.mode);
        int enc = NewAes(c.mode, Unhex(c.key), c.iv);
        std::string data = plain;
        ASSERT_EQ(CRYPTLIB.cryptEncrypt(enc, data.data(), c.split), CRYPT_OK);
        ASSERT_EQ(CRYPTLIB.cryptEncrypt(enc, data.data() + c.split, static_cast<int>(data.size()) - c.split), CRYPT_OK);
        EXPECT_EQ(Hex(data), c.cipher);
        // The first context has moved its chaining state on, so decryption starts from a new one
        // with the original IV.
        int dec = NewAes(c.mode, Unhex(c.key), c.iv);
        ASSERT_EQ(CRYPTLIB.cryptDecrypt(dec, data.data(), static_cast<int>(data.size())), CRYPT_OK);
        EXPECT_EQ(data, plain);
        CRYPTLIB.cryptDestroyContext(enc);
        CRYPTLIB.cryptDestroyContext(dec);
    }
}

TEST_F(CryptLibBound, AesWithoutAnIvMakesOneTheReceiverCanUse) {
    const std::string key(32, '\x5a');
    const std::string plain = "forty-eight bytes of netmail text, three blocks.";
    ASSERT_EQ(plain.size(), 48u);
    int enc = NewAes(CRYPT_MODE_CBC, key, "");
    std::string data = plain;
    ASSERT_EQ(CRYPTLIB.cryptEncrypt(enc, data.data(), 48), CRYPT_OK);
    EXPECT_NE(data, plain);
    std::string iv(16, '\0');
    int ivLen = 0;
    // A null buffer asks only for the length; the second call then fills a buffer of that size.
    ASSERT_EQ(CRYPTLIB.cryptGetAttributeString(enc, CRYPT_CTXINFO_IV, nullptr, &ivLen), CRYPT_OK);
    ASSERT_EQ(ivLen, 16);
    ASSERT_EQ(CRYPTLIB.cryptGetAttributeString(enc, CRYPT_CTXINFO_IV, iv.data(), &ivLen), CRYPT_OK);
    int dec = NewAes(CRYPT_MODE_CBC, key, iv);
    ASSERT_EQ(CRYPTLIB.cryptDecrypt(dec, data.data(), 48), CRYPT_OK);
    EXPECT_EQ(data, plain);
    CRYPTLIB.cryptDestroyContext(enc);
    CRYPTLIB.cryptDestroyContext(dec);
}

TEST_F(CryptLibBound, AesGeneratesAKeyOfTheSizeAsked) {
    int ctx = 0;
    ASSERT_EQ(CRYPTLIB.cryptCreateContext(&ctx, CRYPT_UNUSED, CRYPT_ALGO_AES), CRYPT_OK);
    // 24 bytes select AES-192. The size is set before the key is made, and a context that has a
    // key refuses to generate another.
    ASSERT_EQ(CRYPTLIB.cryptSetAttribute(ctx, CRYPT_CTXINFO_KEYSIZE, 24), CRYPT_OK);
    ASSERT_EQ(CRYPTLIB.cryptGenerateKey(ctx), CRYPT_OK);
    int size = 0;
    CRYPTLIB.cryptGetAttribute(ctx, CRYPT_CTXINFO_KEYSIZE, &size);
    EXPECT_EQ(size, 24);
    EXPECT_EQ(CRYPTLIB.cryptGenerateKey(ctx), CRYPT_ERROR_INITED);
    CRYPTLIB.cryptDestroyContext(ctx);
}

TEST_F(CryptLibBound, AesRefusesBadSizesAndMissingState) {
    int ctx = 0;
    ASSERT_EQ(CRYPTLIB.cryptCreateContext(&ctx, CRYPT_UNUSED, CRYPT_ALGO_AES), CRYPT_OK);
    char buf[32] = {};
    EXPECT_EQ(CRYPTLIB.cryptEncrypt(ctx, buf, 16), CRYPT_ERROR_NOTINITED) << "no key yet";
    // 20 is not an AES key length (16, 24 or 32). The refusal leaves the context usable, as the
    // next call sets a good key.
    EXPECT_EQ(CRYPTLIB.cryptSetAttributeString(ctx, CRYPT_CTXINFO_KEY, buf, 20), CRYPT_ERROR_PARAM4);
    ASSERT_EQ(CRYPTLIB.cryptSetAttributeString(ctx, CRYPT_CTXINFO_KEY, buf, 16), CRYPT_OK);
    EXPECT_EQ(CRYPTLIB.cryptEncrypt(ctx, buf, 15), CRYPT_ERROR_PARAM3) << "CBC takes whole blocks";
    EXPECT_EQ(CRYPTLIB.cryptDecrypt(ctx, buf, 16), CRYPT_ERROR_NOTINITED) << "decrypting needs the sender's IV";
    EXPECT_NE(GETCRYPTERROR(ctx), "");
    CRYPTLIB.cryptDestroyContext(ctx);
    int other = 0;
    EXPECT_EQ(CRYPTLIB.cryptCreateContext(&other, CRYPT_UNUSED, 99), CRYPT_ERROR_NOTAVAIL);
    EXPECT_EQ(CRYPTLIB.cryptEncrypt(ctx, buf, 16), CRYPT_ERROR_PARAM1) << "destroyed handle";
}

TEST_F(CryptLibBound, SessionsCheckWhatTheyAreGivenBeforeTheHandShake) {
    int s = 0;
    EXPECT_EQ(CRYPTLIB.cryptCreateSession(&s, CRYPT_UNUSED, CRYPT_SESSION_SSH_SERVER), CRYPT_ERROR_PARAM3);
    ASSERT_EQ(CRYPTLIB.cryptCreateSession(&s, CRYPT_UNUSED, CRYPT_SESSION_TLS), CRYPT_OK);
    EXPECT_NE(s, 0);
    EXPECT_EQ(CRYPTLIB.cryptSetAttribute(s, CRYPT_SESSINFO_NETWORKSOCKET, 987654), CRYPT_ERROR_PARAM3);
    EXPECT_EQ(CRYPTLIB.cryptSetAttribute(s, CRYPT_SESSINFO_ACTIVE, 1), CRYPT_ERROR_NOTINITED);
    EXPECT_EQ(GETCRYPTERROR(s), "No network socket set");
    char buf[8];
    // Starts non-zero to show that the failed call resets the count.
    int got = 5;
    EXPECT_EQ(CRYPTLIB.cryptPopData(s, buf, sizeof buf, &got), CRYPT_ERROR_NOTINITED);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(CRYPTLIB.cryptDestroySession(s), CRYPT_OK);
    EXPECT_EQ(CRYPTLIB.cryptDestroySession(s), CRYPT_ERROR_PARAM1);
}
