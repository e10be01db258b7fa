// The message boxes, the input box and the colour picker of BBS_Ansi_MenuBox.
#include <algorithm>
#include <string>
#include <vector>

#include "foundation/m_Strings.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Ansi_MenuInput.h"
#include "ui/BBS_Ansi_Schemes.h"
#include "ui/BBS_Ansi_Session.h"

using ui::SessionIO;

namespace {

constexpr uint8_t KeyEnter = 13, KeyEscape = 27;
constexpr uint8_t ExtLeft = 'K', ExtRight = 'M', ExtUp = 'H', ExtDown = 'P';

// The two buttons of a yes/no box, the selected one drawn again over the
// pair in its own colours.
struct YesNoButtons {
    int X, Y;  // where " YES " starts; " NO " starts five columns on
    uint8_t Low, LowKey, High, HighKey;

    void Draw(bool Yes) const {
        ui::WriteAt(X, Y, Low, " YES ");
        ui::WriteAt(X + 5, Y, Low, " NO ");
        ui::WriteAt(X + 1, Y, LowKey, "Y");
        ui::WriteAt(X + 6, Y, LowKey, "N");
        if (Yes) {
            ui::WriteAt(X, Y, High, " YES ");
            ui::WriteAt(X + 1, Y, HighKey, "Y");
        } else {
            ui::WriteAt(X + 5, Y, High, " NO ");
            ui::WriteAt(X + 6, Y, HighKey, "N");
        }
    }
};

enum class YesNoStep { None, Yes, No, Answer };

// One key of a yes/no box: Left and Right pick a button, Space switches,
// Enter answers with the selection; the letters are for the caller.
YesNoStep YesNoKey(uint8_t Key, bool Extended, bool& Selection) {
    if (Extended) {
        if (Key == ExtLeft) Selection = true;
        if (Key == ExtRight) Selection = false;
        return YesNoStep::None;
    }
    const uint8_t k = static_cast<uint8_t>(STRUPPER(std::string(1, static_cast<char>(Key)))[0]);
    if (k == KeyEnter) return YesNoStep::Answer;
    if (k == ' ') Selection = !Selection;
    if (k == 'Y') return YesNoStep::Yes;
    if (k == 'N') return YesNoStep::No;
    return YesNoStep::None;
}

// The widest text a centred box can hold on the caller's screen: its frame
// takes two columns a side and its shadow two more on the right.
int BoxTextWidth(const TBBSIO& Io) { return std::max(Io.ScreenCols - 6, 10); }

// The left column of a box Width columns wide (shadow included), centred
// on the screen and kept inside it.
int BoxLeft(const TBBSIO& Io, int Centred, int Width) {
    return std::max(1, std::min(Centred, Io.ScreenCols - Width + 1));
}

// Text broken into lines of at most Width characters, at a blank where one
// is near enough, else in the middle of the word; at most MaxLines lines.
std::vector<std::string> WrapLines(const std::string& Text, int Width, int MaxLines) {
    std::vector<std::string> lines;
    std::string rest = Text;
    const std::size_t w = static_cast<std::size_t>(std::max(Width, 1));
    while (static_cast<int>(lines.size()) < std::max(MaxLines, 1)) {
        if (rest.size() <= w) {
            lines.push_back(rest);
            break;
        }
        std::size_t cut = rest.rfind(' ', w);
        if (cut == std::string::npos || cut < w / 2) {
            lines.push_back(rest.substr(0, w));
            rest.erase(0, w);
        } else {
            lines.push_back(rest.substr(0, cut));
            rest.erase(0, cut + 1);
        }
    }
    return lines;
}

int Widest(const std::vector<std::string>& Lines) {
    std::size_t w = 0;
    for (const std::string& l : Lines) w = std::max(w, l.size());
    return static_cast<int>(w);
}

}  // namespace

