// MergeNodeLists: one node list from the newest edition of each configured
// list, archived editions unpacked first.
#include "kutil/KUTIL_Tasks.h"

#include "data/BBS_DATABASE.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "kutil/KUTIL_Status.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace {

// One dated copy of a node list, found either in the configured folder or among the unpacked
// files. NewestEdition fills it and Newer ranks two of them by Julian, then by Stamp.
struct TEdition {
    std::string Path;  // folder and name
    std::string Name;
    time_t Stamp = 0;
    int32_t Day = 0;   // the extension's day number
    int32_t Julian = 0;  // the edition's date
};

// Blanks are refused separately, so an extension such as "1 3" never counts as a day number.
bool isNumber(const std::string& S) { return ISNUMBER(S) && S.find(' ') == std::string::npos; }

// Plain files of a folder.
std::vector<std::pair<std::string, struct stat>> FolderFiles(const std::string& Folder) {
    std::vector<std::pair<std::string, struct stat>> out;
    // opendir fails on an empty name, so an empty folder is read as the current one. A folder that
    // cannot be opened gives an empty list, the same as one without files.
    DIR* d = ::opendir(Folder.empty() ? "." : Folder.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        struct stat st {};
        const std::string name = e->d_name;
        // Folder and name are joined as they stand, so Folder must be empty or end in a slash.
        // stat follows links, so a link to a plain file is listed too.
        if (::stat((Folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        out.emplace_back(name, st);
    }
    ::closedir(d);
    return out;
}

// Compares without case and up to the last dot, so base "nodelist" fits "NODELIST.045" and base
// "net.list" fits "Net.List.045". A name without a dot never fits.
bool SameBase(const std::string& File, const std::string& Base) {
    const std::size_t dot = File.rfind('.');
    return dot != std::string::npos && STRUPPER(File.substr(0, dot)) == STRUPPER(Base);
}

std::string Ext(const std::string& File) {
    const std::size_t dot = File.rfind('.');
    return dot == std::string::npos ? std::string() : File.substr(dot + 1);
}

// The date an edition stands for: its day number in the year of its time
// stamp, or of the year before when that day would lie well after the stamp
// (the list of 31 December unpacked in January).
int32_t EditionDate(int32_t Day, time_t Stamp) {
    // Day 365 stamped 2 January 2024 first gives 30 December 2024, 363 days after the stamp, and
    // is therefore recounted from 1 January 2023 to 31 December 2023. Day 40 stamped 1 February
    // lies 8 days ahead and keeps its year.
    struct tm t {};
    localtime_r(&Stamp, &t);
    int32_t stampJulian, jan1;
    DATEG2J(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, stampJulian);
    DATEG2J(t.tm_year + 1900, 1, 1, jan1);
    int32_t date = jan1 + Day - 1;
    if (date > stampJulian + 180) {
        // tm_year counts from 1900, so adding 1899 gives the year before the stamp.
        DATEG2J(t.tm_year + 1899, 1, 1, jan1);
        date = jan1 + Day - 1;
    }
    return date;
}

std::string DateText(int32_t Julian) {
    uint16_t y, m, d;
    DATEJ2G(Julian, y, m, d);
    return FORMATDATE(DATETIME{y, m, d, 0, 0, 0}, "YYYY/MM/DD");
}

// The newer of two editions: the later date, then the later time stamp.
const TEdition& Newer(const TEdition& A, const TEdition& B) {
    LOG(3, '+', "   Compare " + A.Name + " (" + DateText(A.Julian) + ") " + B.Name + " (" +
                    DateText(B.Julian) + ")");
    // On a full tie A stays, so the order of the arguments matters to callers. The result refers
    // to one of the two arguments and is valid no longer than they are.
    const bool takeB = B.Julian > A.Julian || (B.Julian == A.Julian && B.Stamp > A.Stamp);
    const TEdition& pick = takeB ? B : A;
    LOG(3, '+', "      Result " + pick.Name);
    return pick;
}

std::optional<TEdition> NewestEdition(const std::string& Folder, const std::string& Base) {
    LOG(3, '+', "Searching \"" + Folder + "\" for nodelist \"" + Base + "\"");
    std::optional<TEdition> best;
    for (const auto& [file, st] : FolderFiles(Folder)) {
        const std::string ext = Ext(file);
        // "nodelist.045" passes as day 45, while "nodelist.txt" and an archive such as
        // "nodelist.z45" drop out here.
        if (!SameBase(file, Base) || !isNumber(ext) || STRS2I(ext) <= 0) continue;
        LOG(3, '+', "   Found \"" + file + "\"");
        // Julian starts at 0 and must be set before the edition reaches Newer, which compares it
        // first.
        TEdition e{Folder + file, file, st.st_mtime, int32_t(STRS2I(ext)), 0};
        e.Julian = EditionDate(e.Day, e.Stamp);
        best = best ? Newer(*best, e) : e;
    }
    return best;
}

void UnpackArchives(const std::string& Folder, const std::string& Base) {
    // Editions unpacked for the previous entry must go first, or NewestEdition could find them
    // again in the work folder.
    DIRCLEAR(KUTIL.TempPath, "*");
    LOG(3, '+', "Searching \"" + Folder + "\" for archive \"" + Base + "\"");
    for (const auto& [file, st] : FolderFiles(Folder)) {
        const std::string ext = STRUPPER(Ext(file));
        if (!SameBase(file, Base) || ext.size() != 3) continue;
        const std::string tail = ext.substr(1);
        // The two digits hold just the end of a day number, so "00" is valid: it stands for day
        // 100, 200 or 300.
        if (!isNumber(tail) || (STRS2I(tail) <= 0 && tail != "00")) continue;
        const char* type = nullptr;
        // The letter picks the unpacker: "nodelist.z45" is handled as a ZIP. With another letter,
        // continue moves on to the next file of the loop.
        switch (ext[0]) {
        case 'A': type = "ARJ"; break;
        case 'L': type = "LZH"; break;
        case 'R': type = "RAR"; break;
        case 'Z': type = "ZIP"; break;
        default: continue;
        }
        PROCESSRESULT("Extracting " + file, 0);
        std::string result;
        // Each matching archive is unpacked, since two digits cannot tell day 45 from day 145. The
        // names inside decide later, in NewestEdition. The result text is just logged.
        EXECUTEARCHIVE(result, KUTIL.TempPath, Folder + file, type, "*", 2);
        if (!result.empty()) LOG(3, '+', "  " + result);
    }
}

// Appends the list's lines to Out, without comments and empty lines.
bool AppendList(const std::string& Name, FILE* Out, bool StripDown, bool StripPrivate) {
    FILE* in = std::fopen(Name.c_str(), "rb");
    if (!in) {
        LOG(3, '!', "Cannot open file (" + STRI2S(IOCODEFROMERRNO(errno)) + "): " + Name);
        return false;
    }
    std::setvbuf(in, nullptr, _IOFBF, 8192);
    std::string line;
    auto flush = [&]() {
        // The file is read as bytes, so a CR before the LF is still there. Taking it off lets LF
        // and CRLF lists both come out with CRLF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A lone end-of-file mark would end the merged list for its readers.
        const bool skip = line.empty() || line[0] == ';' || line == "\x1a" ||
                          (StripDown && line.compare(0, 4, "Down") == 0) ||
                          (StripPrivate && line.compare(0, 3, "Pvt") == 0);
        // With StripDown a line "Down,12,..." is left out, but "down,12,..." stays, as the match
        // is case-sensitive and at the line start.
        if (!skip) {
            std::fwrite(line.data(), 1, line.size(), Out);
            std::fwrite("\r\n", 1, 2, Out);
        }
        line.clear();
    };
    // An int keeps the byte 255 apart from EOF.
    int c;
    while ((c = std::fgetc(in)) != EOF) {
        if (c == '\n') flush();
        else line += char(c);
    }
    // Writes a last line that has no LF; after a final LF the line is empty and is skipped.
    flush();
    std::fclose(in);
    return true;
}

}  // namespace

void MergeNodeLists() {
    const std::string section = "MergeNodeLists";
    PROCESSNAME("Merging Nodelists", true);
    PROCESSSTATUS(StatusWorking, false);
    SETLOGLEVEL(section);
    // The reader is used without a test, so KUTIL.INI must be set before this task runs.
    TIniReader& ini = *KUTIL.INI;
    const bool stripDown = ini.READBOOLEAN(section, "strip_down", false);
    const bool stripPrivate = ini.READBOOLEAN(section, "strip_private", false);
    std::vector<std::string> entries;
    // In sequential mode repeated reads of "nodefile" step through the entries of that name; the
    // first empty answer ends the list. The mode is switched off again for later readers.
    ini.SETSEQUENTIAL(true);
    for (std::string e; !(e = ini.READSTRING(section, "nodefile", "")).empty();)
        entries.push_back(e);
    ini.SETSEQUENTIAL(false);

    // The merge is made under a work name and renamed in only when complete,
    // so an interrupted run never costs the list in use.
    const std::string target = BBSCFG.DataPath.str() + "nodelist.txt";
    const std::string work = BBSCFG.DataPath.str() + "nodelist.$$$";
    FILEERASE(work);
    FILE* out = std::fopen(work.c_str(), "wb");
    int merged = 0;
    // Without a work file the loop is passed over, merged stays 0 and the list in use is kept.
    for (std::size_t i = 0; out && i < entries.size(); ++i) {
        const std::string folder = KUTILPATH(KUTIL.StartPath, JUSTPATH(entries[i]));
        const std::string base = JUSTFILE(entries[i]);
        PROCESSRESULT("Merging " + base, 0);
        BARUPDATE(int64_t(i + 1), int64_t(entries.size()));
        UnpackArchives(folder, base);
        std::optional<TEdition> plain = NewestEdition(folder, base);
        // Works only after UnpackArchives, which fills the work folder for this entry.
        std::optional<TEdition> unpacked = NewestEdition(KUTIL.TempPath, base);
        std::optional<TEdition> pick;
        if (plain && unpacked) pick = Newer(*plain, *unpacked);
        else pick = plain ? plain : unpacked;
        // An entry without an edition, or with one that cannot be opened, is left out and the
        // merge goes on; the result line then shows, say, 2 of 3.
        if (pick && AppendList(pick->Path, out, stripDown, stripPrivate)) ++merged;
        std::fflush(out);
    }
    DIRCLEAR(KUTIL.TempPath, "*");
    bool written = out != nullptr && !std::ferror(out);
    // fclose stands first in the condition so that the file is closed even after an earlier write
    // error. It also writes out what is still buffered, so its result counts.
    if (out) written = std::fclose(out) == 0 && written;
    // REPLACEFILE is reached only with a fully written list of at least one edition. Otherwise the
    // work file goes and the target stays as it was.
    if (!written || merged == 0 || !REPLACEFILE(work, target)) FILEERASE(work);
    PROCESSRESULT("Merged |15" + STRI2S(merged) + " |07of |15" + STRI2S(int64_t(entries.size())) +
                      " |07nodelist(s)", 1);
    PROCESSSTATUS(StatusDone, true);
}
