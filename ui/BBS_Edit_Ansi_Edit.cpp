// TEditorANSI's word wrap, join and reformat, editing and quoting
// (BBS_Edit_Ansi).
#include "ui/BBS_Edit_Ansi.h"

#include <algorithm>
#include <cstring>

#include "foundation/m_Input.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Edit_Ansi_Parts.h"

using namespace editparts;

namespace {

constexpr int Far = 1000000;  // a redraw end that means the window's bottom
// Work lines are wider than a screen line because WORDWRAP puts the carried words, a space and the
// next line's text together before it breaks them again.
constexpr int WorkCells = 255;

using Work = std::array<TAnsiCell, WorkCells>;

// The length is the position of the last cell that holds a character, counted from 1. Spaces count
// as text, and so does an empty cell with text after it: 'a', empty, 'b' is 3 long.
int WorkLen(const Work& W, int Limit) {
    for (int i = std::min(Limit, WorkCells); i >= 1; --i)
        if (W[static_cast<std::size_t>(i - 1)].Ch != 0) return i;
    return 0;
}

// The last space at or before Max, 0 when the text is shorter than Max.
template <class Cells>
int WrapPos(const Cells& C, int Length, int Max) {
    // With "hello world" (11 cells) and Max 8 the answer is 6, the column of the space. With
    // "hello" and Max 8 it is 0, as it is for a long text without a space, so callers have to tell
    // those two cases apart by the length.
    if (Length < Max) return 0;
    for (int p = std::min<int>(Max, static_cast<int>(C.size())); p >= 1; --p)
        if (C[static_cast<std::size_t>(p - 1)].Ch == ' ') return p;
    return 0;
}

// Cells move left one at a time, and an empty cell enters at Limit. The count stops the loop after
// Limit moves at the latest; cells beyond Limit stay where they are.
template <class Cells>
void TrimLeft(Cells& C, int Limit) {
    Limit = std::min<int>(Limit, static_cast<int>(C.size()));
    for (int n = 0; n < Limit && C[0].Ch == ' '; ++n) {
        std::memmove(&C[0], &C[1], sizeof(TAnsiCell) * static_cast<std::size_t>(Limit - 1));
        C[static_cast<std::size_t>(Limit - 1)] = TAnsiCell{0, 0};
    }
}

// The 32 symbols of the symbol colour class.
bool IsSymbol(uint8_t Ch) {
    static const char set[] = ".,!@#$%^&*()_+-=~`'\"?;:<>\\/[]{}|";
    // strchr also finds the terminating zero of the set, so an empty cell has to be ruled out
    // first.
    return Ch != 0 && std::strchr(set, Ch) != nullptr;
}

}  // namespace

// ===========================================================================
// Word wrap, join, reformat

