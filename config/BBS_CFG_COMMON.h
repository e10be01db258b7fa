#pragma once
// BBS_CFG_COMMON: what the configuration editors share.
//
// - The widgets: CFGYESNO, COOLBOXOPEN/COOLBOXCLOSE, GETSORTRANGE,
//   VIEWLOGFILES (the pickers the UI toolkit's editors use too,
//   GETCOMMANDOPTION and CFGSELECTFILE, are built in ui/BBS_Ansi_CfgCommon).
// - TCfgRecordFile: a record file of the data folder as the list editors
//   open it (shared, created when missing).
// - TCfgListEditor: the record list editor every editor of a record file
//   follows: a framed box with column headings, a list of one line per
//   record, a key loop around the list and a form per record. An editor
//   derives from it and gives its lines (MAKELIST) and its keys (ONKEY).

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/m_FileIO.h"
#include "ui/BBS_Ansi_CfgCommon.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Ansi_MenuForm.h"

#include <deque>
#include <vector>

// Whether the session can show the editor: a plain-text caller has no
// cursor positioning and gets nothing (no escape codes) from it.
bool CFGCANDRAW();

// "No " and "Yes", as lists show a yes/no value.
extern const char* const CFGYESNO[2];

// The pull-down's title, lit on the menu bar at column X while the
// pull-down is open; COOLBOXCLOSE puts back what lay under it.
void COOLBOXOPEN(uint8_t X, const std::string& Title);
void COOLBOXCLOSE();

// Asks which entries of the list to sort. First and Last come in as the
// range that may be sorted and go out as the chosen one; false when the
// sysop leaves with Escape or the range holds fewer than two entries.
bool GETSORTRANGE(TAnsiListBox& List, uint16_t& First, uint16_t& Last);

// Lets the sysop pick a log file of the log folder and read it, until the
// picker is left with Escape.
void VIEWLOGFILES();

// ---- Record forms ---------------------------------------------------------------
//
// The record forms bind their items to fields of a packed record by offset.
// A form edits a value of the kind its item wants (the record's own fields
// are not aligned for it), and STORE writes each value back into exactly
// its field's bytes.

enum TCfgKind : uint8_t {
    cfStr,     // length byte and Max characters, Width shown
    cfPath,    // as cfStr, edited as a folder
    cfPass,    // as cfStr, upper case and masked
    cfMask,    // as cfStr, masked, case kept
    cfPipe,    // as cfStr, shown with its colour codes
    cfUpper,   // as cfStr, typed in upper case
    cfYesNo,   // one byte 0/1
    cfChoice,  // one byte Lo..Hi naming a word of Options
    cfNum,     // unsigned (or signed, Lo < 0) number of Bytes, Width shown
    cfColour,  // one text attribute byte
    cfChar,    // one character, Lo..Hi (0..0: any)
    cfFlags,   // access flags A..Z, 4 bytes
    cfBit,     // the bit Hi of the 4-byte word at Offset
    cfJulian,  // a date as a Julian day number, 4 bytes (0 none)
    cfUnix,    // a date as Unix seconds, 4 bytes (0 none)
};

inline constexpr char CfgNoKey = '-';

struct TCfgField {
    const char* Label;
    char Key;  // CfgNoKey: none
    uint16_t Offset;
    TCfgKind K;
    uint8_t Width = 0;
    uint16_t Max = 0;
    int32_t Lo = 0, Hi = 0;
    const char* Options = "";
    const char* Help = "";
    uint8_t Col = 0;          // column of a two-column form (0 left, 1 right)
    bool GapBefore = false;   // an empty row above it
    uint8_t Bytes = 0;        // of a number: 0 by its upper bound (1, 2 or 4)
};

