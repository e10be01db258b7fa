/*
 * Turns session text into terminal bytes: the output calls expand colour, display and format
 * codes, and whatever results passes byte by byte through BUFADDCHAR. Each byte reaches the
 * console's emulator there at once, so colour and cursor routines can compute the shortest change
 * from the console's current state. That makes order matter: a sequence built from the current
 * attribute fits only if it is sent before the colour changes again. FmtPending and its companion
 * fields carry a format from the code that set it to the next value shown. Bars, saved screens and
 * ANSI buffer pages are drawn through the same calls.
 */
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
#include "session/BBS_IO_Parts.h"

using namespace ioparts;


// ---------------------------------------------------------------------------
// Life cycle

TBBSIO::TBBSIO(TBBSCore* Owner) : Core(Owner) {
    RESETIODATA();
    std::fill(std::begin(OutBuf), std::end(OutBuf), 0);
    OutBufPos = 0;
    // Without a console Term stays null, and BUFADDCHAR then only queues bytes for the pipe.
    if (CONSOLE) Term = new TTermAnsi(CONSOLE);
}

TBBSIO::~TBBSIO() { delete Term; }

// Screen size, ScreenInfo, PromptInfo, ClearCount and any bytes still in OutBuf are left alone.
// The input history strings stay too, but a HistoryCount of 0 marks them as not in use.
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
    // Attribute 7 is light grey on black, the colour a terminal has after a reset.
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
    // The emulator takes the byte before any flush, so the console's cursor and attribute already
    // include it when the next sequence is computed.
    if (Term) Term->PROCESS(Ch);
    OutBuf[OutBufPos++] = Ch;
    // Flushing as soon as the last slot is filled keeps OutBufPos a valid index for the next byte.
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

// The window size is looked at on each flush, so a resize takes effect with the next output. The
// console is flushed even when OutBuf is empty.
void TBBSIO::BUFFLUSH() {
    FollowWindowSize();
    if (Core && Core->Pipe && Core->Pipe->Connected && OutBufPos > 0)
        Core->Pipe->SENDTOPIPE(OutBuf, static_cast<int32_t>(OutBufPos));
    // The position goes back to 0 even with no pipe connected: those bytes are dropped, not kept
    // for a later listener, and the buffer cannot fill up.
    OutBufPos = 0;
    if (CONSOLE) CONSOLE->BUFFLUSH();
}

std::string TBBSIO::ShapePending(const std::string& Text, bool Pipes) {
    if (!FmtPending) return Text;
    // A format is good for one value only, so the flag is cleared before anything is shaped, also
    // for a mode that changes nothing.
    FmtPending = 0;
    // Colour codes take no room on the screen, so OUTPIPE widens by them.
    const int codes = Pipes ? static_cast<int>(Text.size() - STRSTRIPPIPE(Text).size()) : 0;
    // With FmtLength 10 and "|15Hi" the code takes 3 of the 5 characters, so the width becomes 13:
    // eight blanks are added and ten cells show on the screen.
    const int width = Pipes ? FmtLength + codes : (FmtLength & 0xFF);
    // Only modes 20 to 22 read a fill character of their own; for the others FmtChar may still
    // hold one from an earlier format.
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
            // The length without colour codes decides whether to cut, so a text that is long only
            // because of its codes is kept whole.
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

// Bypasses ShapePending, so a pending format survives this call and applies to the next OUTRAW or
// OUTPIPE.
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
        // A code needs two characters after the bar; a "|" among the last two characters is
        // therefore plain text.
        if (c != '|' || i + 2 >= n) {
            BUFADDCHAR(static_cast<uint8_t>(c));
            ++i;
            continue;
        }
        const char a = text[i + 1], b = text[i + 2];
        // For "||07" this shows one bar, and the next round reads "|07" as a colour.
        if (a == '|') {
            BUFADDCHAR('|');
            ++i;  // the second "|" may start a code
            continue;
        }
        // Only 00 to 31 are colours. A higher pair such as "|45" falls through to the end of the
        // chain and is shown as typed.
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
            // SETCOLORMODE records the mode it replaces, so repeating this code switches back and
            // forth between two modes. While no earlier mode is recorded the value is 0, and
            // nothing is sent.
            SETCOLORMODE(LastColorMode);
        } else if (code == "LF") {
            SETFONTMODE(LastFontMode);
        } else if (code == "SF") {
            // At least two characters follow the bar here, so i + 3 is at most the text's size and
            // substr cannot throw. Skipping 5 may pass the end, which simply ends the loop.
            SETFONTMODE(static_cast<uint8_t>(STRS2I(text.substr(i + 3, 2))));
            i += 5;
            continue;
        } else if (code == "[X" && AllowMoveCodes && i + 4 < n) {
            // Two digits are the rule; a third is taken only after a leading 1, for columns from
            // 100 up. "|[X455" moves to column 45 and shows "5", while "|[X123" moves to column
            // 123.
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
    // The destructive form steps back, overwrites the cell with a blank and steps back again.
    for (int32_t i = 0; i < Count; ++i) OUTRAW(Destructive ? "\b \b" : "\b");
}

