/*
 * Holds the base layer of the full-screen editor: its set-up, spell checking, line shifting in the
 * cell buffer, window drawing and cursor movement, after two helpers for quoting and one for file
 * names. Buffer lines, window rows and columns count from 1, and Row is kept equal to CurLine -
 * TopLine + 1. The movement methods change those three fields and draw again only when the window
 * scrolls; PlaceCursor then brings them into range and puts the terminal's cursor there. DrawLine
 * calls SPELLFLAGS for each message row, so flags, text and colours come from the same state of
 * the buffer. DrawTemplate has to run before the other drawing, because it sets the window's edges
 * and size.
 */
#include "ui/BBS_Edit_Ansi.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "data/BBS_DATABASE.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_HunSpell.h"
#include "foundation/m_Output.h"
#include "foundation/m_StringList.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_Links.h"
#include "session/BBS_User.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Edit_Tagline.h"
#include "ui/BBS_Edit_Ansi_Parts.h"

using namespace editparts;

namespace {

// Punctuation stripped from both ends of a word before it is checked.
bool IsPunct(uint8_t Ch) {
    // Four ASCII ranges, so bytes from 128 up count as part of a word. The apostrophe (39) is in
    // the first range: it goes at a word's ends but stays inside, as in "don't".
    return (Ch >= 33 && Ch <= 47) || (Ch >= 58 && Ch <= 64) || (Ch >= 91 && Ch <= 96) ||
           (Ch >= 123 && Ch <= 126);
}

// Only plain letters and apostrophes are checked: a word with a digit or an
// accented letter is never marked.
bool Checkable(const std::string& W) {
    // A run of punctuation such as "--" is empty once its ends are stripped.
    if (W.empty()) return false;
    for (const char c : W)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\'')) return false;
    return true;
}

// The lines of an optional list file: trimmed, without blanks and ";" notes.
std::vector<std::string> ListLines(const std::string& File) {
    std::vector<std::string> r;
    std::ifstream f(File, std::ios::binary);
    std::string s;
    // A file that does not open fails the first test and gives an empty list, which callers treat
    // like a file without entries.
    while (f && std::getline(f, s)) {
        if (!s.empty() && s.back() == '\r') s.pop_back();
        s = STRSTRIPB(s, ' ');
        // The test comes after trimming, so an indented ";" also starts a note.
        if (s.empty() || s[0] == ';') continue;
        r.push_back(s);
    }
    return r;
}

// A number typed at a prompt; 0 when it is none.
int AskNumber(uint16_t Prompt) {
    IO().OUTFULL(SESSION->GETPROMPT(Prompt));
    return static_cast<int>(STRS2I(IO().GETINPUT(3, 3, 11, "")));
}

}  // namespace

// ===========================================================================
// Shared with the line editor

