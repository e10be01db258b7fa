/*
 * Edits or views a text file on the full screen, one line at a time in an input field. Load splits
 * the file into Lines and draws the page; Run then lets In edit the current line, stores a changed
 * text and acts on the key that ended the field. Top, Cur and Row are shared by the moving,
 * editing and menu code, which keeps Cur = Top + Row - 1. Lines that were not edited are saved
 * from the bytes read, so tabs, long lines and mixed line ends survive. EDITTEXTFILE wraps this in
 * clearing and, on request, restoring the screen.
 */
#include "ui/BBS_EDIT_TEXT.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "data/BBS_DATABASE.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Output.h"
#include "foundation/m_Strings.h"
#include "ui/BBS_Ansi_CfgCommon.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Ansi_MenuInput.h"
#include "ui/BBS_Ansi_Session.h"

namespace {

// The longest text a line can have in the editor, and the most lines the cut buffer takes.
constexpr int MaxLine = 255, CutSlots = 50;

// One line of the file in two forms. Text may differ from Raw, since tabs are widened and long
// lines cut, so Edited must be set only on a real change: from then on Text is what gets saved,
// and Raw is ignored.
struct TTextLine {
    std::string Text;  // as shown and edited
    std::string Raw;   // the bytes read, for a line not edited
    std::string End;   // its line end as read ("\r\n", "\n", "" at the file's end)
    bool Known = false;  // End was read; a line made here takes the file's usual end
    bool Edited = true;
};

// A tab as 8 blanks, a form feed as "^L", an escape as "^[".
std::string Shown(const std::string& Raw) {
    // The cut to MaxLine comes after widening, so 40 tabs make 320 blanks, of which 255 are shown.
    std::string s;
    for (const char c : Raw) {
        if (c == '\t')
            s += "        ";
        else if (c == '\f')
            s += "^L";
        else if (c == '\x1b')
            s += "^[";
        else
            s += c;
    }
    return s.substr(0, MaxLine);
}

// Used for edited lines only. There a typed "^L" or "^[" becomes the control byte too, while an
// unedited line holding those two characters keeps them. Tabs are not brought back: they stay 8
// blanks.
std::string Unescaped(const std::string& Text) {
    return STRREPLACE(STRREPLACE(Text, "^L", "\f"), "^[", "\x1b");
}

// The file's lines; false when it cannot be read.
bool ReadLines(const std::string& Name, std::vector<TTextLine>& Lines) {
    // Cleared before the file is opened, so a failed read leaves an empty list; Load relies on
    // this and looks only at the list.
    Lines.clear();
    TBinFile f(Name);
    if (!IORESET(f, 1, fmReadDenyNone)) return false;
    std::string data;
    char buf[8192];
    while (true) {
        int32_t got = 0;
        f.BlockRead(buf, sizeof buf, got);
        if (got <= 0) break;
        data.append(buf, static_cast<std::size_t>(got));
    }
    f.Close();
    // "a\r\nb" becomes "a" with the end "\r\n" and "b" with an empty end, while "a\n" is a single
    // line with no blank one after it. A CR that is not right before an LF stays in the text.
    std::size_t at = 0;
    while (at < data.size()) {
        std::size_t lf = data.find('\n', at);
        TTextLine l;
        if (lf == std::string::npos) {
            l.Raw = data.substr(at);
            at = data.size();
        } else {
            l.Raw = data.substr(at, lf - at);
            l.End = "\n";
            if (!l.Raw.empty() && l.Raw.back() == '\r') {
                l.Raw.pop_back();
                l.End = "\r\n";
            }
            at = lf + 1;
        }
        l.Text = Shown(l.Raw);
        l.Known = true;
        l.Edited = false;
        Lines.push_back(std::move(l));
    }
    return true;
}

// Every line but the last needs an end, or it would run into the next one.
std::string FileText(const std::vector<TTextLine>& Lines) {
    // The file's usual end is the first one found in it, or "\n" when there is none.
    std::string ending = "\n";
    for (const TTextLine& l : Lines)
        if (!l.End.empty()) {
            ending = l.End;
            break;
        }
    std::string out;
    for (std::size_t n = 0; n < Lines.size(); ++n) {
        const TTextLine& l = Lines[n];
        out += l.Edited ? Unescaped(l.Text) : l.Raw;
        const std::string& end = l.Known ? l.End : ending;
        // A line read without an end keeps it that way only while it is last. If it was cut and
        // put back further up, it gets the usual end.
        out += end.empty() && n + 1 < Lines.size() ? ending : end;
    }
    return out;
}

// Written to a temporary file beside it and renamed over it, so a failed
// save leaves the old file whole. The I/O code, 0 on success.
int32_t WriteFile(const std::string& Name, const std::string& Data) {
    const std::string tmp = Name + ".kx$";
    TBinFile out(tmp);
    // The fallback codes here and below keep a failure from being returned as 0, which callers
    // take for success.
    if (!IOREWRITE(out, 1, fmRWExclusive)) return IOCODE ? IOCODE : 5;
    int32_t done = 0;
    // Empty data skips the write and still replaces the file, leaving it with no bytes.
    const bool ok = Data.empty() || IOBLOCKWRITE(out, Data.data(), static_cast<int32_t>(Data.size()), done);
    const int32_t code = ok ? 0 : (IOCODE ? IOCODE : 101);
    // Closed before the rename, since Windows does not rename a file that is open this way.
    out.Close();
    if (code != 0 || std::rename(tmp.c_str(), Name.c_str()) != 0) {
        std::remove(tmp.c_str());
        return code ? code : IOCODEFROMERRNO(errno);
    }
    return 0;
}

class TEditor {
public:
    TEditor(bool AOpen, const std::string& Name, bool AView) : Open(AOpen), View(AView), FileName(Name) {}
    void Run();

private:
    // Open allows choosing other files (Save As, Open) and keeps the editor running after a save;
    // View shuts off the editing keys and Save.
    bool Open, View;
    std::string FileName;
    std::vector<TTextLine> Lines;
    // WH is the number of text rows between the title and status rows, and Step how far the page
    // scrolls when the cursor leaves it: 25 rows give WH 23 and Step 23 / 2 + 2 = 13.
    int W = 80, H = 25, WH = 23, Step = 13;
    // Top is the file line on the first text row, Cur the line being edited and Row its place on
    // the page, all counted from 1.
    int Top = 1, Cur = 1, Row = 1;
    // ShowMark means "MODIFIED" may still have to be drawn. It is false for a new file, whose
    // "NEW" stays until the first save.
    bool Modified = false, New = false, ShowMark = false;
    bool MarkShown = false;  // "MODIFIED" is on the title row
    std::vector<TTextLine> Cut;
    // Set by a paste: the next cut then starts a fresh buffer instead of adding to the old one.
    bool Restart = false;
    std::string Search;
    TAnsiMenuInput In;
    // The position and count last drawn on the status row; -1 forces a redraw.
    int ShownCur = -1, ShownCount = -1;
    bool Closed = false;

