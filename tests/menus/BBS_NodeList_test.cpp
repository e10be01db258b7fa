// TNodeListSearch against small nodelists written by hand for these tests
// (tests/fixtures/nodelist). The expected entries were worked out from the
// FTS-0005 layout by reading the files, not by running the search.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "menus/BBS_NodeList.h"

namespace {

const std::string Fixtures = std::string(KELVOX_FIXTURES) + "/nodelist/";
const std::string NodeList = Fixtures + "nodelist.006";

struct Found {
    std::string Address;  // zone:net/node.point
    std::string Keyword;
    std::string Name;
    std::string Internet;
};

std::string Addr(const RECECHOMAILADDR& A) {
    return std::to_string(A.Zone) + ":" + std::to_string(A.Net) + "/" + std::to_string(A.Node) +
           "." + std::to_string(A.Point);
}

std::vector<Found> SearchAll(TNodeListSearch& S, const std::string& File, const std::string& Mask) {
    std::vector<Found> out;
    if (!S.RESETSEARCH(File, Mask)) return out;
    RECNODESEARCH e{};
    while (S.FINDNEXT(e))
        out.push_back({Addr(e.Address), e.Keyword.str(), e.Name.str(), e.Internet.str()});
    return out;
}

std::vector<std::string> Addresses(const std::vector<Found>& F) {
    std::vector<std::string> out;
    for (const auto& f : F) out.push_back(f.Address);
    return out;
}

using V = std::vector<std::string>;

TEST(NodeListSearch, MasksFindTheHandCheckedEntries) {
    struct Case {
        const char* Mask;
        V Expected;
    } cases[] = {
        // Every line of zone 1, the ZONE, REGION and HOST lines included.
        {"1:*/*", {"1:1/0.0", "1:10/0.0", "1:102/0.0", "1:102/1.0", "1:102/100.0", "1:102/2.0",
                   "1:102/3.0"}},
        {"  1:?/?  ", {"1:1/0.0", "1:10/0.0", "1:102/0.0", "1:102/1.0", "1:102/100.0",
                       "1:102/2.0", "1:102/3.0"}},
        // A point in the mask comes back as the entry's point.
        {"2:250/1.5", {"2:250/1.5"}},
        {"2:*/0", {"2:2/0.0", "2:24/0.0", "2:250/0.0", "2:2401/0.0"}},
        {"*:*/1", {"1:102/1.0", "2:250/1.0"}},
        {"3:*/*", {}},
        // Texts: name, location, sysop, phone or internet address, any case.
        {"berlin", {"2:24/0.0", "2:250/0.0", "2:250/1.0", "2:250/7.0"}},
        {"jane doe", {"1:102/1.0"}},
        {"Jane_Doe", {}},  // "_" in the file is a blank, not a "_"
        {"555-0102", {"1:102/2.0"}},
        {"WHARF.EXAMPLE", {"1:102/2.0"}},  // cut at "." : "WHARF" (name and host)
        {"hamburg", {"2:2401/0.0", "2:2401/5.0"}},
        // "*" becomes "?", which only a literal "?" matches.
        {"Sun*", {}},
        // A text with a "/" before its ":" is no address.
        {"102/1:5", {}},
    };
    for (const auto& c : cases) {
        TNodeListSearch s;
        EXPECT_EQ(Addresses(SearchAll(s, NodeList, c.Mask)), c.Expected) << "mask " << c.Mask;
    }
}

TEST(NodeListSearch, EntryFieldsComeFromTheLine) {
    TNodeListSearch s;
    auto f = SearchAll(s, NodeList, "1:102/*");
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[0].Keyword, "HOST");
    EXPECT_EQ(f[0].Name, "SoCal Net");
    EXPECT_EQ(f[0].Internet, "nh102.example.com");  // IBN when there is no INA
    EXPECT_EQ(f[1].Keyword, "");
    EXPECT_EQ(f[1].Internet, "sunset.example.com");  // INA, ended by the next ","
    EXPECT_EQ(f[2].Keyword, "HUB");
    EXPECT_EQ(f[2].Internet, "");
    EXPECT_EQ(f[3].Internet, "wharf.example.net:24555");
    EXPECT_EQ(f[4].Keyword, "PVT");
    EXPECT_EQ(f[4].Internet, "pl.example.org");  // empty INA, then the IBN after it

