/*
 * Maps CP437 characters to UTF-8 by table lookup, and code points back by searching the same
 * table.
 */
#include "foundation/m_Charset.h"

namespace {
struct Utf8Seq {
    uint8_t Len;
    char Bytes[4];
};
// The table is data generated once from glibc's iconv (scripts/gen-cp437-table).
constexpr Utf8Seq kCp437[256] = {
#include "foundation/m_Charset_CP437.inc"
};
}  // namespace

std::string_view CP437_TO_UTF8_VIEW(uint8_t ch) {
    const Utf8Seq& s = kCp437[ch];
    // The view points into the constant table, so it stays valid for the whole run.
    return std::string_view(s.Bytes, s.Len);
}

std::string CP437_TO_UTF8(uint8_t ch) { return std::string(CP437_TO_UTF8_VIEW(ch)); }

uint8_t UNICODE_TO_CP437(uint32_t CodePoint) {
    if (CodePoint < 128) return static_cast<uint8_t>(CodePoint);
    for (int ch = 128; ch < 256; ++ch) {
        const Utf8Seq& s = kCp437[ch];
        // Stays 0, which cannot match here, unless a sequence of 2 or 3 bytes is decoded. E2 96 88
        // gives 0x2000 + 0x580 + 0x08 = 0x2588.
        uint32_t cp = 0;
        const auto b0 = static_cast<uint8_t>(s.Bytes[0]);
        if (s.Len == 2)
            cp = (b0 & 0x1Fu) << 6 | (static_cast<uint8_t>(s.Bytes[1]) & 0x3Fu);
        else if (s.Len == 3)
            cp = (b0 & 0x0Fu) << 12 | (static_cast<uint8_t>(s.Bytes[1]) & 0x3Fu) << 6 |
                 (static_cast<uint8_t>(s.Bytes[2]) & 0x3Fu);
        if (cp == CodePoint) return static_cast<uint8_t>(ch);
    }
    return '?';
}