std::string TBBSIO::OUTYN(bool Value) {
    // The word numbers differ between the two prompts: 522 has No and Yes as words 2 and 3, 523
    // has Off and On as words 1 and 2.
    return Core ? STRWORDGET(Value ? 3 : 2, Core->Prompts[522], ' ') : std::string();
}

std::string TBBSIO::OUTON(bool Value) {
    return Core ? STRWORDGET(Value ? 2 : 1, Core->Prompts[523], ' ') : std::string();
}

// ---------------------------------------------------------------------------
// Colour and cursor

std::string TBBSIO::PIPE2ANSI(uint8_t Color) {
    // Colours 0 to 15 set the foreground and 16 to 31 the background. The result is relative to
    // the console's current attribute, whose low four bits are the foreground and high four the
    // background, and it is empty when nothing changes.
    if (!Graphics || Color > 31) return {};
    const uint8_t attr = CurrentAttr();
    int f = attr & 0x0F;
    int b = attr >> 4;
    int n = Color;
    std::string params;
    bool reset = false;
    int background = b;
    // With attribute 0x9E (background 9, foreground 14) and colour 16, the new background 0 is put
    // aside and foreground 14 is sent again on top of the reset. Setting f to 7 and b to 0
    // describes the terminal just after that reset, so the code below adds "1;" for the bright
    // foreground.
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
        // Backgrounds 8 to 15 have no code of their own here: they are sent as blink plus the
        // matching dark background.
        if (bg >= 8) {
            params += "5;";
            bg -= 8;
        }
        params += '4';
        params += PcToAnsiDigit[bg];
        return "\x1b[" + params + "m";
    }
    // After a reset the foreground must be sent even if it equals 7, because the sequence still
    // has to carry the new background.
    if (n == f && !reset) return {};
    // Bright is switched off by a full reset. From attribute 0x0F, colour 7 gives "0;37;40":
    // reset, foreground, then the background that the reset cleared.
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
    // The starting point is the console's attribute at this moment, so the string is to be sent
    // before any other colour change.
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
    // The sequence takes the row first and then the column, the reverse of the parameters.
    BUFADDSTR("\x1b[" + STRI2S(Y) + ";" + STRI2S(X) + "H");
}

// Moves by the difference from the console's cursor: from column 10 to 15 sends a move of 5 to the
// right. Nothing is sent when the cursor is already there.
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
    // The cursor is sent home explicitly, since erasing the display does not by itself move it on
    // a standard ANSI terminal. A plain-text terminal gets a form feed.
    BUFADDSTR(Graphics ? "\x1b[1;1H\x1b[2J" : "\f");
    PausePtr = 1;
    ++ClearCount;
}

