// The screen primitives, the colour schemes, the list box's store, sort and
// moves, and the yes/no boxes when the session ends, on an in-memory
// console with keys from a pipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/session/io_fixture.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Ansi_MenuInput.h"
#include "ui/BBS_Ansi_Schemes.h"

namespace {

using session_test::IOTest;

// Runs the drawing routines against the fixture's console, then reads characters and colour bytes
// back from its cells. A test that needs input queues keys with Type before it opens the box or
// list, because the call returns when a key or the end of the session closes it. Columns and rows
// count from 1, as in the calls under test. Tests that loop over cases clear the screen or the
// ShutDown flag between runs, since both outlast a single case.
class Widget : public IOTest {
protected:
    uint8_t AttrAt(int X, int Y) const { return Console->Cell(X, Y)->Attr; }
    std::string Text(int X, int Y, int N) const { return Row(Y).substr(static_cast<std::size_t>(X - 1), static_cast<std::size_t>(N)); }
};

// ---- WRITEXYPIPE -------------------------------------------------------------------

struct PipeCase {
    const char* Text;
    // Zero or less sets no limit: the text goes out whole and no blanks follow it.
    int16_t Width;
    const char* Shown;  // the row from column 1, blanks cut
    int Blanks;         // blanks written in colour 7 after the text
};

TEST_F(Widget, WritePipeKeepsToTheVisibleWidth) {
    // Colour codes take no width. "|14ABCDE|12FGHIJKLM" at width 10 counts 5 + 5 letters and drops
    // KLM. A bar that starts no valid code is text: "|39ab" is a code, leaving "ab" and 2 blanks,
    // while "|40ab" is five characters cut to "|40a". In "||12" the first bar is shown and "|12"
    // still acts as a code, so one character and 5 blanks fill width 6.
    const std::vector<PipeCase> cases = {
        {"|14ABCDE|12FGHIJ", 10, "ABCDEFGHIJ", 0},
        {"|14ABCDE|12FGHIJKLM", 10, "ABCDEFGHIJ", 0},
        {"ab", 10, "ab", 8},
        {"|45xy", 6, "|45xy", 1},
        {"|Tqz", 6, "|Tqz", 2},
        {"||ab", 6, "||ab", 2},
        {"||12", 6, "|", 5},
        {"|39ab", 4, "ab", 2},
        {"|40ab", 4, "|40a", 0},
        {"whole text", 0, "whole text", 0},
        {"whole text", -3, "whole text", 0},
    };
    for (const PipeCase& c : cases) {
        Console->CLEARSCREEN();
        IO->ANSICOLOR(0x1F);
        // Thirty marks fill the row first, so every cell the next call leaves alone still shows
        // '#'.
        WRITEXY(1, 5, 0x1F, std::string(30, '#'));
        WRITEXYPIPE(1, 5, 0x13, c.Width, c.Text);
        const std::string shown = c.Shown;
        std::string row = Row(5);
        EXPECT_EQ(row.substr(0, shown.size()), shown) << c.Text;
        // Shown counts visible characters, and columns start at 1, so the padding begins at end +
        // 1. For "ab" at width 10, end is 2, the blanks are columns 3 to 10, and column 11 must
        // still hold a mark.
        const int end = static_cast<int>(shown.size());
        for (int i = 0; i < c.Blanks; ++i) {
            EXPECT_EQ(Console->Cell(end + 1 + i, 5)->Ch, ' ') << c.Text;
            EXPECT_EQ(AttrAt(end + 1 + i, 5), 7) << c.Text;
        }
        // The first cell after the padding proves that the write stopped at its width, and for
        // widths 0 and -3 that it added no blanks at all.
        EXPECT_EQ(Console->Cell(end + c.Blanks + 1, 5)->Ch, '#') << c.Text;
    }
}

TEST_F(Widget, WritePipeColoursAndThemeColours) {
    Core->Theme.Colors[3] = 0x4E;
    WRITEXYPIPE(1, 2, 0x13, 0, "a|14b|T3c");
    EXPECT_EQ(AttrAt(1, 2), 0x13);
    // A numeric code below 16 changes the foreground half alone: 0x13 with |14 becomes 0x1E,
    // keeping background 1.
    EXPECT_EQ(AttrAt(2, 2), 0x1E);
    // A theme code replaces the whole byte, background included, with the entry from Theme.Colors.
    EXPECT_EQ(AttrAt(3, 2), 0x4E);
    // The text goes out at once, unless the hold-output flag is set.
    Sent();
    WRITEXYPIPE(1, 3, 7, 0, "sent");
    // Nothing is found here with NoFlush clear, yet the text is found below with it set, so Sent
    // returns output still waiting rather than output already gone.
    EXPECT_EQ(Sent(), "");
    IO->NoFlush = 1;
    WRITEXYPIPE(1, 3, 7, 0, "held");
    EXPECT_NE(Sent().find("held"), std::string::npos);
}

TEST_F(Widget, WritesStopAtTheScreenEdge) {
    // A full row of dots above the last row makes a scroll visible: it would push the dots up into
    // row 23, which is checked last.
    WRITEXY(1, 24, 7, std::string(80, '.'));
    WRITEXY(75, 24, 0x1F, "0123456789");
    WRITEXY(75, 25, 0x1F, "0123456789");
    WRITEXY(1, 26, 0x1F, "below");
    // From column 75 there is room for six characters up to column 80. The other four are dropped,
    // not wrapped, or they would appear at the start of row 25.
    EXPECT_EQ(Row(24).substr(74), "012345");
    // The bottom-right cell is never written: the screen would scroll.
    EXPECT_EQ(Row(25), std::string(74, ' ') + "01234");
    EXPECT_EQ(Row(23), "");
}

TEST_F(Widget, MouseRegionsTakeTheCornersInAnyOrder) {
    // The corners arrive as bottom right, then top left. Each axis is put in order by itself and
    // written back through the references, giving 2, 3, 10, 8.
    int16_t x1 = 10, y1 = 8, x2 = 2, y2 = 3;
    MOUSEFIXCOORDS(x1, y1, x2, y2);
    EXPECT_EQ(std::vector<int>({x1, y1, x2, y2}), std::vector<int>({2, 3, 10, 8}));
    // The edges belong to the region: column 10 and row 3 are hits, while column 11 or row 2, one
    // step outside, is not. The test function orders the corners itself, so callers need not fix
    // them first.
    EXPECT_TRUE(MOUSEINREGION(10, 3, 10, 8, 2, 3));
    EXPECT_TRUE(MOUSEINREGION(2, 8, 2, 3, 10, 8));
    EXPECT_FALSE(MOUSEINREGION(11, 5, 2, 3, 10, 8));
    EXPECT_FALSE(MOUSEINREGION(5, 2, 2, 3, 10, 8));
}

TEST_F(Widget, HeadersByPlace) {
    struct Case { uint8_t Type; const char* Header; int Column; };
    // The box spans columns 5 to 20, so its inside is 14 wide from column 6. "Mid" is centred at 6
    // + (14 - 3) / 2 = 11, and "Right" ends on column 19, so it starts at 15. The 21 characters of
    // the long header give 6 + (14 - 21) / 2 = 3, left of the frame.
    const std::vector<Case> cases = {{0, "Mid", 11}, {1, "Left", 6}, {2, "Right", 15}, {3, "None", 0},
                                     // Longer than the inside: from its computed column regardless.
                                     {0, "A header far too long", 3}};
    for (const Case& c : cases) {
        Console->CLEARSCREEN();
        TAnsiMenuBox box;
        box.Shadow = false;
        box.HeaderType = c.Type;
        box.Header = c.Header;
        box.OPEN(5, 2, 20, 6);
        const std::size_t at = Row(2).find(c.Header);
        // Column 0 stands for a header that must not be drawn, which find reports as npos.
        EXPECT_EQ(c.Column == 0 ? std::string::npos : static_cast<std::size_t>(c.Column - 1), at) << c.Header;
    }
}

// ---- Schemes ------------------------------------------------------------------------

TEST_F(Widget, SchemesSetTheEditorColoursAndSkipMissingObjects) {
    TAnsiMenuBox box;
    const std::string title = "Files";
    SETTHEMEBOX(&box, nullptr, nullptr, &title, nullptr, 1);
    // A box header gets one blank on each side, added by the scheme call and not by the caller.
    EXPECT_EQ(box.Header, " Files ");
    EXPECT_EQ(box.Frame, 4);
    EXPECT_EQ(CFGTHEMEOKATTR, 30);
    // Turbo_Vision keeps the confirm colour of the scheme before it.
    SETTHEMEBOX(nullptr, nullptr, nullptr, nullptr, nullptr, 4);
    // The last value, 30, was left by scheme 1 above. These colours are shared state, so what
    // scheme 4 leaves behind depends on the call before it.
    EXPECT_EQ(std::vector<int>({CFGTHEMETEXTHI, CFGTHEMETEXTLO, CFGTHEMEFORMDATA, CFGTHEMEOKATTR}),
              std::vector<int>({127, 112, 113, 30}));
    // A header without a box changes nothing.
    TAnsiListBox list;
    TAnsiMenuInput input;
    SETTHEMEBOX(nullptr, nullptr, &list, &title, &input, 3);
    // The list's own box takes the frame and colour of scheme 3, but the title goes to the box
    // argument, which is null here.
    EXPECT_EQ(list.Box->Header, "");
    EXPECT_EQ(std::vector<int>({list.LoAttr, list.HiAttr, list.TagAttr, list.SearchAttr, list.CloseAttr,
                                list.Bar.LowAttr, list.Bar.HighAttr, list.Box->Frame, list.Box->Attr1}),
              std::vector<int>({7, 31, 15, 15, 15, 8, 8, 2, 8}));
    EXPECT_EQ(std::vector<int>({input.Attr, input.PadAttr}), std::vector<int>({31, 31}));
    SETTHEMEBOX(nullptr, nullptr, nullptr, nullptr, &input, 2);
    // Text and padding colours can differ: scheme 3 gives 31 for both, scheme 2 gives two values.
    EXPECT_EQ(std::vector<int>({input.Attr, input.PadAttr}), std::vector<int>({0x5F, 0x5D}));
    // -1 follows the configuration byte at once.
    BBSCFG.ConfigTheme = 2;
    SETTHEMEBOX(nullptr, nullptr, nullptr, nullptr, nullptr, -1);
    EXPECT_EQ(CFGTHEMEOKATTR, 0x5D);
    BBSCFG.ConfigTheme = 0;
    SETTHEMEBOX(nullptr, nullptr, nullptr, nullptr, nullptr, -1);
    EXPECT_EQ(CFGTHEMEOKATTR, 31);
}

// ---- Yes/no boxes when the session ends --------------------------------------------

TEST_F(Widget, AYesNoBoxThatEndsWithTheSessionAnswersNo) {
    // No key comes: the session ends after a few idle polls.
    EXPECT_FALSE(SHOWMSGBOX(1, "File exists. Overwrite?", true, 0));
    // The idle end of the session leaves ShutDown set. Without this reset the next box would begin
    // in an ended session instead of reaching its own end.
    Core->ShutDown = 0;
    EXPECT_FALSE(THEMEMESSAGEBOX(2, 1, 5, "Question", "Overwrite?"));
    Core->ShutDown = 0;
    // With no choice made, the colour picker hands back the attribute it was given.
    EXPECT_EQ(SELECTATTRIBUTE(0x9E, 0), 0x9E);
}

TEST_F(Widget, ThemeQuestionStartsOnNoOnlyWhenADefaultCodeAskedForNo) {
    struct Case { uint8_t Set, Default; const char* Keys; bool Answer; };
    // Enter takes the button the box starts on. Default 0 counts as No when Set is 1 and is
    // ignored when Set is 0, so the first case answers yes. In the last case Space moves from No
    // to Yes before Enter.
    const std::vector<Case> cases = {{0, 0, "\r", true}, {1, 1, "\r", true}, {1, 0, "\r", false},
                                     {1, 0, " \r", true}};
    for (const Case& c : cases) {
        IO->YNDefaultSet = c.Set;
        IO->YNDefault = c.Default;
        Type(c.Keys);
        // The casts to int print the flags as numbers; a uint8_t would be streamed as a raw
        // character.
        EXPECT_EQ(THEMEMESSAGEBOX(2, 1, 5, "Q", "Sure?"), c.Answer) << c.Keys << int(c.Set) << int(c.Default);
    }
}

TEST_F(Widget, TheOkBoxTakesNoKeyTypedBeforeIt) {
    // A key typed before the box is kept for the next read; the box closes
    // on the key typed once it is shown.
    ASSERT_EQ(::write(KeyPipe[1], "q", 1), 1);
    Type(" ");
    THEMEMESSAGEBOX(0, 1, 5, "Note", "Read this");
    // The early key was neither taken as the box's answer nor lost.
    EXPECT_EQ(IO->GETKEY(), 'q');
}

// ---- List box store, sort and moves ----------------------------------------------------

TEST_F(Widget, ListStoreHoldsTenThousandItems) {
    TAnsiListBox list;
    // Odd items are tagged. Adds 10001 to 10005 are refused and three of them carry a tag, yet the
    // tag count stays at 5000, so a refused add must not count.
    for (int i = 1; i <= 10005; ++i) list.ADD("item " + std::to_string(i), i % 2);
    EXPECT_EQ(list.Count, 10000);
    EXPECT_EQ(list.TaggedCount, 5000);
    list.INSERT(1, "first", 0);
    EXPECT_EQ(list.Count, 10000);
    // Item 10000 is even and untagged, so removing it frees a place without touching the tag
    // count.
    list.DELETE(10000);
    list.INSERT(1, "first", 1);
    list.INSERT(list.Count + 2, "nowhere", 0);
    std::string text;
    bool tagged = true;
    list.GET(1, text, tagged);
    EXPECT_EQ(text, "first");
    EXPECT_TRUE(tagged);
    // Both outputs hold values from the call before, so the checks show that a missing index
    // clears them instead of leaving them as they were.
    list.GET(10001, text, tagged);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(tagged);
    EXPECT_EQ(list.TaggedCount, 5000);  // INSERT does not count
    list.CLEAR();
    EXPECT_EQ(list.Count + list.TaggedCount, 0);
}

TEST_F(Widget, SelectAllTagsOnlyTaggableItems) {
    TAnsiListBox list;
    // Tag 2 marks an item that cannot be tagged, and ADD does not count it: of these three, "c"
    // alone makes up the first count of 1.
    list.ADD("a", 0);
    list.ADD("b", 2);
    list.ADD("c", 1);
    list.SELECTALL();
    EXPECT_EQ(list.TaggedCount, 1);
    list.AllowTag = 1;
    // Before AllowTag was set the same call did nothing. Now "a" becomes 1, "b" keeps its 2, and
    // "c", tagged already, is not counted twice.
    list.SELECTALL();
    EXPECT_EQ(list.TaggedCount, 2);
    EXPECT_EQ(std::vector<int>({list.Items[0].Tag, list.Items[1].Tag, list.Items[2].Tag}),
              std::vector<int>({1, 2, 1}));
}

std::vector<std::string> Sorted(TAnsiListBox& List) {
    // SORT takes a range counted from 1 with both ends included, and reorders the caller's list in
    // place.
    List.SORT(1, List.Count);
    std::vector<std::string> r;
    for (const auto& it : List.Items) r.push_back(it.Text);
    return r;
}

TEST_F(Widget, SortByFieldsAndModes) {
    using V = std::vector<std::string>;
    // Fields are separated by a NUL. It is built as a string because a NUL inside a plain literal
    // would end the text there.
    const std::string z(1, '\0');
    struct Case { TANSILISTBOXSORT Mode1; uint8_t Field2; TANSILISTBOXSORT Mode2; bool IgnoreCase; V In, Out; };
    // Field2 of 0 means no second level. "x" with 20 and "x" with 3 tie on the first field, so the
    // numeric second level puts 3 first, where text order would put 20 first. In number mode "abc"
    // falls between -2 and 7, as zero would.
    const std::vector<Case> cases = {
        {SortNumber, 0, SortText, false, {"10", "9", "100"}, {"9", "10", "100"}},
        {SortText, 0, SortText, false, {"10", "9", "100"}, {"10", "100", "9"}},
        {SortTextDesc, 0, SortText, false, {"b", "c", "a"}, {"c", "b", "a"}},
        {SortText, 0, SortText, false, {"b", "B", "a"}, {"B", "a", "b"}},
        {SortText, 0, SortText, true, {"b", "C", "a"}, {"a", "b", "C"}},
        // Equal first fields fall to the second level.
        {SortText, 2, SortNumber, false, {"x" + z + "20", "x" + z + "3", "a" + z + "9"},
         {"a" + z + "9", "x" + z + "3", "x" + z + "20"}},
        {SortNumber, 0, SortText, false, {"7", "abc", "-2"}, {"-2", "abc", "7"}},
    };
    for (const Case& c : cases) {
        TAnsiListBox list;
        list.SortKeys[0].Mode = c.Mode1;
        list.SortKeys[1] = {c.Field2, c.Mode2};
        list.IgnoreCase = c.IgnoreCase;
        for (const auto& t : c.In) list.ADD(t, 0);
        EXPECT_EQ(Sorted(list), c.Out);
    }
    // A tag travels with its item; a part of the list sorts alone.
    TAnsiListBox list;
    for (const char* t : {"d", "c", "b", "a"}) list.ADD(t, t[0] == 'c');
    // The range leaves "d" in place and turns c, b, a into a, b, c; the tag of "c" must arrive
    // with it at index 3.
    list.SORT(2, 4);
    EXPECT_EQ(list.Items[0].Text + list.Items[1].Text + list.Items[2].Text + list.Items[3].Text, "dabc");
    EXPECT_EQ(list.Items[3].Tag, 1);
    TAnsiListBox big;
    // 7919 and 3000 share no factor, so this yields each number from 0 to 2999 exactly once, in
    // scattered order.
    for (int i = 0; i < 3000; ++i) big.ADD(std::to_string((i * 7919) % 3000), 0);
    big.SortKeys[0].Mode = SortNumber;
    const V out = Sorted(big);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], std::to_string(i));
}

