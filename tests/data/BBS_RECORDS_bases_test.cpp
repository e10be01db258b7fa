// The base, list, node and statistics records against byte layouts written
// by hand from the layout tables (tests/fixtures/records/*.hex).

#include "data/BBS_RECORDS.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/hex_fixture.h"

namespace {

// Joining through std::string matters here, because two plain character pointers cannot be added.
std::vector<uint8_t> Fixture(const char* name) {
    return LoadHexFixture(std::string(KELVOX_FIXTURES) + "/records/" + name);
}

// A record built from zero with the fixture's values must come out as the
// fixture, byte for byte.
template <typename Rec>
void ExpectWritesAs(const Rec& built, const std::vector<uint8_t>& bytes) {
    // The comparison covers length as well as content, so a record that gained or lost a byte
    // fails even when its fields hold the right values.
    EXPECT_EQ(RecordBytes(built), bytes);
}

// The type cannot be deduced from an argument, so callers name it, as in Zeroed<RECGROUP>().
template <typename Rec>
Rec Zeroed() {
    Rec r;
    // Clears the whole object, including text bytes past a string's end and fields a test never
    // sets. Without this they would hold leftover stack contents and the byte comparison would be
    // unpredictable. A raw fill like this suits only trivially copyable records.
    std::memset(&r, 0, sizeof(r));
    return r;
}

// In the packed DOS form the high word 0x586F holds year 44 after 1980, month 3 and day 15. The
// low word 0x6DAF holds hour 13, minute 45 and 15 two-second units, which makes 30 seconds.
constexpr int32_t kDosStamp = 0x586F6DAF;  // 2024-03-15 13:45:30

}  // namespace

// Works in two directions. Reading the fixture checks where each field lies, and building the same
// record from zero checks the writes. The second half also demands that every byte not set below
// is zero in the fixture.
TEST(BasesRecords, FileListEntry) {
    auto bytes = Fixture("recfilelist.hex");
    RECFILELIST r;
    // A fatal check, so the expectations below never look at a record that was not filled.
    ASSERT_TRUE(FixtureToRecord(bytes, r));
    EXPECT_EQ(r.FileName.str(), "README.TXT");
    // The unary plus yields a promoted temporary. The macro then binds its reference to that value
    // and not to the record's own member, and a one-byte field prints as a number, not as a
    // character.
    EXPECT_EQ(+r.Size, 12345);
    EXPECT_EQ(+r.DateTime, kDosStamp);
    EXPECT_EQ(r.Uploader.str(), "Sysop");
    EXPECT_EQ(+r.Flags, FDIRINVALID | FDIRHATCHED);
    EXPECT_EQ(+r.Downloads, 7);
    // The two bytes differ, so a swapped order would show up as 0x3412.
    EXPECT_EQ(+r.DescPtr, 0x1234);
    EXPECT_EQ(+r.DescLines, 3);
    EXPECT_EQ(RecordBytes(r), bytes);

    auto w = Zeroed<RECFILELIST>();
    w.FileName = "README.TXT";
    w.Size = 12345;
    w.DateTime = kDosStamp;
    w.Uploader = "Sysop";
    w.Flags = FDIRINVALID | FDIRHATCHED;
    w.Downloads = 7;
    w.DescPtr = 0x1234;
    w.DescLines = 3;
    ExpectWritesAs(w, bytes);
}

TEST(BasesRecords, ScanRecords) {
    auto mbytes = Fixture("recmessagescan.hex");
    RECMESSAGESCAN m;
    ASSERT_TRUE(FixtureToRecord(mbytes, m));
    // A negative index exercises sign extension: a 16-bit field read as unsigned would give 65534
    // here.
    EXPECT_EQ(+m.UserIdx, -2);
    EXPECT_EQ(+m.NewScan, 1);
    EXPECT_EQ(+m.QwkScan, 2);
    auto mw = Zeroed<RECMESSAGESCAN>();
    mw.UserIdx = -2;
    mw.NewScan = 1;
    mw.QwkScan = 2;
    ExpectWritesAs(mw, mbytes);

    auto fbytes = Fixture("recfilescan.hex");
    RECFILESCAN f;
    ASSERT_TRUE(FixtureToRecord(fbytes, f));
    // Four different bytes, so any shift or reordering within the index changes the value.
    EXPECT_EQ(+f.UserIdx, 0x01020304);
    EXPECT_EQ(+f.NewScan, 1);
    EXPECT_EQ(+f.LastNew, kDosStamp);
    auto fw = Zeroed<RECFILESCAN>();
    fw.UserIdx = 0x01020304;
    fw.NewScan = 1;
    fw.LastNew = kDosStamp;
    ExpectWritesAs(fw, fbytes);
}

