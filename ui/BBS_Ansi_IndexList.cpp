/*
 * Reads the options of a list of bases, shapes its items and runs the key loop around the list
 * box. An item is one string of fields split by byte 0; one that starts with IndexNoItem is a
 * divider or a gap and holds no fields to read. The list has to be sorted by group before
 * INDEXDIVIDERS runs, since that compares a base only with the base before it. INDEXRUN opens the
 * list again on each pass and turns the key it was left with into a move, a rebuild or a callback.
 * FullRedraw carries the wish for a whole repaint from one pass to the next.
 */
#include "ui/BBS_Ansi_IndexList.h"

#include <algorithm>
#include <vector>

#include "foundation/Lib_IniFile.h"
#include "foundation/m_Input.h"
#include "foundation/m_Strings.h"
#include "session/BBS_IO.h"

void TIndexOptions::READ(const TIniFile& Ini, const std::string& DefaultDisplay) {
    Sort = Ini.READBOOLEAN("Options", "sort", true);
    ShowDivs = Ini.READBOOLEAN("Options", "show_divs", true);
    NewAtTop = Ini.READBOOLEAN("Options", "new_at_top", true);
    SnapNew = Ini.READBOOLEAN("Options", "snap_new", true);
    ShowGaps = Ini.READBOOLEAN("Options", "show_gaps", true);
    AllGroups = Ini.READBOOLEAN("Options", "all_groups", true);
    const std::string ex = Ini.READSTRING("Options", "exclude_groups", "").substr(0, 255);
    // Emptied first, so that a second READ replaces the excluded groups instead of adding to them.
    // "3, 7,,12" gives 3, 7 and 12: blanks are stripped and empty words skipped.
    Excluded.clear();
    for (int n = 1; n <= STRWORDCOUNT(ex, ','); ++n) {
        const std::string w = STRSTRIPB(STRWORDGET(n, ex, ','), ' ');
        if (!w.empty()) Excluded.insert(STRS2I(w));
    }
    DateFormat = Ini.READSTRING("Options", "date_format", "DD NNN YYYY").substr(0, 25);
    ScanOff = Ini.READSTRING("Options", "scan_off", "OFF").substr(0, 25);
    ScanOn = Ini.READSTRING("Options", "scan_on", "ON").substr(0, 25);
    ViewMode = Ini.READINTRANGE("Options", "view_mode", 1, 0, 2);
    ActionMode = Ini.READINTRANGE("Options", "action_mode", 0, 0, 2);
    HelpFile = Ini.READSTRING("Info", "help_file", "").substr(0, 40);
    DisplayFile = Ini.READSTRING("Info", "display_file", DefaultDisplay).substr(0, 40);
}

std::string INDEXFIELD(const std::string& Item, int N) { return STRWORDGET(N, Item, '\0'); }

