// Bases, groups, scans, export lists, identifiers, file lists, FTN addresses
// and echomail nodes, on real files in a temporary data folder.

#include "data/BBS_DATABASE.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "data/BBS_FileBase_Database.h"
#include "foundation/m_DateTime.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The tests use record structs as raw file images, so the bytes are cleared directly, and a field
// a test doesn't set goes to disk as zero. This suits only types that stay valid after a memset.
template <typename Rec>
Rec Zeroed() {
    Rec r;
    std::memset(&r, 0, sizeof(r));
    return r;
}

// Binary mode keeps the bytes exactly as stored. A file that can't be opened gives an empty
// string, so a caller can't tell a missing file from an empty one.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The data files built here are plain arrays with no header, so record n starts at n *
// sizeof(Rec). The file is truncated first, which lets a loop of cases reuse one name without
// leftovers from a longer list.
template <typename Rec>
void WriteRecords(const std::string& path, const std::vector<Rec>& recs) {
    std::string bytes;
    for (const Rec& r : recs) bytes.append(reinterpret_cast<const char*>(&r), sizeof(Rec));
    WriteAll(path, bytes);
}

// Integer division drops an incomplete record at the end, so a check on the count alone can't
// reveal a torn write. The bytes are copied into the vector because the string's buffer need not
// be aligned for T.
template <typename T>
std::vector<T> ReadValues(const std::string& path) {
    std::string bytes = ReadAll(path);
    std::vector<T> out(bytes.size() / sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

// The functions under test find their files through the global BBSCFG, so the fixture points it at
// a scratch folder for the length of one test. Tests may change BBSCFG freely, since TearDown puts
// the saved copy back.
class BasesDb : public ::testing::Test {
protected:
    TempDir Scratch{"kelvox-bases"};
    // Built from Scratch, so it must stay declared after it: members are initialised in
    // declaration order.
    std::string dir = Scratch.Slash();
    RECCONFIG saved;

    void SetUp() override {
        // The copy has to be taken before the memset. Clearing the rest leaves all address slots
        // at zone 0, so each test starts with just the settings it makes itself.
        saved = BBSCFG;
        std::memset(&BBSCFG, 0, sizeof(BBSCFG));
        BBSCFG.DataPath = dir;
    }
    void TearDown() override { BBSCFG = saved; }
    std::string P(const std::string& name) const { return dir + name; }
};

// netAddr is a slot number counted from 1, so the default 1 refers to BBSCFG.NetAddress[0]. In the
// zone lookup test a netType of 3 marks a netmail base.
RECMESSAGEBASE MsgBase(uint16_t index, const std::string& file, uint8_t netType = 0,
                       uint8_t netAddr = 1) {
    auto b = Zeroed<RECMESSAGEBASE>();
    b.Index = index;
    b.Name = "Base " + file;
    b.FileName = file;
    b.NetType = netType;
    b.NetAddr = netAddr;
    return b;
}

RECFILEBASE FileBase(uint16_t index, const std::string& file) {
    auto b = Zeroed<RECFILEBASE>();
    b.Index = index;
    b.Name = "Files " + file;
    b.FileName = file;
    return b;
}

// With flags left at 0 the entry is an ordinary live file. The stamp is a packed DOS date and time
// held in a signed field, which matters for the late dates in the statistics test.
RECFILELIST Entry(const std::string& name, uint8_t flags = 0, int32_t stamp = 0) {
    auto e = Zeroed<RECFILELIST>();
    e.FileName = name;
    e.Flags = flags;
    e.DateTime = stamp;
    return e;
}

RECECHOMAILNODE EchoNode(int32_t index, RECECHOMAILADDR addr, bool active = true,
                         const std::string& route = "") {
    auto n = Zeroed<RECECHOMAILNODE>();
    n.Index = index;
    n.Active = active ? 1 : 0;
    n.Address = addr;
    n.RouteInfo = route;
    return n;
}

}  // namespace

// --- base lists, groups, QWK networks --------------------------------------------

TEST_F(BasesDb, MessageBaseLookups) {
    // The Index values are deliberately out of step with the positions, so a lookup that mixed up
    // the two would return the wrong base.
    WriteRecords(P("mbases.dat"), std::vector{MsgBase(1, "email"), MsgBase(7, "general"),
                                               MsgBase(3, "fido")});
    RECMESSAGEBASE b = Zeroed<RECMESSAGEBASE>();
    ASSERT_TRUE(GETMBASEBYNUM(1, b));
    EXPECT_EQ(b.FileName.str(), "general");
    EXPECT_FALSE(GETMBASEBYNUM(3, b));
    EXPECT_FALSE(GETMBASEBYNUM(-1, b));
    EXPECT_EQ(b.FileName.str(), "general") << "a failed read leaves the record alone";

    // The search compares the Index field but returns the position counted from 0: Index 3 belongs
    // to the third record, hence 2.
    EXPECT_EQ(GETMBASEBYINDEX(3, b), 2);
    EXPECT_EQ(b.FileName.str(), "fido");
    EXPECT_EQ(GETMBASEBYINDEX(1, b), 0);
    EXPECT_EQ(GETMBASEBYINDEX(99, b), -1);

    // A missing file gives the same answers as a base that isn't found, so callers of these two
    // can't tell the cases apart.
    fs::remove(P("mbases.dat"));
    EXPECT_EQ(GETMBASEBYINDEX(1, b), -1);
    EXPECT_FALSE(GETMBASEBYNUM(0, b));
}

TEST_F(BasesDb, FileBasesCountFromOne) {
    WriteRecords(P("fbases.dat"), std::vector{FileBase(4, "uploads"), FileBase(9, "games")});
    RECFILEBASE b = Zeroed<RECFILEBASE>();
    ASSERT_TRUE(GETFBASEBYNUM(1, b));
    EXPECT_EQ(b.FileName.str(), "uploads");
    ASSERT_TRUE(GETFBASEBYNUM(2, b));
    EXPECT_EQ(b.FileName.str(), "games");
    EXPECT_FALSE(GETFBASEBYNUM(0, b));
    EXPECT_FALSE(GETFBASEBYNUM(3, b));
    // The result is a position counted from 0, while GETFBASEBYNUM counts from 1. Index 9 is found
    // at 1, yet the same record is number 2 there, so one must be added before passing the result
    // on.
    EXPECT_EQ(GETFBASEBYINDEX(9, b), 1);
    EXPECT_EQ(GETFBASEBYINDEX(5, b), -1);
}

TEST_F(BasesDb, GroupsAndQwkNetworks) {
    auto g = [](int32_t idx, const char* name) {
        auto r = Zeroed<RECGROUP>();
        r.Index = idx;
        r.Name = name;
        return r;
    };
    // Identifier 5 is in both files under different names, which shows that the flag picks the
    // file: true reads groups_g.dat, false reads groups_f.dat.
    WriteRecords(P("groups_g.dat"), std::vector{g(1, "Local"), g(5, "Fido")});
    WriteRecords(P("groups_f.dat"), std::vector{g(5, "Files")});
    RECGROUP out = Zeroed<RECGROUP>();
    EXPECT_EQ(GETGROUPBYID(5, true, out), 1);
    EXPECT_EQ(out.Name.str(), "Fido");
    EXPECT_EQ(GETGROUPBYID(5, false, out), 0);
    EXPECT_EQ(out.Name.str(), "Files");
    EXPECT_EQ(GETGROUPBYID(1, false, out), -1);
    ASSERT_TRUE(GETGROUPBYNUM(0, true, out));
    EXPECT_EQ(out.Name.str(), "Local");
    EXPECT_FALSE(GETGROUPBYNUM(1, false, out));

    auto q = Zeroed<RECQWKNETWORK>();
    q.Index = 12;
    q.NetName = "DoveNet";
    WriteRecords(P("qwknet.dat"), std::vector{q});
    RECQWKNETWORK net = Zeroed<RECQWKNETWORK>();
    EXPECT_TRUE(GETQWKNETBYINDEX(12, net));
    EXPECT_EQ(net.NetName.str(), "DoveNet");
    EXPECT_FALSE(GETQWKNETBYINDEX(13, net));
}

TEST_F(BasesDb, NetmailBaseForZone) {
    // Bases refer to these slots by numbers from 1, so NetAddr 1 means zone 2 and NetAddr 2 means
    // zone 3 in the cases below.
    BBSCFG.NetAddress[0] = {2, 5020, 1042, 0};
    BBSCFG.NetAddress[1] = {3, 633, 280, 0};
    struct Case {
        const char* what;
        std::vector<RECMESSAGEBASE> bases;
        // In the bad slot case this is 0. Neither slot number may be used to look up an address,
        // so no zone matches and the answer falls back to the last netmail base, bad51.
        uint16_t zone;
        bool found;
        const char* file;
    } cases[] = {
        {"zone match wins over an earlier netmail base",
         {MsgBase(1, "email"), MsgBase(2, "net2", 3, 1), MsgBase(3, "net3", 3, 2)}, 3, true, "net3"},
        {"first zone match", {MsgBase(2, "net2", 3, 1), MsgBase(3, "net2b", 3, 1)}, 2, true, "net2"},
        {"no zone match: the last netmail base",
         {MsgBase(2, "net2", 3, 1), MsgBase(3, "net3", 3, 2), MsgBase(4, "echo", 1, 2)}, 7, true,
         "net3"},
        {"address slots outside 1..50 match no zone",
         {MsgBase(2, "bad0", 3, 0), MsgBase(3, "bad51", 3, 51)}, 0, true, "bad51"},
        {"no netmail base at all", {MsgBase(1, "email"), MsgBase(2, "echo", 1, 1)}, 2, false, ""},
    };
    for (const Case& c : cases) {
        WriteRecords(P("mbases.dat"), c.bases);
        RECMESSAGEBASE b = Zeroed<RECMESSAGEBASE>();
        EXPECT_EQ(GETMBASEBYNETZONE(c.zone, b), c.found) << c.what;
        // The file name is compared just for the cases that expect a base, so what a failed search
        // leaves in the record is not fixed by this test.
        if (c.found) {
            EXPECT_EQ(b.FileName.str(), c.file) << c.what;
        }
    }
}

// --- scan settings ----------------------------------------------------------------

TEST_F(BasesDb, MessageScanDefaultsStoredAndForced) {
    // DefNScan/DefQScan x stored value: what the reader gets.
    struct Case {
        uint8_t def;
        int stored;  // -1: no record for the user
        uint8_t want;
    } cases[] = {
        {0, -1, 0}, {1, -1, 1}, {2, -1, 2},  // no record: the defaults
        {0, 0, 0},  {0, 1, 1},  {0, 2, 1},   // a stored 2 reads as 1
        {1, 0, 0},  {1, 2, 1},
        {2, 0, 2},  {2, 1, 2},  {2, 2, 2},   // Forced beats anything stored
    };
    for (const Case& c : cases) {
        RECMESSAGEBASE base = MsgBase(1, "gen");
        base.Path = dir;
        base.DefNScan = c.def;
        base.DefQScan = c.def;
        fs::remove(P("gen.scn"));
        // Another user's record comes first, so a reader that took the first record without
        // checking UserIdx would fail, and the user's own record lands in second place.
        auto other = Zeroed<RECMESSAGESCAN>();
        other.UserIdx = 99;
        std::vector<RECMESSAGESCAN> recs{other};
        if (c.stored >= 0) {
            auto mine = Zeroed<RECMESSAGESCAN>();
            mine.UserIdx = 42;
            mine.NewScan = static_cast<uint8_t>(c.stored);
            mine.QwkScan = static_cast<uint8_t>(c.stored);
            recs.push_back(mine);
        }
        WriteRecords(P("gen.scn"), recs);
        RECMESSAGESCAN s = Zeroed<RECMESSAGESCAN>();
        int32_t pos = GETMESSAGESCAN(42, base, s);
        // Positions count from 1 here, unlike in the base lookups: the second record gives 2. A
        // result of -1 means the file was read but has no record for this user, and the defaults
        // were filled in.
        EXPECT_EQ(pos, c.stored >= 0 ? 2 : -1) << int(c.def) << "/" << c.stored;
        // The user number is set even when no record was found, so the result can be stored
        // straight away. The unary plus turns the field into a plain int, so the macro binds no
        // reference to the field itself and a byte prints as a number.
        EXPECT_EQ(+s.UserIdx, 42);
        EXPECT_EQ(+s.NewScan, c.want) << int(c.def) << "/" << c.stored;
        EXPECT_EQ(+s.QwkScan, c.want) << int(c.def) << "/" << c.stored;
    }
}

TEST_F(BasesDb, MessageScanStoreOverwritesOrAppends) {
    RECMESSAGEBASE base = MsgBase(1, "gen");
    base.Path = dir;
    auto s = Zeroed<RECMESSAGESCAN>();
    // UserIdx is left at 0 on purpose. The records read back carry 5 and 6, so the number comes
    // from the argument and not from the record passed in.
    s.NewScan = 1;
    ASSERT_TRUE(PUTMESSAGESCAN(5, base, s));
    ASSERT_TRUE(PUTMESSAGESCAN(6, base, s));
    s.NewScan = 0;
    s.QwkScan = 1;
    // User 5 already has a record, so this replaces it in place. The file still holds two records,
    // with user 6 untouched in second position.
    ASSERT_TRUE(PUTMESSAGESCAN(5, base, s));
    auto recs = ReadValues<RECMESSAGESCAN>(P("gen.scn"));
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(+recs[0].UserIdx, 5);
    EXPECT_EQ(+recs[0].NewScan, 0);
    EXPECT_EQ(+recs[0].QwkScan, 1);
    EXPECT_EQ(+recs[1].UserIdx, 6);

    // A base whose folder is missing: nothing can be opened.
    base.Path = dir + "nowhere/";
    RECMESSAGESCAN r = Zeroed<RECMESSAGESCAN>();
    EXPECT_EQ(GETMESSAGESCAN(5, base, r), -2);
    EXPECT_FALSE(PUTMESSAGESCAN(5, base, s));
}

TEST_F(BasesDb, TwoProcessesStoringScansLoseNothing) {
    RECMESSAGEBASE base = MsgBase(1, "busy");
    base.Path = dir;
    // The children use separate user numbers, 1000 to 1059 and 2000 to 2059, so each store
    // appends. Two writers that both saw the same end of file would overwrite each other, and the
    // counts at the end would fall below 120.
    constexpr int kPerProcess = 60;
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
        kids[k] = fork();
        ASSERT_GE(kids[k], 0);
        if (kids[k] == 0) {
            auto s = Zeroed<RECMESSAGESCAN>();
            s.NewScan = 1;
            bool ok = true;
            // The call stands before "&& ok" so that it still runs after an earlier failure. The
            // other way round, one failed store would stop the rest of the loop from storing
            // anything.
            for (int i = 0; i < kPerProcess; ++i) ok = PUTMESSAGESCAN(1000 * (k + 1) + i, base, s) && ok;
            // The child must leave here. Returning would carry on with the test run in a second
            // process, and a normal exit would run exit handlers and flush buffers inherited from
            // the parent.
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t kid : kids) {
        int status = 0;
        waitpid(kid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The two checks work together: 120 distinct users show that no store was lost, and a size of
    // exactly 120 records shows that none was written twice or left incomplete.
    std::set<int32_t> users;
    for (const auto& r : ReadValues<RECMESSAGESCAN>(P("busy.scn"))) users.insert(+r.UserIdx);
    EXPECT_EQ(users.size(), 2u * kPerProcess);
    EXPECT_EQ(ReadAll(P("busy.scn")).size(), 2u * kPerProcess * sizeof(RECMESSAGESCAN));
}

// --- export lists -------------------------------------------------------------------

TEST_F(BasesDb, ExportListsOfMessageAndFileBases) {
    RECMESSAGEBASE mb = MsgBase(2, "fido", 1);
    // The list of a message base lies in that base's own Path, so a separate folder is used to
    // show it isn't looked up in the data folder.
    mb.Path = dir + "msgs/";
    fs::create_directory(dir + "msgs");
    RECFILEBASE fb = FileBase(3, "nodelist");

    EXPECT_FALSE(ISEXPORTNODE(EXPORTMSGBASE, &mb, 7));
    EXPECT_TRUE(ADDEXPORTBYBASE(EXPORTMSGBASE, &mb, 7));
    EXPECT_TRUE(ADDEXPORTBYBASE(EXPORTMSGBASE, &mb, 7));  // already listed
    EXPECT_TRUE(ADDEXPORTBYBASE(EXPORTMSGBASE, &mb, 9));
    EXPECT_EQ(ReadValues<int32_t>(dir + "msgs/fido.lnk"), (std::vector<int32_t>{7, 9}));
    EXPECT_TRUE(ISEXPORTNODE(EXPORTMSGBASE, &mb, 9));

    // File bases keep their list in the data folder.
    EXPECT_TRUE(ADDEXPORTBYBASE(EXPORTFILEBASE, &fb, 9));
    EXPECT_EQ(ReadValues<int32_t>(P("nodelist.lnk")), (std::vector<int32_t>{9}));
    EXPECT_FALSE(ISEXPORTNODE(EXPORTFILEBASE, &fb, 7));
    EXPECT_FALSE(ISEXPORTNODE(3, &fb, 9)) << "unknown kind";

    // Every copy of a node goes.
    WriteRecords(dir + "msgs/fido.lnk", std::vector<int32_t>{7, 9, 7, 7, 4});
    EXPECT_TRUE(REMOVEEXPORTFROMBASE(EXPORTMSGBASE, &mb, 7));
    EXPECT_EQ(ReadValues<int32_t>(dir + "msgs/fido.lnk"), (std::vector<int32_t>{9, 4}));
    // This base has no list file. Removing a node from it must succeed without creating an empty
    // one, so the absence of nolist.lnk is checked as well.
    RECMESSAGEBASE none = MsgBase(5, "nolist");
    none.Path = dir;
    EXPECT_TRUE(REMOVEEXPORTFROMBASE(EXPORTMSGBASE, &none, 7)) << "a missing list is no error";
    EXPECT_FALSE(fs::exists(P("nolist.lnk")));
}

TEST_F(BasesDb, RemoveNodeFromAllLists) {
    // All three lists start with node 8 in them, so the test can show that the base at position 0
    // keeps it. File bases have no such exception: both fa and fb lose the node.
    RECMESSAGEBASE m0 = MsgBase(1, "email"), m1 = MsgBase(2, "a"), m2 = MsgBase(3, "b");
    for (auto* b : {&m0, &m1, &m2}) b->Path = dir;
    WriteRecords(P("mbases.dat"), std::vector{m0, m1, m2});
    for (const char* f : {"email.lnk", "a.lnk", "b.lnk"})
        WriteRecords(P(f), std::vector<int32_t>{8, 1});
    RECFILEBASE f1 = FileBase(1, "fa"), f2 = FileBase(2, "fb");
    WriteRecords(P("fbases.dat"), std::vector{f1, f2});
    for (const char* f : {"fa.lnk", "fb.lnk"}) WriteRecords(P(f), std::vector<int32_t>{1, 8});

    REMOVEALLMSGEXPORTS(8);
    EXPECT_EQ(ReadValues<int32_t>(P("email.lnk")), (std::vector<int32_t>{8, 1})) << "base 0 is skipped";
    EXPECT_EQ(ReadValues<int32_t>(P("a.lnk")), (std::vector<int32_t>{1}));
    EXPECT_EQ(ReadValues<int32_t>(P("b.lnk")), (std::vector<int32_t>{1}));
    REMOVEALLFILEEXPORTS(8);
    EXPECT_EQ(ReadValues<int32_t>(P("fa.lnk")), (std::vector<int32_t>{1}));
    EXPECT_EQ(ReadValues<int32_t>(P("fb.lnk")), (std::vector<int32_t>{1}));
}

TEST_F(BasesDb, HeldExportListIsNeverEmptied) {
    RECFILEBASE fb = FileBase(3, "held");
    WriteRecords(P("held.lnk"), std::vector<int32_t>{4, 5});
    // Another process holds the list exclusively for longer than the retries.
    int fd = open(P("held.lnk").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file, not to the process. The function opens the list again
    // by itself and so meets this lock as a foreign one, and no second process is needed.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    EXPECT_FALSE(ADDEXPORTBYBASE(EXPORTFILEBASE, &fb, 6));
    EXPECT_EQ(IOCODE, IO_ACCESSDENIED);
    close(fd);
    // The old contents must survive a refused write. Opening the list with truncation before
    // getting the lock would already have emptied it by now.
    EXPECT_EQ(ReadValues<int32_t>(P("held.lnk")), (std::vector<int32_t>{4, 5}));
}

// --- permanent identifiers -------------------------------------------------------

TEST_F(BasesDb, GenerateUid) {
    // Records of the given type whose identifiers are ids, in that order.
    auto writeIds = [&]<typename Rec>(const char* file, const std::vector<int32_t>& ids, Rec) {
        // The last parameter carries no data. It exists so that Rec can be deduced, as a generic
        // lambda can't easily be called with an explicit template argument.
        std::vector<Rec> recs;
        for (int32_t id : ids) {
            auto r = Zeroed<Rec>();
            // The Index field differs between the record types, so the identifier is cast to
            // whatever type that field has.
            r.Index = static_cast<decltype(r.Index)>(id);
            recs.push_back(r);
        }
        WriteRecords(P(std::string(file) + ".dat"), recs);
    };
    auto longIds = [&](const char* file, const std::vector<int32_t>& ids) {
        writeIds(file, ids, RECGROUP{});
    };
    auto shortIds = [&](const char* file, const std::vector<int32_t>& ids) {
        writeIds(file, ids, RECECHOGROUP{});
    };

    EXPECT_EQ(GENERATEUID("groups_g", false, 206, -1), 1) << "a new file";
    EXPECT_TRUE(fs::exists(P("groups_g.dat")));
    EXPECT_EQ(GENERATEUID("groups_g", false, 206, 0), 1) << "an empty file, start 0";

    longIds("groups_g", {1, 2, 3});
    // Identifiers are tried upwards from the start value until one is free: 1, 2 and 3 are taken,
    // so the result is 4.
    EXPECT_EQ(GENERATEUID("groups_g", false, 206, 1), 4);
    EXPECT_EQ(GENERATEUID("groups_g", false, 206, -1), 4) << "start = record count 3, taken";
    // The records are not in order of identifier. Starting at 4, which stands last in the file,
    // the search must still see that it is taken and move on to 5.
    longIds("groups_g", {3, 9, 4});
    EXPECT_EQ(GENERATEUID("groups_g", false, 206, 4), 5);
    // Long identifiers end at 2000000. From 1999999 both top values are taken, the search goes on
    // at 1, finds 1 and 2 in use and returns 3.
    longIds("groups_g", {1999999, 2000000, 1, 2});
    EXPECT_EQ(GENERATEUID("groups_g", false, 206, 1999999), 3) << "wraps after the limit";

    // Short identifiers end at 65000, so the same search tries 64999 and 65000, wraps to 1, which
    // is taken, and returns 2.
    shortIds("echogroup", {64999, 65000, 1});
    EXPECT_EQ(GENERATEUID("echogroup", true, 28, 64999), 2);
    EXPECT_EQ(GENERATEUID("echogroup", true, 28, 70000), 2) << "a start past the limit begins at 1";

    // Every short identifier taken: refused instead of searching for ever.
    std::vector<int32_t> all;
    for (int32_t i = 1; i <= 65000; ++i) all.push_back(i);
    shortIds("echogroup", all);
    EXPECT_EQ(GENERATEUID("echogroup", true, 28, -1), -1);
    // The list starts at 1, so position 122 holds 123. With a start of 60000 the search passes
    // 60000 to 65000, wraps, and goes through 1 to 122 before it reaches the gap.
    all.erase(all.begin() + 122);  // frees 123
    shortIds("echogroup", all);
    EXPECT_EQ(GENERATEUID("echogroup", true, 28, 60000), 123);

    // The file can't be created in a folder that doesn't exist, so the call reports -1 instead of
    // handing out an identifier.
    BBSCFG.DataPath = dir + "missing/";
    EXPECT_EQ(GENERATEUID("groups_g", false, 206, 1), -1);
}

// --- origin lines and erasing bases ---------------------------------------------

TEST_F(BasesDb, OriginLine) {
    BBSCFG.DefaultOrigin = "Default BBS";
    RECMESSAGEBASE b = MsgBase(1, "x");
    EXPECT_EQ(GETORIGINLINE(b), "Default BBS");
    b.Origin = "Own origin";
    EXPECT_EQ(GETORIGINLINE(b), "Own origin");

    // Lines made up of nothing but spaces are never picked, while a line that is used keeps its
    // own leading and trailing spaces.
    WriteAll(P("origins.txt"), "  First line \n\n   \nSecond\nThird\n");
    // The spaces around the file name are dropped, the tag is accepted in either case, and a bare
    // name is looked up in the data folder.
    b.Origin = "@random= origins.txt ";
    std::set<std::string> seen;
    // The pick is random, so the set is filled from many draws. With three equally likely lines
    // the chance of missing a given one is (2/3)^300, too small to make the test unreliable.
    for (int i = 0; i < 300; ++i) seen.insert(GETORIGINLINE(b));
    EXPECT_EQ(seen, (std::set<std::string>{"  First line ", "Second", "Third"}));

    WriteAll(dir + "abs.txt", "Only\n");
    b.Origin = "@RANDOM=" + dir + "abs.txt";
    EXPECT_EQ(GETORIGINLINE(b), "Only");

    WriteAll(P("blank.txt"), "\n   \n\n");
    // A random file that yields no line gives an empty origin. It doesn't fall back to
    // DefaultOrigin, which is still set at this point.
    b.Origin = "@RANDOM=blank.txt";
    EXPECT_EQ(GETORIGINLINE(b), "");
    b.Origin = "@RANDOM=absent.txt";
    EXPECT_EQ(GETORIGINLINE(b), "");
}

TEST_F(BasesDb, EraseBaseFiles) {
    const char* exts[] = {".jhr", ".jlr", ".jdt", ".jdx", ".xlr", ".scn", ".lnk", ".txt"};
    for (const char* e : exts) WriteAll(P(std::string("b") + e), "x");
    // The first argument is the path without an extension. With false the scan settings and the
    // export list are kept; with true they go too. Comparing the whole folder shows both files
    // wrongly kept and files wrongly removed, such as b.txt.
    MBASEERASEDATA(P("b"), false);
    std::set<std::string> left;
    for (const auto& f : fs::directory_iterator(dir)) left.insert(f.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"b.scn", "b.lnk", "b.txt"}));
    MBASEERASEDATA(P("b"), true);
    MBASEERASEDATA(P("gone"), true);  // missing files are no error
    left.clear();
    for (const auto& f : fs::directory_iterator(dir)) left.insert(f.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"b.txt"}));
}

