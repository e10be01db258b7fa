#pragma once
// A text as a JSON string for the test tools' output: quotes and
// backslashes escaped, bytes outside printable ASCII as \u00XX (so CP437
// bytes survive as their code).

#include <cstdio>
#include <string>

inline std::string Json(const std::string& S) {
    std::string o = "\"";
    for (unsigned char c : S) {
        if (c == '"' || c == '\\') {
            o += '\\';
            o += char(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            o += b;
        } else {
            o += char(c);
        }
    }
    return o + "\"";
}