namespace editor {

std::string PlainFileName(const std::string& Name) {
    std::string n = Name;
    // Both kinds of slash end a folder, whatever the platform. The steps build on each other:
    // "../up/-x.txt" loses its folder, then its dash, and gives "x.txt".
    const std::size_t cut = n.find_last_of("/\\");
    if (cut != std::string::npos) n.erase(0, cut + 1);
    n = STRSTRIPB(n, ' ');
    while (!n.empty() && n[0] == '-') n.erase(0, 1);
    // Tested last, because the steps above can leave a bare dot name: "a/.." and "-.." both come
    // down to "..".
    if (n == "." || n == "..") return "";
    return n;
}

bool ReadQuoteFile(std::vector<std::string>& Lines, std::size_t Max, std::size_t Width) {
    if (!SESSION) return false;
    std::ifstream f(SESSION->TempPath + "msgtmp", std::ios::binary);
    if (!f) return false;
    std::string s;
    // Lines are appended, so entries already in the list count towards Max. The count is tested
    // first, so no line is read and then dropped.
    while (Lines.size() < Max && std::getline(f, s)) {
        if (!s.empty() && s.back() == '\r') s.pop_back();
        Lines.push_back(s.substr(0, Width));
    }
    return true;
}

bool AskQuoteRange(const std::vector<std::string>& Lines, int& First, int& Last) {
    TBBSIO& io = IO();
    // The list and its prompts use these two shared values, so they are kept here and put back
    // before the range check can return.
    const std::string keep1 = io.PromptInfo[1], keep2 = io.PromptInfo[2];
    io.OUTFULLLN(SESSION->GETPROMPT(452));
    io.AllowPause = 1;
    io.PausePtr = 1;
    // The line's text is cut where it would reach the last column: a full
    // row followed by a line end leaves an empty row on the caller's screen,
    // and a longer one wraps under the numbers.
    const std::string item = SESSION->GETPROMPT(341);
    // The item is split at its text macro. The part before it is sent first, and the cursor then
    // tells how much of the row is left: CursorX 6 on 80 columns leaves room for 74 characters.
    const std::size_t textAt = item.find("|&2");
    for (std::size_t i = 0; i < Lines.size() && !SESSION->ShutDown; ++i) {
        io.PromptInfo[1] = STRI2S(static_cast<int64_t>(i + 1));
        if (textAt == std::string::npos || !CONSOLE) {
            io.PromptInfo[2] = Lines[i];
            io.OUTFULLLN(item);
        } else {
            io.OUTFULL(item.substr(0, textAt));
            const int room = std::max(0, io.ScreenCols - static_cast<int>(CONSOLE->CursorX));
            io.PromptInfo[2] = Lines[i].substr(0, static_cast<std::size_t>(room));
            io.OUTFULLLN(item.substr(textAt));
        }
        // "C" turns paging off for the rest of the list. "N" ends the list, but the two questions
        // are still asked.
        if (io.AllowPause && io.PausePtr >= io.ScreenRows) {
            const char k = io.MOREPROMPT();
            if (k == 'C') io.AllowPause = 0;
            if (k == 'N') break;
        }
    }
    // Paging may have been turned off by "C" above; it is on again for what follows.
    io.AllowPause = 1;
    First = AskNumber(159);
    Last = AskNumber(160);
    io.PromptInfo[1] = keep1;
    io.PromptInfo[2] = keep2;
    const int count = static_cast<int>(Lines.size());
    if (First < 1 || First > count || Last > count) return false;
    if (Last <= 0) Last = First;
    return true;
}

}  // namespace editor

// ===========================================================================
// Object

TEditorANSI::TEditorANSI(TBBSCore* Session, const std::string& Template, TAnsiBuffer& Text)
    : Owner(Session), Buffer(&Text), TemplateName(Template) {
    // Without a session the fields keep their defaults from the class. Spelling is set up before
    // the template is read, so a missing template costs the colours but not the checker.
    if (!Owner) return;
    SpellSetUp();
    auto ini = Owner->READTEMPLATE(TemplateName, false);
    if (!ini) return;
    auto byte = [&](const char* Key, int Default) {
        // A value outside a byte falls back to the default instead of being cut: 300 would
        // otherwise turn into 44.
        const int32_t v = ini->READINTEGER("Options", Key, Default);
        return static_cast<uint8_t>(v < 0 || v > 255 ? Default : v);
    };
    TextAttr = byte("text_attr", 7);
    NumAttr = byte("num_attr", 3);
    SymAttr = byte("sym_attr", 9);
    CapsAttr = byte("caps_attr", 15);
    QuoteAttr = byte("quote_attr", 11);
    SpellAttr = byte("spell_attr", 12);
    SpellStyle = byte("spell_style", 2);
    if (SpellStyle < 1 || SpellStyle > 4) SpellStyle = 2;
    AutoSuggest = ini->READBOOLEAN("Options", "auto_suggest", true);
    SuggestDelay = ini->READBOOLEAN("Options", "suggest_delay", true);
    CurAttr = TextAttr;
}

// Defined here and not in the header, where THunSpell is only declared: the unique_ptr needs the
// whole type to delete it.
TEditorANSI::~TEditorANSI() = default;

// ===========================================================================
// Spell checking

void TEditorANSI::SpellSetUp() {
    Speller = std::make_unique<THunSpell>();
    // Each early return leaves SpellReady false, and the checking methods test that flag before
    // they use Speller.
    if (!Speller->Loaded) return;
    const std::string data = BBSCFG.DataPath.str();
    if (!Speller->OPENDICTIONARY(data + "dictionary")) {
        Owner->LOGERROR("Unable to open hunspell dictionary");
        return;
    }
    if (Speller->HasAddDic) {
        for (std::string d : ListLines(data + "dictlist.txt")) {
            for (std::size_t at; (at = d.find("@ROOT@")) != std::string::npos;)
                d.replace(at, 6, BBSCFG.SystemPath.str());
            // A bare name is looked for in the data folder; one with a slash is taken as a path of
            // its own.
            if (d.find('/') == std::string::npos) d = data + d;
            Speller->AddDic(Speller->DicHandle, d.c_str());
        }
    }
    // Only words of plain letters are ever checked; hunspell takes them as they are.
    for (const std::string& w : ListLines(data + "wordlist.txt")) Speller->Add(Speller->DicHandle, w.c_str());
    SpellReady = true;
}

