#pragma once
// Code page 437 to UTF-8, for callers whose terminal wants UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

// The UTF-8 bytes (1 to 3) of one CP437 character. Bytes 0-127 come back
// unchanged; 128-255 become the IBM PC glyphs (176 is U+2591, 219 U+2588).
std::string_view CP437_TO_UTF8_VIEW(uint8_t ch);
std::string CP437_TO_UTF8(uint8_t ch);

// The CP437 character of a Unicode code point; '?' for one that CP437 lacks.
// Code points below 128 are themselves.
uint8_t UNICODE_TO_CP437(uint32_t CodePoint);
