#pragma once
// SHA-512 (FIPS 180-4) over the hash context of LIB_CRYPTO_HASH.

#include <cstddef>
#include <cstdint>

#include "foundation/LIB_CRYPTO_HASH.h"

using TSHA512DIGEST = THASHDIGEST;  // all 64 bytes are digest

// The descriptor registered under _SHA512.
extern const THASHDESC SHA512_DESC;
void SHA512REGISTER();

void SHA512INIT(THASHCONTEXT& ctx);
void SHA512UPDATEXL(THASHCONTEXT& ctx, const void* data, std::size_t len);
// Finishes with a last partial byte of bitcount (1..7) message bits, taken
// from the top of lastbits; any other bitcount adds no bits. Wipes ctx.
void SHA512FINALBITSEX(THASHCONTEXT& ctx, TSHA512DIGEST& digest, uint8_t lastbits, int bitcount);
void SHA512FINALEX(THASHCONTEXT& ctx, TSHA512DIGEST& digest);
void SHA512FINAL(THASHCONTEXT& ctx, TSHA512DIGEST& digest);
void SHA512FULLXL(TSHA512DIGEST& digest, const void* data, std::size_t len);
void SHA512FULL(TSHA512DIGEST& digest, const void* data, uint16_t len);
