/*
 * Runs the FidoNet outbound helpers, from file names and tag filters to flow files, the send queue
 * and the bundler, mostly on a temporary directory tree. The functions find their files through
 * the globals BBSCFG and KUTIL, so the fixture points these at the tree before a test runs. Tests
 * write raw records or small files, call a function and read the disk back. A node's files share
 * one base name, and the .bsy file of that name decides whether its queue may be touched.
 */
#include "kutil/KUTIL_Database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utime.h>

#include "data/BBS_DATABASE.h"
#include "foundation/m_FileIO.h"
#include "kutil/KUTIL_EchoExport.h"
#include "kutil/KUTIL_Status.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct FtnRoot : ::testing::Test {
    TempDir Dir;
    // Copied while the fixture is constructed, which is before SetUp overwrites BBSCFG. TearDown
    // puts it back for the other tests in the program.
    RECCONFIG Saved = BBSCFG;
    void SetUp() override {
        BBSCFG = RECCONFIG{};
        fs::create_directories(Dir / "data");
        fs::create_directories(Dir / "out");
        fs::create_directories(Dir / "sema");
        fs::create_directories(Dir / "pkt");
        // The paths end in a slash because names are appended to them directly.
        BBSCFG.DataPath = Dir.Slash() + "data/";
        BBSCFG.OutboundPath = Dir.Slash() + "out/";
        BBSCFG.SemaphorePath = Dir.Slash() + "sema/";
        // Our own address, 2:200/1. The expected names follow from it: net 200 is 00c8 in hex, so
        // node 2:200/2 has the base name 00c80002.
        BBSCFG.NetAddress[0] = RECECHOMAILADDR{2, 200, 1, 0};
        BBSCFG.NetPrimary[0] = 1;
        BBSCFG.NetDomain[0] = "fidonet";
        KUTIL.PacketPath = Dir.Slash() + "pkt/";
        KUTIL.TempPath = Dir.Slash() + "pkt/";
    }
    void TearDown() override {
        BBSCFG = Saved;
        KUTIL.PacketPath.clear();
    }
    // The default domain is the one SetUp gives our own address, so a node is foreign only by its
    // zone unless a test passes another domain. Fields not set here are zero or empty.
    static RECECHOMAILNODE Node(int32_t Index, RECECHOMAILADDR A, const std::string& Domain = "fidonet") {
        RECECHOMAILNODE n{};
        n.Index = Index;
        n.Active = 1;
        n.Address = A;
        n.Domain = Domain;
        return n;
    }
    // The file is a plain run of records as they lie in memory. Each call replaces the whole file,
    // so a test that changes a node writes the list again.
    void WriteNodes(const std::vector<RECECHOMAILNODE>& Nodes) {
        std::ofstream f(Dir.File("data/echonode.dat"), std::ios::binary);
        for (const auto& n : Nodes) f.write(reinterpret_cast<const char*>(&n), sizeof n);
    }
    // Replaces the old content, and the unnamed stream is closed at the end of the statement, so
    // the text is on disk before the next call looks for it.
    static void Touch(const std::string& Name, const std::string& Text = "") {
        std::ofstream(Name, std::ios::binary) << Text;
    }
    static std::vector<std::string> Lines(const std::string& Name) {
        std::vector<std::string> l;
        READTEXTLINES(Name, l);
        return l;
    }
};

}  // namespace

// Net in the high 16 bits, node in the low ones: 280 is 0118 and 5555 is 15b3. With a point the
// name is the point number alone, as in 00000003 for point 3.
TEST(FtnNames, HexNamesOfAddresses) {
    struct Case { RECECHOMAILADDR A; const char* Hex; } cases[] = {
        {{2, 280, 5555, 0}, "011815b3"},
        {{1, 1, 1, 0}, "00010001"},
        {{2, 5020, 1042, 3}, "00000003"},
        {{3, 65535, 65535, 0}, "ffffffff"},
    };
    for (const auto& c : cases) EXPECT_EQ(ADDR2HEX(c.A), c.Hex) << c.Hex;
}

