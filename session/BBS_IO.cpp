#include "session/BBS_IO.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Input.h"
#include "foundation/m_Pipe.h"
#include "foundation/m_Strings.h"
#include "foundation/m_Term_Ansi.h"
#include "session/BBS_Ansi_Buffer.h"
#include "session/BBS_Core.h"
#include "session/BBS_User.h"

namespace {

// LastMCI when the last code gave no value.
const std::string NoValue(1, '\xff');

constexpr uint8_t KeyBackspace = 8;
constexpr uint8_t KeyEnter = 13;
constexpr uint8_t KeyCtrlY = 25;
constexpr uint8_t KeyRedraw = 2;

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Extended keys a key read passes on (PC scan codes; 0 is a mouse event).
bool KnownExtendedKey(uint8_t Code) {
    return Code == 0 || (Code >= keyF1 && Code <= keyF10) || Code == keyHome || Code == keyUp ||
           Code == keyPgUp || Code == keyLeft || Code == keyRight || Code == keyEnd ||
           Code == keyDown || Code == keyPgDn || Code == keyInsert || Code == keyDelete ||
           Code == keyF11 || Code == keyF12;
}

int DecimalDigits(int64_t Value) {
    int n = 1;
    for (int64_t v = Value < 0 ? -Value : Value; v >= 10; v /= 10) ++n;
    return n;
}

// Whether the typed digits can still grow into a number within Low..High:
// some number of further digits puts them in range. A leading zero stands
// only for the number 0 itself.
bool ValidNumberPrefix(const std::string& Digits, int64_t Low, int64_t High) {
    const int64_t p = STRS2I(Digits);
    if (Digits.size() > 1 && Digits[0] == '0') return false;
    if (p == 0) return Low <= 0 && High >= 0;
    for (int64_t scale = 1; p * scale <= High; scale *= 10) {
        if (p * scale + scale - 1 >= Low) return true;
    }
    return false;
}

// The display speed class of the code "DI" (its two digits) in bits per second.
int32_t SpeedClass(int64_t Digits) {
    static const int32_t speeds[] = {300, 1200, 2400, 4800, 9600, 19200, 28800, 38400, 57600,
                                     115200};
    if (Digits <= 0) return 0;
    if (Digits < 10) return 300;
    return speeds[std::min<int64_t>(Digits / 10, 9)];
}

// Text for a file name taken from a code: control characters and any folder
// part removed, so a display text can never name a file outside the theme's
// text folders unless it gives a full path.
std::string CleanCodeFileName(const std::string& Name, bool TrimBlanks) {
    std::string r;
    for (char c : Name)
        if (static_cast<uint8_t>(c) >= 32) r += c;
    if (TrimBlanks) r = STRSTRIPB(r, ' ');
    return JUSTFILE(r);
}

bool UserHasFlag(const RECUSER& U, char Set, char Letter) {
    const ACCESSFLAGTYPE flags = Set == '1' ? U.AF1 : U.AF2;
    return (flags >> (Letter - 64)) & 1u;
}

uint8_t CursorColumn() { return CONSOLE ? static_cast<uint8_t>(CONSOLE->CursorX) : 1; }
uint8_t CurrentAttr() { return CONSOLE ? CONSOLE->TextAttr : 7; }

}  // namespace

// ---------------------------------------------------------------------------
// Where the parameters of a format code come from: the text of OUTFULL or
// the display file of OUTFILE. One byte can be given back.

class TCodeSource {
public:
    virtual ~TCodeSource() = default;
    // The next byte; false at the end.
    virtual bool Next(uint8_t& B) = 0;
    virtual void Back() = 0;
    // Up to Count bytes (fewer at the end).
    std::string Take(int Count) {
        std::string r;
        uint8_t b;
        while (static_cast<int>(r.size()) < Count && Next(b)) r += static_cast<char>(b);
        return r;
    }
};

namespace {

class TTextSource : public TCodeSource {
public:
    TTextSource(const std::string& Text, std::size_t Pos) : Text_(Text), Pos(Pos) {}
    bool Next(uint8_t& B) override {
        if (Pos >= Text_.size()) {
            Pos = Text_.size() + 1;  // Back() after the end stays at the end
            return false;
        }
        B = static_cast<uint8_t>(Text_[Pos++]);
        return true;
    }
    void Back() override {
        if (Pos > 0) --Pos;
    }
    const std::string& Text_;
    std::size_t Pos;
};

// A display file read in blocks of 8192 bytes; byte 26 ends it, so that a
// SAUCE record after it is never shown.
class TFileSource : public TCodeSource {
public:
    explicit TFileSource(TBinFile& F) : File(F) {}
    bool Next(uint8_t& B) override {
        if (Ended) return false;
        if (Pos >= Len) {
            int32_t done = 0;
            if (File.BlockRead(Buf, sizeof(Buf), done) != IO_OK && done <= 0) done = 0;
            Len = done > 0 ? done : 0;
            Pos = 0;
            if (Len == 0) {
                Ended = true;
                return false;
            }
        }
        B = Buf[Pos++];
        if (B == 26) {
            Ended = true;
            return false;
        }
        return true;
    }
    void Back() override {
        if (!Ended && Pos > 0) --Pos;
    }

private:
    TBinFile& File;
    uint8_t Buf[8192];
    int32_t Len = 0;
    int32_t Pos = 0;
    bool Ended = false;
};

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

TBBSIO::TBBSIO(TBBSCore* Owner) : Core(Owner) {
    RESETIODATA();
    std::fill(std::begin(OutBuf), std::end(OutBuf), 0);
    OutBufPos = 0;
    if (CONSOLE) Term = new TTermAnsi(CONSOLE);
}

TBBSIO::~TBBSIO() { delete Term; }

void TBBSIO::RESETIODATA() {
    FmtPending = 0;
    FmtLength = 0;
    FmtMode = 0;
    KeyStuffed = 0;
    KeyStuffPos = 1;
    KeyStuffBuf.clear();
    AllowPause = 0;
    AllowMCI = 1;
    AllowArrow = 0;
    AllowMoveCodes = 0;
    IsArrow = 0;
    UseInField = 1;
    UseInBrackets = 0;
    InLenSet = 0;
    InMaxSet = 0;
    YNDefaultSet = 0;
    YNDefault = 0;
    YNBoxSet = 0;
    InLen = 0;
    InMax = 0;
    NoFile = 0;
    Graphics = 0;
    UseUTF8 = 0;
    PausePtr = 1;
    LastMCI.clear();
    HistoryCount = 0;
    GetKeyHook = nullptr;
    GetKeyHookData = nullptr;
    RangeValue = -1;
    SavedAttr = 7;
    SavedScreen.reset();
    NoFlush = 0;
    TermType.clear();
    MCISpacePad = 0;
    FontMode = LastFontMode = 0;
    ColorMode = LastColorMode = 0;
    // Until the terminal is known to take ANSI, no cursor positioning.
    if (CONSOLE) CONSOLE->NoPositioning = 1;
}

// ---------------------------------------------------------------------------
// Output

void TBBSIO::BUFADDCHAR(uint8_t Ch) {
    if (Term) Term->PROCESS(Ch);
    OutBuf[OutBufPos++] = Ch;
    if (OutBufPos >= static_cast<uint32_t>(OutBufSize)) BUFFLUSH();
}

void TBBSIO::BUFADDSTR(const std::string& Text) {
    for (char c : Text) BUFADDCHAR(static_cast<uint8_t>(c));
}

void TBBSIO::FollowWindowSize() {
    // The caller resized the window (NAWS through kis, SIGWINCH here):
    // paging and lists use the new size from now on.
    if (CONSOLE && CONSOLE->CHECKRESIZE()) SETTERMINALSIZE(CONSOLE->ScreenWidth, CONSOLE->ScreenHeight);
}

void TBBSIO::BUFFLUSH() {
    FollowWindowSize();
    if (Core && Core->Pipe && Core->Pipe->Connected && OutBufPos > 0)
        Core->Pipe->SENDTOPIPE(OutBuf, static_cast<int32_t>(OutBufPos));
    OutBufPos = 0;
    if (CONSOLE) CONSOLE->BUFFLUSH();
}

std::string TBBSIO::ShapePending(const std::string& Text, bool Pipes) {
    if (!FmtPending) return Text;
    FmtPending = 0;
    // Colour codes take no room on the screen, so OUTPIPE widens by them.
    const int codes = Pipes ? static_cast<int>(Text.size() - STRSTRIPPIPE(Text).size()) : 0;
    const int width = Pipes ? FmtLength + codes : (FmtLength & 0xFF);
    const char fill = FmtMode >= 20 && FmtMode <= 22 ? FmtChar : ' ';
    switch (FmtMode) {
    case 1:
    case 20:
        return STRPADR(Text, width, fill);
    case 2:
    case 21:
        return STRPADL(Text, width, fill);
    case 3:
    case 22:
        return STRPADC(Text, width, fill, true);
    case 23:
        if (Pipes) {
            if (static_cast<int>(Text.size()) - codes > FmtLength)
                return Text.substr(0, static_cast<std::size_t>(std::max(width, 0)));
            return Text;
        }
        return Text.substr(0, static_cast<std::size_t>(width));
    default:
        return Text;
    }
}

void TBBSIO::OUTRAW(const std::string& Text) { BUFADDSTR(ShapePending(Text, false)); }

void TBBSIO::OUTRAWLN(const std::string& Text) {
    BUFADDSTR(Text);
    BUFADDSTR("\r\n");
    PausePtr++;
}

void TBBSIO::OUTPIPE(const std::string& Source) {
    const std::string text = ShapePending(Source, true);
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c != '|' || i + 2 >= n) {
            BUFADDCHAR(static_cast<uint8_t>(c));
            ++i;
            continue;
        }
        const char a = text[i + 1], b = text[i + 2];
        if (a == '|') {
            BUFADDCHAR('|');
            ++i;  // the second "|" may start a code
            continue;
        }
        if (IsDigit(a) && IsDigit(b) && (a - '0') * 10 + (b - '0') <= 31) {
            BUFADDSTR(PIPE2ANSI(static_cast<uint8_t>((a - '0') * 10 + (b - '0'))));
            i += 3;
            continue;
        }
        const std::string code{a, b};
        if (code == "SA") {
            SavedAttr = CurrentAttr();
        } else if (code == "RA") {
            BUFADDSTR(ATTR2ANSI(SavedAttr));
        } else if (code == "CN") {
            SETCOLORMODE(1);
        } else if (code == "CY") {
            SETCOLORMODE(2);
        } else if (code == "LC") {
            SETCOLORMODE(LastColorMode);
        } else if (code == "LF") {
            SETFONTMODE(LastFontMode);
        } else if (code == "SF") {
            SETFONTMODE(static_cast<uint8_t>(STRS2I(text.substr(i + 3, 2))));
            i += 5;
            continue;
        } else if (code == "[X" && AllowMoveCodes && i + 4 < n) {
            std::size_t len = 2;
            if (text[i + 3] == '1' && i + 5 < n && IsDigit(text[i + 5])) len = 3;
            ANSIMOVEX(static_cast<uint16_t>(STRS2I(text.substr(i + 3, len))));
            i += 3 + len;
            continue;
        } else if (code == "[Y" && AllowMoveCodes) {
            ANSIMOVEY(static_cast<uint16_t>(STRS2I(text.substr(i + 3, 2))));
            i += 5;
            continue;
        } else {
            BUFADDCHAR('|');
            BUFADDCHAR(static_cast<uint8_t>(a));
            BUFADDCHAR(static_cast<uint8_t>(b));
        }
        i += 3;
    }
}

