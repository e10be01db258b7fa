#pragma once
// BBS_IO: the session's terminal layer TBBSIO. Every byte for the caller goes
// to the session's one TTermAnsi, which applies it to the console (CONSOLE);
// the console keeps the image of the caller's screen and writes what the
// terminal receives. A copy of each byte is queued in OutBuf for the node's
// snoop pipe only. The cursor and the current colour are always read from
// the console. Keys come from the console keyboard (KEYBOARD).
//
// Output: pipe colour codes (OUTPIPE), display codes with inline formats
// (OUTFULL, STRMCI, PARSEMCI), display files with paging (OUTFILE).
// Input: single keys with the once-a-second idle work (GETKEY), key lists,
// number ranges, yes/no questions, passwords and the line editor
// (GETINPUT). See docs/terminal.md.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "data/BBS_RECORDS.h"
#include "foundation/m_Output.h"

class TBBSCore;
class TTermAnsi;
class TAnsiBuffer;
class TCodeSource;

inline constexpr int32_t OutBufSize = 8192;

// A screen position marker stored by the display codes "!0" .. "!9".
struct RECSCREENINFO {
    uint16_t X = 0;  // cursor column
    uint16_t Y = 0;  // cursor row
    uint16_t A = 0;  // text attribute
};

// Called once a second while a key is awaited, with its data pointer; true
// means that something was shown and an input line must be redrawn.
using TGetKeyHook = bool (*)(void* Data, bool Flag);

// Line editor modes of GETINPUT; add 10 for a coloured input field.
enum : uint8_t {
    inDisplay = 0,  // display only
    inAny = 1,
    inUpper = 2,
    inProper = 3,
    inPhone = 4,    // ###-###-####
    inDate = 5,     // ##/##/##, returned as MM/DD/YY
    inPassword = 6,
    inLower = 7,
    inUserName = 8, // 1, 2, 7 or 3 by the system's name format
    inNoCR = 9,     // no line break at the end
    inNumber = 10,  // digits, "+", "-", "."
    inField = 10,   // added to a mode: draw a field
};

class TBBSIO {
public:
    explicit TBBSIO(TBBSCore* Owner);  // CREATE
    virtual ~TBBSIO();                 // DESTROY
    TBBSIO(const TBBSIO&) = delete;
    TBBSIO& operator=(const TBBSIO&) = delete;

    TBBSCore* Core;
    TTermAnsi* Term = nullptr;  // owned
    // Markers stored by "!0" .. "!9": cursor and attribute.
    std::array<RECSCREENINFO, 10> ScreenInfo{};
    // Values for the prompt codes "&1" .. "&9", "&0" (10), "&A" .. "&J"
    // (11 .. 20); element 0 is not used.
    std::array<std::string, 21> PromptInfo{};
    uint8_t FmtPending = 0;
    int32_t FmtLength = 0;
    char FmtChar = ' ';
    uint8_t FmtMode = 0;
    uint8_t KeyStuffed = 0;
    uint8_t KeyStuffPos = 1;    // from 1
    std::string KeyStuffBuf;    // up to 255
    int32_t BaudEmu = 0;        // bits per second of the display file, 0 full speed
    uint8_t AllowPause = 0;
    uint8_t AllowMCI = 1;
    uint8_t AllowArrow = 0;
    uint8_t AllowMoveCodes = 0;
    uint8_t IsArrow = 0;
    uint8_t UseInField = 1;
    uint8_t UseInBrackets = 0;
    uint8_t InLenSet = 0;
    uint8_t InMaxSet = 0;
    uint8_t YNDefaultSet = 0;
    uint8_t YNDefault = 0;
    uint8_t YNBoxSet = 0;
    uint8_t YNBoxAnswer = 0;
    uint8_t InLen = 0;
    uint8_t InMax = 0;
    uint8_t AllowAbort = 0;
    uint8_t NoFile = 0;
    uint8_t Graphics = 0;  // 0 ASCII, 1 ANSI
    uint8_t UseUTF8 = 0;
    uint16_t PausePtr = 1;  // lines since the last page break, from 1
    uint32_t ClearCount = 0;  // clear screens sent so far
    std::array<std::string, 6> InputHistory{};  // [1..5], 1 the newest
    std::string LastMCI;    // up to 255; chr(255) alone: no value
    uint8_t HistoryCount = 0;
    TGetKeyHook GetKeyHook = nullptr;
    void* GetKeyHookData = nullptr;
    uint32_t PollSecond = 0;
    // The tick of the last key poll (see POLLTICK); 0 makes the next key
    // wait poll at once.
    uint32_t LastPollSecond = 0;
    // Length of one key poll in milliseconds: time-outs, node messages and
    // the key-wait hook run once a poll. The node keeps a second; tests
    // that wait out polls set it short.
    uint32_t PollMs = 1000;
    // The current poll's tick: the second of the day, or with a PollMs
    // below a second a count of PollMs on the millisecond clock.
    uint32_t POLLTICK() const;
    uint8_t OutBuf[OutBufSize] = {};
    uint32_t OutBufPos = 0;
    int32_t RangeValue = -1;
    uint8_t SavedAttr = 7;
    std::unique_ptr<TBUFFERIMAGEREC> SavedScreen;  // "SS"
    uint8_t MouseButton = 0;
    uint8_t MouseX = 0;
    uint8_t MouseY = 0;
    uint8_t MousePressX = 0;
    uint8_t MousePressY = 0;
    uint8_t MouseRelease = 0;  // the last report was a release (MouseX, MouseY)
    uint8_t NoFlush = 0;
    uint16_t ScreenRows = 25;  // 24 .. 60
    uint16_t ScreenCols = 80;  // 40 .. 160
    std::string TermType;      // up to 60
    uint8_t MCISpacePad = 0;
    uint8_t FontMode = 0;
    uint8_t LastFontMode = 0;
    uint8_t ColorMode = 0;
    uint8_t LastColorMode = 0;

