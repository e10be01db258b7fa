/*
 * Exercises a pointer list and a string list, first in memory and then against real files in a
 * temporary folder. The string list keeps a line count, a total size and a lookup key per line,
 * and the editing tests check that these stay in step after each change. The file tests follow a
 * load, edit, save cycle: a load appends lines, and a keep-open load also holds a lock on the file
 * until the save releases it. Child processes and the flock command play the other users of a
 * file, since a lock can only be seen to work from outside the process.
 */
#include "foundation/m_StringList.h"

#include "foundation/m_CRC.h"
#include "foundation/m_FileIO.h"

#include "TestPeers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace {

std::vector<std::string> Lines(const TKDLStringList& l) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < l.Count; ++i) out.push_back(l.STRINGS(i));
    return out;
}

// Appends the lines and returns the same list, so a SORT can be chained onto the call.
TKDLStringList& Fill(TKDLStringList& l, const std::vector<std::string>& lines) {
    for (const auto& s : lines) l.ADD(s);
    return l;
}

using V = std::vector<std::string>;

}  // namespace

// --- TKDLList ------------------------------------------------------------------

TEST(KDLList, InsertDeleteAndBounds) {
    // The list stores the addresses, so the checks below compare pointers and not the numbers
    // behind them.
    int a = 1, b = 2, c = 3;
    TKDLList l;
    l.ADD(&a);
    l.INSERT(0, &b);   // b a
    l.INSERT(2, &c);   // b a c (index = count appends)
    l.INSERT(5, &c);   // out of range
    l.INSERT(-1, &c);
    ASSERT_EQ(l.Count, 3);
    EXPECT_EQ(l.ITEMS(0), &b);
    EXPECT_EQ(l.ITEMS(1), &a);
    EXPECT_EQ(l.ITEMS(2), &c);
    EXPECT_EQ(l.ITEMS(3), nullptr);
    // Deleting outside 0 to Count - 1 changes nothing.
    l.DELETE_(3);
    l.DELETE_(-1);
    EXPECT_EQ(l.Count, 3);
    // Removing index 1 closes the gap: &c moves from index 2 to index 1.
    l.DELETE_(1);
    EXPECT_EQ(l.Count, 2);
    EXPECT_EQ(l.ITEMS(1), &c);
    l.CLEAR();
    EXPECT_EQ(l.Count, 0);
}

// --- TKDLStringList in memory ----------------------------------------------------

TEST(KDLStringList, EditingKeepsCountAndTotalSize) {
    TKDLStringList l;
    l.ADD("one");
    l.ADD("three");
    l.INSERT(1, "two");
    l.INSERT(3, "four");       // count appends
    l.INSERT(9, "nowhere");    // ignored
    l.INSERT(-1, "nowhere");
    EXPECT_EQ(Lines(l), (V{"one", "two", "three", "four"}));
    // TotalSize is the sum of the line lengths without line ends, here 15. The ignored inserts
    // must not add to it.
    EXPECT_EQ(l.TotalSize, 3 + 3 + 5 + 4);

    l.REPLACE(2, "THREE!");
    l.REPLACE(4, "ignored");
    l.DELETE_(0);
    l.DELETE_(7);
    EXPECT_EQ(Lines(l), (V{"two", "THREE!", "four"}));
    // From 15, "three" to "THREE!" adds 1 and deleting "one" takes 3 away, which leaves 13. The
    // calls with index 4 and 7 count for nothing.
    EXPECT_EQ(l.TotalSize, 3 + 6 + 4);
    // An index outside the list reads as an empty string, so a caller can't tell it from a blank
    // line without checking Count.
    EXPECT_EQ(l.STRINGS(3), "");
    EXPECT_EQ(l.STRINGS(-1), "");

    // INSERT takes a short string; ADD and REPLACE keep the whole line.
    const std::string longLine(300, 'x');
    l.INSERT(0, longLine);
    l.ADD(longLine);
    EXPECT_EQ(l.STRINGS(0).size(), 255u);
    EXPECT_EQ(l.STRINGS(l.Count - 1).size(), 300u);

    l.CLEAR();
    EXPECT_EQ(l.Count, 0);
    EXPECT_EQ(l.TotalSize, 0);
}

