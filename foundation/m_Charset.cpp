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
    return std::string_view(s.Bytes, s.Len);
}

std::string CP437_TO_UTF8(uint8_t ch) { return std::string(CP437_TO_UTF8_VIEW(ch)); }