// Fills one flag for each cell of line N and returns the line's length, which DrawLine uses even
// when nothing is checked. The flags are built anew on each call. A line number outside the buffer
// has length 0 and returns before Line(N) could index with it.
int TEditorANSI::SPELLFLAGS(int32_t N) {
    SpellFlags.assign(160, '0');
    SpellFlagsLine = N;
    const int len = std::min(Len(N, WinWidth), 160);
    if (len == 0 || !SpellReady || Drawing || FileMode) return len;
    const TAnsiLine& l = Line(N);
    std::string text(static_cast<std::size_t>(len), ' ');
    for (int i = 0; i < len; ++i) {
        // An unused cell inside the text becomes a space, so it ends a word just as a typed space
        // does.
        const uint8_t ch = l[static_cast<std::size_t>(i)].Ch;
        text[static_cast<std::size_t>(i)] = static_cast<char>(ch ? ch : ' ');
    }
    // Quoted text is someone else's and is not marked. Without a message base, a ">" among the
    // first four characters makes a quote, as in " JD> hello".
    const bool quoted = Owner->Msgs ? Owner->Msgs->ISQUOTEDTEXT(text) : text.substr(0, 4).find('>') != std::string::npos;
    if (quoted) return len;
    for (int i = 0; i < len;) {
        if (text[static_cast<std::size_t>(i)] == ' ') {
            ++i;
            continue;
        }
        // A word is first the whole run up to the next space, then its ends are stripped. In the
        // line say "teh", the run starts at index 4, the word is left at 5 to 7, and columns 6 to
        // 8 are flagged.
        int start = i, end = i;
        while (end < len && text[static_cast<std::size_t>(end)] != ' ') ++end;
        i = end;
        while (end > start && IsPunct(static_cast<uint8_t>(text[static_cast<std::size_t>(end - 1)]))) --end;
        while (start < end && IsPunct(static_cast<uint8_t>(text[static_cast<std::size_t>(start)]))) ++start;
        const std::string word = text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
        if (Checkable(word) && Speller->MISSPELLED(word))
            std::fill(SpellFlags.begin() + start, SpellFlags.begin() + end, '1');
    }
    return len;
}

// Widens from column P to both ends of the flagged run. Column P is index P - 1, so First - 2 is
// the cell left of the run and Last the cell right of it. Two misspelt words cannot merge, as the
// space between them is unflagged. The flags must be those of CurLine, so both callers run
// SPELLFLAGS first.
bool TEditorANSI::SpellWord(int P, int& First, int& Last) {
    const int len = Len(CurLine, WinWidth);
    if (P < 1 || P > 160 || SpellFlags[static_cast<std::size_t>(P - 1)] != '1') return false;
    First = Last = P;
    while (First > 1 && SpellFlags[static_cast<std::size_t>(First - 2)] == '1') --First;
    while (Last < len && Last < 160 && SpellFlags[static_cast<std::size_t>(Last)] == '1') ++Last;
    return true;
}

