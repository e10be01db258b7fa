// The file base list tasks: GenerateAllFiles, PackFileBases, FileSort.
#include "kutil/KUTIL_Tasks.h"

#include "data/BBS_DATABASE.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "kutil/KUTIL_Status.h"
#include "kutil/m_Sort.h"

#include <cstring>
#include <vector>

namespace {

// One base's file list read whole: the .dir records and the .des bytes.
// The .dir is held with deny-write until Release, so no node adds a file
// to a list that is being rewritten.
struct TFileListCopy {
    std::vector<RECFILELIST> Dir;
    std::string Des;
    // Left open by Load when Hold is true, which keeps the deny-write in force while the caller
    // rewrites the list; closed at once otherwise.
    TBinFile DirFile;
    // Size of the .dir as loaded, from which PackFileBases works out the bytes it saved.
    int64_t DirBytes = 0;

    // False when either file cannot be opened or read. Files that exist but are empty load as an
    // empty list and count as success.
    bool Load(const std::string& Base, bool Hold) {
        DirFile.Assign(Base + ".dir");
        if (!IORESET(DirFile, sizeof(RECFILELIST), Hold ? fmRWDenyWrite : fmRWDenyNone))
            return false;
        DirBytes = DirFile.FileSizeBytes();
        Dir.resize(std::size_t(DirFile.FileSize()));
        int32_t got = 0;
        if (!Dir.empty() &&
            !IOBLOCKREAD(DirFile, Dir.data(), int32_t(Dir.size()), got))
            return false;
        // Cut to the records really read, so a short read leaves no zero-filled records at the
        // end.
        Dir.resize(std::size_t(got));
        if (!Hold) DirFile.Close();
        return ReadBytes(Base + ".des", Des);
    }

    // Opened with a record size of 1, so all counts here are bytes.
    static bool ReadBytes(const std::string& Name, std::string& Out) {
        TBinFile f(Name);
        if (!IORESET(f, 1, fmRWDenyNone)) return false;
        Out.resize(std::size_t(f.FileSizeBytes()));
        int32_t got = 0;
        if (!Out.empty() && !IOBLOCKREAD(f, Out.data(), int32_t(Out.size()), got)) return false;
        Out.resize(std::size_t(got));
        return true;
    }

    // The description lines of a record, each as stored.
    std::vector<std::string> Lines(const RECFILELIST& R) const {
        std::vector<std::string> out;
        // Taken as unsigned, so an offset above 2 GB does not turn negative.
        std::size_t at = std::size_t(uint32_t(R.DescPtr));
        // Each line is a length byte followed by its characters. With lines "Hello" and "abc" from
        // offset 0, the first takes 6 bytes, the second starts at 6, and the walk ends at 10. It
        // stops early at the end of Des, and a line cut off there returns what is left, so the
        // result can hold fewer than DescLines lines.
        for (int i = 0; i < R.DescLines && at < Des.size(); ++i) {
            std::size_t len = uint8_t(Des[at]);
            out.push_back(Des.substr(at + 1, len));
            at += 1 + len;
        }
        return out;
    }
};

// Creates or empties Name and writes the whole block. Close counts too, because a write error may
// surface there, and a short write is a failure.
bool WriteBytes(const std::string& Name, const void* Data, std::size_t Size) {
    TBinFile f(Name);
    if (!IOREWRITE(f, 1, fmRWDenyWrite)) return false;
    int32_t done = 0;
    bool ok = Size == 0 || IOBLOCKWRITE(f, Data, int32_t(Size), done);
    return f.Close() == 0 && ok && std::size_t(done) == Size;
}

// The name index entry of a list record.
int64_t NameKey(const RECFILELIST& R) { return FILELISTKEY(STRSTRIPB(R.FileName.str(), ' ')); }

// Walks fbases.dat, calling Each with the record and its 0-based position;
// false when the file cannot be opened.
template <class F>
bool EachFileBase(F&& Each) {
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENFILEBASE(fb, 1, fmRWDenyNone)) return false;
    const int64_t total = fb->FILESIZERECORD();
    RECFILEBASE base{};
    for (int64_t n = 0; n < total && fb->READRECORD(&base); ++n) {
        // Each gets a copy, so nothing a callback does can disturb the buffer the next record is
        // read into.
        RECFILEBASE copy = base;
        Each(copy, n, total);
    }
    fb->CLOSESTREAM();
    return true;
}