void TBBSIO::OUTPIPELN(const std::string& Text) {
    OUTPIPE(Text);
    BUFADDSTR("\r\n");
    PausePtr++;
}

void TBBSIO::OUTBS(int32_t Count, bool Destructive) {
    for (int32_t i = 0; i < Count; ++i) OUTRAW(Destructive ? "\b \b" : "\b");
}

std::string TBBSIO::OUTYN(bool Value) {
    return Core ? STRWORDGET(Value ? 3 : 2, Core->Prompts[522], ' ') : std::string();
}

std::string TBBSIO::OUTON(bool Value) {
    return Core ? STRWORDGET(Value ? 2 : 1, Core->Prompts[523], ' ') : std::string();
}

// ---------------------------------------------------------------------------
// Colour and cursor

std::string TBBSIO::PIPE2ANSI(uint8_t Color) {
    if (!Graphics || Color > 31) return {};
    const uint8_t attr = CurrentAttr();
    int f = attr & 0x0F;
    int b = attr >> 4;
    int n = Color;
    std::string params;
    bool reset = false;
    int background = b;
    if (n >= 16 && n <= 23 && b >= 8) {
        // Blink (or a bright background) can only be dropped by a reset,
        // after which the foreground and the new background are set again.
        params = "0;";
        background = n - 16;
        n = f;
        f = 7;
        b = 0;
        reset = true;
    }
    if (n >= 16) {
        int bg = n - 16;
        if (bg == b) return {};
        if (bg >= 8) {
            params += "5;";
            bg -= 8;
        }
        params += '4';
        params += PcToAnsiDigit[bg];
        return "\x1b[" + params + "m";
    }
    if (n == f && !reset) return {};
    if (n < 8 && f > 7) params += "0;";
    if (n > 7 && f < 8) params += "1;";
    params += '3';
    params += PcToAnsiDigit[n % 8];
    if (params.compare(0, 2, "0;") == 0) {
        // The reset also cleared the background: send it again.
        int bg = reset ? background : b;
        if (bg >= 8) {
            params += ";5";
            bg -= 8;
        }
        params += ";4";
        params += PcToAnsiDigit[bg];
    }
    return "\x1b[" + params + "m";
}

std::string TBBSIO::ATTR2ANSI(uint8_t Attr) {
    if (!Graphics || !CONSOLE) return {};
    return AttrChange(CONSOLE->TextAttr, Attr);
}

// The sequence from attribute From to Attr, the same change as a saved
// screen buffer's. Sending it moves the console's attribute (the emulator
// reads it): computing it must not, or the change would reach the
// terminal twice.
std::string TBBSIO::AttrChange(uint8_t From, uint8_t Attr) {
    if (Attr == From) return {};
    return TAnsiBuffer::ATTR2ANSI(From, Attr);
}

void TBBSIO::ANSICOLOR(uint8_t Attr) { BUFADDSTR(ATTR2ANSI(Attr)); }

void TBBSIO::ANSIGOTOXY(uint16_t X, uint16_t Y) {
    if (!Graphics) return;
    if (X == 0) X = CONSOLE ? CONSOLE->CursorX : 1;
    if (Y == 0) Y = CONSOLE ? CONSOLE->CursorY : 1;
    BUFADDSTR("\x1b[" + STRI2S(Y) + ";" + STRI2S(X) + "H");
}

void TBBSIO::ANSIMOVEX(uint16_t X) {
    if (!Graphics || !CONSOLE) return;
    const int cur = CONSOLE->CursorX;
    if (X > cur) BUFADDSTR("\x1b[" + STRI2S(X - cur) + "C");
    if (X < cur) BUFADDSTR("\x1b[" + STRI2S(cur - X) + "D");
}

void TBBSIO::ANSIMOVEY(uint16_t Y) {
    if (!Graphics || !CONSOLE) return;
    const int cur = CONSOLE->CursorY;
    if (Y > cur) BUFADDSTR("\x1b[" + STRI2S(Y - cur) + "B");
    if (Y < cur) BUFADDSTR("\x1b[" + STRI2S(cur - Y) + "A");
}

// A plain-text terminal would show the sequence as text.
void TBBSIO::ANSICLREOL() {
    if (Graphics) BUFADDSTR("\x1b[K");
}

void TBBSIO::ANSICLEAR() {
    BUFADDSTR(Graphics ? "\x1b[1;1H\x1b[2J" : "\f");
    PausePtr = 1;
    ++ClearCount;
}

void TBBSIO::SETTERMINALSIZE(int32_t Columns, int32_t Rows) {
    ScreenCols = static_cast<uint16_t>(std::clamp<int32_t>(Columns, 40, 160));
    ScreenRows = static_cast<uint16_t>(std::clamp<int32_t>(Rows, 24, 60));
    if (CONSOLE) {
        CONSOLE->ScreenWidth = ScreenCols;
        CONSOLE->ScreenHeight = ScreenRows;
        CONSOLE->WinBot = static_cast<uint8_t>(ScreenRows);
        CONSOLE->ScreenBottom = ScreenRows;
    }
}

void TBBSIO::SETCOLORMODE(uint8_t Mode) {
    if (!Graphics || !Core || Core->Theme.ColorMode == 0) return;
    if (Mode == 1)
        BUFADDSTR("\x1b[?33l\x1b[?35l");
    else if (Mode == 2)
        BUFADDSTR("\x1b[?33h\x1b[?35h");
    else
        return;
    LastColorMode = ColorMode;
    ColorMode = Mode;
}

void TBBSIO::SETFONTMODE(uint8_t Font) {
    if (!Graphics || !Core || Core->Theme.FontMode == 0) return;
    static const int ids[9] = {0, 0, 0, 42, 40, 41, 39, 38, 37};
    if (Font < 1 || Font > 8) return;
    BUFADDSTR("\x1b[0;" + STRI2S(ids[Font]) + " D");
    LastFontMode = FontMode;
    FontMode = Font;
}

// ---------------------------------------------------------------------------
// Display codes

bool TBBSIO::PARSEMCI(bool Send, const std::string& Code) {
    if (!AllowMCI || Code.size() < 2) return false;
    LastMCI = NoValue;
    bool isCode = false, hasValue = false;
    std::string value = CodeValue(Code.substr(0, 2), isCode, hasValue);
    if (!isCode) return false;
    if (hasValue) {
        if (MCISpacePad) {
            value = " " + value + " ";
            MCISpacePad = 0;
        }
        LastMCI = value.substr(0, SHORTSTRMAX);
        if (Send) OUTPIPE(value);
    }
    return true;
}