// A request for 200 by 10 becomes 160 by 24. The clamped size is written back to the console, so
// both sides work with the same limits, and 60 rows at most fit the byte in WinBot.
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
    // This check must come before the table is read: ids has entries 0 to 8, and entry 0 only
    // fills the place of an unused number.
    if (Font < 1 || Font > 8) return;
    BUFADDSTR("\x1b[0;" + STRI2S(ids[Font]) + " D");
    LastFontMode = FontMode;
    FontMode = Font;
}

// ---------------------------------------------------------------------------
// Display codes

bool TBBSIO::PARSEMCI(bool Send, const std::string& Code) {
    if (!AllowMCI || Code.size() < 2) return false;
    // The marker is set before the code is looked up, so STRMCI can tell a code without a value
    // from one whose value is empty.
    LastMCI = NoValue;
    bool isCode = false, hasValue = false;
    std::string value = CodeValue(Code.substr(0, 2), isCode, hasValue);
    if (!isCode) return false;
    if (hasValue) {
        // The padding adds one blank on each side of a single value. The flag waits through codes
        // that have no value.
        if (MCISpacePad) {
            value = " " + value + " ";
            MCISpacePad = 0;
        }
        // Only the copy in LastMCI is cut to length; what is sent below is the whole value.
        // OUTPIPE also applies a format left pending by an earlier code.
        LastMCI = value.substr(0, SHORTSTRMAX);
        if (Send) OUTPIPE(value);
    }
    return true;
}

