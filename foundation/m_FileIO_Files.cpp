// The file layer's whole-file operations, folders and names (m_FileIO).
#include "foundation/m_FileIO.h"

#include "foundation/m_DateTime.h"
#include "foundation/m_Strings.h"

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && STRUPPER(a) == STRUPPER(b);
}

}  // namespace

// ---------------------------------------------------------------------------
// Whole files

bool FILECOPY(const std::string& Source, const std::string& Target, bool KeepTime)
{
    // The source is only read; a read-only file (a CD-ROM area) copies too.
    TBinFile src(Source);
    if (!IORESET(src, 1, fmReadOnly | 0x40)) return false;
    struct stat st{};
    ::fstat(src.Handle(), &st);

    // Copying a file onto itself would empty it before it is read.
    struct stat tst{};
    // Device and inode are compared instead of names, so a link to the source is recognised as
    // well.
    if (::stat(Target.c_str(), &tst) == 0 && tst.st_dev == st.st_dev && tst.st_ino == st.st_ino) {
        IOCODE = IO_ACCESSDENIED;
        return false;
    }

    // A copy of an owner-only file stays owner-only.
    TBinFile dst(Target, (st.st_mode & 077) == 0 ? FilePermPrivate : FilePermShared);
    if (!IOREWRITE(dst, 1, fmRWDenyNone)) return false;

    std::vector<char> buf(32768);
    int32_t failure = IO_OK;
    for (;;) {
        int32_t got = 0, put = 0;
        if (!IOBLOCKREAD(src, buf.data(), static_cast<int32_t>(buf.size()), got)) {
            failure = IOCODE;
            break;
        }
        if (got == 0) break;
        // A short write may come without an error code; IO_WRITESHORT then keeps it from passing
        // as success.
        if (!IOBLOCKWRITE(dst, buf.data(), got, put) || put != got) {
            failure = IOCODE ? IOCODE : IO_WRITESHORT;
            break;
        }
    }
    // Set after the last write, which would otherwise change the modification time again, and
    // before the close, because the handle is needed.
    if (KeepTime && failure == IO_OK) {
        timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(dst.Handle(), times);
    }
    // Closing can still report a failed write, so its code counts unless an earlier failure is
    // already held.
    int32_t closeCode = dst.Close();
    if (failure == IO_OK) failure = closeCode;
    if (failure != IO_OK) {
        // An incomplete copy must not pass for the file.
        ::unlink(Target.c_str());
        IOCODE = failure;
        return false;
    }
    IOCODE = IO_OK;
    return true;
}

// Any failed rename, not just one across file systems, leads to copy and erase. Either way an
// existing Target is replaced. The result is 0 or the IO code of the failed copy.
int32_t FILEMOVE(const std::string& Source, const std::string& Target)
{
    if (FILERENAME(Source, Target) == 0) {
        IOCODE = IO_OK;
        return 0;
    }
    if (!FILECOPY(Source, Target, true)) return IOCODE;
    // The target is complete; IOCODE tells a caller whether the source went.
    FILEERASE(Source);
    return 0;
}

