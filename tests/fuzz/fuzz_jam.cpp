// JAM bases come from tossers, news servers and other programs: any bytes in
// the header, index and text files must read without a crash or a hang,
// every field within its length, and the text of each message must end.
// The input is up to four parts, each led by a 16-bit length: the message
// headers, the index, the texts, and the base header's bytes over a sound
// one (none: the sound header as it is), which the open may refuse.
// fuzz-links: jam

#include "msgbase/BBS_MSGBASE_JAM.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/fuzz/fuzz_parts.h"

using fuzzparts::Part;
using fuzzparts::Write;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const std::string path = std::string(fuzzparts::ScratchFolder("fuzz_jam")) + "/base";
    JAMBASETYPE h{};
    std::memcpy(h.Signature, "JAM", 4);
    h.PasswordCRC = 0xFFFFFFFFu;
    h.BaseMsgNum = 1;
    const std::string headers = Part(Data, Size);
    const std::string index = Part(Data, Size);
    const std::string texts = Part(Data, Size);
    std::string head(reinterpret_cast<const char*>(&h), sizeof(h));
    const std::string given = Part(Data, Size);
    head.replace(0, std::min(given.size(), head.size()), given.substr(0, head.size()));
    Write(path + ".jhr", head + headers);
    Write(path + ".jdx", index);
    Write(path + ".jdt", texts);

    TMSGBASEJAM* b = TMSGBASEJAM::INIT();
    FUZZ_CHECK(b != nullptr);
    b->SETMSGPATH(path);
    if (b->OPENMSGBASE() != 0) {
        // Only a base header of the input may be refused.
        FUZZ_CHECK(!given.empty());
        b->DONE();
        return 0;
    }
    int messages = 0;
    for (b->SEEKFIRST(1); b->SEEKFOUND() && messages < 200; b->SEEKNEXT(), ++messages) {
        b->MSGSTARTUP();
        FUZZ_CHECK(b->GETFROM().size() <= 65 && b->GETTO().size() <= 65 && b->GETSUBJ().size() <= 100);
        b->MSGTXTSTARTUP();
        // Prefix and text together are at most 2001 + the text file's size
        // characters; every wrapped line takes at least one.
        const size_t most = 2001 + texts.size() + 1;
        size_t lines = 0;
        while (!b->EOM()) {
            FUZZ_CHECK(++lines <= most);
            FUZZ_CHECK(b->GETSTRING(79).size() <= 80);
        }
    }
    int64_t total, fresh, toUser;
    uint32_t last;
    b->GETSTATS(JAMSTRCRC("all"), 0, false, 1, total, fresh, toUser, last);
    // Every message counted has its index record.
    FUZZ_CHECK(fresh >= 0 && fresh <= int64_t(index.size() / 8));
    b->GETHIGHACTIVEMSGNUM();
    b->CLOSEMSGBASE();
    b->DONE();
    return 0;
}
