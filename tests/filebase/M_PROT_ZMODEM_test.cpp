#include "filebase/M_PROT_ZMODEM.h"

#include <gtest/gtest.h>

#include <set>

#include "prot_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace zm;

TEST(ZmodemChecks, Crc32OfTheCheckStringAndItsResidue) {
    TMemSocket sock;
    ZMODEMPROTOCOL z(&sock, false);
    z.UseCRC32Now = true;
    z.BlockCheck = int32_t(0xFFFFFFFFu);
    for (char c : std::string("123456789")) z.UPDATEBLOCKCHECK(uint8_t(c));
    uint32_t sent = ~uint32_t(z.BlockCheck);
    EXPECT_EQ(sent, 0xCBF43926u);
    for (int i = 0; i < 4; ++i) z.UPDATEBLOCKCHECK(uint8_t(sent >> (8 * i)));
    EXPECT_EQ(uint32_t(z.BlockCheck), 0xDEBB20E3u);
    EXPECT_TRUE(z.VERIFYBLOCKCHECK());
}

// What each byte becomes on the line: the escaped ones as ZDLE and the
// second character; ESCCTL escapes every control character besides.
TEST(ZmodemEscaping, AllByteValuesPlainAndEscctl) {
    const std::set<int> plainEscaped = {16, 17, 19, 24, 144, 145, 147};
    for (bool escctl : {false, true}) {
        TMemSocket sock;
        ZMODEMPROTOCOL z(&sock, false);
        z.EscapeControls = escctl;
        for (int c = 0; c < 256; ++c) {
            uint8_t out[2];
            z.LastSent = 'x';
            int n = z.ESCAPECHARACTER(uint8_t(c), out);
            bool control = c < 32 || (c >= 128 && c < 160);
            if (c == 255) {
                ASSERT_EQ(n, 2);
                EXPECT_EQ(out[1], 'm');
            } else if (plainEscaped.count(c) || (escctl && control)) {
                ASSERT_EQ(n, 2) << c;
                EXPECT_EQ(out[0], 24);
                EXPECT_EQ(out[1], c ^ 64) << c;
            } else {
                ASSERT_EQ(n, 1) << c << " escctl " << escctl;
                EXPECT_EQ(out[0], c);
            }
        }
    }
    TMemSocket sock;
    ZMODEMPROTOCOL z(&sock, false);
    z.LastSent = '@';
    uint8_t out[2];
    ASSERT_EQ(z.ESCAPECHARACTER(13, out), 2);
    EXPECT_EQ(out[1], 77);
    ASSERT_EQ(z.ESCAPECHARACTER(141, out), 2);
    z.LastSent = 'A';
    EXPECT_EQ(z.ESCAPECHARACTER(13, out), 1);
}

// Every byte value escaped into a subpacket and read back by a receiver,
// with both checks and both escape rules.
TEST(ZmodemEscaping, SubpacketRoundTrip) {
    std::string data;
    for (int i = 0; i < 256; ++i) data += char(i);
    data += "@\r@\r\x8d";
    for (bool crc32 : {false, true}) {
        for (bool escctl : {false, true}) {
            TMemSocket line;
            ZMODEMPROTOCOL tx(&line, false);
            tx.UseCRC32 = crc32;
            tx.EscapeControls = escctl;
            tx.FrameEnd = char(ZCRCW);
            tx.ESCAPEBLOCK(reinterpret_cast<const uint8_t*>(data.data()), uint16_t(data.size()));
            tx.TRANSMITBLOCK();
            if (escctl) {
                for (std::size_t i = 0; i + 1 < line.Sent.size(); ++i) {
                    auto c = uint8_t(line.Sent[i]);
                    if (c != 24 && c != 17) {
                        EXPECT_NE(c & 0x60, 0) << "raw control " << int(c);
                    }
                }
            }
            TMemSocket in;
            in.Input = line.Sent;
            ZMODEMPROTOCOL rx(&in, false);
            rx.UseCRC32Now = crc32;
            rx.BlockCheck = crc32 ? int32_t(0xFFFFFFFFu) : 0;
            ASSERT_TRUE(rx.RECEIVEBLOCK());
            EXPECT_EQ(rx.ProtocolStatus, zs::FrameCRCW);
            EXPECT_EQ(std::string(rx.DataBlock.begin(), rx.DataBlock.begin() + rx.DataLength), data);
        }
    }
}

