#include "ui/BBS_Edit_Ansi.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/Lib_IniFile.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_HunSpell.h"
#include "foundation/m_Input.h"
#include "foundation/m_Output.h"
#include "foundation/m_StringList.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_Links.h"
#include "session/BBS_User.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Edit_Tagline.h"

namespace {

constexpr int Far = 1000000;  // a redraw end that means the window's bottom
constexpr int WorkCells = 255;

using Work = std::array<TAnsiCell, WorkCells>;

int WorkLen(const Work& W, int Limit) {
    for (int i = std::min(Limit, WorkCells); i >= 1; --i)
        if (W[static_cast<std::size_t>(i - 1)].Ch != 0) return i;
    return 0;
}

// The last space at or before Max, 0 when the text is shorter than Max.
template <class Cells>
int WrapPos(const Cells& C, int Length, int Max) {
    if (Length < Max) return 0;
    for (int p = std::min<int>(Max, static_cast<int>(C.size())); p >= 1; --p)
        if (C[static_cast<std::size_t>(p - 1)].Ch == ' ') return p;
    return 0;
}

template <class Cells>
void TrimLeft(Cells& C, int Limit) {
    Limit = std::min<int>(Limit, static_cast<int>(C.size()));
    for (int n = 0; n < Limit && C[0].Ch == ' '; ++n) {
        std::memmove(&C[0], &C[1], sizeof(TAnsiCell) * static_cast<std::size_t>(Limit - 1));
        C[static_cast<std::size_t>(Limit - 1)] = TAnsiCell{0, 0};
    }
}

void TrimRight(TAnsiLine& C, int Limit) {
    for (int i = std::min(Limit, AnsiBufferCols); i >= 1; --i) {
        TAnsiCell& c = C[static_cast<std::size_t>(i - 1)];
        if (c.Ch != 0 && c.Ch != ' ') break;
        c = TAnsiCell{0, 0};
    }
}

// The 32 symbols of the symbol colour class.
bool IsSymbol(uint8_t Ch) {
    static const char set[] = ".,!@#$%^&*()_+-=~`'\"?;:<>\\/[]{}|";
    return Ch != 0 && std::strchr(set, Ch) != nullptr;
}

TBBSIO& IO() { return *SESSION->IO; }

std::string Tpl(int N) { return SESSION->Template.Texts[static_cast<std::size_t>(N)]; }

// Punctuation stripped from both ends of a word before it is checked.
bool IsPunct(uint8_t Ch) {
    return (Ch >= 33 && Ch <= 47) || (Ch >= 58 && Ch <= 64) || (Ch >= 91 && Ch <= 96) ||
           (Ch >= 123 && Ch <= 126);
}

// Only plain letters and apostrophes are checked: a word with a digit or an
// accented letter is never marked.
bool Checkable(const std::string& W) {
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
    while (f && std::getline(f, s)) {
        if (!s.empty() && s.back() == '\r') s.pop_back();
        s = STRSTRIPB(s, ' ');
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
    const std::size_t cut = n.find_last_of("/\\");
    if (cut != std::string::npos) n.erase(0, cut + 1);
    n = STRSTRIPB(n, ' ');
    while (!n.empty() && n[0] == '-') n.erase(0, 1);
    if (n == "." || n == "..") return "";
    return n;
}

bool ReadQuoteFile(std::vector<std::string>& Lines, std::size_t Max, std::size_t Width) {
    if (!SESSION) return false;
    std::ifstream f(SESSION->TempPath + "msgtmp", std::ios::binary);
    if (!f) return false;
    std::string s;
    while (Lines.size() < Max && std::getline(f, s)) {
        if (!s.empty() && s.back() == '\r') s.pop_back();
        Lines.push_back(s.substr(0, Width));
    }
    return true;
}

bool AskQuoteRange(const std::vector<std::string>& Lines, int& First, int& Last) {
    TBBSIO& io = IO();
    const std::string keep1 = io.PromptInfo[1], keep2 = io.PromptInfo[2];
    io.OUTFULLLN(SESSION->GETPROMPT(452));
    io.AllowPause = 1;
    io.PausePtr = 1;
    // The line's text is cut where it would reach the last column: a full
    // row followed by a line end leaves an empty row on the caller's screen,
    // and a longer one wraps under the numbers.
    const std::string item = SESSION->GETPROMPT(341);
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
        if (io.AllowPause && io.PausePtr >= io.ScreenRows) {
            const char k = io.MOREPROMPT();
            if (k == 'C') io.AllowPause = 0;
            if (k == 'N') break;
        }
    }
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
    if (!Owner) return;
    SpellSetUp();
    auto ini = Owner->READTEMPLATE(TemplateName, false);
    if (!ini) return;
    auto byte = [&](const char* Key, int Default) {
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

TEditorANSI::~TEditorANSI() = default;

// ===========================================================================
// Spell checking

void TEditorANSI::SpellSetUp() {
    Speller = std::make_unique<THunSpell>();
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
            if (d.find('/') == std::string::npos) d = data + d;
            Speller->AddDic(Speller->DicHandle, d.c_str());
        }
    }
    // Only words of plain letters are ever checked; hunspell takes them as they are.
    for (const std::string& w : ListLines(data + "wordlist.txt")) Speller->Add(Speller->DicHandle, w.c_str());
    SpellReady = true;
}

int TEditorANSI::SPELLFLAGS(int32_t N) {
    SpellFlags.assign(160, '0');
    SpellFlagsLine = N;
    const int len = std::min(Len(N, WinWidth), 160);
    if (len == 0 || !SpellReady || Drawing || FileMode) return len;
    const TAnsiLine& l = Line(N);
    std::string text(static_cast<std::size_t>(len), ' ');
    for (int i = 0; i < len; ++i) {
        const uint8_t ch = l[static_cast<std::size_t>(i)].Ch;
        text[static_cast<std::size_t>(i)] = static_cast<char>(ch ? ch : ' ');
    }
    const bool quoted = Owner->Msgs ? Owner->Msgs->ISQUOTEDTEXT(text) : text.substr(0, 4).find('>') != std::string::npos;
    if (quoted) return len;
    for (int i = 0; i < len;) {
        if (text[static_cast<std::size_t>(i)] == ' ') {
            ++i;
            continue;
        }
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
    const int left = std::max(1, (w - 1 - (static_cast<int>(shown.size()) + 22)) / 2);
    const int right = std::min(w - 1, w - 1 - left + 2);
    list.OPEN(static_cast<uint8_t>(left), 8, static_cast<uint8_t>(right), 20);
    list.CLOSE();
    if (Owner->ShutDown || list.ExitCode != '\r' || list.Current < 1 || list.Current > list.Count) return;
    const std::string choice = list.Items[static_cast<std::size_t>(list.Current - 1)].Text;
    for (int i = first; i <= last; ++i) DeleteCell(CurLine, first);
    Column = static_cast<uint8_t>(first);
    const bool keep = InsertMode;
    InsertMode = true;
    for (const char c : choice) {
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
        if (Line(CurLine)[static_cast<std::size_t>(p - 1)].Ch == ' ') --p;
    }
    int first = 0, last = 0;
    if (!SpellWord(p, first, last)) {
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
    if (CurLine == LastSuggestLine && word == LastSuggestWord) return;
    LastSuggestWord = word;
    LastSuggestLine = CurLine;
    TKDLStringList found;
    Speller->SUGGEST(word, &found);
    std::string text = found.STRINGS(0);
    for (int32_t i = 1; i < found.Count; ++i) {
        const std::string next = found.STRINGS(i);
        if (static_cast<int>(text.size() + next.size()) + 3 > io.ScreenCols - 5) break;
        text += "   " + next;
    }
    io.ANSIGOTOXY(1, pos.Y);
    io.ANSICOLOR(pos.Attr);
    io.ANSICLREOL();
    if (!text.empty()) {
        io.ANSIMOVEX(static_cast<uint16_t>(std::max(1, (io.ScreenCols - static_cast<int>(text.size()) + 2) / 2)));
        io.OUTRAW(text);
        if (!Tpl(16).empty()) io.OUTFULL(Tpl(16));
    }
    PlaceCursor();
}

// ===========================================================================
// Buffer lines

int TEditorANSI::Len(int32_t N, int Limit) const {
    if (N < 1 || N > Buffer->Lines) return 0;
    const TAnsiLine& l = Buffer->Data[static_cast<std::size_t>(N - 1)];
    for (int i = std::min(Limit, AnsiBufferCols); i >= 1; --i)
        if (l[static_cast<std::size_t>(i - 1)].Ch != 0) return i;
    return 0;
}

bool TEditorANSI::Blank(int32_t N, int Width) const { return Len(N, Width) == 0; }

void TEditorANSI::DeleteLine(int32_t N) {
    if (N < 1 || N > MaxLines) return;
    for (int32_t i = N; i < MaxLines; ++i) {
        Line(i) = Line(i + 1);
        Wrap(i) = Wrap(i + 1);
    }
    Line(MaxLines).fill(TAnsiCell{0, 0});
    Wrap(MaxLines) = 0;
    Modified = true;
    if (LastLine >= 2) --LastLine;
}

void TEditorANSI::InsertLine(int32_t N) {
    if (N < 1 || N > MaxLines) return;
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
    LastLine = MaxLines;
    while (LastLine > 1 && Blank(LastLine, LineWidth)) --LastLine;
}

void TEditorANSI::DeleteCell(int32_t N, int Col) {
    TAnsiLine& l = Line(N);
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
        if (WinX2 == io.ScreenCols && WinX2 > WinX1) --WinX2;
        io.PromptInfo[2] = STRSTRIPPIPE(Title);
        io.OUTFILE(TemplateName, false, 0, false, false, true);
        InsertIndicator();
        io.OUTFULL(Tpl(1));
        io.OUTFULL(Tpl(2));
        const uint8_t tag = Owner->User ? Owner->User->ThisUser.UseTagLines : 255;
        if (tag <= 3) io.OUTFULL(Tpl(20 + tag));
    }
    WinHeight = static_cast<uint8_t>(WinY2 - WinY1 + 1);
    WinWidth = static_cast<uint8_t>(std::min(160, WinX2 - WinX1 + 1));
    ClearEOL = WinWidth >= LineWidth;
    if (Full) {
        Column = 1;
        Row = 1;
        CurAttr = TextAttr;
        FindLastLine();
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
                const int shown = static_cast<int>(STRSTRIPPIPE(io.STRMCI(Tpl(5))).size());
                if (shown < WinWidth) io.OUTRAW(std::string(static_cast<std::size_t>(WinWidth - shown), ' '));
            }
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
    if (TopLine == 1) {
        CurLine = 1;
        Row = 1;
        Column = 1;
        return;
    }
    CurLine -= WinHeight;
    if (CurLine >= 1) {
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
    if (LastLine > TopLine && TopLine + WinHeight - 1 >= LastLine) {
        CurLine = LastLine;
        Row = static_cast<int16_t>(LastLine - TopLine + 1);
        Column = 1;
        return;
    }
    CurLine = std::min<int32_t>(CurLine + WinHeight, LastLine);
    TopLine += WinHeight;
    while (TopLine > 1 && TopLine >= LastLine - WinHeight / 2) --TopLine;
    TopLine = std::min<int32_t>(std::max<int32_t>(TopLine, 1), CurLine);
    Row = static_cast<int16_t>(CurLine - TopLine + 1);
    DrawRows(1, WinHeight, false);
}

void TEditorANSI::ScrollIfBelow() {
    if (Row > WinHeight) ScrollDown(false);
}

// ===========================================================================
// Word wrap, join, reformat

bool TEditorANSI::WORDWRAP() {
    const int32_t start = CurLine;
    const int16_t startRow = Row;
    // What the wrap may change, to put back when it finds no room.
    const std::vector<TAnsiLine> keptLines(Buffer->Data.begin() + (start - 1), Buffer->Data.begin() + MaxLines);
    const std::vector<uint8_t> keptWraps(Buffer->LineWrap.begin() + (start - 1), Buffer->LineWrap.begin() + MaxLines);
    const int32_t keptLast = LastLine, keptCur = CurLine;
    const int16_t keptRow = Row;
    const uint8_t keptCol = Column;
    const bool keptModified = Modified;
    auto refuse = [&]() {
        std::copy(keptLines.begin(), keptLines.end(), Buffer->Data.begin() + (start - 1));
        std::copy(keptWraps.begin(), keptWraps.end(), Buffer->LineWrap.begin() + (start - 1));
        LastLine = keptLast;
        CurLine = keptCur;
        Row = keptRow;
        Column = keptCol;
        Modified = keptModified;
        return false;
    };

    bool first = true;
    Work carry{};
    int32_t L = start;
    int32_t endLine = start;
    bool paragraphEnd = false;
    for (; L <= MaxLines; ++L) {
        if (LastLine < L) LastLine = L;
        Work w{};
        std::copy(Line(L).begin(), Line(L).end(), w.begin());
        const int carryLen = WorkLen(carry, WorkCells);
        if (carryLen > 0) {
            if (Blank(L, WinWidth)) {
                paragraphEnd = true;
                break;
            }
            Work joined{};
            std::copy(carry.begin(), carry.begin() + carryLen, joined.begin());
            joined[static_cast<std::size_t>(carryLen)] = TAnsiCell{' ', carry[static_cast<std::size_t>(carryLen - 1)].Attr};
            const int room = WorkCells - carryLen - 1;
            std::copy(w.begin(), w.begin() + std::min(room, AnsiBufferCols), joined.begin() + carryLen + 1);
            w = joined;
        }
        carry.fill(TAnsiCell{0, 0});
        const int wlen = WorkLen(w, WorkCells);
        int p = WrapPos(w, wlen, WinWidth - 1);
        if (p == 0 && wlen > WinWidth) {
            // No space before the wrap column, yet the text is wider than
            // the line: storing it would cut its end off. Break at a space
            // that still leaves a full line, else at the window's width.
            p = WrapPos(w, wlen, WinWidth + 1);
            if (p == 0) p = WinWidth + 1;
        }
        if (p > 0) {
            Wrap(L) = 1;
            std::copy(w.begin() + (p - 1), w.end(), carry.begin());
            std::fill(w.begin() + (p - 1), w.end(), TAnsiCell{0, 0});
            TrimLeft(carry, WorkCells);
            if (first) {
                if (Column > p) {
                    Column = static_cast<uint8_t>(Column - p);
                    ++Row;
                    ++CurLine;
                }
                first = false;
            }
        }
        Line(L).fill(TAnsiCell{0, 0});
        std::copy(w.begin(), w.begin() + WinWidth, Line(L).begin());
        if (p == 0) {
            endLine = L;
            break;
        }
    }
    if (L > MaxLines) {
        // Words carried past the last line the buffer may use.
        if (WorkLen(carry, WorkCells) > 0) return refuse();
        endLine = MaxLines;
    } else if (paragraphEnd) {
        if (L < LastLine) {
            // The blank line moves down; the line numbered max lines must
            // be free for it.
            if (!Blank(MaxLines, LineWidth)) return refuse();
            InsertLine(L);
            endLine = MaxLines;
        } else {
            endLine = L;
        }
        Line(L).fill(TAnsiCell{0, 0});
        std::copy(carry.begin(), carry.begin() + AnsiBufferCols, Line(L).begin());
        Wrap(L) = 0;
    }
    Modified = true;
    const int endRow = std::min<int>(startRow + (endLine - start) + 1, WinHeight);
    if (Row > WinHeight) ScrollDown(true);
    else DrawRows(startRow, endRow, true);
    return true;
}

void TEditorANSI::JOIN(bool Force, bool NoRedraw) {
    if (Drawing) return;
    int32_t L = CurLine;
    int end = CurLine;
    for (;;) {
        if (Wrap(L) == 0 && !Force) break;
        if (L >= LastLine) break;
        if (Blank(L + 1, WinWidth)) break;
        Force = false;
        if (PullUp(L, end, false) == Pull::Whole) {
            // The swallowed line's end is now this line's end.
            Wrap(L) = Wrap(L + 1);
            DeleteLine(L + 1);
            continue;
        }
        ++L;
    }
    if (end != Far) end = end - CurLine + Row;
    if (end > WinHeight) end = WinHeight;
    if (!NoRedraw) DrawRows(Row, end, false);
}

void TEditorANSI::REFORMAT() {
    int32_t L = CurLine;
    int end = CurLine;
    for (;;) {
        if (L >= LastLine) break;
        if (Blank(L + 1, WinWidth)) break;
        const Pull r = PullUp(L, end, true);
        if (r == Pull::Empty) break;
        if (r == Pull::Whole) {
            DeleteLine(L + 1);
            continue;
        }
        // Refilling runs on to the blank line whatever the flags said.
        Wrap(L) = 1;
        ++L;
    }
    Modified = true;
    if (end != Far) end = end - CurLine + Row;
    if (end > WinHeight) end = WinHeight;
    DrawRows(Row, end, false);
}

TEditorANSI::Pull TEditorANSI::PullUp(int32_t L, int& End, bool StopOnEmpty) {
    TrimRight(Line(L), WinWidth);
    TrimLeft(Line(L + 1), WinWidth);
    const int a = Len(L, WinWidth), b = Len(L + 1, WinWidth);
    if (b == 0 && StopOnEmpty) return Pull::Empty;
    TAnsiLine& next = Line(L + 1);
    TAnsiLine& here = Line(L);
    // The space between keeps the attribute its cell held.
    if (a + b < WinWidth) {
        std::copy(next.begin(), next.begin() + b, here.begin() + (a + 1));
        here[static_cast<std::size_t>(a)].Ch = ' ';
        End = Far;
        return Pull::Whole;
    }
    const int p = WrapPos(next, b, WinWidth - a);
    if (p == 0) return Pull::None;
    Wrap(L) = 1;
    std::copy(next.begin(), next.begin() + (p - 1), here.begin() + (a + 1));
    here[static_cast<std::size_t>(a)].Ch = ' ';
    TAnsiLine rest{};
    std::copy(next.begin() + (p - 1), next.begin() + b, rest.begin());
    next = rest;
    TrimLeft(next, WinWidth);
    if (L + 1 > End && End != Far) End = L + 1;
    return Pull::Part;
}

// ===========================================================================
// Editing

void TEditorANSI::TYPECHAR(uint8_t Ch, bool Redraw) {
    Modified = true;
    uint8_t attr = CurAttr;
    if (!Drawing) {
        if (NumAttr != 0 && Ch >= '0' && Ch <= '9') attr = NumAttr;
        else if (SymAttr != 0 && IsSymbol(Ch)) attr = SymAttr;
        else if (CapsAttr != 0 && !(Ch >= 'a' && Ch <= 'z')) attr = CapsAttr;
        else attr = TextAttr;
    }
    TAnsiLine& l = Line(CurLine);
    const int len = Len(CurLine, WinWidth);
    const std::size_t col = static_cast<std::size_t>(Column - 1);
    if (col >= l.size()) return;
    if (InsertMode) {
        const TAnsiLine before = l;
        const int last = std::min(len, AnsiBufferCols - 1);
        for (int i = last; i >= Column; --i) l[static_cast<std::size_t>(i)] = l[static_cast<std::size_t>(i - 1)];
        l[col] = TAnsiCell{Ch, attr};
        if (len >= WinWidth - 1) {
            ++Column;
            if (Drawing) {
                DrawLine(Row);
            } else if (!WORDWRAP()) {
                // No room left for the wrapped words: the character is refused.
                --Column;
                Line(CurLine) = before;
                DrawLine(Row);
            }
            return;
        }
    } else {
        if (Column > WinWidth) return;
        l[col] = TAnsiCell{Ch, attr};
    }
    if (Redraw) DrawLine(Row);
    ++Column;
}

void TEditorANSI::TAB() {
    if (Len(CurLine, WinWidth) >= WinWidth) return;
    if (Column < WinWidth && Column % 5 == 0) TYPECHAR(' ', true);
    while (Column < WinWidth && Column % 5 != 0) {
        LineLen = static_cast<uint8_t>(Len(CurLine, WinWidth));
        TYPECHAR(' ', true);
    }
}

void TEditorANSI::ENTER() {
    if (LastLine >= MaxLines) return;
    const int prevRow = Row;
    bool scrolled = false;
    const int len = Len(CurLine, WinWidth);
    if (InsertMode && Blank(MaxLines, LineWidth)) {
        if (Column == 1 && CurLine >= 2) Wrap(CurLine - 1) = 0;
        if (Column > len) {
            Wrap(CurLine) = 0;
            InsertLine(CurLine + 1);
        } else {
            InsertLine(CurLine + 1);
            Wrap(CurLine) = 0;
            Wrap(CurLine + 1) = 0;
            TAnsiLine& here = Line(CurLine);
            TAnsiLine& next = Line(CurLine + 1);
            const int last = std::min<int>(LineWidth, AnsiBufferCols);
            for (int i = Column; i <= last; ++i) {
                next[static_cast<std::size_t>(i - Column)] = here[static_cast<std::size_t>(i - 1)];
                here[static_cast<std::size_t>(i - 1)] = TAnsiCell{0, 0};
            }
        }
        scrolled = LineDown(true);
    } else {
        if (CurLine == LastLine) InsertLine(CurLine + 1);
        scrolled = LineDown(true);
    }
    if (!scrolled) DrawRows(prevRow, WinHeight, true);
}

void TEditorANSI::BACKSPACE() {
    Modified = true;
    if (Column >= 2) {
        --Column;
        DeleteCell(CurLine, Column);
        if (Drawing) DrawLine(Row);
        else JOIN(false, false);
        return;
    }
    if (CurLine == 1) return;
    const int len = Len(CurLine, WinWidth);
    const int prev = Len(CurLine - 1, WinWidth);
    if (len == 0) {
        Wrap(CurLine - 1) = 0;
        DeleteLine(CurLine);
        if (!LineUp(true)) DrawRows(Row, WinHeight, false);
        return;
    }
    if (prev + len <= WinWidth) {
        Column = static_cast<uint8_t>(prev + 1);
        TAnsiLine& up = Line(CurLine - 1);
        const TAnsiLine& here = Line(CurLine);
        std::copy(here.begin(), here.begin() + len, up.begin() + prev);
        // The joined line ends where the appended one ended.
        Wrap(CurLine - 1) = Wrap(CurLine);
        DeleteLine(CurLine);
        if (!LineUp(false)) DrawRows(Row, WinHeight, false);
        return;
    }
    Column = static_cast<uint8_t>(prev + 1);
    LineUp(false);
    JOIN(true, false);
}

void TEditorANSI::DELETECHAR() {
    Modified = true;
    const int len = Len(CurLine, WinWidth);
    if (Column <= len) {
        DeleteCell(CurLine, Column);
        if (!Drawing && CurLine < LastLine) JOIN(false, false);
        else DrawLine(Row);
        return;
    }
    if (CurLine >= LastLine) {
        if (CurLine >= 2) Wrap(CurLine - 1) = 0;
        return;
    }
    if (len == 0 && LastLine >= 2) {
        if (CurLine >= 2) Wrap(CurLine - 1) = 0;
        DeleteLine(CurLine);
        DrawRows(Row, WinHeight, false);
        return;
    }
    if (Blank(CurLine + 1, WinWidth)) {
        if (CurLine >= 2) Wrap(CurLine - 1) = 0;
        DeleteLine(CurLine + 1);
        DrawRows(Row, WinHeight, false);
        return;
    }
    JOIN(true, false);
}

void TEditorANSI::CUTLINE() {
    if (Pasted) {
        CutCount = 0;
        Pasted = false;
    }
    if (CutCount >= Cut.size()) return;
    Cut[CutCount++] = Line(CurLine);
    DeleteLine(CurLine);
    DrawRows(Row, WinHeight, false);
}

void TEditorANSI::PASTE() {
    if (CutCount == 0) return;
    Pasted = true;
    for (int slot = CutCount; slot >= 1; --slot) {
        if (LastLine >= MaxLines) continue;
        InsertLine(CurLine);
        Line(CurLine) = Cut[static_cast<std::size_t>(slot - 1)];
    }
    DrawRows(Row, WinHeight, false);
}

void TEditorANSI::DELETELINE() {
    if (!(CurLine < LastLine || (CurLine == LastLine && !Blank(CurLine, LineWidth)))) return;
    if (CurLine >= 2) Wrap(CurLine - 1) = 0;
    DeleteLine(CurLine);
    if (CurLine > LastLine) InsertLine(CurLine);
    DrawRows(Row, WinHeight, false);
}

// ===========================================================================
// Quoting

void TEditorANSI::PutQuoteLine(const std::string& Text) {
    TAnsiLine& l = Line(CurLine);
    l.fill(TAnsiCell{0, 0});
    const std::size_t n = std::min<std::size_t>(Text.size(), AnsiBufferCols);
    for (std::size_t i = 0; i < n; ++i) l[i] = TAnsiCell{static_cast<uint8_t>(Text[i]), CurAttr};
    Buffer->SETLINECOLOR(QuoteAttr, CurLine);
    Modified = true;
}

void TEditorANSI::QUOTE() {
    TBBSIO& io = IO();
    std::vector<std::string> lines;
    if (!editor::ReadQuoteFile(lines, 1000, 80)) {
        Owner->LOG(3, "Editor quote data result: 2");
        io.OUTTEMPLATELN(Tpl(6));
        return;
    }
    io.OUTFULL("|CL");
    int first = 0, last = 0;
    if (editor::AskQuoteRange(lines, first, last)) {
        for (int n = first; n <= last; ++n) {
            if (LastLine >= MaxLines) break;
            if (!Blank(CurLine, LineWidth)) {
                ++CurLine;
                ++Row;
                InsertLine(CurLine);
            }
            PutQuoteLine(lines[static_cast<std::size_t>(n - 1)]);
            ScrollIfBelow();
        }
    }
    if (CurLine < MaxLines && LastLine < MaxLines) {
        ++CurLine;
        ++Row;
        InsertLine(CurLine);
        ScrollIfBelow();
    }
}

void TEditorANSI::QUOTEWINDOW() {
    TBBSIO& io = IO();
    std::vector<std::string> lines;
    if (!editor::ReadQuoteFile(lines, 2000, 79)) {
        io.OUTTEMPLATELN(Tpl(6));
        return;
    }
    const int count = static_cast<int>(lines.size());
    const auto& c = Owner->Template.Coords;
    const int listY = std::max<int>(c[4].Y, 1);
    const int height = std::max(1, static_cast<int>(c[5].Y) - listY + 1);
    const int previewSize = std::clamp(static_cast<int>(c[3].Y) - WinY1 + 1, 0, 15);
    const uint8_t listAttr = c[4].Attr, barAttr = c[5].Attr;

    std::vector<std::string> preview;
    auto addPreview = [&](const std::string& T) {
        if (previewSize == 0) return;
        if (static_cast<int>(preview.size()) >= previewSize) preview.erase(preview.begin());
        preview.push_back(T.substr(0, 79));
    };
    auto drawPreview = [&]() {
        for (int r = 0; r <= previewSize; ++r) {
            io.ANSIGOTOXY(WinX1, static_cast<uint16_t>(WinY1 + r));
            io.ANSICOLOR(QuoteAttr);
            if (r < static_cast<int>(preview.size())) io.OUTRAW(preview[static_cast<std::size_t>(r)]);
            io.ANSICLREOL();
        }
    };
    auto drawBar = [&](bool On) {
        const int n = QuoteTop + QuoteBar;
        io.ANSIGOTOXY(1, static_cast<uint16_t>(listY + QuoteBar));
        io.ANSICOLOR(On ? barAttr : listAttr);
        io.OUTRAW(STRPADR(n >= 1 && n <= count ? lines[static_cast<std::size_t>(n - 1)] : "", 79, ' '));
    };
    auto drawList = [&]() {
        io.ANSIGOTOXY(1, static_cast<uint16_t>(listY));
        io.ANSICOLOR(listAttr);
        for (int n = QuoteTop; n <= QuoteTop + height - 1; ++n) {
            io.ANSIGOTOXY(1, static_cast<uint16_t>(listY + n - QuoteTop));
            const bool exists = n >= 1 && n <= count;
            if (exists) io.OUTRAW(lines[static_cast<std::size_t>(n - 1)]);
            io.ANSICLREOL();
        }
        drawBar(true);
    };
    // Top and bar come from an earlier opening; keep them on the list.
    if (QuoteTop < 1 || QuoteTop > std::max(count, 1)) QuoteTop = 1;
    if (QuoteBar < 0 || QuoteBar >= height || QuoteTop + QuoteBar > std::max(count, 1)) QuoteBar = 0;

    io.OUTFILE(TemplateName + "_quote", false, 0, false, false, true);
    for (int32_t n = std::max<int32_t>(1, CurLine - (previewSize / 2 + 1)); n <= CurLine - 1; ++n)
        addPreview(Buffer->GETLINETEXT(n));
    drawPreview();
    drawList();

    bool atEnd = false, quoted = false;
    auto down = [&]() {
        if (count <= QuoteTop + QuoteBar) return;
        if (QuoteBar == height - 1) {
            ++QuoteTop;
            drawList();
        } else {
            drawBar(false);
            ++QuoteBar;
            drawBar(true);
        }
    };
    while (!Owner->ShutDown) {
        io.BUFFLUSH();
        bool ext = false;
        const uint8_t k = Key(ext);
        if (Owner->ShutDown) break;
        if (ext) {
            switch (k) {
            case keyHome:
                QuoteTop = 1;
                QuoteBar = 0;
                atEnd = false;
                drawList();
                break;
            case keyUp:
                if (QuoteBar > 0) {
                    drawBar(false);
                    --QuoteBar;
                    drawBar(true);
                } else if (QuoteTop > 1) {
                    --QuoteTop;
                    drawList();
                }
                atEnd = false;
                break;
            case keyPgUp:
            case keyLeft:
                if (QuoteTop > height) QuoteTop = static_cast<int16_t>(QuoteTop - height);
                else {
                    QuoteTop = 1;
                    QuoteBar = 0;
                }
                atEnd = false;
                drawList();
                break;
            case keyEnd:
            case keyPgDn:
            case keyRight:
                if (count <= height) {
                    QuoteBar = static_cast<int16_t>(std::max(0, count - QuoteTop));
                } else if (k != keyEnd && QuoteTop + height - 1 < count - height + 1) {
                    QuoteTop = static_cast<int16_t>(QuoteTop + height);
                } else {
                    QuoteTop = static_cast<int16_t>(count - height + 1);
                    QuoteBar = static_cast<int16_t>(height - 1);
                }
                drawList();
                break;
            case keyDown:
                down();
                break;
            default:
                break;
            }
            continue;
        }
        if (k == 27) break;
        if (k != 13) continue;
        if (count > 0 && LastLine < MaxLines && !atEnd) {
            const int n = QuoteTop + QuoteBar;
            if (n == count) atEnd = true;
            InsertLine(CurLine);
            PutQuoteLine(lines[static_cast<std::size_t>(n - 1)]);
            quoted = true;
            ++CurLine;
            ++Row;
            ScrollIfBelow();
            addPreview(lines[static_cast<std::size_t>(n - 1)]);
            drawPreview();
            down();
        }
    }
    io.OUTFULL("|16");
    if (quoted && CurLine < MaxLines && LastLine < MaxLines) {
        ++CurLine;
        ++Row;
        InsertLine(CurLine);
        ScrollIfBelow();
    }
}

// ===========================================================================
// Command menu and upload

void TEditorANSI::COMMANDMENU() {
    TBBSIO& io = IO();
    Saved = false;
    Done = false;
    const std::string menu = Tpl(7);
    const std::size_t gap = menu.find(' ');
    const std::string keys = "/" + STRUPPER(menu.substr(0, gap));
    const std::string prompt = gap == std::string::npos ? "" : menu.substr(gap + 1);
    while (!Done && !Owner->ShutDown) {
        io.OUTFULL(prompt);
        // No echo: the key and its line end would scroll the editor's
        // screen from the prompt's row.
        const uint8_t k = io.ONEKEY(keys, false);
        const std::size_t at = keys.find(static_cast<char>(k));
        if (Owner->ShutDown || at == std::string::npos) return;
        switch (at + 1) {
        case 1:
            TYPECHAR('/', true);
            return;
        case 2:
            io.OUTTEMPLATELN(Tpl(8));
            continue;
        case 3:
            if (Forced) io.OUTFULL(Tpl(9));
            else Done = io.GETYN(Tpl(10), false);
            return;
        case 4:
            return;
        case 5:
            Drawing = true;
            SavedInsert = InsertMode;
            InsertMode = false;
            return;
        case 6:
            io.OUTFILE("msg_editor_help", true, 0, false, false, true);
            return;
        case 7:
            if (Owner->User->ThisUser.UseQuoteWin) QUOTEWINDOW();
            else QUOTE();
            return;
        case 8:
            Saved = true;
            Done = true;
            return;
        case 9: {
            io.OUTFULL(Tpl(11));
            const std::string s = io.GETINPUT(60, 70, 11, Title);
            if (!s.empty()) Title = s;
            io.PromptInfo[2] = STRSTRIPPIPE(Title);
            return;
        }
        case 10:
            MESSAGEUPLOAD();
            return;
        case 11:
            if (Owner->Msgs && Owner->Msgs->Editing) {
                Done = io.GETYN(Tpl(18), false);
                Owner->Msgs->DraftRequest = Done ? 1 : 0;
            }
            return;
        case 12: {
            const std::string tag = Tpl(19);
            const std::size_t sp = tag.find(' ');
            const std::string letters = STRUPPER(tag.substr(0, sp)).substr(0, 4);
            io.OUTFULL(sp == std::string::npos ? "" : tag.substr(sp + 1));
            if (letters.empty()) return;
            const uint8_t t = io.ONEKEY(letters, true);
            const std::size_t pos = letters.find(static_cast<char>(t));
            if (pos != std::string::npos && !Owner->ShutDown)
                Owner->User->ThisUser.UseTagLines = static_cast<uint8_t>(pos);
            return;
        }
        default:
            return;
        }
    }
}

void TEditorANSI::MESSAGEUPLOAD() {
    TBBSIO& io = IO();
    TBBSCore& s = *Owner;
    if (!s.User->ACCESS(BBSCFG.MsgUploadACS.str())) {
        io.OUTTEMPLATELN(Tpl(12));
        return;
    }
    const std::string keep1 = io.PromptInfo[1].substr(0, 30), keep2 = io.PromptInfo[2].substr(0, 60);
    const std::string action = s.NodeInfo.Action.str();  // 40 at most already
    // The node's action goes back as soon as the transfer part ends, the
    // prompt values at the very end; both however the upload ends.
    auto restoreAction = [&]() {
        if (s.NodeInfo.Action.str() != action) SETNODEACTION(action, true);
    };
    auto restore = [&]() {
        restoreAction();
        io.PromptInfo[1] = keep1;
        io.PromptInfo[2] = keep2;
    };
    TFileBaseLink* files = s.FileBase;
    std::string file;
    bool present = false;
    if (s.LocalMode) {
        io.OUTFULL(Tpl(13));
        file = io.GETINPUT(70, 70, 11, "");
        if (file.empty()) return restore();
        present = FILEEXIST(file);
    } else {
        if (!files) return restore();
        const char p = files->SELECTPROTOCOL(true, false, ' ');
        if (p == 'Q' || s.ShutDown) return restore();
        if (files->CurrentProtocol.Batch) {
            if (!files->EXECUTEPROTOCOL(0, s.TempPath, false)) return restore();
            const std::string name = editor::PlainFileName(files->DSZGETFIRSTFILE());
            file = name.empty() ? "" : s.TempPath + name;
            present = !file.empty() && FILEEXIST(file);
        } else {
            io.OUTFULL(Tpl(13));
            const std::string name = editor::PlainFileName(io.GETINPUT(70, 70, 11, ""));
            if (name.empty()) return restore();
            file = s.TempPath + name;
            if (!files->EXECUTEPROTOCOL(1, file, false)) return restore();
            present = files->DSZSEARCH(name);
        }
    }
    restoreAction();
    if (present) {
        TAnsiBuffer loaded(&s, 80, 1000);
        loaded.LOADFILE(file, false);
        loaded.FINDLASTLINE();
        Buffer->FINDLASTLINE();
        FindLastLine();
        int32_t to = Blank(LastLine, LineWidth) ? LastLine : LastLine + 1;
        for (int32_t n = 1; n <= loaded.LastLine && to <= MaxLines; ++n, ++to) {
            Line(to) = loaded.Data[static_cast<std::size_t>(n - 1)];
            Wrap(to) = loaded.LineWrap[static_cast<std::size_t>(n - 1)];
        }
        Modified = true;
        FindLastLine();
        Buffer->LastLine = static_cast<uint16_t>(LastLine);
    }
    DIRCLEAN(s.TempPath, "msgtmp");
    restore();
}

// ===========================================================================
// Key loop

uint8_t TEditorANSI::Key(bool& Extended, bool Suggest) {
    TBBSIO& io = IO();
    io.BUFFLUSH();
    Owner->InputTimer = TIMERSECONDS();
    uint8_t key = 255;
    bool suggested = false;
    io.IsArrow = 0;
    while (key == 255 && !Owner->ShutDown) {
        const int32_t now = TIMERSECONDS();
        if (io.KeyStuffed && io.TAKESTUFFEDKEY(key)) break;
        // Time-outs and node messages once a second.
        if (io.POLLTICK() != io.LastPollSecond) {
            io.LastPollSecond = io.POLLTICK();
            if (io.GetKeyHook) io.GetKeyHook(io.GetKeyHookData, false);
            if (io.DOINPUTEVENTS(key, now)) break;
        }
        if (!KEYBOARD) break;
        key = io.INKEY(static_cast<int32_t>(std::min<uint32_t>(500, io.PollMs)));
        // Half a second without a key: the suggestion line, once per key.
        if (key == 255 && Suggest && !suggested && SuggestDelay) {
            suggested = true;
            AUTOSUGGEST();
        }
    }
    Extended = io.IsArrow != 0;
    return key;
}

void TEditorANSI::DoKey(uint8_t Ch, bool Extended) {
    if (Extended) {
        switch (Ch) {
        case keyHome: Column = 1; break;
        case keyUp: LineUp(false); break;
        case keyPgUp: PageUp(); break;
        case keyLeft:
            if (Column > 1) --Column;
            else LineUp(true);
            break;
        case keyRight:
            if (Column <= LineLen) ++Column;
            else LineDown(true);
            break;
        case keyEnd: Column = static_cast<uint8_t>(LineLen + 1); break;
        case keyDown: if (CurLine < LastLine) LineDown(false); break;
        case keyPgDn: PageDown(); break;
        case keyInsert:
            InsertMode = !InsertMode;
            InsertIndicator();
            break;
        case keyDelete: DELETECHAR(); break;
        default:
            if (Drawing && Ch >= keyF1 && Ch <= keyF10)
                TYPECHAR(GLYPHTYPESTR[static_cast<std::size_t>(GlyphSet - 1)][static_cast<std::size_t>(Ch - keyF1)], true);
            break;
        }
        return;
    }
    if (Drawing && GlyphKeys && Ch >= '0' && Ch <= '9') {
        TYPECHAR(GLYPHTYPESTR[static_cast<std::size_t>(GlyphSet - 1)][static_cast<std::size_t>(Ch == '0' ? 9 : Ch - '1')], true);
        return;
    }
    if (FileMode && Ch == 26) {
        TBBSIO& io = IO();
        io.OUTFILE("ansieditor", false, 0, false, false, true);
        io.BUFFLUSH();
        io.GETKEY();
        DrawTemplate(false);
        CurAttr = TextAttr;
        return;
    }
    if (Drawing && (Ch == 1 || Ch == 26 || Ch == 27)) {
        // Only the file editor's confirmed quit answers true.
        if (DRAWMENU()) Saved = Done = true;
        return;
    }
    switch (Ch) {
    case 2:
        if (Drawing) BLOCKOPS();
        else REFORMAT();
        break;
    case 6: Column = 1; break;
    case 7: Column = static_cast<uint8_t>(LineLen + 1); break;
    case 8: BACKSPACE(); break;
    case 9: TAB(); break;
    case 11: CUTLINE(); break;
    case 13: ENTER(); break;
    case 15:
        if (FileMode) {
            OPENFILE();
        } else {
            IO().OUTFILE("msg_editor_help", true, 0, false, false, true);
            DrawTemplate(false);
        }
        break;
    case 17:
        if (!Drawing) {
            if (Owner->User->ThisUser.UseQuoteWin) QUOTEWINDOW();
            else QUOTE();
            DrawTemplate(false);
        }
        break;
    case 20:
        if (!FileMode) {
            CurAttr = TextAttr;
            if (!Drawing) {
                SavedInsert = InsertMode;
                InsertMode = false;
            } else {
                InsertMode = SavedInsert;
            }
            Drawing = !Drawing;
            DrawTemplate(false);
            if (!Drawing) CurAttr = TextAttr;
        }
        break;
    case 19:
        if (FileMode) SAVEFILE();
        break;
    case 21: PASTE(); break;
    case 22:
        InsertMode = !InsertMode;
        InsertIndicator();
        break;
    case 23: SUGGESTWORD(); break;
    case 24:
        // Leaving by Ctrl-X is never a confirmed quit: the result stays false.
        if (FileMode) {
            if (Modified && !SHOWMSGBOX(1, "Exit without save?", false, -1)) SAVEFILE();
            Done = true;
        }
        break;
    case 25: DELETELINE(); break;
    case 26:
    case 27:
        if (FileMode) break;
        COMMANDMENU();
        if (!Saved && !Done) DrawTemplate(false);
        CurAttr = TextAttr;
        break;
    default:
        if (Ch < 32 || Ch == 255) break;
        if (!Drawing && LineLen >= WinWidth && InsertMode) {
            const TAnsiLine& l = Line(CurLine);
            bool space = false;
            for (int i = 0; i < WinWidth && !space; ++i) space = l[static_cast<std::size_t>(i)].Ch == ' ';
            if (!space) {
                ENTER();
                TYPECHAR(Ch, true);
                break;
            }
        }
        if (Column == 1 && Ch == '/' && !Drawing) {
            COMMANDMENU();
            if (!Saved && !Done) DrawTemplate(false);
        } else {
            TYPECHAR(Ch, true);
        }
        break;
    }
}

bool TEditorANSI::EDIT() {
    if (!Owner || !Owner->IO || Buffer->Lines < 1) return false;
    TBBSIO& io = *Owner->IO;
    // The caller's line limit may exceed the buffer it gave.
    MaxLines = static_cast<uint16_t>(std::clamp<int32_t>(MaxLines, 1, Buffer->Lines));
    LineWidth = static_cast<uint8_t>(std::clamp<int>(LineWidth, 1, AnsiBufferCols));
    if (Buffer->LineWrap.size() < static_cast<std::size_t>(Buffer->Lines)) return false;
    SavedArrow = io.AllowArrow != 0;
    const uint8_t keptArrow = io.AllowArrow;
    QuoteTop = 1;
    QuoteBar = 0;
    Saved = false;
    Done = false;
    if (Owner->Msgs) Owner->Msgs->DraftRequest = 0;
    DrawTemplate(true);
    while (!Done && !Owner->ShutDown) {
        PlaceCursor();
        if (!SuggestDelay) AUTOSUGGEST();
        bool ext = false;
        const uint8_t k = Key(ext, true);
        if (Owner->ShutDown) break;
        if (k == 255 && !ext) continue;
        DoKey(k, ext);
    }
    FindLastLine();
    APPLYTAGLINE();
    io.AllowArrow = keptArrow;
    Buffer->LastLine = static_cast<uint16_t>(LastLine);
    io.ANSIGOTOXY(1, io.ScreenRows);
    io.BUFFLUSH();
    return Saved;
}

void TEditorANSI::APPLYTAGLINE() {
    RECUSER& u = Owner->User->ThisUser;
    if (u.UseTagLines > 3) u.UseTagLines = 0;
    TMsgBaseLink* m = Owner->Msgs;
    if (!m || m->NoTagline || m->NoMsgMark || !Saved || FileMode || Owner->ShutDown) return;
    if (u.UseTagLines == 1 || LastLine >= MaxLines) return;
    m->Tagline = tagline::CHOOSE(*Owner);
}

// ===========================================================================
// Drawing mode

void TEditorANSI::DRAWSTATUS() {
    const int b = Buffer->Width;
    const auto& set = GLYPHTYPESTR[static_cast<std::size_t>(std::clamp<int>(GlyphSet, 1, 13) - 1)];
    std::string legend = GlyphKeys ? "" : "|00|23F";
    for (int n = 1; n <= 10; ++n) {
        legend += "|00|23" + STRI2S(n % 10) + "|15" + std::string(1, static_cast<char>(set[static_cast<std::size_t>(n - 1)]));
        if (n < 10) legend += " ";
    }
    WRITEXYPIPE(1, 1, 7, static_cast<int16_t>(b - 80 + 41),
                std::string("|08[|15X|08:    |15Y|08:    ]      [   ] [|07") + (GlyphKeys ? "GLYPHS" : "NORMAL") + "|08]");
    WRITEXYPIPE(static_cast<uint16_t>(b - 80 + 41), 1, 8, 0, "<|07^Z|08/|15Help|08> " + legend);
    WRITEXY(16, 1, CurAttr, "ATTR");
    InsertIndicator();
}

bool TEditorANSI::DRAWMENU() {
    TBBSIO& io = IO();
    int fg = CurAttr & 15, bg = CurAttr >> 4;
    bool onFg = true;
    std::string digits;
    const uint8_t keptAttr = CurAttr, keptSet = GlyphSet;
    const bool keptKeys = GlyphKeys;
    bool result = false, upload = false, opened = false;

    TAnsiMenuBox box;
    box.Frame = 2;
    box.Attr1 = box.Attr2 = box.Attr3 = box.Attr4 = 8;
    box.ThreeD = false;
    box.Shadow = false;
    box.HeaderAttr = 95;
    box.Header = " Draw Menu (ESC/Close) ";
    box.OPEN(10, 7, 71, 19);

    auto setEntry = [&](int N) {
        const bool cur = N == GlyphSet;
        std::string t(1, static_cast<char>((cur ? 'A' : 'a') + N - 1));
        t += ". ";
        for (const uint8_t c : GLYPHTYPESTR[static_cast<std::size_t>(N - 1)]) t += static_cast<char>(c);
        WRITEXY(static_cast<uint16_t>(N % 2 ? 39 : 56), static_cast<uint16_t>(9 + (N - 1) / 2), cur ? 15 : 8, t);
    };
    auto keysLine = [&]() {
        WRITEXYPIPE(56, 17, 15, 13, std::string("# |07Keys |15") + (GlyphKeys ? "Glyphs" : "Normal"));
    };
    auto colours = [&]() {
        WRITEXY(20, 16, static_cast<uint16_t>(bg * 16 + fg), " color ");
        WRITEXY(16, 16, 15, STRPADL(STRI2S(fg), 2, '0'));
        WRITEXY(32, 16, 15, STRPADL(STRI2S(bg), 2, '0'));
        WRITEXY(16, 11, 7, std::string(16, ' '));
        WRITEXY(static_cast<uint16_t>(16 + fg), 11, 7, "^");
        WRITEXY(16, 14, 7, std::string(16, ' '));
        WRITEXY(static_cast<uint16_t>(16 + bg), 14, 7, "^");
    };
    auto marker = [&]() {
        WRITEXY(14, 9, 7, onFg ? ">>" : "  ");
        WRITEXY(14, 12, 7, onFg ? "  " : ">>");
    };
    auto showDigits = [&]() { WRITEXY(onFg ? 16 : 32, 16, 112, STRPADR(digits, 2, ' ')); };

    WRITEXY(19, 9, 7, "Foreground");
    WRITEXY(19, 12, 7, "Background");
    // A light shade, then colour n's full block at column 16 + n.
    std::string pal = "\xB0";
    for (int n = 1; n <= 15; ++n) pal += "|" + STRPADL(STRI2S(n), 2, '0') + "\xDB";
    WRITEXYPIPE(16, 10, 8, 16, pal);
    WRITEXYPIPE(16, 13, 8, 16, pal);
    WRITEXYPIPE(13, 16, 7, 3, "FG|08:");
    WRITEXYPIPE(29, 16, 7, 3, "BG|08:");
    if (FileMode) {
        if (MayOpen) WRITEXYPIPE(39, 17, 15, 11, "O |07Open File");
        WRITEXYPIPE(39, 18, 15, 11, "|15S |07Save File");
    } else {
        WRITEXYPIPE(39, 18, 15, 14, "U |07Upload ANSI");
    }
    WRITEXYPIPE(56, 18, 15, 14, "Q |07Quit Drawing");
    for (int n = 1; n <= 13; ++n) setEntry(n);
    keysLine();
    colours();
    marker();

    // A typed colour above 15 would spill into the background and blink bits.
    auto take = [&](int& Field) {
        if (digits.empty()) return;
        const int v = static_cast<int>(STRS2I(digits));
        if (v >= 0 && v <= 15) Field = v;
    };
    bool leave = false;
    while (!leave && !Owner->ShutDown) {
        io.BUFFLUSH();
        bool ext = false;
        uint8_t k = Key(ext);
        if (Owner->ShutDown) break;
        if (k == 255 && !ext) continue;
        const std::string before = digits;
        if (ext) {
            switch (k) {
            case keyUp:
            case keyDown:
                onFg = !onFg;
                digits.clear();
                marker();
                break;
            case keyLeft:
            case keyRight: {
                int& f = onFg ? fg : bg;
                f = (f + (k == keyRight ? 1 : 15)) % 16;
                digits.clear();
                colours();
                break;
            }
            default: break;
            }
        } else {
            if (k >= 'a' && k <= 'z') k = static_cast<uint8_t>(k - 32);
            switch (k) {
            case 8:
            case 127:
                if (!digits.empty()) digits.pop_back();
                break;
            case 9: {
                const int old = GlyphSet;
                GlyphSet = static_cast<uint8_t>(GlyphSet % 13 + 1);
                setEntry(old);
                setEntry(GlyphSet);
                break;
            }
            case 13:
                if (onFg) {
                    take(fg);
                    onFg = false;
                } else if (!digits.empty()) {
                    take(bg);
                    leave = true;
                } else {
                    onFg = true;
                }
                digits.clear();
                colours();
                marker();
                break;
            case 27: leave = true; break;
            case '#':
                GlyphKeys = !GlyphKeys;
                keysLine();
                break;
            case 'Q':
            case 'X':
                if (FileMode) {
                    result = true;
                    if (Modified) result = SHOWMSGBOX(1, "Exit without save?", false, -1);
                } else {
                    Drawing = false;
                    InsertMode = SavedInsert;
                }
                leave = true;
                break;
            case 'O':
                if (FileMode && MayOpen) {
                    opened = OPENFILE();
                    leave = true;
                }
                break;
            case 'S':
                if (FileMode) {
                    SAVEFILE();
                    leave = true;
                }
                break;
            case 'U':
                if (!FileMode) {
                    upload = true;
                    leave = true;
                }
                break;
            default:
                if (k >= '0' && k <= '9' && digits.size() < 2) {
                    digits += static_cast<char>(k);
                } else if (k >= 'A' && k <= 'M') {
                    const int old = GlyphSet;
                    GlyphSet = static_cast<uint8_t>(k - 'A' + 1);
                    setEntry(old);
                    setEntry(GlyphSet);
                }
                break;
            }
        }
        if (digits != before) showDigits();
    }
    // An opened file has drawn its own screen: what lay under the box is gone.
    if (!opened) box.CLOSE();
    // The buffer's colour shows in its cells (HASCOLOR) once one is typed.
    CurAttr = static_cast<uint8_t>(bg * 16 + fg);
    if (opened) {
        DRAWSTATUS();
    } else if (upload) {
        io.ANSICOLOR(7);
        io.ANSICLEAR();
        MESSAGEUPLOAD();
        DrawTemplate(false);
    } else if (!Drawing) {
        DrawTemplate(false);
    } else if (CurAttr != keptAttr || GlyphSet != keptSet || GlyphKeys != keptKeys) {
        DRAWSTATUS();
    }
    return result;
}

void TEditorANSI::BLOCKOPS() {
    TBBSIO& io = IO();
    if (!CONSOLE) return;
    const int width = std::min<int>(Buffer->Width, io.ScreenCols);
    auto saved = std::make_unique<TBUFFERIMAGEREC>();
    CONSOLE->GETSCREENIMAGE(1, 2, static_cast<uint8_t>(width), static_cast<uint8_t>(io.ScreenRows - 1), *saved);
    auto message = [&](const std::string& T) {
        io.ANSIGOTOXY(1, 1);
        io.ANSICOLOR(14);
        const int len = static_cast<int>(STRSTRIPPIPE(T).size());
        io.OUTFULL(std::string(static_cast<std::size_t>(std::max(0, (width - len) / 2)), ' ') + T);
        io.ANSICLREOL();
    };
    auto restore = [&]() {
        io.REMOTERESTORE(*saved);
        DRAWSTATUS();
    };
    int left = Column, right = Column, first = Row, last = Row;
    auto show = [&]() {
        auto copy = std::make_unique<TBUFFERIMAGEREC>(*saved);
        for (int r = first; r <= last; ++r)
            for (int c = left; c <= right; ++c) {
                const int x = WinX1 + c - 1, y = WinY1 + r - 1;
                if (x >= 1 && x <= kMaxScreenCols && y >= 1 && y <= kMaxScreenRows)
                    copy->Data[y - 1][x - 1].Attr = 93;
            }
        io.REMOTERESTORE(*copy);
        io.BUFFLUSH();
    };
    message("Select block with arrows keys: [|15ENTER|14] when done, [|15ESCAPE|14] to abort");
    show();
    bool accepted = false;
    while (!Owner->ShutDown) {
        bool ext = false;
        const uint8_t k = Key(ext);
        if (Owner->ShutDown || !KEYBOARD) break;
        if (!ext) {
            if (k == 13) {
                accepted = true;
                break;
            }
            if (k == 27) break;
            continue;
        }
        switch (k) {
        case keyHome: right = left; break;
        case keyUp: if (last > first) --last; break;
        case keyLeft: if (right > left) --right; break;
        case keyRight: if (right < WinWidth) ++right; break;
        case keyEnd: right = WinWidth; break;
        case keyDown: if (last < WinHeight && TopLine + last - 1 < LastLine) ++last; break;
        default: break;
        }
        show();
    }
    if (!accepted) return restore();
    message("Block operation: |15C|14opy/Move, |15F|14ill, ce|15N|14ter, |15Q|14uit? ");
    const uint8_t op = io.ONEKEY("CFNQ", false);
    if (Owner->ShutDown || op == 'C' || op == 'Q' || (op != 'F' && op != 'N')) return restore();
    auto redraw = [&]() {
        for (int r = first; r <= last; ++r) DrawLine(r);
        DRAWSTATUS();
    };
    if (op == 'F') {
        message("Fill with: |15C|14haracter, |15A|14ttribute, |15B|14oth, |15N|14ew Attribute, |15Q|14uit? ");
        const uint8_t how = io.ONEKEY("ABCNQ", false);
        if (Owner->ShutDown || how == 'Q' || std::string("ABCN").find(static_cast<char>(how)) == std::string::npos)
            return restore();
        const uint8_t attr = how == 'N' ? SELECTATTRIBUTE(CurAttr, 2) : CurAttr;
        uint8_t ch = 0;
        if (how == 'B' || how == 'C') {
            message("Enter fill character, or [|15ESCAPE|14] to abort: ");
            while (!Owner->ShutDown) {
                bool ext = false;
                const uint8_t k = Key(ext);
                if (!KEYBOARD) break;
                if (ext) continue;
                if (k == 27) break;
                if (k >= 32 && k <= 254) {
                    ch = k;
                    break;
                }
            }
            if (ch == 0) return restore();
        }
        Modified = true;
        for (int r = first; r <= last; ++r) {
            const int32_t n = TopLine + r - 1;
            if (n < 1 || n > Buffer->Lines) continue;
            for (int c = left; c <= right && c <= AnsiBufferCols; ++c) {
                TAnsiCell& cell = Line(n)[static_cast<std::size_t>(c - 1)];
                if (how != 'C') {
                    cell.Attr = attr;
                    if (cell.Ch == 0) cell.Ch = ' ';
                }
                if (how == 'B' || how == 'C') cell.Ch = ch;
                if (cell.Attr == 0) cell.Attr = 7;
            }
        }
        FindLastLine();
        return redraw();
    }
    // ceNter: each line's text within the block's columns.
    const int lineEnd = std::min<int>(Buffer->Width, AnsiBufferCols);
    for (int r = first; r <= last; ++r) {
        const int32_t n = TopLine + r - 1;
        if (n < 1 || n > Buffer->Lines) continue;
        TAnsiLine& l = Line(n);
        auto filled = [&](int c) { return l[static_cast<std::size_t>(c - 1)].Ch != 0 && l[static_cast<std::size_t>(c - 1)].Ch != ' '; };
        int from = 0, to = 0;
        for (int c = left; c <= right && !from; ++c)
            if (filled(c)) from = c;
        if (!from) continue;
        for (int c = right; c >= from && !to; --c)
            if (filled(c)) to = c;
        Modified = true;
        const int shift = ((right - left + 1) - (to - from + 1) + 1) / 2 - (from - left);
        auto insertAt = [&](int c) {
            for (int i = lineEnd; i > c; --i) l[static_cast<std::size_t>(i - 1)] = l[static_cast<std::size_t>(i - 2)];
            l[static_cast<std::size_t>(c - 1)] = TAnsiCell{' ', CurAttr};
        };
        for (int i = 0; i < shift; ++i) insertAt(left);
        for (int i = 0; i < -shift; ++i) {
            for (int c = left; c < lineEnd; ++c) l[static_cast<std::size_t>(c - 1)] = l[static_cast<std::size_t>(c)];
            l[static_cast<std::size_t>(lineEnd - 1)] = TAnsiCell{0, 0};
            insertAt(right);
        }
        TrimRight(l, lineEnd);
    }
    redraw();
}