void TBBSIO::FormatParams(TCodeSource& Src, bool FromFile) {
    const uint8_t m = FmtMode;
    // The three kinds that shape the next value stay pending.
    const bool keep = m == 1 || m == 2 || m == 3 || m == 20 || m == 21 || m == 22 || m == 23;
    if (!keep) FmtPending = 0;
    uint8_t ch = 0;
    auto twoDigits = [&Src]() { return STRS2I(Src.Take(2)); };
    auto nextChar = [&Src, &ch]() { return Src.Next(ch) ? static_cast<char>(ch) : '\0'; };
    const uint16_t curX = CONSOLE ? CONSOLE->CursorX : 1;
    const uint16_t curY = CONSOLE ? CONSOLE->CursorY : 1;

    switch (m) {
    case 1:
    case 2:
    case 3:
    case 23:
        FmtLength = static_cast<int32_t>(twoDigits());
        return;
    case 20:
    case 21:
    case 22:
        FmtLength = static_cast<int32_t>(twoDigits());
        FmtChar = nextChar();
        return;
    case 4: {
        FmtLength = static_cast<int32_t>(twoDigits());
        const char c = nextChar();
        if (c) BUFADDSTR(std::string(static_cast<std::size_t>(FmtLength), c));
        return;
    }
    case 17: {
        FmtLength = static_cast<int32_t>(twoDigits());
        const char c = nextChar();
        if (c && curX < FmtLength)
            BUFADDSTR(std::string(static_cast<std::size_t>(FmtLength - curX + 1), c));
        return;
    }
    case 6: {
        std::string digits = Src.Take(2);
        if (digits.size() == 2 && digits[0] == '1') {
            uint8_t third;
            if (Src.Next(third)) {
                if (IsDigit(third))
                    digits += static_cast<char>(third);
                else
                    Src.Back();
            }
        }
        FmtLength = static_cast<int32_t>(STRS2I(digits));
        ANSIMOVEX(static_cast<uint16_t>(FmtLength));
        return;
    }
    case 7:
        FmtLength = static_cast<int32_t>(twoDigits());
        ANSIMOVEY(static_cast<uint16_t>(FmtLength));
        return;
    case 8:
    case 9:
    case 10:
    case 11: {
        FmtLength = static_cast<int32_t>(twoDigits());
        const int by = FmtLength;
        if (m == 8) ANSIMOVEY(static_cast<uint16_t>(std::max(1, curY - by)));
        if (m == 9) ANSIMOVEY(static_cast<uint16_t>(curY + by));
        if (m == 10) ANSIMOVEX(static_cast<uint16_t>(curX + by));
        if (m == 11) ANSIMOVEX(static_cast<uint16_t>(std::max(1, curX - by)));
        return;
    }
    case 12:
        InLen = static_cast<uint8_t>(twoDigits());
        InLenSet = 1;
        return;
    case 13:
        PausePtr = static_cast<uint16_t>(twoDigits());
        return;
    case 14:
        InMax = static_cast<uint8_t>(twoDigits());
        InMaxSet = 1;
        return;
    case 15: {
        FmtLength = static_cast<int32_t>(twoDigits());
        // Bounded: a terminal that does not move back must not hang us.
        for (int guard = 0; CONSOLE && CONSOLE->CursorX > FmtLength && guard < 255; ++guard)
            OUTBS(1, true);
        return;
    }
    case 16: {
        const int64_t d = twoDigits();
        if (FromFile) BaudEmu = SpeedClass(d);
        return;
    }
    case 29:
        SETFONTMODE(static_cast<uint8_t>(twoDigits()));
        return;
    case 30:
    case 31: {
        const std::string p = Src.Take(2);
        const bool ok = p.size() == 2 && (p[0] == '1' || p[0] == '2') && p[1] >= 'A' && p[1] <= 'Z';
        if (!ok) {
            BUFADDSTR((m == 30 ? "|FL" : "|FD") + p);
            return;
        }
        if (m == 30) {
            static const RECUSER noUser{};
            const RECUSER& u = Core && Core->User ? Core->User->ThisUser : noUser;
            OUTPIPE(OUTON(UserHasFlag(u, p[0], p[1])));
        } else {
            const AFDESCTYPE& names = p[0] == '1' ? BBSCFG.FlagNames1 : BBSCFG.FlagNames2;
            OUTPIPE(names[p[1] - 'A'].str());
        }
        return;
    }
    case 32: {
        const std::string p = Src.Take(2);
        const bool hex = p.size() == 2 && std::all_of(p.begin(), p.end(), [](char c) {
                             return IsDigit(c) || (c >= 'A' && c <= 'F');
                         });
        if (hex)
            BUFADDCHAR(static_cast<uint8_t>(STRH2I(p)));
        else
            BUFADDSTR("|HX" + p);
        return;
    }
    case 5: {
        // The name runs to the next "|" (or, in a file, a line end).
        std::string name;
        uint8_t b;
        while (Src.Next(b) && b != '|' && !(FromFile && b == 10)) name += static_cast<char>(b);
        name = CleanCodeFileName(name, !FromFile);
        if (!name.empty()) OUTFILE(name, true, 0, false, true, true);
        return;
    }
    case 27:
        if (Src.Next(ch)) BUFADDCHAR(ch);
        return;
    case 18:
    case 19:
    case 24:
    case 25:
    case 26:
    case 28:
        if (!FromFile) BoxCode(Src, m);
        return;
    default:
        return;
    }
}

void TBBSIO::BoxCode(TCodeSource& Src, uint8_t Mode) {
    const int count = Mode == 26 ? 6 : (Mode == 25 || Mode == 28) ? 5 : 4;
    // Skip to the first "#"; each parameter then ends at the next "#".
    uint8_t b;
    while (Src.Next(b) && b != '#') {
    }
    std::string p[6];
    for (int k = 0; k < count; ++k)
        while (Src.Next(b) && b != '#') p[k] += static_cast<char>(b);
    auto n = [&p](int k) { return static_cast<uint8_t>(STRS2I(p[k])); };
    switch (Mode) {
    case 18:
    case 19:
        SESSIONLINKS->ThemeMessageBox(Mode == 18 ? 0 : 1, n(0), n(1), p[2], p[3]);
        break;
    case 24:
        YNBoxAnswer = SESSIONLINKS->ThemeMessageBox(2, n(0), n(1), p[2], p[3]);
        YNBoxSet = 1;
        break;
    case 25:
        SESSIONLINKS->ThemeVerticalMenu(n(0), n(1), n(2), p[3], p[4]);
        break;
    case 26:
        SESSIONLINKS->ThemeBox(n(0), p[1], n(2), n(3), n(4), n(5));
        break;
    case 28: {
        const char key = SESSIONLINKS->HorizontalMenu(n(0), n(1), n(2), n(3), p[4]);
        if (key && KeyStuffBuf.size() < SHORTSTRMAX) {
            KeyStuffBuf += key;
            KeyStuffed = 1;
        }
        break;
    }
    default:
        break;
    }
}

void TBBSIO::OUTFULL(const std::string& Text) {
    const std::size_t n = Text.size();
    std::size_t i = 0;
    while (i < n) {
        if (Text[i] == '|' && i + 2 < n) {
            if (!PARSEMCI(true, Text.substr(i + 1, 2))) {
                BUFADDCHAR('|');
                ++i;
                continue;
            }
            i += 3;
            if (FmtPending) {
                TTextSource src(Text, i);
                FormatParams(src, false);
                i = std::min(src.Pos, n);
            }
            continue;
        }
        BUFADDCHAR(static_cast<uint8_t>(Text[i]));
        ++i;
    }
}

void TBBSIO::OUTFULLLN(const std::string& Text) {
    OUTFULL(Text);
    BUFADDSTR("\r\n");
    PausePtr++;
}

std::string TBBSIO::STRMCI(const std::string& Text) {
    std::string r;
    const std::size_t n = Text.size();
    for (std::size_t i = 0; i < n;) {
        if (Text[i] == '|' && i + 2 < n) {
            const std::string code = Text.substr(i + 1, 2);
            if (code[0] >= '0' && code[0] <= '3') {
                r += Text.substr(i, 3);
            } else if (PARSEMCI(false, code)) {
                if (LastMCI != NoValue) r += LastMCI;
            } else {
                r += "|" + code;
            }
            i += 3;
            continue;
        }
        r += Text[i++];
    }
    return r;
}

// ---------------------------------------------------------------------------
// Display files and paging

std::string TBBSIO::FINDDISPLAY(const std::string& Name) {
    if (Name.empty() || JUSTFILE(Name).find('.') != std::string::npos || !Core) return Name;
    std::string f;
    if (Graphics == 1) f = Core->FINDTEMPLATE(Name, "ans");
    if (f.empty()) f = Core->FINDTEMPLATE(Name, "asc");
    return f;
}

