/*
 * Checks the echomail core on files the tests make themselves: the ring of keys already seen, the
 * parser for node lists, the loader for link files and the packet reader. The ring lives on in
 * echodupes.dat, so tests wrap each ring in a block and look at the file, or build the next ring,
 * after the block has ended. The reader is opened on one packet, and each GETMESSAGE then puts the
 * next message into its public fields until it returns false.
 */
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
    // Both halves come from N, so the first word is enough to tell keys apart: 3 gives {3, 300}.
    static TDupeKey Key(uint32_t N) { return TDupeKey{N, N * 100}; }
    // A stored key is eight bytes, two 32-bit words. The first word is kept, in file order.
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
        // Four keys for three slots: the fourth goes to slot 0, over key 1, and the slots then
        // read 4, 2, 3.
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
        // The saved order is what tells the new ring its oldest key. Key 5 therefore replaces 2,
        // not 3 or 4.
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
    // Just the two keys in use are stored, not the eight empty slots.
    EXPECT_EQ(Stored(), (std::vector<uint32_t>{1, 2}));
    {
        // A ring of size 0 remembers nothing, and it must not wipe the keys saved earlier.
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
    // A bare number takes the net of the word before it, so 6666 becomes 280/6666.
    GETADDRLIST(list, "280/5555 6666 5020/1", net, false);
    EXPECT_EQ(list, (std::vector<std::string>{"280/5555", "280/6666", "5020/1"}));
    EXPECT_EQ(net, "5020");
    // The net left by the first call, 5020, completes the 2. The list is added to, and 280/5555 is
    // not entered again.
    GETADDRLIST(list, "2  280/5555", net, true);
    EXPECT_EQ(list, (std::vector<std::string>{"280/5555", "280/6666", "5020/1", "5020/2"}));
}

TEST(Links, LoadedWholeOrEmpty) {
    TempDir dir;
    // The old entry shows that the list is emptied even when there is no file to load.
    std::vector<int32_t> links{9};
    EXPECT_EQ(LOADLINKS(dir.File("base"), links), 0u);
    EXPECT_TRUE(links.empty());
    const int32_t raw[] = {3, 7, 70000};
    // Three 32-bit numbers make the 12 bytes; 70000 would not fit in 16 bits.
    std::ofstream(dir.File("base.lnk"), std::ios::binary).write(reinterpret_cast<const char*>(raw), 12);
    EXPECT_EQ(LOADLINKS(dir.File("base"), links), 3u);
    EXPECT_EQ(links, (std::vector<int32_t>{3, 7, 70000}));
}

// --- The packet reader on hand-made packets ----------------------------------------

namespace {

// Packet words are stored low byte first: 280, or 0x0118, becomes 18 01.
void Put16(std::string& S, std::size_t At, uint16_t V) {
    S[At] = char(V & 0xFF);
    S[At + 1] = char(V >> 8);
}

// The 58-byte header from the FTS-0001 / FSC-0048 table.
std::string Header(uint16_t OrigNet, uint16_t OrigPoint, uint16_t AuxNet, bool TwoPlus) {
    std::string h(58, '\0');
    Put16(h, 0, 5);         // origin node
    Put16(h, 2, 1);         // destination node
    Put16(h, 18, 2);        // packet type
    Put16(h, 20, OrigNet);
    Put16(h, 22, 200);
    h.replace(26, 6, "PASSWD");
    Put16(h, 34, 0);        // origin zone left 0: the 2+ copy counts
    Put16(h, 36, 2);
    Put16(h, 38, AuxNet);
    // The capability word stands here with its bytes swapped and again at 44 in normal order:
    // 0x0100 against 1. Both are 0 for a plain type 2 packet.
    Put16(h, 40, TwoPlus ? 0x0100 : 0);
    Put16(h, 44, TwoPlus ? 1 : 0);
    Put16(h, 46, 3);        // origin zone (2+)
    Put16(h, 50, OrigPoint);
    Put16(h, 52, 0);
    return h;
}

// A packed message: 14 bytes of words, the 20-byte date, three strings, text.
std::string Message(const std::string& Date, const std::string& To, const std::string& Text) {
    std::string m(14, '\0');
    Put16(m, 0, 2);
    std::string date = Date.substr(0, 20);
    // The date field has a fixed width. "05 Feb 26  07:08:09" has 19 characters, so one NUL fills
    // it up.
    date.resize(20, '\0');
    return m + date + To + '\0' + "Joe" + '\0' + "Subject" + '\0' + Text + '\0';
}

struct PacketFile : ::testing::Test {
    TempDir Dir;
    TPKTReader R;
    // The same reader is opened again within a test, so OPENPACKET has to replace what the
    // previous packet left in it.
    bool Open(const std::string& Bytes) {
        std::ofstream(Dir.File("p.pkt"), std::ios::binary) << Bytes;
        return R.OPENPACKET(Dir.File("p.pkt"));
    }
};

}  // namespace