TEST(KDLStringList, IndexOfComparesCrc64KeysOfTheFirst255Characters) {
    TKDLStringList l;
    Fill(l, {"abc", "ABC", "abc", std::string(255, 'k') + "tail one"});
    EXPECT_EQ(l.INDEXOF("abc"), 0);   // the first of two
    EXPECT_EQ(l.INDEXOF("ABC"), 1);
    EXPECT_EQ(l.INDEXOF("abd"), -1);
    // The two texts differ only after character 255, so they share a key and count as the same
    // line.
    EXPECT_EQ(l.INDEXOF(std::string(255, 'k') + "other tail"), 3);

    l.REPLACE(0, "new");
    EXPECT_EQ(l.INDEXOF("abc"), 2);
    EXPECT_EQ(l.INDEXOF("new"), 0);
    l.DELETE_(0);
    EXPECT_EQ(l.INDEXOF("abc"), 1);

    // ADDUNIQUE returns the index of a line already present and adds nothing. -1 means the line
    // was new and has been appended, the reverse of what -1 says for INDEXOF.
    EXPECT_EQ(l.ADDUNIQUE("ABC"), 0);
    EXPECT_EQ(l.Count, 3);
    EXPECT_EQ(l.ADDUNIQUE("fresh"), -1);
    EXPECT_EQ(l.Count, 4);
    EXPECT_EQ(l.STRINGS(3), "fresh");
    EXPECT_EQ(l.INDEXOF("fresh"), 3);
}

TEST(KDLStringList, SortMatchesSortCommand) {
    // The table mixes bytes above 0x7F, prefixes, an empty line, a leading space, both cases and a
    // duplicate "a". "10" must come before "9", as text and not as numbers.
    const V table = {"b", "a", "C", "", "alpha", "alp", "Alpha", " x", "\x80" "high",
                     "\xFF", "~", "10", "9", "a", "zz", "Z"};
    for (auto [method, options] :
         {std::pair{kdlSortAscending, ""}, std::pair{kdlSortDescending, "-r"}}) {
        TKDLStringList l;
        // Bounds are 0-based and inclusive here, so the whole list is 0 to Count - 1; TQuickSort
        // counts from 1 instead.
        Fill(l, table).SORT(0, l.Count - 1, method);
        EXPECT_EQ(Lines(l), SortedBySortCommand(table, options)) << "method " << int(method);
        // Keys moved with their lines.
        for (int32_t i = 0; i < l.Count; ++i)
            EXPECT_EQ(l.STRINGS(l.INDEXOF(l.STRINGS(i))), l.STRINGS(i));
    }

    TKDLStringList l;
    // Without arguments SORT takes the whole list in ascending byte order, which puts "C" before
    // "a".
    Fill(l, {"b", "a", "C"}).SORT();
    EXPECT_EQ(Lines(l), (V{"C", "a", "b"}));
}

TEST(KDLStringList, SortRangesAndLongLines) {
    TKDLStringList l;
    Fill(l, {"e", "d", "c", "b", "a"});
    l.SORT(1, 3, kdlSortAscending);
    EXPECT_EQ(Lines(l), (V{"e", "b", "c", "d", "a"}));
    // A range of one line is valid and leaves the list as it is.
    l.SORT(0, 0, kdlSortAscending);
    l.SORT(2, 9, kdlSortAscending);  // past the end: nothing
    EXPECT_EQ(Lines(l), (V{"e", "b", "c", "d", "a"}));

    // Lines that agree in their first 255 characters compare equal and must
    // not throw the scans off the range.
    const std::string head(255, 'm');
    TKDLStringList g;
    // Four lines share the 255-character head, and "a" and "z" must end up on either side of them.
    // The order among the four is not fixed, so the last check looks only at the head and not at
    // the digit behind it.
    Fill(g, {head + "2", head + "1", "a", head + "3", head, "z"});
    g.SORT();
    ASSERT_EQ(g.Count, 6);
    EXPECT_EQ(g.STRINGS(0), "a");
    EXPECT_EQ(g.STRINGS(5), "z");
    for (int32_t i = 1; i < 5; ++i) EXPECT_EQ(g.STRINGS(i).substr(0, 255), head);
}

// --- TKDLStringList files ----------------------------------------------------------

