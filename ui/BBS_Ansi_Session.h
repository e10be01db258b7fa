#pragma once
// What the widgets of ui/ share about the session they draw on: its
// terminal layer, its stop signal and its key reading.

#include <cstdint>
#include <string>

#include "foundation/m_Input.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"

namespace ui {

// The session's terminal layer; null without a session.
inline TBBSIO* SessionIO() { return SESSION ? SESSION->IO : nullptr; }

// Also with no keyboard, where no key can ever come.
inline bool ShuttingDown() { return !SESSION || SESSION->ShutDown || !KEYBOARD; }

// One key from the session, with whether it is an extended key (a cursor
// or function key code, or 0 for a mouse click); 255 when none came.
inline uint8_t ReadKey(bool& Extended) {
    TBBSIO* io = SessionIO();
    Extended = false;
    if (!io) return 255;
    const uint8_t k = io->GETKEY();
    Extended = io->IsArrow != 0;
    return k;
}

// Text at a position in a colour, as WRITEXY, with what lies outside the
// caller's screen left out (columns left of 1 included) and the
// bottom-right cell never written.
void WriteAt(int X, int Y, uint8_t Attr, const std::string& Text);

// Text of a file as it may be drawn: a control byte sent as it is would
// move the caller's cursor (a carriage return, a backspace) and draw over
// what is shown, so each is drawn as CP437 0xFA, one column as before.
inline std::string Printable(std::string Text) {
    for (char& c : Text)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '\xFA';
    return Text;
}

// Cursor keys arrive as extended keys while a widget waits for keys; the
// caller's mode comes back when it ends.
class ArrowKeys {
public:
    ArrowKeys() : IO(SessionIO()) {
        if (IO) {
            Saved = IO->AllowArrow;
            IO->AllowArrow = 1;
        }
    }
    ~ArrowKeys() {
        if (IO) IO->AllowArrow = Saved;
    }
    ArrowKeys(const ArrowKeys&) = delete;
    ArrowKeys& operator=(const ArrowKeys&) = delete;

private:
    TBBSIO* IO;
    uint8_t Saved = 0;
};

}  // namespace ui
