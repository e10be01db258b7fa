// The file base object's scan records, single-file sending, download
// limits, the downloadable file lists and the plain archive listing.

#include <fstream>
#include <memory>

#include "data/BBS_DATABASE.h"
#include "filebase/BBS_FileBase.h"
#include "filebase/M_ARCHIVE.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_Output.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {

// Both scan methods build the path here, so they always meet on the same file: one .scn per base,
// beside the base's .dir and .des.
std::string ScanFile(const RECFILEBASE& Base) {
    return BBSCFG.DataPath.str() + Base.FileName.str() + ".scn";
}

// The files left in the node temp folder for other nodes to read: the chat
// messages queued while this node was busy.
constexpr const char* KeptTempFile = "chat.tmp";

}  // namespace

// ---- Scan records -------------------------------------------------------------------

int32_t TFileBase::GETFILESCAN(const RECFILEBASE& Base) {
    // The defaults go in first, so CurrentScan is usable for this user whatever the result: -2
    // when the file can't be opened, -1 when it has no record for the user, otherwise the record's
    // number counted from 1.
    CurrentScan = RECFILESCAN{};
    CurrentScan.UserIdx = Owner->User->ThisUser.PermIdx;
    // A DefScan of 2 is stored as 1; other values are copied as they are.
    CurrentScan.NewScan = Base.DefScan == 2 ? 1 : Base.DefScan;
    // With the present moment as default, a user without a record finds nothing in the base new
    // yet, since EXPORTBASE skips files dated at or before LastNew.
    CurrentScan.LastNew = static_cast<int32_t>(CURDATEDOS());
    std::unique_ptr<TFileBuffer> fb;
    if (!FBOPEN(fb, ScanFile(Base), 8192, sizeof(RECFILESCAN), 2, fmRWDenyNone, 0)) return -2;
    int32_t result = -1;
    RECFILESCAN rec{};
    for (int32_t n = 1; !fb->EOF_() && fb->READRECORD(&rec); ++n) {
        if (rec.UserIdx == CurrentScan.UserIdx) {
            CurrentScan = rec;
            result = n;
            break;
        }
    }
    fb->CLOSESTREAM();
    return result;
}

// Writes CurrentScan, whatever it holds, so GETFILESCAN must have run for the same base first. The
// user's record is looked up again here instead of relying on the number GETFILESCAN returned.
void TFileBase::SETFILESCAN(const RECFILEBASE& Base) {
    // The look-up and the write under one exclusive hold: two nodes that
    // append at once under a shared one would write at the same end.
    std::unique_ptr<TFileBuffer> fb;
    if (!FBOPEN(fb, ScanFile(Base), 4096, sizeof(RECFILESCAN), 2, fmRWExclusive, 0)) return;
    RECFILESCAN rec{};
    bool found = false;
    while (!fb->EOF_() && fb->READRECORD(&rec)) {
        if (rec.UserIdx == CurrentScan.UserIdx) {
            // The read has moved past the match, so step back one record to overwrite it: after a
            // match in the third record the position is 3, and the write must go to 2.
            fb->SEEKRECORD(fb->FILEPOSRECORD() - 1);
            found = true;
            break;
        }
    }
    // A user without a record is appended at the end; later saves then overwrite that record in
    // place.
    if (!found) fb->SEEKRECORD(fb->FILESIZERECORD());
    fb->WRITERECORD(&CurrentScan);
    fb->CLOSESTREAM();
}