class TCfgValues {
public:
    explicit TCfgValues(void* Record) : Rec(static_cast<uint8_t*>(Record)) {}
    // The form item type of the field (2 text, 3 yes/no, 4/5/6 numbers ...).
    static uint8_t ITEMTYPE(const TCfgField& F);
    // Loads the field and gives the variable its form item edits; it lives
    // as long as this object.
    void* BIND(const TCfgField& F);
    // Every bound value back into its field.
    void STORE() const;
    // Every bound value again from its field (after the record changed).
    void LOAD();
    // An item for the field on a form, at label (LX, Y) and data DX.
    FORMITEMREC* ADDTO(TAnsiMenuForm& Form, const TCfgField& F, uint8_t LX, uint8_t DX, uint8_t Y,
                       uint8_t LabelSize, AFDESCTYPE* Desc = nullptr);
    // An item for the field on the last page of a paged form.
    void ADDTO(TAnsiPageForm& Form, const TCfgField& F, AFDESCTYPE* Desc = nullptr);

private:
    struct Slot {
        TCfgField F{"", CfgNoKey, 0, cfStr};
        void* Var = nullptr;
        std::string S;
        bool B = false;
        uint8_t U8 = 0;
        uint16_t U16 = 0;
        int32_t I32 = 0;
        uint32_t U32 = 0;
        char C = ' ';
    };
    // Loads the slot's value; the variable it lives in.
    static void* ReadInto(Slot& S, const uint8_t* Rec);
    void* Read(Slot& S) { return ReadInto(S, Rec); }
    uint8_t* Rec;
    std::deque<Slot> Slots;
};

// Bytes a number field takes.
uint8_t CFGNUMBYTES(const TCfgField& F);

// ---- Record files -------------------------------------------------------------

class TCfgRecordFile {
public:
    // Name: a file of the data folder (configuration offset 98), or with
    // InDataFolder false a full path (a base's export list).
    TCfgRecordFile(const std::string& Name, uint16_t RecSize, bool InDataFolder = true);
    // Opens the file shared (mode 66), creating it when missing; Created
    // tells whether this call made it.
    bool OPEN(bool& Created);
    // Opens the file shared only when it exists.
    bool OPENEXISTING();
    void CLOSE() { F.Close(); }
    bool ISOPEN() const { return F.IsOpen(); }
    int32_t COUNT();
    // Records from 0. A short or failed read leaves Rec zeroed and is false.
    bool READ(int32_t Index, void* Rec);
    bool WRITE(int32_t Index, const void* Rec);
    bool APPEND(const void* Rec);
    // Makes room at Index (0 .. COUNT) and writes Rec there.
    bool INSERT(int32_t Index, const void* Rec);
    bool REMOVE(int32_t Index);
    // Records First.. put in Order (a permutation of First..First +
    // Order.size() - 1): the sorted file is written beside this one and
    // renamed over it under an exclusive hold, so a node never finds the
    // file missing or half written. False (the file unchanged) on any
    // failure; the file is open again afterwards either way.
    bool REORDER(int32_t First, const std::vector<int32_t>& Order);
    const std::string& PATH() const { return F.Name; }
    uint16_t RECSIZE() const { return Size; }

private:
    TBinFile F;
    uint16_t Size;
};

// ---- The record list editor -----------------------------------------------------

struct TCfgListLayout {
    std::string Header;           // the box header, without its blanks
    uint8_t X1, Y1, X2, Y2;       // the box
    std::string Headings;         // column headings, one row under the top
    std::string Hint;             // under the list
    uint8_t LX1, LY1, LX2, LY2;   // the list's own frame
    std::string ExitKeys;         // keys that close the list
    std::string ExtExitKeys;      // extended keys that close it
    // Where the headings, the two rules and the hint go, for the editors
    // whose screens fix them; 0 keeps the frame's own: headings two in and
    // one down, rules across the inside, hint centred.
    uint8_t HeadX = 0, HeadY = 0, RuleX = 0, RuleLen = 0, HintX = 0;
    void PLACE(uint8_t AHeadX, uint8_t AHeadY, uint8_t ARuleX, uint8_t ARuleLen, uint8_t AHintX) {
        HeadX = AHeadX;
        HeadY = AHeadY;
        RuleX = ARuleX;
        RuleLen = ARuleLen;
        HintX = AHintX;
    }
};

