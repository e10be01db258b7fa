#include "session/BBS_IO.h"

#include <algorithm>

#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Input.h"
#include "foundation/m_Output.h"
#include "foundation/m_Pipe.h"
#include "foundation/m_Strings.h"
#include "foundation/m_Term_Ansi.h"
#include "session/BBS_Core.h"
#include "session/BBS_Ansi_Buffer.h"

TBBSIO::TBBSIO(TBBSCore* Owner) : Core(Owner) {
    RESETIODATA();
    OutBufPos = 0;
    if (CONSOLE) Term = new TTermAnsi(CONSOLE);
}

TBBSIO::~TBBSIO() { delete Term; }

void TBBSIO::RESETIODATA() {
    AllowArrow = 0;
    IsArrow = 0;
    NoFile = 0;
    Graphics = 0;
    UseUTF8 = 0;
    PausePtr = 1;
    NoFlush = 0;
    TermType.clear();
    // Until the terminal is known to take ANSI, no cursor positioning.
    if (CONSOLE) CONSOLE->NoPositioning = 1;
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

void TBBSIO::BUFFLUSH() {
    if (Core && Core->Pipe && Core->Pipe->Connected && OutBufPos > 0)
        Core->Pipe->SENDTOPIPE(OutBuf, static_cast<int32_t>(OutBufPos));
    OutBufPos = 0;
    if (CONSOLE) CONSOLE->BUFFLUSH();
}

void TBBSIO::OUTRAW(const std::string& Text) { BUFADDSTR(Text); }

void TBBSIO::OUTRAWLN(const std::string& Text) {
    BUFADDSTR(Text + "\r\n");
    PausePtr++;
}

void TBBSIO::OUTFULL(const std::string& Text) {
    // Least form of the display codes: "|CR" breaks the line, "|&1" .. "|&9"
    // show the prompt values, every other code is dropped.
    std::string out;
    out.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] != '|' || i + 2 >= Text.size()) {
            out += Text[i];
            continue;
        }
        const char a = Text[i + 1], b = Text[i + 2];
        if (a == '|') {
            out += '|';
            continue;
        }
        if (a == 'C' && b == 'R')
            out += "\r\n";
        else if (a == '&' && b >= '1' && b <= '9')
            out += PromptInfo[static_cast<std::size_t>(b - '0')];
        i += 2;
    }
    BUFADDSTR(out);
}

void TBBSIO::OUTFULLLN(const std::string& Text) {
    OUTFULL(Text);
    BUFADDSTR("\r\n");
    PausePtr++;
}

bool TBBSIO::OUTFILE(const std::string& Name, bool, int32_t, bool, bool, bool) {
    NoFile = 1;
    if (!Core || Name.empty()) return false;
    auto find = [this](const std::string& base) {
        if (JUSTFILE(base).find('.') != std::string::npos) return base;
        std::string f = Graphics ? Core->FINDTEMPLATE(base, "ans") : std::string();
        if (f.empty()) f = Core->FINDTEMPLATE(base, "asc");
        return f;
    };
    std::string file;
    if (Name.find('/') != std::string::npos) {
        file = find(Name);
    } else {
        const std::string themes = BBSCFG.ThemePath.str();
        file = find(Core->Theme.TextPath.str() + Name);
        if (file.empty() && !Core->Theme.TextFallback.empty())
            file = find(themes + Core->Theme.TextFallback.str() + "/text/" + Name);
        if (file.empty() && Core->Theme.DefText && !Core->IsDefaultTheme)
            file = find(themes + BBSCFG.DefaultTheme.str() + "/text/" + Name);
    }
    if (file.empty()) return false;
    TBinFile f(file);
    FileMode = fmReadOnly;
    if (f.Reset(1) != IO_OK) {
        FileMode = fmRWDenyNone;
        return false;
    }
    FileMode = fmRWDenyNone;
    NoFile = 0;
    char buf[8192];
    bool end = false;
    while (!end && !Core->ShutDown) {
        int32_t done = 0;
        f.BlockRead(buf, sizeof(buf), done);
        if (done <= 0) break;
        for (int32_t i = 0; i < done; ++i) {
            // Byte 26 ends the file: a SAUCE record may follow.
            if (buf[i] == 26) {
                end = true;
                break;
            }
            BUFADDCHAR(static_cast<uint8_t>(buf[i]));
        }
    }
    f.Close();
    if (!NoFlush) BUFFLUSH();
    return true;
}