std::string TBBSIO::DISPLAYPATH(const std::string& Name) {
    if (!Core || Name.empty()) return "";
    if (Name.find('/') != std::string::npos) return FINDDISPLAY(Name);
    const std::string themes = BBSCFG.ThemePath.str();
    std::string file = FINDDISPLAY(Core->Theme.TextPath.str() + Name);
    if (file.empty() && !Core->Theme.TextFallback.empty())
        file = FINDDISPLAY(themes + Core->Theme.TextFallback.str() + "/text/" + Name);
    if (file.empty() && Core->Theme.DefText && !Core->IsDefaultTheme)
        file = FINDDISPLAY(themes + BBSCFG.DefaultTheme.str() + "/text/" + Name);
    return file;
}

bool TBBSIO::OUTFILE(const std::string& Name, bool Paging, int32_t Speed, bool OnlyNew,
                     bool AbortAllowed, bool Codes) {
    NoFile = 1;
    FileMode = fmRWDenyNone;
    const std::string file = DISPLAYPATH(Name);
    if (file.empty()) return false;
    TBinFile f(file);
    // Read only: a theme's files may be read-only to the node.
    FileMode = fmReadDenyNone;
    const bool opened = f.Reset(1) == IO_OK;
    FileMode = fmRWDenyNone;
    if (!opened) return false;
    if (OnlyNew && Core->User) {
        struct stat st{};
        uint32_t fileDos = 0;
        if (::fstat(f.Handle(), &st) == 0) {
            struct tm t{};
            const time_t mt = st.st_mtime;
            localtime_r(&mt, &t);
            DATETIME dt{static_cast<uint16_t>(t.tm_year + 1900), static_cast<uint16_t>(t.tm_mon + 1),
                        static_cast<uint16_t>(t.tm_mday),         static_cast<uint16_t>(t.tm_hour),
                        static_cast<uint16_t>(t.tm_min),          static_cast<uint16_t>(t.tm_sec)};
            fileDos = DATEDT2DOS(dt);
        }
        if (fileDos < DATEUNIX2DOS(static_cast<uint32_t>(Core->User->ThisUser.LastOn))) {
            f.Close();
            return false;
        }
    }
    NoFile = 0;
    const uint8_t savedPause = AllowPause, savedAbort = AllowAbort, savedMCI = AllowMCI;
    AllowPause = Paging;
    AllowAbort = AbortAllowed;
    AllowMCI = Codes;
    PausePtr = 1;
    BaudEmu = Speed;

    TFileSource src(f);
    const uint64_t start = TIMERMS();
    uint64_t lastLook = start;
    uint64_t sent = 0;
    uint32_t count = 0;
    uint8_t b;
    bool stop = false;
    // A full screen (one that clears the screen, shown without paging) ends
    // on the last row: the line end after that row would scroll the whole
    // screen up a line. It is held back, and sent only when the file goes
    // on printing after it.
    const uint32_t clears = ClearCount;
    uint32_t lastFour = 0;
    bool cleared = false, heldLineEnd = false;
    auto fullScreen = [&] { return Graphics == 1 && !AllowPause && (cleared || ClearCount != clears); };
    auto releaseLineEnd = [&] {
        if (!heldLineEnd) return;
        heldLineEnd = false;
        BUFADDCHAR(10);
        PausePtr++;
    };
    while (!stop && !Core->ShutDown && src.Next(b)) {
        bool abort = false;
        if (heldLineEnd && b != 13 && b != 27 && !(Term && Term->State != 0)) releaseLineEnd();
        lastFour = (lastFour << 8) | b;
        if (lastFour == 0x1b5b324a) cleared = true;  // ESC [ 2 J
        if (++count % 10 == 0 && (AllowAbort || BaudEmu > 0)) {
            if (AllowAbort && TIMERMS() - lastLook > 250) {
                lastLook = TIMERMS();
                abort = INKEY(0) == ' ';
            }
            if (BaudEmu > 0) {
                sent += 10;
                while (!Core->ShutDown &&
                       sent * 8 * 1000 / (TIMERMS() - start + 1) > static_cast<uint64_t>(BaudEmu))
                    WAITMS(1);
                BUFFLUSH();
            }
        }
        if (b == 10 && CONSOLE && CONSOLE->CursorY >= ScreenRows && fullScreen()) {
            heldLineEnd = true;
        } else if (b == 10) {
            BUFADDCHAR(b);
            PausePtr++;
            if (PausePtr == ScreenRows && AllowPause) {
                const char k = MOREPROMPT();
                if (k == 'C') AllowPause = 0;
                if (k == 'N') stop = true;
            }
        } else if (b == '|' && AllowMCI) {
            FileCode(src);
        } else {
            BUFADDCHAR(b);
        }
        if (abort) {
            // Let an escape sequence finish, so no half of one is left.
            for (int k = 0; k < 10 && Term && Term->State != 0 && src.Next(b); ++k) BUFADDCHAR(b);
            if (CONSOLE && CONSOLE->CursorX != 1) BUFADDSTR("\r\n");
            BUFFLUSH();
            ANSICOLOR(7);
            stop = true;
        }
    }
    AllowPause = savedPause;
    AllowAbort = savedAbort;
    AllowMCI = savedMCI;
    f.Close();
    if (!NoFlush) BUFFLUSH();
    return true;
}

void TBBSIO::FileCode(TCodeSource& Src) {
    uint8_t a;
    if (!Src.Next(a)) {
        BUFADDCHAR('|');
        return;
    }
    while (a == '|') {
        BUFADDCHAR('|');
        if (!Src.Next(a)) {
            BUFADDCHAR('|');
            return;
        }
    }
    uint8_t b;
    if (!Src.Next(b)) {
        BUFADDCHAR('|');
        BUFADDCHAR(a);
        return;
    }
    const std::string code{static_cast<char>(a), static_cast<char>(b)};
    if (!PARSEMCI(true, code)) {
        BUFADDCHAR('|');
        BUFADDSTR(code);
        PausePtr = static_cast<uint16_t>(PausePtr + (a == 10) + (b == 10));
        return;
    }
    if (FmtPending) FormatParams(Src, true);
}

char TBBSIO::MOREPROMPT() {
    const uint8_t savedMCI = AllowMCI;
    const uint8_t savedAttr = CurrentAttr();
    AllowMCI = 1;
    const std::string keys = Core ? Core->PROMPTKEYS(132) : std::string("YNC");
    const std::string typed = TAKETYPEDAHEAD();
    OUTFULL(Core ? Core->PROMPTTEXT(132) : std::string());
    const uint8_t k = ONEKEY(keys.substr(0, 3) + "\r", false);
    if (KEYBOARD) KEYBOARD->GIVEBACK(typed);
    OUTBS(CursorColumn(), true);
    ANSICOLOR(savedAttr);
    PausePtr = 1;
    AllowMCI = savedMCI;
    if (keys.size() > 1 && k == static_cast<uint8_t>(keys[1])) return 'N';
    if (keys.size() > 2 && k == static_cast<uint8_t>(keys[2])) return 'C';
    return 'Y';
}

void TBBSIO::PAUSESCREEN() {
    const uint8_t savedAttr = CurrentAttr();
    const std::string typed = TAKETYPEDAHEAD();
    OUTFULL(Core ? Core->GETPROMPT(22) : std::string());
    GETKEY();
    if (KEYBOARD) KEYBOARD->GIVEBACK(typed);
    ANSICOLOR(savedAttr);
    // On the last row of an ANSI screen the line end would scroll it: the
    // pause's own line is emptied instead.
    if (Graphics == 1 && CURSORROW() >= ScreenRows) {
        BUFADDCHAR('\r');
        ANSICLREOL();
    } else {
        BUFADDSTR("\r\n");
    }
}

// ---------------------------------------------------------------------------
// Keys

uint8_t TBBSIO::INKEY(int32_t Milliseconds) {
    IsArrow = 0;
    auto dead = []() {
        return (CONSOLE && !CONSOLE->Connected) || (KEYBOARD && !KEYBOARD->Connected);
    };
    if (dead() && Core) Core->CLOSESESSION(0);
    if (!KEYBOARD || (Core && Core->ShutDown)) return 255;
    if (!KEYBOARD->KEYWAIT(static_cast<uint32_t>(std::max<int32_t>(Milliseconds, 0)))) {
        if (dead() && Core) Core->CLOSESESSION(0);
        return 255;
    }
    const uint8_t ch = static_cast<uint8_t>(KEYBOARD->READKEY());
    if (dead()) {
        if (Core) Core->CLOSESESSION(0);
        return 255;
    }
    if (ch != 0) return ch;
    uint8_t code = 0;
    if (!KEYBOARD->READEXTCODE(code)) {
        if (dead() && Core) Core->CLOSESESSION(0);
        return 255;
    }
    if (!AllowArrow || !KnownExtendedKey(code)) return 255;
    IsArrow = 1;
    if (code == 0) {
        MouseButton = KEYBOARD->PressButton;
        MouseX = KEYBOARD->ReleaseX;
        MouseY = KEYBOARD->ReleaseY;
        MousePressX = KEYBOARD->PressX;
        MousePressY = KEYBOARD->PressY;
        MouseRelease = KEYBOARD->Released;
    }
    return code;
}

