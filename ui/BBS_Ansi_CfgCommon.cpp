/*
 * Offers two pop-up choosers for the configuration screens: a short command menu built from an
 * option string, and a file picker that walks through folders. Both take their colours from a
 * theme and hand back a plain value, with Escape or an empty string meaning nothing was chosen.
 * The command menu can also be answered ahead of time through a TCommandAnswer object, in which
 * case it returns without drawing. That answer sits in one variable shared by the whole program,
 * so it holds one key at a time.
 */
#include "ui/BBS_Ansi_CfgCommon.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "foundation/m_FileIO.h"

#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_Schemes.h"
#include "ui/BBS_Ansi_Session.h"

namespace {

// Key that the next GETCOMMANDOPTION call takes as its answer; 0 means none is waiting and the
// menu is shown.
char PendingAnswer = 0;

}  // namespace

// A second object replaces the first one's key instead of queueing behind it.
TCommandAnswer::TCommandAnswer(char Key) { PendingAnswer = Key; }

// Drops a key no menu consumed, so that it cannot answer an unrelated menu later.
TCommandAnswer::~TCommandAnswer() { PendingAnswer = 0; }

// Options has the form "I-Insert|D-Delete": the key, a dash, then the text. Returns the chosen key
// in the case it was written, or 27 (Escape) when nothing matches.
char GETCOMMANDOPTION(uint8_t Top, const std::string& Options, int16_t Theme) {
    struct Option {
        char Key;
        std::string Text;
    };
    std::vector<Option> options;
    std::size_t at = 0;
    while (at < Options.size() && options.size() < 15) {
        std::size_t end = Options.find('|', at);
        if (end == std::string::npos) end = Options.size();
        const std::string entry = Options.substr(at, end - at);
        // Entries without a dash in second place are skipped and do not count towards the limit of
        // 15. The text is cut to 25 characters, the width of the menu field.
        if (entry.size() >= 2 && entry[1] == '-') options.push_back({entry[0], entry.substr(2, 25)});
        at = end + 1;
    }
    if (PendingAnswer != 0) {
        const char key = PendingAnswer;
        // Cleared before the lookup, so the key is used up even when this menu has no such option
        // and returns 27.
        PendingAnswer = 0;
        for (const Option& o : options)
            if (o.Key == key) return key;
        return 27;
    }
    if (options.empty()) return 27;
    TAnsiMenuBox box;
    TAnsiMenuForm form;
    SETTHEMEBOX(&box, &form, nullptr, nullptr, nullptr, Theme);
    form.HelpWidth = 0;
    // The two extra rows are the frame. With Top 5 and three options the items take rows 6 to 8
    // and the bottom edge is row 9.
    box.OPEN(28, Top, 54, static_cast<int16_t>(Top + options.size() + 1));
    for (std::size_t n = 0; n < options.size(); ++n) {
        const char k = options[n].Key;
        // The form gets an upper-case hot key, 'a' (97) becoming 'A' (65), while the visible text
        // keeps the key as written.
        const char hot = k >= 'a' && k <= 'z' ? static_cast<char>(k - 32) : k;
        const auto row = static_cast<uint8_t>(Top + 1 + n);
        form.ADDNONE(hot, std::string(" ") + k + " " + options[n].Text, 29, row, 29, row, 25, "");
    }
    const char hot = form.EXECUTE(true);
    box.CLOSE();
    // Maps the hot key back to the original one by the same conversion. If two options differ only
    // in case, the first is returned.
    for (const Option& o : options)
        if ((o.Key >= 'a' && o.Key <= 'z' ? static_cast<char>(o.Key - 32) : o.Key) == hot) return o.Key;
    return 27;
}

// ---- CFGSELECTFILE ---------------------------------------------------------------

namespace {

constexpr char KeyCtrlD = 4, KeyCtrlF = 6, KeyTab = 9;

}  // namespace

