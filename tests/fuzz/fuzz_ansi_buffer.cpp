// Display files, pictures, messages and uploads reach the screen buffer from
// anywhere: any file must load without a crash or a hang, keep the cursor
// inside the buffer, write nothing past a line's cells or the buffer's
// lines, parse the same whole or cut into blocks, and come back cell for
// cell from its own ANSI save.
// fuzz-links: session

#include "session/BBS_Ansi_Buffer.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace {

// A private folder for the files, removed at exit.
char FolderName[64];

std::string Folder() {
    if (FolderName[0] == 0) {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::snprintf(FolderName, sizeof FolderName, "%s/fuzz_ansibuf.XXXXXX", base);
        if (::mkdtemp(FolderName) == nullptr) std::abort();
        std::atexit([] { std::filesystem::remove_all(FolderName); });
    }
    return FolderName;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckInvariants(const TAnsiBuffer& b) {
    Check(b.CurX >= 1 && b.CurX <= b.Width);
    Check(b.CurY >= 1 && b.CurY <= b.Lines);
    Check(b.LastLine <= b.Lines);
    Check(b.Code.size() <= 4);
    Check(b.Params.size() <= 255);
    Check(static_cast<int>(b.Data.size()) == b.Lines);
    // Past the width only an erase to the end of the line writes, and it
    // writes blanks.
    for (int y = 1; y <= b.Lines; y++)
        for (int x = b.Width + 1; x <= AnsiBufferCols; x++) {
            const uint8_t ch = b.Cell(x, y)->Ch;
            Check(ch == 0 || ch == ' ');
        }
}

// What a caller sees of a cell: a blank shows only its background, and
// past the line's length nothing is drawn.
std::pair<uint8_t, uint8_t> Visible(const TAnsiBuffer& b, int x, int y, int len) {
    const TAnsiCell& c = *b.Cell(x, y);
    const uint8_t ch = c.Ch == 0 ? ' ' : c.Ch;
    if (x > len) return {' ', 0};
    if (ch == ' ') return {' ', static_cast<uint8_t>(c.Attr & 0xf0)};
    return {ch, c.Attr};
}

bool Representable(const TAnsiBuffer& b) {
    for (int y = 1; y <= b.LastLine; y++)
        for (int x = 1; x <= b.Width; x++)
            switch (b.Cell(x, y)->Ch) {
            case 9: case 10: case 12: case 13: case 26: case 27: return false;
            default: break;
            }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 65536) return 0;
    const int width = 1 + data[0] % AnsiBufferCols;
    const int lines = 1 + data[1] % 40;
    const bool parseCodes = (data[2] & 1) == 0;
    const int32_t lineLength = (data[2] & 2) ? 79 : (data[2] & 4) ? 39 : 0;
    const bool compress = (data[2] & 8) != 0;
    const int cut = 1 + (data[2] >> 4);  // block size for the split feed
    const uint8_t* text = data + 3;
    const size_t len = size - 3;

    const std::string in = Folder() + "/in.ans";
    const std::string out = Folder() + "/out.ans";
    {
        std::ofstream f(in, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(text), static_cast<std::streamsize>(len));
    }

    TAnsiBuffer a(nullptr, width, lines);
    a.ParseCodes = parseCodes;
    Check(a.LOADFILE(in, false));
    CheckInvariants(a);

    // The parser's state carries across blocks: fed in small blocks, the
    // text gives the same cells as fed whole.
    TAnsiBuffer whole(nullptr, width, lines), split(nullptr, width, lines);
    whole.ParseCodes = split.ParseCodes = parseCodes;
    whole.PROCESSBUF(text, static_cast<uint16_t>(std::min<size_t>(len, 65535)));
    for (size_t at = 0; at < std::min<size_t>(len, 65535); at += cut) {
        const size_t n = std::min<size_t>(cut, len - at);
        if (split.PROCESSBUF(text + at, static_cast<uint16_t>(n))) break;
    }
    Check(std::memcmp(whole.Data.data(), split.Data.data(), whole.Data.size() * sizeof(TAnsiLine)) == 0);
    Check(whole.LastLine == split.LastLine && whole.CurX == split.CurX && whole.CurY == split.CurY);

    // The ANSI save loads back to the same screen. The header codes are
    // left at their defaults so the file is pure ANSI and loads with the
    // inline codes off, which keeps bars and at signs in the cells text.
    // A one-column buffer has no room for a line break and is left out, as
    // are texts whose cells hold the control bytes an ANSI file cannot
    // carry as characters (a failed pipe code stores its byte whole).
    if (width >= 2 && Representable(a)) {
        a.AllowAbort = 2;
        a.PauseScreen = 1;
        a.DisplaySpeed = 0;
        Check(a.SAVEANSI(out, lineLength, compress) == 0);
        TAnsiBuffer b(nullptr, width, lines);
        b.ParseCodes = false;
        Check(b.LOADFILE(out, false));
        CheckInvariants(b);
        for (int y = 1; y <= lines; y++) {
            const int la = a.GETLINELENGTH(y), lb = b.GETLINELENGTH(y);
            for (int x = 1; x <= width; x++) Check(Visible(a, x, y, la) == Visible(b, x, y, lb));
        }
    }

    // Appending a file goes after the last line in use.
    Check(a.LOADFILE(in, true));
    CheckInvariants(a);
    Check(a.SAVEPIPE(out, true, (data[2] & 16) != 0, data[2], false) == 0);
    Check(a.SAVEASCII(out) == 0);
    return 0;
}
