// The list box TAnsiListBox of BBS_Ansi_MenuBox.
#include <algorithm>

#include "foundation/m_Output_Linux.h"
#include "foundation/m_Strings.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Ansi_Session.h"

using ui::SessionIO;

namespace {

constexpr uint8_t KeyCtrlA = 1, KeyBackspace = 8, KeyEnter = 13, KeyCtrlY = 25, KeyEscape = 27;
constexpr uint8_t ExtMouse = 0, ExtHome = 'G', ExtUp = 'H', ExtPgUp = 'I', ExtLeft = 'K',
                  ExtRight = 'M', ExtEnd = 'O', ExtDown = 'P', ExtPgDn = 'Q';

// Field N (from 1) of an item text whose fields are separated by byte 0.
std::string Field(const std::string& Text, int N) {
    // Walks past N - 1 separators, so "a\0b" with N = 2 leaves start at 2 and gives "b". A field
    // number beyond the last one, or below 1, gives an empty string, which makes an unused sort
    // key compare as equal.
    std::size_t start = 0;
    for (int i = 1; i < N; ++i) {
        const std::size_t z = Text.find('\0', start);
        if (z == std::string::npos) return {};
        start = z + 1;
    }
    if (N < 1) return {};
    const std::size_t end = Text.find('\0', start);
    return Text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

void DEFLISTBOXSEARCH(TAnsiListBox* List, const std::string& Text, void*) {
    if (!List) return;
    const TAnsiMenuBox& frame = *List->Box;
    const std::string& under = List->SearchUnder;
    // SearchUnder holds two bytes a column, the character and then its attribute. OPEN leaves it
    // empty when a cell could not be read, and the size test then sends the drawing to the frame's
    // own line character instead.
    if (under.size() == 2u * List->SearchWidth) {
        for (std::size_t i = 0; i < List->SearchWidth; ++i)
            ui::WriteAt(List->SearchX + static_cast<int>(i), List->SearchY, static_cast<uint8_t>(under[2 * i + 1]),
                        std::string(1, under[2 * i]));
    } else {
        ui::WriteAt(List->SearchX, List->SearchY, frame.Attr2, std::string(List->SearchWidth, frame.FrameChar(6)));
    }
    std::string t = Text;
    // Two columns go to the blanks around the text, and the end of a long text is what stays
    // visible: with SearchWidth 12, a text of 13 characters shows its last 10. An empty text draws
    // nothing here, so the lines above have already wiped the field.
    const int keep = List->SearchWidth - 2;
    if (static_cast<int>(t.size()) > keep) t = t.substr(t.size() - static_cast<std::size_t>(std::max(keep, 0)));
    if (!t.empty()) ui::WriteAt(List->SearchX, List->SearchY, List->SearchAttr, " " + STRLOWER(t) + " ");
}

TAnsiListBox::TAnsiListBox() : Box(std::make_unique<TAnsiMenuBox>()) {
    Bar.LowChar = static_cast<char>(0xB0);
    Bar.HighChar = static_cast<char>(0xB2);
    Bar.Format = 1;
    Bar.Active = 1;
    if (TBBSIO* io = SessionIO()) io->BUFFLUSH();
}

TAnsiListBox::~TAnsiListBox() = default;

// ---- Items ----------------------------------------------------------------------

void TAnsiListBox::ADD(const std::string& Text, uint8_t Tag) {
    // A full list drops the new item without telling the caller. Count mirrors Items.size() and
    // has to be set again after any change to Items, because the drawing and moving code tests
    // Count before it indexes.
    if (Count >= ListBoxMaxItems) return;
    Items.push_back({Text.substr(0, 255), Tag});
    Count = static_cast<int32_t>(Items.size());
    if (Tag == 1) TaggedCount++;
}

void TAnsiListBox::INSERT(int32_t Index, const std::string& Text, uint8_t Tag) {
    // Indexes count from 1, and Count + 1 is accepted as the place after the last item. Anything
    // further out is ignored.
    if (Count >= ListBoxMaxItems || Index < 1 || Index > Count + 1) return;
    Items.insert(Items.begin() + (Index - 1), TAnsiListBoxItem{Text.substr(0, 255), Tag});
    Count = static_cast<int32_t>(Items.size());
}

void TAnsiListBox::DELETE(int32_t Index) {
    if (Index < 1 || Index > Count) return;
    Items.erase(Items.begin() + (Index - 1));
    Count = static_cast<int32_t>(Items.size());
}

void TAnsiListBox::GET(int32_t Index, std::string& Text, bool& Tagged) const {
    if (Index < 1 || Index > Count) {
        Text.clear();
        Tagged = false;
        return;
    }
    Text = Items[static_cast<std::size_t>(Index - 1)].Text;
    // Tag 1 alone reads as tagged; an item with tag 2 comes back as not tagged.
    Tagged = Items[static_cast<std::size_t>(Index - 1)].Tag == 1;
}

void TAnsiListBox::CLEAR() {
    Items.clear();
    Count = 0;
    TaggedCount = 0;
}

void TAnsiListBox::SELECTALL() {
    if (!AllowTag) return;
    for (TAnsiListBoxItem& it : Items)
        if (it.Tag == 0) {
            it.Tag = 1;
            TaggedCount++;
        }
}

void TAnsiListBox::SETSEARCHPROC(TANSILISTBOXSEARCHPROC Proc, void* Data) {
    SearchProc = Proc;
    SearchData = Data;
}

void TAnsiListBox::SETUPDATEPROC(TANSILISTBOXUPDATEPROC Proc, void* Data) {
    UpdateProc = Proc;
    UpdateData = Data;
}

bool TAnsiListBox::IsSeparator(int32_t Index) const {
    // A separator is an item whose text begins with byte 2. The bounds are tested first, so
    // callers may pass 0 or Count + 1 and get false.
    return Index >= 1 && Index <= Count && !Items[static_cast<std::size_t>(Index - 1)].Text.empty() &&
           Items[static_cast<std::size_t>(Index - 1)].Text[0] == '\x02';
}

// ---- Sorting --------------------------------------------------------------------

bool TAnsiListBox::Greater(const std::string& A, const std::string& B, int Level) const {
    const TAnsiListBoxSortKey& key = SortKeys[Level - 1];
    std::string a = Field(A, key.Field), b = Field(B, key.Field);
    if (IgnoreCase) {
        a = STRUPPER(a);
        b = STRUPPER(b);
    }
    // Level counts from 1 while SortKeys counts from 0, so SortKeys[Level] is the next key. Equal
    // fields pass the decision to that key until the fourth level, or until a key with field 0
    // ends the chain.
    if (a == b && Level < 4 && SortKeys[Level].Field != 0) return Greater(A, B, Level + 1);
    switch (key.Mode) {
    // Descending order swaps the operands rather than negating the result, so equal texts still
    // give false. SORT depends on that: its scans stop at an item equal to the pivot and so stay
    // inside the range.
    case SortTextDesc: return b > a;
    case SortNumber: return STRS2I(a) > STRS2I(b);
    default: return a > b;
    }
}

void TAnsiListBox::SORT(int32_t Low, int32_t High) {
    if (Count == 0) return;
    // The range is clamped, so a caller may sort just a part of the list. Separators get no
    // special treatment and move like other items when they lie inside it.
    Low = std::max(Low, 1);
    High = std::min(High, Count);
    auto text = [this](int32_t i) -> const std::string& {
        return Items[static_cast<std::size_t>(i - 1)].Text;
    };
    // Hoare's partition; the smaller part recurses, the larger one loops.
    while (Low < High) {
        // The pivot has to be a copy, since the swaps below move the items that text() refers to.
        // With C, A, B the pivot is A: the first pass swaps items 1 and 2 and ends with i = 2, j =
        // 1, and the next pass sorts items 2 and 3.
        const std::string pivot = text((Low + High) / 2);
        int32_t i = Low, j = High;
        do {
            while (Greater(pivot, text(i), 1)) ++i;
            while (Greater(text(j), pivot, 1)) --j;
            if (i <= j) {
                std::swap(Items[static_cast<std::size_t>(i - 1)], Items[static_cast<std::size_t>(j - 1)]);
                ++i;
                --j;
            }
        } while (i <= j);
        // Recursing into the smaller part at most halves the range at each level, which keeps the
        // stack shallow even when the partitions are very uneven.
        if (j - Low < High - i) {
            if (Low < j) SORT(Low, j);
            Low = i;
        } else {
            if (i < High) SORT(i, High);
            High = j;
        }
    }
}

// ---- Drawing ----------------------------------------------------------------------

void TAnsiListBox::UPDATEBAR(uint8_t X, uint8_t Y, int32_t Index, bool Highlighted) {
    const bool item = Index >= 1 && Index <= Count;
    const TAnsiListBoxItem none{};
    // Rows below the last item come here with an Index past Count. They are drawn from an empty
    // item, which wipes whatever stood there before.
    const TAnsiListBoxItem& it = item ? Items[static_cast<std::size_t>(Index - 1)] : none;
    // A callback replaces the whole drawing of the row, tag mark included. It gets the raw text,
    // with separator bytes and field separators still in it.
    if (UpdateProc) {
        UpdateProc(X, Y, static_cast<uint8_t>(Width), Highlighted, it.Text, it.Tag, TaggedCount,
                   UpdateData);
        return;
    }
    std::string row;
    if (item && !IsSeparator(Index)) row = " " + it.Text + " ";
    const int w = std::max<int>(Width, 0);
    if (static_cast<int>(row.size()) > w) row.resize(static_cast<std::size_t>(w));
    switch (Align) {
    case 1: row = STRPADL(row, w, ' '); break;
    case 2: row = STRPADC(row, w, ' ', true); break;
    default: row = STRPADR(row, w, ' '); break;
    }
    ui::WriteAt(X, Y, Highlighted ? HiAttr : LoAttr, row.substr(0, static_cast<std::size_t>(w)));
    // The mark goes on after the row because TagX, as OPEN sets it, is the row's first column,
    // where left-aligned text has its leading blank. Drawn earlier, it would be overwritten.
    if (AllowTag) ui::WriteAt(TagX, Y, TagAttr, std::string(1, it.Tag == 1 ? TagChar : ' '));
}

void TAnsiListBox::UPDATEPERCENT() {
    TBBSIO* io = SessionIO();
    if (!io || !Bar.Active || Count <= 0 || Bar.Size == 0) return;
    if (Bar.Format == 0) {
        uint16_t percent = 0;
        io->ANSIGOTOXY(Bar.X, Bar.Y);
        io->BUFADDSTR(io->DRAWPERCENT(Bar, static_cast<uint16_t>(std::max<int16_t>(Current, 0)),
                                      static_cast<uint16_t>(Count), percent));
        return;
    }
    // With 40 items and a bar of 10 rows, item 20 puts the marker at offset 5 and item 40 at 9
    // instead of 10, which would be below the bar. The test for the top comes last, so a list of
    // one item shows its marker at the top.
    int p = Current * Bar.Size / Count;
    if (Current >= Count) p = Bar.Size - 1;
    if (p < 0 || Current == 1 || HASMORE(true) == -1) p = 0;
    const int row = Bar.Y + p;
    // LastPos is the screen row of the marker, with 0 for none drawn yet. An unmoved marker sends
    // nothing, and a moved one first gets its old row painted back as track.
    if (row == Bar.LastPos) return;
    if (Bar.LastPos != 0) ui::WriteAt(Bar.X, Bar.LastPos, Bar.LowAttr, std::string(1, Bar.LowChar));
    ui::WriteAt(Bar.X, row, Bar.HighAttr, std::string(1, Bar.HighChar));
    io->ANSICOLOR(7);
    Bar.LastPos = static_cast<uint8_t>(row);
}

void TAnsiListBox::UPDATE() {
    for (int i = 0; i < Rows; ++i)
        UPDATEBAR(static_cast<uint8_t>(X1 + 1), static_cast<uint8_t>(Y1 + 1 + i), Top + i,
                  Top + i == Current);
    UPDATEPERCENT();
    if (TBBSIO* io = SessionIO()) io->BUFFLUSH();
}

void TAnsiListBox::RedrawMove(int16_t OldCurrent, int16_t OldTop) {
    // An unchanged Top means the other rows still show the right items, so repainting two rows is
    // enough. A scrolled window needs every row again.
    if (Top != OldTop) {
        UPDATE();
        return;
    }
    auto row = [this](int32_t Index, bool High) {
        if (Index >= Top && Index <= Top + Rows - 1)
            UPDATEBAR(static_cast<uint8_t>(X1 + 1), static_cast<uint8_t>(Y1 + 1 + Index - Top),
                      Index, High);
    };
    // The old row goes first: when both indexes are the same, the highlighted drawing must be the
    // one that remains.
    row(OldCurrent, false);
    row(Current, true);
    UPDATEPERCENT();
    if (TBBSIO* io = SessionIO()) io->BUFFLUSH();
}

// ---- Moving -----------------------------------------------------------------------

int32_t TAnsiListBox::HASMORE(bool Up) const {
    // Finds the nearest item in that direction that is not a separator, without moving, and gives
    // -1 when there is none.
    if (Up) {
        for (int32_t i = Current - 1; i >= 1; --i)
            if (!IsSeparator(i)) return i;
    } else {
        for (int32_t i = Current + 1; i <= Count; ++i)
            if (!IsSeparator(i)) return i;
    }
    return -1;
}

void TAnsiListBox::CALCULATEMOVE(bool Up, bool Redraw) {
    const int16_t oldCurrent = Current, oldTop = Top;
    // Nothing is left to select and the end of the list is in view. The row is still repainted,
    // because HandleKey calls this right after changing a tag and the new mark would otherwise not
    // show on the last item.
    if (!Up && Count <= Top + Rows - 1 && HASMORE(false) == -1) {
        if (Redraw) RedrawMove(Current, Top);
        return;
    }
    if (Up && Top == 1 && HASMORE(true) == -1) return;
    // Steps one item at a time so that Top scrolls along at the window's edge. With Rows 5, Top 1,
    // Current 5 and a separator at 6, two steps end at Current 7 and Top 3. The walk can stop on a
    // separator at either end of the list, which brings it into view; OPEN's loop then moves off
    // it.
    do {
        if (Up) {
            if (Current <= 1) break;
            if (Current == Top && Top > 1) Top--;
            Current--;
        } else {
            if (Current >= Count) break;
            if (Current == Top + Rows - 1) Top++;
            Current++;
        }
    } while (IsSeparator(Current) && Current != Count && Current != 1);
    if (Redraw) RedrawMove(oldCurrent, oldTop);
}

void TAnsiListBox::FOCUS(int16_t Index, bool Redraw) {
    if (Count == 0) {
        Current = 0;
        Top = 1;
        return;
    }
    // A list emptied (Current 0) and filled again starts at its top rather
    // than walking to its end looking for item 0.
    if (Index < 1) Index = 1;
    bool up = false;
    // A current item outside the window cannot be walked from with Top in step, so the walk starts
    // again at item 1, always downwards.
    if (Current < Top || Current > Top + Rows - 1) {
        Current = 1;
        Top = 1;
    } else {
        up = Index < Current;
    }
    if (Index == Current && Current <= Count) return;
    while (true) {
        const int32_t next = HASMORE(up);
        if (next == -1) break;
        // Redraws on the step that lands on Index and skips it for the steps before, so a long
        // walk does not paint every stop.
        CALCULATEMOVE(up, Redraw && next == Index);
        if (Current == Index) break;
    }
}

// ---- Search ----------------------------------------------------------------------

void TAnsiListBox::Search() {
    const int16_t oldTop = Top, oldCurrent = Current;
    if (SearchProc) SearchProc(this, SearchText, SearchData);
    auto matches = [this](int32_t i) {
        // SearchText is already in upper case, as HandleKey converts each character it adds, so
        // upper-casing the item is enough to ignore case.
        return STRUPPER(Items[static_cast<std::size_t>(i - 1)].Text).find(SearchText) !=
               std::string::npos;
    };
    // From the next item to the end, then once from the top: the current
    // item itself is never the match.
    int32_t found = -1;
    // From item 7 of 10 this tries 8 to 10 and then 1 to 6.
    for (int32_t i = Current + 1; i <= Count && found == -1; ++i)
        if (matches(i)) found = i;
    for (int32_t i = 1; i < Current && found == -1; ++i)
        if (matches(i)) found = i;
    if (found == -1) return;
    // The window moves just far enough to hold the match, so a match already on the screen does
    // not scroll the list.
    while (Current < found) {
        Current++;
        if (Current > Top + Rows - 1) Top++;
    }
    while (Current > found) {
        Current--;
        if (Current < Top) Top--;
    }
    if (Top != oldTop || Current != oldCurrent) RedrawMove(oldCurrent, oldTop);
}

void TAnsiListBox::ClearSearch() {
    // The callback runs with an empty text so that it can take the search field off the screen;
    // with no search under way it is not called at all.
    if (SearchText.empty()) return;
    SearchText.clear();
    if (SearchProc) SearchProc(this, SearchText, SearchData);
}

// ---- The list on the screen ---------------------------------------------------------

void TAnsiListBox::OPEN(uint8_t AX1, uint8_t AY1, uint8_t AX2, uint8_t AY2) {
    TBBSIO* io = SessionIO();
    if (!NoBox) {
        // Opened again without a CLOSE (a caller's key loop): the screen
        // under the list was saved the first time, and saving it again
        // would keep the list itself for CLOSE to put back.
        const bool up = Box->Opened && Box->X1 == AX1 && Box->Y1 == AY1 && Box->X2 == AX2 &&
                        Box->Y2 == AY2;
        if (!up) {
            Box->OPEN(AX1, AY1, AX2, AY2);
        } else if (!NoRedraw) {
            // Box->OPEN overwrites Image, so the first saved screen is set aside and put back
            // afterwards. It is held on the heap rather than on the stack.
            const auto under = std::make_unique<TBUFFERIMAGEREC>(Box->Image);
            Box->OPEN(AX1, AY1, AX2, AY2);
            Box->Image = *under;
        }
    }
    if (CloseX != 0) ui::WriteAt(CloseX, CloseY, CloseAttr, " X ");
    // Zero means not set. These values, like those of the bar below, are filled in from the
    // corners and the frame and then kept, so a later OPEN with other corners still uses them
    // unless they are set to 0 again.
    if (SearchX == 0) SearchX = static_cast<uint8_t>(AX1 + 2);
    if (SearchY == 0) SearchY = AY2;
    if (SearchAttr == 0) SearchAttr = Box->Attr4;
    X1 = AX1;
    Y1 = AY1;
    // The columns strictly between the borders: AX1 = 10 and AX2 = 31 give 20, columns 11 to 30.
    // Rows is worked out the same way.
    Width = static_cast<int16_t>(AX2 - AX1 - 1);
    Rows = static_cast<int16_t>(AY2 - AY1 - 1);
    TagX = static_cast<uint8_t>(AX1 + 1);
    // Items may have been deleted since the last OPEN, so Current is brought back into range
    // before FOCUS compares it with the window.
    if (Current > Count) Current = static_cast<int16_t>(Count);
    FOCUS(Current, false);
    if (Bar.LowAttr == 0) Bar.LowAttr = Box->Attr2;
    if (Bar.HighAttr == 0) Bar.HighAttr = Box->Attr2;
    if (Bar.Size == 0) Bar.Size = static_cast<uint8_t>(std::max<int16_t>(Rows, 0));
    if (Bar.X == 0) Bar.X = static_cast<uint8_t>(X1 + Width + 1);
    if (Bar.Y == 0) Bar.Y = static_cast<uint8_t>(Y1 + 1);
    // The track is about to be drawn afresh, so the marker must count as not drawn, or
    // UPDATEPERCENT could skip it as unmoved.
    Bar.LastPos = 0;
    if (!NoRedraw && Bar.Active && Bar.Format == 1) {
        for (int i = 1; i <= Bar.Size; ++i)
            ui::WriteAt(Bar.X, Bar.Y + i - 1, Bar.LowAttr, std::string(1, Bar.LowChar));
        if (io) io->ANSICOLOR(7);
    }
    // Frame and bar are enough here: no items are drawn, no key is read and ExitCode keeps its
    // value. NoRedraw is not reset on this path either.
    if (DrawOnly) {
        if (io) io->BUFFLUSH();
        return;
    }
    if (!NoRedraw) UPDATE();
    SearchText.clear();
    if (!NoRedraw && CONSOLE) {
        // The cells are read after the frame is drawn and before the search callback can write
        // over them. One missing cell drops the whole copy, since a partial one could not be
        // matched to its columns.
        SearchUnder.clear();
        for (int x = SearchX; x < SearchX + SearchWidth; ++x) {
            const TScreenCell* c = CONSOLE->Cell(x, SearchY);
            if (!c) {
                SearchUnder.clear();
                break;
            }
            SearchUnder += static_cast<char>(c->Ch ? c->Ch : ' ');
            SearchUnder += static_cast<char>(c->Attr);
        }
    }
    if (!NoRedraw && SearchProc) SearchProc(this, SearchText, SearchData);
    // NoRedraw holds for a single OPEN.
    NoRedraw = 0;
    if (!io) return;
    ui::ArrowKeys arrows;
    bool keepSearch = false;
    while (!ui::ShuttingDown()) {
        // A search lives from one key to the next just when HandleKey sets keepSearch. Any other
        // key that stays in the list, such as an arrow, ends it here.
        if (!keepSearch) ClearSearch();
        keepSearch = false;
        // Home, End, a page move, a click or a search can land on a separator. It is left
        // downwards first, and upwards if nothing below can be selected.
        if (IsSeparator(Current)) {
            CALCULATEMOVE(false, true);
            if (IsSeparator(Current)) CALCULATEMOVE(true, true);
        }
        bool ext;
        const uint8_t k = ui::ReadKey(ext);
        // On a shutdown ExitCode keeps its earlier value, so it does not tell the caller that a
        // key ended the list.
        if (ui::ShuttingDown()) return;
        if (HandleKey(k, ext, keepSearch)) return;
    }
}

bool TAnsiListBox::HandleMouse() {
    const TBBSIO* io = SessionIO();
    const int mx = io->MouseX, my = io->MouseY;
    if (CloseX != 0 && MOUSEINREGION(mx, my, CloseX, CloseY, CloseX + 3, CloseY)) {
        ClearSearch();
        // The close mark answers as Escape even when ExitKeys does not contain it.
        ExitCode = KeyEscape;
        return true;
    }
    if (!MOUSEINREGION(mx, my, X1 + 1, Y1 + 1, X1 + Width, Y1 + Rows)) return false;
    // The first row is Y1 + 1 and shows Top: with Top 11 and Y1 5, a click on row 8 is item 13. A
    // click on the current item answers as Enter, while one on another item just selects it.
    const int32_t item = Top + my - Y1 - 1;
    if (item == Current) {
        ClearSearch();
        ExitCode = KeyEnter;
        return true;
    }
    if (item >= 1 && item <= Count) {
        Current = static_cast<int16_t>(item);
        UPDATE();
    }
    return false;
}

bool TAnsiListBox::HandleKey(uint8_t Key, bool Extended, bool& KeepSearch) {
    const int16_t oldCurrent = Current, oldTop = Top;
    if (!Extended) {
        // The tag key comes before the exit keys and the search. When tagging is off, or the item
        // has tag 2, the same key falls through and can end the list or be searched for.
        if (Key == static_cast<uint8_t>(TagKey) && Count > 0 && AllowTag && Current >= 1 &&
            Items[static_cast<std::size_t>(Current - 1)].Tag != 2) {
            uint8_t& tag = Items[static_cast<std::size_t>(Current - 1)].Tag;
            tag = tag == 1 ? 0 : 1;
            TaggedCount = static_cast<uint16_t>(tag == 1 ? TaggedCount + 1 : TaggedCount - 1);
            CALCULATEMOVE(false, true);
        } else if (ExitKeys.find(static_cast<char>(Key)) != std::string::npos) {
            ClearSearch();
            ExitCode = static_cast<char>(Key);
            return true;
        } else if (Key == KeyCtrlA) {
            KeepSearch = true;
            Search();
        } else if (Key == KeyCtrlY) {
            // only the search text goes, at the top of the loop
        } else if (Key == KeyBackspace) {
            if (!SearchText.empty()) {
                SearchText.pop_back();
                KeepSearch = true;
                Search();
            }
        } else if (Key >= 32 && Key != 255) {
            // The limit matches the 255 characters an item text is cut to; further characters
            // leave the text as it is but still search again.
            if (SearchText.size() < 255) SearchText += STRUPPER(std::string(1, static_cast<char>(Key)));
            KeepSearch = true;
            Search();
        }
        return false;
    }
    switch (Key) {
    case ExtMouse:
        return HandleMouse();
    case ExtHome:
        if (HASMORE(true) != -1) {
            Current = 1;
            Top = 1;
            RedrawMove(oldCurrent, oldTop);
        }
        return false;
    case ExtUp:
        CALCULATEMOVE(true, true);
        return false;
    case ExtPgUp:
    case ExtLeft:
        if (HASMORE(true) != -1) {
            // Current and Top go back by the same amount, which keeps the bar on its screen row
            // until either reaches 1. With Rows 10, Current 25 and Top 20 become 15 and 10.
            Current = static_cast<int16_t>(Current - Rows < 2 ? 1 : Current - Rows);
            Top = static_cast<int16_t>(std::max(Top - Rows, 1));
            RedrawMove(oldCurrent, oldTop);
        }
        return false;
    case ExtPgDn:
    case ExtRight:
        if (HASMORE(false) != -1) {
            // Count - Rows + 1 puts the last item on the bottom row. With Rows 10 and Count 25,
            // Current 12 and Top 8 become 22 and 18, and Top is then pulled back to 16. A list
            // shorter than the window would get a Top below 1, so it leaves Top alone.
            if (Rows < Count) {
                Current = static_cast<int16_t>(std::min<int32_t>(Current + Rows, Count));
                Top = static_cast<int16_t>(Top + Rows);
                if (Top + Rows > Count) Top = static_cast<int16_t>(Count - Rows + 1);
            } else {
                Current = static_cast<int16_t>(Count);
            }
            RedrawMove(oldCurrent, oldTop);
        }
        return false;
    case ExtEnd:
        if (HASMORE(false) != -1) {
            if (Rows < Count) Top = static_cast<int16_t>(Count - Rows + 1);
            Current = static_cast<int16_t>(Count);
            RedrawMove(oldCurrent, oldTop);
        }
        return false;
    case ExtDown:
        CALCULATEMOVE(false, true);
        return false;
    default:
        // Reached just for keys without a case above, so an arrow or paging code in ExtExitKeys
        // has no effect.
        if (ExtExitKeys.find(static_cast<char>(Key)) != std::string::npos) {
            ClearSearch();
            ExitCode = static_cast<char>(Key);
            return true;
        }
        return false;
    }
}

void TAnsiListBox::CLOSE() {
    // With NoBox, OPEN opened no frame, so there is none to take down.
    if (!NoBox) Box->CLOSE();
}
