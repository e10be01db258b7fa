#pragma once
// BBS_Ansi_MenuBox: theme boxes, message boxes, lightbar menus and the list
// box TAnsiListBox.
//
// This is the least form: nothing is drawn, no key is read and every choice
// comes back as "none". The UI toolkit replaces it.

#include <cstdint>
#include <string>
#include <vector>

#include "data/BBS_RECORDS.h"

// A framed box in the theme's style Style (1..4) over the rectangle; it
// stays on the screen.
void THEMEBOX(uint8_t Style, const std::string& Title, uint8_t X1, uint8_t Y1, uint8_t X2,
              uint8_t Y2);
// Kind 0 an OK box, 1 a box left on the screen, 2 a YES/NO question (true
// for YES).
bool THEMEMESSAGEBOX(uint8_t Kind, uint8_t Style, uint8_t Row, const std::string& Title,
                     const std::string& Text);
// Items "K-Text,K-Text,..."; the chosen item's key, 0 for none.
char THEMEVERTICALMENU(uint8_t Style, uint8_t Column, uint8_t Row, const std::string& Title,
                       const std::string& Items);
char HORIZONTALMENU(uint8_t Normal, uint8_t High, uint8_t HelpAttr, uint8_t Start,
                    const std::string& Items);
// Text at a position in a colour, display codes not interpreted.
void WRITEXY(uint16_t X, uint16_t Y, uint16_t Attr, const std::string& Text);

enum TANSILISTBOXSORT : uint8_t { SortText = 0, SortTextDesc = 1, SortNumber = 2 };

class TAnsiListBox;
using TANSILISTBOXSEARCHPROC = void (*)(TAnsiListBox* Box, const std::string& Text, void* Data);
using TANSILISTBOXUPDATEPROC = void (*)(uint8_t X, uint8_t Y, uint8_t Width, bool Highlighted,
                                        const std::string& Text, uint8_t Tag,
                                        uint16_t TaggedCount, void* Data);

struct TAnsiListBoxItem {
    std::string Text;  // up to 255
    uint8_t Tag = 0;   // 1 tagged
};

struct TAnsiListBoxSortKey {
    uint8_t Field = 0;  // word number, 0 = no further key
    TANSILISTBOXSORT Mode = SortText;
};

class TAnsiListBox {
public:
    TAnsiListBox();  // CREATE
    virtual ~TAnsiListBox();

    std::vector<TAnsiListBoxItem> Items;
    int32_t Count = 0;
    int16_t Current = 1;
    char ExitCode = 0;
    std::string ExitKeys = std::string("\r\x1b");
    uint8_t NoBox = 0;
    uint8_t NoRedraw = 0;
    uint16_t TaggedCount = 0;
    TAnsiListBoxSortKey SortKeys[4] = {{1, SortText}, {}, {}, {}};
    uint8_t IgnoreCase = 0;
    RECPERCENT Bar{};

    void ADD(const std::string& Text, uint8_t Tag);
    void CLEAR();
    void SORT(int32_t First, int32_t Last);
    // Returns at once as if Escape was pressed.
    void OPEN(uint8_t X1, uint8_t Y1, uint8_t X2, uint8_t Y2);
    void CLOSE();
    void SETSEARCHPROC(TANSILISTBOXSEARCHPROC Proc, void* Data);
    void SETUPDATEPROC(TANSILISTBOXUPDATEPROC Proc, void* Data);

    TANSILISTBOXSEARCHPROC SearchProc = nullptr;
    void* SearchData = nullptr;
    TANSILISTBOXUPDATEPROC UpdateProc = nullptr;
    void* UpdateData = nullptr;
};
