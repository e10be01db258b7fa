#include "kutil/KUTIL_Status.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

#include "data/BBS_DATABASE.h"
#include "tests/support/temp_dir.h"

namespace {

// A screen drawn into /dev/null, read back from the console's shadow.
struct ScreenFixture : ::testing::Test {
    int Fd = ::open("/dev/null", O_WRONLY);
    void SetUp() override {
        KUTIL.Screen = std::make_unique<TKutilScreen>(true, Fd);
        KUTIL.Screen->SETWINDOW(5, 14, 76, 20, true);
        KUTIL.BarOne = std::make_unique<TStatusBar>(3);
        KUTIL.TasksEnabled = 2;
        ProcessCounter = 0;
    }
    void TearDown() override {
        KUTIL.BarOne.reset();
        KUTIL.BarAll.reset();
        KUTIL.Screen.reset();
        ::close(Fd);
    }
    std::string Row(int Y, int X1, int X2) const {
        std::string s;
        for (int x = X1; x <= X2; ++x) s += char(KUTIL.Screen->Out->Cell(x, Y)->Ch);
        return s;
    }
    uint8_t Attr(int X, int Y) const { return KUTIL.Screen->Out->Cell(X, Y)->Attr; }
};

}  // namespace

TEST_F(ScreenFixture, BarShowsNumberFromOnePercentAndFillsAtHundred) {
    TStatusBar& bar = *KUTIL.BarOne;
    EXPECT_EQ(Row(3, 24, 73), std::string(50, char(176)));
    EXPECT_EQ(Row(4, 75, 77), "0  ");
    bar.UPDATE(1, 100);
    EXPECT_EQ(Row(4, 75, 77), "1  ");
    EXPECT_EQ(Row(3, 24, 24), std::string(1, char(176)));  // nothing filled at 1 %
    bar.UPDATE(1, 2);
    EXPECT_EQ(Row(3, 24, 48), std::string(24, ' ') + char(222));
    bar.UPDATE(100, 100);
    EXPECT_EQ(Row(3, 24, 73), std::string(49, ' ') + char(222));
    EXPECT_EQ(Row(4, 24, 73), std::string(49, ' ') + char(222));
    EXPECT_EQ(Attr(24, 3), 25);
    EXPECT_EQ(Row(4, 75, 77), "100");
    EXPECT_EQ(Attr(75, 4), 15);
}

TEST_F(ScreenFixture, ProcessLineColumns) {
    PROCESSNAME("Pack File Bases", true);
    PROCESSSTATUS(StatusWorking, false);
    PROCESSRESULT("Removed |151 |07records", 0);
    EXPECT_EQ(Row(14, 5, 28), "Pack File Bases         ");
    EXPECT_EQ(Attr(5, 14), 11);
    EXPECT_EQ(Row(14, 29, 45), "Removed 1 records");
    EXPECT_EQ(Attr(37, 14), 15);  // |15 before the count
    EXPECT_EQ(Row(14, 67, 73), "WORKING");
    EXPECT_EQ(Row(10, 71, 77), "  (1/2)");
    PROCESSSTATUS(StatusDone, true);
    EXPECT_EQ(Row(14, 67, 71), "DONE ");
    EXPECT_EQ(Attr(67, 14), 9);
    EXPECT_EQ(Row(14, 72, 76), "0.00s");
    EXPECT_EQ(KUTIL.Screen->WHEREY(), 15);  // the next task on the next row
}

TEST(KutilNames, ArcMailAndNodeNames) {
    RECECHOMAILADDR a{1, 2, 3, 0}, b{1, 5, 1, 0}, p{1, 5, 1, 7};
    EXPECT_EQ(GETARCMAILNAME(a, b), "fffd0002");
    EXPECT_EQ(GETARCMAILNAME(a, p), "00000007");
    EXPECT_EQ(GETNODEHEXNAME(RECECHOMAILADDR{2, 5020, 1042, 0}), "139c0412");
    EXPECT_EQ(GETNODEHEXNAME(RECECHOMAILADDR{2, 5020, 1042, 9}), "00000009");
}

TEST(KutilNames, OwnAkaAndOutbound) {
    RECCONFIG saved = BBSCFG;
    BBSCFG = RECCONFIG{};
    BBSCFG.OutboundPath = "/bbs/echomail/out/";
    BBSCFG.NetAddress[3] = RECECHOMAILADDR{2, 100, 5, 0};
    BBSCFG.NetDomain[3] = "fidonet";
    BBSCFG.NetPrimary[3] = 1;
    EXPECT_EQ(GETOWNAKAINDEX(2, 100, 5, 0), 4);
    EXPECT_EQ(GETOWNAKAINDEX(2, 100, 5, 1), -1);
    RECECHOMAILNODE own{}, other{}, point{};
    own.Address = {2, 100, 6, 0};
    own.Domain = "FidoNet";
    other.Address = {21, 1, 2, 0};
    other.Domain = "FsxNet";
    point = other;
    point.Address.Point = 3;
    EXPECT_EQ(GETNODEOUTBOUND(own), "/bbs/echomail/out/");
    EXPECT_EQ(GETNODEOUTBOUND(other), "/bbs/echomail/fsxnet.015/");
    EXPECT_EQ(GETNODEOUTBOUND(point), "/bbs/echomail/fsxnet.015/00010002.pnt/");
    BBSCFG = saved;
}

TEST(KutilBases, NextIndexIsRaisedPastTakenOnes) {
    TempDir dir;
    RECCONFIG saved = BBSCFG;
    BBSCFG.DataPath = dir.Slash();
    {
        std::ofstream f(dir / "fbases.dat", std::ios::binary);
        for (uint16_t idx : {0, 1, 3}) {
            RECFILEBASE b{};
            b.Index = idx;
            f.write(reinterpret_cast<const char*>(&b), sizeof b);
        }
    }
    EXPECT_EQ(GETNEXTFBASEINDEX(), 4);
    EXPECT_EQ(GETNEXTMBASEINDEX(), 0);  // no file
    RECMESSAGEBASE m{};
    m.Index = 0;
    ASSERT_TRUE(ADDMBASE(m));
    const int32_t created = m.Created;
    EXPECT_GT(created, 0);
    EXPECT_EQ(GETNEXTMBASEINDEX(), 1);
    BBSCFG = saved;
}
