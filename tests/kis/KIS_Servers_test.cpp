/*
 * Checks the steps from a server file to a started node: reading the telnet entries, choosing bind
 * addresses, admitting a caller, picking a node number and building the node's arguments. Each
 * step is called directly with hand-made values, so no socket is opened and no node is started.
 * Only the file-reading cases touch the disk, through one scratch folder they share and each
 * removes at its end.
 */
#include "platform/kis/KIS_Servers.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "tests/support/hex_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The TempDir is static and outlives each case, while the cases delete its folder; that is why the
// folder is created again before the write.
std::string ScratchFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    static TempDir dir("kis_servers");
    const std::string path = dir.File(name);
    // An earlier case of the same run may have removed the folder.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Value-initialised, so every field not set here is zero.
SERVERINFORECORD Telnet(uint8_t adapterType, const std::string& v4, const std::string& v6) {
    SERVERINFORECORD r{};
    r.Active = 1;
    r.AdapterType = adapterType;
    r.IPv4Adapter = v4;
    r.IPv6Adapter = v6;
    return r;
}

}  // namespace

TEST(KisServers, ReadsOnlyTheActiveTelnetServersOfAHandMadeFile) {
    // The fixture is kept as hex text and written out as binary, since the loader takes a path.
    const auto path = ScratchFile("servers.dat", LoadHexFixture(std::string(KELVOX_FIXTURES) + "/kis/servers.hex"));
    std::vector<TKisServerEntry> servers;
    std::string error;
    ASSERT_TRUE(LOADTELNETSERVERS(path, servers, error)) << error;
    ASSERT_EQ(servers.size(), 1u);
    const TKisServerEntry& s = servers[0];
    // Record is not the index in the result: the only entry, at index 0, carries 2.
    EXPECT_EQ(s.Record, 2);
    EXPECT_EQ(s.Rec.IPv4Adapter.str(), "127.0.0.1");
    EXPECT_EQ(s.Rec.IPv6Adapter.str(), "::1");
    // The unary plus hands the macro a promoted int, not a reference to the record's field, and
    // makes a byte print as a number.
    EXPECT_EQ(+s.Rec.AdapterType, 2);
    EXPECT_EQ(s.Rec.ID.str(), "TELNET");
    EXPECT_EQ(+s.Rec.Port, 2323);
    EXPECT_EQ(+s.Rec.MaxAllowed, 10);
    EXPECT_EQ(+s.Rec.DupeIPLimit, 2);
    EXPECT_EQ(+s.Rec.SendBlocked, 1);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

TEST(KisServers, AMissingFileIsAnErrorAndAnEmptyOneIsNot) {
    std::vector<TKisServerEntry> servers;
    std::string error;
    EXPECT_FALSE(LOADTELNETSERVERS("/nonexistent/servers.dat", servers, error));
    EXPECT_NE(error.find("servers.dat"), std::string::npos);

    const auto path = ScratchFile("empty.dat", {});
    // The failed load above left its text here; without clearing, a failure below would print the
    // wrong reason.
    error.clear();
    EXPECT_TRUE(LOADTELNETSERVERS(path, servers, error)) << error;
    EXPECT_TRUE(servers.empty());
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

// Type 0 gives the IPv4 address alone, 1 the IPv6 address alone, and 2 both with IPv4 first. The
// address of the family not chosen is ignored.
TEST(KisServers, BindAddressesFollowTheAdapterSettings) {
    struct Case {
        uint8_t type;
        const char* v4;
        const char* v6;
        bool ok;
        std::vector<std::pair<int, std::string>> want;
    } cases[] = {
        {0, "127.0.0.1", "::1", true, {{AF_INET, "127.0.0.1"}}},
        {1, "127.0.0.1", "::1", true, {{AF_INET6, "::1"}}},
        {2, "0.0.0.0", "::", true, {{AF_INET, "0.0.0.0"}, {AF_INET6, "::"}}},
        {2, "", "", true, {{AF_INET, "0.0.0.0"}, {AF_INET6, "::"}}},  // empty: every address
        {0, "eth0", "", false, {}},                                    // names are not looked up
        {1, "", "127.0.0.1", false, {}},                               // an IPv4 text is no IPv6 address
        {3, "127.0.0.1", "::1", false, {}},                            // no such adapter type
    };
    for (const auto& c : cases) {
        std::vector<TKisBindAddress> out;
        std::string error;
        EXPECT_EQ(SERVERBINDADDRESSES(Telnet(c.type, c.v4, c.v6), out, error), c.ok) << c.v4 << " " << c.v6;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            // A refused record promises only an error text, so the addresses are not compared.
            continue;
        }
        ASSERT_EQ(out.size(), c.want.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].Family, c.want[i].first);
            EXPECT_EQ(out[i].Address, c.want[i].second);
        }
    }
}

