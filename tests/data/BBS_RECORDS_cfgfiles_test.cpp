// The configuration record files (security levels, events, archivers,
// protocols, servers) against byte layouts written by hand from the layout
// tables (tests/fixtures/records/*.hex).

#include "data/BBS_RECORDS.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/hex_fixture.h"

namespace {

std::vector<uint8_t> Fixture(const char* name) {
    return LoadHexFixture(std::string(KELVOX_FIXTURES) + "/records/" + name);
}

// Starts each record from all-zero bytes, so a test lists just the nonzero fields and the fixture
// must be zero everywhere else.
template <typename Rec>
Rec Zeroed() {
    Rec r;
    std::memset(&r, 0, sizeof(r));
    return r;
}

}  // namespace

// Checks the writing direction only: fields are set by name and the resulting bytes must equal the
// fixture. A field that moved, changed width or was left out makes the two differ.
TEST(ConfigFileRecords, SecurityLevel) {
    auto bytes = Fixture("recsecurity.hex");
    auto w = Zeroed<RECSECURITY>();
    w.Desc = "New users";
    w.Time = 60;
    w.MaxCalls = 5;
    w.MaxDLs = 10;
    w.MaxDLk = 1024;
    // Above 32767, so it needs the full unsigned range if the field is 16 bits wide.
    w.MaxTB = 65000;
    w.DLRatio = 3;
    w.DLKRatio = 50;
    // Bits 1, 3 and 26 add up to 2 + 8 + 67108864 = 67108874. Setting a low and a high bit
    // together shows both ends of the word in the bytes.
    w.AF1 = (1u << 1) | (1u << 3) | (1u << 26);
    w.AF2 = 1u << 25;
    w.Hard = 1;
    w.StartMenu = "main";
    w.PCRatio = 100;
    w.Expires = 9999;
    w.ExpiresTo = 20;
    EXPECT_EQ(RecordBytes(w), bytes);
}

TEST(ConfigFileRecords, Event) {
    auto bytes = Fixture("recevent.hex");
    auto w = Zeroed<RECEVENT>();
    w.Index = 7;
    w.Active = 1;
    w.Name = "Nightly maint..";
    w.EvType = 0;
    w.ExecTime = 90;
    const uint8_t days[7] = {1, 0, 1, 0, 1, 0, 1};
    // An array member cannot be assigned as a whole, so the seven flags are copied as raw bytes.
    // The count must stay equal to the length of the local array.
    std::memcpy(w.ExecDays, days, 7);
    w.Shell = "maint.sh night";
    w.SemaFile = "maint.flag";
    w.KillAfter = "done.now";
    w.Warning = 5;
    w.LastRan = 0x586F6DAF;
    w.Flags = 1;
    EXPECT_EQ(RecordBytes(w), bytes);
}

// Both comparisons are non-fatal, so a mismatch in the archiver record still lets the protocol
// record be checked.
TEST(ConfigFileRecords, ArchiverAndProtocol) {
    auto a = Zeroed<RECARCHIVE>();
    a.OSType = OSTYPE_LINUX;
    a.Active = 1;
    a.Desc = "PKZip 2";
    a.Ext = "ZIP";
    a.Pack = "zip -jq %1 %2";
    a.Unpack = "unzip -qo %1 %2 -d %3";
    a.View = "unzip -l %1";
    EXPECT_EQ(RecordBytes(a), Fixture("recarchive.hex"));

    auto p = Zeroed<RECPROTOCOL>();
    p.OSType = OSTYPE_ALL;
    p.Active = 1;
    p.Batch = 1;
    p.Key = 'Z';
    p.Desc = "Zmodem";
    p.SendCmd = "sz -b %3";
    p.RecvCmd = "rz -b";
    EXPECT_EQ(RecordBytes(p), Fixture("recprotocol.hex"));
}

// This record mixes one-byte switches with wider numbers and text, so one field of the wrong width
// shifts all that follow it and shows up in the final comparison.
TEST(ConfigFileRecords, Server) {
    auto w = Zeroed<SERVERINFORECORD>();
    w.Active = 1;
    w.IPv4Adapter = "eth0";
    w.IPv6Adapter = "lo";
    w.AdapterType = 2;
    w.ServerType = 3;
    w.ID = "BINKP";
    // 24222 is 0x5E9E, which takes two different bytes, so both the width and the byte order of
    // the port are tested.
    w.Port = 24222;
    w.MaxAllowed = 10;
    w.DupeIPLimit = 2;
    w.AutoBanCount = 5;
    w.AutoBanSecs = 60;
    w.TimeOut = 300;
    w.CountryBlock = 1;
    w.SendBlocked = 1;
    w.ForceCRAM = 1;
    w.FileConflicts = 1;
    w.PassivePort = 10000;
    w.ShowQWK = 2;
    w.Anonymous = 1;
    w.PassiveMode = 2;
    w.DeleteRetrieved = 1;
    w.RootPath = "/srv/http";
    w.SSLPort = 443;
    w.ForceTLS = 1;
    w.EscapeMode = 2;
    w.AllowStartTLS = 1;
    w.DLLimit = 1024;
    w.ULLimit = 512;
    w.TestUploads = 1;
    w.TestPass = 7;
    w.TestCmdLine = "check @FN now";
    EXPECT_EQ(RecordBytes(w), Fixture("serverinforecord.hex"));
}
