/*
 * Runs the key loops that let a caller edit one value in place on the session's terminal. GETSTR
 * keeps the text, cursor and scroll offset in a local TField; keys change that state and redraw
 * through DrawField, DrawTail or Insert, or else end the loop. GETNUM wraps GETSTR with number
 * conversion and a clamp, while GETCHAR and GETENTER run smaller loops of their own. Callers set
 * the key lists and colours first and read ExitCode, SavedPos and Changed afterwards, since those
 * members carry the outcome besides the return value.
 */
#include "ui/BBS_Ansi_MenuInput.h"

#include <algorithm>

#include "foundation/m_Strings.h"
#include "ui/BBS_Ansi_Session.h"

namespace {

constexpr uint8_t KeyBackspace = 8, KeyDel = 127, KeyCtrlY = 25, KeyEscape = 27, KeyEnter = 13;
// These letters count as cursor keys only when ReadKey reports an extended key; a plain 'K' is
// text.
constexpr uint8_t ExtHome = 'G', ExtLeft = 'K', ExtRight = 'M', ExtEnd = 'O', ExtDelete = 'S';

bool InKeys(const std::string& Keys, uint8_t Key) {
    return Keys.find(static_cast<char>(Key)) != std::string::npos;
}

void CursorTo(int X, int Y) {
    // A column below 1 is raised first, because a negative one would wrap to a large number in the
    // unsigned cast.
    if (TBBSIO* io = ui::SessionIO())
        io->ANSIGOTOXY(static_cast<uint16_t>(std::max(X, 1)), static_cast<uint16_t>(Y));
}

}  // namespace

// The text being edited, the cursor position P (1 .. length + 1) and the
// first character shown S; the cursor's column in the field is P - S + 1.
struct TAnsiMenuInput::TField {
    int X, Y, Length, Max, Mode;
    std::string Text;
    int P = 1, S = 1;

    int C() const { return P - S + 1; }
    int Size() const { return static_cast<int>(Text.size()); }
};

TAnsiMenuInput::TAnsiMenuInput() = default;

TAnsiMenuInput::~TAnsiMenuInput() = default;

void TAnsiMenuInput::DrawField(const TField& F) const {
    std::string shown = F.S <= F.Size() ? F.Text.substr(static_cast<std::size_t>(F.S - 1),
                                                        static_cast<std::size_t>(F.Length))
                                        : std::string();
    // Masking touches only the drawn copy; F.Text keeps the real characters.
    if (F.Mode == 4) shown.assign(shown.size(), MaskChar);
    ui::WriteAt(F.X, F.Y, Attr, ui::Printable(shown));
    const int pad = F.Length - static_cast<int>(shown.size());
    if (pad > 0)
        ui::WriteAt(F.X + static_cast<int>(shown.size()), F.Y, PadAttr,
                    std::string(static_cast<std::size_t>(pad), PadChar));
    CursorTo(F.X + F.C() - 1, F.Y);
}

// Repaints from the cursor to the right edge, so the part left of the cursor must already be
// correct on screen. With Length 10 and the cursor in column 4, room is 7 (columns 4 to 10); in
// column 11 it is 0 and only the cursor is placed.
void TAnsiMenuInput::DrawTail(const TField& F) const {
    const int room = F.Length - F.C() + 1;
    if (room > 0) {
        std::string tail = F.P <= F.Size() ? F.Text.substr(static_cast<std::size_t>(F.P - 1),
                                                           static_cast<std::size_t>(room))
                                           : std::string();
        if (F.Mode == 4) tail.assign(tail.size(), MaskChar);
        const int col = F.X + F.C() - 1;
        ui::WriteAt(col, F.Y, Attr, ui::Printable(tail));
        const int pad = room - static_cast<int>(tail.size());
        if (pad > 0)
            ui::WriteAt(col + static_cast<int>(tail.size()), F.Y, PadAttr,
                        std::string(static_cast<std::size_t>(pad), PadChar));
    }
    CursorTo(F.X + F.C() - 1, F.Y);
}

void TAnsiMenuInput::Insert(TField& F, char Ch) const {
    if (F.Size() >= F.Max) return;
    // The view shifts before the insert, so the cursor stays inside the field. With Length 10,
    // nine characters and P 10, S becomes 2 and the column 9, then 10 once the character is in.
    // When Length equals Max the whole text fits and nothing scrolls.
    if (F.C() >= F.Length && F.Length != F.Max && F.S + 1 <= std::min(F.Size(), F.Max)) {
        F.S++;
        DrawField(F);
    }
    F.Text.insert(static_cast<std::size_t>(F.P - 1), 1, Ch);
    if (F.P < F.Size()) DrawTail(F);
    F.P++;
    // P has already advanced, so C() - 2 is the offset of the character just inserted.
    ui::WriteAt(F.X + F.C() - 2, F.Y, Attr, std::string(1, F.Mode == 4 ? MaskChar : Ch));
}