bool TEditorANSI::WORDWRAP() {
    // The wrap runs down from the cursor's line: each line gives up what lies behind its break,
    // and that text is put in front of the next line, until a line fits, a blank line ends the
    // paragraph or the lines run out. A false result means that everything is back as it was at
    // the call.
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
        // The carried words may run past the last used line, so LastLine grows along with the
        // loop. The refusal puts it back.
        if (LastLine < L) LastLine = L;
        Work w{};
        std::copy(Line(L).begin(), Line(L).end(), w.begin());
        const int carryLen = WorkLen(carry, WorkCells);
        if (carryLen > 0) {
            // The carried words must not run into the paragraph below. They get a line of their
            // own, which is made after the loop.
            if (Blank(L, WinWidth)) {
                paragraphEnd = true;
                break;
            }
            Work joined{};
            std::copy(carry.begin(), carry.begin() + carryLen, joined.begin());
            joined[static_cast<std::size_t>(carryLen)] = TAnsiCell{' ', carry[static_cast<std::size_t>(carryLen - 1)].Attr};
            // With 10 carried cells and the joining space 244 cells are left, so the copy cannot
            // leave the work line.
            const int room = WorkCells - carryLen - 1;
            std::copy(w.begin(), w.begin() + std::min(room, AnsiBufferCols), joined.begin() + carryLen + 1);
            w = joined;
        }
        carry.fill(TAnsiCell{0, 0});
        const int wlen = WorkLen(w, WorkCells);
        // In a window 79 wide a text of 77 cells stays whole, while one of 78 or more is broken at
        // the last space up to column 78.
        int p = WrapPos(w, wlen, WinWidth - 1);
        if (p == 0 && wlen > WinWidth) {
            // No space before the wrap column, yet the text is wider than
            // the line: storing it would cut its end off. Break at a space
            // that still leaves a full line, else at the window's width.
            p = WrapPos(w, wlen, WinWidth + 1);
            // In a window 79 wide this gives 80: cells 1 to 79 stay, and the cells from 80 on are
            // carried.
            if (p == 0) p = WinWidth + 1;
        }
        if (p > 0) {
            Wrap(L) = 1;
            // The carried part begins with the space at p, which TrimLeft then drops, so the next
            // line starts with a word.
            std::copy(w.begin() + (p - 1), w.end(), carry.begin());
            std::fill(w.begin() + (p - 1), w.end(), TAnsiCell{0, 0});
            TrimLeft(carry, WorkCells);
            if (first) {
                // Only the first break can move the cursor, since later ones lie on lines below
                // it. With a break at 70 a cursor in column 75 goes to column 5 of the next line;
                // one at or before the break stays.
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
    // Each line down to the last allowed one was broken. If only spaces were left over, nothing is
    // lost and the wrap still counts as done.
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
            // The insertion moved the lines below, so the redraw has to reach the window's bottom
            // and not just this line.
            endLine = MaxLines;
        } else {
            endLine = L;
        }
        Line(L).fill(TAnsiCell{0, 0});
        std::copy(carry.begin(), carry.begin() + AnsiBufferCols, Line(L).begin());
        // The flag 1 says that a line's text runs on in the next one. This line ends its
        // paragraph, so JOIN has to stop here.
        Wrap(L) = 0;
    }
    Modified = true;
    const int endRow = std::min<int>(startRow + (endLine - start) + 1, WinHeight);
    if (Row > WinHeight) ScrollDown(true);
    else DrawRows(startRow, endRow, true);
    return true;
}

// Pulls words up from the following lines for as long as the wrap flags say that the text runs on.
// Force lets the first pull cross a line end whose flag is 0; it is cleared after that check, so
// the lines below follow their own flags. Drawing mode leaves lines where they are.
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
            // The next line has been taken in whole, so it goes, and the same line is tried again
            // with the one that moved up.
            DeleteLine(L + 1);
            continue;
        }
        ++L;
    }
    if (end != Far) end = end - CurLine + Row;
    if (end > WinHeight) end = WinHeight;
    if (!NoRedraw) DrawRows(Row, end, false);
}

// Unlike JOIN this ignores the wrap flags and refills from the cursor's line down to a blank line
// or the last line, so line ends the user typed inside the paragraph are taken out too.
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
    // Both trims stay in the buffer even when no word is pulled up afterwards.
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
    // With 70 cells here and a window of 79, the space may be at most at column 9 of the next
    // line. Its 8 cells before that go to columns 72 to 79. If the first word is too long for the
    // gap there is no such space and nothing moves.
    const int p = WrapPos(next, b, WinWidth - a);
    if (p == 0) return Pull::None;
    Wrap(L) = 1;
    std::copy(next.begin(), next.begin() + (p - 1), here.begin() + (a + 1));
    here[static_cast<std::size_t>(a)].Ch = ' ';
    TAnsiLine rest{};
    std::copy(next.begin() + (p - 1), next.begin() + b, rest.begin());
    next = rest;
    TrimLeft(next, WinWidth);
    // End only grows, and Far is kept, because a whole line swallowed earlier has already moved
    // the lines below.
    if (L + 1 > End && End != Far) End = L + 1;
    return Pull::Part;
}

// ===========================================================================
// Editing