TEST(KDLStringListFile, LoadSplitsLinesAndAppends) {
    TempDir dir("slist");
    struct Case { const char* what; std::string bytes; V lines; };
    const Case cases[] = {
        {"empty file", "", {}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"no final line end", "a\nb", {"a", "b"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"lone CR", "a\rb\n", {"a", "b"}},
        {"blank lines kept", "a\n\n  \nb\n", {"a", "", "  ", "b"}},
        {"CP437 bytes", "\xC9\xCD\xBB\n", {"\xC9\xCD\xBB"}},
    };
    // A fresh list for each case matters because a load appends.
    for (const auto& c : cases) {
        WriteBytes(dir.File("f.txt"), c.bytes);
        TKDLStringList l;
        // The three flags are, in order: skip blank lines, expand control characters, keep the
        // file open. The result 0 means success.
        EXPECT_EQ(l.LOADFILE(dir.File("f.txt"), false, false, false), 0) << c.what;
        EXPECT_EQ(Lines(l), c.lines) << c.what;
        EXPECT_FALSE(l.FileHeld());
    }

    // A load appends to what the list holds.
    WriteBytes(dir.File("f.txt"), "x\ny\n");
    TKDLStringList l;
    l.ADD("first");
    ASSERT_EQ(l.LOADFILE(dir.File("f.txt"), false, false, false), 0);
    EXPECT_EQ(Lines(l), (V{"first", "x", "y"}));
    // Loaded lines get lookup keys too, and their indexes go on from the lines already held.
    EXPECT_EQ(l.INDEXOF("y"), 2);
}

TEST(KDLStringListFile, LinesAcrossTheReadBuffer) {
    TempDir dir("slist");
    // A CR LF split over the 16384-byte read boundary and a line far longer
    // than the buffer.
    std::string first(16383, 'a');
    std::string big(40000, 'b');
    // 16383 bytes of 'a' make the CR the last byte of the first 16384-byte read and the LF the
    // first byte of the next. A loader that forgot the CR between reads would give an extra blank
    // line here. The 40000-byte line has to be joined from more than two reads.
    WriteBytes(dir.File("f.txt"), first + "\r\n" + big + "\r\nend");
    TKDLStringList l;
    ASSERT_EQ(l.LOADFILE(dir.File("f.txt"), false, false, false), 0);
    EXPECT_EQ(Lines(l), (V{first, big, "end"}));
    EXPECT_EQ(l.TotalSize, 16383 + 40000 + 3);
}

TEST(KDLStringListFile, SkipBlankAndExpand) {
    TempDir dir("slist");
    // The file holds five lines: a tab between letters, three spaces, nothing, a lone tab, and a
    // line with a form feed and an escape character.
    WriteBytes(dir.File("f.txt"), "a\tb\n   \n\n\t\nx\x0Cy\x1B[0m\n");
    TKDLStringList skip;
    ASSERT_EQ(skip.LOADFILE(dir.File("f.txt"), true, false, false), 0);
    // Only spaces make a line blank; a lone tab stays.
    EXPECT_EQ(Lines(skip), (V{"a\tb", "\t", "x\x0Cy\x1B[0m"}));

    TKDLStringList exp;
    ASSERT_EQ(exp.LOADFILE(dir.File("f.txt"), false, true, false), 0);
    // Each tab becomes eight spaces wherever it stands: the one after "a" gives eight, not the
    // seven that would reach the next tab stop. Form feed turns into "^L" and escape into "^[".
    EXPECT_EQ(Lines(exp), (V{"a        b", "   ", "", "        ", "x^Ly^[[0m"}));
}

TEST(KDLStringListFile, MissingFile) {
    TempDir dir("slist");
    TKDLStringList l;
    l.ADD("kept");
    // A missing file gives 2, the value of ENOENT on Linux, and the list keeps its lines. A plain
    // load must not create the file either, as the check after it shows.
    EXPECT_EQ(l.LOADFILE(dir.File("none.txt"), false, false, false), 2);
    EXPECT_EQ(Lines(l), (V{"kept"}));
    EXPECT_FALSE(FILEEXIST(dir.File("none.txt")));
    EXPECT_NE(l.LOADFILE(dir.File("no/such/folder.txt"), false, false, false), 0);

    // Keep open creates it empty and holds it until the save.
    EXPECT_EQ(l.LOADFILE(dir.File("none.txt"), false, false, true), 0);
    EXPECT_TRUE(FILEEXIST(dir.File("none.txt")));
    EXPECT_TRUE(l.FileHeld());
    EXPECT_EQ(Lines(l), (V{"kept"}));
    // The save writes the whole list, including "kept" from before the load, and then lets go of
    // the held file.
    EXPECT_EQ(l.SAVEFILE(dir.File("none.txt"), false), 0);
    EXPECT_FALSE(l.FileHeld());
    EXPECT_EQ(ReadBytes(dir.File("none.txt")), "kept\n");
}

TEST(KDLStringListFile, SaveUnescapeAndRoundTrip) {
    TempDir dir("slist");
    // The literal is split after \x0C because the "b" of "break" is a hex digit and would be read
    // as part of the escape.
    const std::string original = "page\x0C" "break\n\x1B[1;31mred\x1B[0m\ttab\n^caret ^^ end^\n";
    WriteBytes(dir.File("in.txt"), original);
    TKDLStringList l;
    ASSERT_EQ(l.LOADFILE(dir.File("in.txt"), false, true, false), 0);
    EXPECT_EQ(l.STRINGS(0), "page^Lbreak");

    ASSERT_EQ(l.SAVEFILE(dir.File("plain.txt"), false), 0);
    // Without unescaping, "^L" and "^[" are written as two plain characters each.
    EXPECT_EQ(ReadBytes(dir.File("plain.txt")),
              "page^Lbreak\n^[[1;31mred^[[0m        tab\n^caret ^^ end^\n");

    // Form feeds and escapes come back; tabs stay spaces; other carets stay.
    ASSERT_EQ(l.SAVEFILE(dir.File("back.txt"), true), 0);
    // The round trip is not exact: the tab became eight spaces on load, and nothing marks them as
    // a former tab. "^c", "^^" and the "^" at the line end are not codes, so they are written as
    // they stand.
    EXPECT_EQ(ReadBytes(dir.File("back.txt")),
              "page\x0C" "break\n\x1B[1;31mred\x1B[0m        tab\n^caret ^^ end^\n");

    // An empty list gives a file of zero bytes and not a single blank line; the text saved there
    // before must be gone.
    TKDLStringList empty;
    ASSERT_EQ(empty.SAVEFILE(dir.File("back.txt"), false), 0);
    EXPECT_EQ(ReadBytes(dir.File("back.txt")), "");
}

TEST(KDLStringListFile, SaveKeepsPermissionsLinksAndLeavesNoTemporaries) {
    TempDir dir("slist");
    WriteBytes(dir.File("real.txt"), "old\n");
    ASSERT_EQ(::chmod(dir.File("real.txt").c_str(), 0640), 0);
    // The link target is relative to the link's own folder. Saving through the link has to change
    // the target's text and leave the link a link; replacing the link by name would turn it into a
    // regular file and leave real.txt with "old".
    std::filesystem::create_symlink("real.txt", dir.Path / "link.txt");

    TKDLStringList l;
    l.ADD("new");
    ASSERT_EQ(l.SAVEFILE(dir.File("link.txt"), false), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path / "link.txt"));
    EXPECT_EQ(ReadBytes(dir.File("real.txt")), "new\n");
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("real.txt").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permission bits, so 0640 must come through
    // unchanged.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    EXPECT_NE(l.SAVEFILE(dir.File("no/such/folder.txt"), false), 0);

    // Counting the folder's entries shows that neither the good save nor the failed one left a
    // working file behind.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path)) ++entries;
    EXPECT_EQ(entries, 2);  // real.txt and link.txt only
}