void TFileBase::SETFILESCANDATE() {
    TBBSIO& io = *Owner->IO;
    TBBSUser& user = *Owner->User;
    io.OUTFULL(Owner->GETPROMPT(255));
    // The date offered is the user's stored one for the current base, or today when no base is
    // selected.
    uint32_t start = CURDATEDOS();
    if (!CurrentBase.FileName.empty()) {
        GETFILESCAN(CurrentBase);
        start = static_cast<uint32_t>(CurrentScan.LastNew);
    }
    std::string answer = io.GETINPUT(8, 8, 15, DATEDOS2STR(start, user.ThisUser.DateType));
    // An invalid date or a shutdown leaves here before any record is touched.
    if (!DATEVALID(answer) || Owner->ShutDown) return;
    uint32_t date = DATESTR2DOS(answer);
    if (io.GETYN(Owner->GETPROMPT(256), false)) {
        if (Owner->ShutDown) return;
        std::unique_ptr<TFileBuffer> fb;
        if (OPENFILEBASE(fb, 1, fmRWDenyNone)) {
            RECFILEBASE base{};
            while (!fb->EOF_() && fb->READRECORD(&base)) {
                // The user's record is loaded for each base before it is changed, so only LastNew
                // is replaced and the other settings survive. After the loop CurrentScan belongs
                // to the last base read, not to CurrentBase.
                GETFILESCAN(base);
                CurrentScan.LastNew = static_cast<int32_t>(date);
                SETFILESCAN(base);
            }
            fb->CLOSESTREAM();
        }
    } else {
        if (Owner->ShutDown) return;
        if (CurrentBase.FileName.empty()) {
            io.OUTFULLLN(Owner->GETPROMPT(38));
            return;
        }
        GETFILESCAN(CurrentBase);
        CurrentScan.LastNew = static_cast<int32_t>(date);
        SETFILESCAN(CurrentBase);
    }
    io.PromptInfo[1] = DATEDOS2STR(date, user.ThisUser.DateType);
    io.OUTFULL(Owner->GETPROMPT(257));
}

// ---- Sending one file ------------------------------------------------------------------

bool TFileBase::SENDFILE(const std::string& Options) {
    std::string path = Options;
    // PULLOPTION takes the switches out of the string, and what is left must be the bare path for
    // the tests below.
    bool noPrompt = PULLOPTION(path, "/NOPROMPT");
    char key = 0;
    PULLOPTION(path, "/PROT=", key, '\0');
    if (!FILEEXIST(path)) return false;
    if (SELECTPROTOCOL(true, false, key) == 'Q') return false;
    // A log left by an earlier transfer would name files this one never sent.
    FILEERASE(XferLog());
    if (!EXECUTEPROTOCOL(xferSendFile, path, noPrompt)) return false;
    TBBSIO& io = *Owner->IO;
    io.OUTRAWLN("");
    io.PromptInfo[1] = JUSTFILE(path);
    // A normal return from the protocol is not taken as proof of delivery: the file counts as sent
    // only if the transfer log names it.
    bool sent = DSZSEARCH(JUSTFILE(path));
    io.OUTFULLLN(Owner->GETPROMPT(sent ? 385 : 386));
    FILEERASE(XferLog());
    return sent;
}

// ---- Download limits -----------------------------------------------------------------------

