// A nodelist comes from the network: any text must be searched to its end,
// by an address mask or by a word, with every field of an entry within its
// length and the search never reading past the file.
// fuzz-links: menus

#include "menus/BBS_NodeList.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

namespace {

const std::string& ListFile() {
    static const std::string Name = [] {
        const char* Tmp = std::getenv("TMPDIR");
        return std::string(Tmp && *Tmp ? Tmp : "/tmp") + "/fuzz_nodelist-" + std::to_string(::getpid()) + ".txt";
    }();
    return Name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1 || Size > 262144) return 0;
    // The first line is the mask (as a caller types it), the rest the list.
    const uint8_t* nl = static_cast<const uint8_t*>(std::memchr(Data, '\n', std::min<size_t>(Size, 40)));
    const size_t maskLen = nl ? size_t(nl - Data) : 0;
    const std::string mask(reinterpret_cast<const char*>(Data), maskLen);
    const size_t from = nl ? maskLen + 1 : 0;
    FILE* F = std::fopen(ListFile().c_str(), "wb");
    if (F == nullptr) return 0;
    std::fwrite(Data + from, 1, Size - from, F);
    std::fclose(F);
    for (const std::string& m : {mask, std::string("?:?/?"), std::string("2:250/1.5")}) {
        TNodeListSearch s;
        if (!s.RESETSEARCH(ListFile(), m)) continue;
        RECNODESEARCH e{};
        size_t found = 0;
        while (s.FINDNEXT(e)) {
            // One entry per line at most.
            if (++found > Size) std::abort();
            // The length bytes as stored: what a record file would get.
            if (e.Sysop.Len > 30 || e.Name.Len > 30 || e.Location.Len > 30 || e.Phone.Len > 20 ||
                e.Internet.Len > 40 || e.Keyword.Len > 8)
                std::abort();
        }
    }
    ::unlink(ListFile().c_str());
    return 0;
}
