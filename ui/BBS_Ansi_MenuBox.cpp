/*
 * Writes clipped text and framed boxes to the caller's terminal and puts back what lay beneath
 * them. Boxes are drawn through ui::WriteAt, which cuts text at the screen's edges, so they may
 * hang partly off the screen. OPEN saves the covered area from CONSOLE before it draws, and CLOSE
 * sends that picture back; HIDE and SHOW swap it with a second picture of the box itself. Frame,
 * colours, shadow and header are plain fields that must be set before OPEN, by hand or through
 * THEMEBOXDEFAULTS. An Image whose X2 is 0 marks that there is nothing to put back.
 */
#include "ui/BBS_Ansi_MenuBox.h"

#include <algorithm>

#include "foundation/m_Strings.h"
#include "ui/BBS_Ansi_Session.h"

using ui::SessionIO;

// Each set needs all eight characters, as FrameChar indexes into it without a length check.
const std::string BOXFRAMETYPE[8] = {
    "\xDA\xC4\xBF\xB3\xB3\xC0\xC4\xD9", "\xC9\xCD\xBB\xBA\xBA\xC8\xCD\xBC",
    "\xD6\xC4\xB7\xBA\xBA\xD3\xC4\xBD", "\xD5\xCD\xB8\xB3\xB3\xD4\xCD\xBE",
    "\xDB\xDF\xDB\xDB\xDB\xDB\xDC\xDB", "\xDB\xDF\xDC\xDB\xDB\xDF\xDC\xDB",
    "        ",                         ".-.||`-'",
};

namespace {

// The last column that may be written on a row: the bottom-right cell is
// left alone, since writing it scrolls the caller's terminal.
int LastColumn(const TBBSIO& IO, int Y) {
    return Y == IO.ScreenRows ? IO.ScreenCols - 1 : IO.ScreenCols;
}

bool RowOnScreen(const TBBSIO& IO, int Y) { return Y >= 1 && Y <= IO.ScreenRows; }

}  // namespace

void ui::WriteAt(int X, int Y, uint8_t Attr, const std::string& Text) {
    TBBSIO* io = SessionIO();
    if (!io || !RowOnScreen(*io, Y)) return;
    std::size_t from = 0;
    if (X < 1) {
        // Characters left of column 1 are dropped, not shifted: X = -1 skips two and starts the
        // rest in column 1.
        from = static_cast<std::size_t>(1 - X);
        X = 1;
    }
    // On an 80 by 25 screen, X = 75 leaves 6 columns on row 24 but 5 on row 25.
    const int room = LastColumn(*io, Y) - X + 1;
    if (room <= 0 || from >= Text.size()) return;
    io->ANSIGOTOXY(static_cast<uint16_t>(X), static_cast<uint16_t>(Y));
    io->ANSICOLOR(Attr);
    io->OUTRAW(Text.substr(from, static_cast<std::size_t>(room)));
}

void WRITEXY(uint16_t X, uint16_t Y, uint16_t Attr, const std::string& Text) {
    ui::WriteAt(X, Y, static_cast<uint8_t>(Attr), Text);
}

void WRITEXYPIPE(uint16_t X, uint16_t Y, uint16_t Attr, int16_t Width, const std::string& Text) {
    TBBSIO* io = SessionIO();
    if (!io || !RowOnScreen(*io, Y)) return;
    const int last = LastColumn(*io, Y);
    int col = std::max<int>(X, 1);
    io->ANSIGOTOXY(static_cast<uint16_t>(col), Y);
    io->ANSICOLOR(static_cast<uint8_t>(Attr));
    int counter = Width;
    auto visible = [&](char c) {
        // Characters past the edge are not sent but still counted, so Width means the same
        // wherever the text stands.
        if (col <= last) io->BUFADDCHAR(static_cast<uint8_t>(c));
        ++col;
        --counter;
    };
    const std::size_t n = Text.size();
    for (std::size_t i = 0; i < n;) {
        const char c = Text[i];
        const char c1 = i + 1 < n ? Text[i + 1] : 0;
        const char c2 = i + 2 < n ? Text[i + 2] : 0;
        // "|14" selects colour 14, while "|45" or a "|1" at the end of the text is written as it
        // stands.
        if (c == '|' && c2 >= '0' && c2 <= '9' && c1 >= '0' && c1 <= '3') {
            io->BUFADDSTR(io->PIPE2ANSI(static_cast<uint8_t>((c1 - '0') * 10 + (c2 - '0'))));
            i += 3;
        } else if (c == '|' && c2 >= '0' && c2 <= '9' && c1 == 'T') {
            const uint8_t theme = SESSION ? SESSION->Theme.Colors[c2 - '0'] : 7;
            io->BUFADDSTR(io->ATTR2ANSI(theme));
            i += 3;
        } else {
            visible(c);
            ++i;
        }
        if (counter == 0) break;
    }
    // A text shorter than Width is filled up: "|14Hello" with Width 10 counts five visible
    // characters and adds five blanks.
    if (counter > 0) {
        io->ANSICOLOR(7);
        while (counter > 0) visible(' ');
    }
    // With NoFlush set the output stays in the buffer, to be sent later.
    if (!io->NoFlush) io->BUFFLUSH();
}