uint8_t TFileBase::CHECKFILELIMITS(uint8_t Files, int32_t SizeKB) {
    // Returns 0 when the file may be downloaded, 1 when the file itself is barred, 2 when a cap is
    // exceeded and 3 when a ratio fails. It judges CurrentFile and CurrentBase, so both must be
    // loaded before the call.
    TBBSUser& u = *Owner->User;
    const RECUSER& r = u.ThisUser;
    const RECSECURITY& s = u.Security;
    if (CurrentFile.Flags & FDIROFFLINE) return 1;
    if ((CurrentFile.Flags & FDIRINVALID) && !u.ACCESS(BBSCFG.DLUnvalidatedACS.str())) return 1;
    if ((CurrentFile.Flags & FDIRFAILED) && !u.ACCESS(BBSCFG.DLFailedACS.str())) return 1;
    // Exempt files, users and bases skip the caps as well as the ratios. This comes after the
    // tests above, so an offline file is refused even when it is free.
    if ((CurrentFile.Flags & FDIRFREE) || (r.Flags & UserNoRatio) ||
        (CurrentBase.Flags & FBFREEFILES))
        return 0;
    const int64_t queued = BatchCount;
    // Someone with no transfers at all is spared the ratios; with zero uploads the products below
    // are 0 and the first download would be refused.
    const bool active = r.DLs != 0 || r.ULs != 0;
    // Files already in the batch count as downloaded. With a cap of 10, 7 today, 2 queued and 1
    // asked for, the sum is 10 and passes; 8 today would be refused. A cap of 0 means none.
    if (s.MaxDLs != 0 && queued + r.DLsToday + Files > s.MaxDLs) return 2;
    // The total must stay below ratio times uploads. With a ratio of 3 and 2 uploads, a fifth
    // download passes (5 < 6) and a sixth returns 3.
    if (s.DLRatio > 0 && active &&
        queued + r.DLs + Files >= static_cast<int64_t>(s.DLRatio) * r.ULs)
        return 3;
    // In 64 bits: a 16-bit sum wraps past the limits at 64 MB.
    int64_t kb = SizeKB;
    // The queue is numbered from 1. Each size is cut to whole kilobytes before it is added, so a
    // 1536-byte file counts as 1.
    for (uint8_t i = 1; i <= BatchCount && i <= BatchMax; ++i) kb += BatchQueue[i].Size / 1024;
    // Read as a signed 16-bit number, so a value above 32767 turns negative and switches this
    // ratio off.
    const auto kbRatio = static_cast<int16_t>(s.DLKRatio);
    if (kbRatio > 0 && active && r.DLk + kb >= static_cast<int64_t>(kbRatio) * r.ULk) return 3;
    if (s.MaxDLk != 0 && r.DLkToday + kb > s.MaxDLk) return 2;
    return 0;
}

// ---- The downloadable file lists --------------------------------------------------------------