TEST(FtnNames, ArcMailNamesAreTheNetAndNodeDifference) {
    // FTS-5005: (net difference shl 16) or node difference, a point's own number.
    struct Case { RECECHOMAILADDR From, To; const char* Name; } cases[] = {
        {{2, 200, 1, 0}, {2, 200, 2, 0}, "0000ffff"},
        {{2, 201, 5, 0}, {2, 200, 2, 0}, "00010003"},
        {{2, 200, 1, 0}, {2, 200, 1, 7}, "00000007"},
    };
    // The difference is From minus To, each half kept to 16 bits: nodes 1 - 2 give -1, which is
    // ffff, and 201/5 to 200/2 gives 0001 and 0003.
    for (const auto& c : cases) EXPECT_EQ(GETARCMAILNAME(c.From, c.To), c.Name) << c.Name;
}

TEST(FtnNames, SameAddressComparesAllFourParts) {
    EXPECT_TRUE(ISSAMEADDRESS({2, 200, 1, 0}, {2, 200, 1, 0}));
    EXPECT_FALSE(ISSAMEADDRESS({2, 200, 1, 0}, {2, 200, 1, 1}));
    EXPECT_FALSE(ISSAMEADDRESS({2, 200, 1, 0}, {1, 200, 1, 0}));
}

TEST_F(FtnRoot, OutboundFoldersOfOwnForeignZoneAndPoints) {
    struct Case { RECECHOMAILNODE N; std::string Folder; } cases[] = {
        {Node(1, {2, 200, 2, 0}), Dir.Slash() + "out/"},
        {Node(2, {2, 200, 2, 4}), Dir.Slash() + "out/00c80002.pnt/"},
        {Node(3, {21, 1, 100, 0}, "FidoNet"), Dir.Slash() + "fidonet.015/"},
        {Node(4, {21, 1, 100, 9}, "FidoNet"), Dir.Slash() + "fidonet.015/00010064.pnt/"},
        {Node(5, {2, 200, 2, 0}, "othernet"), Dir.Slash() + "othernet.002/"},
    };
    // Our own zone and domain use the outbound folder itself. Anything else gets a folder beside
    // it, named by the domain in lower case and the zone as three hex digits, so zone 21 is .015.
    // The last case shares our zone number and still moves out because its domain differs. A point
    // adds a .pnt folder named after the net and node it belongs to.
    for (const auto& c : cases) EXPECT_EQ(GETOUTBOUNDPATH(c.N), c.Folder) << c.Folder;
    EXPECT_TRUE(ISOWNZONE(Node(1, {2, 1, 1, 0}, "FIDONET")));
    EXPECT_FALSE(ISOWNZONE(Node(1, {3, 1, 1, 0})));
}

// Mode 1 steps the last character on from the given name alone: 9 goes to a, y goes back to 0.
// Mode 0 looks at the disk and returns the first name not in use, starting with the given one.
TEST_F(FtnRoot, NextBundleNames) {
    const std::string x = Dir.Slash() + "x";
    struct Case { uint8_t Mode; std::string In, Out; } mode1[] = {
        {1, "x.mo9", "x.moa"}, {1, "x.mo0", "x.mo1"}, {1, "x.moy", "x.mo0"},
        {1, "x.moz", "x.mo0"}, {1, "x.mo_", "x.mo1"}, {1, "x.MO3", "x.mo4"},
    };
    for (const auto& c : mode1)
        EXPECT_EQ(GETNEXTBUNDLENAME(c.Mode, Dir.Slash() + c.In), Dir.Slash() + c.Out) << c.In;
    // Nothing exists yet, so the name comes back unchanged.
    EXPECT_EQ(GETNEXTBUNDLENAME(0, x + ".mo0"), x + ".mo0");
    for (char c = '0'; c <= '9'; ++c) Touch(x + ".mo" + c);
    EXPECT_EQ(GETNEXTBUNDLENAME(0, x + ".mo0"), x + ".moa");
    EXPECT_EQ(GETNEXTBUNDLENAME(1, x + ".mo9"), x + ".moa");  // the disk is not read
    for (char c = 'a'; c <= 'y'; ++c) Touch(x + ".mo" + c);
    EXPECT_EQ(GETNEXTBUNDLENAME(0, x + ".mo0"), x + ".moz");  // every name taken
}

