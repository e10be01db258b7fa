// AES contexts over OpenSSL's EVP interface: a key of 16, 24 or 32 bytes,
// ECB, CBC (the default) or CFB mode, encrypting and decrypting in place.
// Successive calls continue one stream: CBC chains and CFB carries on from
// where the last call stopped, as if all the data had come in one call.

#include "platform/cryptlib/cl_internal.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <string>

namespace kcl {
namespace {

constexpr int BlockSize = 16;

// Setters only record mode, key and IV and drop the running cipher through restart(); the next
// crypt() sees Evp null and lets start() build a new one from those fields. So key, IV and mode
// may be set in separate calls before the first data, but a change made between two data calls
// ends the stream that was running.
class AesContext final : public Context {
public:
    ~AesContext() override {
        EVP_CIPHER_CTX_free(Evp);
        // A plain memset on memory about to be released may be optimised away, OPENSSL_cleanse is
        // not.
        OPENSSL_cleanse(Key, sizeof Key);
    }

    int setAttribute(int attribute, int value) override {
        switch (attribute) {
        case CRYPT_CTXINFO_MODE:
            if (value != CRYPT_MODE_ECB && value != CRYPT_MODE_CBC && value != CRYPT_MODE_CFB)
                return fail(CRYPT_ERROR_PARAM3, "Unknown mode");
            // Key and Iv stay as they are, so a switch from CBC to CFB needs neither loaded again.
            Mode = value;
            restart();
            return CRYPT_OK;
        // The size chosen here matters to generateKey() alone; a key loaded as bytes brings its
        // own length.
        case CRYPT_CTXINFO_KEYSIZE:
            if (!validKeySize(value)) return fail(CRYPT_ERROR_PARAM3, "AES keys are 16, 24 or 32 bytes");
            if (KeyLen) return fail(CRYPT_ERROR_INITED, "The key is already loaded");
            KeySize = value;
            return CRYPT_OK;
        default:
            return fail(CRYPT_ERROR_PARAM2, "Attribute not offered by a context");
        }
    }

    int getAttribute(int attribute, int* value) override {
        switch (attribute) {
        case CRYPT_CTXINFO_ALGO: *value = CRYPT_ALGO_AES; return CRYPT_OK;
        case CRYPT_CTXINFO_MODE: *value = Mode; return CRYPT_OK;
        case CRYPT_CTXINFO_KEYSIZE: *value = KeyLen ? KeyLen : KeySize; return CRYPT_OK;
        case CRYPT_CTXINFO_BLOCKSIZE: *value = BlockSize; return CRYPT_OK;
        case CRYPT_CTXINFO_IVSIZE: *value = Mode == CRYPT_MODE_ECB ? 0 : BlockSize; return CRYPT_OK;
        default: return fail(CRYPT_ERROR_PARAM2, "Attribute not offered by a context");
        }
    }

    // Unlike generateKey(), loading a key replaces one already present. The IV is kept.
    int setAttributeString(int attribute, const void* value, int length) override {
        switch (attribute) {
        case CRYPT_CTXINFO_KEY:
            if (!validKeySize(length)) return fail(CRYPT_ERROR_PARAM4, "AES keys are 16, 24 or 32 bytes");
            std::memcpy(Key, value, static_cast<size_t>(length));
            KeyLen = KeySize = length;
            restart();
            return CRYPT_OK;
        case CRYPT_CTXINFO_IV:
            // The mode in force now decides, so a caller leaving ECB must set the new mode before
            // the IV.
            if (Mode == CRYPT_MODE_ECB) return fail(CRYPT_ERROR_NOTAVAIL, "ECB mode has no IV");
            if (length != BlockSize) return fail(CRYPT_ERROR_PARAM4, "The IV is 16 bytes");
            std::memcpy(Iv, value, BlockSize);
            HaveIv = true;
            restart();
            return CRYPT_OK;
        default:
            return fail(CRYPT_ERROR_PARAM2, "Attribute not offered by a context");
        }
    }

    // Gives the IV the stream starts from, not the chaining state, which OpenSSL keeps in its own
    // context. After an encryption without a set IV this is where the caller gets the random one
    // that decryption will need. A null value asks for the length only.
    int getAttributeString(int attribute, void* value, int* length) override {
        if (attribute != CRYPT_CTXINFO_IV) return fail(CRYPT_ERROR_PARAM2, "Attribute cannot be read");
        if (!HaveIv) return fail(CRYPT_ERROR_NOTFOUND, "No IV yet");
        *length = BlockSize;
        if (value) std::memcpy(value, Iv, BlockSize);
        return CRYPT_OK;
    }

