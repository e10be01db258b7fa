// FU: files from the caller into a file base. Files arrive in a private
// staging folder of the node, never in File Path: no protocol (ZMODEM
// resume, append or clobber) may open a listed file for writing. A file
// moves into File Path only when no file of its name is there.

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

#include "data/BBS_COMMON.h"
#include "data/BBS_DATABASE.h"
#include "filebase/BBS_FileBase.h"
#include "filebase/M_ARCHIVE.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Ansi_Buffer.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {

// A name as a caller or a transfer log gives it must be a plain name, and
// hold no ';', which separates the names of the transfer list.
bool PlainName(const std::string& Name) {
    return ISPLAINFILENAME(Name) && Name.find(';') == std::string::npos;
}

int64_t FreeKB(const std::string& Folder) {
    const int64_t free = FREEBYTES(Folder);
    return free < 0 ? -1 : free / 1024;
}

// The longest line a description keeps.
constexpr std::size_t DescLineMax = 200;

// A line that shows nothing once its colour codes and blanks are gone.
bool ShowsNothing(const std::string& Line) { return STRSTRIPB(STRSTRIPPIPE(Line), ' ').empty(); }

// Line N (1-based) leaves the text; the later lines move up one place.
void REMOVELINE(std::vector<std::string>& Text, std::size_t N) {
    if (N >= 1 && N <= Text.size()) Text.erase(Text.begin() + static_cast<std::ptrdiff_t>(N - 1));
}

// Cuts a pipe-code line to Max characters without leaving half a code.
std::string CutPipeLine(std::string Line, std::size_t Max) {
    if (Line.size() <= Max) return Line;
    Line.resize(Max);
    if (!Line.empty() && Line.back() == '|') Line.pop_back();
    else if (Line.size() >= 2 && Line[Line.size() - 2] == '|') Line.resize(Line.size() - 2);
    return Line;
}

}  // namespace

bool TFileBase::CHECKFILENAMELENGTH(const std::string& Path, std::string& FileName) {
    if (FileName.size() <= 70) return true;
    TBBSIO& io = *Owner->IO;
    std::string proposal = SHORTENFN(FileName, 70);
    while (!Ending()) {
        if (PlainName(proposal) && proposal.size() <= 70 &&
            FILEMOVENOREPLACE(Path + FileName, Path + proposal)) {
            FileName = proposal;
            return true;
        }
        io.PromptInfo[1] = "70";
        io.OUTFULL(Owner->GETPROMPT(461));
        proposal = STRSTRIPB(io.GETINPUT(70, 70, 11, proposal), ' ');
    }
    return false;
}

void TFileBase::ASKFILEDESCRIPTION(const std::string& FileName, std::vector<std::string>& Text) {
    TBBSIO& io = *Owner->IO;
    const int lines = std::clamp<int>(BBSCFG.MaxDescLines, 1, 99);
    io.PromptInfo[1] = STRI2S(lines);
    io.PromptInfo[2] = FileName;
    io.OUTFULLLN(Owner->GETPROMPT(72));
    Text.clear();
    for (int i = 1; i <= lines && !Ending(); ++i) {
        io.PromptInfo[1] = STRZERO(i);
        io.OUTFULL(Owner->GETPROMPT(207));
        const std::string line = io.GETINPUT(50, 50, 11, "");
        if (line.empty()) break;
        Text.push_back(line);
    }
    if (Text.empty()) Text.push_back(Owner->GETPROMPT(208));
    CurrentFile.DescLines = static_cast<uint8_t>(Text.size());
}

