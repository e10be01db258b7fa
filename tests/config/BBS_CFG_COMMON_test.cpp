// The configuration editors' shared pieces: the record file of the list
// editors, the list editor's key loop, the lit pull-down title and the sort
// range question, on an in-memory console with keys from a pipe.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/BBS_CFG_COMMON.h"
#include "ui/BBS_Ansi_Schemes.h"
#include "tests/session/io_fixture.h"
#include "tests/support/io_faults.h"

namespace {

using session_test::IOTest;

class CfgCommon : public IOTest {
protected:
    std::string FileBytes(const std::string& Name) const {
        std::ifstream f(Data() / Name, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
};

TEST_F(CfgCommon, RecordFileIsCreatedAndEditedInPlace) {
    TCfgRecordFile f("rec.dat", 4);
    bool created = false;
    ASSERT_TRUE(f.OPEN(created));
    EXPECT_TRUE(created);
    EXPECT_EQ(f.COUNT(), 0);
    ASSERT_TRUE(f.APPEND("AAAA"));
    ASSERT_TRUE(f.APPEND("CCCC"));
    ASSERT_TRUE(f.INSERT(1, "BBBB"));
    ASSERT_TRUE(f.WRITE(0, "aaaa"));
    EXPECT_FALSE(f.WRITE(5, "xxxx"));  // past the end: a gap never appears
    char rec[4];
    ASSERT_TRUE(f.READ(2, rec));
    EXPECT_EQ(std::string(rec, 4), "CCCC");
    EXPECT_FALSE(f.READ(3, rec));
    EXPECT_EQ(std::string(rec, 4), std::string(4, '\0'));
    f.CLOSE();
    EXPECT_EQ(FileBytes("rec.dat"), "aaaaBBBBCCCC");
    TCfgRecordFile g("rec.dat", 4);
    ASSERT_TRUE(g.OPEN(created));
    EXPECT_FALSE(created);
    ASSERT_TRUE(g.REMOVE(0));
    EXPECT_FALSE(g.REMOVE(2));
    g.CLOSE();
    EXPECT_EQ(FileBytes("rec.dat"), "BBBBCCCC");
}

// A list of three lines that counts its keys: Enter picks, "/" rebuilds,
// Escape leaves.
TEST_F(CfgCommon, ReorderRenamesASortedCopyIntoPlace) {
    TCfgRecordFile f("sort.dat", 4);
    EXPECT_FALSE(f.OPENEXISTING());  // never made by the open that needs it
    EXPECT_FALSE(std::filesystem::exists(Data() / "sort.dat"));
    bool created = false;
    ASSERT_TRUE(f.OPEN(created));
    for (const char* r : {"AAAA", "DDDD", "CCCC", "BBBB"}) ASSERT_TRUE(f.APPEND(r));
    ASSERT_TRUE(f.REORDER(1, {3, 2, 1}));
    EXPECT_EQ(FileBytes("sort.dat"), "AAAABBBBCCCCDDDD");
    EXPECT_FALSE(std::filesystem::exists(Data() / "sort.dat.new"));
    // Open again: the editor goes on with the sorted file.
    ASSERT_TRUE(f.ISOPEN());
    ASSERT_TRUE(f.WRITE(0, "aaaa"));
    EXPECT_EQ(FileBytes("sort.dat"), "aaaaBBBBCCCCDDDD");
    // An order outside the file changes nothing.
    EXPECT_FALSE(f.REORDER(2, {2, 3, 4}));
    EXPECT_EQ(FileBytes("sort.dat"), "aaaaBBBBCCCCDDDD");
    EXPECT_TRUE(f.ISOPEN());
}

class ThreeLines : public TCfgListEditor {
public:
    ThreeLines()
        : TCfgListEditor({"Things", 21, 5, 59, 20, "No   Thing", "Press / for command list", 21, 8,
                          59, 18, "\r\x1b/", ""}) {}
    int Builds = 0;
    std::vector<char> Keys;

protected:
    void MAKELIST() override {
        ++Builds;
        for (const char* t : {"1    one", "2    two", "3    three"}) List.ADD(t, 0);
    }
    bool ONKEY(char Key, bool) override {
        Keys.push_back(Key);
        if (Key == '\r') {
            Result = CURRENT();
            return false;
        }
        return Key != '\x1b';
    }
};

TEST_F(CfgCommon, ListEditorDrawsItsFrameAndLoopsOnItsKeys) {
    const std::string before = Row(10);
    Type("/\x1b[B\x1b[B\r");
    ThreeLines e;
    EXPECT_EQ(e.EXECUTE(), 3);
    EXPECT_EQ(e.Builds, 2);
    EXPECT_EQ(e.Keys, (std::vector<char>{'/', '\r'}));
    // What lay under the box is back.
    EXPECT_EQ(Row(10), before);
}

TEST_F(CfgCommon, ListEditorShowsHeadingsLinesAndHint) {
    Type("\x1b");
    ThreeLines e;
    EXPECT_EQ(e.EXECUTE(), -1);
    // The screen as the sysop saw it when the key came.
    ASSERT_GE(Snapshot.size(), 20u);
    EXPECT_EQ(Snapshot[5].substr(22, 10), "No   Thing");
    EXPECT_EQ(Snapshot[7].substr(21, 3), "\xC4\xC4\xC4");
    EXPECT_NE(Snapshot[8].find("1    one"), std::string::npos);
    EXPECT_NE(Snapshot[10].find("3    three"), std::string::npos);
    EXPECT_NE(Snapshot[18].find("Press / for command list"), std::string::npos);
    EXPECT_NE(Snapshot[4].find(" Things "), std::string::npos);
}

TEST_F(CfgCommon, CoolBoxLightsTheTitleAndPutsBackTheBar) {
    WRITEXY(1, 2, 0x70, std::string(70, ' '));
    WRITEXY(24, 2, 0x70, " Networking ");
    COOLBOXOPEN(24, " Networking ");
    EXPECT_EQ(Console->Cell(25, 2)->Attr, CFGTHEMEOKATTR);
    COOLBOXCLOSE();
    EXPECT_EQ(Console->Cell(25, 2)->Attr, 0x70);
    EXPECT_EQ(Row(2).substr(23, 11), " Networking");
    COOLBOXCLOSE();  // a second close changes nothing
    EXPECT_EQ(Console->Cell(25, 2)->Attr, 0x70);
}

TEST_F(CfgCommon, SortRangeIsKeptInsideTheList) {
    struct Case {
        const char* Keys;
        bool Ok;
        uint16_t First, Last;
    };
    const std::vector<Case> cases = {
        {"\r\r", true, 1, 9},
        {"\x19" "3\r\x19" "5\r", true, 3, 5},
        {"\x1b", false, 1, 9},
        {"\x19" "0\r\r", false, 1, 9},        // below the range
        {"\r\x19" "12\r", false, 1, 9},       // past it
        {"\x19" "5\r\x19" "5\r", false, 1, 9},  // one entry is no range
    };
    TAnsiListBox list;
    for (const Case& c : cases) {
        Type(c.Keys);
        if (!c.Ok && c.Keys[0] != '\x1b') TypeLater("\r");  // the box saying why
        uint16_t first = 1, last = 9;
        EXPECT_EQ(GETSORTRANGE(list, first, last), c.Ok) << c.Keys << " " << first << "-" << last;
        EXPECT_EQ(first, c.First) << c.Keys;
        EXPECT_EQ(last, c.Last) << c.Keys;
        Pending.clear();
        Later.clear();
    }
}

TEST(CfgYesNo, TextsByIndex) {
    EXPECT_STREQ(CFGYESNO[false], "No ");
    EXPECT_STREQ(CFGYESNO[true], "Yes");
}

// A sorted list's save meets a disk fault: it says so, and the list file is
// the old one, whole, with no copy left beside it.
TEST_F(CfgCommon, ASortThatMeetsADiskFaultKeepsTheOldListWhole) {
    TCfgRecordFile f("sort.dat", 4);
    ForEachDiskFault(
        [&] {
            f.CLOSE();
            std::ofstream(Data() / "sort.dat", std::ios::binary | std::ios::trunc) << "AAAADDDDCCCCBBBB";
            ASSERT_TRUE(f.OPENEXISTING());
        },
        [&] { return f.REORDER(1, {3, 2, 1}); },
        [&](const std::string& where) {
            EXPECT_EQ(FileBytes("sort.dat"), "AAAADDDDCCCCBBBB") << where;
            EXPECT_FALSE(std::filesystem::exists(Data() / "sort.dat.new")) << where;
        });
    f.CLOSE();
}

}  // namespace
