#include "foundation/m_FileIO.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed afterwards.
class FileIOTest : public ::testing::Test {
protected:
    std::string Dir;

    void SetUp() override
    {
        char tmpl[] = "/tmp/kelvox_fileio_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        Dir = std::string(tmpl) + "/";
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }

    std::string Path(const std::string& name) const { return Dir + name; }
};

std::string ReadAll(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const std::string& name, const std::string& data)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << data;
}

// Records of 8 bytes: "rec" and a five-digit number.
std::string Rec(int n)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "rec%05d", n);
    return std::string(buf, 8);
}

std::string Records(std::initializer_list<int> ns)
{
    std::string s;
    for (int n : ns) s += Rec(n);
    return s;
}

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
    LockHolder(const std::string& file, bool exclusive, int seconds)
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        std::string cmd = "echo locked; exec sleep " + std::to_string(seconds);
        std::vector<std::string> args = {"flock", exclusive ? "-x" : "-s", "-o", file,
                                         "sh", "-c", cmd};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        EXPECT_EQ(posix_spawnp(&Pid, "flock", &fa, &attr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        ::close(fds[1]);
        // The holder says so once it has the lock.
        char buf[16] = {};
        EXPECT_GT(::read(fds[0], buf, sizeof buf - 1), 0);
        EXPECT_EQ(std::string(buf).substr(0, 6), "locked");
        ::close(fds[0]);
    }
    ~LockHolder() { Stop(); }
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
    TBinFile notOpen(Path("plain"));
    char b;
    EXPECT_FALSE(IOREAD(notOpen, &b));
    EXPECT_EQ(IOCODE, IO_NOTOPEN);
    EXPECT_FALSE(IOSEEK(notOpen, 0));
    EXPECT_EQ(IOCODE, IO_NOTOPEN);
}

TEST_F(FileIOTest, RewriteCreatesWithRequestedPermissions)
{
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
    ASSERT_TRUE(IORESET(f, 1, fmRWExclusive));
    EXPECT_EQ(FileMode, fmRWDenyNone);
}

TEST_F(FileIOTest, SharedModesAdmitEachOther)
{
    // Deny-nothing opens share: a reader holding a shared lock does not
    // keep a second shared opener out, and no retry wait happens.
    std::string name = Path("shared.dat");
    WriteAll(name, "abcd");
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
    EXPECT_GT(took, 0.5);
    EXPECT_LT(took, 2.9);
    holder.Wait();
}

TEST_F(FileIOTest, LockHeldLongerFailsWithAccessDeniedAfterThirtyTries)
{
    std::string name = Path("held.dat");
    WriteAll(name, "keep me");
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
    EXPECT_NE(std::system(cmd.c_str()), 0);
}

// ---------------------------------------------------------------------------
// Typed-file record shifting