// ---------------------------------------------------------------------------
// Input

uint8_t TBBSIO::INKEY(int32_t Milliseconds) {
    IsArrow = 0;
    if ((CONSOLE && !CONSOLE->Connected) || (KEYBOARD && !KEYBOARD->Connected)) {
        if (Core) Core->CLOSESESSION(0);
    }
    if (!KEYBOARD || (Core && Core->ShutDown)) return 255;
    if (!KEYBOARD->KEYWAIT(static_cast<uint32_t>(std::max<int32_t>(Milliseconds, 0)))) {
        if (!KEYBOARD->Connected && Core) Core->CLOSESESSION(0);
        return 255;
    }
    const uint8_t ch = static_cast<uint8_t>(KEYBOARD->READKEY());
    if (!KEYBOARD->Connected) {
        if (Core) Core->CLOSESESSION(0);
        return 255;
    }
    if (ch != 0) return ch;
    const uint8_t code = static_cast<uint8_t>(KEYBOARD->READKEY());
    if (!AllowArrow) return 255;
    IsArrow = 1;
    return code;
}

uint8_t TBBSIO::GETKEY() {
    if (Core) Core->InputTimer = TIMERSECONDS();
    BUFFLUSH();
    uint8_t key = 255;
    while (key == 255 && !(Core && Core->ShutDown)) {
        key = INKEY(1000);
        if (!KEYBOARD) break;
        // Of the idle work of a key wait, only the node messages so far:
        // every third second without a key.
        if (key == 255 && Core && Core->NodeMsgAllowed && !Core->InNodeMsg &&
            --Core->NodeMsgCountdown == 0) {
            Core->NodeMsgCountdown = 3;
            CHECKNODEMESSAGES();
        }
    }
    return key;
}

void TBBSIO::PURGEINPUTBUFFER() {
    if (KEYBOARD) KEYBOARD->PURGEINPUTDATA();
}

std::string TBBSIO::GETINPUT(uint8_t, uint8_t MaxLen, uint8_t Mode, const std::string& Default) {
    const uint8_t kind = Mode % 10 == 0 && Mode >= 10 ? 10 : Mode % 10;
    std::string text = Default.substr(0, MaxLen);
    OUTRAW(text);
    for (;;) {
        const uint8_t k = GETKEY();
        if (k == 255 || (Core && Core->ShutDown)) break;
        if (IsArrow) continue;
        if (k == 13) break;
        if (k == 8 || k == 127) {
            if (!text.empty()) {
                text.pop_back();
                OUTRAW("\b \b");
            }
            continue;
        }
        if (k < 32 || text.size() >= MaxLen) continue;
        char c = static_cast<char>(k);
        if (kind == 2) c = UPCASE(c);
        if (kind == 7) c = LOCASE(c);
        text += c;
        OUTRAW(kind == 6 ? std::string(1, '*') : std::string(1, c));
    }
    if (kind != 9) OUTRAW("\r\n");
    BUFFLUSH();
    return text;
}

// ---------------------------------------------------------------------------
// Forms that the full terminal layer replaces in the next steps.

TIOLinks IOLINKS;

