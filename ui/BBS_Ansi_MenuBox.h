#pragma once
// BBS_Ansi_MenuBox: the screen primitives, the framed box TAnsiMenuBox, the
// theme boxes, the message and input boxes, the colour picker and the list
// box TAnsiListBox.
//
// Everything is drawn through the session's terminal layer (SESSION->IO), so
// it reaches the caller and the console image at once; a box reads back the
// console image to save what lies under it and to paint its shadow. Every
// write is kept inside the caller's screen: what would fall past the last
// column or row is not written, and the bottom-right cell never is (the
// terminal would scroll). Without a session nothing is drawn.
//
// Sources: BBS_Ansi_MenuBox.cpp (primitives, boxes), _Dialogs.cpp (message
// boxes, input box, colour picker), _List.cpp (the list box), _Menus.cpp
// (the theme lightbar menus).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/BBS_RECORDS.h"
#include "foundation/m_Output.h"

class TBBSIO;

// ---- Screen primitives -----------------------------------------------------

// Text at a position in a colour; display codes are not interpreted.
void WRITEXY(uint16_t X, uint16_t Y, uint16_t Attr, const std::string& Text);
// Text with the colour codes |00..|39 and |T0..|T9 at a position, kept to
// Width visible characters and padded to it with blanks in colour 7; a
// Width of 0 or less writes the whole text unpadded.
void WRITEXYPIPE(uint16_t X, uint16_t Y, uint16_t Attr, int16_t Width, const std::string& Text);

// Frame sets 1..8: top-left, top, top-right, left, right, bottom-left,
// bottom, bottom-right (CP437).
extern const std::string BOXFRAMETYPE[8];

// ---- TAnsiMenuBox ------------------------------------------------------------

class TAnsiMenuBox {
public:
    TAnsiMenuBox();  // CREATE
    virtual ~TAnsiMenuBox();
    TAnsiMenuBox(const TAnsiMenuBox&) = delete;
    TAnsiMenuBox& operator=(const TAnsiMenuBox&) = delete;

    uint8_t Frame = 6;
    uint8_t Attr1 = 127;  // top-left, top, left side and the inside
    bool ThreeD = true;
    uint8_t Attr2 = 120;  // right side, bottom line, bottom-right corner
    uint8_t Attr3 = 127;  // bottom-left corner
    uint8_t Attr4 = 120;  // top-right corner
    bool Shadow = true;
    uint8_t ShadowAttr = 0;
    uint8_t HeaderAttr = 31;
    uint8_t HeaderType = 0;  // 0 centred, 1 left, 2 right
    std::string Header;      // up to 255
    TBUFFERIMAGEREC Image{};
    std::unique_ptr<TBUFFERIMAGEREC> HiddenImage;
    bool Opened = false;
    int16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    int16_t InnerWidth = 0;

    void OPEN(int16_t AX1, int16_t AY1, int16_t AX2, int16_t AY2);
    // Flag is accepted and has no effect.
    void DRAWHEADER(const std::string& Text, bool Flag);
    void CLOSE();
    void HIDE();
    void SHOW();

    // The frame character at position 0..7 of the current set.
    char FrameChar(int Index) const;
};

// ---- Theme boxes --------------------------------------------------------------

// Theme box style Style (1..4, else 1) into Rec, and applied to Box.
void THEMEBOXDEFAULTS(uint8_t Style, RECTHEMEBOX& Rec, TAnsiMenuBox& Box);
// A framed box in the theme's style over the rectangle; it stays on the
// screen.
void THEMEBOX(uint8_t Style, const std::string& Title, uint8_t X1, uint8_t Y1, uint8_t X2,
              uint8_t Y2);

// ---- Message and input boxes ----------------------------------------------------

// Kind 0 an OK box, 1 a box left on the screen, 2 a YES/NO question (true
// for YES; No when the session ends while it waits).
bool THEMEMESSAGEBOX(uint8_t Kind, uint8_t Style, uint8_t Row, const std::string& Title,
                     const std::string& Text);
// In the configuration editor's colours (Theme -1: the configured scheme).
// Kind 0 an OK box, 1 a YES/NO question starting on Default (No when the
// session ends while it waits), 2 and above a box left on the screen.
bool SHOWMSGBOX(uint8_t Kind, const std::string& Text, bool Default, int16_t Theme);
std::string INBOX(const std::string& Title, const std::string& Prompt, const std::string& Default,
                  uint8_t FieldLength, uint8_t MaxLength, bool EscapeGivesEmpty, int16_t Theme);
// The colour picker; Escape (and the session's end) give Attr back.
uint8_t SELECTATTRIBUTE(uint8_t Attr, int16_t Theme);
// The picker with Backgrounds (8 or 16) palette rows, its frame from column
// 30 to Right starting at row Top; SELECTATTRIBUTE and the form's picker.
uint8_t PICKATTRIBUTE(uint8_t Attr, int16_t Theme, uint8_t Backgrounds, uint8_t Top, uint8_t Right,
                      bool Shadow);

// The theme lightbar menus (source _Menus.cpp). A vertical menu in theme
// box style Style at (Column, Row), items "K-Text" separated by ","
// (an empty entry an empty row, "K-" and blanks a hidden key); the chosen
// key, also left as the next key the session reads; 0 for none.
char THEMEVERTICALMENU(uint8_t Style, uint8_t Column, uint8_t Row, const std::string& Title,
                       const std::string& Items);