    // Fields back to their start values before a (recycled) logon.
    void RESETIODATA();

    // ---- Output (text is CP437) -------------------------------------------
    void BUFADDCHAR(uint8_t Ch);
    void BUFADDSTR(const std::string& Text);
    void BUFFLUSH();
    // A pending format applies; pipe codes are not interpreted.
    void OUTRAW(const std::string& Text);
    // CR LF follows; no pending format; one line counted.
    void OUTRAWLN(const std::string& Text);
    // A pending format applies; pipe colour codes are interpreted.
    void OUTPIPE(const std::string& Text);
    void OUTPIPELN(const std::string& Text);
    void OUTBS(int32_t Count, bool Destructive);
    // The theme's words for Yes/No (prompt 522) and On/Off (prompt 523).
    std::string OUTYN(bool Value);
    std::string OUTON(bool Value);

    // ---- Colour and cursor (nothing is sent to an ASCII terminal) ---------
    std::string PIPE2ANSI(uint8_t Color);
    std::string ATTR2ANSI(uint8_t Attr);
    void ANSICOLOR(uint8_t Attr);
    // 0 keeps the current column or row.
    void ANSIGOTOXY(uint16_t X, uint16_t Y);
    void ANSIMOVEX(uint16_t X);
    void ANSIMOVEY(uint16_t Y);
    void ANSICLREOL();  // ANSI terminals only
    void ANSICLEAR();
    // Columns kept within 40..160, rows within 24..60.
    void SETTERMINALSIZE(int32_t Columns, int32_t Rows);
    void SETCOLORMODE(uint8_t Mode);  // 1 blinking, 2 iCE colours
    void SETFONTMODE(uint8_t Font);   // 1..8, the theme's font list

    // ---- Display codes ----------------------------------------------------
    // One two-character code: false when AllowMCI is off or it is no code.
    // Sets LastMCI; with Send the value goes out through OUTPIPE.
    bool PARSEMCI(bool Send, const std::string& Code);
    void OUTFULL(const std::string& Text);
    void OUTFULLLN(const std::string& Text);
    // The text with its codes expanded (colour codes kept); nothing is sent.
    std::string STRMCI(const std::string& Text);