TEST(BasesRecords, Group) {
    auto bytes = Fixture("recgroup.hex");
    RECGROUP g;
    ASSERT_TRUE(FixtureToRecord(bytes, g));
    EXPECT_EQ(+g.Index, 3);
    EXPECT_EQ(g.Name.str(), "Fido Echoes");
    EXPECT_EQ(g.ShortName.str(), "FIDO");
    EXPECT_EQ(g.InfoFile.str(), "fido.ans");
    EXPECT_EQ(g.ACS.str(), "s20");
    EXPECT_EQ(+g.Flags, 1u);
    auto w = Zeroed<RECGROUP>();
    w.Index = 3;
    w.Name = "Fido Echoes";
    w.ShortName = "FIDO";
    w.InfoFile = "fido.ans";
    w.ACS = "s20";
    w.Flags = 1;
    ExpectWritesAs(w, bytes);
}

// Checks reading and unchanged write-back only. The fixture holds a length byte that does not
// match its text, so the file's bytes are compared with the loaded record and not with one built
// from text.
TEST(BasesRecords, NodeStatusClampsLengthBytes) {
    auto bytes = Fixture("chatrec.hex");
    CHATREC c;
    ASSERT_TRUE(FixtureToRecord(bytes, c));
    EXPECT_EQ(+c.Active, 1);
    EXPECT_EQ(c.Handle.str(), "Zed");
    EXPECT_EQ(c.Action.str(), "Reading mail");
    EXPECT_EQ(c.Location.str(), "Oslo");
    EXPECT_EQ(+c.Gender, 'M');
    EXPECT_EQ(+c.Age, 42);
    // The stored length byte says 255; the field holds 6.
    EXPECT_EQ(c.ConnName.str(), "TELNET");
    EXPECT_EQ(+c.Invisible, 0);
    EXPECT_EQ(+c.Available, 1);
    EXPECT_EQ(+c.ChatRoom, 3);
    EXPECT_EQ(+c.ConnType, 1);
    EXPECT_EQ(+c.ServerML, 400);
    // The largest unsigned 16-bit value; a signed field would come out as -1 after promotion.
    EXPECT_EQ(+c.ServerSL, 65535);
    EXPECT_EQ(+c.Updated, 0x65F4A3C0);
    EXPECT_EQ(+c.ProcessID, 4321);
    // Written back unchanged, even the odd length byte.
    EXPECT_EQ(RecordBytes(c), bytes);
}

TEST(BasesRecords, NodeMessage) {
    auto bytes = Fixture("recnodemessage.hex");
    RECNODEMESSAGE m;
    ASSERT_TRUE(FixtureToRecord(bytes, m));
    EXPECT_EQ(+m.FromNode, 2);
    EXPECT_EQ(m.FromUser.str(), "Ann");
    EXPECT_EQ(m.ToUser.str(), "Bob");
    EXPECT_EQ(m.Text.str(), "Hello there");
    EXPECT_EQ(+m.MsgType, 3);
    auto w = Zeroed<RECNODEMESSAGE>();
    w.FromNode = 2;
    w.FromUser = "Ann";
    w.ToUser = "Bob";
    w.Text = "Hello there";
    w.MsgType = 3;
    ExpectWritesAs(w, bytes);
}

