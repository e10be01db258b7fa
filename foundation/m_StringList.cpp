#include "foundation/m_StringList.h"

#include "foundation/m_CRC.h"
#include "foundation/m_QuickSort.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t ShortStringMax = 255;

std::string_view Short(std::string_view S) { return S.substr(0, ShortStringMax); }

}  // namespace

// --- TKDLList --------------------------------------------------------------

void TKDLList::ADD(void* Item) {
    Items.push_back(Item);
    Count = static_cast<int32_t>(Items.size());
}

void TKDLList::INSERT(int32_t Index, void* Item) {
    if (Index < 0 || Index > Count)
        return;
    Items.insert(Items.begin() + Index, Item);
    Count = static_cast<int32_t>(Items.size());
}

void TKDLList::DELETE_(int32_t Index) {
    if (Index < 0 || Index >= Count)
        return;
    Items.erase(Items.begin() + Index);
    Count = static_cast<int32_t>(Items.size());
}

void* TKDLList::ITEMS(int32_t Index) const {
    if (Index < 0 || Index >= Count)
        return nullptr;
    return Items[static_cast<std::size_t>(Index)];
}

void TKDLList::CLEAR() {
    Items.clear();
    Count = 0;
}

// --- TKDLStringList: lines and keys ------------------------------------------

TKDLStringList::~TKDLStringList() {
    CLEAR();
    ReleaseHeld();
}

TKDLStringList::Entry TKDLStringList::MakeEntry(std::string Line) {
    int64_t key = STRINGCRC64(Short(Line));
    return Entry{std::move(Line), key};
}

void TKDLStringList::CLEAR() {
    Entries.clear();
    Count = 0;
    TotalSize = 0;
}

void TKDLStringList::ADD(const std::string& Line) {
    Entries.push_back(MakeEntry(Line));
    TotalSize += static_cast<int32_t>(Line.size());
    Count = static_cast<int32_t>(Entries.size());
}

void TKDLStringList::INSERT(int32_t Index, std::string_view Line) {
    if (Index < 0 || Index > Count)
        return;
    std::string text(Short(Line));
    TotalSize += static_cast<int32_t>(text.size());
    Entries.insert(Entries.begin() + Index, MakeEntry(std::move(text)));
    Count = static_cast<int32_t>(Entries.size());
}

void TKDLStringList::REPLACE(int32_t Index, const std::string& Line) {
    if (Index < 0 || Index >= Count)
        return;
    Entry& e = Entries[static_cast<std::size_t>(Index)];
    TotalSize += static_cast<int32_t>(Line.size()) - static_cast<int32_t>(e.Line.size());
    e = MakeEntry(Line);
}

void TKDLStringList::DELETE_(int32_t Index) {
    if (Index < 0 || Index >= Count)
        return;
    TotalSize -= static_cast<int32_t>(Entries[static_cast<std::size_t>(Index)].Line.size());
    Entries.erase(Entries.begin() + Index);
    Count = static_cast<int32_t>(Entries.size());
}

std::string TKDLStringList::STRINGS(int32_t Index) const {
    if (Index < 0 || Index >= Count)
        return std::string();
    return Entries[static_cast<std::size_t>(Index)].Line;
}

int32_t TKDLStringList::INDEXOF(std::string_view Line) const {
    const int64_t key = STRINGCRC64(Short(Line));
    for (std::size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].Key == key)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TKDLStringList::ADDUNIQUE(std::string_view Line) {
    int32_t found = INDEXOF(Line);
    if (found == -1)
        ADD(std::string(Short(Line)));
    return found;
}

// --- TKDLStringList: sorting -------------------------------------------------

void TKDLStringList::SORT() { SORT(0, Count - 1, kdlSortAscending); }

void TKDLStringList::SORT(int32_t Low, int32_t High, TKDLStringListSortMethod Method) {
    if (High <= 0 || Low < 0 || Low >= High || High >= Count)
        return;
    QuickSort(Low, High, Method);
}

