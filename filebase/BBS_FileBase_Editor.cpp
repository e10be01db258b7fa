// The sysop's file record editor (F2, the file list's E key): one record
// of the current base at a time, its fields, flags and description, delete
// and undelete, a move to another base, FILE_ID.DIZ in and out, the archive
// viewer, mail to the uploader and hatching.

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "data/BBS_DATABASE.h"
#include "filebase/BBS_FileBase.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "menus/BBS_GENERAL.h"
#include "session/BBS_Ansi_Buffer.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

// ---- The editor -----------------------------------------------------------------------------

namespace {

constexpr char Shade = static_cast<char>(176);

bool MatchesMask(const std::string& Mask, const std::string& Name) {
    // "*.*" is every file, as on the systems the mask comes from: a name
    // without a dot would otherwise be out of reach.
    if (Mask == "*.*") return true;
    return WILDMATCH(Mask, Name, false);
}

// A new name that names a file of the folder itself and that a caller
// could type.
bool PlainName(const std::string& Name) {
    return ISPLAINFILENAME(Name) && ISVALIDFILENAME(Name, false);
}

std::string ShownPath(const std::string& Path) {
    // A longer path loses its beginning, as its end says more. With 100 characters the first 37
    // are dropped, and "..." plus the last 63 make 66.
    return Path.size() <= 66 ? Path : "..." + Path.substr(Path.size() - 63);
}

// Edits one record at a time. The record in hand is the file base's own CurrentFile, and Pos is
// its place in the .dir file. Most field edits change memory only and reach the disk when
// WriteBack runs, on a step to another record or on quitting, while deleting, moving and hatching
// write at once. The editor must not outlive the file base it refers to.
class TDirEditor {
public:
    // Owner, IO and User are dereferenced here without a test, so they must be checked before an
    // editor is built.
    TDirEditor(TFileBase& Files) : F(Files), S(*Files.Owner), IO(*Files.Owner->IO), U(*Files.Owner->User) {}
    void Run(bool FromList, const std::string& Mask);

private:
    TFileBase& F;
    TBBSCore& S;
    TBBSIO& IO;
    TBBSUser& U;
    std::unique_ptr<TFileBuffer> Dir;
    // Names the files that the step commands stop at; it is widened after the first hit when the
    // editor was opened from the list.
    std::string Mask;
    int64_t Pos = -1;  // the record in hand, from 0
    // Kept for the status line, so it must be refreshed through PendingAgain whenever the record
    // in hand or its hatch state changes.
    bool Pending = false;

    // These hand out references to the file base's members, not copies: an edit here is seen
    // there, and a file base method that changes CurrentFile changes the record in hand.
    RECFILEBASE& Base() { return F.CurrentBase; }
    RECFILELIST& File() { return F.CurrentFile; }
    std::string FilePath() { return Base().Path.str() + File().FileName.str(); }
    int64_t Count() { return Dir ? Dir->FILESIZERECORD() : 0; }

    bool OpenDir() {
        Dir.reset();
        // A buffer of one record: other nodes change records meanwhile.
        return FBOPEN(Dir, FILELISTPATH(Base()) + ".dir", sizeof(RECFILELIST), sizeof(RECFILELIST), 1,
                      fmRWDenyNone, 0);
    }
    // Records are numbered from 0. The result goes into the caller's own record, so a failed read
    // leaves the one in hand alone.
    bool ReadAt(int64_t N, RECFILELIST& Rec) { return Dir->SEEKRECORD(N) && Dir->READRECORD(&Rec); }
    // Does nothing until a record has been chosen. The flush hands the change to the system at
    // once, so other nodes do not wait for this editor to close.
    void WriteBack() {
        if (!Dir || Pos < 0) return;
        Dir->SEEKRECORD(Pos);
        Dir->WRITERECORD(&File());
        Dir->FLUSHBUFFER();
    }
    void Close() {
        if (Dir) Dir->CLOSESTREAM();
        Dir.reset();
    }
    void PendingAgain() { Pending = ISHATCHPENDING(Base().Index, File().FileName.str()); }