bool THEMEMESSAGEBOX(uint8_t Kind, uint8_t Style, uint8_t Row, const std::string& Title,
                     const std::string& Text) {
    TBBSIO* io = SessionIO();
    if (!io) return false;
    ui::ArrowKeys arrows;
    // The OK box is a pause: it waits for a key typed once it is shown.
    const std::string typed = Kind == 0 ? io->TAKETYPEDAHEAD() : std::string();
    const int y = Row == 0 ? 1 : Row;
    const std::string shown = io->STRMCI(Text);
    const int l = std::min({static_cast<int>(STRSTRIPPIPE(shown).size()), 70, BoxTextWidth(*io)});
    const int x = BoxLeft(*io, (io->ScreenCols - (l + 3)) / 2, l + 6);
    TAnsiMenuBox box;
    box.Header = Title;
    RECTHEMEBOX rec{};
    THEMEBOXDEFAULTS(Style, rec, box);
    box.OPEN(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + l + 3),
             static_cast<int16_t>(y + (Kind == 1 ? 4 : 5)));
    WRITEXYPIPE(static_cast<uint16_t>(std::max(x + 2, 1)), static_cast<uint16_t>(y + 2),
                rec.TextAttr, static_cast<int16_t>(l), shown);
    bool answer = false;
    if (Kind == 0) {
        ui::WriteAt(x + 2 + std::max(0, (l - 4) / 2), y + 4, rec.OKAttr, " OK ");
        io->GETKEY();
        io->GIVEBACK(typed);
    } else if (Kind == 2) {
        const YesNoButtons buttons{x + 2 + std::max(0, (l - 9) / 2), y + 4, rec.BarLow,
                                   rec.BarLowKey, rec.BarHigh, rec.BarHighKey};
        bool selection = !(io->YNDefaultSet && !io->YNDefault);
        while (true) {
            buttons.Draw(selection);
            bool ext;
            const uint8_t k = ui::ReadKey(ext);
            // A caller who is gone has agreed to nothing.
            if (ui::ShuttingDown()) break;
            const YesNoStep step = YesNoKey(k, ext, selection);
            if (step == YesNoStep::Answer) {
                answer = selection;
                break;
            }
            if (step == YesNoStep::Yes || step == YesNoStep::No) {
                answer = step == YesNoStep::Yes;
                break;
            }
        }
    }
    if (Kind == 1)
        io->BUFFLUSH();
    else
        box.CLOSE();
    return answer;
}

bool SHOWMSGBOX(uint8_t Kind, const std::string& Text, bool Default, int16_t Theme) {
    TBBSIO* io = SessionIO();
    if (!io) return Kind != 1;
    ui::ArrowKeys arrows;
    io->PURGEINPUTBUFFER();
    TAnsiMenuBox box;
    const std::string title = "Info";
    SETTHEMEBOX(&box, nullptr, nullptr, &title, nullptr, Theme);
    // A text wider than the screen goes on as many lines as the rows below
    // the box's top leave room for.
    const int top = 9;
    const std::vector<std::string> lines =
        WrapLines(Text, BoxTextWidth(*io), std::max(1, io->ScreenRows - top - 4));
    const int n = static_cast<int>(lines.size());
    const int l = Widest(lines);
    const int x = BoxLeft(*io, (io->ScreenCols - (l + 3)) / 2, l + 6);
    const int buttonRow = top + 3 + n;
    box.OPEN(static_cast<int16_t>(x), top, static_cast<int16_t>(x + l + 3),
             static_cast<int16_t>(Kind <= 1 ? buttonRow + 1 : buttonRow));
    for (int i = 0; i < n; ++i) ui::WriteAt(x + 2, top + 2 + i, CFGTHEMEFORMDATA, lines[static_cast<std::size_t>(i)]);
    bool answer = true;
    if (Kind == 0) {
        ui::WriteAt(x + 2 + std::max(0, (l - 4) / 2), buttonRow, CFGTHEMEOKATTR, " OK ");
        io->GETKEY();
    } else if (Kind == 1) {
        const YesNoButtons buttons{x + 2 + std::max(0, (l - 9) / 2), buttonRow, CFGTHEMEFORMDATA,
                                   CFGTHEMEFORMDATA, CFGTHEMEOKATTR, CFGTHEMEOKATTR};
        bool selection = Default;
        while (true) {
            buttons.Draw(selection);
            bool ext;
            const uint8_t k = ui::ReadKey(ext);
            // A hang-up during "Overwrite?" must not count as a yes.
            if (ui::ShuttingDown()) {
                answer = false;
                break;
            }
            const YesNoStep step = YesNoKey(k, ext, selection);
            if (step == YesNoStep::Answer) {
                answer = selection;
                break;
            }
            if (step == YesNoStep::Yes) selection = true;
            if (step == YesNoStep::No) selection = false;
        }
    }
    if (Kind <= 1) box.CLOSE();
    return answer;
}