uint8_t TBBSIO::GETKEY() {
    if (Core) Core->InputTimer = TIMERSECONDS();
    BUFFLUSH();
    uint8_t key = 255;
    while (key == 255 && !(Core && Core->ShutDown)) {
        PollSecond = static_cast<uint32_t>(TIMERSECONDS());
        if (KeyStuffed && DOINPUTEVENTS(key, static_cast<int32_t>(PollSecond))) return key;
        if (POLLTICK() != LastPollSecond) {
            LastPollSecond = POLLTICK();
            if (GetKeyHook && GetKeyHook(GetKeyHookData, false)) return KeyRedraw;
            if (DOINPUTEVENTS(key, static_cast<int32_t>(PollSecond))) return key;
        }
        // Without a keyboard no key can ever come.
        if (!KEYBOARD) break;
        key = INKEY(static_cast<int32_t>(PollMs));
    }
    return key;
}

uint32_t TBBSIO::POLLTICK() const {
    if (PollMs >= 1000 || PollMs == 0) return static_cast<uint32_t>(TIMERSECONDS());
    return static_cast<uint32_t>(TIMERMS() / PollMs);
}

bool TBBSIO::TAKESTUFFEDKEY(uint8_t& Key) {
    if (!KeyStuffed) return false;
    if (KeyStuffPos >= 1 && KeyStuffPos <= KeyStuffBuf.size()) {
        Key = static_cast<uint8_t>(KeyStuffBuf[KeyStuffPos - 1]);
        KeyStuffPos++;
        return true;
    }
    KeyStuffed = 0;
    KeyStuffBuf.clear();
    KeyStuffPos = 1;
    return false;
}

bool TBBSIO::DOINPUTEVENTS(uint8_t& Key, int32_t Now) {
    if (TAKESTUFFEDKEY(Key)) return true;
    FollowWindowSize();
    if (!Core) return false;
    TBBSCore& s = *Core;
    const uint32_t limit = BBSCFG.InactivityTimeout;
    const bool noTimeout = s.User && (s.User->ThisUser.Flags & UserNoTimeout);
    if (s.CheckTimeout && limit != 0 && !s.LocalMode && !noTimeout) {
        int32_t idle = Now - s.InputTimer;
        if (idle < 0) idle += 86400;  // the key wait began before midnight
        if (idle >= static_cast<int32_t>(limit)) {
            s.LOG(1, "Inactivity timeout");
            OUTFULLLN(s.GETPROMPT(136));
            BUFFLUSH();
            s.CLOSESESSION(0);
            return false;
        }
    }
    if (s.NodeMsgAllowed && !s.InNodeMsg) {
        if (s.NodeMsgCountdown > 0) s.NodeMsgCountdown--;
        if (s.NodeMsgCountdown == 0) {
            CHECKNODEMESSAGES();
            s.NodeMsgCountdown = 3;
        }
    }
    const int16_t left = s.TIMELEFT(Now);
    if (left != s.LastTimeLeft) {
        s.LastTimeLeft = left;
        if (s.TimeLimitActive) {
            if (left == 5) {
                if (!s.TimeWarned) {
                    s.TimeWarned = 1;
                    OUTFULLLN(s.GETPROMPT(134));
                }
            } else if (left >= 1) {
                s.TimeWarned = 0;
            } else if (!s.TimeWarned) {
                s.TimeWarned = 1;
                OUTFULLLN(s.GETPROMPT(135));
                s.LOG(1, "User ran out of time");
                s.CLOSESESSION(0);
                return false;
            }
        }
    }
    if (s.NextEvent.Active && !s.EventWarned &&
        s.MINUTESUNTILEVENT(s.NextEvent.ExecTime) == s.NextEvent.Warning && !s.ShutDown) {
        s.EventWarned = 1;
        OUTFULLLN(s.GETPROMPT(133));
    }
    return false;
}

// A pause answers only a key typed once the caller could see it: the keys
// typed before it is sent are held aside and go to whatever asks next.
std::string TBBSIO::TAKETYPEDAHEAD() {
    BUFFLUSH();
    return KEYBOARD ? KEYBOARD->TAKETYPEDAHEAD() : std::string();
}

uint16_t TBBSIO::CURSORROW() const { return CONSOLE ? CONSOLE->CursorY : 1; }

void TBBSIO::OUTTEMPLATELN(const std::string& Text) {
    OUTFULL(Text);
    if (Graphics == 1 && CURSORROW() >= ScreenRows) return;
    OUTFULLLN("");
}

void TBBSIO::LEAVEFULLSCREEN(uint16_t FrameBottom) {
    // A result or a pause after the screen takes a line end and a row.
    if (FrameBottom + 2 <= ScreenRows) {
        ANSIGOTOXY(1, static_cast<uint16_t>(FrameBottom + 1));
    } else {
        ANSICOLOR(7);
        ANSICLEAR();
    }
}

void TBBSIO::PURGEINPUTBUFFER() {
    if (KEYBOARD) KEYBOARD->PURGEINPUTDATA();
}

uint8_t TBBSIO::ONEKEY(const std::string& Keys, bool Echo) {
    const std::string keys = STRUPPER(Keys);
    uint8_t k = 255;
    for (;;) {
        k = GETKEY();
        if ((Core && Core->ShutDown) || (k == 255 && !KEYBOARD)) return k;
        k = static_cast<uint8_t>(UPCASE(static_cast<char>(k)));
        if (keys.find(static_cast<char>(k)) != std::string::npos) break;
    }
    if (Echo) OUTRAWLN(std::string(1, static_cast<char>(k)));
    return k;
}

uint8_t TBBSIO::ONEKEYRANGE(const std::string& Keys, int32_t Low, int32_t High) {
    return KeyOrNumber(Keys, "", Low, High, true, false);
}

uint8_t TBBSIO::ONEKEYRANGE2(const std::string& Keys, const std::string& ExtKeys, int32_t Low,
                             int32_t High, bool Echo) {
    const uint8_t savedArrow = AllowArrow;
    if (!ExtKeys.empty()) AllowArrow = 1;
    const uint8_t k = KeyOrNumber(Keys, ExtKeys, Low, High, Echo, true);
    AllowArrow = savedArrow;
    return k;
}

uint8_t TBBSIO::KeyOrNumber(const std::string& Keys, const std::string& ExtKeys, int32_t Low,
                            int32_t High, bool Echo, bool Extended) {
    PURGEINPUTBUFFER();
    RangeValue = -1;
    const std::string keys = STRUPPER(Keys);
    const bool numbers = !(Extended && Low == 0 && High == 0);
    const int len = DecimalDigits(High);
    const RECTHEME* theme = Core ? &Core->Theme : nullptr;
    const char fill = theme && UseInField && Graphics == 1 ? theme->FieldChar : ' ';
    if (UseInField && Graphics == 1 && theme) {
        if (Echo) {
            const uint16_t col = CONSOLE ? CONSOLE->CursorX : 1;
            ANSICOLOR(theme->FieldColor2);
            BUFADDSTR(std::string(static_cast<std::size_t>(len), fill));
            ANSIMOVEX(col);
            ANSICOLOR(theme->FieldColor1);
        }
    } else {
        UseInField = 0;
    }
    auto finish = [this, Echo](const std::string& Shown) {
        if (Echo) {
            BUFADDSTR(Shown);
            OUTFULLLN("|16");
        }
    };
    std::string digits;
    for (;;) {
        if (Core && Core->ShutDown) {
            finish("");
            return 255;
        }
        uint8_t k = GETKEY();
        if ((Core && Core->ShutDown) || (k == 255 && !KEYBOARD)) {
            finish("");
            return 255;
        }
        if (Extended && IsArrow) {
            if (ExtKeys.find(static_cast<char>(k)) != std::string::npos) return k;
            continue;
        }
        k = static_cast<uint8_t>(UPCASE(static_cast<char>(k)));
        if (k == KeyEnter) {
            if (!digits.empty()) {
                const int64_t v = STRS2I(digits);
                // The lower bound is checked once the number is complete.
                if (v < Low) continue;
                RangeValue = static_cast<int32_t>(v);
                finish("");
                return 0;
            }
            if (keys.find('\r') != std::string::npos) {
                finish("");
                return KeyEnter;
            }
            continue;
        }
        if (digits.empty() && keys.find(static_cast<char>(k)) != std::string::npos) {
            finish(std::string(1, static_cast<char>(k)));
            return k;
        }
        if ((k == KeyBackspace || k == 127) && !digits.empty()) {
            digits.pop_back();
            if (Echo) {
                BUFADDCHAR(8);
                if (UseInField && theme) ANSICOLOR(theme->FieldColor2);
                BUFADDCHAR(static_cast<uint8_t>(fill));
                BUFADDCHAR(8);
                if (UseInField && theme) ANSICOLOR(theme->FieldColor1);
            }
            continue;
        }
        if (!numbers || !IsDigit(k)) continue;
        const std::string next = digits + static_cast<char>(k);
        if (!ValidNumberPrefix(next, Low, High)) continue;
        digits = next;
        if (Echo) BUFADDCHAR(k);
        const int64_t v = STRS2I(digits);
        if (static_cast<int>(digits.size()) >= len || v * 10 > High || v == 0) {
            RangeValue = static_cast<int32_t>(v);
            finish("");
            return 0;
        }
    }
}

