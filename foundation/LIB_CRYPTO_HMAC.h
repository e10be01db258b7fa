#pragma once
// HMAC (RFC 2104) over any registered hash descriptor.

#include <cstddef>
#include <cstdint>

#include "foundation/LIB_CRYPTO_HASH.h"

constexpr std::size_t MAXHASHBLOCK = 128;

struct THMAC_CONTEXT {
    THASHCONTEXT HashCtx;
    uint8_t HMacBuf[MAXHASHBLOCK];  // key block, combined with the inner pad
    PHASHDESC PHashDesc;
};

void HMAC_INIT(THMAC_CONTEXT& ctx, PHASHDESC desc, const void* key, std::size_t keylen);
void HMAC_UPDATEXL(THMAC_CONTEXT& ctx, const void* data, std::size_t len);
void HMAC_FINAL(THMAC_CONTEXT& ctx, THASHDIGEST& mac);