TEST_F(FtnRoot, TagFilters) {
    // The index 12 is what U12 matches and U13 does not.
    RECECHOMAILNODE n = Node(12, {2, 200, 2, 0});
    n.Flags = 1u << 0 | 1u << 2;  // A and C
    n.Level = 10;
    // Group 2 sits in a later slot, so G2 must search the whole list and not just its first entry.
    n.Groups[3] = 2;
    struct Case { const char* Filter; bool Result; } cases[] = {
        {"", true},          {"FA&S10", true},  {"fa&s10", true}, {"!FA", false},
        {"FB", false},       {"FA&FB", false},  {"FA|FB", true},  {"G1|G2", true},
        {"G1", false},       {"S11", false},    {"U12", true},    {"U13", false},
        {"(FB|FC)&S5", true}, {"X1", false},    {"F1", false},    {"FAS10", true},
    };
    // An empty filter lets the node through. S asks for at least that level: 10 passes S10 and
    // fails S11. Letters count in either case, an unknown test such as X1 is false, and FAS10
    // works without an operator between its two tests.
    for (const auto& c : cases) EXPECT_EQ(CHECKTAGFILTER(n, c.Filter), c.Result) << c.Filter;
}

TEST_F(FtnRoot, BasesByTagAndByName) {
    RECMESSAGEBASE a{}, b{};
    a.Index = 1;
    a.EchoTag = "Fido.Test";
    a.FileName = "fidotest";
    b.Index = 2;
    b.EchoTag = "FIDO.TEST";
    {
        // The inner block closes the file, so both records are on disk before the first lookup.
        std::ofstream f(Dir.File("data/mbases.dat"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(&a), sizeof a);
        f.write(reinterpret_cast<const char*>(&b), sizeof b);
    }
    RECMESSAGEBASE out{};
    // Both tags match, as case is ignored, and the record read first wins.
    ASSERT_TRUE(GETMBASEBYTAG("FIDO.TEST", out));
    EXPECT_EQ(out.Index, 1);  // the first in file order
    EXPECT_FALSE(GETMBASEBYTAG("OTHER", out));
    // The flag picks the field: true compares the tag, false the file name. "fido.test" is a tag
    // here, while the file name has no dot, so the third check fails.
    EXPECT_TRUE(MBASEEXISTS("fido.test", true));
    EXPECT_TRUE(MBASEEXISTS("FIDOTEST", false));
    EXPECT_FALSE(MBASEEXISTS("fido.test", false));
    RECFILEBASE fb{};
    EXPECT_FALSE(GETFBASEBYTAG("FIDO.TEST", fb));  // no fbases.dat
    EXPECT_FALSE(FBASEEXISTS("x", true));
}

// The record is found by its Index, not by its place in the file: Index 9 is the second record.
TEST_F(FtnRoot, EchoNodeWrittenBackByIndex) {
    WriteNodes({Node(4, {2, 200, 2, 0}), Node(9, {2, 200, 3, 0})});
    RECECHOMAILNODE n = Node(9, {2, 200, 3, 0});
    n.BundleChar = 'c';
    EXPECT_TRUE(SAVEECHONODE(n));
    // Read into an empty record, so the 'c' can have come only from the file.
    RECECHOMAILNODE back{};
    ASSERT_TRUE(GETNODEBYINDEX(9, back));
    EXPECT_EQ(back.BundleChar, 'c');
    n.Index = 5;
    EXPECT_FALSE(SAVEECHONODE(n));
    n.Index = -1;
    EXPECT_FALSE(SAVEECHONODE(n));
}

TEST(FtnNames, TimeSerialsDiffer) {
    // Two calls in a row must differ, since serials become packet names and equal ones would
    // collide in a folder.
    const std::string a = GETTIMESERIAL(), b = GETTIMESERIAL();
    EXPECT_EQ(a.size(), 8u);
    EXPECT_NE(a, b);
    EXPECT_LE(std::stoul(a, nullptr, 16), 318639999ul);
}

TEST_F(FtnRoot, BusyFileLiveUpTo7200Seconds) {
    const std::string p = Dir.Slash() + "out/00c80002";
    // With true as the last argument the call just asks whether the node is free. It leaves no
    // file behind, which is why the next call can still create one.
    EXPECT_TRUE(CREATEBUSY(0, p, true));
    EXPECT_TRUE(CREATEBUSY(0, p, false));
    EXPECT_FALSE(CREATEBUSY(0, p, false));
    EXPECT_FALSE(CREATEBUSY(0, p, true));
    // Sets the file's time back instead of waiting. The ASSERT macro returns from the lambda
    // without a value, so the lambda has to be void.
    auto age = [&](int Seconds) {
        const time_t t = time(nullptr) - Seconds;
        struct utimbuf u{t, t};
        ASSERT_EQ(utime((p + ".bsy").c_str(), &u), 0);
    };
    // The limit itself still counts as live. One second more and the file is taken for a leftover,
    // and replaced.
    age(7200);
    EXPECT_FALSE(CREATEBUSY(0, p, false));
    age(7201);
    EXPECT_TRUE(CREATEBUSY(0, p, false));
    EXPECT_FALSE(CREATEBUSY(0, p, false));  // the new one is live
}

TEST_F(FtnRoot, FlowFileEntriesOnceAndRemovedByAnyFlag) {
    const RECECHOMAILNODE n = Node(1, {2, 200, 2, 0});
    const std::string flo = Dir.Slash() + "out/00c80002.flo";
    const std::string pkt = Dir.Slash() + "out/abc.pkt";
    EXPECT_TRUE(ADDPKTTOFLO(n.Address, flo, pkt));
    // The second call succeeds as well, but the entry is already there and is not written twice.
    EXPECT_TRUE(ADDPKTTOFLO(n.Address, flo, pkt));
    EXPECT_EQ(Lines(flo), std::vector<std::string>{"^" + pkt});
    EXPECT_FALSE(fs::exists(Dir.Slash() + "out/00c80002.bsy"));  // released
    // The packet stands here once behind # and once bare. Both lines must go, whatever their
    // prefix, while the ~ line and the note stay.
    Touch(Dir.Slash() + "out/00c80002.hlo", "#" + pkt + "\n~/other/file\n" + pkt + "\n!note\n");
    EXPECT_TRUE(READFLOWFILE(pkt, n));
    // The packet was its one entry, so the emptied flow file is deleted.
    EXPECT_FALSE(fs::exists(flo));
    EXPECT_EQ(Lines(Dir.Slash() + "out/00c80002.hlo"),
              (std::vector<std::string>{"~/other/file", "!note"}));
    // A mailer holding the node: nothing changes.
    Touch(Dir.Slash() + "out/00c80002.bsy");
    EXPECT_FALSE(ADDPKTTOFLO(n.Address, flo, pkt));
    EXPECT_FALSE(READFLOWFILE("/other/file", n));
    EXPECT_FALSE(fs::exists(flo));
    // The busy file belongs to the mailer. A call that could not get it must not remove it either.
    EXPECT_TRUE(fs::exists(Dir.Slash() + "out/00c80002.bsy"));
}

TEST_F(FtnRoot, QueueHolds200AndMarksMissingFiles) {
    Touch(Dir.Slash() + "f", "12345");
    TProtocolQueue q;
    // A name with no visible character is refused even though the file check is off.
    EXPECT_FALSE(q.ADD(false, Dir.Slash(), "", " \0 "));
    // With true the file has to exist. With false a missing one is queued all the same, marked
    // with status 5.
    EXPECT_FALSE(q.ADD(true, Dir.Slash(), "", "missing"));
    EXPECT_TRUE(q.ADD(false, Dir.Slash(), "", "missing"));
    EXPECT_EQ(q.QData[0].Status, 5);
    EXPECT_TRUE(q.ADD(true, Dir.Slash(), "sent.pkt", "f"));
    EXPECT_EQ(q.QData[1].FileNew, "sent.pkt");
    // Just the five bytes of "12345"; the missing file adds nothing to the total.
    EXPECT_EQ(q.QSize, 5);
    ASSERT_TRUE(q.NEXT());
    // QPos counts from 1, so position 2 is QData[1].
    EXPECT_EQ(q.QPos, 2);  // the missing one is passed over
    EXPECT_FALSE(q.NEXT());
    while (q.QTotal < 200) ASSERT_TRUE(q.ADD(true, Dir.Slash(), "", "f"));
    // The queue is full at 200 entries, and the next one is refused though its file exists.
    EXPECT_FALSE(q.ADD(true, Dir.Slash(), "", "f"));
    q.CLEAR();
    EXPECT_EQ(q.QTotal, 0);
    EXPECT_EQ(q.QSize, 0);
}

TEST_F(FtnRoot, ClearOutboundQueuesFlowNetmailAndFilebox) {
    RECECHOMAILNODE n = Node(1, {2, 200, 2, 0});
    fs::create_directories(Dir / "box");
    n.UseFilebox = 2;
    n.FileboxDir = Dir.Slash() + "box";
    // With this limit the 2000-byte file in the filebox is passed over and the 1-byte file is
    // taken.
    n.CrashLimit = 1;
    Touch(Dir.Slash() + "box/big", std::string(2000, 'x'));
    Touch(Dir.Slash() + "box/small", "x");
    Touch(Dir.Slash() + "out/a.zip", "zip");
    // One usable entry: the note, the empty line and the file that does not exist are not queued.
    Touch(Dir.Slash() + "out/00c80002.flo", "^" + Dir.Slash() + "out/a.zip\n!x\n\n#" + Dir.Slash() + "gone\n");
    Touch(Dir.Slash() + "out/00c80002.hlo", Dir.Slash() + "out/a.zip\n");
    Touch(Dir.Slash() + "out/00c80002.out", "pkt");
    Touch(Dir.Slash() + "out/00c80002.hut", "pkt");
    TProtocolQueue q;
    std::string busy;
    // With true as the third argument the .hlo and .hut files and the filebox are left out. The
    // later call with false takes them too.
    CLEAROUTBOUND(0, q, true, busy, true, n);
    // The busy file's path is handed back and the file stays, so the caller has to erase it when
    // the session is over. An empty path means that the node was not obtained.
    EXPECT_EQ(busy, Dir.Slash() + "out/00c80002.bsy");
    EXPECT_TRUE(fs::exists(busy));
    std::vector<std::string> names;
    // The new name of the .out file changes from run to run, so the list compares its extension
    // alone.
    for (const auto& e : q.QData) names.push_back(e.FileName + ">" + JUSTFILEEXT(e.FileNew));
    EXPECT_EQ(names, (std::vector<std::string>{"a.zip>zip", "00c80002.out>pkt"}));
    EXPECT_NE(q.QData[1].FileNew, "00c80002.pkt");  // a time serial
    // Eight digits and ".pkt".
    EXPECT_EQ(q.QData[1].FileNew.size(), 12u);
    // Held: nothing queued, the busy file left alone.
    TProtocolQueue q2;
    CLEAROUTBOUND(0, q2, false, busy, false, n);
    EXPECT_EQ(busy, "");
    EXPECT_EQ(q2.QTotal, 0);
    // Releases what the first call took; with the file still there the node would count as held.
    FILEERASE(Dir.Slash() + "out/00c80002.bsy");
    CLEAROUTBOUND(0, q2, false, busy, true, n);
    EXPECT_EQ(q2.QTotal, 5);  // .flo, .hlo, .out, .hut and the small filebox file
}

// The checks run in a fixed order and stop at the first failure. Each step repairs just the thing
// last reported, so the next message proves that the earlier check now passes.
TEST_F(FtnRoot, AreafixErrorChain) {
    RECMESSAGEBASE echo{};
    std::string error;
    SENDAREAFIX(echo, error);
    EXPECT_EQ(error, "Address not set");
    echo.NetAddr = 1;
    SENDAREAFIX(echo, error);
    EXPECT_EQ(error, "Echotag not set");
    echo.EchoTag = "FIDO.TEST";
    SENDAREAFIX(echo, error);
    EXPECT_EQ(error, "No Netmail route");
    RECECHOMAILNODE up = Node(3, {2, 200, 2, 0});
    WriteNodes({up});
    SENDAREAFIX(echo, error);
    EXPECT_EQ(error, "Areafix password not set");
    up.FixPass = "SECRET";
    // The route is looked up in echonode.dat, so the password counts only after the file is
    // written again.
    WriteNodes({up});
    SENDAREAFIX(echo, error);
    EXPECT_EQ(error, "No Netmail base");
}

// --- Bundles ---------------------------------------------------------------------------

namespace {

// A 58-byte type 2 header from 2:200/1 and an empty end.
std::string PacketBytes() {
    // Header words are stored low byte first. The values here fit in one byte, so the high bytes
    // can stay 0.
    std::string h(58, '\0');
    h[0] = 1;                     // origin node
    h[2] = 2;                     // destination node
    h[18] = 2;                    // packet type
    h[20] = char(200);            // origin net
    h[22] = char(200);
    h[34] = 2;                    // origin zone
    h[36] = 2;
    // The two NULs end the packet where a message would otherwise begin.
    return h + std::string(2, '\0');
}

}  // namespace

TEST_F(FtnRoot, PlainPacketMovesIntoTheOutbound) {
    WriteNodes({Node(7, {2, 200, 2, 0})});
    // The extension is the Index of the node the packet is for. Index 7 exists and has no ArcType,
    // so the packet moves unpacked and is listed with ^, which tells the mailer to delete it once
    // sent. Nobody has Index 8, and that packet stays.
    Touch(KUTIL.PacketPath + "0000abcd.7", PacketBytes());
    Touch(KUTIL.PacketPath + "0000abce.8", PacketBytes());  // no such node
    BUNDLEMESSAGES();
    EXPECT_FALSE(fs::exists(KUTIL.PacketPath + "0000abcd.7"));
    EXPECT_TRUE(fs::exists(Dir.Slash() + "out/0000abcd.pkt"));
    EXPECT_EQ(Lines(Dir.Slash() + "out/00c80002.flo"),
              std::vector<std::string>{"^" + Dir.Slash() + "out/0000abcd.pkt"});
    EXPECT_TRUE(fs::exists(KUTIL.PacketPath + "0000abce.8"));
}

TEST_F(FtnRoot, PacketsWaitWhileTheNodeIsBusyOrTheArchiverFails) {
    RECECHOMAILNODE n = Node(7, {2, 200, 2, 0});
    n.ArcType = "ZIP";
    WriteNodes({n});
    // An archiver that fails.
    std::string rec(281, '\0');
    // Strings in the record are a length byte followed by the text: 33 holds the length of "ZIP"
    // at 34, and 38 the length of the command at 39.
    rec[0] = 3;
    rec[1] = 1;
    rec[33] = 3;
    rec.replace(34, 3, "ZIP");
    // The command false exits with an error whatever its arguments are, so no bundle is made.
    const std::string pack = "false %1 %2";
    rec[38] = char(pack.size());
    rec.replace(39, pack.size(), pack);
    Touch(Dir.File("data/archive.dat"), rec);
    Touch(KUTIL.PacketPath + "0000abcd.7", PacketBytes());
    BUNDLEMESSAGES();
    // The packet is the only copy of the mail, so it must outlive a failed archiver, and the flow
    // file must not name a bundle that does not exist.
    EXPECT_TRUE(fs::exists(KUTIL.PacketPath + "0000abcd.7"));
    EXPECT_FALSE(fs::exists(Dir.Slash() + "out/00c80002.flo"));
    // Held by a mailer: left as it is.
    Touch(Dir.Slash() + "out/00c80002.bsy");
    BUNDLEMESSAGES();
    EXPECT_TRUE(fs::exists(KUTIL.PacketPath + "0000abcd.7"));
    EXPECT_TRUE(fs::exists(Dir.Slash() + "out/00c80002.bsy"));
}

namespace {

// archive.dat with one active ZIP record whose pack command is Pack.
void Archiver(const std::string& File, const std::string& Pack) {
    std::string rec(281, '\0');
    rec[0] = 3;
    rec[1] = 1;
    rec[33] = 3;
    rec.replace(34, 3, "ZIP");
    // The length byte has to agree with the text placed after it.
    rec[38] = char(Pack.size());
    rec.replace(39, Pack.size(), Pack);
    std::ofstream(File, std::ios::binary) << rec;
}

// The local weekday, with 0 for Sunday, in the same order as the days table below.
int Today() {
    const time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    return t.tm_wday;
}

}  // namespace

TEST_F(FtnRoot, BundleCharacterByDayAndSize) {
    const char* days[] = {"su", "mo", "tu", "we", "th", "fr", "sa"};
    RECECHOMAILNODE n = Node(7, {2, 200, 2, 0});
    n.ArcType = "ZIP";
    // The remainder keeps it in range: on a Saturday 6 + 1 = 7 becomes 0, Sunday.
    n.BundleDay = uint8_t((Today() + 1) % 7);  // another day: back to 0
    n.BundleChar = '5';
    n.MaxArcSize = 1;
    WriteNodes({n});
    // Copying makes the bundle as large as the packet, 60 + 2000 = 2060 bytes, so its size against
    // the limit is known beforehand.
    Archiver(Dir.File("data/archive.dat"), "cp %2 %1");  // the bundle is the packet
    const std::string big = PacketBytes() + std::string(2000, 'x');
    // The name is the address difference again, node 1 - 2 = ffff, with the day and then the
    // bundle character as extension.
    const std::string bundle = Dir.Slash() + "out/0000ffff." + days[Today()];
    Touch(KUTIL.PacketPath + "0000abcd.7", big);
    BUNDLEMESSAGES();
    EXPECT_TRUE(fs::exists(bundle + "0"));
    RECECHOMAILNODE back{};
    // Day and character must reach echonode.dat, because the next run takes up from there.
    ASSERT_TRUE(GETNODEBYINDEX(7, back));
    EXPECT_EQ(back.BundleDay, Today());
    EXPECT_EQ(back.BundleChar, '0');
    // 1 KB of a 1 KB limit is past 0.9 of it: the next character.
    Touch(KUTIL.PacketPath + "0000abce.7", big);
    BUNDLEMESSAGES();
    EXPECT_TRUE(fs::exists(bundle + "1"));
    EXPECT_EQ(Lines(Dir.Slash() + "out/00c80002.flo"),
              (std::vector<std::string>{"^" + bundle + "0", "^" + bundle + "1"}));
    // Both packets are gone, and since TempPath is the same folder, no working file was left there
    // either.
    EXPECT_TRUE(fs::is_empty(Dir / "pkt"));
}
