/*
 * Runs the file layer on real files and checks the bytes that end up on disk: record files, the
 * buffered stream, whole-file copy and move, folders, name rules, holds and planned faults. The
 * fixture tests put a file in a scratch folder with plain streams, call the layer, and read the
 * result back with plain streams, so the layer is not judged by its own reading. IOCODE is shared
 * by the calls and has to be read straight after the one it belongs to. Umask, current folder,
 * signal handling and the armed fault belong to the whole process, so tests that change them put
 * them back.
 */
#include "foundation/m_FileIO.h"
#include "tests/support/temp_dir.h"
#include "foundation/m_StringList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. LockHolder hands the environment to flock, which
// needs PATH to find sh.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed afterwards.
class FileIOTest : public ::testing::Test {
protected:
    // Has to stand before Dir: members are initialised in the order of their declaration, and Dir
    // is built from Scratch.
    TempDir Scratch{"kelvox_fileio"};
    std::string Dir = Scratch.Slash();

    // Plain joining, so Dir must end in a slash. An empty name gives the folder itself, which the
    // no-replace move test uses to list it.
    std::string Path(const std::string& name) const { return Dir + name; }
};

// A file that cannot be opened gives an empty string, the same as an empty file. Where the
// difference matters, the tests ask FILEEXIST as well.
std::string ReadAll(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The stream closes on return, so the bytes have left its buffer before the layer opens the file.
// Old content is dropped first, which lets table tests reuse one name.
void WriteAll(const std::string& name, const std::string& data)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << data;
}

// Records of 8 bytes: "rec" and a five-digit number.
std::string Rec(int n)
{
    char buf[16];
    // Rec(7) gives "rec00007". The result is 8 bytes for numbers from 0 to 99999; a sixth digit
    // would be cut off below.
    std::snprintf(buf, sizeof buf, "rec%05d", n);
    return std::string(buf, 8);
}

std::string Records(std::initializer_list<int> ns)
{
    std::string s;
    for (int n : ns) s += Rec(n);
    return s;
}

// Both ends are included: RecordRange(0, 9) gives ten records, 80 bytes.
std::string RecordRange(int from, int to)
{
    std::string s;
    for (int n = from; n <= to; ++n) s += Rec(n);
    return s;
}

