// Loads a file into a screen buffer and writes its cells out, for the
// system tests that compare the buffer with a terminal emulator.
//
//   ansibuf_dump WIDTH LINES INPUT DUMP [ANSIOUT LINELENGTH COMPRESS]
//
// DUMP: width, lines and last line in use (2 bytes each, little-endian),
// then for every line 160 cells of character byte and attribute byte.
// With ANSIOUT the buffer is also saved there as ANSI (COMPRESS 0 or 1).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "session/BBS_Ansi_Buffer.h"

int main(int argc, char** argv) {
    if (argc != 5 && argc != 8) {
        std::fprintf(stderr, "usage: ansibuf_dump WIDTH LINES INPUT DUMP [ANSIOUT LINELENGTH COMPRESS]\n");
        return 2;
    }
    TAnsiBuffer b(nullptr, std::atoi(argv[1]), std::atoi(argv[2]));
    if (!b.LOADFILE(argv[3], false)) {
        std::fprintf(stderr, "ansibuf_dump: cannot load %s\n", argv[3]);
        return 1;
    }
    std::ofstream dump(argv[4], std::ios::binary);
    const uint16_t head[3] = {b.Width, static_cast<uint16_t>(b.Lines), b.LastLine};
    dump.write(reinterpret_cast<const char*>(head), sizeof head);
    dump.write(reinterpret_cast<const char*>(b.Data.data()),
               static_cast<std::streamsize>(b.Data.size() * sizeof(TAnsiLine)));
    if (!dump) return 1;
    if (argc == 8 && b.SAVEANSI(argv[5], std::atoi(argv[6]), std::atoi(argv[7]) != 0) != 0) {
        std::fprintf(stderr, "ansibuf_dump: cannot save %s\n", argv[5]);
        return 1;
    }
    return 0;
}