TEST_F(Widget, MovesSkipSeparators) {
    TAnsiListBox list;
    // A leading \x02 makes an item a separator: items 1, 3, 4 and 7 here.
    for (const char* t : {"\x02-", "one", "\x02-", "\x02-", "four", "five", "\x02-"}) list.ADD(t, 0);
    list.Rows = 3;
    list.Current = 1;
    list.Top = 1;
    // HASMORE returns the index of the next item that can be chosen, or -1 when there is none that
    // way.
    EXPECT_EQ(list.HASMORE(false), 2);
    EXPECT_EQ(list.HASMORE(true), -1);
    list.CALCULATEMOVE(false, false);
    EXPECT_EQ(list.Current, 2);
    list.CALCULATEMOVE(false, false);
    // The move jumps over 3 and 4 to 5. With three rows, Top becomes 5 - 3 + 1 = 3, so the item
    // lands on the last row.
    EXPECT_EQ(std::vector<int>({list.Current, list.Top}), std::vector<int>({5, 3}));
    list.CALCULATEMOVE(false, false);
    list.CALCULATEMOVE(false, false);
    // After item 6 nothing can be chosen further down, so the move does end on the closing
    // separator, which brings it into view.
    EXPECT_EQ(std::vector<int>({list.Current, list.Top}), std::vector<int>({7, 5}));
    list.CALCULATEMOVE(true, false);
    EXPECT_EQ(list.Current, 6);
    list.FOCUS(2, false);
    EXPECT_EQ(std::vector<int>({list.Current, list.Top}), std::vector<int>({2, 2}));
    TAnsiListBox empty;
    empty.Rows = 3;
    empty.FOCUS(1, false);
    // Current is 0 while the list is empty. FOCUS must accept that 0 once there are items and turn
    // it into 1.
    EXPECT_EQ(empty.Current, 0);
    // Filled again, it starts at its first item.
    for (const char* t : {"a", "b", "c", "d", "e"}) empty.ADD(t, 0);
    empty.FOCUS(empty.Current, false);
    EXPECT_EQ(std::vector<int>({empty.Current, empty.Top}), std::vector<int>({1, 1}));
}