std::string INBOX(const std::string& Title, const std::string& Prompt, const std::string& Default,
                  uint8_t FieldLength, uint8_t MaxLength, bool EscapeGivesEmpty, int16_t Theme) {
    TBBSIO* io = SessionIO();
    if (!io) return EscapeGivesEmpty ? std::string() : Default;
    // On a narrow screen the prompt goes on more lines and the field scrolls
    // in fewer columns.
    const int most = BoxTextWidth(*io);
    const std::vector<std::string> prompt = WrapLines(Prompt, most, std::max(1, io->ScreenRows - 15));
    const int n = static_cast<int>(prompt.size());
    const int field = std::min<int>(FieldLength, most);
    const int w = std::max(Widest(prompt), field);
    const int x = BoxLeft(*io, (io->ScreenCols - w) / 2, w + 6);
    TAnsiMenuBox box;
    TAnsiMenuInput input;
    SETTHEMEBOX(&box, nullptr, nullptr, &Title, &input, Theme);
    input.ExitKeys = "\r\x1b";
    box.OPEN(static_cast<int16_t>(x), 10, static_cast<int16_t>(x + w + 3), static_cast<int16_t>(14 + n));
    for (int i = 0; i < n; ++i) ui::WriteAt(x + 2, 12 + i, CFGTHEMETEXTLO, prompt[static_cast<std::size_t>(i)]);
    std::string text = input.GETSTR(static_cast<uint16_t>(std::max(x + 2, 1)), static_cast<uint16_t>(12 + n),
                                    static_cast<uint8_t>(field), MaxLength, 1, Default);
    box.CLOSE();
    if (input.ExitCode == KeyEscape && EscapeGivesEmpty) text.clear();
    return text;
}

uint8_t SELECTATTRIBUTE(uint8_t Attr, int16_t Theme) { return PICKATTRIBUTE(Attr, Theme, 8, 7, 66, true); }

uint8_t PICKATTRIBUTE(uint8_t Attr, int16_t Theme, uint8_t Backgrounds, uint8_t Top, uint8_t Right,
                      bool Shadow) {
    TBBSIO* io = SessionIO();
    if (!io) return Attr;
    ui::ArrowKeys arrows;
    const int bgMask = Backgrounds > 8 ? 15 : 7;
    int f = Attr & 15, b = (Attr >> 4) & bgMask;
    TAnsiMenuBox frame, cursor;
    const std::string title = "Select color";
    SETTHEMEBOX(&frame, nullptr, nullptr, &title, nullptr, Theme);
    SETTHEMEBOX(&cursor, nullptr, nullptr, nullptr, nullptr, Theme);
    frame.Shadow = frame.Shadow && Shadow;
    cursor.Shadow = false;
    // The palette starts two rows below the frame's top; the sample sits on
    // its bottom line.
    const int bottom = Top + Backgrounds + 3;
    frame.OPEN(30, Top, Right, static_cast<int16_t>(bottom));
    for (int bg = 0; bg < Backgrounds; ++bg)
        for (int fg = 0; fg < 16; ++fg)
            ui::WriteAt(fg + 33, bg + Top + 2, static_cast<uint8_t>(bg * 16 + fg), "*");
    uint8_t result = Attr;
    bool moved = true;
    while (true) {
        const uint8_t now = static_cast<uint8_t>(b * 16 + f);
        if (moved) {
            cursor.CLOSE();
            cursor.OPEN(static_cast<int16_t>(f + 31), static_cast<int16_t>(b + Top + 1),
                        static_cast<int16_t>(f + 35), static_cast<int16_t>(b + Top + 3));
            ui::WriteAt(37, bottom, now, " Sample ");
            ui::WriteAt(f + 33, b + Top + 2, now, "*");
            io->BUFFLUSH();
        }
        bool ext;
        const uint8_t k = ui::ReadKey(ext);
        if (ui::ShuttingDown()) break;
        const int oldF = f, oldB = b;
        if (!ext && k == KeyEnter) {
            result = now;
            break;
        }
        if (!ext && k == KeyEscape) break;
        if (ext && k == ExtUp) b = std::max(b - 1, 0);
        if (ext && k == ExtDown) b = std::min(b + 1, Backgrounds - 1);
        if (ext && k == ExtLeft) f = std::max(f - 1, 0);
        if (ext && k == ExtRight) f = std::min(f + 1, 15);
        moved = f != oldF || b != oldB;
    }
    cursor.CLOSE();
    frame.CLOSE();
    return result;
}
