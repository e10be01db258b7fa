#pragma once
// BBS_CFG_BASELIST: the list editor the message base and the file base
// editors share: the list of mbases.dat or fbases.dat with tagging, insert,
// copy, move and paste with permanent indexes, delete, reset, select by
// network, sort, global edit and the unsubscribe request. Each editor gives
// its record's own parts (its lines, defaults, files and forms).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/BBS_CFG_COMMON.h"
#include "data/BBS_RECORDS.h"

// ---- The base list editor ------------------------------------------------------

struct TBaseField;
struct TGlobalLayout;

class TBaseListEditor : public TCfgListEditor {
public:
    TBaseListEditor(const std::string& FileName, uint16_t Size, const std::string& Header,
                    const std::string& Headings);
    // The editor (Edit) or the picker; the picker's result is the chosen
    // bases' permanent indexes joined by ",".
    std::string RUN(bool Edit);

protected:
    TCfgRecordFile File;
    std::vector<char> Rec;  // the record being worked on
    uint16_t RecSize;
    // Records before this one are protected (the e-mail base).
    int32_t FirstFree = 0;
    // Tags kept over the next list (Select All, Select By Network).
    std::vector<uint8_t> KeptTags;
    bool Edit = true;
    std::vector<char> Copy;
    int32_t CopyFrom = -1;
    std::string Picked;
    void MAKELIST() override;
    bool ONKEY(char Key, bool Extended) override;
    // The 0-based record of the highlighted line, -1 on the blank line.
    int32_t RECORD();
    bool OPENFILE();

    // What the two editors set.
    virtual bool CREATEMISSING() const = 0;
    virtual std::string COMMANDS() const = 0;
    virtual std::string LINE(const char* R) const = 0;
    virtual void NEWRECORD(char* R, int32_t Index) = 0;
    // Called with the file open and the screen up, before the first list.
    virtual void PREPARE() {}
    // Paste: the copy's new identity.
    virtual void PASTED(char* R, int32_t Index) = 0;
    // The form of record Pos; Rec holds it and is written back after.
    virtual void EDIT(int32_t Pos) = 0;
    // The base's files: Full also its scan file and export list.
    virtual void ERASEDATA(const char* R, bool Full) = 0;
    virtual void KILLONE(int32_t Pos) = 0;
    // Deletes the tagged bases after asking, and their data files when
    // asked for.
    virtual void DELETETAGGED();
    // A tagged base just taken out of the file (Rec holds it).
    virtual void REMOVED(const char*) {}
    virtual void RESET() = 0;
    virtual void UNSUBSCRIBE(int32_t Pos) = 0;
    virtual void GLOBALEDIT(const char* Start) = 0;
    // The sort's pop-up and the key of a record for the chosen sort.
    virtual std::string SORTKEY(char Kind, const char* R) const = 0;

    // Shared steps.
    int32_t INDEX(const char* R) const;
    // The 0-based records of the tagged lines, in list order.
    std::vector<int32_t> TAGGED() const;
    int32_t FREEINDEX(int32_t Start);
    // The network text of a slot: "Local" for slot 0 and 1.
    static std::string NETWORK(uint8_t Slot);
    void SELECTBYNETWORK();
    void SORT();
    // Sends the "-" + Tag request to the robot To of the uplink of the
    // address Slot; true when it was saved.
    bool SENDUNSUBSCRIBE(uint8_t Slot, const std::string& Tag, const std::string& Robot,
                         const std::string& Kind);
    // Global edit: Export Add / Kill of the chosen node, -1 none.
    static std::string NODEADDRESS(int32_t NodeIdx);
    // Resets the highlighted base after the question One, or the tagged
    // ones after Many + N + " bases?"; true when tagged bases were reset.
    bool RESETBASES(const std::string& One, const std::string& Many);
    // Sends the unsubscribe request of record Pos, then offers to delete it.
    void UNSUBSCRIBEBASE(int32_t Pos, uint8_t Slot, const std::string& Tag, const std::string& Robot);
    // The echomail items of a global edit: the keys of the address and of
    // Export Add / Kill, the change flags of Add / Kill, the export list's
    // kind and where the record keeps its address slot.
    struct TGlobalEcho {
        char AddrKey, AddKey, KillKey;
        uint8_t AddTag, KillTag;
        uint8_t ExportKind;
        uint16_t NetAddrOff;
    };
    // The global edit of the tagged bases from Start; Draw shows the address
    // slot and the chosen Add / Kill nodes (-1 none).
    void RUNGLOBALEDIT(const char* Start, const std::vector<TBaseField>& Fields, const TGlobalLayout& L,
                       const TGlobalEcho& E, const std::function<void(uint8_t, int32_t, int32_t)>& Draw);
};

// ---- Table-built forms of the base editors --------------------------------------

// One item of a base form or global edit: where it stands and its field
// (an action item ends the form with its key and edits no field).
struct TBaseField {
    uint8_t Tag;  // global edit: the change flag's number, 0 none
    uint8_t Row;
    bool Right;
    bool Action;
    TCfgField F;
};

// Adds the item of F to Form, its field bound through Values.
void ADDBASEFIELD(TAnsiMenuForm& Form, TCfgValues& Values, const TBaseField& F, uint8_t LabelX, uint8_t FieldX,
                  uint8_t LabelWidth);
// The bytes a field takes in the record.
uint16_t BASEFIELDBYTES(const TCfgField& F);
// Copies the flagged fields of From into To (a bit alone for a flag bit).
void COPYBASEFIELDS(const std::vector<TBaseField>& Fields, const std::vector<bool>& Flags,
                    const char* From, char* To);

// The layout of a global edit: the box, and per side the column of the
// change flag ("> "), of the label and of the field.
struct TGlobalLayout {
    uint8_t X1, Y1, X2, Y2;
    uint8_t LineLeft, LineRight;  // the vertical lines
    uint8_t TagX[2], LabelX[2], FieldX[2], LabelWidth[2];
    const char* TagHelp;
    const char* Question;  // "Update " N + this
};

// The global edit over Work (the starting values): OnAction handles the
// action items' keys, Draw writes the values the form does not show (it
// runs before every pass). True when the sysop confirmed the update;
// Flags[tag] tells which fields to copy.
bool RUNGLOBALFORM(const std::vector<TBaseField>& Fields, const TGlobalLayout& L, char* Work,
                   std::vector<bool>& Flags, const std::function<void(char)>& OnAction,
                   const std::function<void()>& Draw);
