// A nodelist comes from the network: any text must be searched to its end,
// by an address mask or by a word, with every field of an entry within its
// length and the search never reading past the file.
// fuzz-links: menus

#include "menus/BBS_NodeList.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/fuzz/fuzz_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1 || Size > 262144) return 0;
    // The first line is the mask (as a caller types it), the rest the list.
    const uint8_t* nl = static_cast<const uint8_t*>(std::memchr(Data, '\n', std::min<size_t>(Size, 40)));
    const size_t maskLen = nl ? size_t(nl - Data) : 0;
    const std::string mask(reinterpret_cast<const char*>(Data), maskLen);
    const size_t from = nl ? maskLen + 1 : 0;
    static const std::string List = std::string(fuzzparts::ScratchFolder("fuzz_nodelist")) + "/nodelist.txt";
    fuzzparts::Write(List, std::string(reinterpret_cast<const char*>(Data + from), Size - from));
    for (const std::string& m : {mask, std::string("?:?/?"), std::string("2:250/1.5")}) {
        TNodeListSearch s;
        if (!s.RESETSEARCH(List, m)) continue;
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
    return 0;
}
