// A ZMODEM sender is whoever the caller runs: the receiver must take any
// bytes as headers and data subpackets without reading or writing outside
// its buffers, keep a received name inside the upload folder, and end. The
// first byte picks the part: a whole receive session (headers, ZFILE
// information, data written to the folder), or one subpacket decoded on
// its own with a 16- or 32-bit check.
// fuzz-links: filebase

#include "filebase/M_PROT_ZMODEM.h"
#include "tests/filebase/prot_fixture.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/fuzz/fuzz_parts.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const fs::path& folder = fuzzparts::ReceiveFolder("fuzz_zmodem");
    if (Size < 1 || Size > 65536) return 0;
    const uint8_t mode = Data[0] % 3;
    TMemSocket line;
    line.Input.assign(reinterpret_cast<const char*>(Data + 1), Size - 1);
    ZMODEMPROTOCOL z(&line, (Data[0] & 4) != 0);
    const std::string dest = (folder / "in").string() + "/";
    z.SETDESTINATIONDIRECTORY(dest);
    auto inside = [&] {
        if (!fuzzparts::NamedIn(z.PathName, dest)) std::abort();
    };
    if (mode == 0) {
        // Waits end at once: the line holds all there will ever be.
        z.HandshakeWait = 1;
        z.FinishWait = 1;
        z.PREPARERECEIVEPART();
        // Each step takes at least a byte or counts a timed-out wait, so a
        // few per input byte reach the end.
        for (std::size_t steps = 0; steps < 8 * Size + 256; ++steps) {
            if (z.PROTOCOLRECEIVEPART() == psFinished) break;
            inside();
        }
        z.FINISHWRITING();
        fuzzparts::OnlyIn(folder);
    } else {
        z.UseCRC32Now = mode == 2;
        z.BlockCheck = mode == 2 ? int32_t(0xFFFFFFFFu) : 0;
        while (!line.Input.empty() || line.InBufPos < line.InBufLen) {
            const std::size_t before = line.Input.size() + std::size_t(line.InBufLen - line.InBufPos);
            const bool whole = z.RECEIVEBLOCK();
            if (z.DataLength > z.DataBlock.size()) std::abort();
            if (whole) {
                z.EXTRACTFILEINFO();
                inside();
            }
            const std::size_t after = line.Input.size() + std::size_t(line.InBufLen - line.InBufPos);
            if (after >= before) break;
        }
        z.ZPCHECKFORHEADER();
    }
    return 0;
}