void TFileBase::EXPORTBASE(const RECFILEBASE& Base, bool NewOnly, std::ostream& Out,
                           int32_t& Total) {
    TBBSIO& io = *Owner->IO;
    io.OUTFULL(Owner->GETPROMPT(222));
    // Loads the date that the NewOnly test compares with, and the record that is saved again at
    // the end.
    GETFILESCAN(Base);
    int32_t count = 0;
    int64_t megabytes = 0;
    std::unique_ptr<TFileBuffer> dir;
    const std::string name = BBSCFG.DataPath.str() + Base.FileName.str();
    if (Base.FileName.empty() ||
        !FBOPEN(dir, name + ".dir", 16384, sizeof(RECFILELIST), 1, fmRWDenyNone, 0)) {
        io.PromptInfo[2] = "0";
    } else {
        // The description file is made only when it is missing: opening it
        // for writing over another node's would lose what that node wrote.
        std::unique_ptr<TFileBuffer> des;
        FBOPEN(des, name + ".des", 16384, 1, FILEEXIST(name + ".des") ? 1 : 2, fmRWDenyNone, 0);
        const std::string hyphens = STRREP('-', 77);
        // Reads straight into the CurrentFile member, so whatever file was current before the
        // export is replaced.
        while (!dir->EOF_() && dir->READRECORD(&CurrentFile)) {
            if (NewOnly && CurrentFile.DateTime <= CurrentScan.LastNew) continue;
            if (CurrentFile.Flags & FDIRDELETED) continue;
            ++count;
            ++Total;
            // Whole megabytes are taken per file, before adding: two files of 1.5 MB count as 2,
            // not 3.
            megabytes += CurrentFile.Size >> 20;
            // The heading waits for the first file that passes the filters, so a base with nothing
            // to list leaves no trace in the output.
            if (count == 1) {
                // Colour codes are stripped before measuring, so the box is as wide as the name
                // that is printed.
                std::string n = STRSTRIPPIPE(Base.Name.str());
                std::string d = STRREP('-', static_cast<int>(n.size()));
                Out << "\n.-" << d << "-.\n| " << n << " |\n`-" << d << "-'\n"
                    << "." << hyphens << ".\n"
                    << "| File     Size    Date    Description                                        |\n"
                    << "`" << hyphens << "'\n";
            }
            Out << CurrentFile.FileName.str() << "\n";
            Out << " `- " << STRPADL(STRCOMMA(CurrentFile.Size), 11, ' ') << "  "
                << DATEDOS2STR(static_cast<uint32_t>(CurrentFile.DateTime),
                               Owner->User->ThisUser.DateType)
                << "  ";
            bool ended = false;
            // DescPtr is a byte offset into the .des file, where each line is stored as a length
            // byte followed by that many characters. Without the .des file the list goes on, only
            // without descriptions.
            if (des && CurrentFile.DescLines > 0 && des->SEEKRAW(CurrentFile.DescPtr)) {
                for (int i = 0; i < CurrentFile.DescLines; ++i) {
                    uint8_t len = 0;
                    if (des->READBLOCK(&len, 1) != 1) break;
                    std::string text(len, '\0');
                    int32_t got = len ? des->READBLOCK(text.data(), len) : 0;
                    // A short or failed read trims the text to what really arrived.
                    text.resize(static_cast<std::size_t>(std::max(got, 0)));
                    text = STRSTRIPPIPEFONT(text);
                    // The first line continues the size and date row. Later ones are indented to
                    // the same column: 4 for the marker, 11 for the size, 2 spaces, 8 for the date
                    // and 2 more make 27.
                    if (i == 0)
                        Out << text << "\n";
                    else
                        Out << std::string(27, ' ') << text << "\n";
                    ended = true;
                }
            }
            // The size and date row is still open when no description line was written, so it is
            // ended here.
            if (!ended) Out << "\n";
        }
        // This counts all records in the directory, deleted and skipped ones included, while
        // PromptInfo[3] has only the files listed.
        io.PromptInfo[2] = STRI2S(dir->FILESIZERECORD());
        dir->CLOSESTREAM();
        if (des) des->CLOSESTREAM();
        // LastNew is written back as it was loaded: exporting does not move the user's date, but a
        // user without a record gets one.
        SETFILESCAN(Base);
        if (count > 0) {
            const std::string hyphens77 = STRREP('-', 77);
            std::string total =
                "Total files: " + STRI2S(count) + " (" + STRI2S(megabytes) + "mb)";
            Out << "." << hyphens77 << ".\n| " << STRPADR(total, 76, ' ') << "|\n`" << hyphens77
                << "'\n";
        }
    }
    io.PromptInfo[1] = Base.Name.str();
    io.PromptInfo[3] = STRI2S(count);
    io.BUFFLUSH();
    if (CONSOLE && CONSOLE->CursorX > 1) io.OUTBS(CONSOLE->CursorX - 1, true);
    io.OUTFULLLN(Owner->GETPROMPT(223));
}

// Returns true only if at least one file was listed. DataFile affects nothing but the file name,
// and only together with NewOnly.
bool TFileBase::EXPORTFILELIST(bool NewOnly, bool DataFile) {
    TBBSIO& io = *Owner->IO;
    std::string file = NewOnly ? (DataFile ? "newfiles.dat" : "newfiles.txt") : "allfiles.txt";
    io.OUTFULLLN(Owner->GETPROMPT(NewOnly ? 219 : 220));
    io.OUTFULLLN(Owner->GETPROMPT(221));
    std::ofstream out(Owner->TempPath + file, std::ios::binary | std::ios::trunc);
    int32_t total = 0;
    std::unique_ptr<TFileBuffer> fb;
    // If the output can't be created the loop is skipped, total stays 0 and the caller is told
    // there is nothing to send.
    if (out && OPENFILEBASE(fb, 1, fmRWDenyNone)) {
        RECFILEBASE base{};
        while (!fb->EOF_() && fb->READRECORD(&base)) {
            if (!Owner->User->ACCESS(base.ListACS.str())) continue;
            EXPORTBASE(base, NewOnly, out, total);
            if (Owner->ShutDown) break;
        }
        fb->CLOSESTREAM();
    }
    // Closed before returning, so the whole list is on disk when the caller packs or sends it.
    out.close();
    io.OUTFULLLN(Owner->GETPROMPT(225));
    if (total == 0) {
        io.OUTFULLLN(Owner->GETPROMPT(425));
        return false;
    }
    return true;
}