// Without a session it returns Default unchanged; if the session shuts down during the edit, it
// returns the text as it stands then.
std::string TAnsiMenuInput::GETSTR(uint16_t X, uint16_t Y, uint16_t FieldLength,
                                   uint16_t MaxLength, uint16_t Mode,
                                   const std::string& Default) {
    TField f{X, Y, FieldLength, MaxLength, Mode, Default};
    f.P = f.Size() + 1;
    // The cursor starts at the end unless KeepPos restores it. With ten characters in a 20-wide
    // field, SavedPos 4 gives P 4, SavedPos 15 leaves P at 11, and 0 means the front.
    if (KeepPos) {
        if (SavedPos == 0)
            f.P = 1;
        else if (SavedPos < f.P && SavedPos <= FieldLength)
            f.P = SavedPos;
    }
    Changed = false;
    // A long default opens scrolled to its end: 20 characters in a 10-wide field give P 21 and S
    // 11.
    f.S = std::max(f.P - f.Length, 1);
    TBBSIO* io = ui::SessionIO();
    if (!io) return Default;
    ui::ArrowKeys arrows;
    DrawField(f);
    // Lets Backspace wipe an untouched default in one stroke. Moving the cursor first ends this,
    // and Backspace then removes single characters.
    bool first = true;
    auto clear = [&]() {
        f.Text.clear();
        f.P = f.S = 1;
        DrawField(f);
    };
    auto scrollLeft = [&]() {
        if (f.S > 1) {
            f.S--;
            DrawField(f);
        }
    };
    bool done = false;
    while (!done && !ui::ShuttingDown()) {
        bool ext;
        const uint8_t k = ui::ReadKey(ext);
        if (ui::ShuttingDown()) break;
        bool stillFirst = false;
        // Exit keys are tested before editing keys, so an ExitKeys list holding Escape makes it
        // keep the typed text instead of restoring Default.
        if (!ext && InKeys(ExitKeys, k)) {
            ExitCode = static_cast<char>(k);
            SavedPos = static_cast<uint16_t>(f.P);
            done = true;
        } else if (!ext && (k == KeyBackspace || k == KeyDel)) {
            if (ReadOnly || f.P == 1) {
                // With nothing to delete, Backspace leaves the field under KeepPos, and the caller
                // sees it in ExitCode.
                if (KeepPos) {
                    ExitCode = static_cast<char>(KeyBackspace);
                    SavedPos = 1;
                    done = true;
                }
            } else if (first && ClearOnBack && !Default.empty() && f.Text == Default) {
                clear();
                stillFirst = true;
            } else {
                const bool atLeft = f.C() == 1;
                f.Text.erase(static_cast<std::size_t>(f.P - 2), 1);
                f.P--;
                // Backspace was refused at P 1, so a cursor in column 1 here means S is above 1
                // and the view can scroll.
                if (atLeft) {
                    scrollLeft();  // the cursor keeps its column
                } else {
                    DrawTail(f);
                }
            }
        } else if (!ext && k == KeyCtrlY) {
            if (!ReadOnly) clear();
        } else if (!ext && k == KeyEscape) {
            // Restoring Default also makes Changed come out false below.
            f.Text = Default;
            f.P = f.Size() + 1;
            f.S = std::max(f.P - f.Length, 1);
            DrawField(f);
            done = true;
        } else if (!ext && k >= 32 && k <= 254) {
            if (!ReadOnly) {
                const char c = static_cast<char>(k);
                if (Mode == 0) {
                    if (c == '-' || (c >= '0' && c <= '9')) Insert(f, c);
                } else if (Mode == 2) {
                    Insert(f, STRUPPER(std::string(1, c))[0]);
                } else if (Mode == 3) {
                    if (c >= '0' && c <= '9') {
                        // Slashes are filled in around the digits: typing 122524 gives 12/25/24,
                        // with a slash added after positions 2 and 5. This line covers a digit
                        // typed at position 3 or 6, where the slash has to go in first.
                        if (f.P == 3 || f.P == 6) Insert(f, '/');
                        const int at = f.P;
                        Insert(f, c);
                        if (at == 2 || at == 5) Insert(f, '/');
                    }
                } else {
                    Insert(f, c);
                }
            }
        } else if (ext && k == ExtHome) {
            if (f.P > 1) {
                f.P = f.S = 1;
                DrawField(f);
            }
        } else if (ext && k == ExtLeft) {
            if (f.P > 1) {
                // Scrolling before P drops brings the cursor back to column 1 rather than to
                // column 0.
                if (f.C() == 1) scrollLeft();
                f.P--;
                CursorTo(f.X + f.C() - 1, f.Y);
            }
        } else if (ext && k == ExtRight) {
            if (f.P <= f.Size()) {
                if (f.C() == f.Length && f.P < f.Size() && f.S + 1 <= std::min(f.Size(), f.Max)) {
                    f.S++;
                    DrawField(f);
                }
                f.P++;
                CursorTo(f.X + f.C() - 1, f.Y);
            }
        } else if (ext && k == ExtEnd) {
            f.P = f.Size() + 1;
            f.S = std::max(f.Size() - f.Length + 1, 1);
            DrawField(f);
        } else if (ext && k == ExtDelete) {
            if (!ReadOnly && f.P <= f.Size() && !f.Text.empty()) {
                f.Text.erase(static_cast<std::size_t>(f.P - 1), 1);
                DrawTail(f);
            } else if (KeepPos) {
                // Reached when there is nothing to delete under the cursor or the field is
                // read-only.
                ExitCode = static_cast<char>(ExtDelete);
                SavedPos = static_cast<uint16_t>(f.P);
                done = true;
            }
        } else if (ext && InKeys(ExtExitKeys, k)) {
            // Home, Left, Right, End and Delete are handled above, so listing them in ExtExitKeys
            // has no effect here, though it does in GETCHAR.
            ExitCode = static_cast<char>(k);
            SavedPos = static_cast<uint16_t>(f.P);
            done = true;
        } else {
            continue;  // ignored keys leave the first-key mark alone
        }
        first = stillFirst;
    }
    io->BUFFLUSH();
    // Text edited back to the default counts as unchanged.
    Changed = f.Text != Default && !ReadOnly;
    return f.Text;
}

