/*
 * Derives a key of the requested length from a password and salt by chaining HMACs, one
 * digest-sized block at a time. PBKDF2 checks its arguments before it writes to the caller's
 * buffer, and PBKDF2S passes it the bytes of a string.
 */
#include "foundation/LIB_CRYPTO_KDF.h"

#include <cstring>

#include "foundation/LIB_CRYPTO_HMAC.h"

namespace {

// Adds one to a big-endian counter.
void INCMSB(uint8_t (&ctr)[4]) {
    // The carry moves on only while a byte wraps to 0: 00 00 00 FF becomes 00 00 01 00.
    for (int i = 3; i >= 0; --i)
        if (++ctr[i] != 0) break;
}

}  // namespace

int PBKDF2(PHASHDESC desc, const void* password, std::size_t pwlen, const void* salt, std::size_t saltlen,
           uint32_t iterations, void* key, std::size_t keylen) {
    if (desc == nullptr) return KDF_NODESC;
    const std::size_t hlen = desc->HDigestLen;
    if (hlen == 0) return KDF_BADDESC;
    if ((password == nullptr && pwlen != 0) || (salt == nullptr && saltlen != 0)) return KDF_NILPTR;
    if (keylen == 0) return KDF_OK;
    if (key == nullptr) return KDF_NILPTR;

    auto* out = static_cast<uint8_t*>(key);
    // Rounds up without a sum that could overflow; keylen is at least 1 here. 100 bytes from a
    // 64-byte digest give 99 / 64 + 1 = 2 blocks.
    const std::size_t blocks = (keylen - 1) / hlen + 1;
    uint8_t ctr[4] = {0, 0, 0, 0};
    std::size_t written = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        // Incremented before use, because block numbers start at 1.
        INCMSB(ctr);
        THMAC_CONTEXT ctx;
        THASHDIGEST u, t;
        HMAC_INIT(ctx, desc, password, pwlen);
        HMAC_UPDATEXL(ctx, salt, saltlen);
        HMAC_UPDATEXL(ctx, ctr, sizeof(ctr));
        HMAC_FINAL(ctx, u);
        t = u;
        // Starts at 1 because the salted HMAC above was the first iteration.
        for (uint32_t j = 1; j < iterations; ++j) {
            HMAC_INIT(ctx, desc, password, pwlen);
            HMAC_UPDATEXL(ctx, u.data(), hlen);
            HMAC_FINAL(ctx, u);
            for (std::size_t k = 0; k < hlen; ++k) t[k] ^= u[k];
        }
        // The last block may be cut short: for 100 bytes, 64 and then 36 are copied.
        std::size_t n = keylen - written < hlen ? keylen - written : hlen;
        std::memcpy(out + written, t.data(), n);
        written += n;
    }
    return KDF_OK;
}

int PBKDF2S(PHASHDESC desc, const std::string& password, const void* salt, std::size_t saltlen,
            uint32_t iterations, void* key, std::size_t keylen) {
    return PBKDF2(desc, password.data(), password.size(), salt, saltlen, iterations, key, keylen);
}
