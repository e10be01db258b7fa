#pragma once
// Base64 (RFC 4648), MD5 (RFC 1321), HMAC-MD5 (RFC 2104) and the hex form of
// a digest. Digests are returned as strings holding the raw digest bytes.

#include <cstdint>
#include <string>

struct TMDCTX {
    uint32_t State[4];
    uint64_t Count;  // message bits so far
    uint8_t Buffer[64];
};

// Block function of the MD family: one 64-byte block into the state.
using TMDTRANSFORM = void (*)(uint32_t (&state)[4], const uint8_t* block);

void MD5TRANSFORM(uint32_t (&state)[4], const uint8_t* block);

std::string B64ENCODE(const std::string& s);
// Stops at the first character outside the alphabet ("=", line breaks ...).
std::string B64DECODE(const std::string& s);

void MDINIT(TMDCTX& ctx);
void MDUPDATE(TMDCTX& ctx, const std::string& s, TMDTRANSFORM transform);
std::string MDFINAL(TMDCTX& ctx, TMDTRANSFORM transform);

std::string MD5(const std::string& s);
std::string HMAC_MD5(const std::string& message, const std::string& key);
// The first 16 bytes of a digest as lower-case hexadecimal.
std::string DIGEST2STRING(const std::string& digest);