// A save that cannot be written whole reports the failure and leaves the
// old file as it was (the child runs with a file size limit).
TEST(KDLStringListFile, FailedWriteKeepsTheOldFile) {
    TempDir dir("slist");
    WriteBytes(dir.File("f.txt"), "precious\n");
    // The size limit applies to a whole process and a lowered hard limit can't normally be raised
    // again, so the save runs in a child and the test process stays unlimited.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // By default SIGXFSZ ends the process. With it ignored, a write past the limit fails with
        // an error instead, which SAVEFILE can report.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        TKDLStringList l;
        // 1000 lines of 60 characters and a line end make 61000 bytes, far beyond the 4096
        // allowed.
        for (int i = 0; i < 1000; ++i) l.ADD(std::string(60, 'z'));
        // The exit status carries the result to the parent: 0 if the save claimed success, 1 if it
        // reported a failure. _exit skips the exit handlers the child inherited from the test
        // runner.
        int32_t rc = l.SAVEFILE(dir.File("f.txt"), false);
        ::_exit(rc == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child ended by a signal has no exit status, so this must hold before the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the failed save was reported as success";
    EXPECT_EQ(ReadBytes(dir.File("f.txt")), "precious\n");
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path)) ++entries;
    EXPECT_EQ(entries, 1);
}

// --- Sharing with other processes ------------------------------------------------

namespace {

// Runs flock(1) holding an exclusive lock on Path for Seconds, and returns
// once the lock is taken.
void HoldWithFlock(const TempDir& dir, const std::string& Path, double Seconds) {
    // The command that flock runs touches this file, so it appears only after the lock is taken. A
    // leftover from an earlier call would end the wait too soon, hence the removal.
    const std::string ready = dir.File("ready");
    std::filesystem::remove(ready);
    // The trailing "&" puts the command in the background, so system returns at once while the
    // lock is still held. The path stands in single quotes and must not contain one.
    std::string cmd = "flock '" + Path + "' sh -c 'touch \"" + ready + "\"; sleep " +
                      std::to_string(Seconds) + "' &";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Waits at most 500 times 10 ms, about five seconds. A failed ASSERT here leaves only this
    // helper; the calling test goes on.
    for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(ready));
}