// The counts are of callers already connected, without the new one. With MaxAllowed 3, a count of
// 2 lets a third caller in and a count of 3 refuses the fourth; a DupeIPLimit of 2 likewise
// refuses the third from one address.
TEST(KisServers, AdmissionCountsTheServerAndTheAddress) {
    SERVERINFORECORD r{};
    r.MaxAllowed = 3;
    r.DupeIPLimit = 2;
    struct Case {
        uint32_t server, same;
        TKisAdmit want;
    } cases[] = {
        {0, 0, TKisAdmit::Accept},
        {2, 1, TKisAdmit::Accept},
        {2, 2, TKisAdmit::DupeIP},
        {3, 0, TKisAdmit::ServerFull},  // the server limit is looked at first
        {3, 3, TKisAdmit::ServerFull},
    };
    for (const auto& c : cases) EXPECT_EQ(ADMITCALLER(r, c.server, c.same), c.want) << c.server << "/" << c.same;

    r.DupeIPLimit = 0;  // no limit per address
    EXPECT_EQ(ADMITCALLER(r, 2, 2), TKisAdmit::Accept);
    // Zero does not mean the same in the two limits: here it admits nobody, even with no one
    // connected.
    r.MaxAllowed = 0;
    EXPECT_EQ(ADMITCALLER(r, 0, 0), TKisAdmit::ServerFull);
}

// Nodes count from 1, which leaves 0 free to mean that none is available.
TEST(KisServers, TheLowestFreeNodeIsPicked) {
    std::set<uint16_t> used = {1, 2, 4};
    auto inUse = [&](uint16_t n) { return used.count(n) > 0; };
    EXPECT_EQ(PICKNODE(8, inUse), 3);
    // Node 3 is free but above the limit of 2, so it must not be given.
    EXPECT_EQ(PICKNODE(2, inUse), 0);
    EXPECT_EQ(PICKNODE(0, inUse), 0);
    used.clear();
    // The top of the 16-bit range: the limit itself can be picked, and the search must still end
    // when every node is taken, where a 16-bit counter would wrap round to 0.
    EXPECT_EQ(PICKNODE(65535, [](uint16_t n) { return n < 65535; }), 65535);
    EXPECT_EQ(PICKNODE(65535, [](uint16_t) { return true; }), 0);
}

TEST(KisServers, NodeCommandLineGivesTheConnectionFactsBeforeTheNode) {
    TKisCaller c;
    c.Node = 7;
    c.IPAddress = "192.0.2.10";
    c.HostName = "caller.example";
    c.TermType = "XTERM-256COLOR";
    c.ConnType = 0;
    c.MaxAllowed = 8;
    c.ServerLoad = 3;
    c.SessionID = "0A1B0002";
    const std::vector<std::string> want = {"-IP192.0.2.10", "-HOSTcaller.example", "-ST0", "-ML8",
                                           "-SL3", "-SID0A1B0002", "-TTXTERM-256COLOR", "-N7"};
    EXPECT_EQ(NODEARGUMENTS(c), want);

    // An empty terminal type or session ID drops its argument altogether, while a ConnType of 0 is
    // still passed as -ST0. The node stays last in both forms.
    c.TermType.clear();
    c.SessionID.clear();
    const std::vector<std::string> bare = {"-IP192.0.2.10", "-HOSTcaller.example", "-ST0", "-ML8", "-SL3", "-N7"};
    EXPECT_EQ(NODEARGUMENTS(c), bare);
}
