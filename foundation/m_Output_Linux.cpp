#include "foundation/m_Output_Linux.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/m_Charset.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Term_Ansi.h"

namespace {
std::string Num(long v) { return std::to_string(v); }
}  // namespace

TOutputLinux::TOutputLinux(bool writeEnabled, int fd, bool ClearScreen) : Fd(fd) {
    WriteEnabled = writeEnabled ? 1 : 0;
    OutBufPos = 0;
    TextAttr = 7;
    WinTop = 1;
    WinBot = 25;
    LineWidth = 80;
    ScreenBottom = 25;
    UTF8Output = 0;
    Connected = 1;
    SETRAWMODE(true);

    int cols = 80;
    int rows = 25;
    struct winsize ws {};
    if (ioctl(Fd, TIOCGWINSZ, &ws) == 0) {
        cols = ws.ws_col;
        rows = ws.ws_row;
    }
    if (cols == 0) cols = 80;
    if (rows == 0) rows = 25;
    ScreenWidth = std::min(cols, kMaxScreenCols);
    ScreenHeight = std::min(rows, kMaxScreenRows);
    WinBot = static_cast<uint8_t>(ScreenHeight);
    ScreenBottom = static_cast<uint16_t>(ScreenHeight);
    LineWidth = static_cast<uint16_t>(ScreenWidth);
    if (ClearScreen) {
        TOutputLinux::CLEARSCREEN();
    } else {
        for (int r = 1; r <= kMaxScreenRows; r++) FillRow(r, 1, TScreenCell{TextAttr, ' '});
    }
}

volatile sig_atomic_t TOutputLinux::ResizePending = 0;