// A second process that holds a flock(1) lock on a file for some seconds.
// It runs in its own process group so the whole of it can be stopped.
class LockHolder {
public:
    // Returns once the child has reported through the pipe that it has the lock, so a test can
    // start its clock or its open at once. With -o, flock closes the lock's descriptor in the
    // command it starts; the lock then belongs to the flock process alone and ends with it.
    LockHolder(const std::string& file, bool exclusive, int seconds)
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        // The echo runs only after flock has the lock, and exec puts sleep in the place of the
        // shell.
        std::string cmd = "echo locked; exec sleep " + std::to_string(seconds);
        std::vector<std::string> args = {"flock", exclusive ? "-x" : "-s", "-o", file,
                                         "sh", "-c", cmd};
        // These pointers lead into the strings of args, so args must stay unchanged until the
        // spawn is done. The null pointer at the end marks the end of the arguments.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The child's standard output becomes the write end of the pipe, which is where the echo
        // goes.
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // Group 0 makes the child the leader of a new group whose number is its own process id.
        // That is why a kill of -Pid reaches flock and the sleep under it, but not the test
        // program.
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        EXPECT_EQ(posix_spawnp(&Pid, "flock", &fa, &attr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        ::close(fds[1]);
        // The holder says so once it has the lock.
        char buf[16] = {};
        // The parent has closed its own write end by now, so if the child dies before it gets the
        // lock, the read ends with 0 instead of hanging. One byte of buf stays free for the
        // closing zero.
        EXPECT_GT(::read(fds[0], buf, sizeof buf - 1), 0);
        EXPECT_EQ(std::string(buf).substr(0, 6), "locked");
        ::close(fds[0]);
    }
    ~LockHolder() { Stop(); }
    // Can be called again, and runs from the destructor too: once the child is reaped, Pid is -1,
    // so no signal goes to a process number that the system may have given to someone else.
    void Stop()
    {
        if (Pid > 0) {
            ::kill(-Pid, SIGKILL);
            int status;
            ::waitpid(Pid, &status, 0);
            Pid = -1;
        }
    }
    // Wait for the holder to end on its own.
    void Wait()
    {
        // Waits for flock first and signals the group afterwards, so the lock runs its full time
        // and whatever is left of the group is then stopped.
        if (Pid > 0) {
            int status;
            ::waitpid(Pid, &status, 0);
            ::kill(-Pid, SIGKILL);
            Pid = -1;
        }
    }

private:
    pid_t Pid = -1;
};

// Uses the steady clock, so a change of the system time during a lock test does not bend the
// measured wait.
double SecondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

// ---------------------------------------------------------------------------
// Retrying wrappers and sharing modes

TEST_F(FileIOTest, WrappersReadAndWriteRecords)
{
    TBinFile f(Path("data.dat"));
    ASSERT_TRUE(IOREWRITE(f, 8, fmRWDenyNone));
    int32_t n = 0;
    std::string three = Records({1, 2, 3});
    ASSERT_TRUE(IOBLOCKWRITE(f, three.data(), 3, n));
    EXPECT_EQ(n, 3);
    // IOSEEK counts records from 0, so 1 is byte 8, the second record. The read moves on to byte
    // 16, the write replaces the third record there, and the last read starts at byte 24, the end
    // of the file.
    ASSERT_TRUE(IOSEEK(f, 1));
    char rec[8];
    ASSERT_TRUE(IOREAD(f, rec));
    EXPECT_EQ(std::string(rec, 8), Rec(2));
    ASSERT_TRUE(IOWRITE(f, Rec(9).data()));   // overwrites record 2
    EXPECT_FALSE(IOREAD(f, rec));             // past the end
    EXPECT_EQ(IOCODE, IO_READPASTEND);
    EXPECT_EQ(f.Close(), 0);
    EXPECT_EQ(ReadAll(Path("data.dat")), Records({1, 2, 9}));

    // A short block read is no failure; the count says how much came.
    ASSERT_TRUE(IORESET(f, 8, fmRWDenyNone));
    char buf[64];
    ASSERT_TRUE(IOBLOCKREAD(f, buf, 8, n));
    EXPECT_EQ(n, 3);
}

TEST_F(FileIOTest, ShortRecordLeavesItsBytesInFront)
{
    // An older, shorter file: the read fails but hands over what it has.
    WriteAll(Path("short.dat"), "OLDVER");
    TBinFile f(Path("short.dat"));
    // The record size is 16 and the file holds 6 bytes, so no whole record can come. A caller that
    // clears its record first, as here, finds the old fields filled and the rest zero.
    ASSERT_TRUE(IORESET(f, 16, fmRWDenyNone));
    char rec[16] = {};
    EXPECT_FALSE(IOREAD(f, rec));
    EXPECT_EQ(IOCODE, IO_READPASTEND);
    EXPECT_EQ(std::string(rec, 6), "OLDVER");
}

TEST_F(FileIOTest, OpenCodesForMissingFilesAndFolders)
{
    struct Case { std::string name; int32_t code; };
    WriteAll(Path("plain"), "x");
    std::vector<Case> cases = {
        {Path("missing.dat"), IO_FILENOTFOUND},
        {Path("nofolder/x.dat"), IO_FILENOTFOUND},   // ENOENT as on DOS
        {Path("plain/x.dat"), IO_PATHNOTFOUND},      // a file used as a folder
        {"", IO_FILENOTFOUND},
    };
    for (const Case& c : cases) {
        TBinFile f(c.name);
        EXPECT_FALSE(IORESET(f, 1, fmRWDenyNone)) << c.name;
        EXPECT_EQ(IOCODE, c.code) << c.name;
        EXPECT_FALSE(f.IsOpen());
    }
    // The file of this name exists but was never opened, so the code checked below is about the
    // missing open and not about a missing file.
    TBinFile notOpen(Path("plain"));
    char b;
    EXPECT_FALSE(IOREAD(notOpen, &b));
    EXPECT_EQ(IOCODE, IO_NOTOPEN);
    EXPECT_FALSE(IOSEEK(notOpen, 0));
    EXPECT_EQ(IOCODE, IO_NOTOPEN);
}

TEST_F(FileIOTest, RewriteCreatesWithRequestedPermissions)
{
    // With umask 0 the new files get exactly the bits the layer asks for; a umask of 022, for
    // example, would turn 0660 into 0640 and hide the difference.
    mode_t old = ::umask(0);
    TBinFile shared(Path("shared.dat"));
    ASSERT_TRUE(IOREWRITE(shared, 1, fmRWDenyNone));
    TBinFile secret(Path("secret.dat"), FilePermPrivate);
    ASSERT_TRUE(IOREWRITE(secret, 1, fmRWExclusive));
    ::umask(old);
    struct stat st;
    ASSERT_EQ(::stat(Path("shared.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    ASSERT_EQ(::stat(Path("secret.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FileIOTest, WrapperLeavesProcessModeAsItWas)
{
    WriteAll(Path("m.dat"), "abc");
    FileMode = fmRWDenyNone;
    TBinFile f(Path("m.dat"));
    // The open asks for another mode than FileMode holds. With two equal modes the check below
    // could not tell whether the process-wide value had been left changed.
    ASSERT_TRUE(IORESET(f, 1, fmRWExclusive));
    EXPECT_EQ(FileMode, fmRWDenyNone);
}

TEST_F(FileIOTest, SharedModesAdmitEachOther)
{
    // Deny-nothing opens share: a reader holding a shared lock does not
    // keep a second shared opener out, and no retry wait happens.
    std::string name = Path("shared.dat");
    WriteAll(name, "abcd");
    // The lock lasts far longer than the test, so an open that succeeds within half a second must
    // have shared it and cannot have waited it out.
    LockHolder holder(name, false, 30);
    auto t0 = std::chrono::steady_clock::now();
    TBinFile f(name);
    EXPECT_TRUE(IORESET(f, 1, fmRWDenyNone));
    TBinFile ro(name);
    EXPECT_TRUE(IORESET(ro, 1, fmReadOnly));
    EXPECT_LT(SecondsSince(t0), 0.5);
}

TEST_F(FileIOTest, LockHeldOneSecondIsOpenedOnALaterTry)
{
    std::string name = Path("busy.dat");
    WriteAll(name, "abcd");
    LockHolder holder(name, true, 1);
    auto t0 = std::chrono::steady_clock::now();
    TBinFile f(name);
    EXPECT_TRUE(IORESET(f, 1, fmRWDenyNone));
    double took = SecondsSince(t0);
    // The lock goes after about one second. More than 0.5 shows that the open really waited; less
    // than 2.9 shows that it got in before the 3 seconds of a full run of tries were used up.
    EXPECT_GT(took, 0.5);
    EXPECT_LT(took, 2.9);
    holder.Wait();
}

TEST_F(FileIOTest, LockHeldLongerFailsWithAccessDeniedAfterThirtyTries)
{
    std::string name = Path("held.dat");
    WriteAll(name, "keep me");
    // Outlasts all tries, which take about 3 seconds. The test does not wait the 20 seconds: the
    // destructor stops the holder.
    LockHolder holder(name, true, 20);
    auto t0 = std::chrono::steady_clock::now();
    TBinFile f(name);
    EXPECT_FALSE(IORESET(f, 1, fmRWDenyNone));
    double took = SecondsSince(t0);
    EXPECT_EQ(IOCODE, IO_ACCESSDENIED);
    EXPECT_GT(took, 2.9);   // 30 pauses of 100 ms
    EXPECT_LT(took, 4.5);
    EXPECT_FALSE(f.IsOpen());
}

TEST_F(FileIOTest, RefusedCreateAndOpenStreamLeaveTheHeldFileWhole)
{
    // Creating truncates only once the lock is held, and open mode 2 does
    // not create a file anew that is there but cannot be opened.
    std::string name = Path("held.dat");
    WriteAll(name, "keep me");
    LockHolder holder(name, false, 20);   // a reader: exclusive opens wait
    TBinFile f(name);
    EXPECT_FALSE(IOREWRITE(f, 1, fmRWExclusive));
    EXPECT_EQ(IOCODE, IO_ACCESSDENIED);
    TFileBuffer fb(64);
    EXPECT_FALSE(fb.OPENSTREAM(name, 1, 2, fmRWExclusive, 0));
    EXPECT_FALSE(fb.Created());
    // The holder still has its lock here. Locks of flock bind only those who ask for one, so the
    // plain stream can read the file all the same.
    EXPECT_EQ(ReadAll(name), "keep me");
}

TEST_F(FileIOTest, ClosingReleasesTheLock)
{
    std::string name = Path("x.dat");
    TBinFile a(name);
    ASSERT_TRUE(IOREWRITE(a, 1, fmRWExclusive));
    a.Close();
    // flock(1) -n fails at once when the lock is still taken.
    std::string cmd = "flock -n -x " + name + " true";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(IORESET(a, 1, fmRWExclusive));
    // The same command must fail once the file is open again. Without this half, a command that
    // succeeds whatever the lock would pass the check above.
    EXPECT_NE(std::system(cmd.c_str()), 0);
}

// Processes that meet on one file take turns: each exclusive open waits
// for the one before it, none is refused, and no count is lost between
// a read and the write after it.
TEST_F(FileIOTest, ExclusiveOpensOfManyProcessesTakeTurns)
{
    // Wrapper counts through a record file opened with IORESET, Hold through TFileHold and its
    // bare descriptor. Both keep the lock from the read to the write.
    enum class Way { Wrapper, Hold };
    const int procs = 8, rounds = 150;
    for (Way way : {Way::Wrapper, Way::Hold}) {
        const std::string name = Path(way == Way::Wrapper ? "count.dat" : "count.hold");
        // Four zero bytes are the 32-bit counter at 0, so the first read of a child already finds
        // a whole record.
        WriteAll(name, std::string(4, '\0'));
        std::vector<pid_t> kids;
        for (int p = 0; p < procs; ++p) {
            pid_t pid = ::fork();
            if (pid == 0) {
                for (int i = 0; i < rounds; ++i) {
                    uint32_t n = 0;
                    if (way == Way::Wrapper) {
                        TBinFile f(name);
                        // The exit code names the step that failed: 1 for open or read, 2 for seek
                        // or write, 3 and 4 for the same two halves of the hold.
                        if (!IORESET(f, 4, fmRWExclusive) || !IOREAD(f, &n)) ::_exit(1);
                        ++n;
                        // The read has moved the position past the counter, so without the seek
                        // the new value would land at byte 4 and the file would grow.
                        if (!IOSEEK(f, 0) || !IOWRITE(f, &n)) ::_exit(2);
                    } else {
                        const TFileHold hold(name, O_RDWR);
                        // pread and pwrite name their offset themselves, so no seek is needed
                        // between them.
                        if (!hold.Held() || ::pread(hold.Fd, &n, 4, 0) != 4) ::_exit(3);
                        ++n;
                        if (::pwrite(hold.Fd, &n, 4, 0) != 4) ::_exit(4);
                    }
                }
                ::_exit(0);
            }
            kids.push_back(pid);
        }
        for (pid_t pid : kids) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            // The number shown is the raw status, with the exit code in its second byte: code 3
            // appears as 768.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        const std::string bytes = ReadAll(name);
        ASSERT_EQ(bytes.size(), 4u);
        uint32_t total = 0;
        std::memcpy(&total, bytes.data(), 4);
        // 8 processes of 150 rounds give 1200. Had two of them read the same value, both would
        // write the same sum and the total would fall short.
        EXPECT_EQ(total, static_cast<uint32_t>(procs * rounds)) << (way == Way::Wrapper ? "wrapper" : "hold");
    }
}

// ---------------------------------------------------------------------------
// Typed-file record shifting

TEST_F(FileIOTest, TypedAddAndKillRecord)
{
    std::string name = Path("t.dat");
    // ADDRECORD and KILLRECORD count positions from 1, unlike IOSEEK. writeNew is set where
    // ADDRECORD opens a gap that the caller has to fill; for a position out of range nothing
    // moves, and a write would damage a record.
    struct Case { const char* what; bool writeNew; int pos; std::string after; };
    std::vector<Case> cases = {
        {"add at 1", true, 1, Records({0, 1, 2, 3})},
        {"add at 2", true, 2, Records({1, 0, 2, 3})},
        {"add at count+1", true, 4, Records({1, 2, 3, 0})},
        {"add at 0", false, 0, Records({1, 2, 3})},
        {"add at count+2", false, 5, Records({1, 2, 3})},
        {"kill 1", false, 1, Records({2, 3})},
        {"kill 3", false, 3, Records({1, 2})},
        {"kill 0", false, 0, Records({1, 2, 3})},
        {"kill count+1", false, 4, Records({1, 2, 3})},
    };
    for (const Case& c : cases) {
        WriteAll(name, Records({1, 2, 3}));
        TBinFile f(name);
        ASSERT_TRUE(IORESET(f, 8, fmRWExclusive));
        // Looks for "add" at position 0 only, so this asks whether the text starts with it. The
        // text chooses the operation: a new case for ADDRECORD must begin with that word.
        bool isAdd = std::string(c.what).rfind("add", 0) == 0;
        if (isAdd) {
            ADDRECORD(f, c.pos, 8);
            if (c.writeNew) {
                // No seek comes before this write, because ADDRECORD leaves the position at the
                // gap: "add at 2" turns 1, 2, 3 into 1, 0, 2, 3.
                ASSERT_TRUE(IOWRITE(f, Rec(0).data())) << c.what;
            }
        } else {
            KILLRECORD(f, c.pos, 8);
        }
        f.Close();
        EXPECT_EQ(ReadAll(name), c.after) << c.what;
    }
}

TEST_F(FileIOTest, KillRecordOfTheOnlyRecordLeavesAnEmptyFile)
{
    std::string name = Path("one.dat");
    WriteAll(name, Rec(7));
    TBinFile f(name);
    ASSERT_TRUE(IORESET(f, 8, fmRWExclusive));
    KILLRECORD(f, 1, 8);
    // There is nothing to move up here, so the file just has to get shorter. The size is checked
    // while it is open and again on disk.
    EXPECT_EQ(f.FileSize(), 0);
    f.Close();
    EXPECT_EQ(fs::file_size(name), 0u);
}

// ---------------------------------------------------------------------------
// TFileBuffer

TEST_F(FileIOTest, OpenModes)
{
    std::string name = Path("modes.dat");
    std::unique_ptr<TFileBuffer> fb;

    // After the name come buffer size, record size, open mode, sharing mode and start offset. Mode
    // 1 opens an existing file, 2 also creates a missing one, 3 starts at the end, 4 empties the
    // file; other numbers are refused.
    EXPECT_FALSE(FBOPEN(fb, name, 64, 8, 1, fmRWDenyNone, 0));   // missing
    EXPECT_EQ(fb, nullptr);
    EXPECT_EQ(IOCODE, IO_FILENOTFOUND);

    ASSERT_TRUE(FBOPEN(fb, name, 64, 8, 2, fmRWDenyNone, 0));    // created
    EXPECT_TRUE(fb->Created());
    fb->WRITERECORD(Rec(1).data());
    fb->WRITERECORD(Rec(2).data());
    EXPECT_TRUE(fb->CLOSESTREAM());

    ASSERT_TRUE(FBOPEN(fb, name, 64, 8, 2, fmRWDenyNone, 0));    // exists
    EXPECT_FALSE(fb->Created());
    EXPECT_EQ(fb->FILESIZERECORD(), 2);
    fb.reset();

    ASSERT_TRUE(FBOPEN(fb, name, 64, 8, 3, fmRWDenyNone, 0));    // append
    // FILEPOSRECORD counts from 0, so 2 is the place just behind the two records already there.
    EXPECT_EQ(fb->FILEPOSRECORD(), 2);
    EXPECT_TRUE(fb->EOF_());
    fb->WRITERECORD(Rec(3).data());
    fb.reset();                                                   // destructor writes back
    EXPECT_EQ(ReadAll(name), Records({1, 2, 3}));

    // The offset counts bytes, not records: 8 skips one record, and the first read gives the
    // second.
    ASSERT_TRUE(FBOPEN(fb, name, 64, 8, 1, fmRWDenyNone, 8));    // start offset
    char rec[8];
    ASSERT_TRUE(fb->READRECORD(rec));
    EXPECT_EQ(std::string(rec, 8), Rec(2));
    fb.reset();

    ASSERT_TRUE(FBOPEN(fb, name, 64, 8, 4, fmRWDenyNone, 0));    // truncate
    // Created also answers true for a file that was there and has been emptied, so it tells the
    // caller that the file starts without content.
    EXPECT_TRUE(fb->Created());
    EXPECT_EQ(fb->FILESIZERAW(), 0);
    fb.reset();

    EXPECT_FALSE(FBOPEN(fb, name, 64, 8, 5, fmRWDenyNone, 0));
    EXPECT_FALSE(FBOPEN(fb, name, 64, 8, 0, fmRWDenyNone, 0));
    EXPECT_EQ(fb, nullptr);
}

TEST_F(FileIOTest, RecordPositionsAndEnd)
{
    std::string name = Path("pos.dat");
    WriteAll(name, RecordRange(0, 9));
    std::unique_ptr<TFileBuffer> fb;
    ASSERT_TRUE(FBOPEN(fb, name, 24, 8, 1, fmRWDenyNone, 0));   // 3 records per buffer
    char rec[8];
    ASSERT_TRUE(fb->READRECORD(rec));
    EXPECT_EQ(fb->FILEPOSRECORD(), 1);
    // Record 0 has been read above, so the count starts at 1 and reaches 10 when the end is met.
    // The buffer is refilled after records 2, 5 and 8.
    int n = 1;
    while (!fb->EOF_()) {
        ASSERT_TRUE(fb->READRECORD(rec));
        EXPECT_EQ(std::string(rec, 8), Rec(n++));
    }
    EXPECT_EQ(n, 10);
    EXPECT_FALSE(fb->READRECORD(rec));
    // The failed read has not moved the position: 10 records of 8 bytes end at 80. The seek after
    // it shows that the stream is still usable.
    EXPECT_EQ(fb->FILEPOSRAW(), 80);
    EXPECT_EQ(fb->FILESIZERECORD(), 10);

    ASSERT_TRUE(fb->SEEKRECORD(4));
    ASSERT_TRUE(fb->READRECORD(rec));
    EXPECT_EQ(std::string(rec, 8), Rec(4));
}

TEST_F(FileIOTest, ReadCharWalksTheWholeFile)
{
    std::string name = Path("text.txt");
    std::string text;
    for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
    WriteAll(name, text);
    std::unique_ptr<TFileBuffer> fb;
    // 300 characters through a buffer of 64 take five fills, the last of 44. The text repeats
    // every 26 characters, which does not divide 64, so a fill skipped or used twice would show.
    ASSERT_TRUE(FBOPEN(fb, name, 64, 1, 1, fmRWDenyNone, 0));
    std::string got;
    while (!fb->EOF_()) got += fb->READCHAR();
    EXPECT_EQ(got, text);
}

TEST_F(FileIOTest, ReadBlockNeverReturnsMoreThanTheBuffer)
{
    std::string name = Path("big.dat");
    WriteAll(name, std::string(1000, 'x'));
    std::unique_ptr<TFileBuffer> fb;
    ASSERT_TRUE(FBOPEN(fb, name, 100, 1, 1, fmRWDenyNone, 0));
    std::vector<char> buf(1000);
    // A caller that wants more than the buffer holds must call again: 500 were asked for, 100
    // come, and the position moves by 100.
    EXPECT_EQ(fb->READBLOCK(buf.data(), 500), 100);
    EXPECT_EQ(fb->FILEPOSRAW(), 100);
    ASSERT_TRUE(fb->SEEKRAW(950));
    // Starts at a value no read can give, so the check shows that the call set it. From 950 to the
    // end of 1000 bytes there are 50.
    int32_t count = -1;
    fb->READBLOCK(buf.data(), 500, count);
    EXPECT_EQ(count, 50);
    EXPECT_EQ(fb->READBLOCK(buf.data(), 10), 0);
    EXPECT_TRUE(fb->EOF_());
}

TEST_F(FileIOTest, InsertAndRemoveRecords)
{
    // Buffers of 16 and 24 bytes make the shifting cross buffer borders; a
    // 4096-byte buffer holds the whole file.
    struct Case { const char* what; bool insert; int at; std::string after; };
    // ADDRECORD counts from 1 and takes 1 to 7 for six records, 7 being the append; REMOVERECORD
    // counts from 0 and takes 0 to 5. Whatever lies outside must leave the file as it was.
    std::vector<Case> cases = {
        {"insert at 1", true, 1, Records({0, 1, 2, 3, 4, 5, 6})},
        {"insert at 4", true, 4, Records({1, 2, 3, 0, 4, 5, 6})},
        {"insert at count+1 appends", true, 7, Records({1, 2, 3, 4, 5, 6, 0})},
        {"insert at 0 does nothing", true, 0, Records({1, 2, 3, 4, 5, 6})},
        {"insert at count+2 does nothing", true, 8, Records({1, 2, 3, 4, 5, 6})},
        {"remove index 0", false, 0, Records({2, 3, 4, 5, 6})},
        {"remove index 3", false, 3, Records({1, 2, 3, 5, 6})},
        {"remove the last", false, 5, Records({1, 2, 3, 4, 5})},
        {"remove index count does nothing", false, 6, Records({1, 2, 3, 4, 5, 6})},
        {"remove index -1 does nothing", false, -1, Records({1, 2, 3, 4, 5, 6})},
    };
    std::string name = Path("list.dat");
    for (int bufSize : {16, 24, 4096}) {
        for (const Case& c : cases) {
            WriteAll(name, Records({1, 2, 3, 4, 5, 6}));
            std::unique_ptr<TFileBuffer> fb;
            ASSERT_TRUE(FBOPEN(fb, name, bufSize, 8, 1, fmRWExclusive, 0));
            if (c.insert) {
                fb->ADDRECORD(c.at, Rec(0).data());
            } else {
                fb->REMOVERECORD(c.at);
            }
            // Changed bytes may still sit in the buffer, so the stream is closed before the file
            // is read from outside.
            EXPECT_TRUE(fb->CLOSESTREAM());
            EXPECT_EQ(ReadAll(name), c.after) << c.what << ", buffer " << bufSize;
        }
    }
}

TEST_F(FileIOTest, RemoveTheOnlyRecordAndInsertIntoAnEmptyFile)
{
    std::string name = Path("one.dat");
    WriteAll(name, Rec(1));
    std::unique_ptr<TFileBuffer> fb;
    ASSERT_TRUE(FBOPEN(fb, name, 64, 8, 1, fmRWDenyNone, 0));
    fb->REMOVERECORD(0);
    EXPECT_EQ(fb->FILESIZERECORD(), 0);
    EXPECT_TRUE(fb->EOF_());
    // With no records left, position 1 is count+1, the one place where an insert is allowed.
    fb->ADDRECORD(1, Rec(5).data());
    EXPECT_EQ(fb->FILESIZERECORD(), 1);
    fb.reset();
    EXPECT_EQ(ReadAll(name), Rec(5));
}

TEST_F(FileIOTest, ReadingBackwards)
{
    std::string name = Path("back.dat");
    WriteAll(name, RecordRange(0, 49));
    // 8 holds a single record, and 20 is no multiple of 8, so records lie across the border of the
    // buffer; 4096 holds all 400 bytes.
    for (int bufSize : {8, 20, 64, 4096}) {
        std::unique_ptr<TFileBuffer> fb;
        ASSERT_TRUE(FBOPEN(fb, name, bufSize, 8, 1, fmRWDenyNone, 0));
        for (int n = 49; n >= 0; --n) {
            // The argument is the record's number counted from the start of the file, not a
            // distance to go back.
            fb->SEEKRECORDBACK(n);
            EXPECT_EQ(fb->FILEPOSRECORD(), n);
            char rec[8];
            ASSERT_TRUE(fb->READRECORD(rec)) << n << ", buffer " << bufSize;
            EXPECT_EQ(std::string(rec, 8), Rec(n));
        }
    }
}

TEST_F(FileIOTest, ReadingBackwardsARangeLargerThanTheBuffer)
{
    // Like finding a ZIP central directory: the range must start the buffer.
    std::string name = Path("tail.bin");
    std::string data;
    // The bytes repeat every 251, which is no multiple of the 64-byte buffer, so a read that is
    // off by one buffer gives other bytes.
    for (int i = 0; i < 1000; ++i) data += static_cast<char>(i % 251);
    WriteAll(name, data);
    std::unique_ptr<TFileBuffer> fb;
    ASSERT_TRUE(FBOPEN(fb, name, 64, 1, 1, fmRWDenyNone, 0));
    struct Case { int64_t off; int32_t size; };
    for (Case c : std::vector<Case>{{900, 40}, {900, 100}, {10, 200}, {0, 64}, {999, 1}}) {
        fb->SEEKRAWBACK(c.off, c.size);
        EXPECT_EQ(fb->FILEPOSRAW(), c.off);
        char buf[64];
        // One READBLOCK gives at most the 64 bytes of the buffer, so for the range of 100 at 900
        // the bytes 900 to 963 are compared.
        int32_t want = std::min<int32_t>(c.size, 64);
        ASSERT_EQ(fb->READBLOCK(buf, want), want);
        EXPECT_EQ(std::string(buf, want), data.substr(c.off, want)) << c.off;
    }
}

TEST_F(FileIOTest, BufferedOperationsMatchAPlainModel)
{
    // Random seeks, reads and writes through small buffers, checked against
    // the same operations on a byte string.
    std::string name = Path("model.dat");
    for (int bufSize : {1, 3, 7, 16, 64, 200}) {
        // A fixed seed for each buffer size makes a failing step come up again at the same number
        // in the next run.
        std::mt19937 rng(1234 + bufSize);
        std::string model;
        for (int i = 0; i < 150; ++i) model += static_cast<char>('A' + i % 26);
        WriteAll(name, model);
        std::unique_ptr<TFileBuffer> fb;
        ASSERT_TRUE(FBOPEN(fb, name, bufSize, 1, 1, fmRWDenyNone, 0));
        int64_t pos = 0;
        for (int step = 0; step < 3000; ++step) {
            // 0 seeks, 1 reads a block, 2 and 3 write, 4 reads a character and 5 asks for the
            // size, so writes come twice as often as the others.
            int op = static_cast<int>(rng() % 6);
            if (op == 0) {
                // Goes up to 9 bytes past the end, so reads there must give nothing and writes
                // there must leave a gap.
                pos = rng() % (model.size() + 10);
                fb->SEEKRAW(pos);
            } else if (op == 1) {
                // Lengths run from 1 to 2 * bufSize + 3, for a buffer of 3 from 1 to 9, so that
                // blocks smaller than, equal to and larger than the buffer all occur.
                int32_t len = 1 + static_cast<int32_t>(rng() % (2 * bufSize + 3));
                std::vector<char> buf(len);
                int32_t got = fb->READBLOCK(buf.data(), len);
                int64_t avail = std::max<int64_t>(0, static_cast<int64_t>(model.size()) - pos);
                // A read is cut three ways: by what was asked for, by the size of the buffer and
                // by what is left of the file, which counts as 0 past the end.
                int32_t expect = static_cast<int32_t>(std::min<int64_t>({len, bufSize, avail}));
                ASSERT_EQ(got, expect) << "step " << step << ", buffer " << bufSize;
                // substr throws for a start beyond the string, so the position is held to the
                // model's size when it lies past the end.
                ASSERT_EQ(std::string(buf.data(), got), model.substr(std::min<int64_t>(pos, model.size()), got));
                pos += got;
            } else if (op == 2 || op == 3) {
                int32_t len = 1 + static_cast<int32_t>(rng() % (2 * bufSize + 3));
                std::string data;
                for (int32_t i = 0; i < len; ++i) data += static_cast<char>('a' + rng() % 26);
                fb->WRITEBLOCK(data.data(), len);
                // A write past the end fills the gap with zeros, and the model has to do the same
                // before it takes the data.
                if (pos > static_cast<int64_t>(model.size())) model.resize(pos, '\0');
                // Replaces what overlaps and appends the rest: with 150 bytes, position 148 and 5
                // new bytes, 2 are replaced and the model grows to 153.
                model.replace(pos, std::min<int64_t>(len, model.size() - pos), data);
                pos += len;
            } else if (op == 4) {
                if (pos < static_cast<int64_t>(model.size())) {
                    ASSERT_FALSE(fb->EOF_());
                    ASSERT_EQ(fb->READCHAR(), model[pos]) << "step " << step;
                    ++pos;
                } else {
                    ASSERT_TRUE(fb->EOF_()) << "step " << step << ", buffer " << bufSize << ", pos " << pos << ", size " << model.size() << ", fs " << fb->FILESIZERAW();
                }
            } else {
                // The size has to include bytes that are written but still in the buffer, since no
                // close or flush comes before the question.
                ASSERT_EQ(fb->FILESIZERAW(), static_cast<int64_t>(model.size())) << "step " << step;
            }
            ASSERT_EQ(fb->FILEPOSRAW(), pos) << "step " << step;
        }
        ASSERT_TRUE(fb->CLOSESTREAM());
        EXPECT_EQ(ReadAll(name), model) << "buffer " << bufSize;
    }
}

TEST_F(FileIOTest, CloseStreamReportsAFailedWriteBack)
{
    // /dev/full takes the open and refuses every write, as a full disk does.
    std::unique_ptr<TFileBuffer> fb;
    ASSERT_TRUE(FBOPEN(fb, "/dev/full", 64, 8, 1, fmRWDenyNone, 0));
    fb->WRITERECORD(Rec(1).data());
    // The record fits into the buffer, so the device is first written to here. A caller that
    // ignores this result would not learn that its data is lost.
    EXPECT_FALSE(fb->CLOSESTREAM());
    EXPECT_EQ(IOCODE, IO_WRITESHORT);

    // A write-back that failed earlier, while the buffer overflowed, counts too.
    ASSERT_TRUE(FBOPEN(fb, "/dev/full", 8, 8, 1, fmRWDenyNone, 0));
    fb->WRITERECORD(Rec(1).data());
    fb->WRITERECORD(Rec(2).data());   // pushes the first out
    // The failure has happened before the close, so the stream must remember it: this later seek
    // may not wipe it out.
    fb->SEEKRAW(0);
    EXPECT_FALSE(fb->CLOSESTREAM());
    EXPECT_NE(IOCODE, 0);
}

// ---------------------------------------------------------------------------
// Whole files

namespace {

// Gives -1 when the file cannot be looked up, otherwise the time in nanoseconds, so that a copy
// which keeps whole seconds alone would be noticed where the fraction is not zero.
int64_t MTimeNs(const std::string& name)
{
    struct stat st;
    if (::stat(name.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Sets access and modification time alike. A failed ASSERT leaves just this helper: the test that
// called it goes on with its next line, marked as failed.
void SetMTime(const std::string& name, time_t when)
{
    timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
}

std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    // i * 7 alone repeats every 256 bytes, so a block left out or copied twice could go unseen. i
    // / 251 shifts the pattern along: byte 0 is 0, byte 256 is 1.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

// Run a check in a child process (for process-wide limits); true when the
// child exited with 0.
template <class F>
bool InChild(F body)
{
    pid_t pid = ::fork();
    // The child ends here without destructors, so the scratch folder stays for the parent. A
    // failed EXPECT inside body would stay in the child; what counts is the value it returns.
    if (pid == 0) ::_exit(body() ? 0 : 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST_F(FileIOTest, FileCopyKeepsContentTimeAndPrivacy)
{
    // An empty file, a single byte, the sizes around 32768, and 100000, which is three times 32768
    // and 1696 more, so that a last part of any length is covered.
    for (size_t size : {size_t(0), size_t(1), size_t(32767), size_t(32768), size_t(32769),
                        size_t(100000)}) {
        std::string src = Path("src.bin"), dst = Path("dst.bin");
        WriteAll(src, Pattern(size));
        // Sets a time far in the past, so that a copy made just now cannot have the same time by
        // chance.
        SetMTime(src, 1000000000);
        EXPECT_TRUE(FILECOPY(src, dst, true)) << size;
        EXPECT_EQ(IOCODE, 0);
        EXPECT_EQ(ReadAll(dst), Pattern(size)) << size;
        EXPECT_EQ(MTimeNs(dst), MTimeNs(src));
    }
    WriteAll(Path("secret"), "pw");
    ::chmod(Path("secret").c_str(), 0600);
    ASSERT_TRUE(FILECOPY(Path("secret"), Path("copy"), false));
    struct stat st;
    ASSERT_EQ(::stat(Path("copy").c_str(), &st), 0);
    // Only the bits for group and others are checked: whatever the owner may do, nobody else may
    // gain access through the copy.
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_NE(MTimeNs(Path("copy")), 1000000000LL * 1000000000);
}

TEST_F(FileIOTest, FileCopyFailures)
{
    EXPECT_FALSE(FILECOPY(Path("missing"), Path("dst"), false));
    EXPECT_EQ(IOCODE, IO_FILENOTFOUND);
    // The missing source has to be noticed before a target is made, or an empty file would be left
    // here.
    EXPECT_FALSE(FILEEXIST(Path("dst")));

    WriteAll(Path("src"), "data");
    EXPECT_FALSE(FILECOPY(Path("src"), Path("nofolder/dst"), false));
    EXPECT_NE(IOCODE, 0);

    // Onto itself: refused instead of emptying the file.
    EXPECT_FALSE(FILECOPY(Path("src"), Path("src"), false));
    EXPECT_EQ(ReadAll(Path("src")), "data");

    // A source whose read fails is no copy (reading /proc/self/mem at its
    // start gives an I/O error), and no half target is left behind.
    EXPECT_FALSE(FILECOPY("/proc/self/mem", Path("mem"), false));
    EXPECT_NE(IOCODE, 0);
    EXPECT_FALSE(FILEEXIST(Path("mem")));
}

TEST_F(FileIOTest, FileMoveAcrossFileSystems)
{
    // The test counts on /dev/shm being another file system than the scratch folder. A rename
    // cannot cross that border, so the move has to copy and then erase the source.
    TempDir other("kelvox_move", "/dev/shm");
    const std::string shm = other.Slash();
    std::string src = shm + "upload.zip", dst = Path("upload.zip");
    WriteAll(src, Pattern(70000));
    SetMTime(src, 1234567890);
    int64_t when = MTimeNs(src);
    // FILEMOVE replaces a target that is already there, in contrast to FILEMOVENOREPLACE.
    WriteAll(dst, "old target");

    EXPECT_EQ(FILEMOVE(src, dst), 0);
    EXPECT_FALSE(FILEEXIST(src));
    EXPECT_EQ(ReadAll(dst), Pattern(70000));
    EXPECT_EQ(MTimeNs(dst), when);

    // Within one file system the move is a rename.
    EXPECT_EQ(FILEMOVE(dst, Path("renamed.zip")), 0);
    EXPECT_EQ(ReadAll(Path("renamed.zip")), Pattern(70000));
    EXPECT_FALSE(FILEEXIST(dst));

    EXPECT_NE(FILEMOVE(Path("missing"), Path("x")), 0);
    EXPECT_EQ(IOCODE, IO_FILENOTFOUND);
}

TEST_F(FileIOTest, FileMoveNoReplaceNeverReplacesATarget)
{
    TempDir other("kelvox_move", "/dev/shm");
    const std::string shm = other.Slash();
    // Within one folder and across file systems alike.
    for (const std::string& src : {Path("new.bin"), shm + "new.bin"}) {
        SCOPED_TRACE(src);
        WriteAll(src, Pattern(5000));
        WriteAll(Path("listed.bin"), "listed");
        // errno keeps its last value when calls succeed, so it is cleared first; EEXIST below then
        // comes from this call.
        errno = 0;
        EXPECT_FALSE(FILEMOVENOREPLACE(src, Path("listed.bin")));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(ReadAll(Path("listed.bin")), "listed");
        EXPECT_EQ(ReadAll(src), Pattern(5000));

        EXPECT_TRUE(FILEMOVENOREPLACE(src, Path("moved.bin")));
        EXPECT_FALSE(FILEEXIST(src));
        EXPECT_EQ(ReadAll(Path("moved.bin")), Pattern(5000));
        // Frees the name for the second round, whose source lies on the other file system.
        FILEERASE(Path("moved.bin"));
    }
    // No copy is left beside the target.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Path("")))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"listed.bin"});
}

TEST_F(FileIOTest, FileMoveCutShortKeepsTheSource)
{
    TempDir other("kelvox_move", "/dev/shm");
    const std::string shm = other.Slash();
    std::string src = shm + "big.bin", dst = Path("big.bin");
    WriteAll(src, Pattern(100000));
    // The child may write no file larger than 40000 bytes: the copy's
    // writes fail part way, as on a full disk.
    bool childOk = InChild([&] {
        // Runs in a child because the limit holds for the whole process, and a lowered hard limit
        // cannot be raised again without privilege. By default SIGXFSZ would end the child;
        // ignored, it lets the write fail with an error that FILEMOVE can report.
        struct rlimit lim{40000, 40000};
        ::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return false;
        return FILEMOVE(src, dst) != 0 && IOCODE != 0;
    });
    EXPECT_TRUE(childOk);
    EXPECT_EQ(ReadAll(src), Pattern(100000));
    // The part already copied must be gone as well, or a later look at the folder would take 40000
    // bytes for the whole file.
    EXPECT_FALSE(FILEEXIST(dst));
}

TEST_F(FileIOTest, FileRenameReplacesAtomicallyAndKeepsTargetOnFailure)
{
    WriteAll(Path("old"), "new content");
    WriteAll(Path("target"), "old content");
    EXPECT_EQ(FILERENAME(Path("old"), Path("target")), 0);
    EXPECT_EQ(ReadAll(Path("target")), "new content");
    EXPECT_FALSE(FILEEXIST(Path("old")));

    // A rename that fails leaves the file of the new name alone.
    EXPECT_EQ(FILERENAME(Path("missing"), Path("target")), IO_FILENOTFOUND);
    EXPECT_EQ(ReadAll(Path("target")), "new content");
    fs::create_directory(Path("folder"));
    // A plain file cannot be renamed over a folder. The source must then still be there under its
    // old name.
    EXPECT_NE(FILERENAME(Path("target"), Path("folder")), 0);
    EXPECT_EQ(ReadAll(Path("target")), "new content");
}

TEST_F(FileIOTest, EraseExistSizeAndFind)
{
    WriteAll(Path("File_ID.Diz"), "12345");
    fs::create_directory(Path("Sub"));
    EXPECT_TRUE(FILEEXIST(Path("File_ID.Diz")));
    // FILEEXIST says yes to folders as well; a caller that needs to tell them apart asks
    // DIREXISTS.
    EXPECT_TRUE(FILEEXIST(Path("Sub")));
    EXPECT_FALSE(FILEEXIST(Path("file_id.diz")));
    EXPECT_FALSE(FILEEXIST(""));

    struct DirCase { std::string name; bool is; };
    for (const DirCase& c : std::vector<DirCase>{{Path("Sub"), true}, {Path("Sub/"), true},
                                                 {Path("Sub//"), true}, {"/", true},
                                                 {Path("File_ID.Diz"), false},
                                                 {Path("nope"), false}, {"", false}})
        EXPECT_EQ(DIREXISTS(c.name), c.is) << c.name;

    EXPECT_EQ(FILEBYTESIZE(Path("File_ID.Diz")), 5);
    // A missing file and an empty one both give 0, so the size alone does not show whether a file
    // exists.
    EXPECT_EQ(FILEBYTESIZE(Path("missing")), 0);

    // Returns the name as it is spelled on disk, whatever the case of the letters asked for. With
    // true the whole name must match, with false a part is enough: "id.d" lies inside
    // "File_ID.Diz". On a miss the argument comes back unchanged, so a caller must look at IOCODE
    // and not at the result.
    EXPECT_EQ(FILEFIND(Path("FILE_ID.DIZ"), true), Path("File_ID.Diz"));
    EXPECT_EQ(IOCODE, 0);
    EXPECT_EQ(FILEFIND(Path("id.d"), false), Path("File_ID.Diz"));
    EXPECT_EQ(IOCODE, 0);
    EXPECT_EQ(FILEFIND(Path("id.d"), true), Path("id.d"));
    EXPECT_EQ(IOCODE, IO_FILENOTFOUND);
    EXPECT_EQ(FILEFIND(Path("nofolder/x"), true), Path("nofolder/x"));
    EXPECT_EQ(IOCODE, IO_FILENOTFOUND);

    EXPECT_TRUE(FILEERASE(Path("File_ID.Diz")));
    EXPECT_EQ(IOCODE, 0);
    EXPECT_FALSE(FILEERASE(Path("File_ID.Diz")));
    EXPECT_EQ(IOCODE, IO_FILENOTFOUND);
}

TEST_F(FileIOTest, AppendText)
{
    std::string log = Path("node1.log");
    EXPECT_EQ(APPENDTEXT(log, "first"), 0);
    EXPECT_EQ(ReadAll(log), "first\n");
    EXPECT_EQ(APPENDTEXT(log, "second"), 0);
    EXPECT_EQ(ReadAll(log), "first\nsecond\n");

    // APPENDTEXT returns the system's errno value, where other calls here give an IO_ code.
    EXPECT_EQ(APPENDTEXT(Path("nofolder/x.log"), "x"), ENOENT);
    EXPECT_EQ(APPENDTEXT("/dev/full", "x"), ENOSPC);   // a failed write is reported

    mode_t old = ::umask(0);
    EXPECT_EQ(APPENDTEXT(Path("private.log"), "x", FilePermPrivate), 0);
    ::umask(old);
    struct stat st;
    ASSERT_EQ(::stat(Path("private.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FileIOTest, EightProcessesAppendingToOneLogLoseNothing)
{
    std::string log = Path("shared.log");
    const int procs = 8, lines = 400;
    std::vector<pid_t> kids;
    for (int p = 0; p < procs; ++p) {
        pid_t pid = ::fork();
        if (pid == 0) {
            int bad = 0;
            for (int i = 0; i < lines; ++i) {
                std::string line = "node " + std::to_string(p) + " line " + std::to_string(i) + " ";
                line += std::string(100 + (i * 13 + p) % 200, static_cast<char>('a' + p));
                bad |= APPENDTEXT(log, line);
            }
            ::_exit(bad ? 1 : 0);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::ifstream in(log);
    // Holds for each process the number of the line expected next. A lost, doubled or swapped line
    // breaks the count at that place.
    std::vector<int> next(procs, 0);
    std::string line;
    int total = 0;
    while (std::getline(in, line)) {
        int p = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "node %d line %d ", &p, &i), 2) << line;
        ASSERT_TRUE(p >= 0 && p < procs);
        EXPECT_EQ(i, next[p]++) << "lines of one process stay in order";
        // The tail is made of letters, so the last space of the line is the one in front of it.
        std::string tail = line.substr(line.rfind(' ') + 1);
        EXPECT_EQ(tail, std::string(100 + (i * 13 + p) % 200, static_cast<char>('a' + p)));
        ++total;
    }
    EXPECT_EQ(total, procs * lines);
}

TEST_F(FileIOTest, SaveFilePos)
{
    std::string name = Path("pos.bin");
    // After the data come its length and the offset in the file. The file is made when missing but
    // never shortened: the next call changes bytes 1 and 2 and leaves the other six alone.
    EXPECT_EQ(SAVEFILEPOS(name, "abc", 3, 5), 0);          // created, gap of zeros
    EXPECT_EQ(ReadAll(name), std::string(5, '\0') + "abc");
    EXPECT_EQ(SAVEFILEPOS(name, "XY", 2, 1), 0);
    // The length is given because the text contains zero bytes, at the first of which a plain C
    // string would end.
    EXPECT_EQ(ReadAll(name), std::string("\0XY\0\0abc", 8));
    // With length 0 the null pointer is accepted and the file keeps its size.
    EXPECT_EQ(SAVEFILEPOS(name, nullptr, 0, 0), 0);
    EXPECT_EQ(fs::file_size(name), 8u);
    EXPECT_NE(SAVEFILEPOS(Path("nofolder/x"), "a", 1, 0), 0);
    EXPECT_NE(SAVEFILEPOS(name, "a", 1, -1), 0);
    EXPECT_EQ(SAVEFILEPOS("/dev/full", "a", 1, 0), IO_WRITESHORT);
}

// ---------------------------------------------------------------------------
// Folders

TEST_F(FileIOTest, DirCreateAndChange)
{
    EXPECT_TRUE(DIRCREATE(Path("a/b/c")));
    EXPECT_TRUE(DIREXISTS(Path("a/b/c")));
    EXPECT_TRUE(DIRCREATE(Path("a/b/c/")));   // already there
    WriteAll(Path("file"), "x");
    EXPECT_FALSE(DIRCREATE(Path("file/sub")));

    // A relative path grows from the current folder.
    std::string here = fs::current_path();
    ASSERT_TRUE(DIRCHANGE(Path("a//")));
    EXPECT_TRUE(DIRCREATE("rel/one"));
    EXPECT_TRUE(DIRCHANGE("rel/one"));
    EXPECT_EQ(fs::current_path().string() + "/", Path("a/rel/one/"));
    EXPECT_FALSE(DIRCHANGE(Path("nope")));
    ASSERT_TRUE(DIRCHANGE(here));
}

TEST_F(FileIOTest, DirCleanAndClear)
{
    fs::create_directory(Path("tmp"));
    for (const char* n : {"keep.TXT", "a.zip", "B.ZIP", "c.txt", "zip"})
        WriteAll(Path("tmp/") + n, "x");
    fs::create_directory(Path("tmp/sub.zip"));

    // The mask ignores case, so B.ZIP goes too. "zip" stays because it has no dot, and sub.zip
    // because it is a folder.
    DIRCLEAR(Path("tmp"), "*.zip");
    std::set<std::string> left;
    for (auto& e : fs::directory_iterator(Path("tmp"))) left.insert(e.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"keep.TXT", "c.txt", "zip", "sub.zip"}));

    // Works the other way round: files go except the one named, which is found whatever its case.
    // Folders stay here as well.
    DIRCLEAN(Path("tmp/"), "KEEP.txt");
    left.clear();
    for (auto& e : fs::directory_iterator(Path("tmp"))) left.insert(e.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"keep.TXT", "sub.zip"}));
}

// ---------------------------------------------------------------------------
// Names

TEST(FileNames, SplitAndJoin)
{
    struct Case { std::string in, path, file, name, ext; };
    // JUSTFILENAME cuts off the extension but keeps the folder. The last dot decides: "a.b.c" has
    // the extension "c", and ".hidden" is all extension with an empty name.
    std::vector<Case> cases = {
        {"/bbs/data/users.dat", "/bbs/data/", "users.dat", "/bbs/data/users", "dat"},
        {"a.b.c", "", "a.b.c", "a.b", "c"},
        {"readme", "", "readme", "readme", ""},
        {"c:\\bbs\\file.zip", "c:\\bbs\\", "file.zip", "c:\\bbs\\file", "zip"},
        {"/bbs/", "/bbs/", "", "/bbs/", ""},
        {"", "", "", "", ""},
        {".hidden", "", ".hidden", "", "hidden"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JUSTPATH(c.in), c.path) << c.in;
        EXPECT_EQ(JUSTFILE(c.in), c.file) << c.in;
        EXPECT_EQ(JUSTFILENAME(c.in), c.name) << c.in;
        EXPECT_EQ(JUSTFILEEXT(c.in), c.ext) << c.in;
    }

    struct Pair { std::string in, out; };
    // An empty name becomes the root folder with DIRSLASH, while CLEANPATHNAME leaves it empty, so
    // the two cannot stand in for each other.
    for (const Pair& p : std::vector<Pair>{{"", "/"}, {"/bbs", "/bbs/"}, {"/bbs/", "/bbs/"},
                                           {"c:\\bbs\\", "c:\\bbs\\"}})
        EXPECT_EQ(DIRSLASH(p.in), p.out) << p.in;
    for (const Pair& p : std::vector<Pair>{{"", ""}, {"c:\\bbs\\data", "c:/bbs/data/"},
                                           {"/bbs\\files\\", "/bbs/files/"}, {"/x/", "/x/"}})
        EXPECT_EQ(CLEANPATHNAME(p.in), p.out) << p.in;
}

TEST(FileNames, Shorten)
{
    struct Case { std::string in; int width; std::string out; };
    // The folder is dropped and the extension kept, so the part before it gives way: 12 places
    // less ".zip" leave 8, "verylong". An extension longer than the width is not cut, so
    // ".verylongext" comes out with 12 characters for a width of 5; a caller cannot count on the
    // width as a limit.
    std::vector<Case> cases = {
        {"short.zip", 12, "short.zip"},
        {"verylongname.zip", 12, "verylong.zip"},
        {"/files/verylongname.zip", 12, "verylong.zip"},
        {"noextensionatall", 8, "noextens"},
        {"a.verylongext", 5, ".verylongext"},
        {"exactly12.ab", 12, "exactly12.ab"},
    };
    for (const Case& c : cases) EXPECT_EQ(SHORTENFN(c.in, c.width), c.out) << c.in;
}

TEST(FileNames, ValidNames)
{
    // The second argument decides whether a forward slash may occur. Two dots in a row are refused
    // either way, even inside a name.
    EXPECT_TRUE(ISVALIDFILENAME("file-01.zip", false));
    EXPECT_TRUE(ISVALIDFILENAME("dir/file.zip", true));
    EXPECT_FALSE(ISVALIDFILENAME("dir/file.zip", false));
    EXPECT_FALSE(ISVALIDFILENAME("dir\\file.zip", false));
    EXPECT_FALSE(ISVALIDFILENAME("", true));
    EXPECT_FALSE(ISVALIDFILENAME("a..b", false));
    EXPECT_FALSE(ISVALIDFILENAME("../etc/passwd", true));
    for (char c : std::string("'*?|\"#%&{}<>$@=`+")) {
        EXPECT_FALSE(ISVALIDFILENAME(std::string("a") + c + "b", true)) << c;
    }
    for (char c : std::string("-_!~.()[],;^ ")) {
        EXPECT_TRUE(ISVALIDFILENAME(std::string("a") + c + "b", false)) << c;
    }
}

// The one rule for names from outside: uploads, transfer logs, archive
// members, QWK reply members, the file editor's new names.
TEST(FileNames, PlainNamesFromOutside)
{
    struct Case { std::string name; bool plain; };
    // The rule differs from ISVALIDFILENAME: "a..b" passes, because just the whole names "." and
    // ".." are special to the system. A leading dash is refused since programs given such a name
    // would read it as an option. 255 bytes pass and 256 do not, the usual longest name on Linux.
    const std::vector<Case> cases = {
        {"file-01.zip", true},      {"KELVOX.MSG", true},   {"x", true},
        {"a..b", true},             {"C:x", true},          {"with space.txt", true},
        {std::string(255, 'n'), true},
        {"", false},                {".", false},           {"..", false},
        {"../x", false},            {"/etc/passwd", false}, {"a/b", false},
        {"dir\\file", false},       {"\\x", false},         {"-rf", false},
        {"--", false},              {"a\x01b", false},      {"a\x1b[2Jb", false},
        {"line\nbreak", false},     {"del\x7f", false},     {std::string(256, 'n'), false},
    };
    for (const Case& c : cases) EXPECT_EQ(ISPLAINFILENAME(c.name), c.plain) << c.name;
}

// The one hold of a shared file: exclusive or shared against another
// holder, a missing file made or not, a short wait for a caller that gives
// one.
TEST(FileHolds, AgainstAnotherHolder)
{
    TempDir dir("kelvox_hold");
    const std::string name = dir.File("shared.dat");
    // other is the lock the rival takes, with 0 for no rival; exists says whether the file is
    // there beforehand.
    struct Case { int other; bool shared; int flags; bool exists; bool held; };
    const std::vector<Case> cases = {
        {0, false, O_RDWR, true, true},            // nobody else
        {LOCK_EX, false, O_RDWR, true, false},     // held exclusively by another
        {LOCK_EX, true, O_RDONLY, true, false},
        {LOCK_SH, true, O_RDONLY, true, true},     // two readers
        {LOCK_SH, false, O_RDWR, true, false},     // a writer waits for a reader
        {0, false, O_RDWR, false, false},          // missing, not made
        {0, false, O_RDWR | O_CREAT, false, true}, // missing, made
    };
    for (const Case& c : cases) {
        std::filesystem::remove(name);
        if (c.exists) std::ofstream(name) << "x";
        int other = -1;
        if (c.other) {
            // The rival may live in this same process: a flock lock belongs to the open file, so a
            // second open of the name is shut out just as another process would be.
            other = ::open(name.c_str(), O_RDONLY);
            ASSERT_EQ(::flock(other, c.other), 0);
        }
        {
            // The last two arguments keep the wait short, so that the refused cases do not hold up
            // the test.
            const TFileHold hold(name, c.flags, c.shared, 3, 1);
            EXPECT_EQ(hold.Held(), c.held) << c.other << " " << c.shared << " " << c.flags;
            if (c.flags & O_CREAT) {
                EXPECT_TRUE(std::filesystem::exists(name));
            }
        }
        if (other >= 0) ::close(other);
    }
}

namespace {

// How many descriptors of this process have the file of that inode open.
int OpenCount(ino_t Inode)
{
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat st{};
        if (::stat(e.path().c_str(), &st) == 0 && st.st_ino == Inode) ++count;
    }
    return count;
}

}  // namespace

// A file replaced (a new one renamed over its name) while a hold waits on
// it: the hold ends on the new file, the one of that name.
TEST(FileHolds, FollowAReplacedFile)
{
    TempDir dir("kelvox_hold");
    const std::string name = dir.File("list.des"), fresh = dir.File("list.new");
    std::ofstream(name) << "old";
    const int old = ::open(name.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(old, LOCK_EX), 0);
    struct stat was{};
    ASSERT_EQ(::fstat(old, &was), 0);
    ino_t heldInode = 0;
    // Waits in the constructor, since the main thread has the old file locked. The inode is noted
    // inside the thread because the hold is gone when it ends.
    std::thread waiter([&] {
        const TFileHold hold(name, O_RDWR);
        struct stat st{};
        if (hold.Held() && ::fstat(hold.Fd, &st) == 0) heldInode = st.st_ino;
    });
    // Once the waiter has the old file open, the file is replaced and let go.
    for (int i = 0; i < 2000 && OpenCount(was.st_ino) < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop above waits, for 10 seconds at most, until two descriptors have the old file open:
    // the one of this thread and the one of the waiter. Replaced any earlier, the name would lead
    // the waiter straight to the new file and nothing would be tested.
    std::ofstream(fresh) << "new";
    // The old lock is still held at this point and now belongs to a file without a name. When it
    // is let go, the waiter gets a lock on that file and has to notice that the name leads
    // elsewhere.
    ASSERT_EQ(::rename(fresh.c_str(), name.c_str()), 0);
    ::close(old);
    waiter.join();
    struct stat now{};
    ASSERT_EQ(::stat(name.c_str(), &now), 0);
    // heldInode may be read because the thread has been joined. The numbers cannot be equal by
    // reuse: the old file was still open when the new one was made.
    EXPECT_EQ(heldInode, now.st_ino);
}

// A whole buffer reaches the descriptor even when the pipe takes less at a
// time than was asked; a descriptor that cannot be written says so.
TEST(WholeWrites, PipesAndFailures)
{
    struct Case { std::size_t size; bool closedReader; bool written; };
    // 300000 bytes are more than a Linux pipe takes by default, so that write can finish only
    // while the reader empties the pipe.
    const std::vector<Case> cases = {
        {0, false, true}, {1, false, true}, {300000, false, true}, {10, true, false},
    };
    for (const Case& c : cases) {
        int p[2];
        ASSERT_EQ(::pipe(p), 0);
        std::string data(c.size, '\0');
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
        std::string got;
        std::thread reader;
        if (c.closedReader) {
            ::close(p[0]);
        } else {
            reader = std::thread([&] {
                char buf[4096];
                ssize_t n;
                while ((n = ::read(p[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
                ::close(p[0]);
            });
        }
        // Writing to a pipe without a reader raises SIGPIPE, which would end the test program;
        // ignored, it lets the write fail and WRITEALL return false.
        const auto old = std::signal(SIGPIPE, SIG_IGN);
        EXPECT_EQ(WRITEALL(p[1], data), c.written) << c.size;
        std::signal(SIGPIPE, old);
        ::close(p[1]);
        // The write end is closed just before, which gives the reader its end of file; joined
        // earlier, it would wait for ever. got may be looked at only after the join.
        if (reader.joinable()) reader.join();
        if (!c.closedReader) {
            EXPECT_EQ(got, data) << c.size;
        }
    }
}

TEST(FileNames, TranslateSize)
{
    const std::string units = "A A A gb mb kb b";
    struct Case { int64_t size; std::string text; };
    // Up to 999 KiB the unit is kb, from 1000 KiB on mb in thousands of KiB, from 1000000 KiB on
    // gb in thousands of MiB. Digits are cut, not rounded: 1075200 bytes are 1050 KiB, "1.05mb",
    // and 1024000000 bytes are 976 MiB, "0.97gb".
    std::vector<Case> cases = {
        {0, "0b"},
        {1023, "1023b"},
        {1024, "1kb"},
        {1023999, "999kb"},
        {1024000, "1.00mb"},
        {1075200, "1.05mb"},
        {1048576 * 5 + 1048576 / 2, "5.63mb"},   // 5632 KiB: thousands of KiB
        {1023999999, "999.99mb"},
        {1024000000, "0.97gb"},                  // 976 MiB
        {1048576LL * 2560, "2.56gb"},
        {1048576LL * 1000 * 1000, "1000.00gb"},
    };
    for (const Case& c : cases) EXPECT_EQ(TRANSLATESIZE(units, c.size), c.text) << c.size;
    // Several spaces count as one between the words: KB is still the sixth word and is used as it
    // is spelled.
    EXPECT_EQ(TRANSLATESIZE("x  x x GB  MB KB B", 2048), "2KB");
}

TEST(FileNames, HasWild)
{
    EXPECT_TRUE(HASWILD("*.zip"));
    EXPECT_TRUE(HASWILD("file?.txt"));
    EXPECT_FALSE(HASWILD("file.txt"));
    EXPECT_FALSE(HASWILD(""));
}

TEST(FileNames, WildMatchEdgeCases)
{
    struct Case { std::string mask, text; bool ignoreCase, match; };
    // A star also stands for nothing, so "ab*" matches "ab", while a question mark needs exactly
    // one character, so "*?" does not match an empty text.
    std::vector<Case> cases = {
        {"*.ZIP", "file.zip", true, true},
        {"*.ZIP", "file.zip", false, false},
        {"a?c", "abc", false, true},
        {"a?c", "ac", false, false},
        {"ab*", "ab", false, true},
        {"*", "", false, true},
        {"***", "", false, true},
        {"", "", false, true},
        {"", "a", false, false},
        {"a*", "", false, false},
        {"*?", "", false, false},
        {"*a*b?", "xxaxxbz", false, true},
        {"[ab]", "a", false, false},      // brackets are plain characters here
        {"[ab]", "[ab]", false, true},
        {"\x81*", "\x81X", true, true},   // CP437 bytes compare as they are
        {"\x81*", "\x9AX", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WILDMATCH(c.mask, c.text, c.ignoreCase), c.match)
            << "'" << c.mask << "' '" << c.text << "'";
}

TEST(FileNames, WildMatchAgreesWithPythonFnmatch)
{
    // Every mask over {a, B, *, ?} and every text over {a, A, b} up to four
    // characters, judged by Python's fnmatchcase (upper-cased for the
    // case-insensitive column). Brackets, which fnmatch reads as classes,
    // are left out: masks here have no character classes.
    std::vector<std::string> masks{""}, texts{""};
    // Each pass adds one character to the strings the pass before made, from "from" up to "to".
    // That gives 341 masks, and below 121 texts, together 41261 pairs. Indexes are used because
    // push_back may move the vector's memory.
    for (size_t len = 0, from = 0; len < 4; ++len) {
        size_t to = masks.size();
        for (size_t i = from; i < to; ++i)
            for (char c : std::string("aB*?")) masks.push_back(masks[i] + c);
        from = to;
    }
    for (size_t len = 0, from = 0; len < 4; ++len) {
        size_t to = texts.size();
        for (size_t i = from; i < to; ++i)
            for (char c : std::string("aAb")) texts.push_back(texts[i] + c);
        from = to;
    }
    char tmpl[] = "/tmp/kelvox_wild_XXXXXX";
    int fd = ::mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    ::close(fd);
    {
        std::ofstream out(tmpl);
        // The brackets and the bar are not among the characters of masks and texts, so an empty
        // mask or text can still be split off without doubt.
        for (auto& m : masks)
            for (auto& t : texts) out << "<" << m << "|" << t << ">\n";
    }
    std::string script =
        "import fnmatch,sys\n"
        "for l in open(sys.argv[1]):\n"
        "  m,t=l.rstrip('\\n')[1:-1].split('|')\n"
        "  print(int(fnmatch.fnmatchcase(t,m)),int(fnmatch.fnmatchcase(t.upper(),m.upper())))\n";
    // The script travels in an environment variable. The shell does not read the expanded text
    // again, so its quotes and backslashes reach Python unchanged.
    std::string cmd = "/usr/bin/python3 -c \"$KELVOX_SCRIPT\" " + std::string(tmpl);
    ::setenv("KELVOX_SCRIPT", script.c_str(), 1);
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    int mismatches = 0;
    size_t n = 0;
    // The answers carry no names, so this must run in the same order as the writing: masks
    // outside, texts inside.
    for (auto& m : masks) {
        for (auto& t : texts) {
            int exact = -1, folded = -1;
            ASSERT_EQ(std::fscanf(p, "%d %d", &exact, &folded), 2);
            ++n;
            if (WILDMATCH(m, t, false) != (exact == 1) || WILDMATCH(m, t, true) != (folded == 1)) {
                // The first nine mismatches are shown one by one; the rest are only counted, so a
                // broken matcher does not flood the log.
                if (++mismatches < 10) ADD_FAILURE() << "'" << m << "' '" << t << "'";
            }
        }
    }
    EXPECT_EQ(::pclose(p), 0);
    ::unlink(tmpl);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(n, masks.size() * texts.size());
}

TEST_F(FileIOTest, TextLinesSplitOnLineFeedsAndDropTheCarriageReturn)
{
    struct Case { std::string text; std::vector<std::string> lines; };
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"a\n\nb", {"a", "", "b"}},
        {"cr\rinside\n", {"cr\rinside"}},   // only a CR before the LF goes
        {std::string(9000, 'x') + "\nend", {std::string(9000, 'x'), "end"}},  // past one read
    };
    for (const auto& c : cases) {
        WriteAll(Path("t.txt"), c.text);
        // A list that already has an entry shows that the call empties it first. A failed read has
        // to do so as well, or the caller would go on with old lines.
        std::vector<std::string> lines{"stale"};
        EXPECT_TRUE(READTEXTLINES(Path("t.txt"), lines));
        EXPECT_EQ(lines, c.lines) << c.text.substr(0, 20);
    }
    std::vector<std::string> lines{"stale"};
    EXPECT_FALSE(READTEXTLINES(Path("missing.txt"), lines));
    EXPECT_TRUE(lines.empty());
}

// ---- Planned disk faults ---------------------------------------------------

TEST_F(FileIOTest, APlannedFaultFailsTheNthOperationOnceAndSaysSo)
{
    // A record file written through the layer: the second write fails with
    // "Disk full", the third goes through again.
    TBinFile f(Path("recs.dat"));
    ASSERT_TRUE(IOREWRITE(f, 4, fmRWDenyNone));
    IOFAULTARM(TIOFault::Write, 2);
    EXPECT_TRUE(IOWRITE(f, "aaaa"));
    EXPECT_FALSE(IOFAULTFIRED());
    EXPECT_FALSE(IOWRITE(f, "bbbb"));
    EXPECT_EQ(IOCODE, IO_WRITESHORT);
    EXPECT_TRUE(IOFAULTFIRED());
    EXPECT_TRUE(IOWRITE(f, "cccc"));
    f.Close();
    // The refused write left no bytes and did not move the position, so the third record follows
    // the first directly.
    EXPECT_EQ(ReadAll(Path("recs.dat")), "aaaacccc");

    // A sync or a rename planned to fail leaves a write alone.
    IOFAULTARM(TIOFault::Rename, 1);
    // The faults are counted by kind: this append writes, but does not use up the fault planned
    // for the rename below.
    EXPECT_EQ(APPENDTEXT(Path("log.txt"), "line", FilePermShared), 0);
    EXPECT_NE(FILERENAME(Path("log.txt"), Path("moved.txt")), 0);
    EXPECT_TRUE(FILEEXIST(Path("log.txt")));
    IOFAULTARM(TIOFault::None, 0);
    EXPECT_EQ(FILERENAME(Path("log.txt"), Path("moved.txt")), 0);
}

TEST_F(FileIOTest, ATextSaveThatMeetsAFaultKeepsTheOldFileWhole)
{
    const std::string name = Path("list.txt");
    TKDLStringList list;
    // The saved lines come to about 95000 bytes, which gives the save a chance to fail in the
    // middle of its writing.
    for (int i = 0; i < 3000; ++i) list.ADD("a new line of text, number " + std::to_string(i));
    for (TIOFault kind : {TIOFault::Write, TIOFault::Sync, TIOFault::Rename}) {
        {
            // Put back for each kind, because the last save of the kind before went through and
            // replaced it.
            std::ofstream(name) << "old one\nold two\n";
        }
        for (int64_t n = 1;; ++n) {
            // n moves the fault one operation further each time, so every write, sync and rename
            // of the save is hit once, until a save ends before the fault is due.
            IOFAULTARM(kind, n);
            const int32_t rc = list.SAVEFILE(name, false);
            if (!IOFAULTFIRED()) {
                // The save needed fewer operations than n: it went through.
                EXPECT_EQ(rc, 0);
                break;
            }
            EXPECT_NE(rc, 0) << int(kind) << " " << n;
            // Compared inside EXPECT_TRUE, so that a failure does not print the whole file into
            // the log.
            EXPECT_TRUE(ReadAll(name) == "old one\nold two\n") << int(kind) << " " << n;
            // Stops the loop should the fault keep firing however large n grows.
            ASSERT_LT(n, 1000);
        }
    }
    // The last fault armed has not fired, as that was the reason to leave the loop. It would hit a
    // later rename in this process.
    IOFAULTARM(TIOFault::None, 0);
    // The first line has 28 characters, and with its line feed makes 29.
    EXPECT_EQ(ReadAll(name).substr(0, 29), "a new line of text, number 0\n");
    // No temporary file is left beside the target.
    int files = 0;
    for (const auto& e : fs::directory_iterator(Dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}
