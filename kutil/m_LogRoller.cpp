/*
 * Writes log entries to the end of a file and rolls it by day or by size. ADD drops entries above
 * the level, starts a new day's file if needed, formats the line, sends it through Pending with or
 * without the cache, and checks the size last. Both ways of rolling close the file, which flushes
 * Pending, then change names and open again, so waiting entries stay in the file they were made
 * for.
 */
#include "kutil/m_LogRoller.h"

#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

uint32_t ymdOf(const DATETIME& DT) { return DT.Year * 10000u + DT.Month * 100u + DT.Day; }

bool allDigits(const std::string& S) {
    return !S.empty() && std::all_of(S.begin(), S.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

TLogRoller::TLogRoller(const std::string& FileName, uint8_t Level, uint8_t Type,
                       uint8_t Files, int64_t MaxSizeKB, bool Cache)
    : MaxSize(MaxSizeKB * 1024), MaxFiles(Files), LogLevel(Level), LogType(Type), Cached(Cache) {
    const std::string file = JUSTFILE(FileName);
    // The dot is sought in the file part only, so one in a folder name does not count; without one
    // BaseExt is a lone ".".
    const std::size_t dot = file.rfind('.');
    BaseExt = dot == std::string::npos ? "." : file.substr(dot);
    BaseName = JUSTPATH(FileName) + (dot == std::string::npos ? file : file.substr(0, dot));
    CurExt = BaseExt;
    Day = ymdOf(CURDATEDT());
    if (LogType == 2 && MaxFiles > 0) {
        CurExt = DailyExt(Day);
        // Purging comes before today's file exists, so MaxFiles counts older files: with 7,
        // today's makes eight at most.
        if (!FILEEXIST(CurrentName())) PurgeDaily();
    }
    if (Cached) Pending.reserve(CacheSize);
    Open();
}

TLogRoller::~TLogRoller() { Close(); }

std::string TLogRoller::DailyExt(uint32_t Ymd) const {
    return "." + STRI2S(Ymd) + BaseExt;
}

void TLogRoller::Open() {
    Fd = ::open(CurrentName().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, FilePermShared);
    if (Fd >= 0) flock(Fd, LOCK_SH | LOCK_NB);
    Opened = Fd >= 0;
}

void TLogRoller::Flush() {
    if (Fd >= 0) WRITEALL(Fd, Pending);
    Pending.clear();
}

void TLogRoller::Close() {
    Flush();
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
    Opened = false;
}

void TLogRoller::ADD(uint8_t Kind, uint8_t Level, char Flag, const std::string& Text) {
    if (Level > LogLevel || !Opened) return;
    const DATETIME now = CURDATEDT();
    // An entry belongs in the file of its own day, so the day turns before
    // it is written.
    if (LogType == 2 && MaxFiles > 0 && ymdOf(now) != Day) RollDaily(ymdOf(now));
    if (!Opened) return;

    std::string line;
    switch (Kind) {
    case 2:
        line = STRREP('-', int(Stamp.size()) + 2) + "  " + Text + " " +
               FORMATDATE(now, "DDD, NNN DD YYYY") + " (loglevel " + STRI2S(LogLevel) + ")";
        break;
    case 3:
        line = Text;
        break;
    default:
        line = std::string(1, Flag) + " " + FORMATDATE(now, Stamp) + "  " + Text;
        break;
    }
    line += "\r\n";
    if (Cached) {
        // A line that would not fit sends the waiting ones out first, so it is not split between
        // two flushes; one longer than the cache goes out at once by the test below.
        if (Pending.size() + line.size() > std::size_t(CacheSize)) Flush();
        Pending += line;
        if (Pending.size() >= std::size_t(CacheSize)) Flush();
    } else {
        Pending = line;
        Flush();
    }
    if (LogType == 1 && MaxFiles > 0 && MaxSize > 0) {
        int64_t size = FILEBYTESIZE(CurrentName());
        if (size < 0) size = 0;
        // Waiting entries are counted with the bytes on disk, since closing will add them to this
        // file.
        if (size + int64_t(Pending.size()) > MaxSize) RollSize();
    }
}

void TLogRoller::RollDaily(uint32_t Today) {
    Close();
    Day = Today;
    CurExt = DailyExt(Day);
    if (!FILEEXIST(CurrentName())) PurgeDaily();
    Open();
}

void TLogRoller::RollSize() {
    Close();
    auto numbered = [&](int n) { return BaseName + "." + STRI2S(n) + BaseExt; };
    FILEERASE(numbered(MaxFiles));
    // From the top down, so no rename lands on a file still to be moved: with MaxFiles 3, number 3
    // is erased, 2 becomes 3, 1 becomes 2 and the current file 1.
    for (int n = MaxFiles - 1; n >= 1; --n)
        if (FILEEXIST(numbered(n))) FILERENAME(numbered(n), numbered(n + 1));
    FILERENAME(CurrentName(), numbered(1));
    Open();
}

// Only the dated files of this log: other files of the folder that merely
// begin with the base name (kutil.1.log, kutil.ini) are no old logs.
void TLogRoller::PurgeDaily() {
    std::string folder = JUSTPATH(BaseName);
    if (folder.empty()) folder = "./";
    const std::string base = JUSTFILE(BaseName);
    std::vector<std::string> dated;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        const std::string head = base + ".";
        // The length test also makes sure that the eight characters taken below exist.
        if (n.size() != head.size() + 8 + BaseExt.size() || n.compare(0, head.size(), head) != 0)
            continue;
        if (!allDigits(n.substr(head.size(), 8)) ||
            n.compare(head.size() + 8, std::string::npos, BaseExt) != 0)
            continue;
        dated.push_back(n);
    }
    ::closedir(d);
    // Dates written year first sort correctly as text, so newest first leaves the oldest at the
    // back, where the loop removes it.
    std::sort(dated.begin(), dated.end(), std::greater<>());
    while (dated.size() > MaxFiles) {
        FILEERASE(folder + dated.back());
        dated.pop_back();
    }
}
