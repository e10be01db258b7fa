#pragma once
// BBS_Edit_Ansi: the full-screen editor TEditorANSI and the sysop's ANSI
// file editor.
//
// The editor works in place on the caller's TAnsiBuffer: a paragraph is a
// run of lines linked by wrap flags, typing past the window's width wraps
// the last word down, deleting pulls wrapped words back up. It draws into a
// window of a theme screen template ("msg_editor" for messages) and reads
// its keys from the session's terminal layer. See docs/ui.md.
//
// Misspelt words of message text are drawn in the spell colour; Ctrl-W and
// the automatic suggestion line offer hunspell's corrections.
//
// A saved message gets a tagline (ui/BBS_Edit_Tagline). In drawing mode
// (Ctrl-T) F1 to F10 type glyphs and Ctrl-A, Ctrl-Z or Escape open the draw
// menu, Ctrl-B works on blocks.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "session/BBS_Ansi_Buffer.h"

class TBBSCore;
class THunSpell;

// The drawing mode's glyph sets: F1 to F10 (or 1 to 9 and 0 with glyph
// keys on) type the ten CP437 characters of the current set.
inline constexpr std::array<std::array<uint8_t, 10>, 13> GLYPHTYPESTR{{
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3, 0xC3, 0xB4, 0xC1, 0xC2},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA, 0xCC, 0xB9, 0xCA, 0xCB},
    {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3, 0xC6, 0xB5, 0xCF, 0xD1},
    {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA, 0xC7, 0xB6, 0xD0, 0xD2},
    {0xC5, 0xCE, 0xD8, 0xD7, 0xE8, 0xE9, 0x9B, 0x9C, 0x99, 0xEF},
    {0xB0, 0xB1, 0xB2, 0xDB, 0xDF, 0xDC, 0xDD, 0xDE, 0xFE, 0xFA},
    {0xAE, 0xAF, 0xF2, 0xF3, 0xA9, 0xAA, 0xFD, 0xF6, 0xAB, 0xAC},
    {0xE3, 0xF1, 0xF4, 0xF5, 0xEA, 0x9D, 0xE4, 0xF8, 0xFB, 0xFC},
    {0xE0, 0xE1, 0xE2, 0xE5, 0xE6, 0xE7, 0xEB, 0xEC, 0xED, 0xEE},
    {0x80, 0x87, 0xA5, 0xA4, 0x98, 0x9F, 0xF7, 0xF9, 0xAD, 0xA8},
    {0x83, 0x84, 0x85, 0xA0, 0xA6, 0x86, 0x8E, 0x8F, 0x91, 0x92},
    {0x88, 0x89, 0x8A, 0x82, 0x90, 0x8C, 0x8B, 0x8D, 0xA1, 0x9E},
    {0x93, 0x94, 0x95, 0xA2, 0xA7, 0x96, 0x81, 0x97, 0xA3, 0x9A},
}};

class TEditorANSI {
public:
    TEditorANSI(TBBSCore* Session, const std::string& TemplateName, TAnsiBuffer& Text);  // CREATE
    virtual ~TEditorANSI();
    TEditorANSI(const TEditorANSI&) = delete;
    TEditorANSI& operator=(const TEditorANSI&) = delete;

    // Colour classes of typed text (template section "Options").
    uint8_t SpellAttr = 12;
    uint8_t TextAttr = 7;
    uint8_t NumAttr = 3;
    uint8_t SymAttr = 9;
    uint8_t CapsAttr = 15;
    uint8_t QuoteAttr = 11;
    uint8_t SpellStyle = 2;
    bool AutoSuggest = true;
    bool SuggestDelay = true;
    bool SpellReady = false;
    // The spell checker, its cached flags ('1' a cell of a misspelt word)
    // for one line, and the word the suggestion line shows.
    std::unique_ptr<THunSpell> Speller;
    std::string SpellFlags = std::string(160, '0');
    int32_t SpellFlagsLine = 0;
    int32_t LastSuggestLine = 0;
    std::string LastSuggestWord;

    TBBSCore* Owner;
    TAnsiBuffer* Buffer;  // never null; the file editor swaps it on Open

    // The text window on the screen, 1-based.
    uint8_t WinY1 = 1, WinY2 = 1, WinX1 = 1, WinX2 = 1;
    uint8_t WinAttr = 7;
    uint8_t WinHeight = 1, WinWidth = 1;  // width at most 160
    uint8_t Column = 1;       // cursor column in the line
    int16_t Row = 1;          // cursor row in the window
    uint8_t CurAttr = 7;      // attribute of typed characters in drawing mode
    uint8_t LineLen = 0;      // length of the current line up to the window width
    int32_t TopLine = 1;      // buffer line in window row 1
    int32_t CurLine = 1;      // buffer line of the cursor
    bool InsertMode = true;
    bool Drawing = false;
    bool FileMode = false;
    bool MayOpen = false;
    bool GlyphKeys = false;
    uint8_t GlyphSet = 6;
    bool ClearEOL = false;    // the window reaches the line width: clear rows by code
    int32_t LastLine = 1;     // last line in use, at least 1
    int16_t QuoteTop = 1;     // quote window: first list line shown
    int16_t QuoteBar = 0;     // quote window: bar row, from 0
    std::array<TAnsiLine, 60> Cut{};
    uint16_t CutCount = 0;
    bool Pasted = false;
    bool Saved = false;
    uint8_t Forced = 0;       // no abort: the text cannot be abandoned
    bool Done = false;
    std::string Title;        // subject, up to 255
    std::string TemplateName;
    bool SavedInsert = true;
    uint16_t MaxLines = 1000; // kept within the buffer's line count by EDIT
    uint8_t LineWidth = 79;
    std::string FileMask;
    std::string FileName;
    bool Modified = false;