namespace {

// Source into Target's place unless Target exists, on one file system.
bool PlaceNoReplace(const std::string& Source, const std::string& Target)
{
    if (IOFAULTHIT(TIOFault::Rename, -1, Target)) return false;
    // The kernel tests for Target and renames in one step, so no other process can create it in
    // between.
    if (::renameat2(AT_FDCWD, Source.c_str(), AT_FDCWD, Target.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These two codes mean that the flag or the call is not supported. Others, such as EEXIST and
    // EXDEV, go back to the caller in errno.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // No renameat2 on this file system: a hard link fails when Target exists.
    if (::link(Source.c_str(), Target.c_str()) != 0) return false;
    ::unlink(Source.c_str());
    return true;
}

} // namespace

// Reports failure through errno, not IOCODE. Across file systems it copies to a temporary name
// beside Target and then places that, so Target appears complete or not at all.
bool FILEMOVENOREPLACE(const std::string& Source, const std::string& Target)
{
    if (PlaceNoReplace(Source, Target)) return true;
    if (errno != EXDEV) return false;
    // The temporary file must share Target's folder, since the final step works only within one
    // file system. For "data/x" the pattern is "data/.move.XXXXXX"; a bare name uses the current
    // folder.
    std::string copy = JUSTPATH(Target) + ".move.XXXXXX";
    // mkstemp writes the chosen name into the string and creates the file, which reserves the
    // name.
    const int fd = ::mkstemp(copy.data());
    if (fd < 0) return false;
    ::close(fd);
    if (!FILECOPY(Source, copy, true)) {
        // Saved before the unlink, which may change errno. A zero becomes EIO so that the caller
        // still sees a reason.
        const int err = errno;
        ::unlink(copy.c_str());
        errno = err != 0 ? err : EIO;
        return false;
    }
    struct stat st{};
    // mkstemp creates its file for the owner alone, so the source's mode bits are applied before
    // the file gets its final name.
    if (::stat(Source.c_str(), &st) == 0) ::chmod(copy.c_str(), st.st_mode & 07777);
    // Target may have appeared while the copy ran; it is then kept and the copy removed.
    if (!PlaceNoReplace(copy, Target)) {
        const int err = errno;
        ::unlink(copy.c_str());
        errno = err;
        return false;
    }
    ::unlink(Source.c_str());
    return true;
}

uint8_t FILERENAME(const std::string& OldName, const std::string& NewName)
{
    // rename(2) replaces the target in one step: a failure keeps both files.
    if (RENAMEFILE(OldName, NewName) == 0) return 0;
    int32_t code = IOCODEFROMERRNO(errno);
    // The result is one byte, where a code of 256 would turn into 0 and read as success. Codes
    // outside 1 to 255 therefore become 5.
    return static_cast<uint8_t>(code > 0 && code < 256 ? code : 5);
}

bool FILEERASE(const std::string& Name)
{
    IOCODE = ::unlink(Name.c_str()) == 0 ? IO_OK : IOCODEFROMERRNO(errno);
    return IOCODE == IO_OK;
}

// Any kind of entry counts, folders included. Links are followed, so one that leads nowhere does
// not exist here.
bool FILEEXIST(const std::string& Name)
{
    struct stat st;
    return !Name.empty() && ::stat(Name.c_str(), &st) == 0;
}

bool DIREXISTS(const std::string& Name)
{
    std::string n = Name;
    while (n.size() > 1 && n.back() == '/') n.pop_back();
    if (n.empty()) return false;
    struct stat st;
    return ::stat(n.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Entry names of a folder, sorted so that "the first" is the same every time.
std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    // JUSTPATH returns an empty folder for a bare name, which means the current one.
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return names;
    // The names are collected in full before callers delete anything, so deletions cannot disturb
    // the listing.
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Returns Name unchanged when nothing fits, so IOCODE, not the result, tells whether there was a
// hit. Without Exact a part of the name is enough: "data/log" finds "data/MyLog.txt", and "data/"
// takes the first entry. Only the file part is matched loosely; the folder must be spelled as it
// is on disk.
std::string FILEFIND(const std::string& Name, bool Exact)
{
    IOCODE = IO_FILENOTFOUND;
    std::string path = JUSTPATH(Name);
    std::string file = JUSTFILE(Name);
    std::vector<std::string> names = ListFolder(path);
    // The exact spelling goes first: "LOG" sorts before "log" and would otherwise win a search for
    // "log".
    if (Exact && std::find(names.begin(), names.end(), file) != names.end()) {
        IOCODE = IO_OK;
        return Name;
    }
    std::string want = STRUPPER(file);
    for (const std::string& n : names) {
        bool hit = Exact ? SameIgnoringCase(n, file)
                         : STRUPPER(n).find(want) != std::string::npos;
        if (hit) {
            IOCODE = IO_OK;
            return path + n;
        }
    }
    return Name;
}

// A missing file and an empty one both give 0; use FILEEXIST to tell them apart.
int64_t FILEBYTESIZE(const std::string& Name)
{
    struct stat st;
    if (Name.empty() || ::stat(Name.c_str(), &st) != 0) return 0;
    return st.st_size;
}

// Returns false only when the file cannot be opened; a read error ends the loop just as the end of
// the file does.
bool READTEXTLINES(const std::string& Name, std::vector<std::string>& Lines) {
    Lines.clear();
    TBinFile f(Name);
    if (!IORESET(f, 1, fmReadDenyNone)) return false;
    std::string data;
    char buf[8192];
    for (;;) {
        int32_t n = 0;
        if (!IOBLOCKREAD(f, buf, sizeof(buf), n) || n <= 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    f.Close();
    std::size_t start = 0;
    // "a\r\n\nb\n" gives "a", an empty line and "b". The last line needs no newline, and a final
    // newline adds no empty line.
    while (start < data.size()) {
        std::size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Lines.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

// Returns 0 or an errno value, not an IO code, and does not set IOCODE itself. CreatePerm matters
// only when the file has to be created.
int32_t APPENDTEXT(const std::string& Name, const std::string& Text, mode_t CreatePerm)
{
    std::string block = Text + "\n";
    // One append-mode write per line: lines of several processes never mix.
    int fd = ::open(Name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) fd = ::open(Name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, CreatePerm);
    if (fd < 0) return errno;
    int err;
    int64_t put = WriteFully(fd, block.data(), static_cast<int64_t>(block.size()), err);
    if (!err && put != static_cast<int64_t>(block.size())) err = EIO;
    // An interrupted close is not a failure, because Linux has released the descriptor by then. An
    // earlier write error is kept.
    if (::close(fd) != 0 && !err && errno != EINTR) err = errno;
    return err;
}

// Overwrites Size bytes at Offset and returns the IO code, also left in IOCODE. With Size 0 a
// missing file is still created, but nothing is written.
uint16_t SAVEFILEPOS(const std::string& Name, const void* Data, int32_t Size, int64_t Offset,
                     mode_t CreatePerm)
{
    TBinFile f(Name, CreatePerm);
    // One open that creates a missing file and keeps an existing one: a
    // reset followed by a rewrite would empty a file that another process
    // made between the two.
    bool created = false;
    if (!IOOPENCREATE(f, 1, fmRWDenyNone, created)) return static_cast<uint16_t>(IOCODE);
    int32_t code = IO_OK;
    if (!IOSEEK(f, Offset)) {
        code = IOCODE;
    } else if (Size != 0) {
        int32_t put = 0;
        if (!IOBLOCKWRITE(f, Data, Size, put)) code = IOCODE;
    }
    int32_t closeCode = f.Close();
    IOCODE = code ? code : closeCode;
    return static_cast<uint16_t>(IOCODE);
}

// ---------------------------------------------------------------------------
// Folders

bool DIRCREATE(const std::string& Path)
{
    // DIRSLASH never returns an empty string, so p[0] below exists; an empty Path becomes "/".
    std::string p = DIRSLASH(Path);
    if (DIREXISTS(p)) return true;
    std::string prefix = p[0] == '/' ? "/" : "";
    std::size_t i = 0;
    while (i < p.size()) {
        std::size_t slash = p.find('/', i);
        if (slash == std::string::npos) slash = p.size();
        // Skips empty parts, so "/a//b/" creates "/a/" and then "/a/b/".
        if (slash > i) {
            prefix += p.substr(i, slash - i) + "/";
            // Another process may create the folder between test and mkdir, so EEXIST is accepted
            // if a folder is there now; a plain file of that name still fails. Parents already
            // made stay after a failure.
            if (!DIREXISTS(prefix) && ::mkdir(prefix.c_str(), DirPermShared) != 0 &&
                !(errno == EEXIST && DIREXISTS(prefix)))
                return false;
        }
        i = slash + 1;
    }
    return true;
}

// The result ends in a slash, ready for a file name; an empty string means that the folder could
// not be determined or its path exceeds the buffer.
std::string DIRCURRENT()
{
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) return std::string();
    return CLEANPATHNAME(buf);
}

// The slash is added back after stripping, so "/" stays the root. An empty Path also leads to the
// root.
bool DIRCHANGE(const std::string& Path)
{
    std::string p = Path;
    while (!p.empty() && p.back() == '/') p.pop_back();
    p += "/";
    return ::chdir(p.c_str()) == 0;
}

// Deletes all entries except Keep and folders. An empty Folder means the root, through DIRSLASH,
// and an empty Keep spares nothing.
void DIRCLEAN(const std::string& Folder, const std::string& Keep)
{
    std::string dir = DIRSLASH(Folder);
    for (const std::string& n : ListFolder(dir)) {
        struct stat st;
        std::string full = dir + n;
        // lstat looks at a link itself, so a link to a folder is removed while the folder behind
        // it stays.
        if (::lstat(full.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        if (!SameIgnoringCase(n, Keep)) ::unlink(full.c_str());
    }
}

// Subfolders that fit the mask remain, since unlink does not remove folders on Linux. An empty
// Folder means the root here too.
void DIRCLEAR(const std::string& Folder, const std::string& Mask)
{
    std::string dir = DIRSLASH(Folder);
    for (const std::string& n : ListFolder(dir))
        if (WILDMATCH(Mask, n, true)) ::unlink((dir + n).c_str());
}

// ---------------------------------------------------------------------------
// Names

namespace {

std::size_t LastSeparator(const std::string& s)
{
    return s.find_last_of("/\\");
}

}  // namespace

std::string DIRSLASH(const std::string& Path)
{
    if (Path.empty()) return "/";
    char last = Path.back();
    return (last == '/' || last == '\\') ? Path : Path + "/";
}

// Keeps the separator, so JUSTPATH + JUSTFILE gives Name again: "dir/a.txt" splits into "dir/" and
// "a.txt".
std::string JUSTPATH(const std::string& Name)
{
    std::size_t p = LastSeparator(Name);
    return p == std::string::npos ? std::string() : Name.substr(0, p + 1);
}

std::string JUSTFILE(const std::string& Name)
{
    std::size_t p = LastSeparator(Name);
    return p == std::string::npos ? Name : Name.substr(p + 1);
}

// Cuts at the last dot and keeps the folder part: "dir/a.tar.gz" gives "dir/a.tar". The whole
// string is searched, so apply JUSTFILE first when a folder may contain a dot.
std::string JUSTFILENAME(const std::string& Name)
{
    std::size_t p = Name.rfind('.');
    return p == std::string::npos ? Name : Name.substr(0, p);
}

std::string JUSTFILEEXT(const std::string& Name)
{
    std::size_t p = Name.rfind('.');
    return p == std::string::npos ? std::string() : Name.substr(p + 1);
}

// An empty path stays empty, where DIRSLASH alone would make it the root. "a\b" becomes "a/b/".
std::string CLEANPATHNAME(const std::string& Path)
{
    if (Path.empty()) return Path;
    std::string p = DIRSLASH(Path);
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// A name that fits is returned with its path; a longer one loses the path, then the end of its
// base. "dir/longname.txt" at Width 8 becomes "long.txt". The extension is never cut, so a long
// one can exceed Width.
std::string SHORTENFN(const std::string& Name, int32_t Width)
{
    if (static_cast<int64_t>(Name.size()) <= Width) return Name;
    std::string file = JUSTFILE(Name);
    std::size_t dot = file.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
    std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    int64_t keep = std::max<int64_t>(0, static_cast<int64_t>(Width) - static_cast<int64_t>(ext.size()));
    return base.substr(0, static_cast<std::size_t>(std::min<int64_t>(keep, base.size()))) + ext;
}

bool ISVALIDFILENAME(const std::string& Name, bool AllowPath)
{
    // Two dots in a row are refused anywhere, so "a..b" fails as well as "../x".
    if (Name.empty() || Name.find("..") != std::string::npos) return false;
    std::string forbidden = "'*?|\"#%&{}<>$@=`+";
    if (!AllowPath) forbidden += "/\\";
    return Name.find_first_of(forbidden) == std::string::npos;
}

// Accepts characters that ISVALIDFILENAME refuses, such as "&", but no separators or control
// characters. A leading "-" is refused because command line tools would read it as an option.
bool ISPLAINFILENAME(const std::string& Name)
{
    if (Name.empty() || Name.size() > PlainFileNameMax || Name == "." || Name == ".." ||
        Name[0] == '-')
        return false;
    return std::none_of(Name.begin(), Name.end(), [](char c) {
        // Without the cast, bytes of 128 and above could be negative where char is signed and
        // would count as control characters.
        const auto u = static_cast<unsigned char>(c);
        return u < 32 || u == 127 || c == '/' || c == '\\';
    });
}

// Units is a list of words parted by spaces; words 7, 6, 5 and 4 serve the four ranges from small
// to large. The digits are cut, not rounded: 2000000 / 1024 is 1953 and prints as "1.95".
std::string TRANSLATESIZE(const std::string& Units, int64_t Size)
{
    auto decimal = [](int64_t whole) {
        std::string frac = std::to_string(whole % 1000);
        // Pads the fraction to three digits: 1005 must give "1.00", and without the zeros it would
        // read "1.5".
        frac.insert(0, 3 - frac.size(), '0');
        return std::to_string(whole / 1000) + "." + frac.substr(0, 2);
    };
    if (Size < 1024) return std::to_string(Size) + STRWORDGET(7, Units, ' ');
    if (Size < 1024000) return std::to_string(Size / 1024) + STRWORDGET(6, Units, ' ');
    if (Size < 1024000000) return decimal(Size / 1024) + STRWORDGET(5, Units, ' ');
    return decimal(Size / 1048576) + STRWORDGET(4, Units, ' ');
}

bool HASWILD(const std::string& Mask)
{
    return Mask.find_first_of("*?") != std::string::npos;
}

bool WILDMATCH(const std::string& Mask, const std::string& Text, bool IgnoreCase)
{
    // Equal strings match before any wildcard is looked at, which also settles the case of both
    // being empty.
    if (Mask == Text) return true;
    std::string m;
    for (char c : Mask)
        if (!(c == '*' && !m.empty() && m.back() == '*')) m += c;
    if (m == "*") return true;
    if (m.empty() || Text.empty()) return false;
    std::string t = Text;
    if (IgnoreCase) {
        m = STRUPPER(m);
        t = STRUPPER(t);
    }
    // Left to right; on a mismatch go back to the last "*" and let it take
    // one more character.
    std::size_t mi = 0, ti = 0, starM = std::string::npos, starT = 0;
    // For "a*bc" against "abbc", the star first takes nothing, and "c" then fails on the second
    // "b". The star takes one "b", and "bc" fits the rest. Only the last star needs remembering,
    // as an earlier one could gain nothing by taking more.
    while (ti < t.size()) {
        if (mi < m.size() && (m[mi] == '?' || (m[mi] != '*' && m[mi] == t[ti]))) {
            ++mi;
            ++ti;
        } else if (mi < m.size() && m[mi] == '*') {
            starM = mi++;
            starT = ti;
        } else if (starM != std::string::npos) {
            mi = starM + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (mi < m.size() && m[mi] == '*') ++mi;
    // The text is used up, so what is left of the mask may be only a star: "ab*" fits "ab", "ab?"
    // does not.
    return mi == m.size();
}
