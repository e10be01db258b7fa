#pragma once
// BBS_MENUDATA: one menu in memory (TMenuData) and its ".mnu" text file.
//
// A menu is a header (RecMenuInfo), up to 99 items and up to 25 commands per
// item. The file is plain text, one field per line; see docs/menus.md for
// the layout. The menu engine loads the current menu into its TMenuData and
// the menu editor edits menus through the same class.
//
// The marquee routines (PARSEMARQUEE, PARSEMARQUEETEXT) live here too: the
// engine needs them at run time and the menu editor builds on this library,
// so this is the one place both can reach. config/BBS_CFG_MENUEDIT.h names
// them for the editor.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/m_PString.h"

inline constexpr int MenuMaxItems = 99;
inline constexpr int MenuMaxCmds = 25;
// Items appended from "global.mnu" carry this ID.
inline constexpr uint16_t MenuGlobalID = 65535;

// Menu forms (MenuType).
enum : uint8_t { mtStandard = 0, mtLightbar = 1, mtLightbarGrid = 2, mtLightbarPrompt = 3 };
// Key input (InputType): the caller's own hot-key setting, hot keys, long keys.
enum : uint8_t { itUserDefined = 0, itHotKey = 1, itLongKey = 2 };
// Echo of typed keys (InputChars).
enum : uint8_t { icUppercase = 0, icLowercase = 1, icHidden = 2 };
// When an item is shown (ShowWhen).
enum : uint8_t { swHasAccess = 0, swAlways = 1, swNever = 2 };
// TIMER items (TimerType).
enum : uint8_t { ttEvery = 0, ttOncePerMenu = 1, ttOncePerRedraw = 2 };

struct RecMenuInfo {
    PString<30> Description{};
    PString<30> ACS{};
    PString<20> DispFile{};   // "@S" in it stands for the caller's security level
    PString<20> Fallback{};   // menu loaded when ACS fails; empty = previous menu
    PString<40> NodeStatus{};
    PString<160> Header{};
    PString<160> Prompt{};
    std::string Marquee;      // settings and text; after a load by the engine, the text only
    uint8_t LightX = 0;
    uint8_t LightY = 0;
    uint8_t MenuType = 0;
    uint8_t InputType = 0;
    uint8_t InputChars = 0;
    uint8_t DispCols = 0;     // 0 = no generated menu, 1..8
    uint8_t UseGlobal = 0;
    int32_t LastID = 0;
    // 80 left, 80 right, 132 left, 132 right, 160 left, 160 right.
    std::array<uint8_t, 6> Margins{};
    uint8_t ResetTimer = 0;
};

struct RecMenuCmd {
    PString<2> Cmd{};
    PString<30> ACS{};
    PString<250> Data{};
    uint8_t GridEvent = 0;  // 0 Selected, 1 Up, 2 Down, 3 Left, 4 Right, 5 Tab, 6 Escape,
                            // 7 PgUp, 8 PgDn, 9 Home, 10 End
};

// Order of the grid jumps in RecMenuItem::Jumps.
enum : uint8_t {
    jmpUp = 0, jmpDown, jmpLeft, jmpRight, jmpEscape, jmpTab, jmpPgUp, jmpPgDn, jmpHome, jmpEnd
};

struct RecMenuItem {
    uint16_t ID = 0;
    PString<160> Text{};
    PString<160> TextOff{};
    PString<160> TextOn{};
    PString<12> HotKey{};
    PString<30> ACS{};
    uint8_t ShowWhen = 0;
    uint8_t ReDraw = 0;
    std::array<uint8_t, 10> Jumps{};
    // Commands 1..CmdCount; element 0 is not used.
    std::array<std::unique_ptr<RecMenuCmd>, MenuMaxCmds + 1> Cmds{};
    uint8_t CmdCount = 0;
    uint8_t X = 0;
    uint8_t Y = 0;
    uint16_t Timer = 0;
    uint8_t TimerType = 0;
    uint8_t Armed = 0;  // run time only: a once-only timer item may still fire
};

// A copy of an item with copies of its commands.
std::unique_ptr<RecMenuItem> COPYMENUITEM(const RecMenuItem& From);

struct RECMENUMARQUEECHAR {
    char Ch = 0;
    uint8_t Attr = 0;
};

// The parsed marquee of a menu, in memory only.
struct RECMENUMARQUEE {
    uint8_t Active = 0;
    uint16_t X = 1;
    uint16_t Y = 1;
    uint16_t Size = 30;
    std::array<RECMENUMARQUEECHAR, 256> Chars{};  // [1..255]
    uint16_t Offset = 1;  // index of Chars shown at the left end of the field
    uint16_t Count = 0;   // characters used, 0..255
    uint16_t Speed = 250; // milliseconds between steps
    uint8_t Mode = 0;     // 0 scroll left, 1 scroll right
};

// Takes the seven setting numbers off the front of Text into Marquee (Text
// keeps only the marquee text) and parses the text.
void PARSEMARQUEE(std::string& Text, RECMENUMARQUEE& Marquee);
// Turns a text with colour and display codes into Marquee's coloured
// characters; Append adds them after those held. Settings stay.
void PARSEMARQUEETEXT(std::string Text, bool Append, RECMENUMARQUEE& Marquee);

class TMenuData {
public:
    TMenuData();            // CREATE
    virtual ~TMenuData();   // DESTROY
    TMenuData(const TMenuData&) = delete;
    TMenuData& operator=(const TMenuData&) = delete;

    RecMenuInfo Info;
    // Items 1..ItemCount; element 0 is not used.
    std::array<std::unique_ptr<RecMenuItem>, MenuMaxItems + 1> Items{};
    uint8_t ItemCount = 0;

    void UNLOAD();
    // Reads a .mnu file; with Append the items are added and the header
    // stays. True when the file was opened.
    bool LOAD(bool Append, const std::string& FileName);
    // Writes the whole menu, replacing the file through a temporary one.
    // False when it could not be written (the old file is then whole).
    bool SAVE(const std::string& FileName);
    void INSERTITEM(uint16_t Pos, bool WithCommand);
    void DELETEITEM(uint16_t Pos);
    void COPYITEM(uint16_t From, uint16_t To);
    void INSERTCOMMAND(uint16_t Item, uint16_t Pos);
    void DELETECOMMAND(uint16_t Item, uint16_t Pos);
    // Position of the first item with that ID, or -1.
    int16_t GETLOCATION(uint16_t ID) const;
    uint16_t GENERATEID();
    bool CREATENEWMENU(const std::string& FileName);
};