TEST_F(PacketFile, PointOfATypeTwoPlusPacketTakesTheAuxiliaryNet) {
    ASSERT_TRUE(Open(Header(0xFFFF, 5, 280, true) + std::string(2, '\0')));
    // The plus turns the field into an int, so a failure prints a number even for a byte-sized
    // field.
    EXPECT_EQ(+R.PKTOrig.Zone, 3);
    // Net 0xFFFF marks a sender that is a point. Its real net is in the auxiliary field, 280.
    EXPECT_EQ(+R.PKTOrig.Net, 280);
    EXPECT_EQ(+R.PKTOrig.Node, 5);
    EXPECT_EQ(+R.PKTOrig.Point, 5);
    EXPECT_EQ(+R.PKTDest.Zone, 2);
    EXPECT_EQ(R.PKTPassword, "PASSWD");
    EXPECT_FALSE(R.GETMESSAGE());
    // Without the capability word it is plain type 2: no point.
    ASSERT_TRUE(Open(Header(0xFFFF, 5, 280, false)));
    EXPECT_EQ(+R.PKTOrig.Net, 0xFFFF);
    EXPECT_EQ(+R.PKTOrig.Point, 0);
}

TEST_F(PacketFile, DatesNetmailAndLines) {
    std::string lines;
    for (int i = 1; i <= 1005; ++i) lines += "L" + std::to_string(i) + "\r";
    ASSERT_TRUE(Open(Header(200, 0, 0, true) +
                     Message("05 Feb 26  07:08:09", "Sysop", "First line\rSecond\r\r") +
                     Message("31 Dec 99  23:59:59", "All", "AREA: fido.test \r" + lines) +
                     std::string(2, '\0')));
    ASSERT_TRUE(R.GETMESSAGE());
    EXPECT_EQ(R.MsgDate, "02/05/26");
    EXPECT_EQ(R.MsgTime, "07:08:09");
    EXPECT_EQ(R.MsgArea, "NETMAIL");
    EXPECT_EQ(R.MsgText, (std::vector<std::string>{"First line", "Second"}));  // empty last dropped
    // The lines without their ends: 10 for "First line" and 6 for "Second".
    EXPECT_EQ(R.MsgSize, 16);
    ASSERT_TRUE(R.GETMESSAGE());
    // The name loses its trailing blank and goes to upper case. The AREA line is not part of the
    // text, as L1000 is the thousandth line kept.
    EXPECT_EQ(R.MsgArea, "FIDO.TEST");
    EXPECT_EQ(R.MsgText.size(), 1000u);
    EXPECT_EQ(R.MsgText.back(), "L1000");
    R.ADDLINE("more");
    // The text is full at 1000 lines, and a further one is ignored.
    EXPECT_EQ(R.MsgText.size(), 1000u);
    // Lines count from 1, so this removes L1 and makes room for one more.
    R.DELETELINE(1);
    EXPECT_EQ(R.MsgText.front(), "L2");
    R.ADDLINE("more");
    EXPECT_EQ(R.MsgText.back(), "more");
    EXPECT_FALSE(R.GETMESSAGE());
}

TEST_F(PacketFile, TwentyCharacterDateAndMissingNuls) {
    // A date of 20 characters and its NUL: the NUL is read as an empty
    // to-name, which is then read once more.
    std::string m(14, '\0');
    m += std::string("05 Feb 26  07:08:091") + '\0' + "Sysop" + '\0' + "Joe" + '\0' + "S" + '\0' + "T\r" + '\0';
    ASSERT_TRUE(Open(Header(200, 0, 0, true) + m));
    // The date fills all 20 bytes, so its NUL is the first byte after the field.
    ASSERT_TRUE(R.GETMESSAGE());
    EXPECT_EQ(R.MsgTo, "Sysop");
    EXPECT_EQ(R.MsgFrom, "Joe");
    // Names longer than their fields are cut; a text without its NUL ends at
    // the end of the file.
    ASSERT_TRUE(Open(Header(200, 0, 0, true) +
                     Message("05 Feb 26  07:08:09", std::string(300, 'n'), "") .substr(0, 34 + 301) +
                     "Joe" + '\0' + std::string(200, 's') + '\0' + "no end"));
    // The substr keeps 14 + 20 bytes of words and date and 301 for the long name with its NUL, so
    // that a different sender, subject and text can follow.
    ASSERT_TRUE(R.GETMESSAGE());
    EXPECT_EQ(R.MsgTo.size(), 55u);
    EXPECT_EQ(R.MsgSubj.size(), 80u);
    EXPECT_EQ(R.MsgText, std::vector<std::string>{"no end"});
    EXPECT_FALSE(R.GETMESSAGE());
}