void TEditorANSI::SUGGESTWORD() {
    if (!SpellReady || Drawing) return;
    // The cache may hold the line as it was before an edit that drew nothing.
    SPELLFLAGS(CurLine);
    const int len = Len(CurLine, WinWidth);
    int first = 0, last = 0;
    // A cursor behind the text stands for the last character, so a word just typed at the end of
    // the line is found.
    if (!SpellWord(Column > len ? len : Column, first, last)) return;
    std::string word;
    for (int i = first; i <= last; ++i) word += static_cast<char>(Line(CurLine)[static_cast<std::size_t>(i - 1)].Ch);
    TKDLStringList found;
    Speller->SUGGEST(word, &found);
    if (found.Count == 0) {
        SHOWMSGBOX(0, "No words to suggest", false, -1);
        return;
    }
    TBBSIO& io = IO();
    const std::string shown = word.size() > 40 ? word.substr(0, 37) + "..." : word;
    TAnsiListBox list;
    RECTHEMEBOX rec{};
    THEMEBOXDEFAULTS(SpellStyle, rec, *list.Box);
    list.LoAttr = rec.BarLow;
    list.HiAttr = rec.BarHigh;
    list.Box->Header = " Suggestions (" + STRI2S(found.Count) + ") \"" + shown + "\" ";
    for (int32_t i = 0; i < found.Count; ++i) list.ADD(found.STRINGS(i), 0);
    const int w = io.ScreenCols;
    // The box is centred and sized by its header: a 10-letter word on 80 columns gives left 23 and
    // right 58. The right edge stays one column short of the screen's.
    const int left = std::max(1, (w - 1 - (static_cast<int>(shown.size()) + 22)) / 2);
    const int right = std::min(w - 1, w - 1 - left + 2);
    list.OPEN(static_cast<uint8_t>(left), 8, static_cast<uint8_t>(right), 20);
    list.CLOSE();
    // Leaving the list by a key other than Enter, or with no valid entry chosen, keeps the text as
    // it is.
    if (Owner->ShutDown || list.ExitCode != '\r' || list.Current < 1 || list.Current > list.Count) return;
    const std::string choice = list.Items[static_cast<std::size_t>(list.Current - 1)].Text;
    // The column stays at first on each pass, because every deletion moves the rest of the line
    // one cell left.
    for (int i = first; i <= last; ++i) DeleteCell(CurLine, first);
    Column = static_cast<uint8_t>(first);
    // Insert mode is forced so that the replacement pushes the following text along; in overwrite
    // mode a longer word would eat into it.
    const bool keep = InsertMode;
    InsertMode = true;
    for (const char c : choice) {
        // The line grows with each character and PlaceCursor, which also sets LineLen, is not
        // called in this loop.
        LineLen = static_cast<uint8_t>(Len(CurLine, WinWidth));
        TYPECHAR(static_cast<uint8_t>(c), false);
    }
    InsertMode = keep;
    Modified = true;
    SpellFlagsLine = 0;
    // A longer word may have wrapped the paragraph: every row may differ.
    DrawRows(1, WinHeight, false);
}

void TEditorANSI::AUTOSUGGEST() {
    if (!SpellReady || Drawing || !AutoSuggest) return;
    const auto& pos = Owner->Template.Coords[6];
    if (pos.Y == 0) return;  // the template has no suggestion line
    TBBSIO& io = IO();
    SPELLFLAGS(CurLine);
    const int len = Len(CurLine, WinWidth);
    int p = len;
    if (Column <= len) {
        p = Column;
        // On the space right after a word, the word before it is meant: after "teh " with the
        // cursor on that space in column 4, p becomes 3. In column 1 it becomes 0, which SpellWord
        // refuses.
        if (Line(CurLine)[static_cast<std::size_t>(p - 1)].Ch == ' ') --p;
    }
    int first = 0, last = 0;
    if (!SpellWord(p, first, last)) {
        // The line is wiped once. With LastSuggestWord empty, later calls away from a misspelt
        // word send nothing.
        if (!LastSuggestWord.empty()) {
            io.ANSIGOTOXY(1, pos.Y);
            io.ANSICOLOR(pos.Attr);
            io.ANSICLREOL();
            if (!Tpl(17).empty()) io.OUTFULL(Tpl(17));
            LastSuggestWord.clear();
            PlaceCursor();
        }
        return;
    }
    if (last - first + 1 >= 16) return;
    std::string word;
    for (int i = first; i <= last; ++i) word += static_cast<char>(Line(CurLine)[static_cast<std::size_t>(i - 1)].Ch);
    // The same word on the same line is already handled. It is noted before the lookup, so a word
    // without suggestions is not looked up again at every pause.
    if (CurLine == LastSuggestLine && word == LastSuggestWord) return;
    LastSuggestWord = word;
    LastSuggestLine = CurLine;
    TKDLStringList found;
    Speller->SUGGEST(word, &found);
    std::string text = found.STRINGS(0);
    for (int32_t i = 1; i < found.Count; ++i) {
        const std::string next = found.STRINGS(i);
        // Further words are added, three spaces apart, while the row stays within the screen less
        // 5 columns: on 80 columns, 60 + 12 + 3 = 75 still fits and 76 does not.
        if (static_cast<int>(text.size() + next.size()) + 3 > io.ScreenCols - 5) break;
        text += "   " + next;
    }
    io.ANSIGOTOXY(1, pos.Y);
    io.ANSICOLOR(pos.Attr);
    io.ANSICLREOL();
    if (!text.empty()) {
        // Centres the row: 20 characters on 80 columns start at column 31.
        io.ANSIMOVEX(static_cast<uint16_t>(std::max(1, (io.ScreenCols - static_cast<int>(text.size()) + 2) / 2)));
        io.OUTRAW(text);
        if (!Tpl(16).empty()) io.OUTFULL(Tpl(16));
    }
    PlaceCursor();
}

