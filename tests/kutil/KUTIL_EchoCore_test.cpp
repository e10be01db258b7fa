#include "kutil/KUTIL_EchoCore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/BBS_DATABASE.h"
#include "tests/support/temp_dir.h"

namespace {

struct DupeRing : ::testing::Test {
    TempDir Dir;
    RECCONFIG Saved = BBSCFG;
    void SetUp() override { BBSCFG.DataPath = Dir.Slash(); }
    void TearDown() override { BBSCFG = Saved; }
    static TDupeKey Key(uint32_t N) { return TDupeKey{N, N * 100}; }
    std::vector<uint32_t> Stored() {
        std::ifstream f(Dir.File("echodupes.dat"), std::ios::binary);
        std::vector<uint32_t> lows;
        uint32_t w[2];
        while (f.read(reinterpret_cast<char*>(w), 8)) lows.push_back(w[0]);
        return lows;
    }
};

}  // namespace

TEST_F(DupeRing, FullRingOverwritesItsOldestKeyAlsoAfterReload) {
    {
        TPKTDupe d(3);
        for (uint32_t k = 1; k <= 4; ++k) d.ADDDUPLICATE(Key(k));
        EXPECT_EQ(d.Keys[0], Key(4));
        EXPECT_EQ(d.Keys[1], Key(2));
        EXPECT_EQ(d.Keys[2], Key(3));
        EXPECT_TRUE(d.ISDUPLICATE(Key(2)));
        EXPECT_TRUE(d.ISDUPLICATE(Key(3)));
        EXPECT_FALSE(d.ISDUPLICATE(Key(1)));
    }
    EXPECT_EQ(Stored(), (std::vector<uint32_t>{2, 3, 4}));  // oldest first
    {
        TPKTDupe d(3);
        d.ADDDUPLICATE(Key(5));
        EXPECT_FALSE(d.ISDUPLICATE(Key(2)));
        EXPECT_TRUE(d.ISDUPLICATE(Key(3)));
        EXPECT_TRUE(d.ISDUPLICATE(Key(4)));
        EXPECT_TRUE(d.ISDUPLICATE(Key(5)));
    }
    EXPECT_EQ(Stored(), (std::vector<uint32_t>{3, 4, 5}));
}

TEST_F(DupeRing, PartlyFilledRingAndNoRing) {
    {
        TPKTDupe d(10);
        d.ADDDUPLICATE(Key(1));
        d.ADDDUPLICATE(Key(2));
    }
    EXPECT_EQ(Stored(), (std::vector<uint32_t>{1, 2}));
    {
        TPKTDupe d(0);
        d.ADDDUPLICATE(Key(9));
        EXPECT_FALSE(d.ISDUPLICATE(Key(9)));
    }
    EXPECT_EQ(Stored(), (std::vector<uint32_t>{1, 2}));  // untouched
    {
        TPKTDupe d(1);  // made smaller: the newest key is kept
        EXPECT_TRUE(d.ISDUPLICATE(Key(2)));
        EXPECT_FALSE(d.ISDUPLICATE(Key(1)));
    }
}

TEST(AddrList, NetsCarryFromWordToWord) {
    std::vector<std::string> list;
    std::string net;
    GETADDRLIST(list, "280/5555 6666 5020/1", net, false);
    EXPECT_EQ(list, (std::vector<std::string>{"280/5555", "280/6666", "5020/1"}));
    EXPECT_EQ(net, "5020");
    GETADDRLIST(list, "2  280/5555", net, true);
    EXPECT_EQ(list, (std::vector<std::string>{"280/5555", "280/6666", "5020/1", "5020/2"}));
}

TEST(Links, LoadedWholeOrEmpty) {
    TempDir dir;
    std::vector<int32_t> links{9};
    EXPECT_EQ(LOADLINKS(dir.File("base"), links), 0u);
    EXPECT_TRUE(links.empty());
    const int32_t raw[] = {3, 7, 70000};
    std::ofstream(dir.File("base.lnk"), std::ios::binary).write(reinterpret_cast<const char*>(raw), 12);
    EXPECT_EQ(LOADLINKS(dir.File("base"), links), 3u);
    EXPECT_EQ(links, (std::vector<int32_t>{3, 7, 70000}));
}