void TFileBase::DOWNLOADFILELIST(const std::string& Options) {
    TBBSIO& io = *Owner->IO;
    TBBSUser& user = *Owner->User;
    std::string name = "allfiles.";
    bool newOnly = false;
    for (int i = 1; i <= STRWORDCOUNT(Options, ' '); ++i) {
        std::string word = STRWORDGET(i, Options, ' ');
        if (word.find("/NEW") != std::string::npos) {
            newOnly = true;
            name = "newfiles.";
        }
        // The flag stays on the user object during the export and is cleared at the end of this
        // method, which has no early return that could leave it set.
        if (word.find("/ALLGROUP") != std::string::npos) user.IgnoreGroup = 1;
    }
    if (EXPORTFILELIST(newOnly, false)) {
        // Taken before name gets its final extension, because the archive needs the text file as
        // its source: allfiles.txt goes in, and name becomes allfiles. plus the user's archive
        // type.
        const std::string list = Owner->TempPath + name + "txt";
        if (io.GETYN(Owner->GETPROMPT(227), true)) {
            // The exported list itself is packed: a mask of the temp folder
            // would also take xfer.sh and the chat queue, or, quoted, nothing.
            name += user.ThisUser.Archive.str();
            EXECUTEARCHIVE(Owner->TempPath + name, user.ThisUser.Archive.str(), list, 1);
        } else {
            name += "txt";
        }
        SENDFILE(Owner->TempPath + name);
    }
    // Runs whether or not anything was exported or sent, and spares only the chat queue.
    DIRCLEAN(Owner->TempPath, KeptTempFile);
    user.IgnoreGroup = 0;
}

// ---- The plain archive listing ------------------------------------------------------------------

uint8_t TFileBase::ARCHIVELIST(const std::string& Path) {
    // Returns 0 when the file is missing or the view could not be shown, 1 when the external view
    // command reports failure, and 2 when a listing was shown.
    if (!FILEEXIST(Path)) return 0;
    TBBSIO& io = *Owner->IO;
    auto reader = GETARCHIVECLASS(Path);
    if (!reader) {
        // The View Cmd writes into the node's own temp folder, where it is
        // read back (not into whatever folder the node stands in).
        const std::string view = Owner->TempPath + "arcview.tmp";
        if (EXECUTEARCHIVE(Path, "", view, 3)) return 1;
        uint8_t result = io.OUTFILE(view, true, 0, false, false, false) ? 2 : 0;
        FILEERASE(view);
        return result;
    }
    // Paging starts afresh, so lines printed before the listing don't bring the first pause early.
    io.AllowPause = 1;
    io.PausePtr = 1;
    io.PromptInfo[1] = JUSTFILE(Path);
    io.OUTFULLLN(Owner->GETPROMPT(192));
    const uint8_t format = Owner->User->ThisUser.DateType;
    TArchiveSearchRec rec;
    reader->FINDFIRST(rec);
    // An empty name marks the end of the entries; an archive with none shows just the header and
    // footer.
    while (!rec.Name.empty()) {
        io.PromptInfo[1] = rec.Name;
        io.PromptInfo[2] = rec.Directory ? "<DIRECTORY>" : STRCOMMA(rec.Size);
        io.PromptInfo[3] = DATEDOS2STR(rec.Time, format);
        io.PromptInfo[4] = TIMEDOS2STR(rec.Time, 1);
        io.OUTFULLLN(Owner->GETPROMPT(193));
        if (io.AllowPause && io.PausePtr >= io.ScreenRows) {
            char key = io.MOREPROMPT();
            // C turns pausing off for the rest of the listing. N stops it, but the footer is still
            // printed and the result is still 2.
            if (key == 'C') io.AllowPause = 0;
            if (key == 'N' || Owner->ShutDown) break;
        }
        reader->FINDNEXT(rec);
    }
    reader.reset();
    io.OUTFULL(Owner->GETPROMPT(194));
    return 2;
}
