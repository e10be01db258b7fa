#include "menus/BBS_ANSIVIEWER.h"

#include <limits.h>
#include <sys/stat.h>
#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "data/BBS_DATABASE.h"
#include "foundation/Lib_IniFile.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Input.h"
#include "foundation/m_Strings.h"
#include "menus/BBS_Menus.h"
#include "session/BBS_Ansi_Buffer.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"

namespace {

constexpr uint8_t KeyBackspace = 8, KeyTab = 9, KeyEnter = 13, KeyCtrlR = 18, KeyCtrlZ = 26,
                  KeyEsc = 27;
// Extended keys: the DOS scan letters of the cursor block.
constexpr uint8_t ExtHome = 'G', ExtUp = 'H', ExtPgUp = 'I', ExtLeft = 'K', ExtRight = 'M',
                  ExtEnd = 'O', ExtDown = 'P', ExtPgDn = 'Q', ExtIns = 'R', ExtDel = 'S';

bool Stopping(const TBBSCore& S) { return S.ShutDown || !KEYBOARD; }

// Puts the session's template back on every way out, so that a lightbar
// screen that called us finds its own again.
class TemplateKeeper {
public:
    explicit TemplateKeeper(TBBSCore& S) : Session(S), Saved(S.Template) {}
    ~TemplateKeeper() { Restore(); }
    void Restore() { Session.Template = Saved; }
    TemplateKeeper(const TemplateKeeper&) = delete;
    TemplateKeeper& operator=(const TemplateKeeper&) = delete;

private:
    TBBSCore& Session;
    RecTemplateData Saved;
};

// ---------------------------------------------------------------------------
// The viewer.

class TViewer {
public:
    TViewer(TBBSCore& S, TBBSIO& IO) : S(S), IO(IO) {}

    std::string FileName;
    int32_t FileCols = 0;
    int32_t ShowSpeed = -1;
    bool ToEnd = false;
    RECSAUCEINFO Sauce{};
    bool HasSauce = false;
    std::string DisplayFile, HelpFile;

    void Run();

private:
    TBBSCore& S;
    TBBSIO& IO;
    std::unique_ptr<TAnsiBuffer> Buffer;
    int X1 = 1, Y1 = 1, X2 = 1, Y2 = 1;
    int WinWidth = 0, WinHeight = 0;
    int FirstLine = 1, FirstCol = 1;
    uint16_t BarPercent = 0, LastPercent = 65535;