TEST(ZmodemReceiver, FirstHeaderIsTheZrinit) {
    TMemSocket sock;
    ZMODEMPROTOCOL z(&sock, false);
    z.PREPARERECEIVEPART();
    z.PROTOCOLRECEIVEPART();
    EXPECT_EQ(sock.Sent, std::string("**\x18" "B0100000023be50\r\x8a\x11"));
}

TEST(ZmodemReceiver, OversizedSubpacketIsRejected) {
    TMemSocket line;
    ZMODEMPROTOCOL tx(&line, true);
    std::string big(2000, 'b');
    tx.FrameEnd = char(ZCRCG);
    tx.ESCAPEBLOCK(reinterpret_cast<const uint8_t*>(big.data()), uint16_t(big.size()));
    tx.TRANSMITBLOCK();
    line.BUFFLUSH();  // a streamed subpacket waits for the drive loop's flush
    TMemSocket in;
    in.Input = line.Sent;
    ZMODEMPROTOCOL rx(&in, false);
    rx.BlockCheck = int32_t(0xFFFFFFFFu);
    ASSERT_TRUE(rx.RECEIVEBLOCK());
    EXPECT_EQ(rx.ProtocolStatus, ps::ZBadFrameEnd);
}

// A hex header as a peer sends it.
std::string hexHeader(uint8_t Type, int32_t Pos) {
    TMemSocket sock;
    ZMODEMPROTOCOL peer(&sock, false);
    ZMODEMPROTOCOL::SETHEADERPOS(peer.TxHeader, Pos);
    peer.PUTHEXHEADER(Type);
    return sock.Sent;
}

// A line that notes each wait that ran out (the time a real line would have
// spent), without waiting.
class TSilenceSocket : public TMemSocket {
public:
    std::vector<int32_t> Silences;
    int32_t WAITFORDATA(int32_t Ms, bool ForRead) override {
        int32_t ready = TMemSocket::WAITFORDATA(Ms, ForRead);
        if (ready == 0 && Ms > 0) Silences.push_back(Ms);
        return ready;
    }
};

// Only the first ZRINIT pauses, half a second, and only while the line is
// silent; a ZRQINIT, waiting or later, is answered at once.
TEST(ZmodemReceiver, OnlyTheFirstZrinitPausesOnASilentLine) {
    const std::string zrinit = "**\x18" "B0100000023be50\r\x8a\x11";
    {
        TSilenceSocket sock;
        ZMODEMPROTOCOL z(&sock, false);
        z.PREPARERECEIVEPART();
        z.PROTOCOLRECEIVEPART();
        EXPECT_EQ(sock.Sent, zrinit);
        EXPECT_EQ(sock.Silences, std::vector<int32_t>{500});
        sock.Sent.clear();
        sock.Silences.clear();
        sock.Input = hexHeader(ZRQINIT, 0);
        z.PROTOCOLRECEIVEPART();  // reads the ZRQINIT
        z.PROTOCOLRECEIVEPART();  // answers it
        EXPECT_EQ(sock.Sent, zrinit);
        EXPECT_TRUE(sock.Silences.empty());
    }
    {
        TSilenceSocket sock;
        ZMODEMPROTOCOL z(&sock, false);
        z.PREPARERECEIVEPART();
        sock.Input = hexHeader(ZRQINIT, 0);
        z.PROTOCOLRECEIVEPART();
        EXPECT_EQ(sock.Sent, zrinit);
        EXPECT_TRUE(sock.Silences.empty());
    }
}

// The sizes of the subpackets a sender prepares after ZRPOS headers given
// when it has prepared the listed numbers of subpackets.
std::vector<uint16_t> subpacketsAfterZrpos(bool Use8K, std::set<int> ZrposAt, int Count) {
    TempDir dir;
    writeAll(dir.File("f"), std::string(200000, 'z'));
    TMemSocket sock;
    ZMODEMPROTOCOL z(&sock, Use8K);
    uint8_t* list = nullptr;
    z.MAKEFILELIST(list, FILELISTSIZE);
    z.ADDFILETOLIST(list, dir.File("f"));
    z.SETFILELIST(list);
    z.PREPARETRANSMITPART();
    std::string zrinit = "**\x18" "B0100000023be50\r\x8a\x11";
    sock.Input = zrinit;
    std::vector<uint16_t> sizes;
    int prepared = 0;
    for (int step = 0; step < 1000 && prepared < Count; ++step) {
        if (z.ZState == 4) sock.Input = hexHeader(ZRPOS, 0);
        uint8_t before = z.ZState;
        z.PROTOCOLTRANSMITPART();
        if (before == 6 && z.ZState == 7) {
            sizes.push_back(z.DataLength);
            if (ZrposAt.count(++prepared)) sock.Input = hexHeader(ZRPOS, 1000);
        }
    }
    z.DISPOSEFILELIST(list, FILELISTSIZE);
    return sizes;
}