// ---- TAnsiMenuBox -------------------------------------------------------------

TAnsiMenuBox::TAnsiMenuBox() {
    if (TBBSIO* io = SessionIO()) io->BUFFLUSH();
}

// Leaves the screen alone: only CLOSE puts the old picture back, and THEMEBOX relies on that to
// leave its box standing.
TAnsiMenuBox::~TAnsiMenuBox() = default;

char TAnsiMenuBox::FrameChar(int Index) const {
    // A theme may hold any byte here; an unknown set draws single lines.
    const int set = Frame >= 1 && Frame <= 8 ? Frame : 1;
    return BOXFRAMETYPE[set - 1][static_cast<std::size_t>(Index)];
}

void TAnsiMenuBox::OPEN(int16_t AX1, int16_t AY1, int16_t AX2, int16_t AY2) {
    X1 = AX1;
    Y1 = AY1;
    X2 = AX2;
    Y2 = AY2;
    TBBSIO* io = SessionIO();
    // The saved rectangle is what CLOSE writes back: it stays on the screen.
    const int cols = io ? io->ScreenCols : 80, rows = io ? io->ScreenRows : 25;
    auto clip = [](int v, int hi) { return static_cast<uint8_t>(std::clamp(v, 1, hi)); };
    // The shadow reaches two columns right and one row down, so the saved area must include it: a
    // box ending at 60,15 is saved up to 62,16.
    const int right = Shadow ? X2 + 2 : X2, bottom = Shadow ? Y2 + 1 : Y2;
    if (CONSOLE)
        CONSOLE->GETSCREENIMAGE(clip(X1, cols), clip(Y1, rows), clip(right, cols),
                                clip(bottom, rows), Image);
    // Clipping would turn a box wholly off the screen into a strip at the edge, so the picture is
    // marked as empty for CLOSE and HIDE.
    if (X1 > cols || Y1 > rows || right < 1 || bottom < 1) Image.X2 = 0;  // nothing on screen
    Opened = true;
    // Set before DRAWHEADER, which takes the length of the top line from it.
    InnerWidth = static_cast<int16_t>(X2 - X1 - 1);
    // Overwrites the other three colours for good; turning ThreeD on again later does not bring
    // them back.
    if (!ThreeD) Attr2 = Attr3 = Attr4 = Attr1;
    DRAWHEADER(Header, false);
    const int inner = std::max<int>(InnerWidth, 0);
    for (int y = Y1 + 1; y <= Y2 - 1; ++y) {
        ui::WriteAt(X1, y, Attr1, FrameChar(3) + std::string(static_cast<std::size_t>(inner), ' '));
        ui::WriteAt(X2, y, Attr2, std::string(1, FrameChar(4)));
    }
    ui::WriteAt(X1, Y2, Attr3, std::string(1, FrameChar(5)));
    ui::WriteAt(X1 + 1, Y2, Attr2,
                std::string(static_cast<std::size_t>(inner), FrameChar(6)) + FrameChar(7));
    if (Shadow && CONSOLE) {
        // The shadow keeps the characters under it, in its own colour.
        auto under = [](int x0, int x1, int y) {
            std::string s;
            for (int x = x0; x <= x1; ++x) {
                const TScreenCell* c = CONSOLE->Cell(x, y);
                s += static_cast<char>(c && c->Ch ? c->Ch : ' ');
            }
            return s;
        };
        // A box from 10,5 to 20,10 shades columns 21 and 22 on rows 6 to 11, then columns 12 to 22
        // on row 11. The corner is written twice with the same characters.
        for (int y = Y1 + 1; y <= Y2 + 1; ++y) ui::WriteAt(X2 + 1, y, ShadowAttr, under(X2 + 1, X2 + 2, y));
        ui::WriteAt(X1 + 2, Y2 + 1, ShadowAttr, under(X1 + 2, X2 + 2, Y2 + 1));
    }
    if (io) io->BUFFLUSH();
}

