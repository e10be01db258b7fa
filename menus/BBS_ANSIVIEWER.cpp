/*
 * Shows one picture in a scrolling window, and lists folders of pictures to open from. ANSIVIEWER
 * settles the file, width, speed and template, then hands over to TViewer, which parses the
 * picture into a buffer and repaints the window from it as keys move the view. ANSIGALLERY does
 * the same groundwork for TGallery, whose Enter may call ANSIVIEWER in turn. Both draw from the
 * one template held in the session, so the viewer has to put the earlier one back before the
 * gallery draws again. The PromptInfo slots are shared as well, and are filled anew before each
 * text that shows them.
 */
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
#include "foundation/m_Output.h"
#include "foundation/m_Strings.h"
#include "menus/BBS_Menus.h"
#include "session/BBS_Ansi_Buffer.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "ui/BBS_Ansi_MenuBox.h"

namespace {

constexpr uint8_t KeyBackspace = 8, KeyTab = 9, KeyEnter = 13, KeyCtrlR = 18, KeyCtrlZ = 26,
                  KeyEsc = 27;
// Extended keys: the DOS scan letters of the cursor block.
constexpr uint8_t ExtHome = 'G', ExtUp = 'H', ExtPgUp = 'I', ExtLeft = 'K', ExtRight = 'M',
                  ExtEnd = 'O', ExtDown = 'P', ExtPgDn = 'Q', ExtIns = 'R', ExtDel = 'S';

// A missing keyboard counts as the end too: no key could arrive, and a loop waiting for one would
// not finish.
bool Stopping(const TBBSCore& S) { return S.ShutDown || !KEYBOARD; }

// Puts the session's template back on every way out, so that a lightbar
// screen that called us finds its own again.
class TemplateKeeper {
public:
    // Takes a copy of the whole record, so the keeper has to be built before READTEMPLATE puts
    // another template in the session.
    explicit TemplateKeeper(TBBSCore& S) : Session(S), Saved(S.Template) {}
    ~TemplateKeeper() { Restore(); }
    // May run more than once: ANSIVIEWER calls it before its last output, and the destructor then
    // writes the same record again.
    void Restore() { Session.Template = Saved; }
    // A copy would write the saved template back a second time, at the end of its own life.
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
    // Columns the picture is parsed at. 0 means not given; ANSIVIEWER settles it between 40 and
    // 160 before Run.
    int32_t FileCols = 0;
    // -1 means no /BAUD= was given and the template's value is to be used.
    int32_t ShowSpeed = -1;
    // Holds for the whole run: REDRAW goes to the last page again after help, a speed view or a
    // new width.
    bool ToEnd = false;
    RECSAUCEINFO Sauce{};
    bool HasSauce = false;
    std::string DisplayFile, HelpFile;