void TBBSIO::FormatParams(TCodeSource& Src, bool FromFile) {
    const uint8_t m = FmtMode;
    // The three kinds that shape the next value stay pending.
    const bool keep = m == 1 || m == 2 || m == 3 || m == 20 || m == 21 || m == 22 || m == 23;
    // OUTFULL checks this flag after each code it accepts. Left set for a finished format, it
    // would make the following code read parameters that are not there.
    if (!keep) FmtPending = 0;
    uint8_t ch = 0;
    auto twoDigits = [&Src]() { return STRS2I(Src.Take(2)); };
    // A source that has run out yields a zero character, which the repeat formats below take as
    // nothing to draw.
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
        // Fills up to and including the given column: from column 10 to 20 it sends 11 characters.
        if (c && curX < FmtLength)
            BUFADDSTR(std::string(static_cast<std::size_t>(FmtLength - curX + 1), c));
        return;
    }
    case 6: {
        std::string digits = Src.Take(2);
        // Columns may have three digits, so after a leading 1 one more character is read. "12"
        // followed by "0" means column 120; "12" followed by a letter means column 12, and the
        // letter is handed back to be read as text.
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
        // The relative moves become absolute targets, held at 1 towards the top and left: five up
        // from row 3 goes to row 1.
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
        // The two digits are read even when the speed is not used, or they would show up as text.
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
        // The first character picks the flag set and the second the flag, so "|FD2C" shows the
        // third name of FlagNames2. Anything else is put back on the screen as it was written.
        const bool ok = p.size() == 2 && (p[0] == '1' || p[0] == '2') && p[1] >= 'A' && p[1] <= 'Z';
        if (!ok) {
            BUFADDSTR((m == 30 ? "|FL" : "|FD") + p);
            return;
        }
        if (m == 30) {
            // With no user loaded the flag is looked up in an empty record rather than through a
            // null pointer.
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
        // Only upper-case hex digits count: "|HX41" sends the byte for "A", while "|HX4a" is shown
        // as it stands. The byte goes straight to BUFADDCHAR, so it cannot begin another code.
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
        // A name that is empty, or that cleaning leaves empty, shows nothing; its characters have
        // been read all the same.
        if (!name.empty()) OUTFILE(name, true, 0, false, true, true);
        return;
    }
    case 27:
        // The character bypasses all code handling, so a "|" can be shown this way without
        // starting a code.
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
    // For mode 18, "#5#10#Title#Text#" gives "5", "10", "Title" and "Text". Parameters missing at
    // the end of the source stay empty. The count must cover the highest index that the mode uses
    // in the switch below.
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
        // The answer is stored, not shown; YNBoxSet is what marks YNBoxAnswer as filled in.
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
        // The menu's key is queued like a typed one for the next key read. A zero means that no
        // key was chosen, and a full buffer drops the key.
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
            // On a refused pair only the bar is sent, and the scan goes on with the very next
            // character, so a second "|" gets its own chance to start a code.
            if (!PARSEMCI(true, Text.substr(i + 1, 2))) {
                BUFADDCHAR('|');
                ++i;
                continue;
            }
            i += 3;
            // The code just read was a format, whose parameters follow directly in this text.
            // FormatParams reads them through src, and the scan resumes where it stopped.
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
            // Pairs beginning with 0 to 3 are kept as colour codes without being looked up, for a
            // later OUTPIPE to interpret. With AllowMCI off, PARSEMCI refuses everything and the
            // text comes back unchanged.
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
// Percent bars and screen redraw

namespace {

// Part of whole as the bar's filled cells and the percent. A whole of 0 with
// a part above it counts as full; a part above the whole as the whole.
void BarFill(uint8_t Size, int64_t& Part, int64_t& Whole, int& Filled, uint16_t& Percent) {
    // Part and Whole are adjusted in place, because DRAWBAR goes on to compute its position from
    // the corrected values.
    if (Whole == 0 && Part > 0) Whole = Part;
    if (Whole < Part) Part = Whole;
    if (Part <= 0 || Whole <= 0) {
        Filled = 0;
        Percent = 0;
        return;
    }
    // Adding half of the divisor rounds to the nearest cell: 2 of 3 with Size 10 gives (40 + 3) /
    // 6 = 7 cells and (400 + 3) / 6 = 67 percent. The 64-bit values keep the products from
    // overflowing.
    Filled = static_cast<int>((2 * Part * Size + Whole) / (2 * Whole));
    Percent = static_cast<uint16_t>((200 * Part + Whole) / (2 * Whole));
}

// What a cell holding byte 0 (never written) or 255 shows.
uint8_t Shown(uint8_t Ch, bool Also255) { return Ch == 0 || (Also255 && Ch == 255) ? ' ' : Ch; }

// The cells of a buffer line, as far as the screen is wide, each with its
// colour; how many were sent.
int SendLineCells(TBBSIO& IO, const TAnsiBuffer& Buffer, uint16_t Line) {
    // Cutting at the screen width keeps a long line from wrapping onto the next row; the returned
    // count tells ABWRITELINE whether a line end is still needed.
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
    // This is the screen position of the last filled cell, and a column or a row depending on the
    // format. Half of a 20-cell bar at column 10 gives 10 - 1 + 10 = 19. The offset never goes
    // below 0, so an empty bar points at its first cell.
    int pos = whole < 1 ? 0 : static_cast<int>(part * Bar.Size / whole) - 1;
    pos = std::max(pos, 0) + (Bar.Format == 0 || Bar.Format == 2 ? Bar.X : Bar.Y);
    // Skips all drawing while the position stands still, but Percent has already been updated
    // above.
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
            // Each cell needs its own positioning, as writing a character moves the cursor right
            // and not down.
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
        // Screen positions start at 1, so a LastPos of 0 means that the bar has not been drawn
        // yet. The first call lays out the whole track; later ones restore the old cell and set
        // the new one.
        if (Bar.LastPos == 0)
            run(Bar.X, Bar.Y, Bar.LowAttr, Bar.LowChar, size);
        else
            run(Bar.LastPos, Bar.Y, Bar.LowAttr, Bar.LowChar, 1);
        run(static_cast<uint16_t>(pos), Bar.Y, Bar.HighAttr, Bar.HighChar, 1);
        break;
    case 1: {
        // Grows from the bottom up; its bottom cell is filled from 0 on.
        const int h = pos - Bar.Y;
        // With Size 10, Y 5 and h 4 the low part covers rows 5 to 10 and the high part rows 10 to
        // 14. Both include row 10, so the high part must be drawn second.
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
    // The first two characters, escape and bracket, are replaced by a start that includes the
    // reset: a change of "1;33" becomes "0;1;33". If HighAttr is 7 there is no change to extend,
    // and a bare reset is sent.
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
    // Screen positions count from 1 and the image array from 0, with the row first.
    auto cell = [&Image](int X, int Y) { return Image.Data[Y - 1][X - 1]; };
    if (Graphics) {
        auto differs = [&](int X, int Y) {
            const TScreenCell* now = CONSOLE->Cell(X, Y);
            const TScreenCell c = cell(X, Y);
            return !now || now->Ch != c.Ch || now->Attr != c.Attr;
        };
        for (int y = y1; y <= y2; ++y) {
            int first = 0, last = 0;
            // Each row is narrowed to the stretch between its first and last differing cell, and
            // an unchanged row costs no output. A cell the console does not have counts as
            // different.
            for (int x = x1; x <= cols && !first; ++x)
                if (differs(x, y)) first = x;
            if (!first) continue;
            for (int x = std::min(x2, cols); x >= first && !last; --x)
                if (differs(x, y)) last = x;
            // The bottom-right corner is never written: the terminal would scroll.
            if (y == ScreenRows && last == cols) --last;
            // Reached when the only difference lies right of the image's edge, or when it was the
            // corner cell alone.
            if (last < first) continue;
            ANSIGOTOXY(static_cast<uint16_t>(first), static_cast<uint16_t>(y));
            for (int x = first; x <= last; ++x) {
                ANSICOLOR(cell(x, y).Attr);
                BUFADDCHAR(Shown(cell(x, y).Ch, false));
            }
        }
        // Drawing has moved both the colour and the cursor, so the saved ones are put back last.
        ANSICOLOR(Image.TextAttr);
        ANSIGOTOXY(Image.CursorX, Image.CursorY);
    } else {
        // Without cursor movement the screen is cleared and typed again from the top. It stops
        // just before the saved cursor column on the cursor's row, which leaves the cursor in its
        // old place.
        BUFADDSTR("\f");
        PausePtr = 1;
        const int cy = std::min<int>(Image.CursorY, y2);
        for (int y = y1; y <= cy; ++y) {
            const int end = y == Image.CursorY ? std::min(x2, Image.CursorX - 1) : x2;
            for (int x = x1; x <= end; ++x) BUFADDCHAR(Shown(cell(x, y).Ch, false));
            // A row as wide as the screen already wraps by itself, and a line end would add an
            // empty row. The cursor's own row gets none, so that the cursor stays on it.
            if (y != Image.CursorY && x2 - x1 + 1 < ScreenCols) BUFADDSTR("\r\n");
        }
    }
    BUFFLUSH();
}

void TBBSIO::ABWRITELINE(TAnsiBuffer& Buffer, uint16_t Line, bool Flush) {
    if (Line < 1 || Line > Buffer.LastLine) return;
    // A line that fills the whole width has already moved the cursor on, so only shorter ones get
    // a line end.
    if (SendLineCells(*this, Buffer, Line) < ScreenCols) BUFADDSTR("\r\n");
    if (Flush) BUFFLUSH();
    PausePtr++;
}

void TBBSIO::ABDRAWLINE(TAnsiBuffer& Buffer, uint16_t Row, uint16_t Line, bool Flush) {
    ANSIGOTOXY(1, Row);
    // The colour is set before the row is erased, because many terminals fill erased cells with
    // the current background. A Line outside the buffer leaves the row blank in this colour.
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