// ===========================================================================
// Buffer lines

int TEditorANSI::Len(int32_t N, int Limit) const {
    // The length is the position of the last used cell, found from the right. Ch 0 marks an unused
    // cell, so trailing spaces count and a line of spaces is not Blank. Limit lets callers measure
    // up to the window or up to the full line width.
    if (N < 1 || N > Buffer->Lines) return 0;
    const TAnsiLine& l = Buffer->Data[static_cast<std::size_t>(N - 1)];
    for (int i = std::min(Limit, AnsiBufferCols); i >= 1; --i)
        if (l[static_cast<std::size_t>(i - 1)].Ch != 0) return i;
    return 0;
}

bool TEditorANSI::Blank(int32_t N, int Width) const { return Len(N, Width) == 0; }

void TEditorANSI::DeleteLine(int32_t N) {
    if (N < 1 || N > MaxLines) return;
    // The wrap flag moves with its line, or paragraphs below would be joined or split in the wrong
    // places.
    for (int32_t i = N; i < MaxLines; ++i) {
        Line(i) = Line(i + 1);
        Wrap(i) = Wrap(i + 1);
    }
    Line(MaxLines).fill(TAnsiCell{0, 0});
    Wrap(MaxLines) = 0;
    Modified = true;
    // The count stops at 1, since the cursor needs a line even in an empty text.
    if (LastLine >= 2) --LastLine;
}

void TEditorANSI::InsertLine(int32_t N) {
    if (N < 1 || N > MaxLines) return;
    // Runs from the bottom up so that each line is copied before it is overwritten. What stood in
    // line MaxLines is lost.
    for (int32_t i = MaxLines; i > N; --i) {
        Line(i) = Line(i - 1);
        Wrap(i) = Wrap(i - 1);
    }
    Line(N).fill(TAnsiCell{0, 0});
    Wrap(N) = 0;
    Modified = true;
    if (LastLine < MaxLines) ++LastLine;
}

void TEditorANSI::FindLastLine() {
    // Measured over LineWidth and not the window, so a line with text only to the right of a
    // narrow window still counts as used.
    LastLine = MaxLines;
    while (LastLine > 1 && Blank(LastLine, LineWidth)) --LastLine;
}

void TEditorANSI::DeleteCell(int32_t N, int Col) {
    TAnsiLine& l = Line(N);
    // Cells are moved up to the line width: with 79 columns and Col 3, cells 4 to 79 go to 3 to 78
    // and cell 79 is emptied. A Col beyond the line width just empties its own cell.
    const int last = std::max<int>(std::min<int>(LineWidth, AnsiBufferCols), Col);
    for (int i = Col; i < last; ++i) l[static_cast<std::size_t>(i - 1)] = l[static_cast<std::size_t>(i)];
    l[static_cast<std::size_t>(last - 1)] = TAnsiCell{0, 0};
}

// ===========================================================================
// Screen

void TEditorANSI::InsertIndicator() {
    TBBSIO& io = IO();
    if (Drawing) {
        io.ANSIGOTOXY(22, 1);
        io.ANSICOLOR(7);
        io.OUTRAW(InsertMode ? "INS" : "OVR");
        return;
    }
    io.OUTFULL(Tpl(InsertMode ? 3 : 4));
    io.OUTFULL(Tpl(SpellReady ? 14 : 15));
}

