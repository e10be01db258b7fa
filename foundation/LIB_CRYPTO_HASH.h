#pragma once
// Hash descriptors and the registry of hash functions by algorithm number.
// Descriptors are what HMAC and PBKDF2 run over, so a new hash only has to
// register itself to be usable there.

#include <array>
#include <cstddef>
#include <cstdint>

using THASHALGORITHM = uint8_t;  // 0..18

constexpr int MAXHASHALG = 18;
constexpr THASHALGORITHM _SHA512 = 7;

constexpr uint16_t HASHSIG = 15738;
constexpr uint16_t HASHDESCSIZE = 100;
constexpr uint32_t HASHVERSION = 0x00020002;

// Working state of one hash computation; large enough for every hash.
struct TSHA512STATE {
    uint64_t Hash[8];
    uint64_t BitLo, BitHi;  // 128-bit count of message bits
    uint8_t Buffer[128];
    uint32_t Index;         // bytes held in Buffer
};

union THASHCONTEXT {
    TSHA512STATE SHA512;
    uint8_t Raw[448];
};
static_assert(sizeof(THASHCONTEXT) == 448);

// Large enough for any registered digest.
using THASHDIGEST = std::array<uint8_t, 64>;

using THASHINITPROC = void (*)(THASHCONTEXT& ctx);
using THASHFINALPROC = void (*)(THASHCONTEXT& ctx, THASHDIGEST& digest);
using THASHUPDATEPROC = void (*)(THASHCONTEXT& ctx, const void* data, std::size_t len);

struct THASHDESC {
    uint16_t HSig;        // HASHSIG
    uint16_t HDSize;      // HASHDESCSIZE
    uint32_t HDVersion;   // HASHVERSION
    uint16_t HBlockLen;   // bytes per compression block
    uint16_t HDigestLen;  // bytes of digest
    THASHINITPROC HInit;
    THASHFINALPROC HFinal;
    THASHUPDATEPROC HUpdateXL;
    THASHALGORITHM HAlgNum;
};
using PHASHDESC = const THASHDESC*;

// Stores desc in slot id when it is a valid descriptor for that id.
void REGISTERHASH(THASHALGORITHM id, PHASHDESC desc);
// The registered descriptor of id, or nullptr.
PHASHDESC FINDHASH_BY_ID(THASHALGORITHM id);
// Initialise, add and finish in one call.
void HASHFULLXL(PHASHDESC desc, THASHDIGEST& digest, const void* data, std::size_t len);