TEST(ZmodemSender, ZrposHalvesTheSubpacketsAndRestoresThem) {
    // 8K: one ZRPOS; the subpacket then pending is dropped, four of 4096
    // follow and the fifth is 8192 again.
    auto s8 = subpacketsAfterZrpos(true, {2}, 8);
    EXPECT_EQ(s8, (std::vector<uint16_t>{8192, 8192, 4096, 4096, 4096, 4096, 8192, 8192}));
    // 1K: two ZRPOS in quick succession give 512 and then 256, never less.
    auto s1 = subpacketsAfterZrpos(false, {1, 2, 3}, 5);
    EXPECT_EQ(s1, (std::vector<uint16_t>{1024, 512, 256, 256, 256}));
}

TEST(ZmodemSender, ZrposBeyondTheFileIsHeldToIt) {
    TempDir dir;
    writeAll(dir.File("f"), std::string(3000, 'z'));
    TMemSocket sock;
    ZMODEMPROTOCOL z(&sock, false);
    uint8_t* list = nullptr;
    z.MAKEFILELIST(list, FILELISTSIZE);
    z.ADDFILETOLIST(list, dir.File("f"));
    z.SETFILELIST(list);
    z.PREPARETRANSMITPART();
    sock.Input = "**\x18" "B0100000023be50\r\x8a\x11";
    for (int step = 0; step < 50 && z.ZState != 5; ++step) {
        if (z.ZState == 4) sock.Input = hexHeader(ZRPOS, 90000);
        z.PROTOCOLTRANSMITPART();
    }
    EXPECT_EQ(z.FileOffset, 3000);
    EXPECT_EQ(z.BytesRemaining, 0);
    z.DISPOSEFILELIST(list, FILELISTSIZE);
}

// A header read between preparing a subpacket and sending it (a ZACK while
// the data streams) uses the same check variables: the subpacket must still
// carry its own check.
TEST(ZmodemSender, HeaderReadBeforeSendingLeavesTheSubpacketCheck) {
    std::string data(1000, 'd');
    for (bool crc32 : {false, true}) {
        TMemSocket line;
        ZMODEMPROTOCOL tx(&line, false);
        tx.UseCRC32 = crc32;
        tx.FrameEnd = char(ZCRCQ);
        tx.ESCAPEBLOCK(reinterpret_cast<const uint8_t*>(data.data()), uint16_t(data.size()));
        line.Input = hexHeader(ZACK, 4096);
        tx.ZPCHECKFORHEADER();
        ASSERT_EQ(tx.ProtocolStatus, zs::GotHeader);
        tx.TRANSMITBLOCK();
        line.BUFFLUSH();
        TMemSocket in;
        in.Input = line.Sent;
        ZMODEMPROTOCOL rx(&in, false);
        rx.UseCRC32Now = crc32;
        rx.BlockCheck = crc32 ? int32_t(0xFFFFFFFFu) : 0;
        ASSERT_TRUE(rx.RECEIVEBLOCK());
        EXPECT_EQ(rx.ProtocolStatus, zs::FrameCRCQ) << "crc32 " << crc32;
    }
}

// A sender streaming one file of Size bytes to a receiver without a buffer
// limit (its ZRINIT announces none), driven step by step.
struct StreamingSender {
    TempDir Dir;
    TMemSocket Sock;
    ZMODEMPROTOCOL Z{&Sock, false};
    uint8_t* List = nullptr;