// Splits the item into all its fields, changes one and joins them again. N counts from 1. An item
// with too few fields grows by empty ones: "a", "b" with N = 4 becomes "a", "b", "", Value.
std::string INDEXWITHFIELD(const std::string& Item, int N, const std::string& Value) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (true) {
        const std::size_t end = Item.find('\0', at);
        parts.push_back(Item.substr(at, end == std::string::npos ? end : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (static_cast<int>(parts.size()) < N) parts.resize(static_cast<std::size_t>(N));
    parts[static_cast<std::size_t>(N - 1)] = Value;
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(1, '\0') : "") + parts[i];
    return out;
}

// Only the first byte decides, so field 1 of a base must not begin with IndexNoItem.
bool INDEXISBASE(const std::string& Item) { return !Item.empty() && Item[0] != IndexNoItem; }

// Only fills the sort keys; sorting is left to the caller. The order of the add calls is the order
// of precedence, and old keys are cleared so that no level survives from other options.
void INDEXSORTLEVELS(TAnsiListBox& Box, const TIndexOptions& O, uint8_t GroupField,
                     uint8_t NewFlagField, uint8_t RecordField) {
    for (auto& k : Box.SortKeys) k = {};
    int level = 0;
    auto add = [&](uint8_t Field, TANSILISTBOXSORT Mode) {
        if (level < 4) Box.SortKeys[level++] = {Field, Mode};
    };
    if (O.ShowDivs) add(GroupField, SortNumber);
    if (O.NewAtTop) add(NewFlagField, SortTextDesc);
    if (O.Sort) add(1, SortText);
    else add(RecordField, SortNumber);
    Box.IgnoreCase = 0;
}

// Bases A and B of group 1 and C of group 2, with Gaps, become: divider, A, B, gap, divider, C. A
// group missing from Names gets a divider of the marker byte alone, the same text as a gap. Tag 2
// keeps the inserted rows from being tagged.
void INDEXDIVIDERS(TAnsiListBox& Box, uint8_t GroupField, const std::map<int64_t, std::string>& Names,
                   bool Gaps) {
    std::string last;
    bool first = true;
    for (int32_t i = 1; i <= Box.Count; ++i) {
        const std::string item = Box.Items[static_cast<std::size_t>(i - 1)].Text;
        if (!INDEXISBASE(item)) continue;
        const std::string group = INDEXFIELD(item, GroupField);
        if (!first && group == last) continue;
        const auto name = Names.find(STRS2I(group));
        const std::string divider =
            std::string(1, IndexNoItem) + (name == Names.end() ? std::string() : name->second);
        if (!first && Gaps) {
            Box.INSERT(i, std::string(1, IndexNoItem), 2);
            ++i;
        }
        Box.INSERT(i, divider, 2);
        // Each insert pushes the base one place down, so i follows it; otherwise the same base
        // would be met again on the next turn.
        ++i;
        first = false;
        last = group;
    }
}

int32_t INDEXNEXTNEW(const TAnsiListBox& Box, int Field, bool UpToCurrent) {
    auto fresh = [&](int32_t I) {
        const std::string& item = Box.Items[static_cast<std::size_t>(I - 1)].Text;
        return INDEXISBASE(item) && STRS2I(INDEXFIELD(item, Field)) > 0;
    };
    for (int32_t i = Box.Current + 1; i <= Box.Count; ++i)
        if (fresh(i)) return i;
    // The search wraps round: with Current 5 it goes from 6 to Count, then from 1 to 4, or to 5
    // with UpToCurrent.
    const int32_t end = UpToCurrent ? Box.Current : Box.Current - 1;
    for (int32_t i = 1; i <= end && i <= Box.Count; ++i)
        if (fresh(i)) return i;
    return 0;
}

// The place of the pressed key among the first three is the mode: with "ANS Which?" the key N
// gives 1. A session that ends during the question gives -1, so the caller keeps its mode.
int INDEXCHOOSEVIEW(TBBSIO& IO, const std::string& Line) {
    if (Line.empty()) return -1;
    const std::size_t gap = Line.find(' ');
    const std::string keys = STRUPPER(Line.substr(0, gap)).substr(0, 3);
    IO.OUTFULL(gap == std::string::npos ? "" : Line.substr(gap + 1));
    if (keys.empty()) return -1;
    const char k = static_cast<char>(IO.ONEKEY(keys, true));
    const std::size_t at = keys.find(k);
    if (at == std::string::npos || (IO.Core && IO.Core->ShutDown)) return -1;
    return static_cast<int>(at);
}

void INDEXSEARCHTEXT(TBBSIO& IO, const std::string& Text, const RECTEMPLATECOORD& At,
                     const std::string& Emptied, const std::string& Started) {
    if (Text.empty()) IO.OUTFULL(Emptied);
    else if (Text.size() == 1) IO.OUTFULL(Started);
    // Padding to the full 15 wipes what a longer text left behind; of 20 characters the last 15
    // are shown.
    const std::string shown = STRPADR(Text.size() > 15 ? Text.substr(Text.size() - 15) : Text, 15, ' ');
    WRITEXY(At.X, At.Y, At.Attr, shown);
}

// ShowScan, Build, SetScans and Enter are called without a test and must be set; only OtherKey may
// be empty. AllowArrow is switched on for the loop and gets its old value back on both ways out.
bool INDEXRUN(TBBSCore& S, TAnsiListBox& Box, TIndexOptions& O, const RecTemplateData& Templ,
              int32_t& LastTagged, bool& FullRedraw, const TIndexLoop& L) {
    TBBSIO& IO = *S.IO;
    auto tpl = [&](int N) { return S.Template.Texts[static_cast<std::size_t>(N)]; };
    auto newOf = [&](int32_t I) -> int64_t {
        if (I < 1 || I > Box.Count) return 0;
        const std::string& item = Box.Items[static_cast<std::size_t>(I - 1)].Text;
        return INDEXISBASE(item) ? STRS2I(INDEXFIELD(item, L.NewField)) : 0;
    };
    const uint8_t arrow = IO.AllowArrow;
    while (!S.ShutDown) {
        IO.AllowArrow = 1;
        // The reader, the editor, the listings and the other screens load
        // templates of their own.
        S.Template = Templ;
        if (FullRedraw) {
            LastTagged = -1;
            IO.OUTFILE(O.DisplayFile, false, 0, false, false, true);
            IO.OUTFULL(tpl(O.AllGroups ? L.Heading : L.Heading + 1));
            L.ShowScan();
            // Moves only off a row without news; when no base has news the selection stays where
            // it is.
            if (O.SnapNew && Box.Count > 0 && newOf(Box.Current) == 0) {
                if (const int32_t to = INDEXNEXTNEW(Box, L.NewField, false))
                    Box.FOCUS(static_cast<int16_t>(to), false);
            }
            FullRedraw = false;
        }
        const auto& c = S.Template.Coords;
        // The rectangle lies one cell outside template corners 1 and 2, held within 0 to 255 for
        // the byte parameters: corners 2,5 and 79,22 give 1,4 and 80,23.
        Box.OPEN(static_cast<uint8_t>(std::max(c[1].X - 1, 0)), static_cast<uint8_t>(std::max(c[1].Y - 1, 0)),
                 static_cast<uint8_t>(std::min(c[2].X + 1, 255)), static_cast<uint8_t>(std::min(c[2].Y + 1, 255)));
        // The session can end while the list waits, so this is tested before ExitCode is taken as
        // a key.
        if (S.ShutDown || !KEYBOARD) break;
        const char key = Box.ExitCode;
        if (key == KeyEscape) break;
        switch (key) {
        case KeyEnter:
            if (Box.Count > 0 && L.Enter()) {
                IO.AllowArrow = arrow;
                return true;
            }
            break;
        case KeyCtrlC:
        case KeyCtrlS:
        case KeyCtrlU: {
            const bool idle = L.IdleScanKeys && ((key == KeyCtrlS && O.ViewMode == 1) ||
                                                 (key == KeyCtrlU && O.ViewMode == 2));
            if (idle) {
                Box.NoRedraw = 1;
                break;
            }
            // SetScans gets 2 for Ctrl-C, 1 for Ctrl-S and 0 for Ctrl-U; the list is rebuilt only
            // when it returns true.
            if (L.SetScans(key == KeyCtrlC ? 2 : key == KeyCtrlS ? 1 : 0)) L.Build();
            // The question stands over the template's own lines: draw them
            // again whatever the answer.
            FullRedraw = true;
            break;
        }
        case KeyCtrlN:
            // Includes the current row, so a lone base with news is found again rather than
            // reported as none.
            if (const int32_t to = INDEXNEXTNEW(Box, L.NewField, true)) Box.FOCUS(static_cast<int16_t>(to), false);
            break;
        case KeyCtrlR:
            L.Build();
            FullRedraw = true;
            break;
        case KeyCtrlV: {
            const std::string line = tpl(L.ViewLine);
            if (line.empty()) break;
            const int mode = INDEXCHOOSEVIEW(IO, line);
            // Without a choice the old mode stays, yet the screen is repainted because the
            // question was drawn on it.
            if (mode >= 0) O.ViewMode = mode;
            L.Build();
            FullRedraw = true;
            break;
        }
        case KeyCtrlZ:
            IO.OUTFILE(O.HelpFile, true, 0, false, L.HelpPause, true);
            FullRedraw = true;
            break;
        default:
            if (L.OtherKey) L.OtherKey(key);
            break;
        }
    }
    IO.AllowArrow = arrow;
    return false;
}
