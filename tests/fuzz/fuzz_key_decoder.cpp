// Any bytes a caller's terminal sends must decode without a crash or a hang,
// and the decoder must stop once the input ends.
// fuzz-links: foundation

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "foundation/m_Input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // What fits in a pipe at once: the writer must not wait for the reader.
    if (size > 32768) return 0;
    int p[2];
    if (pipe(p) != 0) return 0;
    if (size > 0 && write(p[1], data, size) != static_cast<ssize_t>(size)) std::abort();
    close(p[1]);
    int notTty = open("/dev/null", O_WRONLY | O_CLOEXEC);
    {
        TInput kb(p[0], notTty);
        // No byte yields more than two key reads (DEL as 0 and 83), so more
        // means the decoder no longer notices the end of the input.
        size_t reads = 0;
        for (;;) {
            char k = kb.READKEY();
            if (k == 0 && !kb.Connected) break;
            if (++reads > 2 * size + 2) std::abort();
        }
        if (kb.READKEY() != 0 || kb.Connected) std::abort();
    }
    close(notTty);
    close(p[0]);
    return 0;
}
