// A demonstration of the console units on a real terminal: boxes drawn in
// colour through the ANSI emulator, a pop-up over a saved screen region that
// is then restored, and every key echoed as the decoder gives it.
//
//   console_demo [--utf8] [--shadow FILE]
//
// Keys: p shows the pop-up, r restores what was under it, q or Escape ends.
// With --shadow, after drawing and after each key the console's shadow is
// written to FILE (replaced atomically): a 4-byte count of updates, the
// screen width and height (2 bytes each, little-endian), then the
// TBUFFERIMAGEREC of the whole screen.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/m_Input.h"
#include "foundation/m_Output.h"
#include "foundation/m_Term_Ansi.h"

namespace {

const char kAnsiDigit[] = "04261537";

struct Demo {
    TOutput con{true};
    TInput kb;
    TTermAnsi term{&con};
    std::string shadowPath;
    uint32_t updates = 0;
    std::unique_ptr<TBUFFERIMAGEREC> saved;

    void Send(const std::string& s) {
        for (char c : s) term.PROCESS(static_cast<uint8_t>(c));
    }
    static std::string Sgr(uint8_t attr) {
        std::string s = "\x1b[0;";
        if (attr & 8) s += "1;";
        if (attr & 128) s += "5;";
        s += std::string("3") + kAnsiDigit[attr & 7] + ";4" + kAnsiDigit[(attr >> 4) & 7] + "m";
        return s;
    }
    static std::string At(int x, int y) { return "\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H"; }

    void Box(int x1, int y1, int x2, int y2, uint8_t attr, bool dbl, const std::string& title) {
        const uint8_t* f = dbl ? reinterpret_cast<const uint8_t*>("\xc9\xcd\xbb\xba\xc8\xbc")
                               : reinterpret_cast<const uint8_t*>("\xda\xc4\xbf\xb3\xc0\xd9");
        std::string horiz(static_cast<std::size_t>(x2 - x1 - 1), static_cast<char>(f[1]));
        Send(Sgr(attr) + At(x1, y1) + char(f[0]) + horiz + char(f[2]));
        for (int y = y1 + 1; y < y2; y++)
            Send(At(x1, y) + char(f[3]) + std::string(static_cast<std::size_t>(x2 - x1 - 1), ' ') + char(f[3]));
        Send(At(x1, y2) + char(f[4]) + horiz + char(f[5]));
        Send(At(x1 + 2, y1 + 2) + title);
    }

    void Draw() {
        Send("\x1b[0;37;44m\x1b[2J");
        Send(At(1, 1) + "\x1b[1;37;44m Kelvox console demo\x1b[K");
        Box(3, 3, 26, 9, 0x1E, false, "Boxes in colour");
        Box(30, 3, 53, 9, 0x4F, true, "Double frame");
        Send(Sgr(0x03) + At(57, 3));
        for (int y = 3; y <= 9; y++) {
            Send(At(57, y));
            for (int x = 0; x < 22; x++) Send(std::string(1, "\xb0\xb1\xb2\xdb"[(x + y) % 4]));
        }
        Send(At(3, 11));
        for (int c = 0; c < 16; c++) Send(Sgr(static_cast<uint8_t>(c)) + "\xfe\xfe");
        for (int b = 0; b < 8; b++) Send(Sgr(static_cast<uint8_t>(0x0F | (b << 4))) + " " + char('0' + b) + " ");
        Send("\x1b[0m" + At(1, con.ScreenHeight) + "\x1b[0;30;47m p pop-up  r restore  q quit\x1b[K");
        // The key echo scrolls in its own window above the status line.
        con.SETTEXTATTR(0x07);
        con.SETWINDOW(1, 13, static_cast<uint8_t>(con.ScreenWidth), static_cast<uint8_t>(con.ScreenHeight - 1), true);
        Send("\x1b[1;32mKeys:\x1b[0m\r\n");
    }

    void PopUp() {
        if (!saved) saved = std::make_unique<TBUFFERIMAGEREC>();
        con.GETSCREENIMAGE(20, 5, 60, 10, *saved);
        Send("\x1b[s");
        Box(20, 5, 60, 10, 0x70, true, "Saved screen region");
        Send(At(22, 8) + "\x1b[0;31;47mpress r to restore\x1b[0m\x1b[u");
    }

    void Restore() {
        if (saved) con.PUTSCREENIMAGE(*saved);
    }

    void Echo(const std::string& line) { Send("\x1b[0;36m" + line + "\x1b[0m\r\n"); }

    void DumpShadow() {
        con.BUFFLUSH();
        if (shadowPath.empty()) return;
        auto img = std::make_unique<TBUFFERIMAGEREC>();
        con.GETSCREENIMAGE(1, 1, static_cast<uint8_t>(con.ScreenWidth), static_cast<uint8_t>(con.ScreenHeight), *img);
        updates++;
        uint16_t size[2] = {static_cast<uint16_t>(con.ScreenWidth), static_cast<uint16_t>(con.ScreenHeight)};
        std::string tmp = shadowPath + ".tmp";
        {
            std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char*>(&updates), 4);
            f.write(reinterpret_cast<const char*>(size), 4);
            f.write(reinterpret_cast<const char*>(img.get()), sizeof(*img));
        }
        std::rename(tmp.c_str(), shadowPath.c_str());
    }

    void Run() {
        Draw();
        DumpShadow();
        for (;;) {
            char k = kb.READKEY();
            if (k == 0 && !kb.Connected) break;
            if (k == 0) {
                // An extended key, unless a mouse report gave nothing to queue.
                if (kb.KEYPRESSED()) {
                    uint8_t code = static_cast<uint8_t>(kb.READKEY());
                    Echo("Key: extended " + std::to_string(code));
                } else {
                    Echo("Mouse: button " + std::to_string(kb.PressButton) + " at " + std::to_string(kb.PressX) + "," +
                         std::to_string(kb.PressY));
                }
            } else {
                uint8_t c = static_cast<uint8_t>(k);
                Echo("Key: " + std::to_string(c));
                if (c == 'q' || c == 27) break;
                if (c == 'p') PopUp();
                if (c == 'r') Restore();
            }
            DumpShadow();
        }
        DumpShadow();
    }
};

}  // namespace

int main(int argc, char** argv) {
    bool utf8 = false;
    std::string shadow;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--utf8") == 0) utf8 = true;
        else if (std::strcmp(argv[i], "--shadow") == 0 && i + 1 < argc) shadow = argv[++i];
        else {
            std::fprintf(stderr, "usage: console_demo [--utf8] [--shadow FILE]\n");
            return 2;
        }
    }
    auto demo = std::make_unique<Demo>();
    demo->con.UTF8Output = utf8 ? 1 : 0;
    demo->shadowPath = shadow;
    demo->Run();
    return 0;
}