// N counts from 0, so N + 1 brings the bar to Total on the last base.
void BaseStep(const RECFILEBASE& Base, int64_t N, int64_t Total) {
    PROCESSRESULT(Base.Name.str(), 0);
    BARUPDATE(N + 1, Total);
}

std::string ListName(const RECFILEBASE& Base) {
    return BBSCFG.DataPath.str() + Base.FileName.str();
}

}  // namespace

// ===== GenerateAllFiles ===========================================================

void GenerateAllFiles() {
    PROCESSNAME("Generating AllFiles List", true);
    PROCESSSTATUS(StatusWorking, false);
    SETLOGLEVEL("GenerateAllFiles");
    const std::string target =
        KUTILPATH(KUTIL.StartPath, KUTIL.INI->READSTRING("GenerateAllFiles", "filename",
                                                          "allfiles.txt"));
    // Written beside the target and renamed in, so a reader never sees half.
    const std::string work = target + ".kutil-new";
    FILE* out = std::fopen(work.c_str(), "wb");
    if (!out) {
        PROCESSRESULT("Cannot create output file", 1);
        PROCESSSTATUS(StatusWarning, true);
        return;
    }
    std::setvbuf(out, nullptr, _IOFBF, 4096);
    auto line = [out](const std::string& S) {
        std::fwrite(S.data(), 1, S.size(), out);
        std::fputc('\n', out);
    };

    int64_t files = 0, bases = 0, totalKB = 0;
    // The result tells a base file that cannot be opened from one that simply has nothing to list.
    const bool opened = EachFileBase([&](const RECFILEBASE& Base, int64_t N, int64_t Total) {
        BaseStep(Base, N, Total);
        TFileListCopy list;
        // Loaded without the hold, since this task only reads the list and need not keep uploads
        // waiting.
        if (Base.FileName.empty() || !list.Load(ListName(Base), false)) return;
        int64_t baseFiles = 0, baseKB = 0;
        for (const RECFILELIST& r : list.Dir) {
            if (r.Flags & FDIRDELETED) continue;
            // The heading waits for the first entry that is not deleted, so a base with nothing to
            // show gets no heading and no totals.
            if (baseFiles == 0) {
                // Colour codes are stripped first, so the row of = signs below is as long as the
                // visible name.
                const std::string name = STRSTRIPPIPE(Base.Name.str());
                line("");
                line(name);
                line(STRREP('=', int(name.size())));
                line("");
                line("Filename   Size    Date    Description");
                line(STRREP('-', 79));
            }
            std::vector<std::string> desc = list.Lines(r);
            for (std::string& d : desc) d = STRSTRIPB(d, ' ').substr(0, 50);
            line(r.FileName.str());
            line("    " + STRPADL(STRI2S(uint32_t(r.Size)), 11, ' ') + "  " +
                 DATEDOS2STR(uint32_t(r.DateTime), 1) + "  " + (desc.empty() ? "" : desc[0]));
            // The indent of 27 puts further lines under the first: 4 spaces, 11 for the size, 2
            // spaces, 8 for the date and 2 spaces.
            for (std::size_t i = 1; i < desc.size(); ++i) line(STRREP(' ', 27) + desc[i]);
            ++baseFiles;
            // Rounded down for each file: sizes of 1500 and 900 bytes add 1 and 0. The totals are
            // therefore a little below the true sum.
            baseKB += uint32_t(r.Size) / 1024;
        }
        if (baseFiles == 0) return;
        line(STRREP('-', 79));
        line("Total files: " + STRI2S(baseFiles) + " (" + STRI2S(baseKB / 1024) + "mb)");
        files += baseFiles;
        totalKB += baseKB;
        ++bases;
    });
    // The half-made work file is removed and an earlier list under the target name stays as it
    // was.
    if (!opened) {
        std::fclose(out);
        FILEERASE(work);
        PROCESSRESULT("Cannot open fbases.dat", 1);
        PROCESSSTATUS(StatusWarning, true);
        return;
    }
    if (files > 0) {
        line("");
        line("* Total bases: " + STRI2S(bases));
        line("* Total files: " + STRI2S(files));
        line("* Total  size: " + STRI2S(totalKB / 1024) + "mb");
    }
    // Output is buffered, so a full disk may show only now. fclose stands first in the test below
    // so the file is closed even when the flush failed, and the rename comes after both.
    const bool written = std::fflush(out) == 0;
    if (std::fclose(out) != 0 || !written || !REPLACEFILE(work, target)) {
        FILEERASE(work);
        PROCESSRESULT("Cannot create output file", 1);
        PROCESSSTATUS(StatusWarning, true);
        return;
    }
    PROCESSRESULT("Added |15" + STRI2S(files) + " |07file(s)", 1);
    PROCESSSTATUS(StatusDone, true);
}