bool TFileBase::IMPORTDIZ(const std::string& Archive, std::vector<std::string>& Text) {
    const std::string temp = Owner->TempPath;
    const int lines = std::clamp<int>(BBSCFG.MaxDescLines, 1, 99);
    // Archives with a directory reader name their member; a FILE_ID.ANS
    // anywhere wins over a FILE_ID.DIZ.
    std::string member = "file_id.*";
    if (std::unique_ptr<TArchiveViewer> arc = GETARCHIVECLASS(Archive)) {
        TArchiveSearchRec rec;
        for (arc->FINDFIRST(rec); !rec.Name.empty(); arc->FINDNEXT(rec)) {
            if (rec.Directory) continue;
            const std::string leaf = STRUPPER(JUSTFILE(rec.Name));
            if (leaf == "FILE_ID.ANS") {
                member.clear();
                for (const unsigned char c : rec.Name)
                    if (c >= 32 && c != 127) member += static_cast<char>(c);
                break;
            }
            if (leaf == "FILE_ID.DIZ") member = rec.Name;
        }
    }
    // The member comes out into a fresh folder of its own: nothing an
    // archive holds (a link, a folder, a stale file) stands in for it.
    std::string folder;
    const std::string file = EXTRACTMEMBER(Archive, member, folder, {"file_id.ans", "file_id.diz"});
    const bool ans = STRUPPER(JUSTFILE(file)) == "FILE_ID.ANS";

    RECSAUCEINFO sauce{};
    const bool hasSauce = ans && READSAUCEINFO(file, sauce);
    int width = 80;
    if (hasSauce) width = sauce.Width == 0 ? 80 : std::min<int>(sauce.Width, AnsiBufferCols);
    bool result = false;
    Text.clear();
    if (!file.empty()) {
        TAnsiBuffer buf(nullptr, width, lines);
        if (buf.LOADFILE(file, false)) {
            // Cells past the width are not part of the text. The save then
            // gets the widest line, so a line that fills a narrow picture
            // still ends where it ends instead of running into the next.
            for (int y = 1; y <= lines; ++y)
                for (int x = width + 1; x <= AnsiBufferCols; ++x) buf.Cell(x, y)->Ch = 0;
            buf.Width = AnsiBufferCols;
            buf.SAVEPIPE(file, true, true, 50, true);
            std::ifstream in(file, std::ios::binary);
            std::string line;
            while (static_cast<int>(Text.size()) < lines && std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                Text.push_back(line);
            }
            result = true;
        }
    }
    while (!Text.empty() && ShowsNothing(Text.front())) REMOVELINE(Text, 1);
    while (!Text.empty() && ShowsNothing(Text.back())) Text.pop_back();
    if (result && hasSauce) {
        std::string open, close;
        if (const uint8_t font = GETFONTTYPE(sauce.Font.str()); font > 0) {
            open = "|SF" + STRZERO(font);
            close = "|LF";
        }
        // The colour mode goes around the font: |CY|SF02 line |LF|LC.
        if (sauce.IceColors == 1 || sauce.IceColors == 2) {
            open = (sauce.IceColors == 1 ? "|CN" : "|CY") + open;
            close += "|LC";
        }
        for (std::string& line : Text)
            line = open + CutPipeLine(line, DescLineMax - open.size() - close.size()) + close;
    }
    for (std::string& line : Text) line = CutPipeLine(line, DescLineMax);
    CurrentFile.DescLines = static_cast<uint8_t>(Text.size());

    if (!folder.empty()) DROPMEMBER(folder);
    DIRCLEAR(temp, "file_id.*");
    return result;
}

TStored TFileBase::StoreUpload(const RECFILEBASE& Base, const std::string& Staged,
                               const std::vector<std::string>& Text) {
    const std::string target = Base.Path.str() + CurrentFile.FileName.str();
    bool moved = false;
    bool taken = false;
    const TListed r = APPENDLISTED(Base, CurrentFile, Text, [&] {
        moved = FILEMOVENOREPLACE(Staged, target);
        taken = !moved && errno == EEXIST;
        return moved;
    });
    if (r == TListed::Done) return TStored::Listed;
    if (r == TListed::Refused && taken) return TStored::NameTaken;
    // The lists could not be written (or the move itself failed): keep the
    // caller's file in File Path, where the mass upload can list it.
    if (!moved && !FILEMOVENOREPLACE(Staged, target)) {
        if (errno == EEXIST) return TStored::NameTaken;
        Owner->LOGERROR("Cannot move upload " + CurrentFile.FileName.str() + " into " + Base.Path.str() +
                        ": " + std::strerror(errno));
        return TStored::Unlisted;
    }
    Owner->LOGERROR("Cannot list upload " + CurrentFile.FileName.str() + " in " + BBSCFG.DataPath.str() +
                    Base.FileName.str() +
                    ".dir/.des/.dfx; the file is kept in " + Base.Path.str());
    return TStored::Unlisted;
}