// flock(1) -n on the file: 0 when the lock was free.
int TryFlock(const std::string& Path) {
    // With -n flock gives up at once instead of waiting, so a held lock shows as a non-zero exit
    // status. A lock that it does get ends with the command.
    std::string cmd = "flock -n '" + Path + "' true";
    return WEXITSTATUS(std::system(cmd.c_str()));
}

}  // namespace

TEST(KDLStringListFile, LoadWaitsForAnotherProcessLock) {
    TempDir dir("slist");
    WriteBytes(dir.File("f.txt"), "line\n");
    HoldWithFlock(dir, dir.File("f.txt"), 1.0);
    // The clock starts only after the lock has been seen, when part of the second may be gone.
    // Asking for more than 0.5 s of the 1.0 s leaves room for that.
    auto start = std::chrono::steady_clock::now();
    TKDLStringList l;
    EXPECT_EQ(l.LOADFILE(dir.File("f.txt"), false, false, false), 0);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(waited, 0.5);
    EXPECT_EQ(Lines(l), (V{"line"}));
}

TEST(KDLStringListFile, KeepOpenHoldsTheLockUntilTheSave) {
    TempDir dir("slist");
    WriteBytes(dir.File("f.txt"), "a\n");
    TKDLStringList l;
    ASSERT_EQ(l.LOADFILE(dir.File("f.txt"), false, false, true), 0);
    // The list still holds the lock here, so another process must be refused; after the save the
    // same probe has to succeed.
    EXPECT_NE(TryFlock(dir.File("f.txt")), 0);
    l.ADD("b");
    ASSERT_EQ(l.SAVEFILE(dir.File("f.txt"), false), 0);
    EXPECT_EQ(TryFlock(dir.File("f.txt")), 0);
    EXPECT_EQ(ReadBytes(dir.File("f.txt")), "a\nb\n");

    // Without keep open nothing stays locked.
    TKDLStringList m;
    ASSERT_EQ(m.LOADFILE(dir.File("f.txt"), false, false, false), 0);
    EXPECT_EQ(TryFlock(dir.File("f.txt")), 0);
}

// Writers in several processes each add a line under a keep-open load,
// all starting at once and pausing between load and save; the lock makes
// every load-add-save whole, so no line is lost. The file is missing at
// the start: the first loads race to create it, and none may empty it.
TEST(KDLStringListFile, ConcurrentLoadAddSaveLosesNothing) {
    TempDir dir("slist");
    constexpr int kProcs = 4, kRounds = 6;
    // The pipe is a starting gate. Nothing is written to it: the children block in read until the
    // last write end is closed, and that end of file lets them all go together. Each child must
    // close its own copy of the write end, or it would wait for itself for ever.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> kids;
    for (int p = 0; p < kProcs; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(go[1]);
            char c;
            // At end of file read returns 0, which ends the loop. Only a read interrupted by a
            // signal is tried again.
            while (::read(go[0], &c, 1) < 0 && errno == EINTR) {}
            // Counts failed rounds and becomes the exit status. A round adds at most one, so it
            // stays within 6 and fits the 8 bits a status has.
            int bad = 0;
            for (int r = 0; r < kRounds; ++r) {
                // Each round needs a new list, because a load appends and the lines of the round
                // before would be saved twice.
                TKDLStringList l;
                if (l.LOADFILE(dir.File("f.txt"), false, false, true) != 0) { ++bad; continue; }
                // The pause widens the gap between load and save, so without the lock another
                // process would very likely load the same old text and overwrite this line.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                l.ADD("p" + std::to_string(p) + "r" + std::to_string(r));
                if (l.SAVEFILE(dir.File("f.txt"), false) != 0) ++bad;
            }
            ::_exit(bad);
        }
        kids.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);  // all children start now
    // Every child must have finished before the file is read for the final count.
    for (pid_t k : kids) {
        int status = 0;
        ASSERT_EQ(::waitpid(k, &status, 0), k);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TKDLStringList all;
    ASSERT_EQ(all.LOADFILE(dir.File("f.txt"), false, false, false), 0);
    // 4 processes times 6 rounds give 24 lines. The count rules out extra lines, and the searches
    // below, from "p0r0" to "p3r5", show that each expected one is there.
    EXPECT_EQ(all.Count, kProcs * kRounds);
    for (int p = 0; p < kProcs; ++p)
        for (int r = 0; r < kRounds; ++r)
            EXPECT_GE(all.INDEXOF("p" + std::to_string(p) + "r" + std::to_string(r)), 0);
}