// --- file lists ---------------------------------------------------------------------

namespace {

// CRC-64 keys of names, computed by crcmod (an implementation we did not
// write): the Jones polynomial, reflected, preset all ones, no final xor.
std::vector<int64_t> CrcmodKeys(const std::vector<std::string>& upperNames) {
    // The script sits inside double quotes on the command line, so it may use single quotes only.
    // The names are put in single quotes and must not contain any. They are hashed as given, so
    // the caller supplies them in upper case.
    std::string script =
        "import crcmod,sys\n"
        "f=crcmod.mkCrcFun(0x1AD93D23594C935A9,initCrc=2**64-1,rev=True,xorOut=0)\n"
        "for n in sys.argv[1:]: print(f(n.encode('latin-1')))\n";
    std::string cmd = "/usr/bin/python3 -c \"" + script + "\"";
    for (const std::string& n : upperNames) cmd += " '" + n + "'";
    std::vector<int64_t> keys;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return keys;
    // Twenty digits and a newline fit easily. The keys use all 64 bits, so each line is read as
    // unsigned and then converted to the signed type they are stored in; reading it as signed
    // would overflow for the upper half.
    char line[64];
    while (fgets(line, sizeof line, p)) keys.push_back(static_cast<int64_t>(std::stoull(line)));
    pclose(p);
    return keys;
}

}  // namespace

