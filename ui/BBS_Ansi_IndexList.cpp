#include "ui/BBS_Ansi_IndexList.h"

#include <vector>

#include "foundation/Lib_IniFile.h"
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

bool INDEXISBASE(const std::string& Item) { return !Item.empty() && Item[0] != IndexNoItem; }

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
    const int32_t end = UpToCurrent ? Box.Current : Box.Current - 1;
    for (int32_t i = 1; i <= end && i <= Box.Count; ++i)
        if (fresh(i)) return i;
    return 0;
}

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
    const std::string shown = STRPADR(Text.size() > 15 ? Text.substr(Text.size() - 15) : Text, 15, ' ');
    WRITEXY(At.X, At.Y, At.Attr, shown);
}