TEST(BasesRecords, EchoGroupAndHistory) {
    auto gbytes = Fixture("recechogroup.hex");
    RECECHOGROUP g;
    ASSERT_TRUE(FixtureToRecord(gbytes, g));
    // 258 is 0x0102, so both bytes of the index count and a swap would read 513.
    EXPECT_EQ(+g.Index, 258);
    EXPECT_EQ(g.Name.str(), "FidoNet");
    auto gw = Zeroed<RECECHOGROUP>();
    gw.Index = 258;
    gw.Name = "FidoNet";
    ExpectWritesAs(gw, gbytes);

    auto hbytes = Fixture("rechistory.hex");
    RECHISTORY h;
    ASSERT_TRUE(FixtureToRecord(hbytes, h));
    // The upper half equals that of kDosStamp and the lower half, which holds the time there, is
    // zero.
    EXPECT_EQ(+h.Date, 0x586F0000);
    EXPECT_EQ(+h.Emails, 2);
    // 257 is 0x0101; a field cut to one byte would read 1.
    EXPECT_EQ(+h.Posts, 257);
    EXPECT_EQ(+h.Downloads, 5);
    EXPECT_EQ(+h.Uploads, 1);
    // Above 65535, so a counter cut to 16 bits would read 34464.
    EXPECT_EQ(+h.DownloadKB, 100000);
    EXPECT_EQ(+h.UploadKB, 512);
    EXPECT_EQ(+h.Calls, 30);
    EXPECT_EQ(+h.NewUsers, 4);
    // Entries 0 and 23 are set and the ones between stay zero in the record built below, so the
    // comparison pins both ends of the hourly counts.
    EXPECT_EQ(+h.Hourly[0], 1);
    EXPECT_EQ(+h.Hourly[23], 255);
    auto hw = Zeroed<RECHISTORY>();
    hw.Date = 0x586F0000;
    hw.Emails = 2;
    hw.Posts = 257;
    hw.Downloads = 5;
    hw.Uploads = 1;
    hw.DownloadKB = 100000;
    hw.UploadKB = 512;
    hw.Calls = 30;
    hw.NewUsers = 4;
    hw.Hourly[0] = 1;
    hw.Hourly[23] = 255;
    ExpectWritesAs(hw, hbytes);
}

TEST(BasesRecords, EchomailNode) {
    auto bytes = Fixture("recechomailnode.hex");
    RECECHOMAILNODE n;
    ASSERT_TRUE(FixtureToRecord(bytes, n));
    EXPECT_EQ(+n.Index, 7);
    EXPECT_EQ(n.Description.str(), "Hub");
    EXPECT_EQ(+n.Active, 1);
    EXPECT_EQ(+n.Address.Zone, 2);
    EXPECT_EQ(+n.Address.Net, 5020);
    EXPECT_EQ(+n.Address.Node, 1042);
    EXPECT_EQ(+n.Address.Point, 3);
    EXPECT_EQ(n.Domain.str(), "fidonet");
    EXPECT_EQ(+n.BinkTimeOut, 60);
    EXPECT_EQ(+n.BinkBlock, 4096);
    EXPECT_EQ(+n.Stats[2], 0x65F4A3C0);
    EXPECT_EQ(n.RouteInfo.str(), "2:* 3:*");
    EXPECT_EQ(+n.Groups[0], 1);
    EXPECT_EQ(+n.Groups[14], 9);
    // Letters map to bits by subtracting 64, so A is bit 1 and C is bit 3, giving 2 + 8 = 10. Bit
    // 0 belongs to no letter.
    EXPECT_EQ(+n.Flags, (1u << ('A' - 64)) | (1u << ('C' - 64)));
    EXPECT_EQ(n.SysopName.str(), "Bill");
    EXPECT_EQ(+n.DLLimit, 50);
    auto w = Zeroed<RECECHOMAILNODE>();
    w.Index = 7;
    w.Description = "Hub";
    w.Active = 1;
    // The braces fill the members in declaration order, matching the Zone, Net, Node and Point
    // values read above.
    w.Address = {2, 5020, 1042, 3};
    w.Domain = "fidonet";
    w.BinkTimeOut = 60;
    w.BinkBlock = 4096;
    w.Stats[2] = 0x65F4A3C0;
    w.RouteInfo = "2:* 3:*";
    w.Groups[0] = 1;
    w.Groups[14] = 9;
    w.Flags = (1u << ('A' - 64)) | (1u << ('C' - 64));
    w.SysopName = "Bill";
    w.DLLimit = 50;
    ExpectWritesAs(w, bytes);
}
