#include "session/BBS_Ansi_Buffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "foundation/m_FileIO.h"
#include "foundation/m_Term_Ansi.h"

namespace {

constexpr uint8_t ESC = 27;
// Attributes of the byte 3 codes, by digit.
constexpr uint8_t kCtrlCAttr[10] = {7, 11, 14, 5, 31, 2, 12, 9, 1, 3};
// Read access, deny nothing: shared with every other open, and read-only
// files (a theme or gallery folder) load too.
// Text of the display speed codes a save header carries, by speed.
const char* const kSpeedCodes[11] = {"",     "|DI01", "|DI10", "|DI20", "|DI30", "|DI40",
                                     "|DI50", "|DI60", "|DI70", "|DI80", "|DI90"};

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Upper-case hexadecimal digit of the "@" codes; -1 otherwise.
int AtHex(uint8_t c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string TwoDigits(int v) {
    return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

// Where a save writes: through a symbolic link to the file it names.
std::string SaveTarget(const std::string& Name) {
    char* real = ::realpath(Name.c_str(), nullptr);
    if (real == nullptr) return Name;
    std::string out(real);
    std::free(real);
    return out;
}

// A save: the text goes to a hidden file beside the target, which replaces
// the target in one rename once it is written whole, so a failed or cut
// save leaves the old file as it was.
class TSaveFile {
public:
    explicit TSaveFile(const std::string& Name) : Target(SaveTarget(Name)) {
        static unsigned serial = 0;
        const std::size_t slash = Target.rfind('/');
        const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
        Temp = Target.substr(0, base) + "." + Target.substr(base) + "." + std::to_string(::getpid()) + "." +
               std::to_string(++serial);
        Out.Assign(Temp);
        if (!IOREWRITE(Out, 1, fmRWExclusive)) Error = IOCODE;
    }
    ~TSaveFile() {
        if (Out.IsOpen()) Out.Close();
        if (!Done) ::unlink(Temp.c_str());
    }
    TSaveFile(const TSaveFile&) = delete;
    TSaveFile& operator=(const TSaveFile&) = delete;

    // 0 when the file was created, else its I/O error.
    int32_t Opened() const { return Error; }

    void Put(std::string_view Text) {
        Pending.append(Text);
        if (Pending.size() >= 65536) Flush();
    }

    // Writes what is left and puts the file in place; 0 or the first error.
    uint8_t Commit() {
        Flush();
        if (Error == 0) {
            struct stat old {};
            // The new file keeps the permissions of the one it replaces.
            if (::stat(Target.c_str(), &old) == 0 && ::fchmod(Out.Handle(), old.st_mode & 07777) != 0)
                Error = IOCODEFROMERRNO(errno);
        }
        if (Error == 0 && ::fsync(Out.Handle()) != 0) Error = IOCODEFROMERRNO(errno);
        if (Out.IsOpen()) {
            int32_t closed = Out.Close();
            if (Error == 0) Error = closed;
        }
        if (Error == 0 && ::rename(Temp.c_str(), Target.c_str()) != 0) Error = IOCODEFROMERRNO(errno);
        Done = Error == 0;
        IOCODE = Error;
        return static_cast<uint8_t>(Error);
    }

private:
    void Flush() {
        if (Error == 0 && !Pending.empty()) {
            int32_t put = 0;
            if (!IOBLOCKWRITE(Out, Pending.data(), static_cast<int32_t>(Pending.size()), put)) Error = IOCODE;
        }
        Pending.clear();
    }

    std::string Target;
    std::string Temp;
    TBinFile Out;
    std::string Pending;
    int32_t Error = 0;
    bool Done = false;
};

}  // namespace

// ---------------------------------------------------------------------------
// Life and state

TAnsiBuffer::TAnsiBuffer(void* owner, int32_t width, int32_t lines)
    : Owner(owner),
      Lines(std::clamp<int32_t>(lines, 1, UINT16_MAX)),
      Width(static_cast<uint16_t>(std::clamp<int32_t>(width, 1, AnsiBufferCols))) {
    Data.resize(static_cast<std::size_t>(Lines));
    LineWrap.resize(static_cast<std::size_t>(Lines));
    ParseCodes = true;
    CLEAR();
}

TAnsiBuffer::~TAnsiBuffer() = default;

TAnsiCell* TAnsiBuffer::Cell(int X, int Y) {
    if (X < 1 || X > AnsiBufferCols || Y < 1 || Y > Lines) return nullptr;
    return &Data[static_cast<std::size_t>(Y - 1)][static_cast<std::size_t>(X - 1)];
}

const TAnsiCell* TAnsiBuffer::Cell(int X, int Y) const {
    return const_cast<TAnsiBuffer*>(this)->Cell(X, Y);
}

void TAnsiBuffer::CLEAR() {
    for (auto& line : Data) line.fill(TAnsiCell{0, 0});
    std::fill(LineWrap.begin(), LineWrap.end(), 0);
    LastLine = 1;
    CurX = 1;
    CurY = 1;
    Attr = 7;
    InPipe = InSpeed = InAt = InCtrlC = InCtrlY = false;
    CodesSeen = false;
    Code.clear();
    PauseScreen = 1;
    AllowAbort = 2;
    DisplaySpeed = 0;
    ClearScreen = false;
    CRLFAtEOF = true;
    RESETSTATE();
}

void TAnsiBuffer::RESETSTATE() {
    State = 0;
    Params.clear();
}

// ---------------------------------------------------------------------------
// Loading and parsing

bool TAnsiBuffer::LOADFILE(const std::string& FileName, bool Append) {
    if (FileName.empty()) return false;
    if (Append) {
        FINDLASTLINE();
        MOVEXY(1, LastLine + 1);
    } else {
        CLEAR();
    }
    TBinFile f(FileName);
    if (!IORESET(f, 1, fmReadDenyNone)) return false;

    char block[AnsiBufferBlock];
    bool readOk = true;
    for (;;) {
        int32_t got = 0;
        if (!IOBLOCKREAD(f, block, AnsiBufferBlock, got)) {
            readOk = false;
            break;
        }
        if (got <= 0 || PROCESSBUF(block, static_cast<uint16_t>(got))) break;
    }
    f.Close();

    // The last line in use is raised before each byte, so characters that
    // the file's last byte stored past a wrap (a failed code is stored
    // whole) would not count; lines with text up to the cursor do.
    for (int y = std::min<int>(CurY, Lines); y > LastLine; y--)
        if (GETLINELENGTH(y) > 0) {
            LastLine = static_cast<uint16_t>(y);
            break;
        }

    // Gaps left by cursor movement inside a line read as blanks.
    const int last = std::min<int>(LastLine, Lines);
    for (int y = 1; y <= last; y++) {
        const int len = GETLINELENGTH(y);
        for (int x = 1; x <= len; x++) {
            TAnsiCell& c = Data[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)];
            if (c.Ch != 0) continue;
            c.Ch = ' ';
            if (c.Attr == 0) c.Attr = 7;
        }
    }
    // A read that failed part way is not reported as a whole load.
    return readOk;
}

bool TAnsiBuffer::PROCESSBUF(const void* Buf, uint16_t Size) {
    const uint8_t* p = static_cast<const uint8_t*>(Buf);
    for (uint16_t i = 0; i < Size; i++) {
        if (CurY > LastLine) LastLine = CurY;
        const uint8_t b = p[i];
        if (b == 10) {
            if (CurY >= Lines) return true;  // buffer full: the rest is ignored
            if (InPipe) {
                const std::string held = Code;
                InPipe = false;
                Code.clear();
                ADDCHAR('|');
                for (char c : held) PROCESSCHAR(static_cast<uint8_t>(c));
            }
            MOVEXY(1, CurY + 1);
        } else if (b == 26) {
            return true;  // end-of-file mark: a SAUCE record may follow
        } else {
            PROCESSCHAR(b);
        }
    }
    return false;
}

void TAnsiBuffer::PROCESSCHAR(uint8_t Ch) {
    if (InSpeed) {
        SpeedCode(Ch);
    } else if (InAt) {
        AtCode(Ch);
    } else if (InCtrlC) {
        InCtrlC = false;
        if (IsDigit(Ch)) {
            Attr = kCtrlCAttr[Ch - '0'];
        } else {
            ADDCHAR(3);
            PlainChar(Ch);
        }
    } else if (InCtrlY) {
        CtrlYCode(Ch);
    } else if (InPipe) {
        PipeCode(Ch);
    } else {
        PlainChar(Ch);
    }
}

// Characters of a code that turned out not to be one go through the plain
// character handling again, so a code among them starts, while the pending
// flags of the failed code decide the rest (a "|" fed back while a pipe code
// is still pending is stored as text).
void TAnsiBuffer::FeedAsText(const std::string& Text) {
    for (char c : Text) PlainChar(static_cast<uint8_t>(c));
}

void TAnsiBuffer::SpeedCode(uint8_t Ch) {
    Code += static_cast<char>(Ch);
    if (Code.size() < 2) return;
    const std::string held = Code;
    Code.clear();
    InSpeed = false;
    const auto c0 = static_cast<uint8_t>(held[0]), c1 = static_cast<uint8_t>(held[1]);
    if (IsDigit(c0) && IsDigit(c1)) {
        const int v = (c0 - '0') * 10 + (c1 - '0');
        DisplaySpeed = static_cast<uint8_t>(v == 0 ? 0 : v / 10 + 1);
        return;
    }
    ADDCHAR('|');
    FeedAsText(held);
}

void TAnsiBuffer::AtCode(uint8_t Ch) {
    const bool hasX = !Code.empty() && Code[0] == 'X';
    const std::size_t digits = Code.size() - (hasX ? 1 : 0);
    if (digits == 2) {
        if (Ch == '@') {
            const int fg = AtHex(static_cast<uint8_t>(Code[hasX ? 1 : 0]));
            const int bg = AtHex(static_cast<uint8_t>(Code[hasX ? 2 : 1]));
            Attr = static_cast<uint8_t>(fg + 16 * bg);
            Code.clear();
            InAt = false;
            return;
        }
    } else if ((Code.empty() && Ch == 'X') || AtHex(Ch) >= 0) {
        Code += static_cast<char>(Ch);
        return;
    }
    const std::string held = Code + static_cast<char>(Ch);
    Code.clear();
    InAt = false;
    ADDCHAR('@');
    FeedAsText(held);
}

void TAnsiBuffer::CtrlYCode(uint8_t Ch) {
    if (Ch == 25 && Code.empty()) {
        ADDCHAR(25);  // a doubled byte 25 is the character itself
        return;
    }
    Code += static_cast<char>(Ch);
    if (Code.size() < 2) return;
    const std::string held = Code;
    Code.clear();
    InCtrlY = false;
    const auto kind = static_cast<uint8_t>(held[0]), arg = static_cast<uint8_t>(held[1]);
    int hex = -1;
    if (IsDigit(arg)) hex = arg - '0';
    else if (arg >= 'A' && arg <= 'F') hex = arg - 'A' + 10;
    else if (arg >= 'a' && arg <= 'f') hex = arg - 'a' + 10;

    if (kind == 'c' && hex >= 0) {
        SETFORE(static_cast<uint8_t>(AnsiToPcColour[hex & 7] + (hex & 8)));
    } else if (kind == 'z' && arg >= '0' && arg <= '7') {
        SETBACK(AnsiToPcColour[arg - '0']);
    } else if (kind == 'n' && arg == '1') {
        MOVEXY(1, CurY + 1);
    } else if (kind == 'q' && arg == '1') {
        // accepted, no effect
    } else {
        ADDCHAR(25);
        FeedAsText(held);
    }
}

void TAnsiBuffer::PipeCode(uint8_t Ch) {
    if (Ch == '|' && Code.empty()) {
        ADDCHAR('|');  // "||": one bar stored, the code still pending
        return;
    }
    if (Ch == ' ') {
        ADDCHAR('|');
        for (char c : Code) ADDCHAR(static_cast<uint8_t>(c));
        ADDCHAR(' ');
        InPipe = false;
        Code.clear();
        return;
    }
    Code += static_cast<char>(Ch);
    if (Code.size() < 2) return;

    // "|[X" and "|[Y" with two digits place the cursor, as the pipe save's
    // header does, so a saved text loads back at the same place.
    const bool cursorCode = Code[0] == '[' && (Code[1] == 'X' || Code[1] == 'Y');
    bool done = false;
    if (cursorCode) {
        if (Code.size() > 2 && !IsDigit(Ch)) {
            // falls through to the characters being text
        } else if (Code.size() < 4) {
            return;
        } else {
            const int v = (Code[2] - '0') * 10 + (Code[3] - '0');
            if (Code[1] == 'X') MOVEXY(v, CurY);
            else MOVEXY(CurX, v);
            done = true;
        }
    } else {
        const auto c0 = static_cast<uint8_t>(Code[0]), c1 = static_cast<uint8_t>(Code[1]);
        const int v = IsDigit(c0) && IsDigit(c1) ? (c0 - '0') * 10 + (c1 - '0') : -1;
        done = true;
        if (v >= 0 && v <= 31) {
            CodesSeen = true;
            if (v < 16) SETFORE(static_cast<uint8_t>(v));
            else SETBACK(static_cast<uint8_t>(v - 16));
        } else if (Code == "AA") {
            AllowAbort = 1;
        } else if (Code == "AO") {
            AllowAbort = 0;
        } else if (Code == "CL") {
            ClearScreen = true;
        } else if (Code == "PO") {
            PauseScreen = 0;
        } else if (Code == "DI") {
            InSpeed = true;
        } else {
            done = false;
        }
    }
    const std::string held = Code;
    Code.clear();
    if (!done) {
        ADDCHAR('|');
        FeedAsText(held);  // InPipe still set: a "|" among them is text
    }
    InPipe = false;
}

void TAnsiBuffer::PlainChar(uint8_t Ch) {
    switch (State) {
    case 0:
        switch (Ch) {
        case 0: break;
        case 9: MOVEXY(CurX + 8, CurY); break;
        case 12: ClearScreen = true; break;
        case 13: CurX = 1; break;
        case ESC: State = 1; break;
        default:
            if (!ParseCodes) {
                ADDCHAR(Ch);
            } else if (Ch == 3) {
                InCtrlC = true;
            } else if (Ch == 25) {
                InCtrlY = true;
                Code.clear();
            } else if (Ch == '@') {
                InAt = true;
                Code.clear();
            } else if (Ch == '|') {
                if (InPipe) {
                    ADDCHAR('|');
                } else {
                    InPipe = true;
                    Code.clear();
                }
            } else {
                ADDCHAR(Ch);
            }
            break;
        }
        break;
    case 1:
        if (Ch == '[') {
            State = 2;
            Params.clear();
            CodesSeen = true;
        } else {
            State = 0;
        }
        break;
    default:
        CHECKCODE(Ch);
        break;
    }
    LastChar = Ch;
}

bool TAnsiBuffer::ADDCHAR(uint8_t Ch) {
    // Callers set the cursor directly; it never points outside the lines.
    CurX = static_cast<uint16_t>(std::clamp<int>(CurX, 1, Width));
    CurY = static_cast<uint16_t>(std::clamp<int>(CurY, 1, Lines));
    Data[CurY - 1u][CurX - 1u] = TAnsiCell{Ch, Attr};
    if (CurX < Width) {
        CurX++;
    } else if (CurY != Lines) {
        CurY++;
        CurX = 1;
    } else {
        return true;
    }
    return false;
}

void TAnsiBuffer::SETFORE(uint8_t Color) {
    Attr = static_cast<uint8_t>((Attr & 240) + (Color & 15));
    CodesSeen = true;
}

void TAnsiBuffer::SETBACK(uint8_t Color) {
    Attr = static_cast<uint8_t>((Attr & 15) + (Color & 15) * 16);
    CodesSeen = true;
}

void TAnsiBuffer::MOVEXY(int32_t X, int32_t Y) {
    CurX = static_cast<uint16_t>(std::clamp<int32_t>(X, 1, Width));
    CurY = static_cast<uint16_t>(std::clamp<int32_t>(Y, 1, Lines));
}

// ---------------------------------------------------------------------------
// The ANSI parser

int32_t TAnsiBuffer::PARSENUMBER() { return ANSIPARSENUMBER(Params); }

void TAnsiBuffer::MOVEUP() {
    int32_t n = PARSENUMBER() & 0xFFFF;
    if (n == 0) n = 1;
    MOVEXY(CurX, std::max<int32_t>(CurY - n, 1));
}

void TAnsiBuffer::MOVEDOWN() {
    int32_t n = PARSENUMBER() & 0xFF;
    if (n == 0) n = 1;
    MOVEXY(CurX, CurY + n);
}

void TAnsiBuffer::MOVERIGHT() {
    int64_t n = PARSENUMBER();
    if (n == 0) n = 1;
    MOVEXY(static_cast<int32_t>(std::min<int64_t>(CurX + n, AnsiBufferCols)), CurY);
}

void TAnsiBuffer::MOVELEFT() {
    int64_t n = PARSENUMBER();
    if (n == 0) n = 1;
    MOVEXY(static_cast<int32_t>(std::max<int64_t>(CurX - n, 1)), CurY);
}

void TAnsiBuffer::MOVECURSOR() {
    int32_t y = PARSENUMBER() & 0xFF;
    int32_t x = PARSENUMBER() & 0xFF;
    MOVEXY(x == 0 ? 1 : x, y == 0 ? 1 : y);
}

void TAnsiBuffer::EraseInLine() {
    const int32_t how = PARSENUMBER();
    const int x = std::clamp<int>(CurX, 1, AnsiBufferCols);
    int from = 1, to = AnsiBufferCols;
    if (how == 0) from = x;
    else if (how == 1) to = x;
    else if (how != 2) return;
    TAnsiLine& line = Data[static_cast<std::size_t>(std::clamp<int>(CurY, 1, Lines) - 1)];
    for (int x = from; x <= to; x++) line[static_cast<std::size_t>(x - 1)] = TAnsiCell{' ', Attr};
}

void TAnsiBuffer::SelectGraphicRendition() {
    // Unlike the terminal, a bare ESC [ m keeps the colour.
    while (!Params.empty()) {
        const auto n = static_cast<uint8_t>(PARSENUMBER());
        uint8_t a = Attr;
        if (n == 0) {
            a = 7;
        } else if (n == 1) {
            a |= 8;
        } else if (n == 5) {
            a |= 128;
        } else if (n == 7) {
            a &= 247;
            a = static_cast<uint8_t>(((a & 112) >> 4) + ((a & 7) << 4) + (a & 128));
        } else if (n >= 30 && n <= 37) {
            a = static_cast<uint8_t>((a & 248) + AnsiToPcColour[n - 30]);
        } else if (n >= 40 && n <= 47) {
            a = static_cast<uint8_t>((a & 143) | (AnsiToPcColour[n - 40] << 4));
        }
        Attr = a;
    }
}

void TAnsiBuffer::CHECKCODE(uint8_t Ch) {
    if (Ch < '0') {
        RESETSTATE();
        return;
    }
    if (IsDigit(Ch) || Ch == ';' || Ch == '?') {
        if (Params.size() < 255) Params += static_cast<char>(Ch);
        return;
    }
    switch (Ch) {
    case 'A': MOVEUP(); break;
    case 'B': MOVEDOWN(); break;
    case 'C': MOVERIGHT(); break;
    case 'D': MOVELEFT(); break;
    case 'H':
    case 'f': MOVECURSOR(); break;
    case 'J': ClearScreen = true; break;
    case 'K': EraseInLine(); break;
    case 'h': break;
    case 'm': SelectGraphicRendition(); break;
    case 's':
        SavedX = CurX;
        SavedY = CurY;
        break;
    case 'u': MOVEXY(SavedX, SavedY); break;
    default: break;  // anything else abandons the sequence
    }
    RESETSTATE();
}

// ---------------------------------------------------------------------------
// Lines

void TAnsiBuffer::SETLINETEXT(int32_t Line, const std::string& Text) {
    if (Line < 1 || Line > Lines) return;
    TAnsiLine& line = Data[static_cast<std::size_t>(Line - 1)];
    line.fill(TAnsiCell{0, 0});
    const std::size_t n = std::min<std::size_t>(Text.size(), AnsiBufferCols);
    for (std::size_t i = 0; i < n; i++) line[i] = TAnsiCell{static_cast<uint8_t>(Text[i]), Attr};
}

std::string TAnsiBuffer::GETLINETEXT(int32_t Line) const {
    std::string out;
    const int len = GETLINELENGTH(Line);
    for (int x = 1; x <= len; x++) out += static_cast<char>(Cell(x, Line)->Ch);
    return out;
}

uint8_t TAnsiBuffer::GETLINELENGTH(int32_t Line) const {
    if (Line < 1 || Line > Lines) return 0;
    const TAnsiLine& line = Data[static_cast<std::size_t>(Line - 1)];
    int len = AnsiBufferCols;
    while (len > 0 && line[static_cast<std::size_t>(len - 1)].Ch == 0) len--;
    return static_cast<uint8_t>(len);
}

bool TAnsiBuffer::ISBLANKLINE(int32_t Line) const {
    if (Line < 1 || Line > Lines) return true;
    for (const TAnsiCell& c : Data[static_cast<std::size_t>(Line - 1)])
        if (c.Ch != 0 && c.Ch != ' ' && c.Ch != 255) return false;
    return true;
}

void TAnsiBuffer::FINDLASTLINE() {
    LastLine = static_cast<uint16_t>(Lines);
    while (LastLine > 1 && ISBLANKLINE(LastLine)) LastLine--;
}

void TAnsiBuffer::SETLINECOLOR(uint8_t NewAttr, int32_t Line) {
    if (Line < 1 || Line > Lines) return;
    for (TAnsiCell& c : Data[static_cast<std::size_t>(Line - 1)]) c.Attr = NewAttr;
}

void TAnsiBuffer::INSERTLINE(int32_t Line) {
    if (LastLine >= Lines || Line < 1 || Line > Lines) return;
    const int32_t old = LastLine;
    LastLine++;
    // Line y + 1 takes line y, from the old last line up to the given one.
    for (int32_t y = old; y >= Line; y--)
        Data[static_cast<std::size_t>(y)] = Data[static_cast<std::size_t>(y - 1)];
    Data[static_cast<std::size_t>(Line - 1)].fill(TAnsiCell{0, 0});
}

void TAnsiBuffer::REMOVELINE(int32_t Line) {
    if (LastLine == 0 || Line < 1 || Line > Lines) return;
    const int32_t last = std::min<int32_t>(LastLine, Lines);
    for (int32_t y = Line; y < last; y++)
        Data[static_cast<std::size_t>(y - 1)] = Data[static_cast<std::size_t>(y)];
    Data[static_cast<std::size_t>(last - 1)].fill(TAnsiCell{0, 0});
    LastLine--;
}

bool TAnsiBuffer::HASCOLOR() const {
    const int last = std::min<int>(LastLine, Lines);
    for (int y = 1; y <= last; y++) {
        const int len = GETLINELENGTH(y);
        for (int x = 1; x <= len; x++) {
            const uint8_t a = Cell(x, y)->Attr;
            if (a != 7 && a != 0) return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Saving

std::string TAnsiBuffer::ATTR2ANSI(uint8_t OldAttr, uint8_t NewAttr) {
    if (OldAttr == NewAttr) return "";
    int of = OldAttr & 15, ob = OldAttr >> 4;
    const int nf = NewAttr & 15, nb = NewAttr >> 4;
    TAnsiSgr sgr;
    // Bold and blink are dropped only by a reset, which returns to 7 on 0.
    if ((of != 7 && nf == 7) || (of >= 8 && nf < 8) || (ob >= 8 && nb < 8)) {
        sgr.Add("0");
        of = 7;
        ob = 0;
    }
    if (nf >= 8 && of < 8) {
        sgr.Add("1");
        of |= 8;
    }
    if ((nb & 8) != (ob & 8)) {
        sgr.Add("5");
        ob |= 8;
    }
    if (nf != of) sgr.Foreground(nf);
    if (nb != ob) sgr.Background(nb);
    return sgr.Sequence();
}

std::string TAnsiBuffer::GETSAVEHEADER(uint8_t Format) const {
    std::string h;
    if (Format == 0) {
        if (ClearScreen) h = "|CL";
    } else if (Format == 1) {
        h = ClearScreen ? "|07|16|CL" : "|07|16|[X01|[Y01";
    } else if (Format == 2) {
        h = ClearScreen ? "\x1b[0m\x1b[1;1H\x1b[2J" : "\x1b[0m\x1b[1;1H";
    }
    if (AllowAbort == 0) h += "|AO";
    else if (AllowAbort == 1) h += "|AA";
    if (PauseScreen == 0) h += "|PO";
    if (DisplaySpeed >= 1 && DisplaySpeed <= 10) h += kSpeedCodes[DisplaySpeed];
    return h;
}

int TAnsiBuffer::SaveLength(int32_t Line) const {
    // Cells past Width (an erase to the end of a line fills all 160) are
    // not part of the text: written out they would wrap into the next line.
    return std::min<int>(GETLINELENGTH(Line), Width);
}

uint8_t TAnsiBuffer::SAVEASCII(const std::string& FileName) const {
    TSaveFile out(FileName);
    if (out.Opened() != 0) return static_cast<uint8_t>(out.Opened());
    out.Put(GETSAVEHEADER(0));
    const int last = std::min<int>(LastLine, Lines);
    std::string line;
    for (int y = 1; y <= last; y++) {
        line.clear();
        const int len = GETLINELENGTH(y);
        for (int x = 1; x <= len; x++) {
            const uint8_t ch = Cell(x, y)->Ch;
            line += static_cast<char>(ch < 32 ? ' ' : ch);
        }
        line += "\r\n";
        out.Put(line);
    }
    return out.Commit();
}

uint8_t TAnsiBuffer::SAVEPIPE(const std::string& FileName, bool Overwrite, bool ColorEachLine,
                              uint8_t MaxLineLength, bool NoHeader) const {
    if (!Overwrite && FILEEXIST(FileName)) return 0;
    TSaveFile out(FileName);
    if (out.Opened() != 0) return static_cast<uint8_t>(out.Opened());
    const bool colours = HASCOLOR();
    int lastFg = 7, lastBg = 0;
    if (!NoHeader) out.Put(GETSAVEHEADER(1));
    const int last = std::min<int>(LastLine, Lines);
    std::string line;
    for (int y = 1; y <= last; y++) {
        line.clear();
        int count = SaveLength(y);
        if (MaxLineLength > 0 && count > MaxLineLength) count = MaxLineLength;
        for (int x = 1; x <= count; x++) {
            const TAnsiCell& c = *Cell(x, y);
            if (colours) {
                const int fg = c.Attr & 15, bg = c.Attr >> 4;
                const bool lineStart = ColorEachLine && x == 1;
                if (fg != lastFg || lineStart) {
                    line += "|" + TwoDigits(fg);
                    lastFg = fg;
                }
                if (bg != lastBg || lineStart) {
                    line += "|" + TwoDigits(bg + 16);
                    lastBg = bg;
                }
            }
            line += static_cast<char>(c.Ch < 32 ? ' ' : c.Ch);
        }
        // A line that fills the width continues on the next one when loaded,
        // so it takes no line end.
        if (count != Width) line += "\r\n";
        out.Put(line);
    }
    return out.Commit();
}

namespace {

// The ANSI save's output: pieces of text and line breaks, kept within a
// physical line length by cursor movement when one is asked for.
class TAnsiWriter {
public:
    TAnsiWriter(TSaveFile& out, int32_t lineLength, int width, int lastLine, int lines)
        : Out(out), L(lineLength), Width(width), LastLine(lastLine), Lines(lines) {}

    // A piece beginning at column X of line Y.
    void Piece(const std::string& s, int X, int Y) {
        const int64_t len = static_cast<int64_t>(s.size());
        // A line feed on the buffer's last line would end loading, so a
        // piece there is never moved to a new physical line.
        if (L >= 39 && Count + len > L - 3 && Y < Lines) {
            std::string moves = "\x1b[A";
            if (X > 1) moves += "\x1b[" + std::to_string(X - 1) + "C";
            Out.Put("\n");
            Out.Put(moves);
            Out.Put(s);
            Count = len + static_cast<int64_t>(moves.size());
        } else {
            Out.Put(s);
            Count += len;
        }
    }

    // The end of a line shorter than the width; X is its length (1 when
    // empty), Y the line.
    void Break(int X, int Y) {
        if (L >= 39 && Count <= L - 10) {
            const std::string s = "\x1b[B\x1b[" + std::to_string(X) + "D";
            Out.Put(s);
            Count += static_cast<int64_t>(s.size());
        } else {
            if (X < Width && Y < LastLine) Out.Put("\n");
            Count = 0;
        }
    }

private:
    TSaveFile& Out;
    const int64_t L;
    const int Width;
    const int LastLine;
    const int Lines;
    int64_t Count = 0;  // characters on the current physical line
};

}  // namespace

uint8_t TAnsiBuffer::SAVEANSI(const std::string& FileName, int32_t LineLength, bool Compress) const {
    TSaveFile out(FileName);
    if (out.Opened() != 0) return static_cast<uint8_t>(out.Opened());
    const int last = std::min<int>(LastLine, Lines);
    TAnsiWriter w(out, LineLength, Width, last, Lines);
    uint8_t cur = 7;
    int run = 0;
    w.Piece(GETSAVEHEADER(2), 1, 1);
    for (int y = 1; y <= last; y++) {
        const int len = SaveLength(y);
        int first = 0;
        for (int x = 1; x <= len; x++) {
            const TAnsiCell& c = *Cell(x, y);
            // An empty cell inside the line is a blank: byte 0 would not
            // move the cursor when the file is read.
            const uint8_t ch = c.Ch == 0 ? ' ' : c.Ch;
            const int bg = c.Attr >> 4;
            if (first == 0 && ((ch != ' ' && ch != 255) || bg != 0)) first = x;
            // The line's last cell is always written itself, so the cursor
            // ends after it (and wraps at the full width) when read.
            if (ch == ' ' && bg == 0 && x != len) {
                run++;
                continue;
            }
            if (run > 0) {
                const int at = x - run;
                if ((cur >> 4) != 0) {
                    const auto plain = static_cast<uint8_t>(cur & 15);
                    w.Piece(ATTR2ANSI(cur, plain), at, y);
                    cur = plain;
                }
                if (first == x || (run > 4 && Compress))
                    w.Piece("\x1b[" + std::to_string(run) + "C", at, y);
                else
                    w.Piece(std::string(static_cast<std::size_t>(run), ' '), at, y);
                run = 0;
            }
            const std::string seq = ATTR2ANSI(cur, c.Attr);
            if (!seq.empty()) {
                w.Piece(seq, x, y);
                cur = c.Attr;
            }
            w.Piece(std::string(1, static_cast<char>(ch)), x, y);
        }
        if (len < Width) w.Break(len > 0 ? len : 1, y);
    }
    if (CRLFAtEOF) out.Put("\r\n");
    return out.Commit();
}
