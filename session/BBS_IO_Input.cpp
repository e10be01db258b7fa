// TBBSIO's keys and its line editor (BBS_IO).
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
// Keys

uint8_t TBBSIO::INKEY(int32_t Milliseconds) {
    // Cleared before each read, so callers may test IsArrow straight after a key to tell an
    // extended code from a plain byte of the same value.
    IsArrow = 0;
    auto dead = []() {
        return (CONSOLE && !CONSOLE->Connected) || (KEYBOARD && !KEYBOARD->Connected);
    };
    if (dead() && Core) Core->CLOSESESSION(0);
    // 255 is the "no key" result. It also stands for a timeout, a lost connection and an extended
    // key that isn't passed on.
    if (!KEYBOARD || (Core && Core->ShutDown)) return 255;
    // A negative wait is raised to 0 before the cast; -1 would otherwise become a wait of
    // 4294967295 ms.
    if (!KEYBOARD->KEYWAIT(static_cast<uint32_t>(std::max<int32_t>(Milliseconds, 0)))) {
        if (dead() && Core) Core->CLOSESESSION(0);
        return 255;
    }
    const uint8_t ch = static_cast<uint8_t>(KEYBOARD->READKEY());
    // The connection is tested again after the read, so a byte delivered while the line was
    // dropping is discarded and not taken as a key.
    if (dead()) {
        if (Core) Core->CLOSESESSION(0);
        return 255;
    }
    if (ch != 0) return ch;
    // A zero byte announces an extended key whose code follows. The code is read even when arrows
    // are off, so it can't turn up later as an ordinary character.
    uint8_t code = 0;
    if (!KEYBOARD->READEXTCODE(code)) {
        if (dead() && Core) Core->CLOSESESSION(0);
        return 255;
    }
    if (!AllowArrow || !KnownExtendedKey(code)) return 255;
    IsArrow = 1;
    // Code 0 is a mouse event. Its details are copied here, so that they stay with the code being
    // returned.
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
    // The inactivity test in DOINPUTEVENTS measures from this moment, so the idle time starts
    // again with each wait for a key.
    if (Core) Core->InputTimer = TIMERSECONDS();
    // Buffered output has to go out before the wait, or the caller would be asked for a key with
    // the prompt still unsent.
    BUFFLUSH();
    uint8_t key = 255;
    while (key == 255 && !(Core && Core->ShutDown)) {
        PollSecond = static_cast<uint32_t>(TIMERSECONDS());
        // Stuffed keys are taken without waiting for a new tick; otherwise a stuffed string would
        // be released at only one key per tick.
        if (KeyStuffed && DOINPUTEVENTS(key, static_cast<int32_t>(PollSecond))) return key;
        // INKEY can return 255 early, for instance on an ignored extended key. Comparing ticks
        // keeps the hook and the periodic checks from running more often than the poll interval
        // because of that.
        if (const uint32_t tick = POLLTICK(); tick != LastPollSecond) {
            LastPollSecond = tick;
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
    // Testing for 0 here also guards the division below. With PollMs at 250, a TIMERMS of 10500
    // gives tick 42 and 10750 gives 43, so there are four ticks a second.
    if (PollMs >= 1000 || PollMs == 0) return static_cast<uint32_t>(TIMERSECONDS());
    return static_cast<uint32_t>(TIMERMS() / PollMs);
}

bool TBBSIO::TAKESTUFFEDKEY(uint8_t& Key) {
    if (!KeyStuffed) return false;
    // KeyStuffPos counts from 1. With three stuffed keys, calls at positions 1 to 3 deliver them,
    // and the call at position 4 empties the buffer and returns false.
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
    // True is returned only for a stuffed key placed in Key. When a check below closes the session
    // the result is still false, and GETKEY ends its loop on ShutDown.
    if (TAKESTUFFEDKEY(Key)) return true;
    FollowWindowSize();
    if (!Core) return false;
    TBBSCore& s = *Core;
    const uint32_t limit = BBSCFG.InactivityTimeout;
    const bool noTimeout = s.User && (s.User->ThisUser.Flags & UserNoTimeout);
    if (s.CheckTimeout && limit != 0 && !s.LocalMode && !noTimeout) {
        int32_t idle = Now - s.InputTimer;
        // A wait begun at second 86390 and tested at second 20 gives -86370, which becomes 30 idle
        // seconds.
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
        // Starting from 3, the count reaches 0 on the third pass, so messages are looked for on
        // every third pass and not on each one.
        if (s.NodeMsgCountdown > 0) s.NodeMsgCountdown--;
        if (s.NodeMsgCountdown == 0) {
            CHECKNODEMESSAGES();
            s.NodeMsgCountdown = 3;
        }
    }
    const int16_t left = s.TIMELEFT(Now);
    // The warnings are considered only when the value has changed, so several polls with the same
    // time left print nothing twice.
    if (left != s.LastTimeLeft) {
        s.LastTimeLeft = left;
        if (s.TimeLimitActive) {
            if (left == 5) {
                if (!s.TimeWarned) {
                    s.TimeWarned = 1;
                    OUTFULLLN(s.GETPROMPT(134));
                }
            } else if (left >= 1) {
                // Values from 4 down to 1 clear the flag that the warning at 5 set. That lets the
                // branch below act once the value reaches 0.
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
    // The warning needs an exact match of the minutes, and several polls fall within one minute.
    // EventWarned keeps it to a single message.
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

void TBBSIO::GIVEBACK(const std::string& Keys) {
    if (KEYBOARD) KEYBOARD->GIVEBACK(Keys);
}

uint16_t TBBSIO::CURSORROW() const { return CONSOLE ? CONSOLE->CursorY : 1; }

void TBBSIO::OUTTEMPLATELN(const std::string& Text) {
    OUTFULL(Text);
    // In graphics mode, a line end on the last row would scroll the template up and lose its top
    // line, so it is left out there.
    if (Graphics == 1 && CURSORROW() >= ScreenRows) return;
    OUTFULLLN("");
}

// With 24 rows, a frame ending on row 22 leaves the cursor on row 23 with the screen intact. A
// frame ending on row 23 has no room for two more rows, so the screen is cleared instead.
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
        // Without this exit the loop would spin for ever, because GETKEY returns 255 at once when
        // the session is closing or there is no keyboard.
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
    // INKEY reports extended keys only while AllowArrow is set, so it is switched on for this call
    // and the caller's setting is put back afterwards.
    const uint8_t savedArrow = AllowArrow;
    if (!ExtKeys.empty()) AllowArrow = 1;
    const uint8_t k = KeyOrNumber(Keys, ExtKeys, Low, High, Echo, true);
    AllowArrow = savedArrow;
    return k;
}

// The result is 0 for a number, which is then in RangeValue, or the accepted key itself, or 255
// when input has ended. RangeValue stays -1 unless a number was completed.
uint8_t TBBSIO::KeyOrNumber(const std::string& Keys, const std::string& ExtKeys, int32_t Low,
                            int32_t High, bool Echo, bool Extended) {
    PURGEINPUTBUFFER();
    RangeValue = -1;
    const std::string keys = STRUPPER(Keys);
    // In the extended form, a range of 0 to 0 means that no number is wanted, so digits are then
    // accepted only if they are listed in Keys.
    const bool numbers = !(Extended && Low == 0 && High == 0);
    const int len = DecimalDigits(High);
    const RECTHEME* theme = Core ? &Core->Theme : nullptr;
    const char fill = theme && UseInField && Graphics == 1 ? theme->FieldChar : ' ';
    if (UseInField && Graphics == 1 && theme) {
        if (Echo) {
            const uint16_t col = CONSOLE ? CONSOLE->CursorX : 1;
            // The empty cells are painted first in one colour, then the cursor goes back to the
            // start so that typed digits appear over them in the other.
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
            // An extended key returns without an echo or a line end. IsArrow is still set, so the
            // caller can tell it from a plain key with the same byte.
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
            // Enter on an empty entry counts only if the caller listed a carriage return among the
            // keys; otherwise it is ignored.
            if (keys.find('\r') != std::string::npos) {
                finish("");
                return KeyEnter;
            }
            continue;
        }
        // Listed keys work only before the first digit. A digit that is itself listed is therefore
        // returned as a key and doesn't start a number.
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
        // For 5 to 30, a first "2" is kept because it can grow into 20 to 29, while a "4" is
        // refused: 4 is below the range and 40 above it.
        if (!ValidNumberPrefix(next, Low, High)) continue;
        digits = next;
        if (Echo) BUFADDCHAR(k);
        const int64_t v = STRS2I(digits);
        // The number ends without Enter once no further digit could fit. With High at 50, "6" ends
        // at once since 60 is too large, but "5" waits because 50 is possible. Low needs no test
        // here: a prefix that can't grow passed only by being in range itself.
        if (static_cast<int>(digits.size()) >= len || v * 10 > High || v == 0) {
            RangeValue = static_cast<int32_t>(v);
            finish("");
            return 0;
        }
    }
}

bool TBBSIO::GETYN(const std::string& Question, bool Default) {
    // The first prompt key means no and the second yes, with N and Y standing in for whichever is
    // absent.
    const std::string keys = Core ? Core->PROMPTKEYS(522) : std::string();
    const char noKey = keys.size() > 0 ? keys[0] : 'N';
    const char yesKey = keys.size() > 1 ? keys[1] : 'Y';
    OUTFULL(Question);
    bool answer = Default;
    // The preset default holds for one question. It is used up before the box answer is looked at,
    // so it can't leak into a later question.
    if (YNDefaultSet) {
        answer = YNDefault;
        YNDefaultSet = 0;
    }
    // A preset box answer is also good for one question and is returned without waiting for a key.
    if (YNBoxSet) {
        YNBoxSet = 0;
        return YNBoxAnswer;
    }
    if (Core && Core->Theme.LightbarYN && Graphics == 1) return GETYNL(Question, answer);
    const uint16_t start = CursorColumn();
    OUTPIPE(OUTYN(answer));
    // Enter matches neither of the tests below, so it leaves the default answer standing.
    const uint8_t k = ONEKEY(std::string{noKey, yesKey, '\r'}, false);
    if (Core && Core->ShutDown) return answer;
    if (k == static_cast<uint8_t>(UPCASE(noKey))) answer = false;
    if (k == static_cast<uint8_t>(UPCASE(yesKey))) answer = true;
    const uint16_t now = CursorColumn();
    // The default shown earlier is rubbed out so that the final answer takes its place. If the
    // cursor isn't to the right of where it began, there is nothing on this row to step back over.
    if (now > start) OUTBS(now - start, true);
    OUTPIPELN(OUTYN(answer));
    return answer;
}

// The question text goes unused because GETYN has already shown it; only the two-way bar is drawn
// here, from the current column.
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
            // The bar is drawn again here because setting done skips the redraw at the top of the
            // loop, and the chosen answer must be what stays on screen.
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
    // An empty password means there is nothing to ask for, so access is granted without a prompt.
    if (Password.empty()) return true;
    uint8_t tries = 0;
    for (;;) {
        OUTFULL(Prompt);
        const std::string line = GETINPUT(25, 25, inPassword + inField, "");
        if (!Core || Core->ShutDown) return false;
        // Only the typed text is folded to upper case and cut to 25 characters. Password must
        // already have that form, or no entry can match it.
        if (STRUPPER(line).substr(0, 25) == Password) return true;
        OUTFULLLN(BadText);
        tries++;
        const std::string handle = Core->User ? Core->User->ThisUser.Handle.str() : std::string();
        // The handle is logged with the first failure only, while the line below is logged for
        // each one.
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
    // The whole value, of which at most Width characters from View on are shown. Character i
    // stands in screen column StartCol + i - View, so Pos must be in view before the cursor is
    // placed.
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
    // With Width 10, View 0 and ten characters typed, a cursor at 10 is past the view when MaxLen
    // is 20, but may rest there when MaxLen is 10.
    const std::size_t end = View + Width;
    return Pos > end || (Pos == end && !(Pos == Text && Text >= MaxLen));
}

// The first character shown of a text with the cursor at its end.
std::size_t ViewForEnd(std::size_t Text, std::size_t Width, std::size_t MaxLen) {
    if (Text < Width) return 0;
    // With Width 10 and MaxLen 40, a text of 25 starts at 16, showing nine characters and a free
    // cell for the next one. A full text of 40 starts at 30 and fills all ten cells.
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
        // At the edge of the screen the column may stop growing or wrap back; the loop would then
        // never reach Col.
        if (CONSOLE->CursorX <= before) break;
    }
}

void TBBSIO::LineDrawFrom(TLineEdit& E, std::size_t From) {
    const RECTHEME* theme = Core ? &Core->Theme : nullptr;
    // Characters left of View have no cell, so drawing can't start before it.
    From = std::max(From, E.View);
    const std::size_t end = std::min(E.Text.size(), E.View + E.Width);
    LineCursorTo(static_cast<uint16_t>(E.StartCol + (From - E.View)));
    std::string shown;
    for (std::size_t i = From; i < end; ++i)
        shown += E.Mode == inPassword && theme ? theme->EchoChar : E.Text[i];
    BUFADDSTR(shown);
    const std::size_t filled = std::max(From, end);
    // Blank cells up to the end of the field are filled again, which also wipes what a deletion
    // left behind. With Width 10, View 0 and a text of 4, six cells are filled.
    const std::size_t rest = E.View + E.Width > filled ? E.View + E.Width - filled : 0;
    if (E.Field && theme) ANSICOLOR(theme->FieldColor2);
    BUFADDSTR(std::string(rest, E.Fill));
    if (E.Field && theme) ANSICOLOR(theme->FieldColor1);
    LineCursorTo(static_cast<uint16_t>(E.StartCol + (E.Pos - E.View)));
}

void TBBSIO::LineScroll(TLineEdit& E) {
    // Scrolling moves by half a field, so the text doesn't shift on every key. The minimum of 1
    // keeps a field of width 1 moving.
    const std::size_t half = std::max<std::size_t>(E.Width / 2, 1);
    bool moved = false;
    while (E.Pos < E.View) {
        E.View = E.View > half ? E.View - half : 0;
        moved = true;
    }
    while (PastView(E.Pos, E.View, E.Width, E.Text.size(), E.MaxLen)) {
        const std::size_t limit = std::min<std::size_t>(E.Text.size(), E.MaxLen);
        const std::size_t next = std::min(E.View + half, limit);
        // A default text may be longer than MaxLen, and then the limit can stop the view short of
        // the cursor. With MaxLen 5, Width 10 and the cursor at 20, View sticks at 5, so it is set
        // to 11 directly, which puts the cursor in the last cell.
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
    // Scrolling redraws the whole field. An insertion in the middle redraws from the new character
    // on, and one at the end sends just a single byte.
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
    // The room is worked out on each call, since the line end below moves the cursor. On 80
    // columns, a field of 30 at column 70 shrinks to 10; at column 75 only 5 would be left, so it
    // moves to a new row and keeps its 30.
    auto room = [&]() { return cols - static_cast<int>(CursorColumn()) - (LeftBracket ? 1 : 0); };
    if (room() >= Width) return;
    if (room() < std::min<int>(Width, Narrowest)) OUTRAWLN("");
    Width = static_cast<uint8_t>(std::clamp(room(), 1, static_cast<int>(Width)));
}

std::string TBBSIO::GETINPUT(uint8_t Width, uint8_t MaxLen, uint8_t Mode,
                             const std::string& Default) {
    // InLen and InMax apply to one call and are used up here. InMax can only lower the caller's
    // MaxLen, never raise it.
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
                // The cursor returns to the first cell after the right bracket is drawn, because
                // StartCol is read from its position further down.
                ANSIMOVEX(col);
            } else {
                BUFADDSTR(std::string(Width, ' '));
                BUFADDCHAR(static_cast<uint8_t>(theme->RightChar));
                // Without cursor movement, Width blanks and the bracket are sent, and Width + 1
                // backspaces step back over them.
                BUFADDSTR(std::string(Width + 1u, '\b'));
            }
        }
        ANSICOLOR(saved);
    }

    TLineEdit E;
    E.StartCol = CursorColumn();
    E.Width = Width;
    E.MaxLen = MaxLen;
    // A mode of 11 or more is a plain mode plus 10, the 10 asking for a coloured field. The editor
    // itself works with the plain mode.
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
    // In the other modes INKEY drops the arrow keys, so the cursor stays at the end of the text.
    // The automatic separators of phone numbers and dates rely on that.
    AllowArrow = Graphics == 1 && (Mode == inAny || Mode == inUpper || Mode == inProper ||
                                   Mode == inLower || Mode == inNoCR);

    // The field, then the default text with the cursor after it.
    E.Text = Default.substr(0, SHORTSTRMAX);
    E.Pos = E.Text.size();
    // The default is cut to SHORTSTRMAX and not to MaxLen, so the larger of the two lengths is
    // used to make even an overlong default count as a full text.
    E.View = ViewForEnd(E.Text.size(), E.Width, std::max<std::size_t>(E.MaxLen, E.Text.size()));
    if (E.Field) ANSICOLOR(theme->FieldColor1);
    LineDrawFrom(E, E.View);

    bool firstKey = true;
    std::size_t back = 0;  // history entries gone back
    std::string kept;
    while (!(Core && Core->ShutDown)) {
        const uint8_t k = GETKEY();
        if ((Core && Core->ShutDown) || (k == 255 && !KEYBOARD)) break;
        // True only while the default stands as offered and no editing key has come. The first
        // typed character then replaces it, and a backspace clears it whole.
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
                    // The unfinished line is saved before the first step back, so that stepping
                    // down past the newest entry brings it back. InputHistory counts from 1, with
                    // 1 the newest.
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
        // GETKEY returns this code when its hook asks for a redraw, so the field is drawn again
        // with text and cursor unchanged.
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
            // Both positions are noted before the erase changes them. At the left edge the cursor
            // drops below View, so the field must scroll; at the end, rubbing out one cell is
            // enough.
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
            // A letter is raised at the start and after a blank or a full stop, and lowered
            // elsewhere, so "j.r. SMITH" becomes "J.R. Smith".
            const bool start = E.Pos == 0 || E.Text[E.Pos - 1] == ' ' || E.Text[E.Pos - 1] == '.';
            c = start ? UPCASE(c) : LOCASE(c);
            break;
        }
        case inPhone:
        case inDate: {
            if (!IsDigit(c)) continue;
            // The separators go in where the cursor reaches their places.
            const bool sep = E.Mode == inPhone ? (E.Pos == 3 || E.Pos == 7) : (E.Pos == 2 || E.Pos == 5);
            // A separator goes in just before the digit that follows it, and only if that digit
            // fits too. With MaxLen 12, typing 5551234567 gives 555-123-4567.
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
        // Entries move up from the oldest end so that none is overwritten before it is copied, and
        // the fifth falls out. Passwords never enter this list.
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
        // Format 2 turns 31/12/99 into 12/31/99, and format 3 below turns 99/12/31 into the same.
        // Texts that aren't exactly 8 characters long are returned as typed.
        if (fmt == 2) text = text.substr(3, 2) + "/" + text.substr(0, 2) + "/" + text.substr(6, 2);
        if (fmt == 3) text = text.substr(3, 2) + "/" + text.substr(6, 2) + "/" + text.substr(0, 2);
    }
    // Back to the defaults for the next call: a coloured field if the mode asks for one, and no
    // brackets unless they are requested again.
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