TEST_F(BasesDb, NameKeysEqualAnIndependentCrc64) {
    RECFILEBASE fb = FileBase(1, "files");
    std::vector<std::string> names{"readme.txt", "KELVOX11.ZIP", "Mixed-Case_File.7z", "a"};
    // Position -1 appends, so the keys end up in the order of the names. The lower and mixed case
    // names must give the same keys as the upper case ones hashed by the script.
    for (const std::string& n : names) ASSERT_TRUE(SETFILELISTINDEX(fb, -1, n));
    ASSERT_TRUE(SETFILELISTINDEX(fb, -1, ""));  // an entry without a name
    auto keys = ReadValues<int64_t>(P("files.dfx"));
    std::vector<int64_t> want = CrcmodKeys({"README.TXT", "KELVOX11.ZIP", "MIXED-CASE_FILE.7Z", "A"});
    ASSERT_EQ(want.size(), 4u) << "python3 with crcmod is needed";
    want.push_back(-1);
    EXPECT_EQ(keys, want);

    // Overwriting one key in place.
    ASSERT_TRUE(SETFILELISTINDEX(fb, 1, "readme.txt"));
    keys = ReadValues<int64_t>(P("files.dfx"));
    // Positions count from 0, and replacing a key must not lengthen the file. Slot 1 now holds the
    // key of readme.txt, the same value as slot 0.
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[1], want[0]);
}

