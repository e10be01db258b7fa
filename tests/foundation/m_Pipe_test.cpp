/*
 * Exercises TPipe from both ends of a FIFO in a temporary folder: the node creates and writes, a
 * watcher connects and reads. The node calls CREATEPIPE and then WAITFORPIPE before it sends, and
 * a watcher can connect only once the FIFO exists. The tests also check that a node is never held
 * up or cut off by a watcher that is absent or has left.
 */
#include "foundation/m_Pipe.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct PipeFolder : ::testing::Test {
    TempDir Scratch{"kelvox-pipe"};
    // Must stay below Scratch: members are initialised in the order they are declared.
    fs::path dir = Scratch.Path;
    std::string Fifo(int node) { return (dir / ("kelvox_" + std::to_string(node))).string(); }
};

TEST_F(PipeFolder, CreatesAPrivateFifoInTheFolderAndReusesIt) {
    // With no umask in force, the 0600 seen below has to come from TPipe itself.
    mode_t old = umask(0);
    {
        TPipe p(dir.string(), false, 5);
        EXPECT_TRUE(p.CREATEPIPE());
        EXPECT_EQ(p.Connected, 0);  // connected only once WAITFORPIPE saw it open
        EXPECT_TRUE(p.WAITFORPIPE(100));
        EXPECT_EQ(p.Connected, 1);
        EXPECT_EQ(p.Client, 0);
    }
    umask(old);
    struct stat st {};
    ASSERT_EQ(lstat(Fifo(5).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The FIFO outlives the TPipe that made it; the inode number tells whether the next one reuses
    // it.
    ino_t first = st.st_ino;

    TPipe again(dir.string() + "/", false, 5);
    EXPECT_EQ(again.PipeName(), Fifo(5));
    EXPECT_TRUE(again.CREATEPIPE());
    ASSERT_EQ(lstat(Fifo(5).c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, first);  // kept, not made anew
}

TEST_F(PipeFolder, RefusesLinksPlainFilesAndAMissingFolder) {
    // A link at the FIFO's name must not lead the node anywhere else.
    fs::path target = dir / "elsewhere";
    // The target is a proper FIFO, so the link itself is the only reason left to refuse.
    ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
    fs::create_symlink(target, Fifo(1));
    TPipe linked(dir.string(), false, 1);
    EXPECT_FALSE(linked.CREATEPIPE());
    EXPECT_FALSE(linked.WAITFORPIPE(0));
    TPipe linkedClient(dir.string(), true, 1);
    EXPECT_FALSE(linkedClient.CONNECTPIPE(5));

    std::ofstream(Fifo(2)) << "not a fifo";
    TPipe plain(dir.string(), false, 2);
    EXPECT_FALSE(plain.CREATEPIPE());
    // The file in the way is left alone, not replaced by a FIFO.
    EXPECT_TRUE(fs::is_regular_file(Fifo(2)));

    TPipe nowhere("", false, 3);
    EXPECT_FALSE(nowhere.CREATEPIPE());
    TPipe gone((dir / "missing").string(), false, 4);
    EXPECT_FALSE(gone.CREATEPIPE());
}

TEST_F(PipeFolder, ConnectingToAMissingPipeGivesUpAfterTheTimeOut) {
    TPipe p(dir.string(), true, 9);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(p.CONNECTPIPE(30));
    auto took = std::chrono::steady_clock::now() - t0;
    // The time-out of 30 is thus neither milliseconds nor seconds; the upper bound is wide to
    // allow for a busy machine.
    EXPECT_GE(took, std::chrono::milliseconds(250));
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(p.Connected, 0);
    EXPECT_EQ(p.Client, 1);
    EXPECT_FALSE(fs::exists(Fifo(9)));  // a watcher never makes the FIFO
    // Starts at a value that a read from an unconnected pipe has to overwrite with 0.
    int32_t count = 99;
    char buf[8];
    p.READFROMPIPE(buf, sizeof(buf), count);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(p.DATAWAITING());
}

TEST_F(PipeFolder, TheWatcherReadsWhatTheNodeSends) {
    TPipe node(dir.string(), false, 3);
    ASSERT_TRUE(node.CREATEPIPE());
    ASSERT_TRUE(node.WAITFORPIPE(0));
    TPipe watcher(dir.string(), true, 3);
    ASSERT_TRUE(watcher.CONNECTPIPE(100));
    EXPECT_FALSE(watcher.DATAWAITING());
    int32_t count = 5;
    char buf[64];
    watcher.READFROMPIPE(buf, sizeof(buf), count);  // nothing yet: no wait, no failure
    EXPECT_EQ(count, 0);
    EXPECT_EQ(watcher.Connected, 1);

    // 12 is the full length: seven bytes of colour sequence and five of text.
    node.SENDTOPIPE("\x1b[1;33mHello", 12);
    EXPECT_TRUE(watcher.DATAWAITING());
    watcher.READFROMPIPE(buf, sizeof(buf), count);
    EXPECT_EQ(std::string(buf, count > 0 ? count : 0), "\x1b[1;33mHello");

    watcher.DISCONNECT();
    EXPECT_EQ(watcher.Connected, 0);
    watcher.READFROMPIPE(buf, sizeof(buf), count);
    EXPECT_EQ(count, 0);
    // A watcher that leaves must not cost the node its connection.
    node.SENDTOPIPE("still fine", 10);
    EXPECT_EQ(node.Connected, 1);
}

TEST_F(PipeFolder, WithNoReaderTheWriterNeitherBlocksNorFails) {
    TPipe node(dir.string(), false, 7);
    ASSERT_TRUE(node.CREATEPIPE());
    ASSERT_TRUE(node.WAITFORPIPE(0));
    std::string block(8192, 'x');
    auto t0 = std::chrono::steady_clock::now();
    // 256 blocks of 8192 bytes are far more than a pipe holds by default, so a blocking write
    // would hang here.
    for (int i = 0; i < 256; i++) node.SENDTOPIPE(block.data(), static_cast<int32_t>(block.size()));  // 2 MB
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(node.Connected, 1);
}

TEST_F(PipeFolder, CatOnTheFifoSeesTheOutput) {
    TPipe node(dir.string(), false, 2);
    ASSERT_TRUE(node.CREATEPIPE());
    ASSERT_TRUE(node.WAITFORPIPE(0));
    std::string outFile = (dir / "seen").string();
    // With exec the shell turns into cat, so pid is cat's own and its descriptors can be looked up
    // under /proc.
    std::string cmd = "exec cat " + Fifo(2) + " > " + outFile;
    const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    // The node's own descriptor reads too, so wait until cat has its end open
    // before sending; until then the bytes could come back to the node.
    for (int i = 0; i < 500; i++) {
        bool open = false;
        // Given an error code, the directory iterator does not throw when the folder cannot be
        // read; the loop just tries again.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
            if (fs::read_symlink(e.path(), ec).string().find("kelvox_2") != std::string::npos) open = true;
        if (open) break;
        // 10 ms a round, so the wait for cat ends after about five seconds at most.
        usleep(10000);
    }
    std::string screen = "\x1b[2J\x1b[1;1HWelcome to the BBS\r\n";
    node.SENDTOPIPE(screen.data(), static_cast<int32_t>(screen.size()));
    node.DISCONNECT();  // the last writer leaves: cat sees the end
    int status = 0;
    // Returns only when cat has ended, so the file is complete before it is read.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(outFile, std::ios::binary);
    std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, screen);
}

}  // namespace