    int LastLine() const { return Buffer ? Buffer->LastLine : 0; }
    void REDRAW(bool Reload);
    void UPDATE();
    void UPDATEPAGE(int Top, int Bottom, int Column, int Line);
    void UPDATELINE(int Row, int Column, int Line, bool Flush);
    void PAGELEFT();
    bool PAGERIGHT(bool Wrap);
    void PAGEDOWN(bool Wrap);
    void WidthChange();
    void SpeedView();
    void Help();
    bool ExtendedKey(uint8_t Key);
};

void TViewer::REDRAW(bool Reload) {
    S.Template.Bars[1].LastPos = 0;
    S.Template.Bars[2].LastPos = 0;
    LastPercent = 65535;
    if (Reload || !Buffer) {
        Buffer.reset();
        IO.PromptInfo[2] = HasSauce ? Sauce.Title.str() : S.Template.Texts[1];
        IO.PromptInfo[3] = HasSauce ? Sauce.Author.str() : S.Template.Texts[1];
        IO.PromptInfo[4] = HasSauce ? Sauce.Group.str() : S.Template.Texts[1];
        Buffer = std::make_unique<TAnsiBuffer>(&S, FileCols, 1000);
        Buffer->LOADFILE(FileName, false);
        Buffer->FINDLASTLINE();
    }
    IO.PromptInfo[1] = JUSTFILE(FileName);
    IO.PromptInfo[5] = STRI2S(LastLine());
    IO.PromptInfo[6] = STRI2S(FileCols);
    IO.PromptInfo[7] = STRI2S(ShowSpeed);
    IO.OUTFILE(DisplayFile, false, 0, false, true, true);
    FirstCol = 1;
    X1 = S.Template.Coords[1].X;
    Y1 = S.Template.Coords[1].Y;
    X2 = S.Template.Coords[2].X;
    Y2 = S.Template.Coords[2].Y;
    // A template without a window draws nothing rather than wrapping round.
    WinWidth = std::max(0, X2 - X1 + 1);
    WinHeight = std::max(0, Y2 - Y1 + 1);
    FirstLine = ToEnd ? std::max(1, LastLine() - WinHeight + 1) : 1;
    IO.OUTFULL(S.Template.Texts[2]);
    UPDATE();
}

void TViewer::UPDATE() {
    UPDATEPAGE(Y1, Y2, FirstCol, FirstLine);
    IO.DRAWBAR(S.Template.Bars[2], FirstCol, FileCols - WinWidth + 1, BarPercent);
    IO.DRAWBAR(S.Template.Bars[1], FirstLine, LastLine() - WinHeight + 1, BarPercent);
    if (BarPercent != LastPercent) {
        LastPercent = BarPercent;
        IO.PromptInfo[1] = STRI2S(BarPercent);
        IO.OUTFULL(S.Template.Texts[3]);
    }
    IO.BUFFLUSH();
}

void TViewer::UPDATEPAGE(int Top, int Bottom, int Column, int Line) {
    if (WinWidth <= 0) return;
    for (int row = Top; row <= Bottom; ++row, ++Line) UPDATELINE(row, Column, Line, false);
    IO.BUFFLUSH();
}

void TViewer::UPDATELINE(int Row, int Column, int Line, bool Flush) {
    IO.ANSIGOTOXY(static_cast<uint16_t>(X1), static_cast<uint16_t>(Row));
    // Cell by cell, so the console follows each colour as it is sent.
    int n = 0;
    if (Line <= LastLine()) {
        n = std::clamp(Buffer->GETLINELENGTH(Line) - Column + 1, 0, WinWidth);
        for (int x = Column; x < Column + n; ++x) {
            const TAnsiCell* c = Buffer->Cell(x, Line);
            IO.BUFADDSTR(IO.ATTR2ANSI(c->Attr));
            IO.BUFADDCHAR(c->Ch == 0 || c->Ch == 255 ? ' ' : c->Ch);
        }
    }
    if (n < WinWidth) {
        IO.BUFADDSTR(IO.ATTR2ANSI(S.Template.Coords[1].Attr));
        IO.BUFADDSTR(std::string(static_cast<std::size_t>(WinWidth - n), ' '));
    }
    if (Flush) IO.BUFFLUSH();
}

void TViewer::PAGELEFT() {
    if (FirstCol <= 1) return;
    FirstCol = std::max(1, FirstCol - WinWidth);
    UPDATE();
}

bool TViewer::PAGERIGHT(bool Wrap) {
    const int max = FileCols - WinWidth + 1;
    if (WinWidth >= FileCols) return false;
    if (FirstCol + WinWidth - 1 > max) {
        if (FirstCol != max) {
            FirstCol = max;
            UPDATE();
        } else if (Wrap && FirstCol != 1) {
            FirstCol = 1;
            return true;
        }
        return false;
    }
    FirstCol += WinWidth - 1;
    UPDATE();
    return false;
}

void TViewer::PAGEDOWN(bool Wrap) {
    if (LastLine() - WinHeight >= FirstLine) {
        FirstLine += WinHeight;
        if (FirstLine + WinHeight > LastLine()) FirstLine = LastLine() - WinHeight + 1;
        UPDATE();
    } else if (Wrap) {
        FirstLine = 1;
        UPDATE();
    }
}

void TViewer::WidthChange() {
    IO.OUTFULL(S.Template.Texts[5]);
    const int64_t cols = STRS2I(IO.GETINPUT(3, 3, inNumber + inField, STRI2S(FileCols)));
    FileCols = cols >= 40 && cols <= 160 ? static_cast<int32_t>(cols) : 80;
    REDRAW(true);
}

void TViewer::SpeedView() {
    IO.OUTFULL(S.Template.Texts[4]);
    int64_t speed = STRS2I(IO.GETINPUT(6, 6, inNumber + inField, STRI2S(ShowSpeed)));
    speed = std::min<int64_t>(speed, 115200);
    if (speed >= 1 && speed < 300) speed = 300;
    ShowSpeed = static_cast<int32_t>(speed);
    IO.ANSICOLOR(7);
    IO.ANSICLEAR();
    IO.OUTFILE(FileName, false, ShowSpeed, false, true, true);
    IO.OUTRAWLN("");
    IO.PAUSESCREEN();
    REDRAW(false);
}

void TViewer::Help() {
    if (HelpFile.empty()) return;
    IO.OUTFILE(HelpFile, true, 0, false, true, true);
    REDRAW(false);
}

// Whether the extended key was one of ours.
bool TViewer::ExtendedKey(uint8_t Key) {
    const bool canDown = FirstLine + WinHeight <= LastLine();
    switch (Key) {
    case ExtHome:
        if (FirstLine > 1) FirstLine = 1, UPDATE();
        break;
    case ExtUp:
        if (FirstLine > 1) --FirstLine, UPDATE();
        break;
    case ExtPgUp:
        if (FirstLine > 1) FirstLine = std::max(1, FirstLine - WinHeight), UPDATE();
        break;
    case ExtLeft:
        if (FirstCol > 1) --FirstCol, UPDATE();
        break;
    case ExtRight:
        if (FirstCol + WinWidth - 1 < FileCols) ++FirstCol, UPDATE();
        break;
    case ExtEnd:
        if (canDown) FirstLine = LastLine() - WinHeight + 1, UPDATE();
        break;
    case ExtDown:
        if (canDown) ++FirstLine, UPDATE();
        break;
    case ExtPgDn: PAGEDOWN(false); break;
    case ExtIns: PAGELEFT(); break;
    case ExtDel: PAGERIGHT(false); break;
    default: return false;
    }
    return true;
}

void TViewer::Run() {
    const uint8_t arrows = IO.AllowArrow;
    IO.AllowArrow = 1;
    REDRAW(true);
    while (!Stopping(S)) {
        uint8_t key = IO.GETKEY();
        if (key == 255 && Stopping(S)) break;
        if (IO.IsArrow) {
            ExtendedKey(key);
            continue;
        }
        if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 32);
        if (key == KeyEsc) break;
        switch (key) {
        case KeyTab:
            if (PAGERIGHT(true)) PAGEDOWN(true);
            break;
        case KeyEnter: PAGEDOWN(false); break;
        case KeyCtrlR: WidthChange(); break;
        case KeyCtrlZ:
        case '?': Help(); break;
        case ' ': SpeedView(); break;
        case '[': PAGELEFT(); break;
        case ']': PAGERIGHT(false); break;
        default: break;
        }
    }
    Buffer.reset();
    IO.ANSIGOTOXY(1, IO.ScreenRows);
    IO.AllowArrow = arrows;
}

}  // namespace