TEST_F(BasesDb, FindAndDuplicateChecks) {
    RECFILEBASE a = FileBase(1, "a"), b = FileBase(2, "b");
    WriteRecords(P("fbases.dat"), std::vector{a, b});
    WriteRecords(P("a.dir"), std::vector{Entry("File.zip", FDIRDELETED), Entry("Other.zip"),
                                          Entry("File.zip", FDIRFREE)});
    // The key file runs parallel to the .dir file, one key per record in the same order. A key
    // found at position n therefore points to record n, and the two files have to be filled alike.
    for (const char* n : {"File.zip", "Other.zip", "File.zip"}) SETFILELISTINDEX(a, -1, n);
    // Base b gets a key but no .dir file. A duplicate check still finds the name, which shows it
    // relies on the keys, whereas GETFILEFROMBASE needs the record itself.
    SETFILELISTINDEX(b, -1, "only_in_b.txt");

    RECFILELIST r = Zeroed<RECFILELIST>();
    EXPECT_EQ(GETFILEFROMBASE("File.zip", a, r), 2) << "the deleted entry is passed over";
    EXPECT_EQ(+r.Flags, FDIRFREE);
    // Both spellings have the same key, as keys are made from upper case names, so the stored name
    // decides here. ISDUPLICATEFILE has no such step and reports FILE.ZIP as present.
    EXPECT_EQ(GETFILEFROMBASE("FILE.ZIP", a, r), -1) << "the name must match with case";
    EXPECT_EQ(GETFILEFROMBASE("File.zip", b, r), -1) << "b has no .dir";

    struct Case {
        const RECFILEBASE* base;
        const char* name;
        // When this is true the other bases are searched too, so "only_in_b.txt" becomes a
        // duplicate for base a, and "file.zip" for base b.
        bool all;
        bool dup;
    } cases[] = {
        {&a, "FILE.ZIP", false, true},      {&a, "other.ZIP", false, true},
        {&a, "only_in_b.txt", false, false}, {&a, "only_in_b.txt", true, true},
        {&b, "file.zip", true, true},        {&b, "nowhere.zip", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ISDUPLICATEFILE(*c.base, c.name, c.all), c.dup) << c.name << " all=" << c.all;
    RECFILEBASE noKeys = FileBase(3, "nokeys");
    EXPECT_FALSE(ISDUPLICATEFILE(noKeys, "File.zip", false));
}

TEST_F(BasesDb, TotalsAndStats) {
    RECFILEBASE fb = FileBase(1, "stats");
    // The count is the file size divided by the record size. An odd 243 bytes can't be exactly two
    // records, so the result also shows that an incomplete record at the end is ignored.
    WriteAll(P("stats.dir"), std::string(243, '\0'));
    EXPECT_EQ(GETTOTALFILES(fb), 2);
    RECFILEBASE none = fb;
    // The name alone decides: FileName still points to stats.dir with its two records, yet a base
    // called "None" counts as empty.
    none.Name = "None";
    EXPECT_EQ(GETTOTALFILES(none), 0);
    EXPECT_EQ(GETTOTALFILES(FileBase(2, "missing")), 0);

    // The top seven bits of a packed date are the years since 1980: 0x50210000 holds 40 and so
    // means 2020. The last value holds 114 and is negative as a signed number, so comparing signed
    // would make it the oldest.
    const int32_t d2020 = 0x50210000, d2024 = 0x586F6DAF;
    const int32_t d2050 = static_cast<int32_t>(0xE4210000u);  // sign bit set: 2094
    WriteRecords(P("stats.dir"),
                 std::vector{Entry("a", 0, d2020), Entry("b", FDIRFREE | FDIRHATCHED, d2024),
                             Entry("c", FDIRDELETED, d2050), Entry("d", FDIROFFLINE, d2050),
                             Entry("e", FDIRINVALID, d2050), Entry("f", FDIRFAILED, d2050),
                             Entry("g", 0, d2050)});
    // The starting values differ from the results expected below, so an output that was never
    // written would show up. The call for the "None" base must likewise overwrite the earlier
    // figures with zeros.
    int32_t total = -1, fresh = -1;
    uint32_t newest = 1;
    GETFILEBASESTATS(fb, static_cast<uint32_t>(d2020), total, fresh, newest);
    // Entries a, b and g count; deleted, offline, invalid and failed ones don't. Of those three, b
    // and g are newer than the given date, while a has exactly that date and is not fresh.
    EXPECT_EQ(total, 3);
    EXPECT_EQ(fresh, 2);
    EXPECT_EQ(newest, static_cast<uint32_t>(d2050));
    GETFILEBASESTATS(none, 0, total, fresh, newest);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(fresh, 0);
    EXPECT_EQ(newest, 0u);
}

TEST_F(BasesDb, HatchPendingMatchesTheWholeBaseNumber) {
    EXPECT_FALSE(ISHATCHPENDING(2, "file.zip")) << "no hatch list";
    // Each line starts with a base number and a file name, closed by colons. Both must match in
    // full: a plain text search would find "2:file.zip" inside the first line and wrongly report
    // base 2.
    WriteAll(P("hatch.dat"), "12:file.zip:extra\n5:other.zip:\n");
    EXPECT_FALSE(ISHATCHPENDING(2, "file.zip"));
    EXPECT_TRUE(ISHATCHPENDING(12, "file.zip"));
    EXPECT_TRUE(ISHATCHPENDING(5, "other.zip"));
    EXPECT_FALSE(ISHATCHPENDING(5, "other"));
    EXPECT_FALSE(ISHATCHPENDING(1, "file.zip"));
}

// --- TFileDB -------------------------------------------------------------------------

namespace {

// A .des of the given lines, each one length byte and the text.
std::string DescBytes(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) {
        // One byte can hold lengths up to 255, so the 200 characters used below still fit. The
        // cast may give a negative char, but the byte written is the same.
        out += static_cast<char>(l.size());
        out += l;
    }
    return out;
}

}  // namespace