// X and Y are the list's left column and bottom row. PathMask gives the starting folder and mask,
// and the three unnamed numbers are not used.
void CFGSELECTFILE(std::string& Result, uint8_t X, uint8_t Y, const std::string& PathMask, uint8_t,
                   uint8_t, uint8_t, int16_t Theme) {
    // Cleared first, so that every way out except picking a file leaves it empty.
    Result.clear();
    if (!ui::SessionIO()) return;
    std::string folder = JUSTPATH(PathMask), mask = JUSTFILE(PathMask);
    if (folder.empty()) folder = "./";
    if (mask.empty()) mask = "*";
    bool folders = true;
    TAnsiListBox list;
    SETTHEMEBOX(nullptr, nullptr, &list, nullptr, nullptr, Theme);
    // These keys close the list and come back in ExitCode: Enter, Escape, Ctrl-D for the folder,
    // Ctrl-F for the mask and Tab to hide or show folders.
    list.ExitKeys = std::string("\r\x1b") + KeyCtrlD + KeyCtrlF + KeyTab;
    // The list is at most 46 columns by 18 rows, kept within column 79 and row 2. X 20 and Y 20
    // give columns 20 to 65 and rows 3 to 20.
    const int x2 = std::min<int>(X + 45, 79), y1 = std::max<int>(Y - 17, 2);
    bool opened = false;
    while (!ui::ShuttingDown()) {
        // Folders first (shown with their "/"), then the files the mask takes.
        std::vector<std::string> dirs, files;
        std::error_code ec;
        // With the error code passed in, a folder that cannot be opened gives an empty listing
        // instead of an exception.
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
            const std::string name = e.path().filename().string();
            if (e.is_directory(ec)) {
                if (folders) dirs.push_back(name + "/");
            } else if (WILDMATCH(mask, name, true)) {
                files.push_back(name);
            }
        }
        std::sort(dirs.begin(), dirs.end());
        std::sort(files.begin(), files.end());
        list.CLEAR();
        // Added apart from the sorted names to keep it on top, and present even when the folder
        // could not be read, so the user can get out again.
        if (folders) list.ADD("../", 0);
        for (const auto& d : dirs) list.ADD(d, 0);
        for (const auto& f : files) list.ADD(f, 0);
        list.Box->Header = " " + folder + mask + " ";
        list.Current = list.Top = 1;
        list.OPEN(X, static_cast<uint8_t>(y1), static_cast<uint8_t>(x2), Y);
        opened = true;
        const char k = list.ExitCode;
        if (ui::ShuttingDown() || k == '\x1b') break;
        if (k == KeyTab) {
            folders = !folders;
        } else if (k == KeyCtrlD || k == KeyCtrlF) {
            const bool dir = k == KeyCtrlD;
            const std::string t = dir ? INBOX("Directory", "Enter directory:", folder, 40, 255, true, Theme)
                                      : INBOX("File Mask", "Enter file mask:", mask, 20, 60, true, Theme);
            // An empty answer keeps the old folder or mask. DIRSLASH matters because names are
            // appended to folder directly.
            if (!t.empty() && dir) folder = DIRSLASH(t);
            if (!t.empty() && !dir) mask = t;
        } else if (k == '\r' && list.Count > 0 && list.Current >= 1) {
            // Current counts from 1 and Items from 0.
            const std::string item = list.Items[static_cast<std::size_t>(list.Current - 1)].Text;
            if (item == "../") {
                // A relative folder ("./") has no parent in its text.
                if (folder[0] != '/') folder = DIRSLASH(std::filesystem::absolute(folder, ec).lexically_normal().string());
                // The final slash has to go first, or JUSTPATH would return the same folder:
                // "/a/b/" becomes "/a/b", whose path part is the parent.
                std::string up = folder.substr(0, folder.size() - 1);
                up = JUSTPATH(up);
                // Falls back to the root, so folder is never empty when its first character is
                // tested above.
                folder = up.empty() ? "/" : up;
            } else if (!item.empty() && item.back() == '/') {
                // The item carries its own "/", so folder still ends in one.
                folder += item;
            } else {
                Result = folder + item;
                break;
            }
        }
    }
    // The list stays open while folders change and is closed once here, unless shutdown came
    // before it was first shown.
    if (opened) list.CLOSE();
}