class TCfgListEditor {
public:
    explicit TCfgListEditor(TCfgListLayout Layout);
    virtual ~TCfgListEditor();
    TCfgListEditor(const TCfgListEditor&) = delete;
    TCfgListEditor& operator=(const TCfgListEditor&) = delete;

    // The loop until ONKEY leaves or the session ends; gives Result.
    int32_t EXECUTE();

protected:
    // Fills List from the file (it is cleared first).
    virtual void MAKELIST() = 0;
    // Acts on the key that closed the list (Extended for a cursor or
    // function key); false leaves the loop.
    virtual bool ONKEY(char Key, bool Extended) = 0;

    // The highlighted line from 1, 0 when the list is empty.
    int32_t CURRENT() const;
    // Draws the frame, headings, lines and hint again (after a dialog that
    // did not put back what lay under it).
    void REDRAW();

    TCfgListLayout Layout;
    TAnsiMenuBox Box;
    TAnsiListBox List;
    int32_t Result = -1;

private:
    void DrawFrame();
};

// ---- A list editor of a record file ------------------------------------------------
//
// One line per record and an empty last line (the end of the file). Enter
// on a record runs EDIT and writes the record back at its place; "/" offers
// Commands, of "I-Insert|D-Delete|C-Copy|P-Paste|M-Move Before|": I inserts
// NEWRECORD at the cursor (appends on the last line), D asks "Delete this
// entry?", C copies the record, P inserts the copy (NEWINDEX gives it its
// own permanent index), M moves the copied record before the cursor.

class TCfgFileListEditor : public TCfgListEditor {
public:
    TCfgFileListEditor(TCfgListLayout Layout, TCfgRecordFile& File, std::string Commands);

protected:
    virtual std::string LINE(const void* Rec) = 0;
    virtual void NEWRECORD(void* Rec) = 0;
    virtual void EDIT(void* Rec) = 0;
    // A new permanent index for a record being inserted or pasted.
    virtual void NEWINDEX(void*) {}

    void MAKELIST() override;
    bool ONKEY(char Key, bool Extended) override;

    TCfgRecordFile& File;

private:
    void Failed();
    std::string Commands;
    std::vector<uint8_t> Clip;
    int32_t ClipAt = -1;
};

// ---- Small steps the editors of bases, groups, nodes and networks share ----

// Whether the session goes on (every editor loop ends when it stops).
bool CFGRUNNING();
// A yes/no question (default No) and an OK box in the editor's colours.
bool CFGASK(const std::string& Question);
void CFGNOTE(const std::string& Text);
// Text in the editor's low colour, and a rule of Width lines (196).
void CFGTEXT(uint8_t X, uint8_t Y, const std::string& Text);
void CFGRULE(uint8_t X, uint8_t Y, uint8_t Width);
// Keeps the screen's bottom row, where a form shows the help of its item,
// and puts it back when the form is gone, so no stale help stays under a
// list.
class TCfgHelpRow {
public:
    TCfgHelpRow();
    ~TCfgHelpRow();
    TCfgHelpRow(const TCfgHelpRow&) = delete;
    TCfgHelpRow& operator=(const TCfgHelpRow&) = delete;

private:
    TBUFFERIMAGEREC Image{};
    bool Saved = false;
};
// The list editor's layout: the themed box with its header, the headings
// one row under its top, the list between rules at LY1 and LY2 with exit
// keys Enter, Escape and "/", and "Press / for command list" under it.
TCfgListLayout CFGLAYOUT(const std::string& Header, uint8_t X1, uint8_t Y1, uint8_t X2, uint8_t Y2,
                         const std::string& Headings, uint8_t LY1, uint8_t LY2);