    void Run();

private:
    TBBSCore& S;
    TBBSIO& IO;
    // Null before the first REDRAW and again once Run ends; LastLine then gives 0, which keeps
    // UPDATELINE from reading cells.
    std::unique_ptr<TAnsiBuffer> Buffer;
    // Window corners on the screen, counted from 1, with both ends inside the window.
    int X1 = 1, Y1 = 1, X2 = 1, Y2 = 1;
    int WinWidth = 0, WinHeight = 0;
    // The picture's line and column shown at the window's top left, counted from 1.
    int FirstLine = 1, FirstCol = 1;
    // 65535 cannot be a percentage, so the first UPDATE after a REDRAW sends the percent text
    // whatever its value.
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

// Paints the whole screen and goes back to the starting position. Reload parses the file again,
// which a new column count needs because the lines then break elsewhere; without it the buffer
// already held is used.
void TViewer::REDRAW(bool Reload) {
    S.Template.Bars[1].LastPos = 0;
    S.Template.Bars[2].LastPos = 0;
    LastPercent = 65535;
    if (Reload || !Buffer) {
        // Freed before the new one is made, so that two parsed pictures are not held at once.
        Buffer.reset();
        IO.PromptInfo[2] = HasSauce ? Sauce.Title.str() : S.Template.Texts[1];
        IO.PromptInfo[3] = HasSauce ? Sauce.Author.str() : S.Template.Texts[1];
        IO.PromptInfo[4] = HasSauce ? Sauce.Group.str() : S.Template.Texts[1];
        Buffer = std::make_unique<TAnsiBuffer>(&S, FileCols, 1000);
        Buffer->LOADFILE(FileName, false);
        Buffer->FINDLASTLINE();
    }
    // Set on each call and not just when loading, because UPDATE reuses slot 1 for the percentage.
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

// Repaints everything that depends on FirstLine and FirstCol. Whatever moves the view calls this
// afterwards, except PAGERIGHT when it wraps.
void TViewer::UPDATE() {
    UPDATEPAGE(Y1, Y2, FirstCol, FirstLine);
    // Both bars share BarPercent. The line bar is drawn last, so the percentage compared and shown
    // below is the one for lines, not columns.
    IO.DRAWBAR(S.Template.Bars[2], FirstCol, FileCols - WinWidth + 1, BarPercent);
    IO.DRAWBAR(S.Template.Bars[1], FirstLine, LastLine() - WinHeight + 1, BarPercent);
    if (BarPercent != LastPercent) {
        LastPercent = BarPercent;
        IO.PromptInfo[1] = STRI2S(BarPercent);
        IO.OUTFULL(S.Template.Texts[3]);
    }
    IO.BUFFLUSH();
}

// Top and Bottom are screen rows; Column and Line are the picture position that lands at the left
// of Top.
void TViewer::UPDATEPAGE(int Top, int Bottom, int Column, int Line) {
    if (WinWidth <= 0) return;
    // A plain-text caller's page starts on a line of its own.
    if (IO.Graphics == 0 && CONSOLE && CONSOLE->CursorX != 1) IO.BUFADDSTR("\r\n");
    for (int row = Top; row <= Bottom; ++row, ++Line) UPDATELINE(row, Column, Line, false);
    IO.BUFFLUSH();
}

void TViewer::UPDATELINE(int Row, int Column, int Line, bool Flush) {
    IO.ANSIGOTOXY(static_cast<uint16_t>(X1), static_cast<uint16_t>(Row));
    // Number of picture cells on this row. A line of 50 cells seen from column 41 in a window of
    // 80 gives 10, and the other 70 are blanked below. A line past the end gives 0, so the row is
    // blanked whole and nothing of the previous page stays.
    const int n = Line <= LastLine() ? std::clamp(Buffer->GETLINELENGTH(Line) - Column + 1, 0, WinWidth) : 0;
    auto shown = [&](int X) {
        // Cells holding 0 or 255 have no visible shape in the DOS character set; a space keeps the
        // column count right.
        const uint8_t ch = Buffer->Cell(X, Line)->Ch;
        return ch == 0 || ch == 255 ? uint8_t{' '} : ch;
    };
    if (IO.Graphics == 0) {
        // No cursor positioning places a plain-text caller's rows: each
        // ends with a line end, and without the blanks that fill the window.
        std::string row;
        for (int x = Column; x < Column + n; ++x) row += static_cast<char>(shown(x));
        IO.BUFADDSTR(STRSTRIPR(row, ' ') + "\r\n");
    } else {
        // Cell by cell, so the console follows each colour as it is sent.
        for (int x = Column; x < Column + n; ++x) {
            IO.BUFADDSTR(IO.ATTR2ANSI(Buffer->Cell(x, Line)->Attr));
            IO.BUFADDCHAR(shown(x));
        }
        // The rest of the window is filled in the template's own colour, not in that of the last
        // picture cell.
        if (n < WinWidth) {
            IO.BUFADDSTR(IO.ATTR2ANSI(S.Template.Coords[1].Attr));
            IO.BUFADDSTR(std::string(static_cast<std::size_t>(WinWidth - n), ' '));
        }
    }
    if (Flush) IO.BUFFLUSH();
}

void TViewer::PAGELEFT() {
    if (FirstCol <= 1) return;
    FirstCol = std::max(1, FirstCol - WinWidth);
    UPDATE();
}

// Moves by one column less than the window, so the last column stays in sight as the first. With
// 160 columns and a window of 80, max is 81 and the steps are 1, 80, 81. True means it wrapped to
// column 1 without painting: the caller has to repaint, which PAGEDOWN(true) does in either of its
// branches.
bool TViewer::PAGERIGHT(bool Wrap) {
    const int max = FileCols - WinWidth + 1;
    if (WinWidth >= FileCols) return false;
    if (FirstCol + WinWidth - 1 > max) {
        // Less than a full step is left, so the view stops with the picture's last column at the
        // window's right edge.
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
    // Anything outside 40 to 160, an empty answer included, falls back to 80 and not to the
    // earlier width.
    FileCols = cols >= 40 && cols <= 160 ? static_cast<int32_t>(cols) : 80;
    REDRAW(true);
}

// Plays the file itself at the chosen speed instead of painting from the buffer. Speeds from 1 to
// 299 become 300 and those above 115200 are cut to it; 0 passes as it is. The result is offered as
// the default next time.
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
    // The parsed picture is still valid, so the frame and window are painted again without
    // loading.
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
        // The comma puts the move and the repaint under the one condition, so a key pressed at the
        // edge sends nothing. The cases below work the same way.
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

// AllowArrow is switched on so that cursor keys arrive flagged by IsArrow, and the caller's
// setting goes back at the end, since the gallery or a menu carries on with it.
void TViewer::Run() {
    const uint8_t arrows = IO.AllowArrow;
    IO.AllowArrow = 1;
    REDRAW(true);
    while (!Stopping(S)) {
        uint8_t key = IO.GETKEY();
        // 255 by itself does not end the viewer; it has to come together with a closing session or
        // a lost keyboard.
        if (key == 255 && Stopping(S)) break;
        // The scan letters are ordinary letters too: Home arrives as G. IsArrow alone tells them
        // apart, so it is tested before the key is read as a character.
        if (IO.IsArrow) {
            ExtendedKey(key);
            continue;
        }
        if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 32);
        if (key == KeyEsc) break;
        switch (key) {
        case KeyTab:
            // Tab moves right and, once it wraps to the first column, one page down. PAGEDOWN then
            // does the painting for both moves.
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

// Returns without a message when the picture is missing, and logs a missing template. The file is
// checked before READTEMPLATE, so a wrong name costs no template load.
void ANSIVIEWER(const std::string& DataIn) {
    if (DataIn.empty() || !SESSION || !SESSION->IO) return;
    TBBSCore& s = *SESSION;
    TBBSIO& io = *s.IO;
    TemplateKeeper keep(s);
    TViewer v(s, io);

    std::string data = DataIn;
    // The options are taken out before the split at ";", which is why they may stand on either
    // side of it.
    PULLOPTION(data, "/BAUD=", v.ShowSpeed, -1);
    PULLOPTION(data, "/COLS=", v.FileCols, 0);
    v.ToEnd = PULLOPTION(data, "/END");
    const std::string templ = STRWORDFIRST(data, ';');
    v.FileName = data;  // empty without a ";"
    // A bare name is looked up in the theme's text folder; one with a slash is used as given. So
    // "logo" becomes the text folder plus "logo.ans".
    if (v.FileName.find('/') == std::string::npos) v.FileName = s.Theme.TextPath.str() + v.FileName;
    // Tested on the file part alone, as a dot in a folder name says nothing about the extension.
    if (JUSTFILE(v.FileName).find('.') == std::string::npos) v.FileName += ".ans";
    if (!FILEEXIST(v.FileName)) return;

    v.HasSauce = READSAUCEINFO(v.FileName, v.Sauce);
    // Blanked so that the width, font and colour tests below don't act on what a failed read left
    // behind.
    if (!v.HasSauce) v.Sauce = RECSAUCEINFO{};
    // A width in the SAUCE record wins over /COLS=: 132 is taken as it is and 200 becomes 160. One
    // below 40 also replaces the option, and the range check further down then turns to the
    // template's column setting.
    if (v.Sauce.Width != 0) v.FileCols = std::min<int32_t>(v.Sauce.Width, 160);

    const uint8_t font = v.HasSauce ? GETFONTTYPE(v.Sauce.Font.str()) : 0;
    std::unique_ptr<TIniFile> ini;
    // Font types 3 to 8 try the "_amiga" variant of the template first, such as "ansiview_amiga";
    // if it cannot be opened, the plain one is read.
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
    // Done here and not left to the destructor, so that the closing codes are sent with the
    // caller's template back in place.
    keep.Restore();
    io.OUTFULL("|CD|TF");
}


// ---------------------------------------------------------------------------
// The gallery.

namespace {

constexpr int32_t GalleryMaxItems = 10000;  // what the list box holds

// The real path of Name with links resolved; empty when it cannot be told.
std::string RealPath(const std::string& Name) {
    char buf[PATH_MAX];
    // realpath fails for a name that does not exist, so a missing file gives an empty result as
    // well.
    if (!realpath(Name.c_str(), buf)) return {};
    return buf;
}

// Packs a local time in the DOS form. struct tm counts years from 1900 and months from 0, hence
// the additions.
uint32_t DosTime(time_t When) {
    struct tm t {};
    localtime_r(&When, &t);
    DATETIME dt{static_cast<uint16_t>(t.tm_year + 1900), static_cast<uint16_t>(t.tm_mon + 1),
                static_cast<uint16_t>(t.tm_mday),        static_cast<uint16_t>(t.tm_hour),
                static_cast<uint16_t>(t.tm_min),         static_cast<uint16_t>(t.tm_sec)};
    return DATEDT2DOS(dt);
}

class TGallery {
public:
    TGallery(TBBSCore& S, TBBSIO& IO) : S(S), IO(IO) {}

    std::string TemplateName;
    std::string DisplayFile, HelpFile, ViewTemplate, DateFormat, SizeInfo;
    int32_t PathSize = 70, SearchSize = 15;
    bool UseViewer = true, EscapeExit = true, NoSauce = false;
    // All three end in "/". GalleryRoot is the path as given and CurrentDir starts with it;
    // RealRoot has its links resolved and serves the comparison in Inside.
    std::string GalleryRoot, CurrentDir, RealRoot;
    TAnsiListBox List;

    void Run();

private:
    TBBSCore& S;
    TBBSIO& IO;
    // Counts for the folder now listed. The ".." entry goes through the same path and counts as a
    // folder.
    uint16_t FileCount = 0, DirCount = 0;

    bool Inside(const std::string& Name) const;
    void UpOneLevel();
    void PREVDIR();
    void READDIRECTORY();
    void REDRAW();
    void DRAWPATH();
    void Enter();
    void Help();
    static void DRAWBAR(uint8_t X, uint8_t Y, uint8_t Width, bool Selected, const std::string& Text,
                        uint8_t, uint16_t, void* Self);
    static void SEARCH(TAnsiListBox*, const std::string& Text, void* Self);
};

// Whether Name, links resolved, lies in the gallery's tree.
bool TGallery::Inside(const std::string& Name) const {
    const std::string real = RealPath(Name);
    if (real.empty()) return false;
    // The closing slashes make the comparison end at a whole folder name: with the root "/art/",
    // "/art2/x" does not match, while the root folder itself does.
    return DIRSLASH(real).compare(0, RealRoot.size(), RealRoot) == 0;
}

void TGallery::UpOneLevel() {
    if (CurrentDir == GalleryRoot) return;
    // Drops the closing slash first, or the loop would stop at once: "/art/new/" becomes
    // "/art/new" and then "/art/".
    CurrentDir.pop_back();
    while (!CurrentDir.empty() && CurrentDir.back() != '/') CurrentDir.pop_back();
    // Never above the top, whatever the folder names held.
    if (CurrentDir.size() < GalleryRoot.size() ||
        CurrentDir.compare(0, GalleryRoot.size(), GalleryRoot) != 0)
        CurrentDir = GalleryRoot;
}

void TGallery::PREVDIR() {
    if (CurrentDir == GalleryRoot) {
        // At the top nothing has changed, so the list is told not to paint itself again.
        List.NoRedraw = 1;
        return;
    }
    UpOneLevel();
    READDIRECTORY();
    DRAWPATH();
}

void TGallery::READDIRECTORY() {
    List.CLEAR();
    List.Current = 1;
    FileCount = DirCount = 0;
    auto add = [this](const std::string& Name, const struct stat& St) {
        // St comes from stat, which follows links, so a link to a folder is listed as a folder.
        const bool folder = S_ISDIR(St.st_mode);
        RECSAUCEINFO sauce{};
        bool found = false;
        if (folder) {
            ++DirCount;
        } else {
            ++FileCount;
            if (!NoSauce) found = READSAUCEINFO(CurrentDir + Name, sauce);
        }
        if (!found) sauce = RECSAUCEINFO{};
        // The word order is relied on by DRAWBAR, Enter and the sort keys, which fetch by number
        // from 1: name, folder flag, size, DOS time, title, author, group, font, width, lines,
        // SAUCE flag.
        const std::string words[11] = {Name,
                                       folder ? "1" : "0",
                                       STRI2S(static_cast<int32_t>(St.st_size)),
                                       STRI2S(DosTime(St.st_mtime)),
                                       sauce.Title.str(),
                                       sauce.Author.str(),
                                       sauce.Group.str(),
                                       sauce.Font.str(),
                                       STRI2S(found ? sauce.Width : 80),
                                       STRI2S(found ? sauce.Lines : 0),
                                       found ? "1" : "0"};
        std::string item;
        for (int i = 0; i < 11; ++i) {
            // NUL separates the words because a file name cannot contain it, while spaces and
            // semicolons can occur.
            if (i) item += '\0';
            item += words[i];
        }
        List.ADD(item.substr(0, 255), 0);
    };
    struct stat st {};
    // ".." leads up only below the top.
    if (CurrentDir != GalleryRoot && stat((CurrentDir + "..").c_str(), &st) == 0) add("..", st);
    // A folder that cannot be opened leaves the list with at most "..", so the caller can still go
    // back up.
    if (DIR* dir = opendir(CurrentDir.c_str())) {
        while (const dirent* e = readdir(dir)) {
            if (List.Count >= GalleryMaxItems) break;
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string full = CurrentDir + name;
            // Links that lead out of the tree are not shown.
            if (stat(full.c_str(), &st) != 0 || !Inside(full)) continue;
            add(name, st);
        }
        closedir(dir);
    }
    List.SORT(1, List.Count);
}

void TGallery::REDRAW() {
    IO.PromptInfo[1] = CurrentDir;
    IO.PromptInfo[2] = STRI2S(FileCount);
    IO.PromptInfo[3] = STRI2S(DirCount);
    IO.OUTFILE(DisplayFile, false, 0, false, true, true);
    DRAWPATH();
}

void TGallery::DRAWPATH() {
    // Starts at the root's closing slash, so the caller sees the path inside the gallery alone:
    // root "/art/" and folder "/art/new/" give "/new/", and the root gives "/".
    std::string path = CurrentDir.substr(GalleryRoot.size() - 1);
    if (static_cast<int32_t>(path.size()) > PathSize)
        path = "..." + path.substr(path.size() - static_cast<std::size_t>(std::max(0, PathSize - 3)));
    IO.PromptInfo[1] = path;
    IO.PromptInfo[2] = STRI2S(FileCount);
    IO.PromptInfo[3] = STRI2S(DirCount);
    IO.OUTFULL(S.Template.Texts[7]);
}

// Draws one list row. It is static because the list takes a plain function; Self is the gallery
// that Run passed to SETUPDATEPROC. An empty Text is a row without an entry, which is blanked.
void TGallery::DRAWBAR(uint8_t X, uint8_t Y, uint8_t Width, bool Selected, const std::string& Text,
                       uint8_t, uint16_t, void* Self) {
    TGallery& g = *static_cast<TGallery*>(Self);
    TBBSIO& io = g.IO;
    const RecTemplateData& t = g.S.Template;
    if (Text.empty()) {
        io.ANSIGOTOXY(X, Y);
        io.ANSICOLOR(t.Coords[1].Attr);
        // With screen columns to the right of the list, just its own width is blanked; a list
        // reaching the edge can clear to the line end.
        if (t.Coords[2].X < io.ScreenCols)
            io.OUTRAW(std::string(Width, ' '));
        else
            io.ANSICLREOL();
        return;
    }
    auto word = [&Text](int N) { return STRWORDGET(N, Text, '\0'); };
    io.PromptInfo[1] = word(1);
    // Slots 2 to 7 take words 5 to 10, title through lines; the name, size and date fill the slots
    // around them.
    for (int i = 2; i <= 7; ++i) io.PromptInfo[static_cast<std::size_t>(i)] = word(i + 3);
    io.PromptInfo[8] = word(3);
    io.PromptInfo[9] = TRANSLATESIZE("A A A " + g.SizeInfo, STRS2I(word(3)));
    io.PromptInfo[10] =
        FORMATDATE(DATEDOS2DT(static_cast<uint32_t>(STRS2I(word(4)))), g.DateFormat);
    // The texts come in pairs, plain then selected: 1 for a file, 3 for one with SAUCE data, 5 for
    // a folder. A selected file with SAUCE data thus uses text 4.
    int text = 1;
    if (word(2) == "1")
        text = 5;
    else if (word(11) == "1")
        text = 3;
    io.ANSIGOTOXY(X, Y);
    io.OUTFULL(t.Texts[static_cast<std::size_t>(text + (Selected ? 1 : 0))]);
}

void TGallery::SEARCH(TAnsiListBox*, const std::string& Text, void* Self) {
    TGallery& g = *static_cast<TGallery*>(Self);
    const RecTemplateData& t = g.S.Template;
    if (Text.empty()) {
        g.IO.OUTFULL(t.Texts[8]);
        return;
    }
    if (Text.size() == 1) g.IO.OUTFULL(t.Texts[9]);
    const std::size_t size = static_cast<std::size_t>(std::max(0, g.SearchSize));
    // The end of a long search text is shown, as that is where typing goes on: size 5 turns
    // "abcdefg" into "cdefg". Padding to the full size wipes what a longer text left.
    std::string shown = Text.size() > size ? Text.substr(Text.size() - size) : Text;
    shown.resize(size, ' ');
    WRITEXY(t.Coords[3].X, t.Coords[3].Y, t.Coords[3].Attr, shown);
}

void TGallery::Enter() {
    if (List.Count == 0) return;
    std::string item;
    bool tagged = false;
    List.GET(List.Current, item, tagged);
    const std::string name = STRWORDGET(1, item, '\0');
    if (STRWORDGET(2, item, '\0') == "1") {
        if (name == "..") {
            UpOneLevel();
        } else {
            // Checked again now: a link may have changed since the listing.
            if (!Inside(CurrentDir + name)) return;
            CurrentDir += name + "/";
        }
        READDIRECTORY();
        DRAWPATH();
        return;
    }
    const std::string file = CurrentDir + name;
    // What will be opened: the viewer gives a name without "." ".ans", a
    // display file of such a name is one of its variants. That name is
    // the one checked, and the one shown.
    std::string opened = file;
    if (UseViewer) {
        if (name.find('.') == std::string::npos) opened += ".ans";
    } else {
        opened = IO.FINDDISPLAY(file);
        if (opened.empty()) opened = file;
    }
    // Inside is false for a missing file too, so existence is asked first and just a file found
    // outside the tree is refused here.
    if (FILEEXIST(opened) && !Inside(opened)) return;
    IO.AllowMCI = 1;
    IO.ANSICOLOR(7);
    IO.ANSICLEAR();
    if (UseViewer) {
        // The name carries its full folder, so the viewer doesn't put the text folder before it.
        ANSIVIEWER(ViewTemplate + ";" + file);
    } else {
        IO.OUTFILE(opened, false, 0, false, true, true);
        IO.PAUSESCREEN();
    }
    REDRAW();
}

void TGallery::Help() {
    if (HelpFile.empty()) {
        List.NoRedraw = 1;
        return;
    }
    IO.OUTFILE(HelpFile, true, 0, false, true, true);
    // When no help file was found the screen is unchanged, so the list need not be painted again.
    if (IO.NoFile)
        List.NoRedraw = 1;
    else
        REDRAW();
}

void TGallery::Run() {
    // No frame (the display file draws it); folders first, then by name,
    // compared with case.
    List.NoBox = 1;
    List.Bar = S.Template.Bars[1];
    // Backspace, Enter, Ctrl-Z and Esc, the four keys handled in the loop below. A key added here
    // needs a branch there.
    List.ExitKeys = std::string("\x08\r\x1a\x1b", 4);
    // Word 2 is "1" for folders and "0" for files, so descending order puts folders first; word 1
    // then sorts by name. The keys have to be set before READDIRECTORY, which sorts.
    List.SortKeys[0] = {2, SortTextDesc};
    List.SortKeys[1] = {1, SortText};
    List.SortKeys[2] = {};
    List.SortKeys[3] = {};
    List.IgnoreCase = 0;
    List.SETSEARCHPROC(&TGallery::SEARCH, this);
    List.SETUPDATEPROC(&TGallery::DRAWBAR, this);
    READDIRECTORY();
    REDRAW();
    // A reference into the session's template. The viewer loads its own over it, but has put this
    // one back by the time Enter returns.
    const auto& c = S.Template.Coords;
    while (!S.ShutDown) {
        // The list takes the corners of its frame, one cell outside the rows on each side: an area
        // from column 2 to 79 is opened as 1 to 80.
        List.OPEN(static_cast<uint8_t>(c[1].X - 1), static_cast<uint8_t>(c[1].Y - 1),
                  static_cast<uint8_t>(c[2].X + 1), static_cast<uint8_t>(c[2].Y + 1));
        const char key = List.ExitCode;
        if (S.ShutDown) break;
        if (key == KeyBackspace) {
            PREVDIR();
        } else if (key == KeyEnter) {
            Enter();
        } else if (key == KeyCtrlZ) {
            Help();
        } else if (key == KeyEsc) {
            // With escape_exit off, Esc climbs one folder at a time and leaves from the root.
            if (EscapeExit || CurrentDir == GalleryRoot) break;
            PREVDIR();
        } else if (!KEYBOARD) {
            break;
        }
    }
    List.CLOSE();
    IO.ANSIGOTOXY(1, static_cast<uint16_t>(c[2].Y + 1));
}

}  // namespace

void ANSIGALLERY(const std::string& DataIn) {
    if (!SESSION || !SESSION->IO) return;
    TBBSCore& s = *SESSION;
    TBBSIO& io = *s.IO;
    if (io.Graphics == 0) {
        io.OUTFULLLN(s.GETPROMPT(466));
        // The menu's clear screen would wipe it unread.
        io.PAUSESCREEN();
        return;
    }
    TGallery g(s, io);
    std::string data = DataIn;
    PULLOPTION(data, "/TEMPLATE=", g.TemplateName, "gallery");
    auto ini = s.READTEMPLATE(g.TemplateName, false);
    if (!ini || !ini->Opened) {
        s.LOGERROR("Missing gallery template: " + g.TemplateName);
        return;
    }
    g.DisplayFile = ini->READSTRING("Options", "display_file", "gallery");
    g.HelpFile = ini->READSTRING("Options", "help_file", "");
    g.PathSize = ini->READINTEGER("Options", "path_size", 70);
    g.SearchSize = ini->READINTEGER("Options", "search_size", 15);
    g.UseViewer = ini->READBOOLEAN("Options", "use_viewer", true);
    g.ViewTemplate = ini->READSTRING("Options", "view_template", "ansiview");
    g.DateFormat = ini->READSTRING("Options", "date_format", "");
    g.SizeInfo = ini->READSTRING("Options", "size_info", "gb mb kb b");
    g.EscapeExit = ini->READBOOLEAN("Options", "escape_exit", true);
    g.NoSauce = ini->READBOOLEAN("Options", "no_sauce", false);
    ini.reset();
    // The option can turn SAUCE reading off but not on again. Without it the listing opens no
    // picture, and titles and authors stay blank.
    if (PULLOPTION(data, "/NOSAUCE")) g.NoSauce = true;

    // Without a folder the gallery would open the whole file system to the
    // caller: it shows nothing instead.
    const std::string real = data.empty() ? std::string() : RealPath(data);
    // An empty real path covers both no folder given and one that does not exist; DIREXISTS then
    // turns away a path that names a file.
    if (real.empty() || !DIREXISTS(data)) {
        s.LOGERROR("Missing gallery root: " + data);
        return;
    }
    g.GalleryRoot = DIRSLASH(data);
    g.CurrentDir = g.GalleryRoot;
    g.RealRoot = DIRSLASH(real);
    s.LOG(1, "Gallery (Template=" + g.TemplateName + " Root=" + g.GalleryRoot + ")");
    g.Run();
}
