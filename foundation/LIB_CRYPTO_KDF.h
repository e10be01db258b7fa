#pragma once
// PBKDF2 (RFC 8018) with HMAC over a registered hash.

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/LIB_CRYPTO_HASH.h"

// Result codes of PBKDF2 and PBKDF2S.
constexpr int KDF_OK = 0;
constexpr int KDF_NODESC = 1;
constexpr int KDF_BADDESC = 2;
constexpr int KDF_NILPTR = 4;

int PBKDF2(PHASHDESC desc, const void* password, std::size_t pwlen, const void* salt, std::size_t saltlen,
           uint32_t iterations, void* key, std::size_t keylen);
// The password is the bytes of a text.
int PBKDF2S(PHASHDESC desc, const std::string& password, const void* salt, std::size_t saltlen,
            uint32_t iterations, void* key, std::size_t keylen);
