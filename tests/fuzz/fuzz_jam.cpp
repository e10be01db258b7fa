// JAM bases come from tossers, news servers and other programs: any bytes in
// the header, index and text files must read without a crash or a hang,
// every field within its length, and the text of each message must end.
// The input is up to four parts, each led by a 16-bit length: the message
// headers, the index, the texts, and the base header's bytes over a sound
// one (none: the sound header as it is), which the open may refuse.
// fuzz-links: jam

#include "msgbase/BBS_MSGBASE_JAM.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/fuzz/fuzz_parts.h"

namespace {

using fuzzparts::Part;
using fuzzparts::Write;

char FolderName[64];

std::string Folder() {
    if (FolderName[0] == 0) {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::snprintf(FolderName, sizeof FolderName, "%s/fuzz_jam.XXXXXX", base);
        if (::mkdtemp(FolderName) == nullptr) std::abort();
        std::atexit([] { std::filesystem::remove_all(FolderName); });
    }
    return FolderName;
}

void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_jam: check at line %d failed\n", line);
        std::abort();
    }
}
#define Check(ok) CheckAt((ok), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string path = Folder() + "/base";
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
    Check(b != nullptr);
    b->SETMSGPATH(path);
    if (b->OPENMSGBASE() != 0) {
        // Only a base header of the input may be refused.
        Check(!given.empty());
        b->DONE();
        return 0;
    }
    int messages = 0;
    for (b->SEEKFIRST(1); b->SEEKFOUND() && messages < 200; b->SEEKNEXT(), ++messages) {
        b->MSGSTARTUP();
        Check(b->GETFROM().size() <= 65 && b->GETTO().size() <= 65 && b->GETSUBJ().size() <= 100);
        b->MSGTXTSTARTUP();
        // Prefix and text together are at most 2001 + the text file's size
        // characters; every wrapped line takes at least one.
        const size_t most = 2001 + texts.size() + 1;
        size_t lines = 0;
        while (!b->EOM()) {
            Check(++lines <= most);
            Check(b->GETSTRING(79).size() <= 80);
        }
    }
    int64_t total, fresh, toUser;
    uint32_t last;
    b->GETSTATS(JAMSTRCRC("all"), 0, false, 1, total, fresh, toUser, last);
    // Every message counted has its index record.
    Check(fresh >= 0 && fresh <= int64_t(index.size() / 8));
    b->GETHIGHACTIVEMSGNUM();
    b->CLOSEMSGBASE();
    b->DONE();
    return 0;
}