    bool GET_NEXT_FILE(bool Backwards);
    std::vector<std::string> Description();
    void Draw();
    std::string StatusText();
    void Rename();
    void EditFlags();
    void DeleteEntry();
    void MailUploader();
    void ImportDiz();
    void UpdateDiz();
    void EditDescription();
    void Move();
};

bool TDirEditor::GET_NEXT_FILE(bool Backwards) {
    const int64_t count = Count();
    RECFILELIST rec{};
    // Pos starts at -1, so the first forward step begins with record 0.
    for (int64_t i = Backwards ? Pos - 1 : Pos + 1; i >= 0 && i < count; i += Backwards ? -1 : 1) {
        if (!ReadAt(i, rec)) break;
        if ((rec.Flags & FDIRDELETED) || !MatchesMask(Mask, rec.FileName.str())) continue;
        // File and Pos change together and only on a match. At either end of the file the editor
        // simply stays on the record it had.
        File() = rec;
        Pos = i;
        return true;
    }
    return false;
}

// Reads the lines from the .des file, where each is stored as a length byte followed by that many
// characters. A file cut short gives the lines read so far, and a missing one gives none.
std::vector<std::string> TDirEditor::Description() {
    std::vector<std::string> lines;
    const RECFILELIST& f = File();
    const std::string name = FILELISTPATH(Base()) + ".des";
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return lines;
    off_t at = f.DescPtr;
    for (int n = 0; n < f.DescLines && n < 99; ++n) {
        unsigned char len = 0;
        if (::pread(fd, &len, 1, at) != 1) break;
        std::string text(len, '\0');
        if (len > 0 && ::pread(fd, text.data(), len, at + 1) != len) break;
        lines.push_back(text);
        // The next length byte follows the text. With DescPtr 100 and lines of 5 and 3 characters,
        // the length bytes are at 100 and 106, and the reading position ends at 110.
        at += 1 + len;
    }
    ::close(fd);
    return lines;
}

std::string TDirEditor::StatusText() {
    const uint8_t fl = File().Flags;
    std::string t;
    // A deleted record shows this state alone; its other flags are kept but not listed.
    if (fl & FDIRDELETED) {
        t = "|12DELETED";
    } else {
        if (fl & FDIRINVALID) t += "Unvalidated ";
        if (fl & FDIROFFLINE) t += "Offline ";
        if (fl & FDIRFAILED) t += "Failed ";
        if (fl & FDIRFREE) t += "Free ";
        if (fl & FDIRHATCHED) t += "Hatched";
        if (t.empty()) t = "Normal";
    }
    if (Pending) t += " |12(Pending Hatch)";
    return t;
}

void TDirEditor::Draw() {
    const RECFILELIST& f = File();
    IO.OUTFULLLN(std::string("|16|CL|09|17 ") + Shade + " |07Editing |15" + STRPADR(Base().Name.str(), 49, ' ') +
                 " " + STRPADL(STRI2S(Pos + 1) + " of " + STRI2S(Count()) + " ", 18, ' '));
    IO.OUTFULLLN(std::string("|09 ") + Shade + " |07   Path |15" + ShownPath(Base().Path.str()) + "|$X79 |16");
    IO.OUTFULLLN("|CR|111|03) |14" + f.FileName.str());
    IO.OUTFULLLN("");
    IO.OUTFULLLN("|112|03) File Size   |11" + STRPADR(STRCOMMA(f.Size) + " bytes", 19, ' ') +
                 "|113|03) Uploader  |11" + f.Uploader.str());
    IO.OUTFULLLN("|114|03) File Date   |11" +
                 STRPADR(DATEDOS2STR(static_cast<uint32_t>(f.DateTime), U.ThisUser.DateType), 19, ' ') +
                 "|115|03) Downloads |11" + STRI2S(f.Downloads));
    IO.OUTFULLLN("|116|03) Status      |11" + StatusText());
    const std::vector<std::string> desc = Description();
    // Twelve rows are printed whatever the length of the description, so the command line below
    // keeps its place. Further lines are not shown.
    for (int n = 0; n < 12; ++n) {
        // Cut to what fits beside the label: nothing goes past the last column.
        const std::string line = n < static_cast<int>(desc.size()) ? desc[static_cast<std::size_t>(n)].substr(0, 64) : "";
        if (n == 0) IO.OUTFULLLN("|11!|03) Description |07" + line);
        else IO.OUTFULLLN("|16" + std::string(15, ' ') + line);
    }
    IO.OUTFULLLN("");
    IO.OUTFULL("|09|16([) Previous (]) Next         (D) Delete     (I) Import DIZ     (U) Update DIZ|CR"
               "(M) Move     (V) View Archive (H) Hatch      (E) Mail Uploader  (Q) Quit: ");
}

void TDirEditor::Rename() {
    RECFILELIST& f = File();
    const std::string old = f.FileName.str();
    const std::string name = IO.INXY(4, 4, 70, 70, 11, old);
    // Files on slow media keep their names. An unchanged or empty name, or a hang-up, ends the
    // command as well.
    if ((Base().Flags & FBSLOWMEDIA) || name.empty() || name == old || S.ShutDown) return;
    // The new name must name a file of File Path itself, and never another
    // file already there (on Linux "FILE.ZIP" and "file.zip" are two files).
    if (!PlainName(name)) return;
    const std::string from = Base().Path.str() + old, to = Base().Path.str() + name;
    struct stat st{};
    // lstat also finds a link whose target is missing, which stat would report as absent. The move
    // below refuses to replace as well, which covers a file created between the two calls.
    if (::lstat(to.c_str(), &st) == 0) return;
    if (!FILEMOVENOREPLACE(from, to)) return;
    // The name in the record changes only after the file itself was renamed. The index follows at
    // once, the record with the next write-back.
    f.FileName = name;
    SETFILELISTINDEX(Base(), static_cast<int32_t>(Pos), name);
}

void TDirEditor::EditFlags() {
    IO.OUTFULL("|CRFlags: F(a)iled, (F)ree, (H)atched, (O)ffline, (U)nvalidated, (Q)uit: ");
    const char k = static_cast<char>(IO.ONEKEY("AFHOUQ", true));
    uint8_t bit = 0;
    switch (k) {
    case 'A': bit = FDIRFAILED; break;
    case 'F': bit = FDIRFREE; break;
    case 'H': bit = FDIRHATCHED; break;
    case 'O': bit = FDIROFFLINE; break;
    case 'U': bit = FDIRINVALID; break;
    default: break;
    }
    // The chosen flag is switched over, so the same key sets and clears it. Q leaves the mask at
    // zero and changes nothing.
    File().Flags ^= bit;
}

void TDirEditor::DeleteEntry() {
    RECFILELIST& f = File();
    // Answering no takes the deleted mark off again, which is how an entry is undeleted. A hang-up
    // is not such an answer, so it returns before the flag is touched.
    if (!IO.GETYN("|CR|12Delete this entry? |11", false)) {
        if (S.ShutDown) return;
        f.Flags &= static_cast<uint8_t>(~FDIRDELETED);
    } else {
        f.Flags |= FDIRDELETED;
        const std::string path = FilePath();
        // Erasing the file is a question of its own; an entry whose file was kept can be undeleted
        // in full.
        if (FILEEXIST(path) && IO.GETYN("|12Delete " + path + "? |11", false)) FILEERASE(path);
    }
    WriteBack();
    // The index entry is blank while the record is deleted and gets the name back on undelete, so
    // it agrees with the record just written.
    SETFILELISTINDEX(Base(), static_cast<int32_t>(Pos), (f.Flags & FDIRDELETED) ? "" : f.FileName.str());
}

void TDirEditor::MailUploader() {
    std::string to = File().Uploader.str();
    // Underscores keep a name of several words together as one word behind /TO:.
    std::replace(to.begin(), to.end(), ' ', '_');
    if (S.Menu) S.Menu->EXECUTECOMMAND("MW", "/TO:" + to);
}

void TDirEditor::ImportDiz() {
    IO.OUTFULL("|CR|14Importing file_id.diz...");
    std::vector<std::string> text;
    if (!F.IMPORTDIZ(FilePath(), text) || text.empty()) return;
    // The new text is added to the .des file, and the record is then pointed at it. If that fails,
    // the record still points at its old description.
    const int32_t at = APPENDDESCRIPTION(Base(), text, 255);
    if (at < 0) return;
    File().DescPtr = at;
    // The count is capped at 99, the most lines that Description reads back.
    File().DescLines = static_cast<uint8_t>(std::min<std::size_t>(text.size(), 99));
}

void TDirEditor::UpdateDiz() {
    if (!IO.GETYN("|CR|12Update archive with current file desc? ", false)) return;
    IO.OUTFULL("|CR|14Updating FILE_ID.DIZ...");
    const std::string diz = S.TempPath + "file_id.diz";
    std::string text;
    for (const std::string& l : Description()) text += l + "\r\n";
    // The archive is updated only if the temporary file was written, and the file is erased in
    // either case.
    if (WRITENEWFILE(diz, text)) F.EXECUTEARCHIVE(FilePath(), "", diz, 1);
    FILEERASE(diz);
}

void TDirEditor::EditDescription() {
    RECFILELIST& f = File();
    const int lines = std::max<int>(BBSCFG.MaxDescLines, 1);
    // The record's count is cut before Description reads by it, so no more lines are fed in than
    // the buffer was made for.
    if (f.DescLines > lines) f.DescLines = static_cast<uint8_t>(lines);
    TAnsiBuffer buffer(nullptr, 80, lines);
    for (const std::string& l : Description()) {
        const std::string fed = l + "\n";
        buffer.PROCESSBUF(fed.data(), static_cast<uint16_t>(fed.size()));
    }
    IO.PromptInfo[1].clear();
    if (S.Msgs) S.Msgs->NoTagline = true;
    std::string title = "Description Editor";
    const bool saved = EDITOR(buffer, 50, static_cast<int16_t>(lines), false, "msg_editor", title);
    // Reset before the result is looked at, so an abandoned edit does not leave taglines switched
    // off for later messages.
    if (S.Msgs) S.Msgs->NoTagline = false;
    if (!saved) return;
    buffer.FINDLASTLINE();
    std::vector<std::string> text;
    // Buffer lines are numbered from 1. Blank lines at the end are taken off afterwards, so they
    // do not count towards DescLines.
    for (int n = 1; n <= buffer.LastLine && n <= lines; ++n) text.push_back(buffer.GETLINETEXT(n));
    while (!text.empty() && STRSTRIPB(text.back(), ' ').empty()) text.pop_back();
    const int32_t at = APPENDDESCRIPTION(Base(), text, 50);
    if (at < 0) return;
    // Start and line count belong together and change only once the text has been stored.
    f.DescPtr = at;
    f.DescLines = static_cast<uint8_t>(text.size());
}

void TDirEditor::Move() {
    const uint8_t override = U.IgnoreGroup;
    // The groups are ignored during the move, so the target may lie in a group other than the
    // current one.
    U.IgnoreGroup = 1;
    // The destructor puts the setting back on whichever of the returns below is taken.
    struct Restore {
        TBBSUser& U;
        uint8_t Value;
        ~Restore() { U.IgnoreGroup = Value; }
    } restore{U, override};
    std::string answer;
    while (!S.ShutDown) {
        IO.OUTFULL("|CR|09Move to which base (?/List): ");
        answer = IO.GETINPUT(4, 4, 12, "");
        if (answer != "?") break;
        // The list is uncompressed on purpose: its numbers are places in the base file, and the
        // answer is used as such below. Answer 5 reads record 4.
        F.LISTFILEAREAS(false);
    }
    if (S.ShutDown) return;
    std::unique_ptr<TFileBuffer> bases;
    if (!OPENFILEBASE(bases, 1, fmRWDenyNone)) return;
    const int64_t n = STRS2I(answer);
    RECFILEBASE target{};
    const bool found = n >= 1 && n <= bases->FILESIZERECORD() && bases->SEEKRECORD(n - 1) && bases->READRECORD(&target);
    bases->CLOSESTREAM();
    if (!found) return;
    // The source base and the record are copied, so the steps below do not depend on CurrentBase
    // and CurrentFile staying the same.
    const RECFILEBASE kept = Base();
    RECFILELIST rec = File();
    IO.OUTFULL("|CR|14Moving |15" + rec.FileName.str() + "|14: ");
    const std::string from = kept.Path.str() + rec.FileName.str();
    const std::string to = target.Path.str() + rec.FileName.str();
    // The file is moved before anything is listed. A failure here leaves both bases as they were.
    if (target.FileName.empty() || !FILEMOVENOREPLACE(from, to)) {
        IO.OUTFULL("ERROR|CR|CR|PA");
        return;
    }
    const std::vector<std::string> desc = Description();
    // An entry marked deleted arrives in the target base as a live one.
    rec.Flags &= static_cast<uint8_t>(~FDIRDELETED);
    if (APPENDLISTED(target, rec, desc) != TListed::Done) {
        // Not listed in the target base: the file goes back to its record.
        const bool back = FILEMOVE(to, from) == 0;
        S.LOGERROR("Cannot list " + rec.FileName.str() + " in " + FILELISTPATH(target) + ".dir/.des/.dfx" +
                   (back ? std::string() : "; the file stays in " + target.Path.str()));
        IO.OUTFULL("ERROR|CR|CR|PA");
        return;
    }
    // The old record is deleted at once, not at the next write-back: a
    // hang-up now must not leave the file listed in both bases.
    RECFILELIST old{};
    // The old record is read again so that a change made by another node since then is kept. Edits
    // not yet written went into the target's record with rec; the copy in hand serves only if the
    // read fails.
    if (!ReadAt(Pos, old)) old = File();
    old.Flags |= FDIRDELETED;
    File() = old;
    WriteBack();
    SETFILELISTINDEX(kept, static_cast<int32_t>(Pos), "");
}

void TDirEditor::Run(bool FromList, const std::string& MaskIn) {
    if (Base().FileName.empty()) {
        IO.OUTFULLLN(S.GETPROMPT(38));
        return;
    }
    if (!U.ACCESS(Base().SysopACS.str())) {
        IO.OUTFULLLN(S.GETPROMPT(39));
        return;
    }
    Mask = MaskIn;
    if (Mask.empty()) {
        IO.OUTFULL(S.GETPROMPT(195));
        Mask = IO.GETINPUT(70, 70, 11, "*.*");
        if (S.ShutDown) return;
        if (Mask.empty()) Mask = "*.*";
    }
    S.LOG(1, "File DIR editor");
    // Count includes deleted records, so a base holding nothing else passes this test and ends at
    // the search below.
    if (!OpenDir() || Count() == 0) {
        Dir.reset();
        IO.OUTFULLLN(S.GETPROMPT(40));
        return;
    }
    if (!GET_NEXT_FILE(false)) {
        Close();
        return;
    }
    // From the list the mask only picks the first record; after that the step keys reach all files
    // of the base that are not deleted.
    if (FromList) Mask = "*.*";
    PendingAgain();
    while (!S.ShutDown) {
        Draw();
        const char k = static_cast<char>(IO.ONEKEY("123456[]DEHIMQUV!", true));
        // A hang-up leaves the loop without a write-back, so edits that are still only in memory
        // are dropped.
        if (S.ShutDown) break;
        RECFILELIST& f = File();
        switch (k) {
        case '1': Rename(); break;
        case '2':
            IO.OUTFULL("Size: ");
            f.Size = static_cast<int32_t>(STRS2I(IO.GETINPUT(8, 8, 12, STRI2S(f.Size))));
            break;
        case '3': f.Uploader = IO.INXY(48, 6, 30, 30, 18, f.Uploader.str()); break;
        case '4': {
            const std::string d = IO.INXY(16, 7, 8, 8, 15, DATEDOS2STR(static_cast<uint32_t>(f.DateTime),
                                                                       U.ThisUser.DateType));
            // An entry that does not give a date comes back as zero and leaves the stored date
            // alone.
            const uint32_t date = DATESTR2DOS(d);
            // The date part only: the time of day stays.
            if (date != 0) f.DateTime = static_cast<int32_t>((date & 0xFFFF0000U) | (static_cast<uint32_t>(f.DateTime) & 0xFFFFU));
            break;
        }
        case '5': f.Downloads = static_cast<int32_t>(STRS2I(IO.INXY(48, 7, 4, 4, 12, STRI2S(f.Downloads)))); break;
        case '6': EditFlags(); break;
        case 'D': DeleteEntry(); break;
        case 'E': MailUploader(); break;
        case 'H':
            // A successful hatch is written at once. The pending state is looked up again either
            // way, as the status line shows it.
            if (F.HATCHFILE(Base(), f)) WriteBack();
            PendingAgain();
            break;
        case 'I': ImportDiz(); break;
        case 'M': Move(); break;
        case 'Q':
            WriteBack();
            Close();
            return;
        case 'U': UpdateDiz(); break;
        case 'V':
            if (F.ARCHIVEVIEW(FilePath(), F.HASDLACCESS(Base(), f.Flags)) == 0)
                IO.OUTFULLLN(S.GETPROMPT(191));
            break;
        case '[':
        case ']':
            // The record must be written before the step, because a match replaces both the record
            // in hand and its position.
            WriteBack();
            GET_NEXT_FILE(k == '[');
            PendingAgain();
            break;
        case '!': EditDescription(); break;
        default: break;
        }
    }
    Close();
}

}  // namespace

// Text is the mask and is asked for when empty; Flag says that the call comes from the file list.
// The three pointers are tested first because the editor's constructor uses them straight away.
void TFileBase::DIRECTORYEDITOR(bool Flag, const std::string& Text) {
    if (!Owner || !Owner->IO || !Owner->User) return;
    TDirEditor editor(*this);
    editor.Run(Flag, Text);
}
