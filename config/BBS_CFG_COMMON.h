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
