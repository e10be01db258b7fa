#pragma once
// BBS_Ansi_MenuForm: TAnsiMenuForm, a screen of labelled fields each bound
// to a variable of the caller and edited in place, and TAnsiPageForm, a long
// record editor laid out as up to six one-column pages in one box.
//
// Item types: 0 none (choosing it ends EXECUTE), 1 mouse target, 2 text,
// 3 yes/no, 4 byte, 5 word, 6 32-bit number, 7 option list, 8 path,
// 9 character, 10 colour, 11 access flags, 13 Julian date, 14 Unix date,
// 15 password, 16 masked text, 17 text with colour codes, 18 upper-case
// path, 19 bit of a 32-bit value, 20 percent bar, 21 FTN address.

#include <cstdint>
#include <memory>
#include <string>

#include "data/BBS_RECORDS.h"
#include "ui/BBS_Ansi_MenuInput.h"

struct FORMITEMREC;

// A custom item's own drawing (Mode 0) and editing (Mode 1) of its value.
using TFORMCUSTOMPROC = void (*)(uint8_t Mode, FORMITEMREC& Item, bool& Changed, void* Data);
// Draws the help line of the selected item instead of the form.
using TFORMHELPPROC = void (*)(const std::string& Title, const FORMITEMREC& Item);

inline constexpr char FormNoKey = static_cast<char>(255);
inline constexpr int FormMaxItems = 60;

struct FORMITEMREC {
    char HotKey = FormNoKey;  // upper case
    std::string Label;        // up to 60
    std::string Help;         // up to 120
    uint8_t LabelX = 0, LabelY = 0, LabelSize = 0;
    uint8_t FieldX = 0, FieldY = 0, FieldSize = 0;
    uint8_t ItemType = 0;
    uint16_t MaxSize = 0;
    int32_t MinNum = 0;
    int32_t MaxNum = 0;  // the bit mask of type 19
    // The caller's variable, of the kind the type names: std::string (2, 8,
    // 15..18), bool (3), uint8_t (4, 7, 10), uint16_t (5), int32_t (6, 13),
    // uint32_t (14, 19), char (9), ACCESSFLAGTYPE (11), RECPERCENT (20),
    // RECECHOMAILADDR (21).
    void* Value = nullptr;
    std::string Toggle;  // option words of type 7, up to 100
    TFORMCUSTOMPROC Custom = nullptr;
    void* CustomData = nullptr;
    uint16_t CallerValue = 0;
    AFDESCTYPE* Desc = nullptr;
};

class TAnsiMenuForm {
public:
    TAnsiMenuForm();  // CREATE
    virtual ~TAnsiMenuForm();
    TAnsiMenuForm(const TAnsiMenuForm&) = delete;
    TAnsiMenuForm& operator=(const TAnsiMenuForm&) = delete;

    std::string Title;  // up to 40
    std::unique_ptr<TAnsiMenuInput> Input;
    TFORMHELPPROC HelpProc = nullptr;
    std::unique_ptr<FORMITEMREC> Items[FormMaxItems];  // item n at [n - 1]
    uint16_t Count = 0;
    uint16_t Current = 1;
    bool Changed = false;
    bool ExitOnFirstUp = false;
    bool ExitOnLastDown = false;
    bool WasExtExit = false;
    bool ExitedUp = false;
    bool ExitedDown = false;
    std::string HiddenKeys;   // up to 30
    std::string ExtExitKeys;  // up to 30
    uint8_t HelpX = 5, HelpY = 24, HelpWidth = 75, HelpAttr = 15;
    uint8_t LoAttr = 112, HiAttr = 27;
    uint8_t DataAttr = 113;
    uint8_t LoKeyAttr = 127, HiKeyAttr = 31;
    uint8_t EditAttr = 31, EditPadAttr = 23;
    bool EscExits = true;

    void CLEAR();
    FORMITEMREC& Item(uint16_t Index) { return *Items[Index - 1]; }