// A one-line menu at the cursor, items "K-Text[description]" separated by
// ","; Start the first selected item (from 1). The chosen key, 0 for none.
char HORIZONTALMENU(uint8_t Normal, uint8_t High, uint8_t HelpAttr, uint8_t Start,
                    const std::string& Items);

// ---- Mouse ------------------------------------------------------------------------

void MOUSEFIXCOORDS(int16_t& X1, int16_t& Y1, int16_t& X2, int16_t& Y2);
bool MOUSEINREGION(int16_t X, int16_t Y, int16_t X1, int16_t Y1, int16_t X2, int16_t Y2);

// ---- TAnsiListBox ---------------------------------------------------------------

enum TANSILISTBOXSORT : uint8_t { SortText = 0, SortTextDesc = 1, SortNumber = 2 };

class TAnsiListBox;
using TANSILISTBOXSEARCHPROC = void (*)(TAnsiListBox* Box, const std::string& Text, void* Data);
using TANSILISTBOXUPDATEPROC = void (*)(uint8_t X, uint8_t Y, uint8_t Width, bool Highlighted,
                                        const std::string& Text, uint8_t Tag,
                                        uint16_t TaggedCount, void* Data);

struct TAnsiListBoxItem {
    std::string Text;  // up to 255
    uint8_t Tag = 0;   // 0 not tagged, 1 tagged, 2 cannot be tagged
};

struct TAnsiListBoxSortKey {
    uint8_t Field = 0;  // field number, 0 = no further key
    TANSILISTBOXSORT Mode = SortText;
};

// The default search display: the text on the frame's bottom line.
void DEFLISTBOXSEARCH(TAnsiListBox* Box, const std::string& Text, void* Data);

inline constexpr int32_t ListBoxMaxItems = 10000;

class TAnsiListBox {
public:
    TAnsiListBox();  // CREATE
    virtual ~TAnsiListBox();
    TAnsiListBox(const TAnsiListBox&) = delete;
    TAnsiListBox& operator=(const TAnsiListBox&) = delete;

    std::vector<TAnsiListBoxItem> Items;  // item n at [n - 1]
    std::unique_ptr<TAnsiMenuBox> Box;
    uint8_t HiAttr = 31;
    uint8_t LoAttr = 113;
    uint8_t Align = 0;  // 0 left, 1 right, 2 centred
    std::string ExitKeys = std::string("\r\x1b");
    std::string ExtExitKeys;
    char ExitCode = 0;
    int16_t Current = 1;
    int16_t Top = 1;
    uint8_t NoBox = 0;
    int32_t Count = 0;
    uint8_t AllowTag = 0;
    char TagChar = '*';
    char TagKey = 9;
    uint8_t TagX = 0;
    uint8_t TagAttr = 127;
    uint16_t TaggedCount = 0;
    int16_t Width = 0;
    int16_t Rows = 0;
    uint8_t X1 = 0, Y1 = 0;
    uint8_t DrawOnly = 0;
    TANSILISTBOXSEARCHPROC SearchProc = DEFLISTBOXSEARCH;
    void* SearchData = nullptr;
    TANSILISTBOXUPDATEPROC UpdateProc = nullptr;
    void* UpdateData = nullptr;
    uint8_t SearchX = 0, SearchY = 0;
    uint8_t SearchAttr = 0;
    uint8_t SearchWidth = 17;
    std::string SearchText;
    // What stood under the search field when the list opened (characters
    // and colours in pairs): erasing the search puts it back, so a frame
    // that someone else drew there stays whole.
    std::string SearchUnder;
    TAnsiListBoxSortKey SortKeys[4] = {{1, SortText}, {}, {}, {}};
    uint8_t IgnoreCase = 0;
    RECPERCENT Bar{};
    uint8_t CloseX = 0, CloseY = 0;
    uint8_t CloseAttr = 113;
    uint8_t NoRedraw = 0;

    // Beyond ListBoxMaxItems items ADD and INSERT do nothing.
    void ADD(const std::string& Text, uint8_t Tag);
    void INSERT(int32_t Index, const std::string& Text, uint8_t Tag);
    void DELETE(int32_t Index);
    void GET(int32_t Index, std::string& Text, bool& Tagged) const;
    void CLEAR();
    void SELECTALL();
    void SETSEARCHPROC(TANSILISTBOXSEARCHPROC Proc, void* Data);
    void SETUPDATEPROC(TANSILISTBOXUPDATEPROC Proc, void* Data);
    void SORT(int32_t Low, int32_t High);
    void FOCUS(int16_t Index, bool Redraw);
    void OPEN(uint8_t AX1, uint8_t AY1, uint8_t AX2, uint8_t AY2);
    void CLOSE();
    void UPDATE();
    void UPDATEBAR(uint8_t X, uint8_t Y, int32_t Index, bool Highlighted);
    void UPDATEPERCENT();
    int32_t HASMORE(bool Up) const;
    void CALCULATEMOVE(bool Up, bool Redraw);

private:
    bool IsSeparator(int32_t Index) const;
    // Whether item a sorts after item b, from sort level Level (1..4).
    bool Greater(const std::string& A, const std::string& B, int Level) const;
    void Search();
    void ClearSearch();
    // After a move: two rows and the bar, or everything when Top moved.
    void RedrawMove(int16_t OldCurrent, int16_t OldTop);
    // Ends with true when the key closes the list.
    bool HandleKey(uint8_t Key, bool Extended, bool& KeepSearch);
    bool HandleMouse();
};
