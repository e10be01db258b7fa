// Mass upload (F1, the sysop shell's MASSUL): files already lying in a
// base's folder join its file list without a transfer.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "data/BBS_DATABASE.h"
#include "filebase/BBS_FileBase.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {

// One file found on disk: the bare name without its folder, and the size from stat, kept 64 bits
// wide until AddFile clamps it.
struct TFolderEntry {
    std::string Name;
    int64_t Size;
};

// The files of a folder (no folders), in name order.
std::vector<TFolderEntry> FolderFiles(const std::string& Path) {
    std::vector<TFolderEntry> out;
    DIR* d = ::opendir(Path.c_str());
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st{};
        // Path and name are joined as they stand, so Path must end in a slash. stat follows links,
        // so a link to a regular file counts too.
        if (::stat((Path + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        out.push_back({name, st.st_size});
    }
    ::closedir(d);
    // The list is complete before DOONEAREA renames anything, so a rename cannot disturb the
    // folder walk. Order is by byte value: "Zoo" comes before "apple".
    std::sort(out.begin(), out.end(), [](const TFolderEntry& A, const TFolderEntry& B) { return A.Name < B.Name; });
    return out;
}

class TMassUpload {
public:
    explicit TMassUpload(TFileBase& Files) : F(Files), S(*Files.Owner), IO(*Files.Owner->IO) {}
    void Run();

private:
    TFileBase& F;
    TBBSCore& S;
    TBBSIO& IO;
    // These last for the whole run, across bases: Quit ends the loop in Run, GlobalAll makes each
    // later base start without prompts, and HeaderPending lets the title print once.
    bool Quit = false, GlobalAll = false, HeaderPending = true;
    int32_t Added = 0;

    void DOONEAREA(const RECFILEBASE& Base);
    void AddFile(const RECFILEBASE& Base, const std::string& Name, int64_t Size, bool All);
};

void TMassUpload::AddFile(const RECFILEBASE& Base, const std::string& Name, int64_t Size, bool All) {
    // This has to be the shared CurrentFile, not a local record: IMPORTDIZ and ASKFILEDESCRIPTION
    // store the line count there. It is cleared first so nothing of the previous file remains.
    RECFILELIST& f = F.CurrentFile;
    f = RECFILELIST{};
    f.FileName = Name;
    // The record holds 32 bits, so a 3221225472-byte file is listed as 2147483647 instead of
    // wrapping to a negative size.
    f.Size = static_cast<int32_t>(std::min<int64_t>(Size, INT32_MAX));
    f.DateTime = static_cast<int32_t>(CURDATEDOS());
    f.Uploader = S.User->ThisUser.Handle.str();
    std::vector<std::string> text;
    // With DIZImport off nobody is asked for a description, whatever All says; the stock text
    // below is used.
    if (BBSCFG.DIZImport) {
        if (F.IMPORTDIZ(Base.Path.str() + Name, text))
            DIRCLEAN(S.TempPath, "chat.tmp");
        else if (!All)
            F.ASKFILEDESCRIPTION(Name, text);
    }
    while (!text.empty() && STRSTRIPB(text.back(), ' ').empty()) text.pop_back();
    // Text that is empty or all blanks ends up here, so an entry is handed on with at least one
    // line.
    if (text.empty()) text.push_back(S.GETPROMPT(208));
    if (static_cast<int>(text.size()) > FDIRMAXDESCLINES) text.resize(FDIRMAXDESCLINES);
    if (APPENDLISTED(Base, f, text) != TListed::Done) {
        S.LOG(1, "  Could not list " + Name + " in " + STRSTRIPMCI(Base.Name.str()));
        return;
    }
    S.LOG(1, "  Added " + Name + " to " + STRSTRIPMCI(Base.Name.str()));
    ++Added;
}

void TMassUpload::DOONEAREA(const RECFILEBASE& Base) {
    if (Base.FileName.empty()) return;
    if (HeaderPending) {
        IO.OUTFULL(std::string("|16|CL|09|17 ") + static_cast<char>(176) + " |15Mass Upload|$X79 |16|CR");
        HeaderPending = false;
    }
    IO.OUTFULL("  |03Processing: |11" + Base.Name.str() + "|03...");
    IO.BUFFLUSH();
    std::unique_ptr<TFileBuffer> dir, des;
    // Opened only to find out whether the lists can be opened. Both are closed again before the
    // first prompt, so they are not held while the sysop thinks.
    if (!OPENFILELIST(Base.FileName.str(), dir, des, 2, fmRWDenyNone)) return;
    dir->CLOSESTREAM();
    des->CLOSESTREAM();
    // (A)ll sets only this local and ends with the base; (G)lobal All also sets GlobalAll, from
    // which the next base takes its start value.
    bool all = GlobalAll, asked = false;
    const std::string path = Base.Path.str();
    for (const TFolderEntry& e : FolderFiles(path)) {
        if (S.ShutDown) break;
        // The duplicate check uses the name the file would be listed under, so a long name is
        // shortened before it. The rename on disk waits until the sysop has agreed.
        const std::string name = e.Name.size() <= 70 ? e.Name : SHORTENFN(e.Name, 70);
        if (ISDUPLICATEFILE(Base, name, false)) continue;
        IO.OUTFULL("|CR  |09File   |11" + name);
        if (!all) {
            asked = true;
            IO.OUTFULL("|09  Upload (Y)es (N)o (A)ll (G)lobal All (S)kip Area (Q)uit: |11");
            const char k = static_cast<char>(IO.ONEKEY("AGNQSY", true));
            if (S.ShutDown) break;
            if (k == 'N') continue;
            if (k == 'S') break;
            if (k == 'Q') {
                Quit = true;
                break;
            }
            if (k == 'A' || k == 'G') all = true;
            if (k == 'G') GlobalAll = true;
        }
        if (name != e.Name) {
            // Never onto another file: a failed or refused rename skips the
            // file rather than list a name that is not on disk.
            if (!FILEMOVENOREPLACE(path + e.Name, path + name)) {
                S.LOG(1, "  Could not rename " + e.Name + " to " + name + " in " + STRSTRIPMCI(Base.Name.str()));
                continue;
            }
        }
        // If this very file was answered with A or G, all is already true, so its description is
        // not asked for either.
        AddFile(Base, name, e.Size, all);
    }
    if (asked) IO.OUTFULLLN("");
}

void TMassUpload::Run() {
    S.LOG(1, "Mass upload");
    if (!IO.GETYN("|CR|12Upload files in all directories? |11", true)) {
        // A session that is ending may be why GETYN came back false, so that is not taken as a
        // choice of the current base.
        if (S.ShutDown) return;
        DOONEAREA(F.CurrentBase);
    } else {
        std::unique_ptr<TFileBuffer> bases;
        if (!OPENFILEBASE(bases, 1, fmRWDenyNone)) return;
        RECFILEBASE b{};
        while (!Quit && !S.ShutDown && !bases->EOF_() && bases->READRECORD(&b)) DOONEAREA(b);
        bases->CLOSESTREAM();
    }
    if (S.ShutDown) return;
    IO.OUTFULL("|CR|07|17 Added |15" + STRCOMMA(Added) + " |07files|$X79 |16|CR|CR|PA");
}

}  // namespace

void TFileBase::MASSUPLOAD() {
    // The TMassUpload constructor dereferences Owner and IO, and AddFile reads User, so all three
    // must exist before the object is built.
    if (!Owner || !Owner->IO || !Owner->User) return;
    TMassUpload m(*this);
    m.Run();
}
