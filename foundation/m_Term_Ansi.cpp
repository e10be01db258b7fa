#include "foundation/m_Term_Ansi.h"

#include <algorithm>
#include <climits>

#include "foundation/Lib_Socket.h"

namespace {
constexpr std::size_t kMaxParams = 255;

bool IsMusicChar(uint8_t c) {
    if (c >= '0' && c <= '9') return true;
    if (c >= 'A' && c <= 'G') return true;
    switch (c) {
    case '#': case '-': case '.': case ';':
    case 'L': case 'M': case 'N': case 'O': case 'P': case 'S': case 'T':
        return true;
    default:
        return false;
    }
}
}  // namespace

TTermAnsi::TTermAnsi(TOutput* console) : Console(console) { RESETSTATE(); }

TTermAnsi::~TTermAnsi() = default;

void TTermAnsi::RESETSTATE() {
    State = 0;
    Params.clear();
}

void TTermAnsi::AddParam(uint8_t ch) {
    if (Params.size() < kMaxParams) Params += static_cast<char>(ch);
}

int32_t ANSIPARSENUMBER(std::string& Params) {
    std::size_t end = 0;
    while (end < Params.size() && Params[end] >= '0' && Params[end] <= '9') end++;
    int64_t value = 0;
    for (std::size_t i = 0; i < end; i++) {
        value = value * 10 + (Params[i] - '0');
        if (value > INT32_MAX) value = INT32_MAX;  // saturate instead of wrapping
    }
    // The digits and the character that ended them (if any) are consumed.
    Params.erase(0, end < Params.size() ? end + 1 : end);
    return static_cast<int32_t>(value);
}

int32_t TTermAnsi::PARSENUMBER() { return ANSIPARSENUMBER(Params); }

void TTermAnsi::MoveTo(int64_t x, int64_t y) {
    // Counts come from the remote side and may be huge; the console keeps the
    // result on the screen once it fits its 16-bit arguments.
    Console->CURSORXY(static_cast<uint16_t>(std::clamp<int64_t>(x, 0, UINT16_MAX)),
                      static_cast<uint16_t>(std::clamp<int64_t>(y, 0, UINT16_MAX)));
}

void TTermAnsi::CURSORUP() {
    int64_t n = PARSENUMBER();
    if (n == 0) n = 1;
    MoveTo(Console->CursorX, std::max<int64_t>(Console->CursorY - n, 1));
}

void TTermAnsi::CURSORDOWN() {
    int64_t n = PARSENUMBER();
    if (n == 0) n = 1;
    MoveTo(Console->CursorX, Console->CursorY + n);
}

void TTermAnsi::CURSORRIGHT() {
    int64_t n = PARSENUMBER();
    if (n == 0) n = 1;
    MoveTo(std::min<int64_t>(Console->CursorX + n, Console->ScreenWidth), Console->CursorY);
}

void TTermAnsi::CURSORLEFT() {
    int64_t n = PARSENUMBER();
    if (n == 0) n = 1;
    MoveTo(std::max<int64_t>(Console->CursorX - n, 1), Console->CursorY);
}

void TTermAnsi::CURSORMOVE() {
    int64_t row = PARSENUMBER();
    int64_t col = PARSENUMBER();
    if (row == 0) row = 1;
    if (col == 0) col = 1;
    MoveTo(col, row);
}

void TTermAnsi::SelectGraphicRendition() {
    // The parameters are applied in order to one attribute, and the console
    // gets the result as one change: a reset among them would otherwise
    // reach the terminal as a second colour change.
    uint8_t a = Console->TextAttr;
    if (Params.empty()) a = 7;
    while (!Params.empty()) {
        uint8_t n = static_cast<uint8_t>(PARSENUMBER());
        switch (n) {
        case 0:
            a = 7;
            break;
        case 1:
            a |= 8;
            break;
        case 5:
            a |= 128;
            break;
        case 7:
            // Reverse swaps the colours once; brightness does not survive.
            a &= 247;
            a = static_cast<uint8_t>(((a & 112) >> 4) + ((a & 7) << 4) + (a & 128));
            break;
        default:
            if (n >= 30 && n <= 37)
                a = static_cast<uint8_t>((a & 248) + AnsiToPcColour[n - 30]);
            else if (n >= 40 && n <= 47)
                a = static_cast<uint8_t>((a & 143) | (AnsiToPcColour[n - 40] << 4));
            break;
        }
    }
    Console->SETTEXTATTR(a);
}

void TTermAnsi::ReportCursorPosition() {
    if (Socket == nullptr) return;
    Socket->BUFWRITESTR("\x1b[" + std::to_string(Console->CursorY) + ";" + std::to_string(Console->CursorX) + "R");
    Socket->BUFFLUSH();
}

void TTermAnsi::CHECKCODE(uint8_t ch) {
    if (ch < 32) {
        RESETSTATE();  // the control byte is dropped with the sequence
        return;
    }
    if (ch == ' ') {
        State = 3;
        return;
    }
    if ((ch >= '0' && ch <= '9') || ch == ';' || ch == '?') {
        AddParam(ch);
        return;
    }
    switch (ch) {
    case 'A': CURSORUP(); break;
    case 'B': CURSORDOWN(); break;
    case 'C': CURSORRIGHT(); break;
    case 'D': CURSORLEFT(); break;
    case 'H':
    case 'f': CURSORMOVE(); break;
    case 'J': Console->CLEARSCREEN(); break;
    case 'K': Console->CLEAREOL(); break;
    case 'M':
        State = 4;  // ANSI music: the parameters so far begin the tune
        return;
    case 'h':
    case 'l':
        Console->BUFADDSTR("\x1b[" + Params + static_cast<char>(ch));
        break;
    case 'm': SelectGraphicRendition(); break;
    case 'n': ReportCursorPosition(); break;
    case 's':
        SavedX = Console->CursorX;
        SavedY = Console->CursorY;
        break;
    case 'u': MoveTo(SavedX, SavedY); break;
    default: break;  // anything else abandons the sequence
    }
    RESETSTATE();
}

void TTermAnsi::PROCESS(uint8_t ch) {
    switch (State) {
    case 0:
        switch (ch) {
        case 0:
            break;
        case 9:
            MoveTo(static_cast<int64_t>(Console->CursorX) + 8, Console->CursorY);
            break;
        case 10:
            if (LastChar != 13) Console->WRITECHAR(13);
            Console->WRITECHAR(10);
            break;
        case 12:
            Console->CLEARSCREEN();
            break;
        case 14:
        case 15:
            Console->WRITECHAR('X');
            break;
        case 27:
            State = 1;
            break;
        default:
            Console->WRITECHAR(ch);
            break;
        }
        break;
    case 1:
        if (ch == '[') {
            State = 2;
            Params.clear();
        } else {
            RESETSTATE();
        }
        break;
    case 2:
        CHECKCODE(ch);
        break;
    case 3:
        if (ch == 'D') {
            int32_t a = PARSENUMBER();
            int32_t b = PARSENUMBER();
            Console->BUFADDSTR("\x1b[" + std::to_string(a) + ";" + std::to_string(b) + " D");
        }
        RESETSTATE();
        break;
    case 4:
        if (ch == 14) {
            Console->BUFFLUSH();
            Console->RAWWRITESTR("\x1b[M" + Params + '\x0e');
            RESETSTATE();
        } else if (IsMusicChar(ch)) {
            AddParam(ch);
        } else {
            RESETSTATE();
        }
        break;
    default:
        RESETSTATE();
        break;
    }
    LastChar = ch;
}