TEST_F(FileIOTest, TypedAddAndKillRecord)
{
    std::string name = Path("t.dat");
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
        bool isAdd = std::string(c.what).rfind("add", 0) == 0;
        if (isAdd) {
            ADDRECORD(f, c.pos, 8);
            if (c.writeNew) {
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
    EXPECT_EQ(fb->FILEPOSRECORD(), 2);
    EXPECT_TRUE(fb->EOF_());
    fb->WRITERECORD(Rec(3).data());
    fb.reset();                                                   // destructor writes back
    EXPECT_EQ(ReadAll(name), Records({1, 2, 3}));

    ASSERT_TRUE(FBOPEN(fb, name, 64, 8, 1, fmRWDenyNone, 8));    // start offset
    char rec[8];
    ASSERT_TRUE(fb->READRECORD(rec));
    EXPECT_EQ(std::string(rec, 8), Rec(2));
    fb.reset();

    ASSERT_TRUE(FBOPEN(fb, name, 64, 8, 4, fmRWDenyNone, 0));    // truncate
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
    int n = 1;
    while (!fb->EOF_()) {
        ASSERT_TRUE(fb->READRECORD(rec));
        EXPECT_EQ(std::string(rec, 8), Rec(n++));
    }
    EXPECT_EQ(n, 10);
    EXPECT_FALSE(fb->READRECORD(rec));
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
    EXPECT_EQ(fb->READBLOCK(buf.data(), 500), 100);
    EXPECT_EQ(fb->FILEPOSRAW(), 100);
    ASSERT_TRUE(fb->SEEKRAW(950));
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
    fb->ADDRECORD(1, Rec(5).data());
    EXPECT_EQ(fb->FILESIZERECORD(), 1);
    fb.reset();
    EXPECT_EQ(ReadAll(name), Rec(5));
}

TEST_F(FileIOTest, ReadingBackwards)
{
    std::string name = Path("back.dat");
    WriteAll(name, RecordRange(0, 49));
    for (int bufSize : {8, 20, 64, 4096}) {
        std::unique_ptr<TFileBuffer> fb;
        ASSERT_TRUE(FBOPEN(fb, name, bufSize, 8, 1, fmRWDenyNone, 0));
        for (int n = 49; n >= 0; --n) {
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
    for (int i = 0; i < 1000; ++i) data += static_cast<char>(i % 251);
    WriteAll(name, data);
    std::unique_ptr<TFileBuffer> fb;
    ASSERT_TRUE(FBOPEN(fb, name, 64, 1, 1, fmRWDenyNone, 0));
    struct Case { int64_t off; int32_t size; };
    for (Case c : std::vector<Case>{{900, 40}, {900, 100}, {10, 200}, {0, 64}, {999, 1}}) {
        fb->SEEKRAWBACK(c.off, c.size);
        EXPECT_EQ(fb->FILEPOSRAW(), c.off);
        char buf[64];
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
        std::mt19937 rng(1234 + bufSize);
        std::string model;
        for (int i = 0; i < 150; ++i) model += static_cast<char>('A' + i % 26);
        WriteAll(name, model);
        std::unique_ptr<TFileBuffer> fb;
        ASSERT_TRUE(FBOPEN(fb, name, bufSize, 1, 1, fmRWDenyNone, 0));
        int64_t pos = 0;
        for (int step = 0; step < 3000; ++step) {
            int op = static_cast<int>(rng() % 6);
            if (op == 0) {
                pos = rng() % (model.size() + 10);
                fb->SEEKRAW(pos);
            } else if (op == 1) {
                int32_t len = 1 + static_cast<int32_t>(rng() % (2 * bufSize + 3));
                std::vector<char> buf(len);
                int32_t got = fb->READBLOCK(buf.data(), len);
                int64_t avail = std::max<int64_t>(0, static_cast<int64_t>(model.size()) - pos);
                int32_t expect = static_cast<int32_t>(std::min<int64_t>({len, bufSize, avail}));
                ASSERT_EQ(got, expect) << "step " << step << ", buffer " << bufSize;
                ASSERT_EQ(std::string(buf.data(), got), model.substr(std::min<int64_t>(pos, model.size()), got));
                pos += got;
            } else if (op == 2 || op == 3) {
                int32_t len = 1 + static_cast<int32_t>(rng() % (2 * bufSize + 3));
                std::string data;
                for (int32_t i = 0; i < len; ++i) data += static_cast<char>('a' + rng() % 26);
                fb->WRITEBLOCK(data.data(), len);
                if (pos > static_cast<int64_t>(model.size())) model.resize(pos, '\0');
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
    EXPECT_FALSE(fb->CLOSESTREAM());
    EXPECT_EQ(IOCODE, IO_WRITESHORT);

    // A write-back that failed earlier, while the buffer overflowed, counts too.
    ASSERT_TRUE(FBOPEN(fb, "/dev/full", 8, 8, 1, fmRWDenyNone, 0));
    fb->WRITERECORD(Rec(1).data());
    fb->WRITERECORD(Rec(2).data());   // pushes the first out
    fb->SEEKRAW(0);
    EXPECT_FALSE(fb->CLOSESTREAM());
    EXPECT_NE(IOCODE, 0);
}