// Draws the whole top line before the text, so a shorter header leaves nothing of the old one. It
// uses the corners and InnerWidth that OPEN stored.
void TAnsiMenuBox::DRAWHEADER(const std::string& Text, bool) {
    Header = Text.substr(0, 255);
    const int inner = std::max<int>(InnerWidth, 0);
    ui::WriteAt(X1, Y1, Attr1,
                FrameChar(0) + std::string(static_cast<std::size_t>(inner), FrameChar(1)));
    ui::WriteAt(X2, Y1, Attr4, std::string(1, FrameChar(2)));
    if (Header.empty()) return;
    const int w = static_cast<uint8_t>(X2 - X1 - 1);
    const int l = static_cast<int>(Header.size());
    int x;
    switch (HeaderType) {
    // With X1 = 10 and X2 = 31 the inside is 20 wide, so a header of 6 starts in column 11 + 7 =
    // 18.
    case 0: x = X1 + 1 + (w - l) / 2; break;
    case 1: x = X1 + 1; break;
    // Ends just before the corner: with X2 = 31 a header of 6 fills columns 25 to 30.
    case 2: x = X2 - l; break;
    default: return;
    }
    ui::WriteAt(x, Y1, HeaderAttr, Header);
}

void TAnsiMenuBox::CLOSE() {
    TBBSIO* io = SessionIO();
    if (Opened && io && Image.X2 != 0) io->REMOTERESTORE(Image);
    // A second CLOSE must not put back a picture that is out of date.
    Opened = false;
}

void TAnsiMenuBox::HIDE() {
    TBBSIO* io = SessionIO();
    HiddenImage.reset();
    if (!io || !CONSOLE) return;
    HiddenImage = std::make_unique<TBUFFERIMAGEREC>();
    // The box is saved before the background goes back over it; the other way round SHOW would
    // have only the background to draw.
    CONSOLE->GETSCREENIMAGE(Image.X1, Image.Y1, Image.X2, Image.Y2, *HiddenImage);
    if (Image.X2 != 0) io->REMOTERESTORE(Image);
}

// Does nothing without a picture from HIDE, and drops it after use. Image is not taken again, so
// CLOSE still restores what the screen held at OPEN.
void TAnsiMenuBox::SHOW() {
    TBBSIO* io = SessionIO();
    if (!HiddenImage) return;
    if (io && HiddenImage->X2 != 0) io->REMOTERESTORE(*HiddenImage);
    HiddenImage.reset();
}

// ---- Theme boxes --------------------------------------------------------------

void THEMEBOXDEFAULTS(uint8_t Style, RECTHEMEBOX& Rec, TAnsiMenuBox& Box) {
    if (Style < 1 || Style > 4) Style = 1;
    Rec = SESSION ? SESSION->Theme.Box[Style - 1] : RECTHEMEBOX{6, 0, 127, 120, 127, 120, 1, 8,
                                                               31, 0, 30, 121, 121, 127, 30, 31};
    Box.Frame = Rec.FrameType;
    Box.Shadow = Rec.Shadow != 0;
    Box.ShadowAttr = Rec.ShadowAttr;
    Box.HeaderAttr = Rec.HeadAttr;
    Box.HeaderType = Rec.HeadType;
    Box.Attr1 = Rec.BoxAttr;
    Box.Attr2 = Rec.BoxAttr2;
    Box.Attr3 = Rec.BoxAttr3;
    Box.Attr4 = Rec.BoxAttr4;
}

void THEMEBOX(uint8_t Style, const std::string& Title, uint8_t X1, uint8_t Y1, uint8_t X2,
              uint8_t Y2) {
    TAnsiMenuBox box;
    RECTHEMEBOX rec{};
    THEMEBOXDEFAULTS(Style, rec, box);
    box.Header = Title;
    box.OPEN(X1, Y1, X2, Y2);
}

// ---- Mouse ----------------------------------------------------------------------

void MOUSEFIXCOORDS(int16_t& X1, int16_t& Y1, int16_t& X2, int16_t& Y2) {
    if (X1 > X2) std::swap(X1, X2);
    if (Y1 > Y2) std::swap(Y1, Y2);
}

// The edges count as inside. Corners 20,5 and 10,8 cover columns 10 to 20 and rows 5 to 8, so 10,8
// is a hit. The swap touches only this function's copies.
bool MOUSEINREGION(int16_t X, int16_t Y, int16_t X1, int16_t Y1, int16_t X2, int16_t Y2) {
    MOUSEFIXCOORDS(X1, Y1, X2, Y2);
    return X >= X1 && X <= X2 && Y >= Y1 && Y <= Y2;
}
