// kutil.ini is the sysop's text: any bytes must read without a crash, every
// lookup must end, a number read within a range stays in it, and the
// sequential mode (a key given several times in a section) must come to the
// end of its section. The section and key names come from the input too, so
// prefix matches and headers in odd places are met.
// fuzz-links: kutil

#include "kutil/m_IniReader.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string& IniFile() {
    static const std::string Name = [] {
        const char* Tmp = std::getenv("TMPDIR");
        return std::string(Tmp && *Tmp ? Tmp : "/tmp") + "/fuzz_kutil_ini-" + std::to_string(::getpid()) + ".ini";
    }();
    return Name;
}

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
    FILE* F = std::fopen(IniFile().c_str(), "wb");
    if (F == nullptr) return 0;
    std::fwrite(Data, 1, Size, F);
    std::fclose(F);
    // The names start at places the first two bytes choose.
    const std::string section = Name(Data, Size, Data[0] % Size);
    const std::string key = Name(Data, Size, Data[1] % Size);
    {
        TIniReader ini(IniFile());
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
    }
    ::unlink(IniFile().c_str());
    return 0;
}
