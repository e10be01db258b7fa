// fuzz-links: script
// The bytes are a script file that runs the way the node runs one: from its
// file, through the size and header checks, without a session; the run is
// cut off after a bounded number of statements. Bytes that do not begin
// like a script file get the header put in front, so most inputs reach the
// interpreter.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/m_FileIO.h"
#include "script/KPL_Code.h"
#include "script/KPL_Execute.h"

namespace {

const std::string& ScriptFile() {
    static const std::string Name = [] {
        const char* Tmp = std::getenv("TMPDIR");
        return std::string(Tmp && *Tmp ? Tmp : "/tmp") + "/fuzz_kpl-" + std::to_string(::getpid()) + ".kpx";
    }();
    return Name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size > kpx::MaxFileSize) return 0;
    std::string File;
    if (Size < 4 || std::memcmp(Data, kpx::Header, 4) != 0) File.assign(kpx::Header, kpx::HeaderSize);
    File.append(reinterpret_cast<const char*>(Data), Size);
    FILE* F = std::fopen(ScriptFile().c_str(), "wb");
    if (F == nullptr) return 0;
    const bool Whole = std::fwrite(File.data(), 1, File.size(), F) == File.size();
    std::fclose(F);
    if (Whole) {
        TInterpEngine E(nullptr);
        E.StatementLimit = 2000;
        E.EXECUTE(ScriptFile());
    }
    ::unlink(ScriptFile().c_str());
    return 0;
}
