// INI text from theme folders and sysops: any text must read without a
// crash, and a value written under a plain key must read back as written
// while the other keys of the category keep their values.
// fuzz-links: foundation

#include "foundation/Lib_IniFile.h"
#include "foundation/m_Strings.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A plain name (letters and digits) made from a few input bytes.
std::string Name(const std::string& in, std::size_t at, std::size_t len) {
    std::string out;
    for (std::size_t i = at; i < in.size() && out.size() < len; ++i) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        out += static_cast<char>((c % 3 == 0 ? 'A' : 'a') + c % 5);  // small alphabet: clashes
    }
    return out.empty() ? "k" : out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    TIniFile ini("/nonexistent/kelvox-fuzz.ini");
    std::string line;
    for (char c : in) {
        if (c == '\n') {
            ini.Lines.ADD(line);
            line.clear();
        } else {
            line += c;
        }
    }
    ini.Lines.ADD(line);

    const std::string cat = Name(in, 0, 3);
    const std::string key = Name(in, 3, 4);
    const std::string other = Name(in, 7, 5);
    std::string value = "v" + Name(in, 12, 40) + "v";

    (void)ini.READSTRING(cat, key, "");
    (void)ini.READINTRANGE(cat, key, 0, -5, 5);
    (void)ini.READBOOLEAN(cat, other, false);
    const std::string otherBefore = ini.READSTRING(cat, other, "\x01missing");

    ini.WRITEVALUE(cat, key, value);
    if (ini.READSTRING(cat, key, "\x01missing") != value)
        std::abort();
    const bool sameKey = STRUPPER(key) == STRUPPER(other);
    if (!sameKey && ini.READSTRING(cat, other, "\x01missing") != otherBefore)
        std::abort();
    return 0;
}
