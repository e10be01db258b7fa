// fuzz-links: script
// The bytes are a script file that runs the way the node runs one: from its
// file, through the size and header checks, without a session; the run is
// cut off after a bounded number of statements. Bytes that do not begin
// like a script file get the header put in front, so most inputs reach the
// interpreter.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/m_FileIO.h"
#include "script/KPL_Code.h"
#include "script/KPL_Execute.h"
#include "tests/fuzz/fuzz_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size > kpx::MaxFileSize) return 0;
    std::string File;
    if (Size < 4 || std::memcmp(Data, kpx::Header, 4) != 0) File.assign(kpx::Header, kpx::HeaderSize);
    File.append(reinterpret_cast<const char*>(Data), Size);
    static const std::string Script = std::string(fuzzparts::ScratchFolder("fuzz_kpl")) + "/script.kpx";
    fuzzparts::Write(Script, File);
    TInterpEngine E(nullptr);
    E.StatementLimit = 2000;
    E.EXECUTE(Script);
    return 0;
}
