// The XMODEM and YMODEM receivers read blocks from whatever the caller's
// program sends: any bytes must end the transfer without reading or writing
// outside a block, and a YMODEM block 0 must never name a file outside the
// upload folder. The first byte picks the receiver and its block size.
// fuzz-links: filebase

#include "filebase/M_PROT_XMODEM.h"
#include "filebase/M_PROT_YMODEM.h"
#include "tests/filebase/prot_fixture.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/fuzz/fuzz_parts.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const fs::path& folder = fuzzparts::ReceiveFolder("fuzz_xymodem");
    if (Size < 1 || Size > 65536) return 0;
    const bool ymodem = (Data[0] & 1) != 0;
    const bool oneK = (Data[0] & 2) != 0;
    const bool streaming = (Data[0] & 4) != 0;
    TMemSocket line;
    line.Input.assign(reinterpret_cast<const char*>(Data + 1), Size - 1);
    const std::string dest = (folder / "in").string() + "/";
    std::unique_ptr<ABSTRACTPROTOCOL> p;
    if (ymodem) {
        p = std::make_unique<YMODEMPROTOCOL>(&line, oneK, streaming);
        p->SETDESTINATIONDIRECTORY(dest);
    } else {
        p = std::make_unique<XMODEMPROTOCOL>(&line, oneK, streaming);
        p->SETRECEIVEFILENAME(dest + "upload");
    }
    // Waits end at once: the line holds all there will ever be.
    p->HandshakeWait = 1;
    p->PREPARERECEIVEPART();
    for (std::size_t steps = 0; steps < 8 * Size + 256; ++steps) {
        if (p->PROTOCOLRECEIVEPART() == psFinished) break;
        if (!fuzzparts::NamedIn(p->PathName, dest)) std::abort();
    }
    p->FINISHWRITING();
    fuzzparts::OnlyIn(folder);
    return 0;
}