    // Leading arguments of every adder: hot key, label, label column and
    // row, field column and row, label width. With 60 items they do nothing.
    void ADDNONE(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX, uint8_t FY,
                 uint8_t LS, const std::string& Help);
    void ADDCLICK(char HK, uint8_t X, uint8_t Y, uint8_t Width);
    void ADDSTR(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX, uint8_t FY,
                uint8_t LS, uint8_t FS, uint16_t MS, std::string* Var, const std::string& Help);
    void ADDPIPE(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX, uint8_t FY,
                 uint8_t LS, uint8_t FS, uint16_t MS, std::string* Var, const std::string& Help);
    void ADDCAPS(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX, uint8_t FY,
                 uint8_t LS, uint8_t FS, uint16_t MS, std::string* Var, const std::string& Help);
    void ADDPASS(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX, uint8_t FY,
                 uint8_t LS, uint8_t FS, uint16_t MS, std::string* Var, const std::string& Help);
    void ADDMASK(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX, uint8_t FY,
                 uint8_t LS, uint8_t FS, uint16_t MS, std::string* Var, const std::string& Help);
    void ADDPATH(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX, uint8_t FY,
                 uint8_t LS, uint8_t FS, uint16_t MS, std::string* Var, const std::string& Help);
    void ADDBOL(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX, uint8_t FY,
                uint8_t LS, uint8_t FS, bool* Var, const std::string& Help);
    void ADDBYTE(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX, uint8_t FY,
                 uint8_t LS, uint8_t FS, uint16_t MS, int32_t Low, int32_t High, uint8_t* Var,
                 const std::string& Help);
    void ADDWORD(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX, uint8_t FY,
                 uint8_t LS, uint8_t FS, uint16_t MS, int32_t Low, int32_t High, uint16_t* Var,
                 const std::string& Help);
    void ADDLONG(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX, uint8_t FY,
                 uint8_t LS, uint8_t FS, uint16_t MS, int32_t Low, int32_t High, int32_t* Var,
                 const std::string& Help);
    void ADDTOG(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX, uint8_t FY,
                uint8_t LS, uint8_t FS, int32_t Low, int32_t High, const std::string& Options,
                uint8_t* Var, const std::string& Help);
    void ADDCHAR(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX, uint8_t FY,
                 uint8_t LS, char* Var, const std::string& Help);
    void ADDATTR(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX, uint8_t FY,
                 uint8_t LS, uint8_t* Var, const std::string& Help);
    void ADDBAR(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX, uint8_t FY,
                uint8_t LS, RECPERCENT* Var, const std::string& Help);
    void ADDFLAG2(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX, uint8_t FY,
                  uint8_t LS, ACCESSFLAGTYPE* Var, AFDESCTYPE* Desc, const std::string& Help);
    void ADDBITS(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX, uint8_t FY,
                 uint8_t LS, uint32_t Mask, uint32_t* Var, const std::string& Help);
    // Any type with its variable (the page form's way in); null when full.
    FORMITEMREC* ADDITEM(uint8_t Type, char HK, const std::string& Label, uint8_t LX, uint8_t LY,
                         uint8_t FX, uint8_t FY, uint8_t LS, uint8_t FS, uint16_t MS, void* Var,
                         const std::string& Help);

    char EXECUTE(bool Redraw);
    void FIELDWRITE(uint16_t Index);
    void BARON(uint16_t Index);
    void BAROFF(uint16_t Index);
    void EDITOPTION();

    // Dialogs of EDITOPTION.
    void EDITCHARACTER(char& Ch);
    // Escape and the session's end give Attr back.
    uint8_t GETCOLORATTR(uint8_t Attr);
    void NEWEDITACCESSFLAGS(ACCESSFLAGTYPE& Flags, AFDESCTYPE& Descriptions);
    void EDITPERCENTBAR(RECPERCENT& Bar);

private:
    void Select(uint16_t Index);
    // Ends EXECUTE when true; Result is the ending key.
    bool Choose(uint16_t Index, char& Result);
    void EditPath(FORMITEMREC& I);
};

class TAnsiPageForm;
using TPAGEDRAWPROC = void (*)(void* Data);
using TPAGEKEYPROC = void (*)(char Key, bool& Redraw, bool& Changed, void* Data);

inline constexpr int PageFormMaxPages = 6;

class TAnsiPageForm {
public:
    explicit TAnsiPageForm(const std::string& Title);  // CREATE
    virtual ~TAnsiPageForm();
    TAnsiPageForm(const TAnsiPageForm&) = delete;
    TAnsiPageForm& operator=(const TAnsiPageForm&) = delete;

    std::string Title;      // up to 60
    std::string HelpTitle;  // up to 60
    uint8_t PageCount = 0;
    uint8_t LabelWidth = 16;
    uint8_t LabelX = 5;
    uint8_t BoxX1 = 4, BoxX2 = 76;
    uint8_t TopRow = 5;
    uint8_t BottomRow = 6;
    uint8_t LongestName = 0;
    uint8_t WidestField = 0;
    uint8_t CurrentPage = 1;
    std::unique_ptr<TAnsiMenuForm> Pages[PageFormMaxPages];  // page n at [n - 1]
    std::string PageNames[PageFormMaxPages];
    TPAGEDRAWPROC OnDraw = nullptr;
    void* OnDrawData = nullptr;
    TPAGEKEYPROC OnKey = nullptr;
    void* OnKeyData = nullptr;
    std::string ExtraExtKeys;  // up to 20
    std::string ExtraKeys;     // up to 20

    void CREATEPAGE(const std::string& Name);
    void ADD(uint8_t Type, const std::string& Label, uint8_t FieldWidth, uint16_t MaxLength,
             void* Var, const std::string& Help);
    void ADDBOL(const std::string& Label, bool* Var, const std::string& Help);
    // Type 4 (uint8_t), 5 (uint16_t) or 6 (int32_t).
    void ADDINT(uint8_t Type, const std::string& Label, int32_t Low, int32_t High, void* Var,
                const std::string& Help);
    void ADDTOG(const std::string& Label, int32_t Low, int32_t High, const std::string& Options,
                uint8_t* Var, const std::string& Help);
    void ADDNONE(const std::string& Label, uint16_t CallerValue, TFORMCUSTOMPROC Proc, void* Data,
                 const std::string& Help);
    void ADDBITS(const std::string& Label, uint32_t Mask, uint32_t* Var, const std::string& Help);
    void ADDFLAG(const std::string& Label, ACCESSFLAGTYPE* Var, AFDESCTYPE* Desc,
                 const std::string& Help);
    void ADDADDR(const std::string& Label, RECECHOMAILADDR* Var, const std::string& Help);
    void ASSIGNKEYS(TAnsiMenuForm& Page);
    void EXECUTE();
    bool CHANGED() const;

private:
    uint8_t Shown = 0;       // page drawn last, 0 none
    uint8_t LastItemRow = 0;  // the rows the page drawn last used
    void DrawPage();
};