void TEditorANSI::DrawTemplate(bool Full) {
    TBBSIO& io = IO();
    io.AllowArrow = 1;
    if (Drawing) {
        WinX1 = 1;
        WinX2 = static_cast<uint8_t>(std::min<int>(Buffer->Width, io.ScreenCols));
        WinY1 = 2;
        WinY2 = static_cast<uint8_t>(io.ScreenRows - 1);
        WinAttr = 7;
        io.ANSICOLOR(7);
        io.ANSICLEAR();
        DRAWSTATUS();
    } else {
        Owner->READTEMPLATE(TemplateName, true);
        const auto& c = Owner->Template.Coords;
        // A missing template gives zeros: the window still lies on the screen.
        WinX1 = static_cast<uint8_t>(std::clamp<int>(c[1].X, 1, io.ScreenCols));
        WinY1 = static_cast<uint8_t>(std::clamp<int>(c[1].Y, 1, io.ScreenRows));
        WinX2 = static_cast<uint8_t>(std::clamp<int>(c[2].X, WinX1, io.ScreenCols));
        WinY2 = static_cast<uint8_t>(std::clamp<int>(c[2].Y, WinY1, io.ScreenRows));
        WinAttr = c[1].Attr ? c[1].Attr : 7;
        // Gives up the screen's last column, where a written character can wrap the cursor to the
        // next row. A window one column wide is left alone.
        if (WinX2 == io.ScreenCols && WinX2 > WinX1) --WinX2;
        io.PromptInfo[2] = STRSTRIPPIPE(Title);
        io.OUTFILE(TemplateName, false, 0, false, false, true);
        InsertIndicator();
        io.OUTFULL(Tpl(1));
        io.OUTFULL(Tpl(2));
        // Settings 0 to 3 show template strings 20 to 23; without a user, 255 shows none.
        const uint8_t tag = Owner->User ? Owner->User->ThisUser.UseTagLines : 255;
        if (tag <= 3) io.OUTFULL(Tpl(20 + tag));
    }
    WinHeight = static_cast<uint8_t>(WinY2 - WinY1 + 1);
    // Capped at 160, the number of cells SpellFlags holds.
    WinWidth = static_cast<uint8_t>(std::min(160, WinX2 - WinX1 + 1));
    // The erase code clears to the end of the screen row, so it would also wipe what the template
    // draws right of a narrower window. There, rows are padded with spaces instead.
    ClearEOL = WinWidth >= LineWidth;
    // A full draw starts at the top of the text; a plain redraw keeps the cursor and the colours.
    if (Full) {
        Column = 1;
        Row = 1;
        CurAttr = TextAttr;
        FindLastLine();
        // Text that already has colours keeps them; otherwise each line gets the quote or text
        // colour as a whole.
        if (!Buffer->HASCOLOR() && LastLine > 1) {
            TMsgBaseLink* msgs = Owner->Msgs;
            for (int32_t i = 1; i <= LastLine; ++i) {
                const std::string t = Buffer->GETLINETEXT(i);
                const bool quoted = msgs ? msgs->ISQUOTEDTEXT(t) : t.substr(0, 4).find('>') != std::string::npos;
                Buffer->SETLINECOLOR(quoted ? QuoteAttr : TextAttr, i);
            }
        }
    }
    DrawRows(1, WinHeight, false);
}

void TEditorANSI::DrawRows(int First, int Last, bool StopAtEnd) {
    TBBSIO& io = IO();
    Last = std::min<int>(Last, WinHeight);
    for (int r = std::max(First, 1); r <= Last; ++r) {
        const int32_t line = TopLine + r - 1;
        const uint16_t y = static_cast<uint16_t>(WinY1 + r - 1);
        // Rows fall into three groups: with TopLine 1 and LastLine 5, rows 1 to 5 show text, row 6
        // the end marker, and the rows below are cleared.
        if (line > LastLine + 1) {
            io.ANSIGOTOXY(WinX1, y);
            io.ANSICOLOR(WinAttr);
            if (ClearEOL) io.ANSICLREOL();
            else io.OUTRAW(std::string(WinWidth, ' '));
        } else if (line == LastLine + 1) {
            io.ANSIGOTOXY(WinX1, y);
            io.OUTFULL(Tpl(5));
            // The rest of the marker's row: what a deleted line left there goes.
            io.ANSICOLOR(WinAttr);
            if (ClearEOL) {
                io.ANSICLREOL();
            } else {
                // Macros are expanded before the colour codes are stripped, so the size counts the
                // characters that really show.
                const int shown = static_cast<int>(STRSTRIPPIPE(io.STRMCI(Tpl(5))).size());
                if (shown < WinWidth) io.OUTRAW(std::string(static_cast<std::size_t>(WinWidth - shown), ' '));
            }
            // Leaves the rows below the marker untouched, which saves output when they have not
            // changed.
            if (StopAtEnd) return;
        } else {
            DrawLine(r);
        }
    }
}