void TEditorANSI::TYPECHAR(uint8_t Ch, bool Redraw) {
    Modified = true;
    uint8_t attr = CurAttr;
    // Outside drawing mode the character picks its colour, in the order digit, symbol, capital,
    // plain text. A class whose attribute is 0 is switched off and falls through to the next test.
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
        // A line that fills the array loses its last cell in the shift; without this limit the
        // loop would write behind the array.
        const int last = std::min(len, AnsiBufferCols - 1);
        // Runs from the right end towards the cursor, so that a cell is copied before it is
        // overwritten.
        for (int i = last; i >= Column; --i) l[static_cast<std::size_t>(i)] = l[static_cast<std::size_t>(i - 1)];
        l[col] = TAnsiCell{Ch, attr};
        if (len >= WinWidth - 1) {
            // The column moves on before the wrap, because WORDWRAP compares it with the break to
            // decide whether the cursor goes down with the carried word.
            ++Column;
            if (Drawing) {
                DrawLine(Row);
            } else if (!WORDWRAP()) {
                // No room left for the wrapped words: the character is refused.
                --Column;
                // WORDWRAP restores the line as it was when called, with the new character already
                // in it, so the copy made before the insertion is needed here.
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
    // Stops lie at the columns divisible by 5. From column 3 two spaces lead to 5; from column 5
    // one space leaves the stop and four more lead to 10.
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
    // InsertLine pushes the lines down, so the line is split only while the last allowed one is
    // free. Otherwise Enter just moves down, as in overwrite mode.
    if (InsertMode && Blank(MaxLines, LineWidth)) {
        // A break typed in front of a line's first character ends the text above, which must not
        // be joined across it later.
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
            // With the cursor in column 7 of "hello world", "world" goes to the start of the new
            // line and "hello " stays.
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
        // Outside drawing mode the shortened line may now have room for words from the next one,
        // which JOIN pulls up.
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
        // The cursor goes to the seam: after a previous line of 30 cells it stands in column 31.
        // The text is appended as it is, with no space added.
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
    // The two lines do not fit into one. The cursor goes behind the previous line's text, and the
    // forced JOIN pulls up the words that still fit.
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
    // Behind the text of a line the delete key removes the line end. Force is needed because this
    // line's flag may be 0.
    JOIN(true, false);
}

void TEditorANSI::CUTLINE() {
    // Cuts collect until they are pasted; the first cut after a paste starts a new collection.
    // Once Cut is full, a further cut leaves the line in place, so no text is dropped.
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
    // Each insertion at the cursor's line pushes the earlier ones down, so the last cut goes in
    // first: of the cuts A and B, B is inserted, then A above it. CutCount is kept, so the same
    // lines can be pasted again.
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
    // If the last line was deleted, an empty one takes its place, so the cursor still stands on an
    // existing line.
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
    // The cells are stored with CurAttr first and then the finished line gets the quote colour.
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
            // A blank line under the cursor takes the first quoted line itself; otherwise the
            // quote goes below it and leaves its text alone.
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
    // Coordinate 4 is the list's first row and coordinate 5 its last: rows 15 to 22 give a height
    // of 8. Their attributes colour the list and the bar.
    const int height = std::max(1, static_cast<int>(c[5].Y) - listY + 1);
    const int previewSize = std::clamp(static_cast<int>(c[3].Y) - WinY1 + 1, 0, 15);
    const uint8_t listAttr = c[4].Attr, barAttr = c[5].Attr;

    std::vector<std::string> preview;
    auto addPreview = [&](const std::string& T) {
        if (previewSize == 0) return;
        // The preview rolls: when it is full, the oldest line makes room for the new one.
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

    // atEnd is set once the last line has been quoted, so that pressing Enter again does not
    // repeat it. Moving up clears it.
    bool atEnd = false, quoted = false;
    auto down = [&]() {
        if (count <= QuoteTop + QuoteBar) return;
        // At the bottom row the list itself has to move and is drawn again; elsewhere it is enough
        // to redraw the two rows the bar leaves and enters.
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
            // The quote goes in above the cursor's line, and the cursor moves down with the line
            // it stood on, so quotes taken one after another keep their order.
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