TEST_F(BasesDb, FileDbMovesSkipDeleted) {
    WriteRecords(P("list.dir"), std::vector{Entry("d1", FDIRDELETED), Entry("d2", FDIRDELETED),
                                             Entry("three"), Entry("d4", FDIRDELETED),
                                             Entry("five")});
    WriteAll(P("list.des"), "");
    TFileDB db;
    EXPECT_EQ(db.OPENBASE(false), -1) << "no base name";
    db.BaseName = "list";
    ASSERT_EQ(db.OPENBASE(false), 0);
    EXPECT_EQ(+db.Total, 5);

    // With true, deleted records are passed over. Records 1 and 2 are deleted, so the search from
    // the start stops at the third, and SEEKNEXT then jumps over the fourth.
    db.SEEKFIRST(0, true);
    ASSERT_TRUE(db.Found);
    EXPECT_EQ(db.Current.FileName.str(), "three");
    db.SEEKNEXT();
    ASSERT_TRUE(db.Found);
    EXPECT_EQ(db.Current.FileName.str(), "five");
    db.SEEKNEXT();
    EXPECT_FALSE(db.Found);

    db.SEEKFIRST(5, true);
    ASSERT_TRUE(db.Found);
    db.SEEKPREV();
    ASSERT_TRUE(db.Found);
    EXPECT_EQ(db.Current.FileName.str(), "three");
    db.SEEKPREV();
    EXPECT_FALSE(db.Found) << "only deleted records before it";

    // Records count from 1, so 2 is "d2". The choice made here also holds for the moves that
    // follow: SEEKPREV now stops at the deleted "d1".
    db.SEEKFIRST(2, false);
    ASSERT_TRUE(db.Found);
    EXPECT_EQ(db.Current.FileName.str(), "d2");
    db.SEEKPREV();
    ASSERT_TRUE(db.Found);
    EXPECT_EQ(db.Current.FileName.str(), "d1");
    db.SEEKPREV();
    EXPECT_FALSE(db.Found) << "nothing before the first record";
    db.CLOSEBASE();

    // When every record is deleted, the search has nothing to stop at and must end at the end of
    // the file with Found false.
    WriteRecords(P("dead.dir"), std::vector{Entry("x", FDIRDELETED), Entry("y", FDIRDELETED)});
    WriteAll(P("dead.des"), "");
    TFileDB dead;
    dead.BaseName = "dead";
    ASSERT_EQ(dead.OPENBASE(false), 0);
    dead.SEEKFIRST(1, true);
    EXPECT_FALSE(dead.Found);
}

