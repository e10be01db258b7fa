#pragma once
// The process's screen on Unix: ANSI written to standard output, with a
// shadow of every cell so that screens can be saved, restored and read back
// without asking the terminal anything.

#include <unistd.h>

#include <cstddef>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Kept opaque here so that <termios.h> and its many macros stay out of every
// unit that draws on the screen.
struct termios;

constexpr int kMaxScreenCols = 160;
constexpr int kMaxScreenRows = 60;
constexpr int kOutBufSize = 8192;

#pragma pack(push, 1)
// One cell of the shadow: the attribute byte first, then the character.
struct TScreenCell {
    uint8_t Attr;
    uint8_t Ch;
};
static_assert(sizeof(TScreenCell) == 2);

using TScreenBuffer = TScreenCell[kMaxScreenRows][kMaxScreenCols];

// A saved screen: the whole shadow, then the cursor, the attribute and the
// rectangle that PUTSCREENIMAGE redraws.
struct TBUFFERIMAGEREC {
    TScreenBuffer Data;
    uint8_t CursorX;
    uint8_t CursorY;
    uint8_t TextAttr;
    uint8_t X1;  // left column
    uint8_t X2;  // right column
    uint8_t Y1;  // top row
    uint8_t Y2;  // bottom row
};
#pragma pack(pop)
static_assert(sizeof(TBUFFERIMAGEREC) == 19207);
static_assert(offsetof(TBUFFERIMAGEREC, CursorX) == 19200);
static_assert(offsetof(TBUFFERIMAGEREC, TextAttr) == 19202);
static_assert(offsetof(TBUFFERIMAGEREC, X1) == 19203);
static_assert(offsetof(TBUFFERIMAGEREC, Y2) == 19206);

class TOutputLinux {
public:
    // The descriptor is standard output in the programs; tests and tools may
    // hand another one (a pipe or a file), which simply is no terminal.
    // ClearScreen false leaves the terminal as it is (only the shadow is
    // blanked): a caller's terminal gets nothing before the node knows what
    // it understands.
    explicit TOutputLinux(bool writeEnabled, int fd = STDOUT_FILENO, bool ClearScreen = true);
    virtual ~TOutputLinux();
    TOutputLinux(const TOutputLinux&) = delete;
    TOutputLinux& operator=(const TOutputLinux&) = delete;

    virtual void CLEARSCREEN();
    virtual void SCROLLWINDOW();

    void BUFADDCHAR(uint8_t ch);
    void BUFADDSTR(std::string_view s);
    void BUFFLUSH();
    void RAWWRITESTR(std::string_view s);
    void SETTEXTATTR(uint8_t attr);
    std::string ATTRTOANSI(uint8_t attr);
    void CURSORXY(uint16_t x, uint16_t y);
    void CLEAREOL();
    void SETWINDOW(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, bool home);
    void SETWINDOWTITLE(std::string_view title);
    void WRITECHAR(uint8_t ch);
    void WRITELINE(std::string_view s);
    void SETRAWMODE(bool on);
    // Leaves raw mode for a program the caller uses, as a shell starts its
    // children: the mode found at start, in line mode with echo, signals
    // and newline translation where it was found raw (kis starts nodes so).
    void SETLINEMODE();
    uint8_t READCHARXY(uint8_t x, uint8_t y) const;
    void GETSCREENIMAGE(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, TBUFFERIMAGEREC& image) const;
    void PUTSCREENIMAGE(const TBUFFERIMAGEREC& image);

    // The shadow cell at a 1-based column and row; nullptr outside the shadow.
    const TScreenCell* Cell(int x, int y) const;

    int32_t ScreenWidth = 80;
    int32_t ScreenHeight = 25;
    uint8_t TextAttr = 7;
    uint8_t WinTop = 1;
    uint16_t CursorX = 1;
    uint16_t CursorY = 1;
    uint16_t LineWidth = 80;
    uint16_t ScreenBottom = 25;
    TScreenBuffer Buffer{};  // rows and columns from 1 live at [row-1][col-1]
    uint8_t WriteEnabled = 0;
    uint8_t WinBot = 25;
    uint8_t UTF8Output = 0;
    uint8_t Connected = 1;
    uint8_t NoPositioning = 0;
    // Set by a SIGWINCH handler (the program installs it); CHECKRESIZE then
    // reads the window's new size.
    static volatile sig_atomic_t ResizePending;
    // True when the window changed size since the last look: ScreenWidth
    // and ScreenHeight hold the new size.
    bool CHECKRESIZE();
    // At destruction ask the terminal to take the screen size again (the
    // sysop's own console); never done to a caller's terminal.
    uint8_t RestoreSize = 1;

private:
    void FillRow(int row, int fromCol, TScreenCell cell);
    bool WriteAll(const char* data, std::size_t len);

    int Fd;
    std::unique_ptr<struct termios> SavedTerm;  // the mode found before raw mode was first set
    bool InRawMode = false;
    char OutBuf[kOutBufSize];
    uint16_t OutBufPos = 0;
};
