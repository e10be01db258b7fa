#include "foundation/LIB_CRYPTO_HASH.h"

#include "foundation/LIB_CRYPTO_SHA512.h"

namespace {

// Constant-initialised, so it is empty before any constructor runs.
PHASHDESC g_Registry[MAXHASHALG + 1] = {};

// The built-in hashes are registered on first look-up rather than by static
// constructors, which a static library drops when nothing else references
// their object file.
void registerBuiltins() {
    static const bool done = [] {
        SHA512REGISTER();
        return true;
    }();
    (void)done;
}

}  // namespace

void REGISTERHASH(THASHALGORITHM id, PHASHDESC desc) {
    if (id > MAXHASHALG || desc == nullptr) return;
    if (desc->HSig != HASHSIG || desc->HDSize != HASHDESCSIZE || desc->HDVersion != HASHVERSION ||
        desc->HAlgNum != id)
        return;
    g_Registry[id] = desc;
}

PHASHDESC FINDHASH_BY_ID(THASHALGORITHM id) {
    registerBuiltins();
    if (id > MAXHASHALG) return nullptr;
    PHASHDESC desc = g_Registry[id];
    if (desc == nullptr || desc->HSig != HASHSIG || desc->HAlgNum != id) return nullptr;
    return desc;
}

void HASHFULLXL(PHASHDESC desc, THASHDIGEST& digest, const void* data, std::size_t len) {
    if (desc == nullptr) return;
    THASHCONTEXT ctx;
    desc->HInit(ctx);
    desc->HUpdateXL(ctx, data, len);
    desc->HFinal(ctx, digest);
}
