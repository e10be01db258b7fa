#pragma once
// The ANSI (CP437) terminal emulator that every byte for the caller passes
// through: it applies cursor movement, clearing and colours to the console,
// whose shadow therefore always holds what the caller sees.

#include <cstdint>
#include <string>

#include "foundation/m_Output.h"

class TSocket;

// ANSI colour codes. The digit of each PC colour 0 .. 7 in the SGR colour
// parameters (30 + digit foreground, 40 + digit background).
inline constexpr char PcToAnsiDigit[] = "04261537";
// The PC colour of each ANSI colour number 0 .. 7, the reverse.
inline constexpr uint8_t AnsiToPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The parameters of one SGR sequence, joined by ";" as they are added; each
// colour change builds its list with its own rules.
class TAnsiSgr {
public:
    void Add(const char* Param) {
        if (!List.empty()) List += ';';
        List += Param;
    }
    // Foreground (3x) or background (4x) parameter of PC colour Pc (mod 8).
    void Foreground(int Pc) { Colour('3', Pc); }
    void Background(int Pc) { Colour('4', Pc); }
    // ESC [ list m
    std::string Sequence() const { return "\x1b[" + List + "m"; }

private:
    void Colour(char Plane, int Pc) {
        const char p[3] = {Plane, PcToAnsiDigit[Pc & 7], 0};
        Add(p);
    }
    std::string List;
};

// Takes the next number off an ANSI parameter text: the leading digits and
// the character that ends them are removed (an empty text gives 0). Values
// past the 32-bit range saturate.
int32_t ANSIPARSENUMBER(std::string& Params);

class TTermAnsi {
public:
    explicit TTermAnsi(TOutput* console);
    virtual ~TTermAnsi();

    void PROCESS(uint8_t ch);

    TOutput* Console;
    // 0 text, 1 after ESC, 2 inside ESC [, 3 space seen inside ESC [ (font
    // selection), 4 collecting ANSI music.
    uint8_t State = 0;
    // Where cursor position reports go; not owned, null unless set.
    TSocket* Socket = nullptr;
    uint16_t SavedX = 0;
    uint16_t SavedY = 0;
    std::string Params;  // at most 255 characters
    uint8_t LastChar = 0;

    void CHECKCODE(uint8_t ch);
    int32_t PARSENUMBER();
    void RESETSTATE();
    void CURSORMOVE();
    void CURSORUP();
    void CURSORDOWN();
    void CURSORRIGHT();
    void CURSORLEFT();

private:
    void AddParam(uint8_t ch);
    void SelectGraphicRendition();
    void ReportCursorPosition();
    void MoveTo(int64_t x, int64_t y);
};
