// Two processes that both find a record file missing and create it: neither
// may empty what the other has already written.

#include "foundation/m_FileIO.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Forks two children per round that open the same new name in mode 3, each under an exclusive
// lock, and write one 4-byte record; the parent reaps both and then judges the round by the file's
// size. A second test calls IOOPENCREATE directly and follows its created flag from a new file to
// an existing one.
TEST(FileIOOpenCreate, ConcurrentCreatorsKeepEachOthersRecords) {
    TempDir scratch("kelvox-opencreate");
    const std::string dir = scratch.Slash();
    constexpr int kRounds = 150;
    int lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::string name = dir + "race" + std::to_string(round) + ".dat";
        pid_t kids[2];
        for (int k = 0; k < 2; ++k) {
            kids[k] = fork();
            ASSERT_GE(kids[k], 0);
            if (kids[k] == 0) {
                std::unique_ptr<TFileBuffer> fb;
                uint32_t rec = 0xA0 + static_cast<uint32_t>(k);
                bool ok = FBOPEN(fb, name, 4096, 4, 3, fmRWExclusive, 0);
                if (ok) {
                    fb->WRITERECORD(&rec);
                    ok = fb->CLOSESTREAM();
                }
                // Leaves without running destructors, so the child does not run scratch's cleanup
                // while the other processes still use the folder.
                _exit(ok ? 0 : 1);
            }
        }
        for (pid_t kid : kids) {
            int status = 0;
            waitpid(kid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        // Two records of 4 bytes make 8; a size of 4 means that one child emptied the file after
        // the other had written.
        if (FILEBYTESIZE(name) != 8) ++lost;
    }
    EXPECT_EQ(lost, 0) << "rounds where one record was emptied away";
}

TEST(FileIOOpenCreate, OpenCreateReportsWhoMadeTheFile) {
    TempDir scratch("kelvox-opencreate");
    const std::string dir = scratch.Slash();
    TBinFile f(dir + "x.dat");
    bool created = false;
    ASSERT_TRUE(IOOPENCREATE(f, 4, fmRWDenyNone, created));
    EXPECT_TRUE(created);
    uint32_t v = 7;
    ASSERT_TRUE(IOWRITE(f, &v));
    f.Close();
    ASSERT_TRUE(IOOPENCREATE(f, 4, fmRWDenyNone, created));
    EXPECT_FALSE(created);
    // FileSize counts records, so 4 bytes at record size 4 give 1.
    EXPECT_EQ(f.FileSize(), 1) << "an existing file keeps its contents";
    f.Close();
    TBinFile g(dir + "nofolder/x.dat");
    EXPECT_FALSE(IOOPENCREATE(g, 4, fmRWDenyNone, created));
    EXPECT_EQ(IOCODE, IO_FILENOTFOUND);
}