bool TOutputLinux::CHECKRESIZE() {
    if (!ResizePending) return false;
    ResizePending = 0;
    struct winsize ws {};
    if (ioctl(Fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    const int cols = std::min<int>(ws.ws_col, kMaxScreenCols);
    const int rows = std::min<int>(ws.ws_row, kMaxScreenRows);
    if (cols == ScreenWidth && rows == ScreenHeight) return false;
    ScreenWidth = cols;
    ScreenHeight = rows;
    return true;
}

TOutputLinux::~TOutputLinux() {
    WRITELINE("");
    if (RestoreSize) RAWWRITESTR("\x1b[8;" + Num(ScreenHeight) + ";" + Num(ScreenWidth) + "t");
    SETWINDOW(1, 1, static_cast<uint8_t>(ScreenWidth), static_cast<uint8_t>(ScreenHeight), false);
    long row = static_cast<long>(CursorY) + (ScreenHeight - 25);
    row = std::clamp<long>(row, 1, WinBot);
    CURSORXY(CursorX, static_cast<uint16_t>(row));
    SETRAWMODE(false);
    BUFFLUSH();
}

void TOutputLinux::SETRAWMODE(bool on) {
    if (!WriteEnabled) return;
    if (on) {
        if (InRawMode) return;
        struct termios t {};
        if (tcgetattr(Fd, &t) != 0) return;  // not a terminal: nothing to do
        // The first mode found is the one to go back to, whatever a
        // program in between left behind.
        if (!SavedTerm) SavedTerm = std::make_unique<struct termios>(t);
        t = *SavedTerm;
        cfmakeraw(&t);
        if (tcsetattr(Fd, TCSANOW, &t) == 0) InRawMode = true;
    } else {
        if (!InRawMode || !SavedTerm) return;
        tcsetattr(Fd, TCSANOW, SavedTerm.get());
        InRawMode = false;
    }
}

void TOutputLinux::SETLINEMODE() {
    if (!WriteEnabled || !InRawMode || !SavedTerm) return;
    struct termios t = *SavedTerm;
    if (!(t.c_lflag & ICANON)) {
        t.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR | ISTRIP);
        t.c_iflag |= ICRNL | IXON | BRKINT;
        t.c_oflag |= OPOST | ONLCR;
        t.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
        // A terminal set up raw from nothing has no editing keys at all.
        const std::pair<int, cc_t> keys[] = {
            {VINTR, 3}, {VQUIT, 28}, {VERASE, 127}, {VKILL, 21}, {VEOF, 4}, {VSTART, 17},
            {VSTOP, 19}, {VSUSP, 26}, {VWERASE, 23}, {VLNEXT, 22}, {VREPRINT, 18},
        };
        for (const auto& [slot, key] : keys)
            if (t.c_cc[slot] == 0) t.c_cc[slot] = key;
    }
    tcsetattr(Fd, TCSANOW, &t);
    InRawMode = false;
}

bool TOutputLinux::WriteAll(const char* data, std::size_t len) {
    int err = 0;
    return WriteFully(Fd, data, static_cast<int64_t>(len), err) == static_cast<int64_t>(len);
}

void TOutputLinux::BUFFLUSH() {
    if (OutBufPos > 0 && WriteEnabled) {
        if (!WriteAll(OutBuf, OutBufPos)) Connected = 0;
    }
    OutBufPos = 0;  // a failed buffer is dropped, not retried
}

void TOutputLinux::BUFADDCHAR(uint8_t ch) {
    std::string_view bytes = UTF8Output ? CP437_TO_UTF8_VIEW(ch)
                                        : std::string_view(reinterpret_cast<const char*>(&ch), 1);
    for (char b : bytes) {
        OutBuf[OutBufPos++] = b;
        if (OutBufPos >= kOutBufSize) BUFFLUSH();
    }
}

void TOutputLinux::BUFADDSTR(std::string_view s) {
    for (char c : s) BUFADDCHAR(static_cast<uint8_t>(c));
}

void TOutputLinux::RAWWRITESTR(std::string_view s) {
    if (!WriteEnabled || s.empty()) return;
    if (!WriteAll(s.data(), s.size())) Connected = 0;
}

std::string TOutputLinux::ATTRTOANSI(uint8_t attr) {
    if (attr == TextAttr) return "";
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x0F;
    int oldfg = TextAttr & 0x0F;
    int oldbg = (TextAttr >> 4) & 0x0F;
    TAnsiSgr sgr;
    // A terminal cannot drop bold or blink alone, so those changes reset.
    if (oldfg != 7 || fg == 7 || (oldfg > 7 && fg < 8) || (oldbg > 7 && bg < 8)) {
        sgr.Add("0");
        oldfg = 7;
        oldbg = 0;
    }
    if (fg > 7 && oldfg < 8) {
        sgr.Add("1");
        oldfg += 8;
    }
    if ((bg & 8) != (oldbg & 8)) {
        sgr.Add("5");
        oldbg |= 8;
    }
    if (fg != oldfg) sgr.Foreground(fg);
    if (bg != oldbg) sgr.Background(bg);
    TextAttr = attr;
    return sgr.Sequence();
}

void TOutputLinux::SETTEXTATTR(uint8_t attr) {
    if (attr == TextAttr) return;
    BUFADDSTR(ATTRTOANSI(attr));
}

void TOutputLinux::CURSORXY(uint16_t x, uint16_t y) {
    if (NoPositioning) return;
    if (y == 0) y = 1;
    if (y > WinBot) y = WinBot;
    if (x == 0) x = 1;
    if (x > LineWidth) x = LineWidth;
    BUFADDSTR("\x1b[" + Num(y) + ";" + Num(x) + "H");
    BUFFLUSH();
    CursorX = x;
    CursorY = y;
}

void TOutputLinux::FillRow(int row, int fromCol, TScreenCell cell) {
    if (row < 1 || row > kMaxScreenRows) return;
    for (int c = std::max(fromCol, 1); c <= kMaxScreenCols; c++) Buffer[row - 1][c - 1] = cell;
}

void TOutputLinux::CLEARSCREEN() {
    BUFFLUSH();
    const TScreenCell blank{TextAttr, ' '};
    if (NoPositioning) {
        BUFADDCHAR(12);
        for (int r = 1; r <= kMaxScreenRows; r++) FillRow(r, 1, blank);
    } else if (WinTop == 1 && WinBot == ScreenBottom) {
        BUFADDSTR("\x1b[1;1H\x1b[2J");
        for (int r = 1; r <= kMaxScreenRows; r++) FillRow(r, 1, blank);
    } else {
        for (int r = WinTop; r <= WinBot; r++) {
            BUFADDSTR("\x1b[" + Num(r) + ";1H\x1b[K");
            FillRow(r, 1, blank);
        }
        BUFADDSTR("\x1b[1;1H");
    }
    CURSORXY(1, WinTop);
}

void TOutputLinux::CLEAREOL() {
    BUFADDSTR("\x1b[K");
    FillRow(CursorY, CursorX, TScreenCell{TextAttr, ' '});
}

void TOutputLinux::SCROLLWINDOW() {
    // The terminal scrolls only its scrolling region, rows WinTop to WinBot;
    // the shadow moves the same rows so that it keeps showing what the
    // caller sees when a status area sits above the window.
    int top = std::max<int>(WinTop, 1);
    int bot = std::min<int>(WinBot, kMaxScreenRows);
    if (top > bot) return;
    if (bot > top)
        std::memmove(&Buffer[top - 1], &Buffer[top], sizeof(Buffer[0]) * static_cast<std::size_t>(bot - top));
    std::memset(&Buffer[bot - 1], 0, sizeof(Buffer[0]));
}

void TOutputLinux::SETWINDOW(uint8_t /*x1*/, uint8_t y1, uint8_t /*x2*/, uint8_t y2, bool home) {
    WinTop = y1;
    WinBot = y2;
    if (NoPositioning) return;  // a plain-text terminal has no regions
    BUFADDSTR("\x1b[" + Num(y1) + ";" + Num(y2) + "r");
    BUFFLUSH();
    // Setting the scrolling region homes the terminal's cursor, so the
    // position is sent again even when the caller did not ask to home.
    if (home)
        CURSORXY(1, y1);
    else
        CURSORXY(CursorX, CursorY > y2 ? y2 : CursorY);
}

void TOutputLinux::SETWINDOWTITLE(std::string_view title) {
    std::string s = "\x1b]0;";
    s.append(title);
    s += '\x07';
    RAWWRITESTR(s);
}

void TOutputLinux::WRITECHAR(uint8_t ch) {
    if (ch != 10) BUFADDCHAR(ch);
    switch (ch) {
    case 8:
        if (CursorX > 1) CursorX--;
        break;
    case 10:
        if (CursorY >= WinBot) {
            uint8_t saved = TextAttr;
            SETTEXTATTR(7);
            BUFADDCHAR(10);
            SCROLLWINDOW();
            SETTEXTATTR(saved);
        } else {
            BUFADDCHAR(10);
            CursorY++;
        }
        CursorX = 1;
        CURSORXY(CursorX, CursorY);
        BUFFLUSH();
        break;
    case 13:
        CursorX = 1;
        break;
    default:
        if (CursorX >= 1 && CursorX <= kMaxScreenCols && CursorY >= 1 && CursorY <= kMaxScreenRows)
            Buffer[CursorY - 1][CursorX - 1] = TScreenCell{TextAttr, ch};
        CursorX++;
        if (CursorX > LineWidth) {
            CursorX = 1;
            if (CursorY >= WinBot) {
                SCROLLWINDOW();
                BUFFLUSH();
            } else {
                CursorY++;
            }
        }
        break;
    }
}

void TOutputLinux::WRITELINE(std::string_view s) {
    for (char c : s) WRITECHAR(static_cast<uint8_t>(c));
    WRITECHAR(13);
    WRITECHAR(10);
    BUFFLUSH();
}

const TScreenCell* TOutputLinux::Cell(int x, int y) const {
    if (x < 1 || x > kMaxScreenCols || y < 1 || y > kMaxScreenRows) return nullptr;
    return &Buffer[y - 1][x - 1];
}

uint8_t TOutputLinux::READCHARXY(uint8_t x, uint8_t y) const {
    const TScreenCell* c = Cell(x, y);
    return c ? c->Ch : 0;
}

void TOutputLinux::GETSCREENIMAGE(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2,
                                  TBUFFERIMAGEREC& image) const {
    std::memcpy(image.Data, Buffer, sizeof(Buffer));
    image.CursorX = static_cast<uint8_t>(CursorX);
    image.CursorY = static_cast<uint8_t>(CursorY);
    image.TextAttr = TextAttr;
    image.X1 = x1;
    image.X2 = x2;
    image.Y1 = y1;
    image.Y2 = y2;
}

void TOutputLinux::PUTSCREENIMAGE(const TBUFFERIMAGEREC& image) {
    uint8_t top = WinTop;
    uint8_t bot = WinBot;
    SETWINDOW(1, 1, static_cast<uint8_t>(ScreenWidth), static_cast<uint8_t>(ScreenBottom), false);
    // The rectangle comes from the image and may hold anything (a zeroed
    // image, a script's values): only cells inside the shadow are touched.
    int x1 = std::max<int>(image.X1, 1);
    int y1 = std::max<int>(image.Y1, 1);
    int x2 = std::min<int>(image.X2, kMaxScreenCols);
    int y2 = std::min<int>(image.Y2, kMaxScreenRows);
    for (int y = y1; y <= y2; y++) {
        CURSORXY(static_cast<uint16_t>(x1), static_cast<uint16_t>(y));
        for (int x = x1; x <= x2; x++) {
            const TScreenCell& cell = image.Data[y - 1][x - 1];
            SETTEXTATTR(cell.Attr);
            BUFADDCHAR(cell.Ch == 0 ? ' ' : cell.Ch);
            Buffer[y - 1][x - 1] = cell;
        }
    }
    SETTEXTATTR(image.TextAttr);
    CURSORXY(image.CursorX, image.CursorY);
    SETWINDOW(1, top, static_cast<uint8_t>(ScreenWidth), bot, false);
    BUFFLUSH();
}