void ANSIVIEWER(const std::string& DataIn) {
    if (DataIn.empty() || !SESSION || !SESSION->IO) return;
    TBBSCore& s = *SESSION;
    TBBSIO& io = *s.IO;
    TemplateKeeper keep(s);
    TViewer v(s, io);

    std::string data = DataIn;
    PULLOPTION(data, "/BAUD=", v.ShowSpeed, -1);
    PULLOPTION(data, "/COLS=", v.FileCols, 0);
    v.ToEnd = PULLOPTION(data, "/END");
    const std::string templ = STRWORDFIRST(data, ';');
    v.FileName = data;  // empty without a ";"
    if (v.FileName.find('/') == std::string::npos) v.FileName = s.Theme.TextPath.str() + v.FileName;
    if (JUSTFILE(v.FileName).find('.') == std::string::npos) v.FileName += ".ans";
    if (!FILEEXIST(v.FileName)) return;

    v.HasSauce = READSAUCEINFO(v.FileName, v.Sauce);
    if (!v.HasSauce) v.Sauce = RECSAUCEINFO{};
    if (v.Sauce.Width != 0) v.FileCols = std::min<int32_t>(v.Sauce.Width, 160);

    const uint8_t font = v.HasSauce ? GETFONTTYPE(v.Sauce.Font.str()) : 0;
    std::unique_ptr<TIniFile> ini;
    if (font >= 3 && font <= 8) {
        ini = s.READTEMPLATE(templ + "_amiga", false);
        if (!ini || !ini->Opened) ini.reset();
    }
    if (!ini) {
        ini = s.READTEMPLATE(templ, false);
        if (!ini || !ini->Opened) {
            s.LOGERROR("Missing viewer template: " + templ);
            return;
        }
    }
    v.DisplayFile = ini->READSTRING("Options", "display_file", "ansiview");
    v.HelpFile = ini->READSTRING("Options", "help_file", "");
    if (v.FileCols < 40 || v.FileCols > 160)
        v.FileCols = ini->READINTRANGE("Options", "columns", 80, 40, 160);
    if (v.ShowSpeed == -1) v.ShowSpeed = ini->READINTEGER("Options", "baud", 0);
    ini.reset();

    if (s.Theme.FontMode != 0 && font != 0) io.SETFONTMODE(font);
    if (s.Theme.ColorMode != 0 && v.Sauce.IceColors != 0) io.SETCOLORMODE(v.Sauce.IceColors);

    v.Run();
    keep.Restore();
    io.OUTFULL("|CD|TF");
}

void ANSIGALLERY(const std::string&) {}