bool TBBSIO::GETYN(const std::string& Question, bool Default) {
    const std::string keys = Core ? Core->PROMPTKEYS(522) : std::string();
    const char noKey = keys.size() > 0 ? keys[0] : 'N';
    const char yesKey = keys.size() > 1 ? keys[1] : 'Y';
    OUTFULL(Question);
    bool answer = Default;
    if (YNDefaultSet) {
        answer = YNDefault;
        YNDefaultSet = 0;
    }
    if (YNBoxSet) {
        YNBoxSet = 0;
        return YNBoxAnswer;
    }
    if (Core && Core->Theme.LightbarYN && Graphics == 1) return GETYNL(Question, answer);
    const uint16_t start = CursorColumn();
    OUTPIPE(OUTYN(answer));
    const uint8_t k = ONEKEY(std::string{noKey, yesKey, '\r'}, false);
    if (Core && Core->ShutDown) return answer;
    if (k == static_cast<uint8_t>(UPCASE(noKey))) answer = false;
    if (k == static_cast<uint8_t>(UPCASE(yesKey))) answer = true;
    const uint16_t now = CursorColumn();
    if (now > start) OUTBS(now - start, true);
    OUTPIPELN(OUTYN(answer));
    return answer;
}

bool TBBSIO::GETYNL(const std::string&, bool Default) {
    const std::string keys = Core ? Core->PROMPTKEYS(522) : std::string();
    const char noKey = keys.size() > 0 ? keys[0] : 'N';
    const char yesKey = keys.size() > 1 ? keys[1] : 'Y';
    PURGEINPUTBUFFER();
    const uint8_t savedArrow = AllowArrow;
    AllowArrow = 1;
    const uint16_t col = CursorColumn();
    bool answer = Default;
    bool done = false;
    while (!done) {
        ANSIGOTOXY(col, 0);
        OUTFULL(Core ? Core->GETPROMPT(answer ? 316 : 317) : std::string());
        const uint8_t k = GETKEY();
        if ((Core && Core->ShutDown) || (k == 255 && !KEYBOARD)) break;
        if (IsArrow) {
            if (k == keyLeft) answer = true;
            if (k == keyRight) answer = false;
            continue;
        }
        const char c = UPCASE(static_cast<char>(k));
        if (k == KeyEnter) {
            done = true;
        } else if (k == ' ') {
            answer = !answer;
        } else if (c == yesKey || c == noKey) {
            answer = c == yesKey;
            ANSIGOTOXY(col, 0);
            OUTFULL(Core ? Core->GETPROMPT(answer ? 316 : 317) : std::string());
            done = true;
        }
    }
    AllowArrow = savedArrow;
    BUFADDSTR("\r\n");
    PausePtr++;
    return answer;
}

bool TBBSIO::GETPW(const std::string& Prompt, const std::string& BadText,
                   const std::string& Password) {
    if (Password.empty()) return true;
    uint8_t tries = 0;
    for (;;) {
        OUTFULL(Prompt);
        const std::string line = GETINPUT(25, 25, inPassword + inField, "");
        if (!Core || Core->ShutDown) return false;
        if (STRUPPER(line).substr(0, 25) == Password) return true;
        OUTFULLLN(BadText);
        tries++;
        const std::string handle = Core->User ? Core->User->ThisUser.Handle.str() : std::string();
        if (tries == 1 && handle != "Unknown") Core->LOG(1, "User: " + handle);
        Core->LOG(1, "Bad password attempt");
        // A maximum of 0 wraps the byte: 256 tries.
        if (tries == BBSCFG.MaxPasswordAttempts) return false;
    }
}

// ---------------------------------------------------------------------------
// The line editor

// State of one GETINPUT call.
struct TBBSIO::TLineEdit {
    std::string Text;
    std::size_t Pos = 0;   // cursor, 0 .. Text.size()
    std::size_t View = 0;  // first visible character
    uint16_t StartCol = 1;
    uint8_t Width = 1;
    uint8_t MaxLen = 0;
    uint8_t Mode = 1;
    char Fill = ' ';
    bool Field = false;
};

namespace {

// Whether the cursor has left the visible part of the field. A full text
// lets the cursor rest just after the last cell, so that the whole value
// stays in view.
bool PastView(std::size_t Pos, std::size_t View, std::size_t Width, std::size_t Text,
              std::size_t MaxLen) {
    const std::size_t end = View + Width;
    return Pos > end || (Pos == end && !(Pos == Text && Text >= MaxLen));
}

// The first character shown of a text with the cursor at its end.
std::size_t ViewForEnd(std::size_t Text, std::size_t Width, std::size_t MaxLen) {
    if (Text < Width) return 0;
    return Text >= MaxLen ? Text - Width : Text + 1 - Width;
}

}  // namespace

void TBBSIO::LineCursorTo(uint16_t Col) {
    if (!CONSOLE) return;
    if (Graphics) {
        ANSIMOVEX(Col);
        return;
    }
    // An ASCII terminal: back with backspaces, forward by sending again
    // what the screen already shows there.
    const uint16_t row = CONSOLE->CursorY;
    while (CONSOLE->CursorX > Col && CONSOLE->CursorX > 1) BUFADDCHAR(8);
    while (CONSOLE->CursorX < Col) {
        const TScreenCell* c = CONSOLE->Cell(CONSOLE->CursorX, row);
        const uint16_t before = CONSOLE->CursorX;
        BUFADDCHAR(c && c->Ch ? c->Ch : ' ');
        if (CONSOLE->CursorX <= before) break;
    }
}

void TBBSIO::LineDrawFrom(TLineEdit& E, std::size_t From) {
    const RECTHEME* theme = Core ? &Core->Theme : nullptr;
    From = std::max(From, E.View);
    const std::size_t end = std::min(E.Text.size(), E.View + E.Width);
    LineCursorTo(static_cast<uint16_t>(E.StartCol + (From - E.View)));
    std::string shown;
    for (std::size_t i = From; i < end; ++i)
        shown += E.Mode == inPassword && theme ? theme->EchoChar : E.Text[i];
    BUFADDSTR(shown);
    const std::size_t filled = std::max(From, end);
    const std::size_t rest = E.View + E.Width > filled ? E.View + E.Width - filled : 0;
    if (E.Field && theme) ANSICOLOR(theme->FieldColor2);
    BUFADDSTR(std::string(rest, E.Fill));
    if (E.Field && theme) ANSICOLOR(theme->FieldColor1);
    LineCursorTo(static_cast<uint16_t>(E.StartCol + (E.Pos - E.View)));
}

void TBBSIO::LineScroll(TLineEdit& E) {
    const std::size_t half = std::max<std::size_t>(E.Width / 2, 1);
    bool moved = false;
    while (E.Pos < E.View) {
        E.View = E.View > half ? E.View - half : 0;
        moved = true;
    }
    while (PastView(E.Pos, E.View, E.Width, E.Text.size(), E.MaxLen)) {
        const std::size_t limit = std::min<std::size_t>(E.Text.size(), E.MaxLen);
        const std::size_t next = std::min(E.View + half, limit);
        E.View = next > E.View ? next : E.Pos - E.Width + 1;
        moved = true;
    }
    if (moved) LineDrawFrom(E, E.View);
}

void TBBSIO::LineInsert(TLineEdit& E, char C) {
    if (E.Text.size() >= E.MaxLen) return;
    const bool atEnd = E.Pos == E.Text.size();
    E.Text.insert(E.Pos, 1, C);
    E.Pos++;
    if (PastView(E.Pos, E.View, E.Width, E.Text.size(), E.MaxLen)) {
        LineScroll(E);
    } else if (!atEnd) {
        LineDrawFrom(E, E.Pos - 1);
    } else {
        const RECTHEME* theme = Core ? &Core->Theme : nullptr;
        BUFADDCHAR(static_cast<uint8_t>(E.Mode == inPassword && theme ? theme->EchoChar : C));
    }
}

void TBBSIO::LineSet(TLineEdit& E, const std::string& Text) {
    E.Text = Text.substr(0, E.MaxLen);
    E.Pos = E.Text.size();
    E.View = ViewForEnd(E.Text.size(), E.Width, E.MaxLen);
    LineDrawFrom(E, E.View);
}