    // ---- Display files and paging -----------------------------------------
    bool OUTFILE(const std::string& Name, bool Paging, int32_t Speed, bool OnlyNew,
                 bool AbortAllowed, bool Codes);
    // The file OUTFILE would show for Name (theme, its fallbacks); empty if none.
    std::string DISPLAYPATH(const std::string& Name);
    // The variant of a name without extension that suits the terminal.
    std::string FINDDISPLAY(const std::string& Name);
    // 'Y' go on, 'N' stop, 'C' go on without pausing.
    char MOREPROMPT();
    std::string TAKETYPEDAHEAD();
    void GIVEBACK(const std::string& Keys);
    // Leaving a full screen whose frame ends on row FrameBottom: the
    // cursor goes to a free row below it, or the screen is cleared when the
    // frame leaves no room, so what follows never scrolls the frame.
    void LEAVEFULLSCREEN(uint16_t FrameBottom);
    uint16_t CURSORROW() const;
    // A line of a full screen's template: its line end is left out on the
    // last row, where it would scroll the whole screen up.
    void OUTTEMPLATELN(const std::string& Text);
    void PAUSESCREEN();

    // ---- Keys and lines (255: no key) -------------------------------------
    uint8_t INKEY(int32_t Milliseconds);
    uint8_t GETKEY();
    // The idle work of a key wait; true when it delivers a placed key.
    bool DOINPUTEVENTS(uint8_t& Key, int32_t Now);
    // The next key placed in KeyStuffBuf, if one is left; a used-up buffer
    // is emptied and KeyStuffed cleared.
    bool TAKESTUFFEDKEY(uint8_t& Key);
    void PURGEINPUTBUFFER();
    uint8_t ONEKEY(const std::string& Keys, bool Echo);
    // A key of Keys, or 0 with the number typed in RangeValue.
    uint8_t ONEKEYRANGE(const std::string& Keys, int32_t Low, int32_t High);
    uint8_t ONEKEYRANGE2(const std::string& Keys, const std::string& ExtKeys, int32_t Low,
                         int32_t High, bool Echo);
    bool GETYN(const std::string& Question, bool Default);
    bool GETYNL(const std::string& Question, bool Default);
    // Password must be in upper case; empty passes at once.
    bool GETPW(const std::string& Prompt, const std::string& BadText,
               const std::string& Password);
    std::string GETINPUT(uint8_t Width, uint8_t MaxLen, uint8_t Mode,
                         const std::string& Default);
    std::string INXY(uint16_t X, uint16_t Y, uint8_t Width, uint8_t MaxLen, uint8_t Mode,
                     const std::string& Default);

    // ---- Percent bars and screen redraw -----------------------------------
    void DRAWBAR(RECPERCENT& Bar, int32_t Part, int32_t Whole, uint16_t& Percent);
    std::string DRAWPERCENT(const RECPERCENT& Bar, uint16_t Part, uint16_t Whole,
                            uint16_t& Percent);
    void REMOTERESTORE(const TBUFFERIMAGEREC& Image);
    void ABWRITELINE(TAnsiBuffer& Buffer, uint16_t Line, bool Flush);
    void ABDRAWLINE(TAnsiBuffer& Buffer, uint16_t Row, uint16_t Line, bool Flush);
    void ABDRAWPAGE(TAnsiBuffer& Buffer, uint16_t FirstRow, uint16_t LastRow,
                    uint16_t FirstLine);

private:
    struct TLineEdit;

    std::string AttrChange(uint8_t From, uint8_t Attr);
    void FollowWindowSize();
    // The text reshaped by a pending format, which is used up.
    std::string ShapePending(const std::string& Text, bool Pipes);
    // The value of one display code; IsCode false for a pair that is none.
    std::string CodeValue(const std::string& Code, bool& IsCode, bool& HasValue);
    // The parameters of a pending format, read from a text or a file.
    void FormatParams(TCodeSource& Src, bool FromFile);
    void BoxCode(TCodeSource& Src, uint8_t Mode);
    // A "|" of a display file: the code after it.
    void FileCode(TCodeSource& Src);
    uint8_t KeyOrNumber(const std::string& Keys, const std::string& ExtKeys, int32_t Low,
                        int32_t High, bool Echo, bool Extended);
    // Narrows a field to what fits before the last column, or moves it to
    // a row of its own.
    void FitField(uint8_t& Width, bool LeftBracket);
    void LineCursorTo(uint16_t Col);
    void LineDrawFrom(TLineEdit& E, std::size_t From);
    void LineScroll(TLineEdit& E);
    void LineInsert(TLineEdit& E, char C);
    void LineSet(TLineEdit& E, const std::string& Text);
};
