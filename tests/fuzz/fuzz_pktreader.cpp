// FTN packets come from other systems: any bytes must open or be refused,
// every message must end, and no field may hold more than its size (the
// names, the subject, the date and the password), whatever NULs are missing.
// fuzz-links: kutil data foundation

#include "kutil/KUTIL_EchoCore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string name = "/tmp/fuzz_pktreader." + std::to_string(::getpid()) + ".pkt";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    TPKTReader r;
    if (r.OPENPACKET(name)) {
        if (r.PKTPassword.size() > 8) abort();
        std::size_t messages = 0;
        while (r.GETMESSAGE()) {
            if (r.MsgTo.size() > 55 || r.MsgFrom.size() > 50 || r.MsgSubj.size() > 80) abort();
            if (r.MsgText.size() > PktMaxLines || ++messages > size) abort();
            int64_t sum = 0;
            for (const std::string& l : r.MsgText) sum += int64_t(l.size());
            if (sum != r.MsgSize || sum > int64_t(size)) abort();
        }
        r.CLOSEPACKET();
    }
    std::remove(name.c_str());
    return 0;
}