void TBBSIO::FitField(uint8_t& Width, bool LeftBracket) {
    // The cells of the field and the place where the cursor rests after a
    // full text must all be on this row: a terminal would wrap, and the
    // typed text would land on the next row over other text. A field that
    // would get too narrow starts on a row of its own.
    constexpr int Narrowest = 10;
    const int cols = std::clamp<int>(ScreenCols, 2, 255);
    auto room = [&]() { return cols - static_cast<int>(CursorColumn()) - (LeftBracket ? 1 : 0); };
    if (room() >= Width) return;
    if (room() < std::min<int>(Width, Narrowest)) OUTRAWLN("");
    Width = static_cast<uint8_t>(std::clamp(room(), 1, static_cast<int>(Width)));
}

std::string TBBSIO::GETINPUT(uint8_t Width, uint8_t MaxLen, uint8_t Mode,
                             const std::string& Default) {
    if (InLenSet) {
        Width = InLen;
        InLenSet = 0;
    }
    if (InMaxSet) {
        InMaxSet = 0;
        if (InMax <= MaxLen) MaxLen = InMax;
    }
    if (Width == 0) Width = 1;
    const RECTHEME* theme = Core ? &Core->Theme : nullptr;
    FitField(Width, UseInBrackets && theme && theme->LeftChar != 0);
    if (UseInBrackets && theme) {
        const uint8_t saved = CurrentAttr();
        if (theme->LeftChar != 0) {
            ANSICOLOR(theme->LeftAttr);
            BUFADDCHAR(static_cast<uint8_t>(theme->LeftChar));
        }
        if (theme->RightChar != 0) {
            const uint16_t col = CursorColumn();
            if (Graphics) {
                ANSIMOVEX(static_cast<uint16_t>(col + Width));
                ANSICOLOR(theme->RightAttr);
                BUFADDCHAR(static_cast<uint8_t>(theme->RightChar));
                ANSIMOVEX(col);
            } else {
                BUFADDSTR(std::string(Width, ' '));
                BUFADDCHAR(static_cast<uint8_t>(theme->RightChar));
                BUFADDSTR(std::string(Width + 1u, '\b'));
            }
        }
        ANSICOLOR(saved);
    }

    TLineEdit E;
    E.StartCol = CursorColumn();
    E.Width = Width;
    E.MaxLen = MaxLen;
    if (Mode >= 11) {
        Mode = static_cast<uint8_t>(Mode - 10);
        if (UseInField && Graphics == 1 && theme) {
            E.Fill = theme->FieldChar;
            E.Field = true;
        } else {
            UseInField = 0;
        }
    } else {
        UseInField = 0;
    }
    if (Mode == inUserName) {
        static const uint8_t byFormat[4] = {inAny, inUpper, inLower, inProper};
        Mode = BBSCFG.UserNameFormat < 4 ? byFormat[BBSCFG.UserNameFormat] : uint8_t{inAny};
    }
    E.Mode = Mode;
    const uint8_t savedArrow = AllowArrow;
    AllowArrow = Graphics == 1 && (Mode == inAny || Mode == inUpper || Mode == inProper ||
                                   Mode == inLower || Mode == inNoCR);

    // The field, then the default text with the cursor after it.
    E.Text = Default.substr(0, SHORTSTRMAX);
    E.Pos = E.Text.size();
    E.View = ViewForEnd(E.Text.size(), E.Width, std::max<std::size_t>(E.MaxLen, E.Text.size()));
    if (E.Field) ANSICOLOR(theme->FieldColor1);
    LineDrawFrom(E, E.View);

    bool firstKey = true;
    std::size_t back = 0;  // history entries gone back
    std::string kept;
    while (!(Core && Core->ShutDown)) {
        const uint8_t k = GETKEY();
        if ((Core && Core->ShutDown) || (k == 255 && !KEYBOARD)) break;
        const bool untouched = firstKey && !Default.empty() && E.Text == Default;
        if (IsArrow) {
            firstKey = false;
            switch (k) {
            case keyHome:
                E.Pos = 0;
                LineScroll(E);
                LineDrawFrom(E, E.View);
                break;
            case keyEnd:
                E.Pos = E.Text.size();
                LineScroll(E);
                LineDrawFrom(E, E.View);
                break;
            case keyLeft:
                if (E.Pos > 0) {
                    E.Pos--;
                    if (E.Pos < E.View)
                        LineScroll(E);
                    else
                        LineCursorTo(static_cast<uint16_t>(E.StartCol + E.Pos - E.View));
                }
                break;
            case keyRight:
                if (E.Pos < E.Text.size()) {
                    E.Pos++;
                    if (PastView(E.Pos, E.View, E.Width, E.Text.size(), E.MaxLen))
                        LineScroll(E);
                    else
                        LineCursorTo(static_cast<uint16_t>(E.StartCol + E.Pos - E.View));
                }
                break;
            case keyDelete:
                if (E.Pos < E.Text.size()) {
                    E.Text.erase(E.Pos, 1);
                    LineDrawFrom(E, E.Pos);
                }
                break;
            case keyUp:
                if (back < 5 && back < HistoryCount) {
                    if (back == 0) kept = E.Text;
                    back++;
                    LineSet(E, InputHistory[back]);
                }
                break;
            case keyDown:
                if (back > 0) {
                    back--;
                    LineSet(E, back == 0 ? kept : InputHistory[back]);
                }
                break;
            default:
                break;
            }
            continue;
        }
        if (k == KeyEnter) break;
        if (k == 0 || k == 1) continue;
        if (k == KeyRedraw) {
            LineDrawFrom(E, E.View);
            continue;
        }
        if (k == KeyBackspace || k == 127) {
            firstKey = false;
            if (E.Pos == 0) continue;
            if (untouched) {
                LineSet(E, "");
                continue;
            }
            const bool atEnd = E.Pos == E.Text.size();
            const bool atLeft = E.Pos == E.View;
            E.Text.erase(E.Pos - 1, 1);
            E.Pos--;
            if (atLeft) {
                LineScroll(E);
            } else if (atEnd) {
                BUFADDCHAR(8);
                if (E.Field) ANSICOLOR(theme->FieldColor2);
                BUFADDCHAR(static_cast<uint8_t>(E.Fill));
                BUFADDCHAR(8);
                if (E.Field) ANSICOLOR(theme->FieldColor1);
            } else {
                BUFADDCHAR(8);
                LineDrawFrom(E, E.Pos);
            }
            continue;
        }
        if (k == KeyCtrlY) {
            firstKey = false;
            LineSet(E, "");
            continue;
        }
        if (k < 32 || k == 255) continue;
        if (untouched) {
            LineSet(E, "");
            if (k == ' ') continue;  // a first blank only clears
        }
        firstKey = false;
        if (E.Mode == inDisplay) continue;
        char c = static_cast<char>(k);
        switch (E.Mode) {
        case inUpper: c = UPCASE(c); break;
        case inLower: c = LOCASE(c); break;
        case inProper: {
            const bool start = E.Pos == 0 || E.Text[E.Pos - 1] == ' ' || E.Text[E.Pos - 1] == '.';
            c = start ? UPCASE(c) : LOCASE(c);
            break;
        }
        case inPhone:
        case inDate: {
            if (!IsDigit(c)) continue;
            // The separators go in where the cursor reaches their places.
            const bool sep = E.Mode == inPhone ? (E.Pos == 3 || E.Pos == 7) : (E.Pos == 2 || E.Pos == 5);
            if (sep && E.Text.size() + 1 < E.MaxLen && E.Pos == E.Text.size())
                LineInsert(E, E.Mode == inPhone ? '-' : '/');
            break;
        }
        case inNumber:
            if (!IsDigit(c) && c != '+' && c != '-' && c != '.') continue;
            break;
        default:
            break;
        }
        LineInsert(E, c);
    }

    std::string text = E.Text;
    if (E.Mode != inPassword) {
        for (std::size_t i = 5; i > 1; --i) InputHistory[i] = InputHistory[i - 1];
        InputHistory[1] = text;
        if (HistoryCount < 5) HistoryCount++;
    }
    if (E.Mode == inNoCR)
        OUTFULL("|16");
    else
        OUTFULLLN("|16");
    if (E.Mode == inDate && text.size() == 8 && Core && Core->User) {
        // Stored dates are MM/DD/YY whatever order the caller types them in.
        const uint8_t fmt = Core->User->ThisUser.DateType;
        if (fmt == 2) text = text.substr(3, 2) + "/" + text.substr(0, 2) + "/" + text.substr(6, 2);
        if (fmt == 3) text = text.substr(3, 2) + "/" + text.substr(6, 2) + "/" + text.substr(0, 2);
    }
    UseInField = 1;
    UseInBrackets = 0;
    AllowArrow = savedArrow;
    return text;
}

std::string TBBSIO::INXY(uint16_t X, uint16_t Y, uint8_t Width, uint8_t MaxLen, uint8_t Mode,
                         const std::string& Default) {
    if (Graphics)
        ANSIGOTOXY(X, Y);
    else
        OUTFULL("|CR: ");
    return GETINPUT(Width, MaxLen, Mode, Default);
}

// ---------------------------------------------------------------------------
// Percent bars and screen redraw