void TFileBase::UPLOADFILE(bool CurrentOnly) {
    if (!Owner || !Owner->User || !Owner->IO) return;
    TBBSCore& s = *Owner;
    TBBSIO& io = *s.IO;
    TBBSUser& user = *s.User;
    RECFILEBASE base = CurrentBase;
    if (BBSCFG.UploadBase != 0 && !CurrentOnly && GETFBASEBYINDEX(BBSCFG.UploadBase, base) < 0) {
        io.OUTFULLLN(s.GETPROMPT(38));
        return;
    }
    if (!user.ACCESSNOGROUP(base.ULACS.str())) {
        io.OUTFULLLN(s.GETPROMPT(68));
        return;
    }
    if (base.FileName.empty()) {
        io.OUTFULLLN(s.GETPROMPT(38));
        return;
    }
    const std::string path = base.Path.str();
    if (path.empty() || !DIREXISTS(path)) {
        io.OUTFULLLN(s.GETPROMPT(38));
        s.LOGERROR("Filebase path does not exist: " + STRSTRIPMCI(base.Name.str()));
        return;
    }
    if (base.Flags & FBSLOWMEDIA) {
        io.OUTFULLLN(s.GETPROMPT(80));
        return;
    }
    // The files end up in File Path: that is the disk to measure.
    if (BBSCFG.MinUploadSpace > 0 && FreeKB(path) < BBSCFG.MinUploadSpace) {
        io.OUTFULLLN(s.GETPROMPT(81));
        // The menu clears the screen next: the reason stays until read.
        io.PAUSESCREEN();
        return;
    }
    io.OUTFILE("upload", true, 0, false, true, true);
    if (SELECTPROTOCOL(true, false, '\0') == 'Q' || Ending()) return;

    const std::string staging = s.TempPath + "upload/";
    ::mkdir(staging.c_str(), 0700);
    struct stat st{};
    if (::lstat(staging.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
    ::chmod(staging.c_str(), 0700);
    DIRCLEAN(staging, "");
    FILEERASE(XferLog());

    const bool dupes = BBSCFG.UploadDupeScan != 0;
    const bool allBases = BBSCFG.UploadDupeScan == 2;
    bool started = false;
    if (!CurrentProtocol.Batch) {
        io.OUTFULL(s.GETPROMPT(343));
        const std::string name = JUSTFILE(STRSTRIPB(io.GETINPUT(70, 70, 11, ""), ' '));
        if (Ending()) return;
        if (!PlainName(name) || !ISVALIDFILENAME(name, false)) {
            io.OUTFULLLN(s.GETPROMPT(69));
            return;
        }
        if (dupes) {
            io.OUTFULL(s.GETPROMPT(70));
            if (ISDUPLICATEFILE(base, name, allBases) || FILEEXIST(path + name)) {
                io.OUTFULLLN(s.GETPROMPT(205));
                return;
            }
            io.OUTFULLLN(s.GETPROMPT(71));
        }
        started = EXECUTEPROTOCOL(xferRecvFile, staging + name, false);
    } else {
        started = EXECUTEPROTOCOL(xferRecvFolder, staging, false);
    }
    if (!started) {
        DIRCLEAN(staging, "");
        return;
    }

    io.OUTFULLLN(s.GETPROMPT(376));
    bool any = false;
    std::ifstream log(XferLog());
    const std::string baseName = STRSTRIPMCI(base.Name.str());
    while (log && !Ending()) {
        std::string name;
        bool good = false;
        DSZGETFILE(log, name, good);
        if (name.empty()) {
            if (!log) break;
            continue;
        }
        if (!PlainName(name)) {
            io.OUTFULLLN(s.GETPROMPT(69));
            continue;
        }
        CHECKFILENAMELENGTH(staging, name);
        const std::string staged = staging + name;
        io.PromptInfo[1] = name;
        if (!good) {
            s.LOG(1, "Failed Upload: " + name + " to " + baseName);
            io.OUTFULLLN(s.GETPROMPT(84));
            FILEERASE(staged);
            continue;
        }
        s.LOG(1, "Uploaded: " + name + " to " + baseName);
        io.OUTFULLLN(s.GETPROMPT(83));
        any = true;
        CurrentFile = RECFILELIST{};
        CurrentFile.FileName = name;
        CurrentFile.DateTime = static_cast<int32_t>(CURDATEDOS());
        CurrentFile.Uploader = user.ThisUser.Handle.str();
        if (dupes) {
            io.OUTFULL(s.GETPROMPT(377));
            if (ISDUPLICATEFILE(base, name, allBases)) {
                io.OUTFULLLN(s.GETPROMPT(378));
                FILEERASE(staged);
                continue;
            }
            io.OUTFULLLN(s.GETPROMPT(379));
        }
        if (BBSCFG.TestUploads && !BBSCFG.TestCmdLine.empty()) {
            io.OUTFULL(s.GETPROMPT(206));
            const std::string cmd =
                EXPANDPERCENTCODES(BBSCFG.TestCmdLine.str(), [&staged](char C) -> std::string {
                    if (C == '0' || C == '1') return "1";
                    if (C == '2') return "38400";
                    if (C == '3') return SHELLQUOTE(staged);
                    return {};
                });
            const int32_t rc = SHELLDOS("", cmd, TProgramUse::System);
            // Only a program that ended with the pass level passes; a
            // killed one gives no exit code at all.
            if (rc >= 0 && rc == BBSCFG.TestPassLevel) {
                io.OUTFULLLN(s.GETPROMPT(55));
            } else {
                io.OUTFULLLN(s.GETPROMPT(35));
                s.LOG(1, name + " has failed upload test");
                CurrentFile.Flags |= FDIRFAILED;
            }
        }
        std::vector<std::string> text;
        if (!BBSCFG.DIZImport) {
            ASKFILEDESCRIPTION(name, text);
        } else {
            io.OUTFULL(s.GETPROMPT(380));
            UnpackRefusal.clear();
            if (IMPORTDIZ(staged, text)) {
                io.OUTFULLLN(s.GETPROMPT(381));
            } else {
                // A description too big to unpack says so instead of "none found".
                io.OUTFULLLN(UnpackRefusal.empty() ? s.GETPROMPT(382) : UnpackRefusal);
                ASKFILEDESCRIPTION(name, text);
            }
            DIRCLEAN(s.TempPath, "chat.tmp");
        }
        struct stat fs{};
        CurrentFile.Size = ::stat(staged.c_str(), &fs) == 0
                               ? static_cast<int32_t>(std::min<int64_t>(fs.st_size, INT32_MAX))
                               : 0;
        if (CurrentFile.Size == 0) CurrentFile.Flags |= FDIROFFLINE;
        if (!user.ACCESS(BBSCFG.AutoValidateACS.str())) CurrentFile.Flags |= FDIRINVALID;
        const TStored stored = StoreUpload(base, staged, text);
        // The description prompts have used |&1 since.
        io.PromptInfo[1] = name;
        if (stored == TStored::NameTaken) {
            // A file of that name came in meanwhile: the listed one stays.
            io.OUTFULLLN(s.GETPROMPT(378));
            FILEERASE(staged);
            continue;
        }
        if (stored == TStored::Unlisted) {
            io.OUTFULLLN("|CR|12|&1 could not be added to the file list; the sysop has been told.");
            FILEERASE(staged);
            continue;
        }
        ++user.ThisUser.ULs;
        user.ThisUser.ULk += CurrentFile.Size / 1024;
        ++s.HistUploads;
        s.HistUploadKB += static_cast<uint32_t>(CurrentFile.Size / 1024);
    }
    log.close();
    DIRCLEAN(staging, "");
    FILEERASE(XferLog());
    DIRCLEAN(s.TempPath, "chat.tmp");
    io.OUTFULLLN(s.GETPROMPT(any ? 75 : 424));
    // The menu's clear screen would wipe it unread.
    if (!s.ShutDown) io.PAUSESCREEN();
}