    explicit StreamingSender(int32_t Size) {
        writeAll(Dir.File("f"), std::string(size_t(Size), 'z'));
        Z.MAKEFILELIST(List, FILELISTSIZE);
        Z.ADDFILETOLIST(List, Dir.File("f"));
        Z.SETFILELIST(List);
        Z.PREPARETRANSMITPART();
        Sock.Input = "**\x18" "B0100000023be50\r\x8a\x11";
    }
    ~StreamingSender() { Z.DISPOSEFILELIST(List, FILELISTSIZE); }
    void Step() {
        if (Z.ZState == 4) Sock.Input = hexHeader(ZRPOS, 0);
        Z.PROTOCOLTRANSMITPART();
        Sock.BUFFLUSH();
    }
    // Steps until the sender counts an error: with nothing to read, the
    // window is full and it has asked again with an empty ZCRCQ.
    void RunUntilStalled() {
        int32_t errors = Z.TotalErrors;
        for (int step = 0; step < 100000 && Z.TotalErrors == errors; ++step) Step();
        EXPECT_EQ(Z.ZState, 6);
    }
    // The ZCRCQ subpackets sent since the last call. ZDLE 'j' only ever
    // ends one (no escape gives a 'j').
    int AckRequests() {
        int n = 0;
        for (std::size_t at = Sock.Sent.find("\x18j"); at != std::string::npos; at = Sock.Sent.find("\x18j", at + 2)) ++n;
        Sock.Sent.clear();
        return n;
    }
};

// Streaming to a receiver without a buffer limit: never more than
// StreamWindow bytes beyond its last ZACK, a ZCRCQ every half of it, an
// empty ZCRCQ when the answers do not come, and a ZACK opens the window.
TEST(ZmodemSender, KeepsAtMostAWindowUnacknowledged) {
    StreamingSender tx(200000);
    tx.RunUntilStalled();
    EXPECT_EQ(tx.Z.FileOffset, StreamWindow);
    EXPECT_EQ(tx.AckRequests(), 2 + 1);  // at 16K, 32K, then the empty one
    tx.Sock.Input = hexHeader(ZACK, 16384);
    tx.RunUntilStalled();
    EXPECT_EQ(tx.Z.FileOffset, 16384 + StreamWindow);
}

// Once StreamCleanRun bytes are acknowledged without a ZRPOS the window
// opens to StreamWindowWide (fewer ZACKs for the receiver to write); a
// ZRPOS narrows it again, so little stale data is out at the next one.
TEST(ZmodemSender, WindowOpensAfterACleanRunAndNarrowsAtAZrpos) {
    StreamingSender tx(StreamCleanRun + 4 * StreamWindowWide);
    ZMODEMPROTOCOL& z = tx.Z;
    // A receiver that answers every ZCRCQ at once: the window never fills,
    // and the requests come every half of the narrow window.
    int32_t acked = 0, requests = 0;
    for (int step = 0; step < 100000 && acked < StreamCleanRun; ++step) {
        tx.Step();
        if (int n = tx.AckRequests()) {
            requests += n;
            acked = z.FileOffset;
            tx.Sock.Input = hexHeader(ZACK, acked);
        }
    }
    ASSERT_EQ(acked, StreamCleanRun);
    EXPECT_EQ(requests, StreamCleanRun / (StreamWindow / 2));
    EXPECT_EQ(z.TotalErrors, 0);
    tx.RunUntilStalled();
    EXPECT_EQ(z.FileOffset, acked + StreamWindowWide);
    EXPECT_EQ(tx.AckRequests(), 2 + 1);  // every half of the wide window, then the empty one
    // A ZRPOS: narrow again from its position.
    int32_t pos = acked + 5000;
    tx.Sock.Input = hexHeader(ZRPOS, pos);
    z.PROTOCOLTRANSMITPART();
    ASSERT_EQ(z.ZState, 5);
    tx.RunUntilStalled();
    EXPECT_LE(z.FileOffset, pos + StreamWindow);
    EXPECT_GT(z.FileOffset, pos + StreamWindow - ZMAXBLK[0]);
}

TEST(ZmodemReceiver, AttentionStringKeepsItsTerminator) {
    TMemSocket line;
    ZMODEMPROTOCOL peer(&line, false);
    std::memset(peer.TxHeader, 0, 4);
    peer.ZPPUTBINARYHEADER(ZSINIT);
    std::string attn(32, 'A');
    peer.FrameEnd = char(ZCRCW);
    peer.ESCAPEBLOCK(reinterpret_cast<const uint8_t*>(attn.data()), 32);
    peer.TRANSMITBLOCK();
    TMemSocket sock;
    ZMODEMPROTOCOL z(&sock, false);
    z.PREPARERECEIVEPART();
    z.PROTOCOLRECEIVEPART();  // ZRINIT
    sock.Input = line.Sent;
    for (int i = 0; i < 5; ++i) z.PROTOCOLRECEIVEPART();
    EXPECT_EQ(z.AttentionString[31], 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(z.AttentionString)), std::string(31, 'A'));
    EXPECT_NE(sock.Sent.find("**\x18" "B03"), std::string::npos);  // ZACK
}

}  // namespace
