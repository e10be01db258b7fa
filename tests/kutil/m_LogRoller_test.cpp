#include "kutil/m_LogRoller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/m_DateTime.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& P) {
    std::ifstream in(P, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Names(const TempDir& Dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(Dir.Path)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

struct ClockGuard {
    ~ClockGuard() { SETCLOCKREAL(); }
};

}  // namespace

TEST(LogRoller, EntryKindsAndLevelFilter) {
    TempDir dir;
    ClockGuard clock;
    SETCLOCKTO(DATETIME{2023, 1, 15, 9, 5, 7});
    {
        TLogRoller log(dir.File("kutil.log"), 2, 0, 5, 500, false);
        ASSERT_TRUE(log.Opened);
        log.ADD(3, 1, ' ', "");
        log.ADD(2, 1, ' ', "KUTIL v1.12 A48 2023/01/15");
        log.ADD(1, 1, '+', "Process: X");
        log.ADD(1, 3, '+', "too detailed");
        log.ADD(4, 2, '!', "warned");
    }
    EXPECT_EQ(ReadFile(dir / "kutil.log"),
              "\r\n"
              "-----------------  KUTIL v1.12 A48 2023/01/15 Sun, Jan 15 2023 (loglevel 2)\r\n"
              "+ Jan 15 09:05:07  Process: X\r\n"
              "! Jan 15 09:05:07  warned\r\n");
}

TEST(LogRoller, CacheWaitsUntilClose) {
    TempDir dir;
    {
        TLogRoller log(dir.File("kutil.log"), 3, 0, 0, 0, true);
        log.ADD(1, 1, '+', "held");
        EXPECT_EQ(ReadFile(dir / "kutil.log"), "");
    }
    EXPECT_NE(ReadFile(dir / "kutil.log").find("held"), std::string::npos);
}

TEST(LogRoller, SizeRotationWithOneFileKeepsExactlyOneOld) {
    TempDir dir;
    std::ofstream(dir / "kutil.ini") << "[General]\n";
    {
        TLogRoller log(dir.File("kutil.log"), 3, 1, 1, 1, false);  // 1 KB
        for (int i = 0; i < 100; ++i) log.ADD(1, 1, '+', "entry " + std::to_string(i) + std::string(40, 'x'));
    }
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"kutil.1.log", "kutil.ini", "kutil.log"}));
    EXPECT_LE(fs::file_size(dir / "kutil.1.log"), 1024u + 80u);
    EXPECT_NE(ReadFile(dir / "kutil.log").find("entry 99"), std::string::npos);
}

TEST(LogRoller, NoRotationWithMaxFilesZero) {
    TempDir dir;
    {
        TLogRoller size(dir.File("a.log"), 3, 1, 0, 1, false);
        TLogRoller daily(dir.File("b.log"), 3, 2, 0, 1, false);
        for (int i = 0; i < 50; ++i) {
            size.ADD(1, 1, '+', std::string(60, 'x'));
            daily.ADD(1, 1, '+', "x");
        }
    }
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"a.log", "b.log"}));
}

TEST(LogRoller, DailyLogTurnsAtMidnightAndPurgesOnlyDatedFiles) {
    TempDir dir;
    ClockGuard clock;
    for (const char* n : {"kutil.20221201.log", "kutil.20221202.log", "kutil.1.log",
                          "kutil.ini", "kutil.log"})
        std::ofstream(dir / n) << "old\n";
    // The moved clock runs on, so the entry before midnight has ten seconds
    // of margin on a loaded machine.
    SETCLOCKTO(DATETIME{2023, 1, 15, 23, 59, 50});
    {
        TLogRoller log(dir.File("kutil.log"), 3, 2, 1, 0, true);
        log.ADD(1, 1, '+', "before midnight");
        SETCLOCKTO(DATETIME{2023, 1, 16, 0, 0, 1});
        log.ADD(1, 1, '+', "after midnight");
    }
    EXPECT_NE(ReadFile(dir / "kutil.20230115.log").find("before midnight"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "kutil.20230115.log").find("after midnight"), std::string::npos);
    const std::string After = ReadFile(dir / "kutil.20230116.log");
    EXPECT_NE(After.find("Jan 16 00:00:"), std::string::npos);
    EXPECT_NE(After.find("  after midnight"), std::string::npos);
    // One old dated file kept beside the current one; the undated ones that share the base name stay.
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"kutil.1.log", "kutil.20230115.log",
                                                    "kutil.20230116.log", "kutil.ini", "kutil.log"}));
}
