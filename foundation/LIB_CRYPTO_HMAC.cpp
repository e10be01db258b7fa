/*
 * Computes a keyed MAC in two hash passes; the context carries the hash state and the padded key
 * block between calls. HMAC_INIT comes first, then the updates, then HMAC_FINAL. Without a usable
 * descriptor the context stays zeroed, and the later calls return without writing a MAC.
 */
#include "foundation/LIB_CRYPTO_HMAC.h"

#include <cstring>

void HMAC_INIT(THMAC_CONTEXT& ctx, PHASHDESC desc, const void* key, std::size_t keylen) {
    std::memset(&ctx, 0, sizeof(ctx));
    if (desc == nullptr || desc->HBlockLen == 0 || desc->HBlockLen > MAXHASHBLOCK) return;
    ctx.PHashDesc = desc;
    const std::size_t block = desc->HBlockLen;
    // A key of exactly one block is used as it is; with SHA-512 a 129-byte key is replaced by its
    // 64-byte digest. The rest of the block keeps the zeros from the memset, which is the padding
    // HMAC requires.
    if (keylen > block) {
        THASHDIGEST d;
        HASHFULLXL(desc, d, key, keylen);
        std::memcpy(ctx.HMacBuf, d.data(), desc->HDigestLen);
    } else if (keylen > 0) {
        std::memcpy(ctx.HMacBuf, key, keylen);
    }
    for (std::size_t i = 0; i < block; ++i) ctx.HMacBuf[i] ^= 0x36;
    desc->HInit(ctx.HashCtx);
    desc->HUpdateXL(ctx.HashCtx, ctx.HMacBuf, block);
}

void HMAC_UPDATEXL(THMAC_CONTEXT& ctx, const void* data, std::size_t len) {
    if (ctx.PHashDesc == nullptr) return;
    ctx.PHashDesc->HUpdateXL(ctx.HashCtx, data, len);
}

void HMAC_FINAL(THMAC_CONTEXT& ctx, THASHDIGEST& mac) {
    PHASHDESC desc = ctx.PHashDesc;
    if (desc == nullptr) return;
    THASHDIGEST inner;
    desc->HFinal(ctx.HashCtx, inner);
    // 0x36 ^ 0x6A == 0x5C: the inner-pad block becomes the outer-pad block.
    for (std::size_t i = 0; i < desc->HBlockLen; ++i) ctx.HMacBuf[i] ^= 0x6A;
    desc->HInit(ctx.HashCtx);
    desc->HUpdateXL(ctx.HashCtx, ctx.HMacBuf, desc->HBlockLen);
    desc->HUpdateXL(ctx.HashCtx, inner.data(), desc->HDigestLen);
    desc->HFinal(ctx.HashCtx, mac);
}