namespace {

// Part of whole as the bar's filled cells and the percent. A whole of 0 with
// a part above it counts as full; a part above the whole as the whole.
void BarFill(uint8_t Size, int64_t& Part, int64_t& Whole, int& Filled, uint16_t& Percent) {
    if (Whole == 0 && Part > 0) Whole = Part;
    if (Whole < Part) Part = Whole;
    if (Part <= 0 || Whole <= 0) {
        Filled = 0;
        Percent = 0;
        return;
    }
    Filled = static_cast<int>((2 * Part * Size + Whole) / (2 * Whole));
    Percent = static_cast<uint16_t>((200 * Part + Whole) / (2 * Whole));
}

// What a cell holding byte 0 (never written) or 255 shows.
uint8_t Shown(uint8_t Ch, bool Also255) { return Ch == 0 || (Also255 && Ch == 255) ? ' ' : Ch; }

// The cells of a buffer line, as far as the screen is wide, each with its
// colour; how many were sent.
int SendLineCells(TBBSIO& IO, const TAnsiBuffer& Buffer, uint16_t Line) {
    const int len = std::min<int>(Buffer.GETLINELENGTH(Line), IO.ScreenCols);
    for (int x = 1; x <= len; ++x) {
        const TAnsiCell* c = Buffer.Cell(x, Line);
        IO.ANSICOLOR(c->Attr);
        IO.BUFADDCHAR(Shown(c->Ch, true));
    }
    return len;
}

}  // namespace

void TBBSIO::DRAWBAR(RECPERCENT& Bar, int32_t Part, int32_t Whole, uint16_t& Percent) {
    if (!Bar.Active) return;
    int64_t part = Part, whole = Whole;
    int filled = 0;
    BarFill(Bar.Size, part, whole, filled, Percent);
    int pos = whole < 1 ? 0 : static_cast<int>(part * Bar.Size / whole) - 1;
    pos = std::max(pos, 0) + (Bar.Format == 0 || Bar.Format == 2 ? Bar.X : Bar.Y);
    if (pos == Bar.LastPos) return;
    const uint8_t saved = CurrentAttr();
    auto run = [this](uint16_t X, uint16_t Y, uint8_t Attr, char Ch, int Count) {
        if (Count <= 0) return;
        ANSIGOTOXY(X, Y);
        ANSICOLOR(Attr);
        BUFADDSTR(std::string(static_cast<std::size_t>(Count), Ch));
    };
    auto column = [this](uint16_t X, int From, int To, uint8_t Attr, char Ch) {
        for (int y = From; y <= To; ++y) {
            ANSIGOTOXY(X, static_cast<uint16_t>(y));
            ANSICOLOR(Attr);
            BUFADDCHAR(static_cast<uint8_t>(Ch));
        }
    };
    const int size = Bar.Size;
    switch (Bar.Format) {
    case 0:
        run(Bar.X, Bar.Y, Bar.HighAttr, Bar.HighChar, filled);
        run(static_cast<uint16_t>(Bar.X + filled), Bar.Y, Bar.LowAttr, Bar.LowChar, size - filled);
        break;
    case 2:
        if (Bar.LastPos == 0)
            run(Bar.X, Bar.Y, Bar.LowAttr, Bar.LowChar, size);
        else
            run(Bar.LastPos, Bar.Y, Bar.LowAttr, Bar.LowChar, 1);
        run(static_cast<uint16_t>(pos), Bar.Y, Bar.HighAttr, Bar.HighChar, 1);
        break;
    case 1: {
        // Grows from the bottom up; its bottom cell is filled from 0 on.
        const int h = pos - Bar.Y;
        column(Bar.X, Bar.Y, Bar.Y + size - h - 1, Bar.LowAttr, Bar.LowChar);
        column(Bar.X, Bar.Y + size - h - 1, Bar.Y + size - 1, Bar.HighAttr, Bar.HighChar);
        break;
    }
    case 3:
        if (Bar.LastPos == 0)
            column(Bar.X, Bar.Y, Bar.Y + size - 1, Bar.LowAttr, Bar.LowChar);
        else
            column(Bar.X, Bar.LastPos, Bar.LastPos, Bar.LowAttr, Bar.LowChar);
        column(Bar.X, pos, pos, Bar.HighAttr, Bar.HighChar);
        break;
    default:
        break;
    }
    Bar.LastPos = static_cast<uint8_t>(pos);
    ANSICOLOR(saved);
}

std::string TBBSIO::DRAWPERCENT(const RECPERCENT& Bar, uint16_t Part, uint16_t Whole,
                                uint16_t& Percent) {
    int64_t part = Part, whole = Whole;
    int filled = 0;
    BarFill(Bar.Size, part, whole, filled, Percent);
    // The text is shown later, after colours this routine cannot know (a
    // prompt around it): its first step starts from a reset, so that it
    // never depends on the colour in force where it lands. Each later step
    // is relative to the one before, and the last goes back to the colour
    // current now.
    const uint8_t start = CurrentAttr();
    if (!Graphics) {
        return std::string(static_cast<std::size_t>(filled), Bar.HighChar) +
               std::string(static_cast<std::size_t>(std::max(Bar.Size - filled, 0)), Bar.LowChar);
    }
    const std::string first = AttrChange(7, Bar.HighAttr);  // from the reset state
    std::string text = first.empty() ? "\x1b[0m" : "\x1b[0;" + first.substr(2);
    text += std::string(static_cast<std::size_t>(filled), Bar.HighChar);
    text += AttrChange(Bar.HighAttr, Bar.LowAttr);
    text += std::string(static_cast<std::size_t>(std::max(Bar.Size - filled, 0)), Bar.LowChar);
    text += AttrChange(Bar.LowAttr, start);
    return text;
}

void TBBSIO::REMOTERESTORE(const TBUFFERIMAGEREC& Image) {
    if (!CONSOLE) return;
    const int x1 = std::max<int>(Image.X1, 1), y1 = std::max<int>(Image.Y1, 1);
    const int y2 = std::min<int>(Image.Y2, kMaxScreenRows);
    const int x2 = std::min<int>(Image.X2, kMaxScreenCols);
    const int cols = std::min<int>(ScreenCols, kMaxScreenCols);
    auto cell = [&Image](int X, int Y) { return Image.Data[Y - 1][X - 1]; };
    if (Graphics) {
        auto differs = [&](int X, int Y) {
            const TScreenCell* now = CONSOLE->Cell(X, Y);
            const TScreenCell c = cell(X, Y);
            return !now || now->Ch != c.Ch || now->Attr != c.Attr;
        };
        for (int y = y1; y <= y2; ++y) {
            int first = 0, last = 0;
            for (int x = x1; x <= cols && !first; ++x)
                if (differs(x, y)) first = x;
            if (!first) continue;
            for (int x = std::min(x2, cols); x >= first && !last; --x)
                if (differs(x, y)) last = x;
            // The bottom-right corner is never written: the terminal would scroll.
            if (y == ScreenRows && last == cols) --last;
            if (last < first) continue;
            ANSIGOTOXY(static_cast<uint16_t>(first), static_cast<uint16_t>(y));
            for (int x = first; x <= last; ++x) {
                ANSICOLOR(cell(x, y).Attr);
                BUFADDCHAR(Shown(cell(x, y).Ch, false));
            }
        }
        ANSICOLOR(Image.TextAttr);
        ANSIGOTOXY(Image.CursorX, Image.CursorY);
    } else {
        BUFADDSTR("\f");
        PausePtr = 1;
        const int cy = std::min<int>(Image.CursorY, y2);
        for (int y = y1; y <= cy; ++y) {
            const int end = y == Image.CursorY ? std::min(x2, Image.CursorX - 1) : x2;
            for (int x = x1; x <= end; ++x) BUFADDCHAR(Shown(cell(x, y).Ch, false));
            if (y != Image.CursorY && x2 - x1 + 1 < ScreenCols) BUFADDSTR("\r\n");
        }
    }
    BUFFLUSH();
}

void TBBSIO::ABWRITELINE(TAnsiBuffer& Buffer, uint16_t Line, bool Flush) {
    if (Line < 1 || Line > Buffer.LastLine) return;
    if (SendLineCells(*this, Buffer, Line) < ScreenCols) BUFADDSTR("\r\n");
    if (Flush) BUFFLUSH();
    PausePtr++;
}

void TBBSIO::ABDRAWLINE(TAnsiBuffer& Buffer, uint16_t Row, uint16_t Line, bool Flush) {
    ANSIGOTOXY(1, Row);
    ANSICOLOR(static_cast<uint8_t>(ScreenInfo[1].A));
    ANSICLREOL();
    if (Line >= 1 && Line <= Buffer.LastLine) SendLineCells(*this, Buffer, Line);
    if (Flush) BUFFLUSH();
}

void TBBSIO::ABDRAWPAGE(TAnsiBuffer& Buffer, uint16_t FirstRow, uint16_t LastRow,
                        uint16_t FirstLine) {
    for (int row = FirstRow; row <= LastRow; ++row)
        ABDRAWLINE(Buffer, static_cast<uint16_t>(row),
                   static_cast<uint16_t>(FirstLine + (row - FirstRow)), false);
    BUFFLUSH();
}