    s.RESETSEARCH(NodeList, "1:102/1");
    RECNODESEARCH e{};
    ASSERT_TRUE(s.FINDNEXT(e));
    EXPECT_EQ(e.Sysop.str(), "Jane Doe");
    EXPECT_EQ(e.Location.str(), "Santa Monica CA");
    EXPECT_EQ(e.Phone.str(), "1-310-555-0101");
    // No more: the record is left as it was.
    RECNODESEARCH before = e;
    EXPECT_FALSE(s.FINDNEXT(e));
    EXPECT_EQ(0, std::memcmp(&before, &e, sizeof(e)));
}

TEST(NodeListSearch, LongLinesAreReadTo255Characters) {
    // The flags of 2:2401/5 run past 255 characters; its INA flag stands after that.
    TNodeListSearch s;
    auto f = SearchAll(s, NodeList, "2:2401/5");
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].Name, "Harbour BBS");
    EXPECT_EQ(f[0].Internet, "");
    EXPECT_TRUE(SearchAll(s, NodeList, "late").empty());
}

TEST(NodeListSearch, ZoneAndNetCarryOverBetweenSearches) {
    TNodeListSearch s;
    // A node before any ZONE line: zone 0 and the net of the HOST line.
    EXPECT_EQ(Addresses(SearchAll(s, Fixtures + "early.txt", "early node")), V{"0:5/9.0"});
    // The same object searching another file starts from where the first stopped
    // (zone 3, net 3), until that file's first ZONE line.
    EXPECT_EQ(Addresses(SearchAll(s, Fixtures + "after.txt", "?:?/?")),
              (V{"3:3/3.0", "4:4/0.0", "4:4/8.0"}));
    // A new object starts at 0:0.
    TNodeListSearch t;
    EXPECT_EQ(Addresses(SearchAll(t, Fixtures + "after.txt", "orphan")), V{"0:0/3.0"});
}

TEST(NodeListSearch, NothingToSearch) {
    TNodeListSearch s;
    RECNODESEARCH e{};
    EXPECT_FALSE(s.FINDNEXT(e));                      // no file yet
    EXPECT_FALSE(s.RESETSEARCH(NodeList, "   "));     // empty mask
    EXPECT_FALSE(s.FINDNEXT(e));
    EXPECT_FALSE(s.RESETSEARCH(Fixtures + "missing.txt", "1:1/1"));
    EXPECT_FALSE(s.FINDNEXT(e));
    // A mask parsed into its parts.
    EXPECT_TRUE(s.RESETSEARCH(NodeList, " 2:250/1.5 "));
    EXPECT_TRUE(s.IsAddress);
    EXPECT_EQ(s.MaskZone, "2");
    EXPECT_EQ(s.MaskNet, "250");
    EXPECT_EQ(s.MaskNode, "1");
    EXPECT_EQ(s.MaskPoint, "5");
}

TEST(NodeListSearch, LineEndsOfEveryKind) {
    char name[] = "/tmp/kelvox-nodelist-XXXXXX";
    int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string text =
        "Zone,7,Z,Z,Z,-,300\n,1,Lf_Only,X,X,-,300\r,2,Cr_Only,X,X,-,300\r\n,3,Crlf,X,X,-,300";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    TNodeListSearch s;
    auto f = SearchAll(s, name, "7:?/?");
    std::remove(name);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[1].Name, "Lf Only");
    EXPECT_EQ(f[2].Name, "Cr Only");
    EXPECT_EQ(f[3].Name, "Crlf");
}

}  // namespace