// Lines compare by their first 255 characters, the part the pivot keeps:
// comparing whole lines against a cut pivot would let the downward scan run
// past the start of the range when long lines share those 255 characters.
void TKDLStringList::QuickSort(int32_t Low, int32_t High, TKDLStringListSortMethod Method) {
    const int sign = Method == kdlSortDescending ? -1 : 1;
    auto line = [this](int32_t i) { return Short(Entries[static_cast<std::size_t>(i)].Line); };
    QuickSortRange(
        Low, High, [&](int32_t i) { return std::string(line(i)); },
        [&](int32_t i, const std::string& pivot) {
            int c = line(i).compare(pivot);
            return sign * (c < 0 ? -1 : (c > 0 ? 1 : 0));
        },
        [this](int32_t i, int32_t j) {
            std::swap(Entries[static_cast<std::size_t>(i)], Entries[static_cast<std::size_t>(j)]);
        });
}

// --- TKDLStringList: files ---------------------------------------------------
//
// Loads open the file for reading with the exclusive lock; saves write a
// temporary file beside the target and rename it into place while holding
// the target's exclusive lock, so a reader sees the old or the new text
// whole, and a failed write leaves the old file as it was.

namespace {

constexpr int32_t TextBufferSize = 16384;
// Read access, exclusive sharing: the form a text file's open for reading
// takes, so read-only files load too.
constexpr uint8_t fmReadExclusive = 16;
// A file replaced by a save while we waited for its lock is opened again
// under its name.
constexpr int ReplacedRetries = 30;

// IORESET with the sharing mode, made sure to hold the file the name
// names now. With CreateMissing a missing file is made, without emptying
// one that another process has made meanwhile. False with IOCODE set when
// it cannot be opened.
bool OpenLocked(TBinFile& F, const std::string& Name, uint8_t Mode, bool CreateMissing = false) {
    for (int attempt = 0; attempt < ReplacedRetries; ++attempt) {
        F.Assign(Name);
        if (!IORESET(F, 1, Mode)) {
            bool made = false;
            if (IOCODE != IO_FILENOTFOUND || !CreateMissing ||
                !IOOPENCREATE(F, 1, fmRWExclusive, made))
                return false;
        }
        if (ISSAMEFILE(F.Handle(), Name))
            return true;
        F.Close();
    }
    IOCODE = IO_ACCESSDENIED;
    return false;
}

void AddExpanded(std::vector<std::string>& Out, std::string& Line, bool SkipBlank, bool Expand) {
    if (SkipBlank && Line.find_first_not_of(' ') == std::string::npos) {
        Line.clear();
        return;
    }
    if (Expand) {
        std::string x;
        x.reserve(Line.size());
        for (char c : Line) {
            if (c == '\t') x.append(8, ' ');
            else if (c == 12) x += "^L";
            else if (c == 27) x += "^[";
            else x += c;
        }
        Line.swap(x);
    }
    Out.push_back(std::move(Line));
    Line.clear();
}

// The file's lines; a line ends at LF, CR LF or a lone CR.
bool ReadLines(TBinFile& F, bool SkipBlank, bool Expand, std::vector<std::string>& Out) {
    std::vector<char> buf(TextBufferSize);
    std::string line;
    bool pendingCR = false;  // a CR ended the last line; skip a following LF
    bool partial = false;    // text after the last line end
    for (;;) {
        int32_t got = 0;
        if (!IOBLOCKREAD(F, buf.data(), TextBufferSize, got))
            return false;
        if (got <= 0)
            break;
        for (int32_t i = 0; i < got; ++i) {
            char c = buf[static_cast<std::size_t>(i)];
            if (pendingCR) {
                pendingCR = false;
                if (c == '\n')
                    continue;
            }
            if (c == '\n' || c == '\r') {
                pendingCR = (c == '\r');
                AddExpanded(Out, line, SkipBlank, Expand);
                partial = false;
            } else {
                line += c;
                partial = true;
            }
        }
    }
    if (partial)
        AddExpanded(Out, line, SkipBlank, Expand);
    return true;
}

std::string Unescaped(const std::string& Line) {
    std::string out;
    out.reserve(Line.size());
    for (std::size_t i = 0; i < Line.size(); ++i) {
        if (Line[i] == '^' && i + 1 < Line.size() && (Line[i + 1] == 'L' || Line[i + 1] == '[')) {
            out += Line[i + 1] == 'L' ? char(12) : char(27);
            ++i;
        } else {
            out += Line[i];
        }
    }
    return out;
}

// Where a save writes: through a symbolic link to the file it names.
std::string SaveTarget(const std::string& Name) {
    char* real = ::realpath(Name.c_str(), nullptr);
    if (real == nullptr)
        return Name;
    std::string out(real);
    std::free(real);
    return out;
}

// A name beside Target for the new text, hidden and unique to this process.
std::string TempNameFor(const std::string& Target) {
    static unsigned serial = 0;
    const std::size_t slash = Target.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    return Target.substr(0, base) + "." + Target.substr(base) + "." + std::to_string(::getpid()) +
           "." + std::to_string(++serial);
}

// Writes the bytes through the wrappers; false with IOCODE set.
bool WriteText(TBinFile& F, const std::string& Text) {
    int32_t put = 0;
    return IOBLOCKWRITE(F, Text.data(), static_cast<int32_t>(Text.size()), put);
}

}  // namespace

