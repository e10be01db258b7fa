// The archive viewer: the lightbar folder tree of an archive (template
// archive_view), the plain listing with its one-key menu, and the unpacking
// of single members for both.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "data/BBS_DATABASE.h"
#include "filebase/BBS_FileBase.h"
#include "filebase/M_ARCHIVE.h"
#include "foundation/Lib_IniFile.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_Input.h"
#include "foundation/m_Strings.h"
#include "menus/BBS_ANSIVIEWER.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"
#include "ui/BBS_Ansi_MenuBox.h"

namespace {

// EXTRACTMEMBER puts this in front of the random part of an unpack folder's name, and DROPMEMBER
// refuses to delete a folder whose name lacks it. The two must keep using the same prefix, or
// unpacked folders would stay behind.
constexpr const char* MemberFolderPrefix = "member.";

// Every part of a member path must be a plain name: a part "..", "." or an
// empty one (a leading "/") would lead out of the folder it is unpacked in,
// and a control character would break the structure file's lines.
bool PlainMemberPath(const std::string& Path) {
    // Checks the path one part at a time: "docs/a.txt" is tested as "docs" and then "a.txt". A
    // trailing slash leaves an empty last part, so "docs/" is refused as well. Backslashes are not
    // split here, which is why callers pass the path through Slashed first.
    std::size_t at = 0;
    while (true) {
        const std::size_t end = Path.find('/', at);
        const std::string part = Path.substr(at, end == std::string::npos ? end : end - at);
        if (!ISPLAINFILENAME(part)) return false;
        if (end == std::string::npos) return true;
        at = end + 1;
    }
}

std::string Slashed(std::string Path) {
    std::replace(Path.begin(), Path.end(), '\\', '/');
    return Path;
}

// Folder + Rel when Rel names a regular file there, reached through real
// folders only (no link is followed on the way).
std::string RegularBelow(const std::string& Folder, const std::string& Rel) {
    // Walks down with one open folder handle at a time, each part being opened relative to the
    // handle before it. For Rel "docs/a.txt" it opens "docs" and then examines "a.txt" inside that
    // handle. Folder must end in "/", because the result is simply Folder + Rel. An empty result
    // means not found, not a regular file, or a link on the way.
    int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    std::size_t at = 0;
    std::string found;
    while (fd >= 0) {
        const std::size_t end = Rel.find('/', at);
        const std::string part = Rel.substr(at, end == std::string::npos ? end : end - at);
        if (end == std::string::npos) {
            struct stat st{};
            if (::fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                found = Folder + Rel;
            break;
        }
        // O_NOFOLLOW with O_DIRECTORY makes this fail on a link or a plain file. fd then becomes
        // -1, which ends the loop with found still empty.
        const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
        at = end + 1;
    }
    // Only the break above leaves a handle open; after a failed openat there is nothing left to
    // close.
    if (fd >= 0) ::close(fd);
    return found;
}

// The structure file's line: kind, size and time, then the path, which may
// hold "|" itself and so is everything after the third one.
struct TStructLine {
    // '0' is a file and '1' a folder. SplitStructLine sets '?' when the first field is not exactly
    // one character, and READDIRECTORY then lists the line as neither.
    char Kind = '0';
    std::string Size, Time, Path;
};

// Splits at the first three bars only: "0|120|99|a|b.txt" gives size "120", time "99" and path
// "a|b.txt". With fewer than three bars it returns false and leaves L as it was, so a caller
// reusing L must skip that line.
bool SplitStructLine(const std::string& Line, TStructLine& L) {
    const std::size_t a = Line.find('|');
    if (a == std::string::npos) return false;
    const std::size_t b = Line.find('|', a + 1);
    if (b == std::string::npos) return false;
    const std::size_t c = Line.find('|', b + 1);
    if (c == std::string::npos) return false;
    L.Kind = a == 1 ? Line[0] : '?';
    L.Size = Line.substr(a + 1, b - a - 1);
    L.Time = Line.substr(b + 1, c - b - 1);
    L.Path = Line.substr(c + 1);
    return true;
}

// A list box item is one string with NUL between its fields: 1 name, 2 kind, 3 size, 4 time.
// READDIRECTORY builds it in that order, and DRAWBAR, Run and the sort keys rely on the numbers.
std::string Field(const std::string& Item, int N) { return STRWORDGET(N, Item, '\0'); }

// Shows one archive as a folder tree. CREATESTRUCTURE reads the archive once into a text file,
// READDIRECTORY fills the list box from that file for the current folder, and Run loops over the
// box's exit keys. Path and Depth say where the caller is and must change together. A nested
// archive gets a viewer object of its own, but both share the session's S.Template, so OpenMember
// puts that back afterwards.
class TArcViewer {
public:
    // Borrows the file base and, through Owner, the session and its IO. Both pointers are
    // dereferenced here, so they must be set before a viewer is made.
    TArcViewer(TFileBase& Files, const std::string& Archive, const std::string& Template)
        : F(Files), S(*Files.Owner), IO(*Files.Owner->IO), Archive(Archive), Template(Template) {}

    // Returns false if the template or the archive cannot be read, or the structure file cannot be
    // written. That is decided before the list box opens, so ARCHIVEVIEW can still fall back to
    // the plain listing.
    bool Run();

private:
    TFileBase& F;
    TBBSCore& S;
    TBBSIO& IO;
    std::string Archive, Template;
    std::string ViewerTemplate = "ansiview";
    int DirLen = 70, SearchLen = 15;
    std::string CustomDate = "DD NNN YYYY";
    std::string SizeWords = "A A A GB MB KB B";
    // Replaced by the reader's own separator in CREATESTRUCTURE. Path, Words and the structure
    // file use this character, not necessarily "/".
    char Sep = '/';
    // The folder being shown, empty at the top and otherwise ending in Sep. Depth is one more than
    // the separators in it: "docs/img/" goes with Depth 3.
    std::string Path;
    int Depth = 1;
    uint16_t FrameBottom = 0;  // the lowest row of the screen's frame
    int32_t Files = 0, Folders = 0;
    int64_t TotalBytes = 0, ArchiveSize = 0;
    std::string StructFile;
    std::unique_ptr<TAnsiListBox> Box;
    // True while the search area may need clearing, so that SEARCH prints its clearing text once
    // and not on every empty call.
    bool SearchShown = false;

    std::string Tpl(int N) const { return S.Template.Texts[static_cast<std::size_t>(N)]; }
    // Counts separators plus one. A folder path ends in Sep and so counts one higher than a file
    // beside it: "docs/a.txt" gives 2, "docs/img/" gives 3.
    int Words(const std::string& Name) const {
        return 1 + static_cast<int>(std::count(Name.begin(), Name.end(), Sep));
    }

    bool CREATESTRUCTURE();
    void READDIRECTORY();
    void CREATELISTBOX();
    void REDRAW();
    void PRINTDIRECTORY();
    static void DRAWBAR(uint8_t X, uint8_t Y, uint8_t Width, bool Selected, const std::string& Item,
                        uint8_t Tag, uint16_t Tagged, void* Self);
    static void SEARCH(TAnsiListBox* Box, const std::string& Text, void* Self);
    void GoUp();
    void OpenMember(const std::string& Name);
};

bool TArcViewer::CREATESTRUCTURE() {
    std::unique_ptr<TArchiveViewer> reader = GETARCHIVECLASS(Archive);
    if (!reader) return false;
    if (!Tpl(9).empty()) IO.OUTFULL(Tpl(9));
    Files = Folders = 0;
    TotalBytes = 0;
    TArchiveSearchRec rec;
    reader->FINDFIRST(rec);
    Sep = reader->PathChar;
    ArchiveSize = FILEBYTESIZE(Archive);
    if (!reader->ErrorText.empty()) S.LOGERROR(reader->ErrorText);
    std::string files;
    std::vector<std::pair<std::string, uint32_t>> folders;  // in the order first seen
    // The first member seen below a folder gives the folder its time; later members do not change
    // it.
    auto ADDUNIQUE = [&folders](const std::string& Folder, uint32_t Time) {
        for (const auto& f : folders)
            if (f.first == Folder) return;
        folders.emplace_back(Folder, Time);
    };
    for (; !rec.Name.empty(); reader->FINDNEXT(rec)) {
        // Directory entries are skipped because folders are derived from the file paths below. A
        // folder holding no listed file therefore does not appear.
        if (rec.Directory) continue;
        // A name no member folder could hold is left out: it could only
        // lead outside the folder it is unpacked in.
        std::string plain = rec.Name;
        // Only the copy is normalised for the check. The structure file keeps rec.Name as the
        // archive spells it, since Path and the item names are cut from it.
        std::replace(plain.begin(), plain.end(), Sep, '/');
        if (!PlainMemberPath(Slashed(plain))) continue;
        const std::size_t last = rec.Name.rfind(Sep);
        if (last != std::string::npos) {
            // Adds every folder above the file, not just the nearest: "a/b/c.txt" adds "a/" and
            // "a/b/". Without "a/" the caller could not step down to "a/b/".
            for (std::size_t at = rec.Name.find(Sep); at != std::string::npos && at <= last;
                 at = rec.Name.find(Sep, at + 1))
                ADDUNIQUE(rec.Name.substr(0, at + 1), rec.Time);
        }
        files += "0|" + STRI2S(rec.Size) + "|" + STRI2S(static_cast<int64_t>(rec.Time)) + "|" +
                 rec.Name + "\n";
        ++Files;
        TotalBytes += rec.Size;
    }
    reader.reset();
    for (const auto& f : folders) {
        files += "1|0|" + STRI2S(static_cast<int64_t>(f.second)) + "|" + f.first + "\n";
        ++Folders;
    }
    return WRITENEWFILE(StructFile, files);
}

// Rescans the whole structure file for the entries directly inside Path and puts the bar back on
// the first row. It paints nothing by itself; the box draws when Run opens it.
void TArcViewer::READDIRECTORY() {
    Box->CLEAR();
    Box->Current = 1;
    Box->Top = 1;
    // The way up has an empty size, whereas a folder from the structure file has size "0". Run
    // uses that difference to recognise it.
    if (Depth > 1) Box->ADD(std::string("..") + '\0' + "1" + '\0' + '\0', 0);
    std::ifstream in(StructFile, std::ios::binary);
    std::string line;
    TStructLine l;
    while (std::getline(in, line)) {
        if (!SplitStructLine(line, l)) continue;
        // At Path "docs/" and Depth 2, the file "docs/a.txt" has 2 words and is listed, and so is
        // the folder "docs/img/" with 3. "docs/img/b.txt" also has 3 words but is a file, so it
        // waits until the caller enters "img".
        const int w = Words(l.Path);
        bool add = false;
        if (l.Kind == '1')
            add = (w == Depth + 1 && l.Path.compare(0, Path.size(), Path) == 0) || (Depth == 1 && w == 2);
        else if (l.Kind == '0')
            add = w == Depth && l.Path.compare(0, Path.size(), Path) == 0;
        if (!add) continue;
        // The word at position Depth is the entry's own name: for "docs/img/" at Depth 2 it is
        // "img".
        const std::string name = STRWORDGET(Depth, l.Path, Sep);
        Box->ADD(name + '\0' + l.Kind + '\0' + l.Size + '\0' + l.Time, 0);
    }
    if (Box->Count > 1) Box->SORT(1, Box->Count);
}

void TArcViewer::CREATELISTBOX() {
    // Bar and the search width are copied in here, so S.Template must already be this viewer's
    // when the box is made.
    Box = std::make_unique<TAnsiListBox>();
    Box->NoBox = 1;
    Box->Bar = S.Template.Bars[1];
    // The keys that close the box and hand control back to Run: Ctrl-D, Enter and Esc.
    Box->ExitKeys = std::string("\x04\r\x1b");
    // Field 2 descending puts kind "1" ahead of "0", so folders come before files; within each
    // kind the names ascend.
    Box->SortKeys[0] = {2, SortTextDesc};
    Box->SortKeys[1] = {1, SortText};
    Box->SortKeys[2] = {};
    Box->SortKeys[3] = {};
    Box->SearchWidth = static_cast<uint8_t>(std::clamp(SearchLen, 0, 255));
    // The callbacks are static and get this viewer back through Self. The box is a member, so it
    // does not outlive the pointer.
    Box->SETSEARCHPROC(&TArcViewer::SEARCH, this);
    Box->SETUPDATEPROC(&TArcViewer::DRAWBAR, this);
}

void TArcViewer::REDRAW() {
    IO.OUTFILE(Template, false, 0, false, false, true);
    const auto& c = S.Template.Coords;
    // Measured straight after the template is drawn, before PRINTDIRECTORY moves the cursor. The
    // row under the list and the search row count too, as the template may end its output above
    // them.
    FrameBottom = static_cast<uint16_t>(std::max<int>({IO.CURSORROW(), c[2].Y + 1, c[3].Y}));
    PRINTDIRECTORY();
    SearchShown = true;
    if (Tpl(1).empty()) return;
    IO.PromptInfo[1] = JUSTFILE(Archive);
    IO.PromptInfo[2] = STRCOMMA(Files);
    IO.PromptInfo[3] = STRCOMMA(Folders);
    IO.PromptInfo[4] = STRCOMMA(ArchiveSize);
    IO.PromptInfo[5] = TRANSLATESIZE(SizeWords, ArchiveSize);
    IO.PromptInfo[6] = STRCOMMA(TotalBytes);
    IO.PromptInfo[7] = TRANSLATESIZE(SizeWords, TotalBytes);
    IO.OUTFULL(Tpl(1));
}

void TArcViewer::PRINTDIRECTORY() {
    // At least 3, because the unsigned len - 3 below would wrap around otherwise. With len 10,
    // "documents/images/" is shown as "...images/": three dots and the last seven characters.
    const std::size_t len = static_cast<std::size_t>(std::max(DirLen, 3));
    std::string shown;
    if (Path.size() > len)
        shown = "..." + Path.substr(Path.size() - (len - 3));
    else
        shown = std::string(1, Sep) + Path;
    IO.PromptInfo[1] = shown;
    IO.OUTFULL(Tpl(2));
}

void TArcViewer::DRAWBAR(uint8_t X, uint8_t Y, uint8_t Width, bool Selected, const std::string& Item,
                         uint8_t, uint16_t, void* Self) {
    // Self is the pointer given to SETUPDATEPROC. An empty Item is a row below the last entry and
    // is blanked, so nothing of a longer folder stays on the screen.
    TArcViewer& v = *static_cast<TArcViewer*>(Self);
    if (Item.empty()) {
        // WRITEXY stops at the last column on its own.
        WRITEXY(X, Y, v.S.Template.Coords[1].Attr, std::string(Width, ' '));
        return;
    }
    const std::string kind = Field(Item, 2);
    const std::string size = Field(Item, 3);
    const std::string time = Field(Item, 4);
    const uint32_t dos = static_cast<uint32_t>(STRS2I(time));
    v.IO.PromptInfo[1] = Field(Item, 1);
    v.IO.PromptInfo[2] = size;
    // The ".." entry has neither size nor time, so these values stay empty for it instead of
    // showing a zero size or date.
    v.IO.PromptInfo[3] = size.empty() ? "" : TRANSLATESIZE(v.SizeWords, STRS2I(size));
    v.IO.PromptInfo[4] = time.empty() ? "" : DATEDOS2STR(dos, v.S.User->ThisUser.DateType);
    v.IO.PromptInfo[5] = time.empty() ? "" : TIMEDOS2STR(dos, 1);
    v.IO.PromptInfo[6] = time.empty() ? "" : FORMATDATE(DATEDOS2DT(dos), v.CustomDate);
    // Picks the template text: 3 and 5 for a file, 4 and 6 for a folder, the higher one under the
    // bar. An unknown kind draws nothing.
    int n = 0;
    if (kind == "0") n = Selected ? 5 : 3;
    else if (kind == "1") n = Selected ? 6 : 4;
    if (n == 0) return;
    v.IO.ANSIGOTOXY(X, Y);
    v.IO.OUTFULL(v.Tpl(n));
}

void TArcViewer::SEARCH(TAnsiListBox*, const std::string& Text, void* Self) {
    TArcViewer& v = *static_cast<TArcViewer*>(Self);
    if (Text.empty()) {
        if (v.SearchShown) v.IO.OUTFULL(v.Tpl(7));
        v.SearchShown = false;
        return;
    }
    v.SearchShown = true;
    if (Text.size() == 1) v.IO.OUTFULL(v.Tpl(8));
    const std::size_t n = static_cast<std::size_t>(std::max(v.SearchLen, 0));
    // Shows the end of a long search text, where the typing happens: with a width of 15, a text of
    // 20 characters shows its last 15. A shorter one is padded, so characters just deleted vanish
    // from the screen.
    const std::string shown = STRPADR(Text.size() > n ? Text.substr(Text.size() - n) : Text,
                                      static_cast<int>(n), ' ');
    const auto& c = v.S.Template.Coords[3];
    WRITEXY(c.X, c.Y, c.Attr, shown);
}

void TArcViewer::GoUp() {
    if (Depth <= 1) return;
    --Depth;
    // Removes the trailing separator first, or the loop after it would stop at once. "docs/img/"
    // becomes "docs/img" and then "docs/".
    if (!Path.empty()) Path.pop_back();
    while (!Path.empty() && Path.back() != Sep) Path.pop_back();
}

// Unpacks one member into a folder of its own, shows it as a nested archive or as a file, and
// removes the folder last, since both viewers read from it. Without a refusal text, a failed
// unpack returns silently to the list.
void TArcViewer::OpenMember(const std::string& Name) {
    std::string folder;
    std::string file = F.EXTRACTMEMBER(Archive, Path + Name, folder);
    if (file.empty()) {
        if (!F.UnpackRefusal.empty()) {
            // On a screen of its own until read, then the viewer again.
            IO.OUTFULL("|CL");
            IO.OUTFULLLN(F.UnpackRefusal);
            IO.PAUSESCREEN();
            REDRAW();
        } else if (S.LocalMode) {
            REDRAW();  // an archiver may have written on the console
        }
        return;
    }
    struct stat st{};
    // An archiver may restore a member as read-only; this adds the owner's write permission and
    // keeps the other mode bits.
    if (::stat(file.c_str(), &st) == 0) ::chmod(file.c_str(), st.st_mode | S_IWUSR);
    // The viewers started below may load templates of their own into S.Template, so this one is
    // copied first and put back before anything is redrawn.
    const RecTemplateData kept = S.Template;
    if (GETARCHIVETYPE(file) != '?') {
        // The box is given up while the nested viewer runs and built again after the template is
        // back. The folder is read again too, so the bar returns to the first row; after a plain
        // file the box and its position are kept.
        Box.reset();
        F.ANSIARCHIVEVIEW(file, "archive_view");
        S.Template = kept;
        CREATELISTBOX();
        READDIRECTORY();
        REDRAW();
    } else {
        // The viewer takes a name without a dot for a display file name.
        if (JUSTFILE(file).find('.') == std::string::npos && FILERENAME(file, file + ".") == 0)
            file += ".";
        ANSIVIEWER(ViewerTemplate + ";" + file);
        S.Template = kept;
        REDRAW();
    }
    F.DROPMEMBER(folder);
}

bool TArcViewer::Run() {
    auto ini = S.READTEMPLATE(Template, false);
    if (!ini || !ini->Opened) {
        S.LOGERROR("Missing template: " + Template);
        return false;
    }
    ViewerTemplate = ini->READSTRING("Options", "viewer", "ansiview");
    // Clamped while still 64 bits wide, so a huge number in the template cannot wrap when narrowed
    // to int.
    DirLen = static_cast<int>(std::clamp<int64_t>(ini->READINTEGER("Options", "dir_len", 70), 0, 255));
    SearchLen = static_cast<int>(std::clamp<int64_t>(ini->READINTEGER("Options", "search_len", 15), 0, 255));
    CustomDate = ini->READSTRING("Options", "custom_date", "DD NNN YYYY").substr(0, 80);
    SizeWords = "A A A " + ini->READSTRING("Options", "size_info", "GB MB KB B").substr(0, 74);
    ini.reset();
    // A nested archive lies in its member folder: its structure file goes
    // there too, so one named like an outer archive never replaces its file.
    const std::string folder = JUSTPATH(Archive);
    // True only strictly below the temp folder: with TempPath "/tmp/n1/", an archive in
    // "/tmp/n1/member.ab/" counts and one in "/tmp/n1/" itself does not.
    const bool inMember = folder.compare(0, S.TempPath.size(), S.TempPath) == 0 &&
                          folder.size() > S.TempPath.size();
    StructFile = (inMember ? folder : S.TempPath) + "__$" + JUSTFILE(Archive);
    if (!CREATESTRUCTURE()) {
        // A failed write can leave part of the file behind, so it is erased here too. AllowArrow
        // has not been changed yet, so this exit has nothing to restore.
        FILEERASE(StructFile);
        return false;
    }
    const uint8_t arrow = IO.AllowArrow;
    IO.AllowArrow = 1;
    CREATELISTBOX();
    READDIRECTORY();
    REDRAW();
    // A reference, not a copy: OpenMember assigns the saved template back into the same object, so
    // c holds this viewer's coordinates again on the next round.
    const auto& c = S.Template.Coords;
    while (!S.ShutDown) {
        // The template gives the corners of the list itself, and the box is opened one cell larger
        // on each side. The limits keep the results within a byte: a column of 0 stays 0 instead
        // of becoming 255.
        Box->OPEN(static_cast<uint8_t>(std::max(c[1].X - 1, 0)), static_cast<uint8_t>(std::max(c[1].Y - 1, 0)),
                  static_cast<uint8_t>(std::min(c[2].X + 1, 255)), static_cast<uint8_t>(std::min(c[2].Y + 1, 255)));
        if (S.ShutDown) break;
        const char key = Box->ExitCode;
        if (key == '\x1b') {
            if (Depth <= 1) break;
            GoUp();
            READDIRECTORY();
            PRINTDIRECTORY();
        } else if (key == '\r' && Box->Count > 0 && Box->Current >= 1) {
            // Current counts from 1. The text is copied because READDIRECTORY clears the box
            // before the step is finished.
            const std::string item = Box->Items[static_cast<std::size_t>(Box->Current - 1)].Text;
            const std::string name = Field(item, 1);
            if (Field(item, 2) == "1") {
                if (name == ".." && Field(item, 3).empty()) {
                    GoUp();
                } else {
                    // Adds the separator and raises Depth together, keeping the pairing that
                    // READDIRECTORY and GoUp depend on.
                    Path += name + Sep;
                    ++Depth;
                }
                READDIRECTORY();
                PRINTDIRECTORY();
            } else {
                OpenMember(name);
            }
        } else if (!KEYBOARD) {
            break;
        }
    }
    if (Box) Box->CLOSE();
    Box.reset();
    FILEERASE(StructFile);
    IO.AllowArrow = arrow;
    // The menu's pause after the viewer goes below the frame, not over it.
    IO.LEAVEFULLSCREEN(FrameBottom);
    return true;
}

}  // namespace

// Removes whatever has the name and then creates it with O_EXCL, so an old file or a link there is
// replaced, not written through. The file ends up readable and writable by its owner only. After a
// failed write the partial file stays for the caller to erase.
bool WRITENEWFILE(const std::string& Name, const std::string& Data) {
    ::unlink(Name.c_str());
    const int fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    const bool ok = WRITEALL(fd, Data);
    ::close(fd);
    return ok;
}

bool TFileBase::ANSIARCHIVEVIEW(const std::string& FileName, const std::string& Template) {
    TArcViewer v(*this, FileName, Template);
    return v.Run();
}

// Returns the full path of the unpacked file and sets Folder, which the caller must hand to
// DROPMEMBER when finished. On failure both are empty and nothing is left to drop. Wanted gives
// further names or masks to try when the member is not found under its own name.
std::string TFileBase::EXTRACTMEMBER(const std::string& Archive, const std::string& Member,
                                     std::string& Folder, const std::vector<std::string>& Wanted) {
    Folder.clear();
    const std::string member = Slashed(Member);
    if (!PlainMemberPath(member)) return {};
    // The last argument lets an archive that no built-in reader can list go on to its external
    // archiver instead of being refused.
    UnpackRefusal = UNPACKREFUSAL(Archive, member, CallerUnpackLimit, true);
    if (!UnpackRefusal.empty()) return {};
    std::string made = Owner->TempPath + MemberFolderPrefix + "XXXXXX";
    // mkdtemp fills in the X's inside made itself and creates a new folder, so nested unpacks do
    // not share one.
    if (!::mkdtemp(made.data())) return {};
    Folder = made + "/";
    // The result is ignored because EXECUTEARCHIVE returns false even after running a command.
    // Whether the file is there afterwards is the real test.
    EXECUTEARCHIVE(Archive, "", member, 2, Folder);
    // Archivers that keep member folders put it under them; the others in
    // the folder itself.
    std::string file = RegularBelow(Folder, member);
    if (file.empty()) file = RegularBelow(Folder, JUSTFILE(member));
    for (std::size_t i = 0; file.empty() && i < Wanted.size(); ++i) {
        const std::string found = FILEFIND(Folder + Wanted[i], true);
        if (IOCODE == IO_OK) file = RegularBelow(Folder, JUSTFILE(found));
    }
    if (file.empty()) {
        // DROPMEMBER takes Folder by reference, so the string may be cleared only after the call.
        DROPMEMBER(Folder);
        Folder.clear();
    }
    return file;
}

void TFileBase::DROPMEMBER(const std::string& Folder) {
    // Only a member folder of this node's own temp folder is ever removed.
    const std::string prefix = Owner->TempPath + MemberFolderPrefix;
    // With the prefix "/tmp/n1/member.", the folder "/tmp/n1/member.ab/" passes, while
    // "/tmp/n1/member.ab/x/" fails because its first slash after the prefix is not the last
    // character. An empty Folder is too short and is ignored, so callers may pass one after a
    // failed unpack.
    if (Folder.size() <= prefix.size() || Folder.compare(0, prefix.size(), prefix) != 0 ||
        Folder.find("/", prefix.size()) != Folder.size() - 1)
        return;
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
}

uint8_t TFileBase::ARCHIVEVIEW(const std::string& FileName, bool Switch) {
    TBBSCore& s = *Owner;
    TBBSIO& io = *s.IO;
    // Only Graphics 1 gets the tree. If the viewer returns false, the plain listing takes over; a
    // listing result below 2 goes back to the caller without the menu.
    if (io.Graphics == 1 && ANSIARCHIVEVIEW(FileName, "archive_view")) return 2;
    uint8_t r = ARCHIVELIST(FileName);
    if (r < 2) return r;
    // Returns an empty name both for no input and for a refused one, which it has already
    // reported, so the menu just asks again.
    auto askMember = [&]() -> std::string {
        io.OUTFULL(s.GETPROMPT(384));
        const std::string name = io.GETINPUT(70, 70, 11, "");
        if (name.empty()) return {};
        if (!ISVALIDFILENAME(name, true) || !PlainMemberPath(Slashed(name))) {
            io.OUTFULLLN(s.GETPROMPT(329));
            return {};
        }
        return name;
    };
    while (!s.ShutDown) {
        io.OUTFULL(s.GETPROMPT(Switch ? 304 : 328));
        const char key = static_cast<char>(io.ONEKEY(Switch ? "DQRV" : "QRV", true));
        if (s.ShutDown) break;
        if (key == 'Q') return r;
        if (key == 'R') {
            ARCHIVELIST(FileName);
        } else if (key == 'D' && Switch) {
            const std::string name = askMember();
            if (name.empty()) continue;
            std::string folder;
            const std::string file = EXTRACTMEMBER(FileName, name, folder);
            if (file.empty()) {
                if (!UnpackRefusal.empty()) io.OUTFULLLN(UnpackRefusal);
                continue;
            }
            const int64_t size = FILEBYTESIZE(file);
            // The limit check works in KB and the count below in bytes, both held to 32 bits: a 3
            // GiB member is checked as 3145728 KB and counted as 2147483647 bytes. Only a transfer
            // that SENDFILE reports as done is logged and counted.
            switch (CHECKFILELIMITS(1, static_cast<int32_t>(std::min<int64_t>(size / 1024, INT32_MAX)))) {
            case 0:
                if (SENDFILE(file)) {
                    s.LOG(1, "Download from " + FileName + ": " + JUSTFILE(file));
                    CountDownload(static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX)));
                }
                break;
            case 1: io.OUTFULLLN(s.GETPROMPT(224)); break;
            case 2: io.OUTFULLLN(s.GETPROMPT(58)); break;
            default: io.OUTFULLLN(s.GETPROMPT(211)); break;
            }
            DROPMEMBER(folder);
        } else if (key == 'V') {
            const std::string name = askMember();
            if (name.empty()) continue;
            std::string folder;
            const std::string file = EXTRACTMEMBER(FileName, name, folder);
            // A refusal is reported first. Otherwise the member is tried as an archive, and only a
            // listing result of 0 sends it on to be shown as a file.
            if (file.empty() && !UnpackRefusal.empty()) {
                io.OUTFULLLN(UnpackRefusal);
            } else if (file.empty() || ARCHIVELIST(file) == 0) {
                io.PromptInfo[1] = JUSTFILE(name);
                io.OUTFULLLN(s.GETPROMPT(306));
                if (file.empty() || !io.OUTFILE(file, true, 0, false, true, false))
                    io.OUTFULLLN(s.GETPROMPT(305));
            }
            DROPMEMBER(folder);
        }
    }
    return r;
}
