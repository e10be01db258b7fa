// Feeds a byte stream through the ANSI emulator to a console, as a node's
// terminal layer does, and saves the console's shadow for comparison.
//
//   term_feed [--utf8] [--cols N] [--rows N] INPUT OUTPUT SHADOW
//
// OUTPUT receives what the terminal would; SHADOW receives the 4-byte length
// of OUTPUT at the moment of the dump (before the console's own farewell),
// the screen width and height (2 bytes each, little-endian), then the
// TBUFFERIMAGEREC of the whole screen.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "foundation/m_Output.h"
#include "foundation/m_Term_Ansi.h"

int main(int argc, char** argv) {
    bool utf8 = false;
    int cols = 80, rows = 25;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        std::string a = argv[i];
        if (a == "--utf8") utf8 = true;
        else if (a == "--cols" && i + 1 < argc) cols = std::atoi(argv[++i]);
        else if (a == "--rows" && i + 1 < argc) rows = std::atoi(argv[++i]);
        else break;
    }
    if (argc - i != 3) {
        std::fprintf(stderr, "usage: term_feed [--utf8] [--cols N] [--rows N] INPUT OUTPUT SHADOW\n");
        return 2;
    }
    std::ifstream in(argv[i], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int out = open(argv[i + 1], O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!in || out < 0) {
        std::perror("term_feed");
        return 1;
    }
    auto con = std::make_unique<TOutput>(true, out);
    // As the terminal layer sizes the console for the caller's screen.
    con->ScreenWidth = cols;
    con->ScreenHeight = rows;
    con->LineWidth = static_cast<uint16_t>(cols);
    con->ScreenBottom = static_cast<uint16_t>(rows);
    con->WinBot = static_cast<uint8_t>(rows);
    con->UTF8Output = utf8 ? 1 : 0;
    TTermAnsi term(con.get());
    for (char c : bytes) term.PROCESS(static_cast<uint8_t>(c));
    con->BUFFLUSH();

    auto img = std::make_unique<TBUFFERIMAGEREC>();
    con->GETSCREENIMAGE(1, 1, static_cast<uint8_t>(cols), static_cast<uint8_t>(rows), *img);
    uint32_t outLen = static_cast<uint32_t>(lseek(out, 0, SEEK_CUR));
    uint16_t size[2] = {static_cast<uint16_t>(cols), static_cast<uint16_t>(rows)};
    std::ofstream shadow(argv[i + 2], std::ios::binary);
    shadow.write(reinterpret_cast<const char*>(&outLen), 4);
    shadow.write(reinterpret_cast<const char*>(size), 4);
    shadow.write(reinterpret_cast<const char*>(img.get()), sizeof(*img));
    return shadow ? 0 : 1;
}
