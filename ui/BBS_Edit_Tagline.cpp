/*
 * Stores taglines one per line in a shared text file or a per-user one, and returns the line to
 * use, either picked at random or chosen from a full-screen list. CHOOSE is the way in: the user's
 * UseTagLines setting decides between nothing, a random line and the list. The list holds its own
 * copy of the file, so Add and Delete change both the file and the box. Append and Remove work
 * under an exclusive hold on the file. Load and Remove must count items alike, because an item's
 * number in the list is used to find its line again.
 */
#include "ui/BBS_Edit_Tagline.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "data/BBS_DATABASE.h"
#include "foundation/Lib_IniFile.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Input.h"
#include "foundation/m_Random.h"
#include "foundation/m_StringList.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"
#include "ui/BBS_Ansi_MenuBox.h"

namespace tagline {
namespace {

// The result counts from 1, so Count must be at least 1; callers test for an empty list first, and
// a zero-based user subtracts one.
int32_t Pick(int32_t Count) { return static_cast<int32_t>(RANDOMRANGE(1, Count)); }

// Cuts to Width before stripping spaces. Load and Remove both compare lines in this form, so a
// change here affects which line a deletion matches.
std::string Shown(const std::string& Raw) { return STRSTRIPB(Raw.substr(0, Width), ' '); }

// The file opened (made when missing) and held exclusively; a remover
// renames a new file over the path, which the hold follows.
class THeld : public TFileHold {
public:
    explicit THeld(const std::string& Name) : TFileHold(Name, O_RDWR | O_CREAT) {}
};

}  // namespace

// With PermIdx 42 the personal file is taglines_42.dat; the shared name ignores PermIdx.
std::string FileName(bool Personal, int32_t PermIdx) {
    return BBSCFG.DataPath.str() + (Personal ? "taglines_" + STRI2S(PermIdx) + ".dat" : "taglines.dat");
}

// Blank lines are skipped and do not use up a number, and reading stops once MaxItems entries are
// held. With Create set, a missing file is made empty but the result is still an empty list.
std::vector<std::string> Load(const std::string& File, bool Create) {
    std::vector<std::string> items;
    if (!FILEEXIST(File)) {
        if (Create) THeld made(File);
        return items;
    }
    std::ifstream f(File, std::ios::binary);
    std::string s;
    while (static_cast<int32_t>(items.size()) < MaxItems && std::getline(f, s)) {
        if (!s.empty() && s.back() == '\r') s.pop_back();
        s = Shown(s);
        if (!s.empty()) items.push_back(s);
    }
    return items;
}

// The size check, the look at the last byte and the write all happen under one hold, so another
// holder cannot add a line in between.
bool Append(const std::string& File, const std::string& Text) {
    THeld h(File);
    if (h.Fd < 0) return false;
    struct stat st{};
    if (::fstat(h.Fd, &st) != 0) return false;
    std::string line = Text + "\r\n";
    if (st.st_size > 0) {
        // A last line without its end would run into the new one.
        char last = 0;
        if (::pread(h.Fd, &last, 1, st.st_size - 1) != 1) return false;
        if (last != '\n') line = "\r\n" + line;
    }
    return ::lseek(h.Fd, 0, SEEK_END) >= 0 && WRITEALL(h.Fd, line);
}

// Rewrites the file without one line. The text must match; Number only chooses between equal
// texts, so a stale number cannot remove a different tagline.
bool Remove(const std::string& File, int32_t Number, const std::string& Text) {
    // Tested before the hold is taken, because THeld would create the missing file.
    if (!FILEEXIST(File)) return false;
    THeld h(File);
    std::string data;
    if (h.Fd < 0 || !h.READALL(data)) return false;
    // Each line with its end, and the item number it is shown as.
    struct L { std::size_t At, Len; int32_t Item; bool Match; };
    std::vector<L> lines;
    int32_t item = 0;
    for (std::size_t at = 0; at < data.size();) {
        std::size_t end = data.find('\n', at);
        // One past the newline, or the end of data for an unfinished last line. "A\r\n\r\nB" gives
        // spans 0+3, 3+2 and 5+1, with item numbers 1, 0 and 2.
        end = end == std::string::npos ? data.size() : end + 1;
        std::string text = data.substr(at, end - at);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const std::string shown = Shown(text);
        const int32_t n = shown.empty() ? 0 : ++item;
        lines.push_back({at, end - at, n, !shown.empty() && shown == Text});
        at = end;
    }
    // lines.size() stands for "not found yet" and also ends both loops at the first hit.
    std::size_t drop = lines.size();
    for (std::size_t i = 0; i < lines.size() && drop == lines.size(); ++i)
        if (lines[i].Item == Number && lines[i].Match) drop = i;
    // Numbers in the box go stale after a deletion: with A, B, C, removing B leaves C as 3 in the
    // box but 2 in the file. Then the first line with the same text is taken.
    for (std::size_t i = 0; i < lines.size() && drop == lines.size(); ++i)
        if (lines[i].Match) drop = i;
    if (drop == lines.size()) return false;
    std::string out = data.substr(0, lines[drop].At) + data.substr(lines[drop].At + lines[drop].Len);
    // The temporary file sits beside the target, so the rename stays within one directory and
    // replaces the old file in one step.
    std::string temp = File + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    struct stat st{};
    // mkstemp creates the file readable by its owner only, so the old permission bits are carried
    // over.
    if (::fstat(h.Fd, &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    // Synced before the rename, so the real name does not come to point at data not yet written
    // out.
    const bool ok = WRITEALL(fd, out) && SYNCFILE(fd) == 0;
    ::close(fd);
    if (!ok || RENAMEFILE(temp, File) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// ===========================================================================
// The list

namespace {

struct TList {
    TBBSCore& S;
    TBBSIO& IO;
    TAnsiListBox Box;
    std::string DisplayFile, HelpFile;
    int SearchSize = 15;
    std::string Chosen;
    int32_t Added = 0;  // the last item number given

    TList(TBBSCore& Session) : S(Session), IO(*Session.IO) {}

    std::string Tpl(int N) const { return S.Template.Texts[static_cast<std::size_t>(N)]; }
    bool Personal() const { return S.User->ThisUser.TaglineDB == 1; }
    std::string File() const { return FileName(Personal(), S.User->ThisUser.PermIdx); }
    // A box item is its number, a NUL and the tagline, as in "12", NUL, "Hello". Text returns what
    // follows the NUL, Number what precedes it.
    static std::string Text(const std::string& Item) {
        const std::size_t z = Item.find('\0');
        return z == std::string::npos ? Item : Item.substr(z + 1);
    }
    static int32_t Number(const std::string& Item) { return static_cast<int32_t>(STRS2I(Item.substr(0, Item.find('\0')))); }
    std::string Current() const {
        return Box.Current >= 1 && Box.Current <= Box.Count ? Box.Items[static_cast<std::size_t>(Box.Current - 1)].Text : "";
    }
    void AddItem(const std::string& T) { Box.ADD(STRI2S(++Added) + std::string(1, '\0') + T, 0); }
    void RandomItem() {
        if (Box.Count > 0) Box.FOCUS(static_cast<int16_t>(Pick(Box.Count)), false);
    }

    // Also used after a switch of database, so numbering restarts at 1 to agree with the file just
    // read.
    void LoadDatabase() {
        Box.CLEAR();
        Added = 0;
        for (const std::string& t : Load(File(), true)) AddItem(t);
        Box.Current = Box.Top = 1;
        RandomItem();
    }
    void DatabaseLine() {
        IO.PromptInfo[1] = STRCOMMA(Box.Count);
        IO.OUTFULL(Tpl(Personal() ? 6 : 5));
    }
    bool MayChange() {
        if (Personal() || S.User->ACCESS("s255")) return true;
        IO.OUTFULL(Tpl(11));
        return false;
    }

    void Delete() {
        if (Box.Count < 1 || !MayChange()) return;
        if (!IO.GETYN(Tpl(9), false)) return;
        const std::string item = Current();
        Remove(File(), Number(item), Text(item));
        Box.DELETE(Box.Current);
        // Deleting the last of five moves the bar to 4. An emptied list leaves it at 1, where
        // Current returns an empty string.
        if (Box.Current > Box.Count) Box.Current = static_cast<int16_t>(std::max<int32_t>(Box.Count, 1));
        DatabaseLine();
    }
    void Add() {
        if (Box.Count >= MaxItems || !MayChange()) {
            // A full list skips MayChange, which prints this same template itself when it refuses,
            // so the user sees it once.
            if (Box.Count >= MaxItems) IO.OUTFULL(Tpl(11));
            return;
        }
        IO.OUTFULL(Tpl(12));
        const std::string t = STRSTRIPB(IO.GETINPUT(60, 75, 11, ""), ' ');
        IO.OUTFULL(Tpl(13));
        if (t.empty() || S.ShutDown) return;
        Append(File(), t);
        AddItem(t);
        DatabaseLine();
    }
    void Copy() {
        if (Personal() || Box.Count < 1) return;
        if (!IO.GETYN(Tpl(8), false)) return;
        const bool ok = Append(FileName(true, S.User->ThisUser.PermIdx), Text(Current()));
        S.LOG(3, "TagCopy: " + std::string(ok ? "0" : "1"));
    }
    // Template 7 starts with two key letters, then a space and the prompt. "sp Which?" gives the
    // keys SP; the letter's position is the TaglineDB value, so S means 0, shared, and P means 1,
    // personal.
    void Switch() {
        const std::string menu = Tpl(7);
        if (menu.empty()) return;
        const std::size_t gap = menu.find(' ');
        const std::string letters = STRUPPER(menu.substr(0, gap)).substr(0, 2);
        IO.OUTFULL(gap == std::string::npos ? "" : menu.substr(gap + 1));
        if (letters.size() < 2) return;
        const uint8_t k = IO.ONEKEY(letters, true);
        const std::size_t at = letters.find(static_cast<char>(k));
        if (at == std::string::npos || S.ShutDown) return;
        const uint8_t db = static_cast<uint8_t>(at);
        if (db == (Personal() ? 1 : 0)) return;
        S.User->ThisUser.TaglineDB = db;
        LoadDatabase();
        DatabaseLine();
    }

    // The box calls this for each row through the untyped Self pointer, so text and number go into
    // PromptInfo before the template that shows them is printed.
    static void Draw(uint8_t X, uint8_t Y, uint8_t, bool Highlighted, const std::string& Item, uint8_t, uint16_t,
                     void* Self) {
        TList& l = *static_cast<TList*>(Self);
        l.IO.PromptInfo[1] = Item.empty() ? "" : Text(Item);
        l.IO.PromptInfo[2] = Item.empty() ? "0" : STRI2S(Number(Item));
        l.IO.ANSIGOTOXY(X, Y);
        l.IO.OUTFULL(l.Tpl(Highlighted ? 2 : 1));
    }
    static void Search(TAnsiListBox*, const std::string& T, void* Self) {
        TList& l = *static_cast<TList*>(Self);
        if (T.empty()) l.IO.OUTFULL(l.Tpl(3));
        else if (T.size() == 1) l.IO.OUTFULL(l.Tpl(4));
        const std::size_t n = static_cast<std::size_t>(std::max(l.SearchSize, 0));
        // Keeps the end of a long search: with a size of 15, an 18-character search shows its last
        // 15. Padding to full width wipes characters left from a longer one.
        std::string shown = T.size() > n ? T.substr(T.size() - n) : T;
        shown = STRPADR(shown, static_cast<int>(n), ' ');
        const auto& c = l.S.Template.Coords[3];
        WRITEXY(static_cast<uint16_t>(c.X), static_cast<uint16_t>(c.Y), c.Attr, shown);
    }

    void Run() {
        const auto& c = S.Template.Coords;
        Box.NoBox = 1;
        Box.SearchWidth = static_cast<uint8_t>(std::clamp(SearchSize, 0, 255));
        Box.ExitKeys = std::string("\x04\x0b\r\x0e\x12\x16\x1b");
        // The help key leaves the box only when there is a help file to show.
        if (!HelpFile.empty()) Box.ExitKeys += '\x1a';
        Box.Bar = S.Template.Bars[1];
        Box.SETUPDATEPROC(&TList::Draw, this);
        Box.SETSEARCHPROC(&TList::Search, this);
        if (!DisplayFile.empty()) IO.OUTFILE(DisplayFile, false, 0, false, false, true);
        LoadDatabase();
        DatabaseLine();
        while (!S.ShutDown) {
            // The box is opened one cell outside the template's corners: (5,6) and (70,20) become
            // (4,5) and (71,21). The lower bound of 0 keeps the cast from wrapping.
            Box.OPEN(static_cast<uint8_t>(std::max(c[1].X - 1, 0)), static_cast<uint8_t>(std::max(c[1].Y - 1, 0)),
                     static_cast<uint8_t>(c[2].X + 1), static_cast<uint8_t>(c[2].Y + 1));
            if (S.ShutDown) break;
            const char k = Box.ExitCode;
            if (k == '\x1b' || !KEYBOARD) break;
            switch (k) {
            case '\x04': Delete(); break;
            case '\x0b': Copy(); break;
            case '\r':
                // Enter on an empty list also returns, leaving Chosen empty.
                if (Box.Count > 0) Chosen = Text(Current());
                return;
            case '\x0e': Add(); break;
            case '\x12': RandomItem(); break;
            case '\x16': Switch(); break;
            case '\x1a':
                IO.OUTFILE(HelpFile, true, 0, false, false, true);
                // Help has drawn over the screen, so the background and database line are put back
                // before the loop reopens the box.
                if (!DisplayFile.empty()) IO.OUTFILE(DisplayFile, false, 0, false, false, true);
                DatabaseLine();
                break;
            default: break;
            }
        }
    }
};

}  // namespace

std::string CHOOSE(TBBSCore& S) {
    if (!S.User || !S.IO) return "";
    RECUSER& u = S.User->ThisUser;
    // u refers to the user record itself, so out-of-range settings are corrected there, not just
    // for this call.
    if (u.UseTagLines > 3) u.UseTagLines = 0;
    if (u.TaglineDB > 1) u.TaglineDB = 0;
    // 2 picks from the shared file and 3 from the personal one, without opening the list; 0 goes
    // on to the list and 1 returns nothing.
    if (u.UseTagLines == 2 || u.UseTagLines == 3) {
        const std::string file = FileName(u.UseTagLines == 3, u.PermIdx);
        if (!FILEEXIST(file)) return "";
        TKDLStringList all;
        if (all.LOADFILE(file, true, false, false) != 0 || all.Count == 0) return "";
        return all.STRINGS(Pick(all.Count) - 1);
    }
    if (u.UseTagLines != 0) return "";
    auto ini = S.READTEMPLATE("taglines", false);
    if (!ini || !ini->Opened) return "";
    TList list(S);
    list.DisplayFile = ini->READSTRING("Options", "display_file", "");
    list.HelpFile = ini->READSTRING("Options", "help_file", "");
    list.SearchSize = ini->READINTEGER("Options", "search_size", 15);
    ini.reset();
    // The list runs with arrow keys allowed, and the caller's setting is put back afterwards.
    const uint8_t arrow = S.IO->AllowArrow;
    S.IO->AllowArrow = 1;
    list.Run();
    S.IO->AllowArrow = arrow;
    return list.Chosen;
}

}  // namespace tagline
