// fuzz-links: script
// Any bytes after the header run through the interpreter without a
// session; the run is cut off after a bounded number of statements.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/KPL_Code.h"
#include "script/KPL_Execute.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size > kpx::MaxFileSize - kpx::HeaderSize) return 0;
    TInterpEngine E(nullptr);
    E.Code.assign(kpx::Header, kpx::Header + kpx::HeaderSize);
    E.Code.insert(E.Code.end(), Data, Data + Size);
    E.RUNLOADED(2000);
    return 0;
}