void TEditorANSI::DrawLine(int WinRow) {
    TBBSIO& io = IO();
    const int32_t line = TopLine + WinRow - 1;
    if (line < 1 || line > Buffer->Lines) return;
    const TAnsiLine& l = Line(line);
    const uint16_t y = static_cast<uint16_t>(WinY1 + WinRow - 1);
    if (Drawing) {
        const int len = Len(line, WinWidth);
        io.ANSIGOTOXY(WinX1, y);
        io.ANSICOLOR(7);
        io.ANSICLREOL();
        for (int i = 1; i <= len; ++i) {
            const TAnsiCell& c = l[static_cast<std::size_t>(i - 1)];
            io.ANSICOLOR(c.Ch ? c.Attr : WinAttr);
            io.BUFADDCHAR(c.Ch ? c.Ch : ' ');
        }
        return;
    }
    // Must come before shown is used, as that reads the flags this call fills.
    const int len = SPELLFLAGS(line);
    auto shown = [&](int I, uint8_t& Ch, uint8_t& Attr) {
        const TAnsiCell& c = l[static_cast<std::size_t>(I - 1)];
        Ch = c.Ch ? c.Ch : ' ';
        Attr = c.Ch ? c.Attr : WinAttr;
        if (SpellFlags[static_cast<std::size_t>(I - 1)] == '1') Attr = SpellAttr;
    };
    // Start where the screen copy first differs: typing at the end of a
    // line sends only the new character.
    int from = std::max(len, 1);
    for (int i = 1; i <= len; ++i) {
        uint8_t ch = 0, at = 0;
        shown(i, ch, at);
        const TScreenCell* s = CONSOLE ? CONSOLE->Cell(WinX1 + i - 1, y) : nullptr;
        // Without a screen copy the first cell already differs and the whole line is sent. When
        // nothing differs, from stays at the last character, which is then sent once more.
        if (!s || s->Ch != ch || s->Attr != at) {
            from = i;
            break;
        }
    }
    if (len > 0) {
        io.ANSIGOTOXY(static_cast<uint16_t>(WinX1 + from - 1), y);
        for (int i = from; i <= len; ++i) {
            uint8_t ch = 0, at = 0;
            shown(i, ch, at);
            io.ANSICOLOR(at);
            io.BUFADDCHAR(ch);
        }
    }
    if (WinWidth > len) {
        bool clean = CONSOLE != nullptr;
        for (int i = len + 1; clean && i <= WinWidth; ++i) {
            const TScreenCell* s = CONSOLE->Cell(WinX1 + i - 1, y);
            // The tail is clean when its cells were never written or are spaces in the window's
            // colour. A space in another colour is cleared too, since its background could show.
            clean = s && (s->Ch == 0 || (s->Ch == ' ' && s->Attr == WinAttr));
        }
        if (!clean) {
            io.ANSIGOTOXY(static_cast<uint16_t>(WinX1 + len), y);
            io.ANSICOLOR(WinAttr);
            if (ClearEOL) io.ANSICLREOL();
            else io.OUTRAW(std::string(static_cast<std::size_t>(WinWidth - len), ' '));
        }
    }
}

void TEditorANSI::PlaceCursor() {
    TBBSIO& io = IO();
    while (TopLine + Row - 1 > LastLine && Row > 1) --Row;
    if (CurLine > LastLine) CurLine = LastLine;
    // Follows the correction of CurLine, because the column limit depends on this line's length:
    // 10 characters allow columns 1 to 11, one behind the text for typing on.
    LineLen = static_cast<uint8_t>(Len(CurLine, WinWidth));
    Column = static_cast<uint8_t>(std::clamp<int>(Column, 1, std::min(LineLen + 1, LineWidth + 1)));
    if (Row < 1) Row = 1;
    if (Drawing) {
        io.ANSICOLOR(7);
        io.ANSIGOTOXY(4, 1);
        io.OUTRAW(STRPADR(STRI2S(Column), 3, ' '));
        io.ANSIGOTOXY(10, 1);
        io.OUTRAW(STRPADR(STRI2S(CurLine), 4, ' '));
    }
    io.ANSIGOTOXY(static_cast<uint16_t>(WinX1 + Column - 1), static_cast<uint16_t>(WinY1 + Row - 1));
    io.ANSICOLOR(CurAttr);
    io.BUFFLUSH();
}