int32_t TAnsiMenuInput::GETNUM(uint16_t X, uint16_t Y, uint16_t FieldLength, uint16_t MaxLength,
                               int32_t Low, int32_t High, int32_t Value) {
    // The clamp runs in 64 bits before narrowing, so an entry beyond the 32-bit range still lands
    // on a limit: 250 with High 100 returns 100. Changed comes from GETSTR and compares text.
    const int64_t n = STRS2I(GETSTR(X, Y, FieldLength, MaxLength, 0, STRI2S(Value)));
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(n, Low), High));
}

// A typed character replaces the value and the loop goes on, so only an exit key or shutdown ends
// it.
char TAnsiMenuInput::GETCHAR(uint16_t X, uint16_t Y, char Default) {
    ExitCode = 0;
    Changed = false;
    char value = Default;
    if (!ui::SessionIO()) return value;
    ui::ArrowKeys arrows;
    while (!ui::ShuttingDown()) {
        ui::WriteAt(X, Y, Attr, std::string(1, value));
        CursorTo(X, Y);
        bool ext;
        const uint8_t k = ui::ReadKey(ext);
        if (ui::ShuttingDown()) break;
        if (ext) {
            if (InKeys(ExtExitKeys, k)) {
                ExitCode = static_cast<char>(k);
                break;
            }
            continue;
        }
        // Escape brings the default back but ends the loop only if ExitKeys holds it.
        if (k == KeyEscape) value = Default;
        // Tested before the store below, so a printable exit key never becomes the value.
        if (InKeys(ExitKeys, k)) {
            ExitCode = static_cast<char>(k);
            break;
        }
        if (k >= 32 && k != 255) value = static_cast<char>(k);
    }
    Changed = value != Default;
    return value;
}

bool TAnsiMenuInput::GETENTER(uint16_t X, uint16_t Y, uint16_t Length, const std::string& Text) {
    ExitCode = 0;
    Changed = false;
    if (!ui::SessionIO()) return false;
    ui::ArrowKeys arrows;
    ui::WriteAt(X, Y, Attr, STRPADR(Text, Length, ' '));
    CursorTo(X, Y);
    uint8_t k = 255;
    while (!ui::ShuttingDown()) {
        bool ext;
        k = ui::ReadKey(ext);
        if (ui::ShuttingDown()) break;
        // Enter is in ExitKeys by default and then ends here with ExitCode 13; if a caller removes
        // it, the test below still ends the wait, with ExitCode 0. Both count as Enter in the
        // result.
        if ((!ext && InKeys(ExitKeys, k)) || (ext && InKeys(ExtExitKeys, k))) {
            ExitCode = static_cast<char>(k);
            break;
        }
        if (!ext && k == KeyEnter) break;
    }
    Changed = !ui::ShuttingDown() && k == KeyEnter;
    return Changed;
}