void TKDLStringList::ReleaseHeld() {
    if (Held.IsOpen())
        Held.Close();
}

int32_t TKDLStringList::LOADFILE(const std::string& FileName, bool SkipBlank, bool Expand,
                                 bool KeepOpen) {
    TBinFile f;
    if (!OpenLocked(f, FileName, fmReadExclusive, KeepOpen))
        return IOCODE;
    std::vector<std::string> lines;
    if (!ReadLines(f, SkipBlank, Expand, lines)) {
        int32_t code = IOCODE;
        f.Close();
        return code;
    }
    for (auto& l : lines)
        ADD(l);
    if (KeepOpen) {
        ReleaseHeld();
        Held = std::move(f);
    } else {
        f.Close();
    }
    IOCODE = IO_OK;
    return 0;
}

int32_t TKDLStringList::SAVEFILE(const std::string& FileName, bool Unescape) {
    const std::string target = SaveTarget(FileName);

    // Hold the target's exclusive lock for the whole save: the lock of a
    // keep-open load when it is the same file, else a fresh one.
    TBinFile lock;
    TBinFile* locked = nullptr;
    if (Held.IsOpen() && ISSAMEFILE(Held.Handle(), target)) {
        locked = &Held;
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            IOCODE = IOCODEFROMERRNO(errno);
            return IOCODE;
        }
    } else {
        ReleaseHeld();
        if (OpenLocked(lock, target, fmRWExclusive))
            locked = &lock;
        else if (IOCODE != IO_FILENOTFOUND)
            return IOCODE;
    }

    struct stat old {};
    const bool existed = locked != nullptr && ::fstat(locked->Handle(), &old) == 0;

    const std::string tmp = TempNameFor(target);
    TBinFile out(tmp);
    bool ok = IOREWRITE(out, 1, fmRWExclusive);
    std::string block;
    block.reserve(TextBufferSize + 256);
    for (std::size_t i = 0; ok && i < Entries.size(); ++i) {
        block += Unescape ? Unescaped(Entries[i].Line) : Entries[i].Line;
        block += '\n';
        if (block.size() >= static_cast<std::size_t>(TextBufferSize)) {
            ok = WriteText(out, block);
            block.clear();
        }
    }
    ok = ok && WriteText(out, block);
    if (ok && existed) {
        // The new text keeps the file's permissions and, where we may, its
        // group, so the other programs' users can still share it.
        [[maybe_unused]] int kept = ::fchown(out.Handle(), static_cast<uid_t>(-1), old.st_gid);
        if (::fchmod(out.Handle(), old.st_mode & 07777) != 0) {
            IOCODE = IOCODEFROMERRNO(errno);
            ok = false;
        }
    }
    if (ok && SYNCFILE(out.Handle()) != 0) {
        IOCODE = IOCODEFROMERRNO(errno);
        ok = false;
    }
    if (out.IsOpen()) {
        int32_t closed = out.Close();
        if (ok && closed != IO_OK) {
            IOCODE = closed;
            ok = false;
        }
    }
    if (ok && RENAMEFILE(tmp, target) != 0) {
        IOCODE = IOCODEFROMERRNO(errno);
        ok = false;
    }
    const int32_t code = ok ? IO_OK : IOCODE;
    if (!ok)
        ::unlink(tmp.c_str());

    ReleaseHeld();
    lock.Close();
    IOCODE = code;
    return code;
}