TEST_F(Widget, RowsByAlignmentTagAndCallback) {
    TAnsiListBox list;
    list.ADD("ab", 1);
    list.ADD("\x02sep", 0);
    list.ADD("a much longer text", 0);
    list.Width = 10;
    list.TagX = 1;
    struct Case { uint8_t Align; int Index; const char* Row; };
    // Width 10 keeps a blank at the left: "ab" starts in column 2 when left aligned, in 8 when
    // right aligned and in 5 when centred. A text too long for the row is cut to 9 characters for
    // both alignments tried. The separator and an index past the end give blank rows.
    const std::vector<Case> cases = {{0, 1, " ab"}, {1, 1, "       ab"}, {2, 1, "    ab"},
                                     {0, 3, " a much lo"}, {1, 3, " a much lo"}, {0, 2, ""}, {0, 4, ""}};
    for (const Case& c : cases) {
        Console->CLEARSCREEN();
        list.Align = c.Align;
        list.UPDATEBAR(1, 5, c.Index, false);
        EXPECT_EQ(Row(5), c.Row) << int(c.Align) << " " << c.Index;
        // Column 10 carries the row colour even where the text is short or absent, so the bar is
        // painted to its full width.
        EXPECT_EQ(AttrAt(10, 5), list.LoAttr);
    }
    list.AllowTag = 1;
    list.Align = 0;
    list.UPDATEBAR(1, 6, 1, true);
    // The star appears once AllowTag is set; the tagged item showed none in the loop above. TagX
    // counts from the row's first column.
    EXPECT_EQ(Row(6), "*ab");
    EXPECT_EQ(AttrAt(1, 6), list.TagAttr);
    EXPECT_EQ(AttrAt(2, 6), list.HiAttr);
    struct Seen { std::string Text; uint8_t Tag = 9; uint16_t Tagged = 0; bool High = false; int X = 0, Width = 0; };
    Seen seen;
    // The lambda captures nothing and reaches the record through the data pointer, so that record
    // has to outlive the drawing calls.
    list.SETUPDATEPROC([](uint8_t X, uint8_t, uint8_t W, bool High, const std::string& Text, uint8_t Tag,
                          uint16_t Tagged, void* Data) {
        *static_cast<Seen*>(Data) = {Text, Tag, Tagged, High, X, W};
    }, &seen);
    list.UPDATEBAR(3, 7, 1, true);
    EXPECT_EQ(seen.Text + "|" + std::to_string(seen.Tag) + "|" + std::to_string(seen.Tagged) + "|" +
                  std::to_string(seen.High) + "|" + std::to_string(seen.X) + "|" + std::to_string(seen.Width),
              "ab|1|1|1|3|10");
    list.UPDATEBAR(3, 7, 9, false);
    EXPECT_EQ(seen.Text + "|" + std::to_string(seen.Tag), "|0");
    // Once a callback is set the list draws nothing itself, even for an index without an item.
    EXPECT_EQ(Row(7), "");
}

TEST_F(Widget, AHorizontalBarIsDrawnWhereItIsPlaced) {
    TAnsiListBox list;
    for (const char* t : {"a", "b", "c", "d"}) list.ADD(t, 0);
    list.Bar.Format = 0;
    list.Bar.Size = 10;
    list.Bar.X = 5;
    list.Bar.Y = 20;
    list.Current = 2;
    Type("\r");
    // Enter is already queued, so OPEN draws the list and bar, then returns. The bar's row 20 lies
    // below the box, which ends at row 9.
    list.OPEN(10, 3, 30, 9);
    EXPECT_EQ(list.ExitCode, '\r');
    // Half of ten: five position characters, five background characters.
    EXPECT_EQ(Row(20), std::string(4, ' ') + std::string(5, '\xB2') + std::string(5, '\xB0'));
}

}  // namespace
