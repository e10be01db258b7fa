// kutil.ini is the sysop's text: any bytes must read without a crash, every
// lookup must end, a number read within a range stays in it, and the
// sequential mode (a key given several times in a section) must come to the
// end of its section. The section and key names come from the input too, so
// prefix matches and headers in odd places are met.
// fuzz-links: kutil

#include "kutil/m_IniReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fuzz/fuzz_parts.h"

namespace {

// A short name from the input: up to 6 bytes after the position.
std::string Name(const uint8_t* Data, size_t Size, size_t At) {
    std::string out;
    for (size_t i = At; i < Size && out.size() < 6; ++i) {
        const char c = static_cast<char>(Data[i]);
        if (c == '\n' || c == '\r' || c == '=' || c == '[' || c == ']') break;
        out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 2 || Size > 65536) return 0;
    static const std::string Ini = std::string(fuzzparts::ScratchFolder("fuzz_kutil_ini")) + "/kutil.ini";
    fuzzparts::Write(Ini, std::string(reinterpret_cast<const char*>(Data), Size));
    // The names start at places the first two bytes choose.
    const std::string section = Name(Data, Size, Data[0] % Size);
    const std::string key = Name(Data, Size, Data[1] % Size);
    TIniReader ini(Ini);
    if (!ini.Opened) std::abort();
    ini.READSTRING(section, key, "default");
    const int64_t v = ini.READINTRANGE(section, key, 5, 1, 10);
    if (v < 1 || v > 10) std::abort();
    ini.READINTEGER(section, key, 0);
    ini.READBOOLEAN(section, key, false);
    ini.SETSEQUENTIAL(true);
    // Each sequential read moves on by at least a line.
    size_t reads = 0;
    while (ini.READSTRING(section, key, "\x01end") != "\x01end")
        if (++reads > Size + 1) std::abort();
    return 0;
}
