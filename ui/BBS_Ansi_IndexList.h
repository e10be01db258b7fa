#pragma once
// What the two lightbar indexes of bases share (the message index MI and
// the file area index FI): their template options, items of fields split by
// byte 0 with dividers and gaps (byte 2) under the groups, the sort levels,
// the move to the next base with news, the view chooser and the search
// text display.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "session/BBS_Core.h"
#include "ui/BBS_Ansi_MenuBox.h"

class TIniFile;
class TBBSIO;

inline constexpr char IndexNoItem = '\x02';  // starts a divider or a gap
// The keys both indexes leave the list box with.
inline constexpr char KeyCtrlC = 3, KeyCtrlN = 14, KeyCtrlR = 18, KeyCtrlS = 19, KeyCtrlU = 21,
                      KeyCtrlV = 22, KeyCtrlZ = 26, KeyEnter = 13, KeyEscape = 27;

struct TIndexOptions {
    bool Sort = true, ShowDivs = true, NewAtTop = true, SnapNew = true, ShowGaps = true,
         AllGroups = true;
    std::set<int64_t> Excluded;  // group permanent indexes never listed
    // "MM" is the month's number to FORMATDATE: the month's name is "NNN".
    std::string DateFormat = "DD NNN YYYY";
    std::string ScanOff = "OFF", ScanOn = "ON";
    int ViewMode = 1;    // 0 all, 1 in the new scan, 2 not in it
    int ActionMode = 0;  // 0 open, 1 pick, 2 switch the scan
    std::string HelpFile, DisplayFile;

    void READ(const TIniFile& Ini, const std::string& DefaultDisplay);
};

// Field N (from 1) of an item.
std::string INDEXFIELD(const std::string& Item, int N);
// The item with field N replaced.
std::string INDEXWITHFIELD(const std::string& Item, int N, const std::string& Value);
// A base's item (not a divider, not a gap, not empty).
bool INDEXISBASE(const std::string& Item);
// The sort levels afresh: the group's record number (GroupField), bases with
// news first (NewFlagField), then the name (field 1) or the record number
// (RecordField).
void INDEXSORTLEVELS(TAnsiListBox& Box, const TIndexOptions& Options, uint8_t GroupField,
                     uint8_t NewFlagField, uint8_t RecordField);
// After the sort: a divider with the group's name (Names by the group's
// record number in GroupField) before each group's first base, and with
// Gaps an empty item before every divider but the first.
void INDEXDIVIDERS(TAnsiListBox& Box, uint8_t GroupField, const std::map<int64_t, std::string>& Names,
                   bool Gaps);
// The first base after the current one whose field Field is above 0, else
// the first such from the top before the current one (with UpToCurrent up
// to and including it); 0 when there is none.
int32_t INDEXNEXTNEW(const TAnsiListBox& Box, int Field, bool UpToCurrent);
// The view chooser: Line's first blank-separated word holds the keys of
// view modes 0, 1 and 2, the rest is the question. The mode chosen, -1 for
// none.
int INDEXCHOOSEVIEW(TBBSIO& IO, const std::string& Line);
// The search text's last 15 characters at At, after Emptied when the text
// became empty and Started when its first character was typed.
void INDEXSEARCHTEXT(TBBSIO& IO, const std::string& Text, const RECTEMPLATECOORD& At,
                     const std::string& Emptied, const std::string& Started);

// The key loop both indexes run around the list; what differs between them
// comes as settings and callbacks.
struct TIndexLoop {
    int NewField = 0;           // the field holding a base's count of news
    int Heading = 0;            // template text of the heading (the next one when not all groups)
    int ViewLine = 0;           // template text of the view chooser (Ctrl-V)
    bool HelpPause = false;     // the help file (Ctrl-Z) pauses at its end
    bool IdleScanKeys = false;  // Ctrl-S in view mode 1 and Ctrl-U in view mode 2 do nothing
    std::function<void()> ShowScan, Build;
    std::function<bool(int Mode)> SetScans;  // true when the list must be built again
    std::function<bool()> Enter;             // true when the index closes with a pick
    std::function<void(char Key)> OtherKey;  // keys only one index has
};
// Runs the loop until the caller leaves (false) or Enter picks (true).
// Enter and OtherKey set FullRedraw when they drew over the screen.
bool INDEXRUN(TBBSCore& S, TAnsiListBox& Box, TIndexOptions& O, const RecTemplateData& Templ,
              int32_t& LastTagged, bool& FullRedraw, const TIndexLoop& L);
