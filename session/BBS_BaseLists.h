#pragma once
// What the lists of file and message bases share: the more prompt between
// screens, entries in one or two columns, the group list and its pick, and
// the change of a base's new-scan flag.

#include <cstdint>
#include <functional>
#include <string>

#include "data/BBS_RECORDS.h"

class TBBSCore;
class TBBSUser;

// After a line of a list: the more prompt once a screen is full ("C" pages
// no more). False when the list must stop: "N", or the session ends (or
// there is none).
bool LISTNEXTLINE(TBBSCore* S);

// Entries written one after another, Columns of them to a row. Paging
// starts with the list.
class TColumnList {
public:
    TColumnList(TBBSCore& S, int Columns);
    // After an entry: the row ends once it holds Columns entries; false
    // when the list must stop there.
    bool ENTRY();
    // Ends a last row that is not full.
    void FINISH();

private:
    TBBSCore& S;
    int Columns;
    int32_t Count = 0;
};

// Asks (prompt Ask) for a base by its number, 1 to Count; "?" lists them
// again, Relist giving the new Count. True, with Number, when one was
// typed; false for Enter, Q or the end of the session.
bool ASKBASENUMBER(TBBSCore& S, uint16_t Ask, int32_t Count, const std::function<int32_t()>& Relist,
                   int32_t& Number);

// A group the caller sees in a list: not hidden, and its access met.
bool GROUPLISTED(TBBSUser& User, const RECGROUP& Group);

// The nearest group of one kind, on (Step 1) or back (Step -1) from the one
// with the id From, that Take accepts. False past either end of the list
// or when the session ends.
bool STEPGROUP(TBBSCore& S, bool MsgGroups, uint16_t From, int Step,
               const std::function<bool(const RECGROUP&)>& Take, RECGROUP& Group);

// The prompts of a group list: the head, a row (&1 its number, &2 the
// name, &3 its bases), the line when there is none, and the question.
struct TGroupListPrompts {
    uint16_t Head, Row, None, Ask;
};

// Lists the groups of one kind that the caller sees, Bases(group) giving
// each row's count of bases, and asks for one by its number. True, with
// Picked, when one was chosen.
bool PICKGROUP(TBBSCore& S, bool MsgGroups, const TGroupListPrompts& Prompts,
               const std::function<int64_t(const RECGROUP&)>& Bases, RECGROUP& Picked);

// What the message and the file area change differ in. Each reader fills
// the caller's own record: by permanent index (its place in the file from
// 0, -1 none), by place (false past the end) and by a number of the list
// (false none); then the base read's access condition and what makes it
// the current base. Last is the caller's last base's index; Count is the
// count of bases without a list, List shows the list and gives its highest
// number, Relist does so again at "?".
struct TAreaChange {
    std::function<int32_t(int32_t)> ReadIndex;
    std::function<bool(int32_t)> ReadPlace;
    std::function<bool(int32_t)> ReadNumber;
    std::function<std::string()> ListACS;
    std::function<void()> Enter;
    uint16_t Last;
    std::function<int32_t()> Count, List, Relist;
    uint16_t NonePrompt, AskPrompt;
};

// The area change of a menu command's data: a number enters the base of
// that permanent index, "+" and "-" the next or previous base the caller
// may list from the last one, "NOLIST" asks for a number without listing,
// anything else lists the bases and asks. A base is entered only when its
// access is met.
void CHANGEBASE(TBBSCore& S, const std::string& Cmd, const TAreaChange& Change);

// What the message and the file group change differ in: the kind, the
// groups a step with "+" or "-" may land on, the prompts of the list, and
// the count of bases a row shows.
struct TGroupChange {
    bool MsgGroups;
    std::function<bool(const RECGROUP&)> Step;
    TGroupListPrompts Prompts;
    std::function<int64_t(const RECGROUP&)> Bases;
};

// The group a group change command's data chooses: a number names a group
// by its id (a hidden one too: the sysop gave it) when its access is met;
// "+" and "-" step from the caller's last group; anything else lists the
// groups and asks. False when none was chosen or the kind has no groups.
bool CHOOSEGROUP(TBBSCore& S, const std::string& Cmd, const TGroupChange& Change, RECGROUP& Group);

// A base's new-scan flag set (Mode 0 or 1) or turned over (Mode -1), which
// says so with OnPrompt or OffPrompt. False, and the flag as it was, when
// it holds neither 0 nor 1 (the sysop's setting).
bool TOGGLESCANFLAG(TBBSCore& S, uint8_t& Flag, int Mode, uint16_t OnPrompt, uint16_t OffPrompt);
