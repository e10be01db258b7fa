// A reply packet's messages.dat is the caller's upload: its blocks are read
// the way the upload reads them (the producer block, then each reply's
// header and the blocks it counts), and any bytes must give headers and
// lines a post can take: the addressee at most 50 characters, no kludge
// mark at a line's start, no tear line, no line end within a line, and a
// walk that ends with the file.
// fuzz-links: msgbase

#include "msgbase/BBS_MsgBase_QWK.h"

#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string packet(reinterpret_cast<const char*>(Data), Size);
    std::size_t at = QwkBlockSize;  // block 0 names the system
    std::size_t replies = 0;
    while (at + QwkBlockSize <= packet.size()) {
        const TRepHeader h = QwkReadRepHeader(packet.substr(at, QwkBlockSize));
        at += QwkBlockSize;
        FUZZ_CHECK(h.To.size() <= 50 && h.Subject.size() <= 25 && h.Blocks >= 0 && h.Blocks <= QwkMaxMsgBlocks);
        std::string text;
        for (int64_t i = 1; i < h.Blocks && at < packet.size(); ++i, at += QwkBlockSize)
            text += packet.substr(at, QwkBlockSize);
        std::string to = h.To, subject = h.Subject;
        for (const std::string& line : QwkReplyLines(text, to, subject)) {
            FUZZ_CHECK(line.find(QwkLineEnd) == std::string::npos);
            FUZZ_CHECK(line.empty() || line[0] != '\x01');
            FUZZ_CHECK(line.compare(0, 4, "--- ") != 0);
        }
        FUZZ_CHECK(to.size() <= 50);
        FUZZ_CHECK(++replies <= packet.size() / QwkBlockSize);
    }
    return 0;
}