    // True when the user saved the text.
    bool EDIT();

    // ---- Operations of the key loop (public for the tests) --------------
    void TYPECHAR(uint8_t Ch, bool Redraw);
    void TAB();
    void ENTER();
    void BACKSPACE();
    void DELETECHAR();
    void CUTLINE();
    void PASTE();
    void DELETELINE();
    // Word wrap after a character went into a full line; false (and the
    // text as it was) when the wrap has no line left in the buffer.
    bool WORDWRAP();
    void JOIN(bool Force, bool NoRedraw);
    void REFORMAT();
    void QUOTE();
    void QUOTEWINDOW();
    void COMMANDMENU();
    void MESSAGEUPLOAD();

    // Spell checking: the flags of line N (cached), its length up to the
    // window width; Ctrl-W; the automatic suggestion line.
    int SPELLFLAGS(int32_t N);
    void SUGGESTWORD();
    void AUTOSUGGEST();
    // After a saved message: the tagline the caller's setting picks goes to
    // the message base's Tagline (nothing for a text that takes none).
    void APPLYTAGLINE();

    // Drawing mode: the status line on row 1, and the draw menu (true: leave
    // the editor, only in file mode).
    void DRAWSTATUS();
    bool DRAWMENU();
    // Ctrl-B in drawing mode: select a block, fill it or centre its lines.
    void BLOCKOPS();

    // File mode (the sysop's ANSI file editor). Ctrl-O and the draw menu's
    // O: pick another file, which gets a new buffer (true when one was
    // opened). Ctrl-S and S: the save form.
    bool OPENFILE();
    void SAVEFILE();
    // The buffer the file editor made (null for a caller's buffer); an
    // Open replaces it, so each one is freed once.
    std::unique_ptr<TAnsiBuffer> OwnBuffer;

    // Line operations on the buffer.
    void DeleteLine(int32_t Line);
    void InsertLine(int32_t Line);
    void FindLastLine();

    // Screen.
    void DrawTemplate(bool Full);
    void DrawRows(int First, int Last, bool StopAtEnd);
    void DrawLine(int WinRow);
    void PlaceCursor();
    void InsertIndicator();

private:
    // Suggest: the editor's own key wait, which may show the suggestion line.
    uint8_t Key(bool& Extended, bool Suggest = false);
    void DoKey(uint8_t Ch, bool Extended);
    bool LineUp(bool ToEnd);
    bool LineDown(bool ToStart);
    void ScrollUp();
    void ScrollDown(bool Redraw);
    void PageUp();
    void PageDown();
    void DeleteCell(int32_t Line, int Col);
    // One step of join and reformat: trims lines L and L + 1 and moves up
    // the words of L + 1 that fit behind L's text, one space between. Whole:
    // all of L + 1 fitted (the caller deletes it); Part: some words moved
    // (L's wrap flag set); None: no word fits; Empty (asked for): L + 1
    // held only blanks. End follows the last line changed.
    enum class Pull { None, Part, Whole, Empty };
    Pull PullUp(int32_t L, int& End, bool StopOnEmpty);
    void PutQuoteLine(const std::string& Text);
    void ScrollIfBelow();
    TAnsiLine& Line(int32_t N) { return Buffer->Data[static_cast<std::size_t>(N - 1)]; }
    uint8_t& Wrap(int32_t N) { return Buffer->LineWrap[static_cast<std::size_t>(N - 1)]; }
    int Len(int32_t N, int Limit) const;
    bool Blank(int32_t N, int Width) const;
    bool SavedArrow = false;
    void SpellSetUp();
    // The run of flagged cells around column P of the current line.
    bool SpellWord(int P, int& First, int& Last);
};

// What both message editors share.
namespace editor {

// A name from a caller or a sender as a plain file name: no folder, not
// "." or "..", no leading "-"; empty when nothing of it is left.
std::string PlainFileName(const std::string& Name);

// The quote file msgtmp of the node temp folder: at most Max lines, each cut
// to Width characters. False when it cannot be opened.
bool ReadQuoteFile(std::vector<std::string>& Lines, std::size_t Max, std::size_t Width);

// The numbered quote list (prompts 452 and 341, paged) and the questions
// for the first and last line (159, 160). True with First..Last to quote
// (Last may be below First: nothing); false when the numbers are out of
// range. Prompt values 1 and 2 are put back.
bool AskQuoteRange(const std::vector<std::string>& Lines, int& First, int& Last);

}  // namespace editor

// The sysop's ANSI file editor: the drawing mode on a file of 80, 132 or
// 160 columns (or the terminal's own width). With Open a missing file
// starts a new drawing and other files may be opened; without it a missing
// file gives false at once. True when left through the draw menu's quit.
bool EDITANSIFILE(bool SaveScreen, bool Open, const std::string& FileName);

// The width to edit with: 80 on an 80-column terminal, else the sysop's
// choice from a list of the widths the terminal can show.
uint8_t GETCOLUMNSIZE();

// The file editor's end-of-text marker: a dark grey "(EOF)" centred on a
// screen of Columns.
std::string ANSIEOFMARKER(int Columns);