// ===== PackFileBases ================================================================

void PackFileBases() {
    PROCESSNAME("Pack File Bases", true);
    PROCESSSTATUS(StatusWorking, false);
    SETLOGLEVEL("PackFileBases");
    const bool checkFiles = KUTIL.INI->READBOOLEAN("PackFileBases", "check_files", false);
    // Has an effect only together with check_files; with both off, the task just drops deleted
    // entries and rebuilds the descriptions.
    const bool removeMissing = KUTIL.INI->READBOOLEAN("PackFileBases", "remove_missing", false);
    int64_t removed = 0, saved = 0;

    EachFileBase([&](const RECFILEBASE& Base, int64_t N, int64_t Total) {
        BaseStep(Base, N, Total);
        TFileListCopy list;
        const std::string name = ListName(Base);
        // Held with deny-write, because an entry added between this read and the replacement below
        // would be lost.
        if (Base.FileName.empty() || !list.Load(name, true)) return;

        std::vector<RECFILELIST> dir;
        std::string des;
        std::vector<int64_t> dfx;
        // A copy, changed freely below while list.Dir keeps the loaded values.
        for (RECFILELIST r : list.Dir) {
            const std::string file = r.FileName.str();
            if (r.Flags & FDIRDELETED) {
                LOG(2, '+', "    Removing entry " + file);
                ++removed;
                continue;
            }
            if (checkFiles) {
                const std::string path = Base.Path.str() + file;
                if (!FILEEXIST(path)) {
                    if (removeMissing) {
                        LOG(2, '+', "    Removing missing file " + file);
                        ++removed;
                        continue;
                    }
                    // Tested first, so a file already marked offline is not logged again at every
                    // run.
                    if (!(r.Flags & FDIROFFLINE)) {
                        r.Flags |= FDIROFFLINE;
                        LOG(2, '+', "    Setting OFFLINE " + file);
                    }
                } else {
                    const int64_t size = FILEBYTESIZE(path);
                    // The 32-bit field is read as unsigned: a file of 3,000,000,000 bytes is
                    // stored as a negative number but still compares equal.
                    if (size != int64_t(uint32_t(r.Size))) {
                        LOG(2, '+', "    Adjust size " + STRI2S(size) + " " + file);
                        r.Size = int32_t(uint32_t(size));
                    }
                }
            }
            // Must come before DescPtr is changed, since Lines finds the text through the old
            // offset.
            const std::vector<std::string> lines = list.Lines(r);
            // The new offset is the length of des so far. If the first kept record has lines of 5
            // and 3 characters, it takes 6 + 4 = 10 bytes and the second record gets 10. Text
            // belonging to dropped records is left behind this way.
            r.DescPtr = int32_t(des.size());
            // The number of lines actually found, so the count agrees with the new .des even when
            // the old one was cut short.
            r.DescLines = uint8_t(lines.size());
            for (const std::string& l : lines) {
                des += char(uint8_t(l.size()));
                des += l;
            }
            dir.push_back(r);
            // Pushed together with the record, so entry n of the index describes record n of the
            // list.
            dfx.push_back(NameKey(r));
        }
        // All three files are finished in the work folder before the first one is replaced, so a
        // failed write leaves the base as it was.
        const std::string work = KUTIL.TempPath + Base.FileName.str();
        if (!WriteBytes(work + ".dir", dir.data(), dir.size() * sizeof(RECFILELIST)) ||
            !WriteBytes(work + ".des", des.data(), des.size()) ||
            !WriteBytes(work + ".dfx", dfx.data(), dfx.size() * sizeof(int64_t)))
            return;  // the base keeps its lists
        // Counts the .dir and the .des; the name index is left out of the figure.
        saved += (list.DirBytes - int64_t(dir.size() * sizeof(RECFILELIST))) +
                 (int64_t(list.Des.size()) - int64_t(des.size()));
        // Each new file replaces its old one in one rename, the list while
        // still held, so no moment is left without a list.
        REPLACEFILE(work + ".des", name + ".des");
        REPLACEFILE(work + ".dfx", name + ".dfx");
        REPLACEFILE(work + ".dir", name + ".dir");
    });
    PROCESSRESULT("Removed |15" + STRI2S(removed) + " |07records, |15" + STRI2S(saved) +
                      " |07bytes", 1);
    PROCESSSTATUS(StatusDone, true);
}

