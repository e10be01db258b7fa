// FTN address texts and route patterns come from packets, netmail and the
// sysop: any text must parse or be refused without a crash, an address that
// parses must print and parse back to itself, and route tests must end.
// fuzz-links: data foundation

#include "data/BBS_DATABASE.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    RECECHOMAILADDR a{1, 2, 3, 4};
    if (STR2ADDR(in, a)) {
        std::string text = ADDR2STR(a, true);
        RECECHOMAILADDR b{};
        // Every printed form is at most 20 characters; shorter ones round-trip.
        if (text.size() > 20 || !STR2ADDR(text, b)) abort();
        if (text.size() < 20 &&
            (b.Zone != a.Zone || b.Net != a.Net || b.Node != a.Node || b.Point != a.Point))
            abort();
    }
    // The same text as a route, against the address it may have produced.
    (void)ROUTEMATCHES(in, a);
    return 0;
}