// ===========================================================================
// Cursor movement

void TEditorANSI::ScrollUp() {
    // Moves up by about half a window, so that further steps up need no redraw: with 20 rows,
    // TopLine 30 and CurLine 29 become TopLine 21 and Row 9.
    TopLine = std::max<int32_t>(1, TopLine - WinHeight / 2 + 1);
    Row = static_cast<int16_t>(CurLine - TopLine + 1);
    DrawRows(1, WinHeight, false);
}

void TEditorANSI::ScrollDown(bool Redraw) {
    TopLine = TopLine + WinHeight / 2 + 1;
    while (TopLine >= MaxLines && TopLine > 2) TopLine -= 2;
    TopLine = std::min<int32_t>(std::max<int32_t>(TopLine, 1), CurLine);
    Row = static_cast<int16_t>(CurLine - TopLine + 1);
    if (Redraw) DrawRows(1, WinHeight, false);
}

bool TEditorANSI::LineUp(bool ToEnd) {
    if (CurLine <= 1) return false;
    --CurLine;
    --Row;
    const int len = Len(CurLine, WinWidth);
    // A cursor beyond the shorter line goes just behind its text. The result is true when the move
    // scrolled the window and drew it again; LineDown answers the same way.
    if (ToEnd || len < Column) Column = static_cast<uint8_t>(len + 1);
    if (Row < 1) {
        ScrollUp();
        return true;
    }
    return false;
}

bool TEditorANSI::LineDown(bool ToStart) {
    if (CurLine >= LastLine) return false;
    ++CurLine;
    ++Row;
    if (ToStart) Column = 1;
    const int len = Len(CurLine, WinWidth);
    if (len < Column) Column = static_cast<uint8_t>(len + 1);
    if (Row > WinHeight) {
        ScrollDown(true);
        return true;
    }
    return false;
}

void TEditorANSI::PageUp() {
    if (CurLine <= 1) return;
    // The first page is already on the screen, so the cursor moves without a redraw.
    if (TopLine == 1) {
        CurLine = 1;
        Row = 1;
        Column = 1;
        return;
    }
    CurLine -= WinHeight;
    if (CurLine >= 1) {
        // Near the top the window moves less than the cursor, so Row changes: with 20 rows,
        // TopLine 5 and CurLine 24 become 1 and 4.
        TopLine = std::max<int32_t>(1, TopLine - WinHeight);
    } else {
        CurLine = 1;
        TopLine = 1;
    }
    Row = static_cast<int16_t>(CurLine - TopLine + 1);
    DrawRows(1, WinHeight, false);
}

void TEditorANSI::PageDown() {
    if (CurLine >= LastLine) return;
    // The last line is already in the window, so the cursor goes there and nothing is drawn.
    if (LastLine > TopLine && TopLine + WinHeight - 1 >= LastLine) {
        CurLine = LastLine;
        Row = static_cast<int16_t>(LastLine - TopLine + 1);
        Column = 1;
        return;
    }
    CurLine = std::min<int32_t>(CurLine + WinHeight, LastLine);
    TopLine += WinHeight;
    while (TopLine > 1 && TopLine >= LastLine - WinHeight / 2) --TopLine;
    // The loop above backs up so that more than half a window of text stays in view: with 20 rows
    // and 50 lines, paging from TopLine and CurLine 25 gives CurLine 45, TopLine 39 and Row 7. The
    // limit here keeps Row at 1 or more.
    TopLine = std::min<int32_t>(std::max<int32_t>(TopLine, 1), CurLine);
    Row = static_cast<int16_t>(CurLine - TopLine + 1);
    DrawRows(1, WinHeight, false);
}

void TEditorANSI::ScrollIfBelow() {
    // Just TopLine and Row change here; the screen shows the old rows until DrawRows is called.
    if (Row > WinHeight) ScrollDown(false);
}