    TBBSIO& IO() { return *ui::SessionIO(); }
    int Count() const { return static_cast<int>(Lines.size()); }
    // N counts from 1 and is not checked, so it must lie within 1 to Count().
    TTextLine& Line(int N) { return Lines[static_cast<std::size_t>(N - 1)]; }

    void Load();
    void ShowName();
    void ShowCount();
    void DrawLine(int I);
    void DrawPage(int I) {
        for (int r = I; r < WH; ++r) DrawLine(r);
    }
    bool LineUp(bool Redraw);
    bool LineDown(bool Redraw);
    void JumpTo(int N);
    void DoSearch(bool Again);
    bool Save(bool As);
    int32_t SaveToDisk();
    void DeleteCurrent();
    void Menu();
    void Set(int N, const std::string& Text) {
        Line(N).Text = Text.substr(0, MaxLine);
        Line(N).Edited = true;
        Modified = true;
    }
};

// The title row with its mark. The name stays clear of the mark's ten
// columns on the right (a long one shows ".." and its end), and a redraw
// keeps the mark that was shown.
void TEditor::ShowName() {
    const std::string name = FileName.empty() ? std::string("None") : FileName;
    // At 80 columns this is 53, which with the 7 of " File: " makes 60 and leaves 20 columns over.
    const int room = std::max(W - 27, 4);
    const std::string shown = static_cast<int>(name.size()) > room ? STRPADRD(name, room, ' ') : name;
    ui::WriteAt(1, 1, 112, STRPADC(" File: " + shown, W, ' ', true));
    if (New)
        ui::WriteAt(W - 3, 1, 112, "NEW");
    else if (MarkShown)
        ui::WriteAt(W - 8, 1, 112, "MODIFIED");
    else if (View)
        ui::WriteAt(W - 9, 1, 112, "VIEW ONLY");
}

// The line count sits at the right end of the status row, so the key help
// between it and " ESC/Menu " keeps all of its keys.
void TEditor::ShowCount() {
    // 13 columns and a blank, from W - 14 to W - 1; at 80 columns that is 66 to 79, which leaves
    // out the bottom-right cell.
    ui::WriteAt(W - 14, H, 112, STRPADL(STRI2S(Cur) + "/" + STRI2S(Count()), 13, ' ') + " ");
}

void TEditor::Load() {
    Lines.clear();
    if (!FileName.empty()) ReadLines(FileName, Lines);
    // A missing, unreadable or empty file counts as new alike.
    New = Lines.empty();
    Modified = false;
    ShowMark = !New;
    MarkShown = false;
    Cur = Top = Row = 1;
    W = IO().ScreenCols;
    H = IO().ScreenRows;
    WH = H - 2;
    Step = WH / 2 + 2;
    Cut.clear();
    Restart = false;
    ShownCur = ShownCount = -1;
    ShowName();
    const std::string keys = View ? "^G Goto   ^W Where" : "^G Goto   ^W Where   ^Y Delete   ^K Cut   ^U Uncut";
    ui::WriteAt(1, H, 112, std::string(static_cast<std::size_t>(W), ' '));
    // 10 columns of " ESC/Menu " and W - 25 of key help end at column W - 15, just before the line
    // count.
    ui::WriteAt(1, H, 112, " ESC/Menu " + STRPADC(keys, std::max(W - 25, 0), ' ', true));
    if (New) {
        // An empty file saved unedited stays empty; a missing one gets line ends.
        TTextLine blank;
        blank.Edited = false;
        blank.Known = FILEEXIST(FileName);
        // Lines must never be empty once loaded, since Run takes Line(Cur) without a check;
        // DeleteCurrent and SaveToDisk keep to this too.
        Lines.push_back(blank);
    }
    DrawPage(0);
}

void TEditor::DrawLine(int I) {
    IO().ANSIGOTOXY(1, static_cast<uint16_t>(2 + I));
    IO().ANSICOLOR(23);
    const int n = Top + I;
    if (n > Count()) {
        IO().ANSICLREOL();
        return;
    }
    const std::string& t = Line(n).Text;
    // Text up to W - 1 columns fits. A longer one is cut there, and the last column gets a "+" for
    // the part not shown.
    if (static_cast<int>(t.size()) <= W - 1) {
        IO().OUTRAW(ui::Printable(t));
        IO().ANSICLREOL();
    } else {
        IO().OUTRAW(ui::Printable(t.substr(0, static_cast<std::size_t>(W - 1))));
        ui::WriteAt(W, 2 + I, 28, "+");
    }
}

// True when the page scrolled, in which case it has been drawn if Redraw was set. On false, a
// caller that changed the lines must draw them itself.
bool TEditor::LineUp(bool Redraw) {
    if (Row > 1) {
        // Draws the line being left in the page's colours again, in place of the input field's.
        DrawLine(Row - 1);
        --Row;
        --Cur;
        return false;
    }
    const int old = Top;
    const int by = std::min(Step, Top - 1);
    Top -= by;
    Row += by;
    if (Row > 1) {
        --Row;
        --Cur;
    }
    if (Top != old) {
        if (Redraw) DrawPage(0);
        return true;
    }
    return false;
}

bool TEditor::LineDown(bool Redraw) {
    if (Row < WH) {
        if (Cur < Count()) {
            DrawLine(Row - 1);
            ++Row;
            ++Cur;
        }
        return false;
    }
    const int old = Top;
    if (Top + WH - 1 < Count()) {
        // Never scrolls past the page that ends with the last line. With WH 23, Row 23 and Top 1,
        // 100 lines scroll by 13 to Top 14 and Row 10, while 25 lines scroll by 2 only. Cur then
        // moves on by one.
        const int by = std::min(Step, Count() - (Top + WH - 1));
        Top += by;
        Row -= by;
    }
    if (Cur < Count()) {
        ++Row;
        ++Cur;
    }
    if (Top != old) {
        if (Redraw) DrawPage(0);
        return true;
    }
    return false;
}

void TEditor::JumpTo(int N) {
    if (N < 1) {
        const std::string t = INBOX("Goto to Line", "Enter line number:", "", 9, 9, true, -1);
        N = static_cast<int>(STRS2I(t));
    }
    if (N < 1 || N > Count()) return;
    DrawLine(Row - 1);
    const int old = Top;
    // Goes line by line through LineUp and LineDown, so Top and Row follow by their rules, and
    // draws a scrolled page just once at the end.
    while (Cur != N && !ui::ShuttingDown()) {
        const int before = Cur;
        if (Cur < N)
            LineDown(false);
        else
            LineUp(false);
        // Ends the loop if a step could not move, which would otherwise repeat forever.
        if (Cur == before) break;
    }
    if (Top != old) DrawPage(0);
}

void TEditor::DoSearch(bool Again) {
    if (!Again) {
        const std::string t = INBOX("Search (CTRL-A to Search Again)",
                                    "Enter search text (Parenthesis and ops &=AND |=OR !=NOT):", Search,
                                    60, 120, true, -1);
        // Escape (an empty answer) keeps the search text.
        if (!t.empty()) Search = STRUPPER(t);
        else return;
    }
    if (Search.empty()) return;
    // Both sides are upper case, so case does not matter. The text as shown is searched, so a form
    // feed is found as "^L" and nothing beyond column 255 is.
    auto matches = [&](int N) { return PATTERNSEARCH(STRUPPER(Line(N).Text), Search); };
    int found = 0;
    for (int n = Cur + 1; n <= Count() && !found; ++n)
        if (matches(n)) found = n;
    for (int n = 1; n <= Count() && !found; ++n)
        if (matches(n)) found = n;
    if (found)
        JumpTo(found);
    else
        SHOWMSGBOX(0, "No match found", false, -1);
}

int32_t TEditor::SaveToDisk() {
    const int32_t code = WriteFile(FileName, FileText(Lines));
    if (code == 0) {
        Modified = New = MarkShown = false;
        ShowMark = true;
        // Gives the lines new Raw and End values and clears Edited, so the next save starts from
        // these bytes.
        ReadLines(FileName, Lines);  // the lines now as on disk
        if (Lines.empty()) {
            TTextLine blank;
            blank.Known = true;
            blank.Edited = false;
            Lines.push_back(blank);
        }
        // The file can come back shorter: "a\nb" with the b erased is saved as "a\n" and read as
        // one line, so Cur 2 must become 1.
        Cur = std::min(Cur, Count());
    }
    return code;
}

// True tells Menu to close the editor. With Open set the result is always false, so editing goes
// on whether or not the save worked.
bool TEditor::Save(bool As) {
    if (!Modified && !Open && !As) return true;
    if (Open) {
        if (As || FileName.empty()) {
            const std::string name = INBOX("Save As", "Enter path/file name (Escape to Abort):",
                                           BBSCFG.SystemPath.str() + "new.txt", 60, 255, true, -1);
            // Also refuses a path that ends without a file name.
            if (name.empty() || JUSTFILE(name).empty()) return false;
            FileName = name;
        }
        if (FileName.empty() || JUSTFILE(FileName).empty()) return false;
        if (!FILEEXIST(FileName) || SHOWMSGBOX(1, "File exists. Overwrite?", false, -1)) {
            const int32_t code = SaveToDisk();
            if (code != 0) SHOWMSGBOX(0, "Cannot save file (" + STRI2S(code) + ")", false, -1);
        }
        ShowName();
        return false;
    }
    if (!SHOWMSGBOX(1, "Save changes and exit?", true, -1)) return false;
    const int32_t code = SaveToDisk();
    if (code != 0) {
        SHOWMSGBOX(0, "Cannot save file (" + STRI2S(code) + ")", false, -1);
        return false;
    }
    return true;
}

void TEditor::DeleteCurrent() {
    // The only line is emptied, not removed, so that there is still one to edit.
    if (Count() == 1) {
        Set(1, "");
        DrawLine(Row - 1);
        return;
    }
    Lines.erase(Lines.begin() + (Cur - 1));
    Modified = true;
    // The last line was removed, so the cursor goes to the one above. If it stood on the first
    // row, the page moves up with it.
    if (Cur > Count()) {
        if (Row > 1) {
            --Row;
            --Cur;
        } else {
            --Top;
            --Cur;
        }
    }
    DrawPage(Row - 1);
}

void TEditor::Menu() {
    std::string opts = "C-Continue|?-Help|\\-Jump to first line|/-Jump to last line|Q-Quit|";
    if (!View) opts += "S-Save|";
    if (Open) opts += "A-Save As...|O-Open...|";
    const char k = GETCOMMANDOPTION(8, opts, -1);
    switch (k) {
    case '\\':
        Top = Cur = Row = 1;
        break;
    case '/':
        Cur = Count();
        if (Count() <= WH) {
            Top = 1;
            Row = Count();
        } else {
            // The last page is filled to its bottom row: 100 lines with WH 23 give Top 78 and Row
            // 23.
            Top = Count() - WH + 1;
            Row = WH;
        }
        break;
    case 'Q':
        if (!Modified || SHOWMSGBOX(1, "Exit without save?", false, -1)) Closed = true;
        break;
    case 'S':
        if (!View && Save(false)) Closed = true;
        break;
    case 'A':
        if (Open) Save(true);
        break;
    case 'O': {
        if (!Open) break;
        std::string chosen;
        CFGSELECTFILE(chosen, 4, 21, BBSCFG.SystemPath.str() + "*.txt", 1, 1, 1, -1);
        if (chosen.empty()) break;
        if (Modified && SHOWMSGBOX(1, "\rSave Changes?", true, -1)) Save(false);
        FileName = chosen;
        IO().ANSICOLOR(7);
        IO().ANSICLEAR();
        Load();
        // Load has already drawn the title and page of the chosen file.
        return;
    }
    default:
        break;
    }
    // The jumps above only changed the position, so the page is drawn here.
    ShowName();
    DrawPage(0);
}

void TEditor::Run() {
    In.Attr = 14;
    In.PadChar = ' ';
    In.PadAttr = 8;
    In.ClearOnBack = false;
    In.KeepPos = true;
    In.ReadOnly = View;
    // These are the control codes the switch below handles, so a typed letter never ends the
    // field. The codes 'H', 'P', 'I', 'Q' and 'S' there are the extended keys Up, Down, Page Up,
    // Page Down and Delete.
    In.ExitKeys = "\x01\x07\x0b\r\x15\x17\x19\x1b";
    Load();
    while (!Closed && !ui::ShuttingDown()) {
        if (Cur != ShownCur || Count() != ShownCount) {
            ShownCur = Cur;
            ShownCount = Count();
            ShowCount();
        }
        // Set for each line, so keys that lead down do not end the field on the last line, nor
        // keys that lead up on the first.
        In.ExtExitKeys.clear();
        if (Cur < Count()) In.ExtExitKeys += "PQ";
        if (Cur > 1) In.ExtExitKeys += "HI";
        if (Modified && ShowMark) {
            ui::WriteAt(W - 8, 1, 112, "MODIFIED");
            ShowMark = false;
            MarkShown = true;
        }
        const std::string before = Line(Cur).Text;
        const std::string t = In.GETSTR(1, static_cast<uint16_t>(Row + 1), static_cast<uint16_t>(W - 1),
                                        MaxLine, 1, before);
        if (ui::ShuttingDown()) break;
        // Set marks the line as edited, so it must not run for a line merely passed through, which
        // would lose its original bytes.
        if (In.Changed) Set(Cur, t);
        const auto code = static_cast<uint8_t>(In.ExitCode);
        const bool edit = !View;
        switch (code) {
        case 1:
            DoSearch(true);
            break;
        case 7:
            JumpTo(0);
            break;
        case 8:
            // Joins with the line above only if nothing is cut off: 200 and 55 characters fit, 200
            // and 56 do not.
            if (edit && Cur > 1 && Line(Cur - 1).Text.size() + Line(Cur).Text.size() <= MaxLine) {
                const TTextLine cur = Line(Cur);
                const std::string prev = Line(Cur - 1).Text;
                Lines.erase(Lines.begin() + (Cur - 1));
                // Puts the cursor at the seam between the two texts.
                In.SavedPos = static_cast<uint16_t>(prev.size() + 1);
                Set(Cur - 1, prev + cur.Text);
                // The upper line's end vanishes in the join, and the joined line takes over the
                // lower one's.
                Line(Cur - 1).End = cur.End;
                Line(Cur - 1).Known = cur.Known;
                if (!LineUp(true)) DrawPage(0);
            }
            break;
        case 11:
            if (!edit) break;
            if (Restart) {
                Cut.clear();
                Restart = false;
            }
            // With 50 lines held, the key does nothing, so no line is deleted without being kept.
            if (Cut.size() >= CutSlots) break;
            Cut.push_back(Line(Cur));
            DeleteCurrent();
            break;
        case 13:
            if (!edit) break;
            {
                const std::string text = Line(Cur).Text;
                // SavedPos counts from 1: at 3 in "hello", p is 2 and the line splits into "he"
                // and "llo". A position past the text splits at its end.
                const std::size_t p = std::min<std::size_t>(In.SavedPos ? In.SavedPos - 1u : 0, text.size());
                TTextLine head;
                head.Text = text.substr(0, p);
                // The upper half is the new line and takes the file's usual end. The lower half
                // keeps the old one, so a last line without an end stays so.
                Lines.insert(Lines.begin() + (Cur - 1), head);
                Set(Cur + 1, text.substr(p));
                In.SavedPos = 1;
                // LineDown has drawn the upper half, so without a scroll only the rows from the
                // new line down are drawn.
                if (!LineDown(true)) DrawPage(Row - 1);
            }
            break;
        case 21:
            if (!edit || Cut.empty()) break;
            Restart = true;
            // The lines go in above the current one, and the cursor lands on the first of them.
            // The buffer is kept, so they can be put in again.
            Lines.insert(Lines.begin() + (Cur - 1), Cut.begin(), Cut.end());
            Modified = true;
            DrawPage(Row - 1);
            break;
        case 23:
            DoSearch(false);
            break;
        case 25:
            if (edit) DeleteCurrent();
            break;
        case 27:
            Menu();
            break;
        case 'H':
            LineUp(true);
            break;
        case 'P':
            LineDown(true);
            break;
        case 'I':
            DrawLine(Row - 1);
            if (Top - WH > 1) {
                Top -= WH;
                Cur -= WH;
                DrawPage(0);
            } else if (Top == 1) {
                Cur = Row = 1;
            } else {
                Top = 1;
                Cur = Row;
                DrawPage(0);
            }
            break;
        case 'Q':
            DrawLine(Row - 1);
            // No line lies below this page, so the cursor just goes to the last one.
            if (Top + WH > Count()) {
                Cur = Count();
                Row = Cur - Top + 1;
            } else {
                Top += WH;
                Cur = Top + Row - 1;
                // The new page may be short: with 50 lines, WH 23, Top 24 and Row 20, Top becomes
                // 47 and Cur 66, so Row drops by 16 to 4 and Cur to 50.
                if (Cur > Count()) {
                    Row -= Cur - Count();
                    Cur = Count();
                }
                DrawPage(0);
            }
            break;
        case 'S':
            if (!edit) break;
            if (Line(Cur).Text.empty() && Count() > 1) {
                DeleteCurrent();
            } else if (Cur < Count() && Line(Cur).Text.size() + Line(Cur + 1).Text.size() <= MaxLine) {
                const TTextLine next = Line(Cur + 1);
                Set(Cur, Line(Cur).Text + next.Text);
                Line(Cur).End = next.End;
                Line(Cur).Known = next.Known;
                // Cur counts from 1, so as an offset it names the line after the current one,
                // whose text was joined above.
                Lines.erase(Lines.begin() + Cur);
                DrawPage(Row - 1);
            }
            break;
        default:
            break;
        }
    }
}

}  // namespace

// False only without a file name when none can be chosen. True does not tell whether anything was
// saved or even shown.
bool EDITTEXTFILE(bool SaveScreen, bool Open, const std::string& FileName, bool ViewOnly) {
    if (FileName.empty() && !Open) return false;
    TBBSIO* io = ui::SessionIO();
    // A full-screen editor needs cursor positioning, which a plain-text
    // caller does not have: nothing is shown and no key waited for.
    if (!io || io->Graphics == 0) return true;
    TBUFFERIMAGEREC image{};
    if (SaveScreen && CONSOLE)
        CONSOLE->GETSCREENIMAGE(1, 1, static_cast<uint8_t>(io->ScreenCols), static_cast<uint8_t>(io->ScreenRows), image);
    io->ANSICOLOR(7);
    io->ANSICLEAR();
    {
        // The block ends the editor and its input field before the screen is restored.
        TEditor e(Open, FileName, ViewOnly);
        e.Run();
    }
    io->ANSICOLOR(7);
    if (SaveScreen) io->REMOTERESTORE(image);
    io->BUFFLUSH();
    return true;
}
