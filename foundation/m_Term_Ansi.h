#pragma once
// The ANSI (CP437) terminal emulator that every byte for the caller passes
// through: it applies cursor movement, clearing and colours to the console,
// whose shadow therefore always holds what the caller sees.

#include <cstdint>
#include <string>

#include "foundation/m_Output.h"

class TSocket;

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
