// Reads keys from standard input through the keyboard decoder and prints
// each key value in decimal, one a line, until the input ends.

#include <cstdint>
#include <cstdio>

#include "foundation/m_Input.h"

int main() {
    TInput kb;
    for (;;) {
        char k = kb.READKEY();
        if (k == 0 && !kb.Connected) break;
        std::printf("%d\n", static_cast<uint8_t>(k));
    }
    return 0;
}