TEST_F(BasesDb, FileDbOpensAndCreates) {
    TFileDB db;
    db.BaseName = "fresh";
    // Without permission to create, a missing base is an error and leaves no file behind. With
    // true both files are made, and the new base opens with no records.
    EXPECT_EQ(db.OPENBASE(false), -1);
    EXPECT_FALSE(fs::exists(P("fresh.dir")));
    ASSERT_EQ(db.OPENBASE(true), 0);
    EXPECT_TRUE(fs::exists(P("fresh.dir")));
    EXPECT_TRUE(fs::exists(P("fresh.des")));
    EXPECT_EQ(+db.Total, 0);
    db.SEEKFIRST(1, false);
    EXPECT_FALSE(db.Found);
}

TEST_F(BasesDb, FileDbDescriptionsAreClampedToTheRecord) {
    std::string longLine(200, 'L');
    std::vector<std::string> many;
    for (int i = 0; i < 120; ++i) many.push_back("line " + std::to_string(i + 1));
    std::string des = DescBytes({"first", longLine, "third"});
    // DescPtr is a byte offset into the .des file. The first three lines take 6 + 201 + 6 bytes,
    // length bytes included, so the long list starts at 213.
    const int32_t manyAt = static_cast<int32_t>(des.size());
    des += DescBytes(many);
    WriteAll(P("d.des"), des);

    RECFILELIST three = Entry("three");
    three.DescPtr = 0;
    three.DescLines = 3;
    RECFILELIST none = Entry("none");
    none.DescPtr = 0;
    none.DescLines = 0;
    RECFILELIST lots = Entry("lots");
    lots.DescPtr = manyAt;
    lots.DescLines = 200;  // more than a record can carry
    RECFILELIST cut = Entry("cut");
    // The offset skips everything but the last line, so this record asks for five lines where the
    // file has one.
    cut.DescPtr = manyAt + static_cast<int32_t>(DescBytes({many.begin(), many.end() - 1}).size());
    cut.DescLines = 5;  // only one line left in the file
    WriteRecords(P("d.dir"), std::vector{three, none, lots, cut});

    TFileDB db;
    db.BaseName = "d";
    ASSERT_EQ(db.OPENBASE(false), 0);
    db.SEEKFIRST(1, false);
    db.GETDESCRIPTION();
    EXPECT_EQ(db.Description[0], "first");
    // Just 160 of the 200 characters are kept, but the reader must still step over the other 40.
    // Otherwise it would take a letter of this line for the next length byte.
    EXPECT_EQ(db.Description[1], std::string(160, 'L')) << "cut to 160";
    EXPECT_EQ(db.Description[2], "third") << "the next line starts in place";
    EXPECT_EQ(db.Description[3], "");

    db.SEEKNEXT();
    db.GETDESCRIPTION();
    // The previous record filled three lines. A record without a description must clear them, or
    // the old text would appear under the wrong file.
    for (const std::string& l : db.Description) EXPECT_EQ(l, "");

    db.SEEKNEXT();
    db.GETDESCRIPTION();
    EXPECT_EQ(db.Description[0], "line 1");
    EXPECT_EQ(db.Description[98], "line 99") << "at most 99 lines";

    db.SEEKNEXT();
    db.GETDESCRIPTION();
    EXPECT_EQ(db.Description[0], "line 120");
    EXPECT_EQ(db.Description[1], "");
}