void TBBSIO::OUTPIPE(const std::string& Text) { OUTFULL(Text); }
void TBBSIO::OUTPIPELN(const std::string& Text) { OUTFULLLN(Text); }
void TBBSIO::OUTBS(int32_t Count, bool Destructive) {
    for (int32_t i = 0; i < Count; ++i) OUTRAW(Destructive ? "\b \b" : "\b");
}
std::string TBBSIO::OUTYN(bool Value) {
    return Core ? STRWORDGET(Value ? 3 : 2, Core->Prompts[522], ' ') : std::string();
}
std::string TBBSIO::OUTON(bool Value) {
    return Core ? STRWORDGET(Value ? 2 : 1, Core->Prompts[523], ' ') : std::string();
}
std::string TBBSIO::PIPE2ANSI(uint8_t) { return {}; }
std::string TBBSIO::ATTR2ANSI(uint8_t) { return {}; }
void TBBSIO::ANSICOLOR(uint8_t Attr) { BUFADDSTR(ATTR2ANSI(Attr)); }
void TBBSIO::ANSIGOTOXY(uint16_t, uint16_t) {}
void TBBSIO::ANSIMOVEX(uint16_t) {}
void TBBSIO::ANSIMOVEY(uint16_t) {}
void TBBSIO::ANSICLREOL() { BUFADDSTR("\x1b[K"); }
void TBBSIO::ANSICLEAR() {
    BUFADDSTR(Graphics ? "\x1b[1;1H\x1b[2J" : "\f");
    PausePtr = 1;
}
void TBBSIO::SETCOLORMODE(uint8_t) {}
void TBBSIO::SETFONTMODE(uint8_t) {}
bool TBBSIO::PARSEMCI(bool, const std::string&) { return false; }
std::string TBBSIO::STRMCI(const std::string& Text) { return Text; }
std::string TBBSIO::FINDDISPLAY(const std::string& Name) { return Name; }
char TBBSIO::MOREPROMPT() { return 'Y'; }
void TBBSIO::PAUSESCREEN() { GETKEY(); }
bool TBBSIO::DOINPUTEVENTS(uint8_t&, int32_t) { return false; }
uint8_t TBBSIO::ONEKEY(const std::string& Keys, bool Echo) {
    for (;;) {
        uint8_t k = static_cast<uint8_t>(UPCASE(static_cast<char>(GETKEY())));
        if (Core && Core->ShutDown) return k;
        if (Keys.find(static_cast<char>(k)) != std::string::npos) {
            if (Echo) OUTRAWLN(std::string(1, static_cast<char>(k)));
            return k;
        }
    }
}
uint8_t TBBSIO::ONEKEYRANGE(const std::string& Keys, int32_t, int32_t) { return ONEKEY(Keys, true); }
uint8_t TBBSIO::ONEKEYRANGE2(const std::string& Keys, const std::string&, int32_t, int32_t, bool Echo) {
    return ONEKEY(Keys, Echo);
}
bool TBBSIO::GETYN(const std::string& Question, bool Default) {
    OUTFULL(Question);
    uint8_t k = ONEKEY("YN\r", true);
    return k == '\r' ? Default : k == 'Y';
}
bool TBBSIO::GETYNL(const std::string& Question, bool Default) { return GETYN(Question, Default); }
bool TBBSIO::GETPW(const std::string& Prompt, const std::string&, const std::string& Password) {
    if (Password.empty()) return true;
    OUTFULL(Prompt);
    return STRUPPER(GETINPUT(25, 25, 16, "")) == Password;
}
std::string TBBSIO::INXY(uint16_t X, uint16_t Y, uint8_t Width, uint8_t MaxLen, uint8_t Mode,
                         const std::string& Default) {
    ANSIGOTOXY(X, Y);
    return GETINPUT(Width, MaxLen, Mode, Default);
}
void TBBSIO::DRAWBAR(RECPERCENT&, int32_t, int32_t, uint16_t&) {}
std::string TBBSIO::DRAWPERCENT(const RECPERCENT&, uint16_t, uint16_t, uint16_t&) { return {}; }
void TBBSIO::REMOTERESTORE(const TBUFFERIMAGEREC&) {}
void TBBSIO::ABWRITELINE(TAnsiBuffer&, uint16_t, bool) {}
void TBBSIO::ABDRAWLINE(TAnsiBuffer&, uint16_t, uint16_t, bool) {}
void TBBSIO::ABDRAWPAGE(TAnsiBuffer&, uint16_t, uint16_t, uint16_t) {}
