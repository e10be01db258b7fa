// Base64 text arrives from SMTP servers (the CRAM-MD5 challenge) and from
// scripts: decoding any text must stay in bounds, and every byte string must
// come back from its own encoding.
// fuzz-links: foundation

#include "foundation/M_CRYPT.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    std::string enc = B64ENCODE(in);
    if (enc.size() != (size + 2) / 3 * 4) abort();
    if (B64DECODE(enc) != in) abort();
    std::string dec = B64DECODE(in);
    if (dec.size() > size * 3 / 4) abort();
    // Decoding stops at the first foreign character, so it equals the
    // decoding of the text up to there.
    size_t stop = in.find_first_not_of(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    if (stop != std::string::npos && B64DECODE(in.substr(0, stop)) != dec) abort();
    (void)DIGEST2STRING(HMAC_MD5(in, dec));
    return 0;
}