// ===== FileSort ===================================================================

void FileSort() {
    PROCESSNAME("Sort File Bases", true);
    PROCESSSTATUS(StatusWorking, false);
    SETLOGLEVEL("FileSort");
    int64_t attribute = KUTIL.INI->READINTEGER("FileSort", "attribute", 0);
    // Any value outside 1 to 3 means sorting by file name.
    if (attribute < 1 || attribute > 3) attribute = 0;
    const int64_t direction = KUTIL.INI->READINTEGER("FileSort", "direction", 0);
    // Descending for 1 to 253; 0, negative numbers and anything from 254 up sort ascending.
    const bool descending = direction >= 1 && direction <= 253;
    // Sizes, dates and download counts need the number modes because the keys are text: compared
    // as text, "1000" would come before "900".
    const TSortMode mode = attribute == 0 ? (descending ? SortTextDescending : SortTextAscending)
                                          : (descending ? SortNumberDescending : SortNumberAscending);
    int64_t sorted = 0, bases = 0;

    EachFileBase([&](const RECFILEBASE& Base, int64_t N, int64_t Total) {
        // Counted before any test, so the final message includes bases that were skipped.
        ++bases;
        BaseStep(Base, N, Total);
        const std::string name = ListName(Base);
        if (Base.FileName.empty()) return;
        // Worked out from the file size, so a list too long for TSort is turned away before it is
        // loaded.
        const int64_t records = FILEBYTESIZE(name + ".dir") / int64_t(sizeof(RECFILELIST));
        if (records > TSort::MaxEntries) {
            LOG(1, '!', "    Too many files to sort");
            return;
        }
        TFileListCopy list;
        if (records < 0 || !list.Load(name, true)) return;
        TSort sort(int32_t(list.Dir.size()));
        for (std::size_t i = 0; i < list.Dir.size(); ++i) {
            const RECFILELIST& r = list.Dir[i];
            // Not added to the sort, so deleted entries also vanish from the rewritten list.
            if (r.Flags & FDIRDELETED) continue;
            std::string key;
            switch (attribute) {
            case 1: key = STRI2S(uint32_t(r.Size)); break;
            // The packed DOS date has the year in its highest bits and the seconds in its lowest,
            // so number order is time order.
            case 2: key = STRI2S(uint32_t(r.DateTime)); break;
            case 3: key = STRI2S(r.Downloads); break;
            // Upper case makes the order ignore case; only the first 70 characters count.
            default: key = STRUPPER(STRSTRIPB(r.FileName.str(), ' ')).substr(0, 70); break;
            }
            // RecNum is the 1-based place in list.Dir; the loop after the sort takes 1 off again
            // to fetch the record.
            sort.ADD(key, int32_t(i + 1));
        }
        sort.SORT(mode);
        std::vector<RECFILELIST> dir;
        std::vector<int64_t> dfx;
        for (int32_t i = 0; i < sort.Total(); ++i) {
            dir.push_back(list.Dir[std::size_t(sort.Data(i).RecNum - 1)]);
            dfx.push_back(NameKey(dir.back()));
        }
        // No .des is written: every record keeps its DescPtr, so the descriptions can stay where
        // they are.
        const std::string work = KUTIL.TempPath + Base.FileName.str();
        if (!WriteBytes(work + ".dir", dir.data(), dir.size() * sizeof(RECFILELIST)) ||
            !WriteBytes(work + ".dfx", dfx.data(), dfx.size() * sizeof(int64_t)))
            return;
        // The name index follows the new order, so look-ups by record
        // number find the right files.
        if (!REPLACEFILE(work + ".dir", name + ".dir")) return;
        REPLACEFILE(work + ".dfx", name + ".dfx");
        // Reached only when the new .dir is in place, so bases that failed do not add to the
        // total.
        sorted += int64_t(dir.size());
    });
    PROCESSRESULT("Sorted |15" + STRI2S(sorted) + " |07files in |15" + STRI2S(bases) +
                      " |07bases", 1);
    PROCESSSTATUS(StatusDone, true);
}