    int generateKey() override {
        if (KeyLen) return fail(CRYPT_ERROR_INITED, "The key is already loaded");
        if (RAND_bytes(Key, KeySize) != 1) return fail(CRYPT_ERROR_RANDOM, "No random data");
        // Set only once the random bytes are there, so a failed call leaves the context without a
        // key.
        KeyLen = KeySize;
        restart();
        return CRYPT_OK;
    }

    int crypt(bool encrypt, void* data, int length) override {
        if (!KeyLen) return fail(CRYPT_ERROR_NOTINITED, "No key loaded");
        if (length < 0) return fail(CRYPT_ERROR_PARAM3, "Negative length");
        if (Mode != CRYPT_MODE_CFB && length % BlockSize != 0)
            return fail(CRYPT_ERROR_PARAM3, "ECB and CBC data must be whole 16-byte blocks");
        // A change of direction also starts afresh from Iv: encrypting 32 bytes and then
        // decrypting them with the same context works without setting the IV again.
        if (!Evp || Encrypting != encrypt) {
            int rc = start(encrypt);
            if (rc != CRYPT_OK) return rc;
        }
        // Placed after start(), so an encryption of zero bytes still creates a missing IV that can
        // then be read.
        if (length == 0) return CRYPT_OK;
        auto* p = static_cast<unsigned char*>(data);
        int out = 0;
        // Input and output are the same buffer. With padding off, 48 bytes in give exactly 48 out,
        // so another count means the result is not usable.
        if (EVP_CipherUpdate(Evp, p, &out, p, length) != 1 || out != length)
            return fail(CRYPT_ERROR_FAILED, "Cipher failed");
        return CRYPT_OK;
    }

private:
    int Mode = CRYPT_MODE_CBC;
    int KeySize = 16;
    // Zero means no key is loaded; otherwise it equals KeySize and tells how much of Key is in
    // use.
    int KeyLen = 0;
    unsigned char Key[32] = {};
    unsigned char Iv[BlockSize] = {};
    bool HaveIv = false;
    EVP_CIPHER_CTX* Evp = nullptr;
    bool Encrypting = false;

    static bool validKeySize(int n) { return n == 16 || n == 24 || n == 32; }

    // A new key, IV or mode starts the stream again.
    void restart() {
        EVP_CIPHER_CTX_free(Evp);
        Evp = nullptr;
    }

    // Builds the cipher for one direction from the stored fields. On failure Evp is null again, so
    // the next crypt() retries from the beginning.
    int start(bool encrypt) {
        restart();
        if (Mode != CRYPT_MODE_ECB && !HaveIv) {
            // Encryption may invent an IV because the caller can read it back; for decryption a
            // random one could never match the data.
            if (!encrypt) return fail(CRYPT_ERROR_NOTINITED, "No IV set for decryption");
            if (RAND_bytes(Iv, BlockSize) != 1) return fail(CRYPT_ERROR_RANDOM, "No random data");
            HaveIv = true;
        }
        // A 32-byte key in CBC mode gives 32 * 8 = 256 and so "aes-256-cbc".
        std::string name = "aes-" + std::to_string(KeyLen * 8) + "-" +
                           (Mode == CRYPT_MODE_ECB ? "ecb" : Mode == CRYPT_MODE_CBC ? "cbc" : "cfb");
        const EVP_CIPHER* cipher = EVP_get_cipherbyname(name.c_str());
        if (!cipher) return fail(CRYPT_ERROR_NOTAVAIL, "Cipher " + name + " not available");
        Evp = EVP_CIPHER_CTX_new();
        if (!Evp) return fail(CRYPT_ERROR_MEMORY, "Out of memory");
        if (EVP_CipherInit_ex(Evp, cipher, nullptr, Key, Mode == CRYPT_MODE_ECB ? nullptr : Iv, encrypt ? 1 : 0) != 1) {
            restart();
            return fail(CRYPT_ERROR_FAILED, "Cipher set-up failed");
        }
        // With padding on, decryption would hold back the last block until a final call, and
        // crypt() makes none.
        EVP_CIPHER_CTX_set_padding(Evp, 0);
        Encrypting = encrypt;
        return CRYPT_OK;
    }
};

} // namespace

std::unique_ptr<Context> newAesContext() { return std::make_unique<AesContext>(); }

} // namespace kcl