// --- FTN addresses ------------------------------------------------------------------

TEST(FtnAddress, ParseCases) {
    struct Case {
        const char* text;
        bool ok;
        RECECHOMAILADDR want;
    } cases[] = {
        {"1:2/3", true, {1, 2, 3, 0}},
        {"1:2/3.4", true, {1, 2, 3, 4}},
        {"1:2/3.4@fidonet", true, {1, 2, 3, 4}},
        {"2:5020/1042@fidonet.org", true, {2, 5020, 1042, 0}},
        {"Joe Sysop@1:2/3", true, {1, 2, 3, 0}},
        {"joe@home@21:1/100.7", true, {21, 1, 100, 7}},
        {"@1:2/3", true, {1, 2, 3, 0}},
        {"65535:65535/65535.65535", true, {65535, 65535, 65535, 65535}},
        {" 3 : 633 / 280 . 5 ", true, {3, 633, 280, 5}},
        {"1:2/", true, {1, 2, 0, 0}},
        {"2/3", false, {9, 9, 9, 9}},
        {"1/2:3", false, {9, 9, 9, 9}},
        {"1:2", false, {9, 9, 9, 9}},
        {"", false, {9, 9, 9, 9}},
        {"user@domain", false, {9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        // The nines show whether the parser touched the address. A refused text must leave all
        // four parts alone, while an accepted one without a point must set Point to 0.
        RECECHOMAILADDR a{9, 9, 9, 9};
        EXPECT_EQ(STR2ADDR(c.text, a), c.ok) << c.text;
        EXPECT_EQ(+a.Zone, +c.want.Zone) << c.text;
        EXPECT_EQ(+a.Net, +c.want.Net) << c.text;
        EXPECT_EQ(+a.Node, +c.want.Node) << c.text;
        EXPECT_EQ(+a.Point, +c.want.Point) << c.text;
    }
}

// A point of 0 is left out even when points are asked for. The longest address would need 23
// characters; the result stops at 20, which cuts the point from 65535 to 65.
TEST(FtnAddress, PrintCases) {
    struct Case {
        RECECHOMAILADDR addr;
        bool withPoint;
        const char* want;
    } cases[] = {
        {{2, 5020, 1042, 0}, true, "2:5020/1042"},
        {{2, 5020, 1042, 0}, false, "2:5020/1042"},
        {{1, 2, 3, 4}, true, "1:2/3.4"},
        {{1, 2, 3, 4}, false, "1:2/3"},
        {{0, 0, 0, 0}, true, "0:0/0"},
        {{21, 4, 100, 65535}, true, "21:4/100.65535"},
        {{65535, 65535, 65535, 65535}, true, "65535:65535/65535.65"},  // 20 at most
    };
    for (const Case& c : cases) EXPECT_EQ(ADDR2STR(c.addr, c.withPoint), c.want) << c.want;
}

TEST_F(BasesDb, MatchedOwnAddress) {
    // This address is in none of the slots, so getting it back shows that no slot was chosen.
    const RECECHOMAILADDR own{9, 9, 9, 9};
    struct Case {
        const char* what;
        std::vector<RECECHOMAILADDR> slots;
        uint16_t destZone;
        RECECHOMAILADDR want;
    } cases[] = {
        {"same zone", {{2, 5020, 1042, 0}, {3, 633, 280, 0}}, 3, {3, 633, 280, 0}},
        {"first of the zone", {{2, 1, 1, 0}, {2, 2, 2, 0}}, 2, {2, 1, 1, 0}},
        {"zone above 6 without a match", {{2, 5020, 1042, 0}}, 7, own},
        {"FidoNet zone without a match: first FidoNet slot",
         {{21, 1, 100, 0}, {2, 5020, 1042, 0}, {1, 1, 1, 0}}, 4, {2, 5020, 1042, 0}},
        {"FidoNet zone, no FidoNet slot", {{21, 1, 100, 0}}, 1, own},
        {"othernet zone matched", {{2, 5020, 1042, 0}, {21, 1, 100, 0}}, 21, {21, 1, 100, 0}},
        {"zone 0 never takes an unused slot", {{2, 5020, 1042, 0}}, 0, own},
    };
    for (const Case& c : cases) {
        // All slots are cleared for each case, so none from a longer list remains. The unused ones
        // then have zone 0, which is why a destination in zone 0 must not match them.
        std::memset(BBSCFG.NetAddress, 0, sizeof(BBSCFG.NetAddress));
        for (std::size_t i = 0; i < c.slots.size(); ++i) BBSCFG.NetAddress[i] = c.slots[i];
        RECECHOMAILADDR dest{c.destZone, 1, 2, 0};
        RECECHOMAILADDR got = GETMATCHEDADDRESS(own, dest);
        EXPECT_EQ(ADDR2STR(got, true), ADDR2STR(c.want, true)) << c.what;
    }
}

// --- echomail nodes --------------------------------------------------------------

TEST_F(BasesDb, NodesByIndexAndExactAddress) {
    // Nodes 1 and 2 share an address and differ in being active, which lets the cases separate the
    // two filters, active nodes only and the skipped index.
    WriteRecords(P("echonode.dat"),
                 std::vector{EchoNode(1, {2, 5020, 1042, 0}, false), EchoNode(2, {2, 5020, 1042, 0}),
                             EchoNode(3, {1, 2, 3, 4})});
    RECECHOMAILNODE n = Zeroed<RECECHOMAILNODE>();
    ASSERT_TRUE(GETNODEBYINDEX(3, n));
    EXPECT_EQ(+n.Address.Point, 4);
    EXPECT_FALSE(GETNODEBYINDEX(4, n));

    struct Case {
        const char* text;
        bool activeOnly;
        // This is the Index of a node to pass over, not a number of matches: skipping 1 finds node
        // 2, and skipping 2 finds node 1.
        int32_t skip;
        int32_t want;  // 0: none
    } cases[] = {
        {"2:5020/1042", false, 0, 1},
        {"2:5020/1042", true, 0, 2},
        {"2:5020/1042@fidonet", false, 1, 2},
        {"2:5020/1042", false, 2, 1},
        {"2:5020/1042", true, 2, 0},  // the only other one is inactive
        {"1:2/3.4", false, 0, 3},
        {"1:2/3", false, 0, 0},  // the point must match too
        {"not an address", false, 0, 0},
    };
    for (const Case& c : cases) {
        // The record starts with a recognisable Index of 77, so the 0 expected after a miss proves
        // that the call cleared it.
        RECECHOMAILNODE got = EchoNode(77, {7, 7, 7, 7});
        EXPECT_EQ(GETNODEBYADDRESS(c.text, got, c.activeOnly, c.skip), c.want != 0) << c.text;
        EXPECT_EQ(+got.Index, c.want) << c.text << " (a miss leaves a zeroed record)";
    }
    fs::remove(P("echonode.dat"));
    EXPECT_FALSE(GETNODEBYINDEX(3, n));
}

TEST_F(BasesDb, NodesByBestAddress) {
    WriteRecords(P("echonode.dat"),
                 std::vector{EchoNode(1, {2, 5020, 100, 0}), EchoNode(2, {2, 5020, 1, 0}),
                             EchoNode(3, {2, 5030, 1, 0}), EchoNode(4, {2, 5020, 1042, 0}),
                             EchoNode(5, {2, 5020, 1042, 7}), EchoNode(6, {21, 1, 100, 0}),
                             EchoNode(7, {3, 633, 1, 0}, false)});
    // The search goes from close to loose: full address, address without point, net, zone, then
    // any FidoNet zone. For 2:5020/999 the net matches nodes 1, 2, 4 and 5, and node 2 wins as it
    // is the net's host, with node number 1.
    struct Case {
        const char* what;
        RECECHOMAILADDR addr;
        bool activeOnly;
        int32_t skip;
        int32_t want;
    } cases[] = {
        {"4D match", {2, 5020, 1042, 7}, false, 0, 5},
        {"3D match beats net", {2, 5020, 1042, 3}, false, 0, 4},
        {"net host wins among net matches", {2, 5020, 999, 0}, false, 0, 2},
        {"net host not skipped twice", {2, 5020, 999, 0}, false, 2, 1},
        {"zone only", {2, 9999, 9, 0}, false, 0, 1},
        {"FidoNet zones 1..6", {4, 1, 1, 0}, true, 0, 1},
        {"othernet zone", {21, 2, 2, 0}, false, 0, 6},
        {"inactive passed over", {3, 633, 1, 0}, true, 0, 1},
        {"inactive counted without active only", {3, 633, 1, 0}, false, 0, 7},
        {"no match", {99, 1, 1, 0}, false, 0, 0},
    };
    for (const Case& c : cases) {
        RECECHOMAILNODE got = Zeroed<RECECHOMAILNODE>();
        EXPECT_EQ(GETNODEBYADDRESS2(c.addr, got, c.activeOnly, c.skip, true), c.want != 0) << c.what;
        EXPECT_EQ(+got.Index, c.want) << c.what;
    }
    // The last argument allows the looser matches. With false, 2:5020/999 finds nothing although
    // the same address found the net host above.
    RECECHOMAILNODE got = Zeroed<RECECHOMAILNODE>();
    EXPECT_FALSE(GETNODEBYADDRESS2({2, 5020, 999, 0}, got, false, 0, false)) << "exact only";
    EXPECT_TRUE(GETNODEBYADDRESS2({2, 5020, 1042, 0}, got, false, 0, false));
    EXPECT_EQ(+got.Index, 4);
}

TEST(EchoRoutes, Patterns) {
    struct Case {
        const char* route;
        RECECHOMAILADDR addr;
        bool want;
    } cases[] = {
        {"2:* 3:*", {2, 5020, 1042, 0}, true},
        {"2:* 3:*", {3, 633, 280, 1}, true},
        {"2:* 3:*", {1, 2, 3, 0}, false},
        {"2:250", {2, 250, 17, 3}, true},
        {"2:250", {2, 251, 17, 0}, false},
        {"2:250/*", {2, 250, 1, 0}, true},
        {"2:250/12", {2, 250, 12, 5}, true},  // point left out: any point
        {"2:250/12.0", {2, 250, 12, 5}, false},
        {"*:*/12", {7, 1, 12, 0}, true},
        {"  1:*  ", {1, 9, 9, 9}, true},
        {"anything", {1, 2, 3, 4}, true},  // no ":": every part is "*"
        {"", {1, 2, 3, 4}, false},
        {"2:* !2:250/*", {2, 250, 9, 0}, false},
        {"2:* !2:250/*", {2, 251, 9, 0}, true},
        {"2:* !2:250/* !2:251/*", {2, 251, 9, 0}, false},
        {"2:* !2:250/* 3:*", {3, 1, 1, 0}, true},
        {"1:* !2:* 2:250/*", {2, 250, 1, 0}, true},
        {"2:*  3:*", {3, 1, 1, 0}, false},  // an empty pattern ends the list
    };
    for (const Case& c : cases) EXPECT_EQ(ROUTEMATCHES(c.route, c.addr), c.want) << "'" << c.route << "'";
}

TEST_F(BasesDb, NodeByRouteAndStatsReset) {
    // Nodes 1, 3 and 4 all route zone 2, but node 1 is inactive, so file order makes 3 the answer.
    WriteRecords(P("echonode.dat"),
                 std::vector{EchoNode(1, {2, 1, 1, 0}, false, "2:*"), EchoNode(2, {2, 2, 2, 0}, true, "3:*"),
                             EchoNode(3, {2, 3, 3, 0}, true, "2:* 1:*"), EchoNode(4, {2, 4, 4, 0}, true, "2:*")});
    RECECHOMAILNODE n = EchoNode(55, {0, 0, 0, 0});
    ASSERT_TRUE(GETNODEBYROUTE({2, 5020, 1042, 0}, n));
    EXPECT_EQ(+n.Index, 3) << "first active node that routes it";
    ASSERT_TRUE(GETNODEBYROUTE({3, 1, 1, 0}, n));
    EXPECT_EQ(+n.Index, 2);
    // The marker is set again because the two successful lookups replaced the record. Unlike
    // GETNODEBYADDRESS, a miss here doesn't clear it.
    n = EchoNode(55, {0, 0, 0, 0});
    EXPECT_FALSE(GETNODEBYROUTE({4, 1, 1, 0}, n));
    EXPECT_EQ(+n.Index, 55) << "unchanged when nothing routes it";

    RECECHOMAILNODE s = EchoNode(1, {1, 1, 1, 0});
    for (int i = 0; i < 7; ++i) s.Stats[i] = 100 + i;
    s.Stats2 = 9;
    // Stats[2] gets the time of the reset instead of 0. Reading the clock before and after the
    // call gives a range that holds even if the second changes in between.
    uint32_t before = CURDATEUNIX();
    ECHORESETSTATS(s);
    uint32_t after = CURDATEUNIX();
    for (int i : {0, 1, 3, 4, 5, 6}) EXPECT_EQ(+s.Stats[i], 0);
    EXPECT_GE(static_cast<uint32_t>(s.Stats[2]), before);
    EXPECT_LE(static_cast<uint32_t>(s.Stats[2]), after);
    EXPECT_EQ(+s.Stats2, 0);
}
