/*
 * Plays the far end of XMODEM and YMODEM transfers by loading a memory socket with the bytes a
 * peer would send, then compares what was sent back and what reached the disk. crcBlock builds the
 * incoming blocks, so its framing has to agree with the receiver's. Most transfers run to their
 * end in one call; the damaged-block test goes step by step to control when input arrives. The
 * YMODEM tests add block zero, which carries name, size and time ahead of the data.
 */
#include "filebase/M_PROT_XMODEM.h"

#include <gtest/gtest.h>

#include "filebase/M_PROT_YMODEM.h"
#include "foundation/m_CRC.h"
#include "prot_fixture.h"
#include "tests/support/io_faults.h"
#include "tests/support/temp_dir.h"

namespace {

// CheckType 1 is the CRC and 2 the one-byte sum. BlockCheck is cleared before each, since it
// accumulates.
TEST(XmodemChecks, CrcAndChecksumOfTheCheckString) {
    TMemSocket sock;
    XMODEMPROTOCOL p(&sock, false, false);
    const std::string check = "123456789";
    p.CheckType = 1;
    p.BlockCheck = 0;
    for (char c : check) p.UPDATEBLOCKCHECK(uint8_t(c));
    // Two zero bytes push the last data bits through the CRC; without them BlockCheck is not yet
    // the value that goes on the line.
    p.UPDATEBLOCKCHECK(0);
    p.UPDATEBLOCKCHECK(0);
    EXPECT_EQ(p.BlockCheck, 0x31C3);
    p.CheckType = 2;
    p.BlockCheck = 0;
    for (char c : check) p.UPDATEBLOCKCHECK(uint8_t(c));
    EXPECT_EQ(p.BlockCheck, 0xDD);  // 477 modulo 256
}

TEST(XmodemSender, ThousandBytesInOneCrcBlockThenEot) {
    TempDir dir;
    std::string data(1000, 'q');
    writeAll(dir.File("f"), data);
    TMemSocket sock;
    XMODEMPROTOCOL p(&sock, true, false);
    uint8_t* list = nullptr;
    p.MAKEFILELIST(list, FILELISTSIZE);
    p.ADDFILETOLIST(list, dir.File("f"));
    p.SETFILELIST(list);
    // 'C' asks for CRC blocks, the first ACK accepts the data block and the second the EOT.
    sock.Input = std::string("C") + char(xm::ACK) + char(xm::ACK);
    p.PROTOCOLTRANSMIT();
    EXPECT_EQ(p.ProtocolStatus, 0);
    // Three header bytes, 1024 of data, two of CRC and the EOT. The 1000 file bytes leave 1024 -
    // 1000 = 24 to fill, from position 3 + 1000.
    ASSERT_EQ(sock.Sent.size(), 3u + 1024 + 2 + 1);
    EXPECT_EQ(sock.Sent.substr(0, 3), std::string("\x02\x01\xfe", 3));
    EXPECT_EQ(sock.Sent.substr(3, 1000), data);
    EXPECT_EQ(sock.Sent.substr(1003, 24), std::string(24, '\x1a'));
    EXPECT_EQ(sock.Sent.back(), char(xm::EOT));
    p.DISPOSEFILELIST(list, FILELISTSIZE);
}

// A block as a sender puts it on the line, with CRC-16.
std::string crcBlock(uint8_t Num, const std::string& Data) {
    std::string b;
    // Only 1024 bytes give STX; any other length is marked SOH, so callers pass 128 or 1024.
    b += char(Data.size() == 1024 ? xm::STX : xm::SOH);
    b += char(Num);
    b += char(~Num);
    b += Data;
    // Starts at 0 and runs over two extra zero bytes, as the check string test does; the high byte
    // is sent first.
    uint16_t crc = 0;
    for (char c : Data + std::string(2, '\0')) crc = CRC16(uint8_t(c), crc);
    b += char(crc >> 8);
    b += char(crc & 0xFF);
    return b;
}

TEST(XmodemReceiver, RepeatedBlockIsNotWrittenTwiceAndEotNeedsTwo) {
    TempDir dir;
    TMemSocket sock;
    XMODEMPROTOCOL p(&sock, false, false);
    p.SETRECEIVEFILENAME(dir.File("got"));
    std::string a(128, 'a'), b(128, 'b');
    // The second block 1 is what a sender repeats when it missed the ACK: it must be acknowledged
    // again but add nothing to the file.
    sock.Input = crcBlock(1, a) + crcBlock(1, a) + crcBlock(2, b) + char(xm::EOT) + char(xm::EOT);
    p.PROTOCOLRECEIVE();
    EXPECT_EQ(p.ProtocolStatus, 0);
    EXPECT_EQ(readAll(dir.File("got")), a + b);
    // 'C', three ACKs (the repeat too), NAK for the first EOT, ACK.
    std::string want = "C";
    want += std::string(3, char(xm::ACK)) + char(xm::NAK) + char(xm::ACK);
    EXPECT_EQ(sock.Sent, want);
}

TEST(XmodemReceiver, DamagedBlockIsAskedForAgain) {
    TempDir dir;
    TMemSocket sock;
    XMODEMPROTOCOL p(&sock, false, false);
    p.SETRECEIVEFILENAME(dir.File("got"));
    std::string a(128, 'a');
    std::string bad = crcBlock(1, a);
    bad[2] = 0;  // the complement no longer matches
    std::string badCrc = crcBlock(1, a);
    // Flips one bit in the data (index 50 is data byte 47, after the three header bytes), so the
    // header is valid and only the CRC can reveal it.
    badCrc[50] ^= 4;
    // Each damaged block is answered on its own: deliver them one by one.
    p.PREPARERECEIVEPART();
    sock.Input = bad;
    for (int i = 0; i < 6; ++i) p.PROTOCOLRECEIVEPART();
    sock.Input = badCrc;
    for (int i = 0; i < 6; ++i) p.PROTOCOLRECEIVEPART();
    sock.Input = crcBlock(1, a) + char(xm::EOT) + char(xm::EOT);
    while (p.PROTOCOLRECEIVEPART() != psFinished) {}
    EXPECT_EQ(p.ProtocolStatus, 0);
    EXPECT_EQ(readAll(dir.File("got")), a);
    // Two bad blocks must not be enough to make the receiver cancel.
    EXPECT_EQ(std::count(sock.Sent.begin(), sock.Sent.end(), char(xm::CAN)), 0);
}

// With no input at all the receiver asks ten times, four times for CRC and six for the checksum,
// before it gives up.
TEST(XmodemReceiver, NoAnswerToFourCsFallsBackToTheChecksum) {
    TempDir dir;
    TMemSocket sock;
    XMODEMPROTOCOL p(&sock, false, false);
    p.SETRECEIVEFILENAME(dir.File("got"));
    p.PROTOCOLRECEIVE();
    EXPECT_EQ(p.ProtocolStatus, ps::Timeout);
    EXPECT_EQ(sock.Sent, "CCCC" + std::string(6, char(xm::NAK)));
    EXPECT_EQ(p.CheckType, 2);
}

TEST(XmodemSender, UnansweredOneKBlocksFallBackTo128) {
    TempDir dir;
    writeAll(dir.File("f"), std::string(3000, 'q'));
    TMemSocket sock;
    XMODEMPROTOCOL p(&sock, true, false);
    uint8_t* list = nullptr;
    p.MAKEFILELIST(list, FILELISTSIZE);
    p.ADDFILETOLIST(list, dir.File("f"));
    p.SETFILELIST(list);
    sock.Input = "C";
    p.PROTOCOLTRANSMIT();
    EXPECT_EQ(p.ProtocolStatus, ps::TooManyErrors);
    // Six tries of the 1K block, six of its first 128 bytes, then a cancel.
    std::string one = std::string("\x02\x01\xfe", 3) + std::string(1024, 'q');
    // The block number is still 1, because nothing was acknowledged and the smaller block starts
    // at the same file position.
    std::string small = std::string("\x01\x01\xfe", 3) + std::string(128, 'q');
    std::size_t at = 0;
    for (int i = 0; i < 12; ++i) {
        const std::string& want = i < 6 ? one : small;
        ASSERT_EQ(sock.Sent.compare(at, want.size(), want), 0) << "try " << i;
        // Skips the two CRC bytes, which are not compared. Six tries of 1029 bytes and six of 133
        // put the first CAN at 6174 + 798 = 6972.
        at += want.size() + 2;
    }
    EXPECT_EQ(sock.Sent.substr(at, 3), std::string(3, char(xm::CAN)));
    p.DISPOSEFILELIST(list, FILELISTSIZE);
}

TEST(YmodemBlockZero, FileInformationOfTheExample) {
    uint8_t block[128];
    // /files/a.zip, 1000 bytes, 2020-01-01 00:00:00.
    std::size_t used = MAKEFILEINFO(block, sizeof block, "/files/a.zip", 1000, 1577836800);
    // The literal is split so that "\0" does not take the digits after it as part of an octal
    // escape, and the length is given because the text holds a 0. It is 6 for the name, 5 for
    // "1000 " and 11 for the time in octal.
    std::string want("a.zip\0" "1000 13602760400", 22);
    EXPECT_EQ(used, want.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), want.size()), want);
    EXPECT_TRUE(std::all_of(block + want.size(), block + 128, [](uint8_t b) { return b == 0; }));
    std::string name;
    int32_t size = -1;
    READFILEINFO(block, sizeof block, 254, name, size);
    EXPECT_EQ(name, "a.zip");
    EXPECT_EQ(size, 1000);
}

TEST(YmodemReceiver, BlockZeroNamingParentFoldersStaysInTheDestination) {
    TempDir dir;
    TMemSocket sock;
    YMODEMPROTOCOL p(&sock, true, false);
    p.SETDESTINATIONDIRECTORY(dir.Path.string());
    // Block zero announces 5 bytes, so the 1019 fill characters of the data block must not reach
    // the file.
    std::string info("../../x\0" "5 0", 11);
    info.resize(128, '\0');
    std::string data = "hello" + std::string(1019, '\x1a');
    // A block zero without a name ends the batch.
    std::string end(128, '\0');
    sock.Input = crcBlock(0, info) + crcBlock(1, data) + char(xm::EOT) + crcBlock(0, end);
    p.PROTOCOLRECEIVE();
    EXPECT_EQ(p.ProtocolStatus, 0);
    EXPECT_EQ(readAll(dir.File("x")), "hello");
}

// An upload that meets a disk fault ends as a failed transfer, and the
// files already in the upload folder stay as they were.
TEST(YmodemReceiver, AnUploadThatMeetsADiskFaultFailsAndLeavesTheFolderWhole) {
    TempDir dir;
    const std::string kept = "an earlier upload\n";
    std::string info("new.bin\0" "2100 0", 14);
    info.resize(128, '\0');
    std::string big(2100, 'x');
    // 1024 is no multiple of 26, so the three blocks begin with 'a', 'k' and 'u', and a swapped or
    // repeated one would show. The last holds 2100 - 2048 = 52 bytes of the file.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
    const std::string line = crcBlock(0, info) + crcBlock(1, big.substr(0, 1024)) +
                             crcBlock(2, big.substr(1024, 1024)) +
                             crcBlock(3, big.substr(2048) + std::string(1024 - 52, '\x1a')) + char(xm::EOT) +
                             crcBlock(0, std::string(128, '\0'));
    ForEachDiskFault(
        [&] {
            // Each run starts from the same folder: whatever a failed run left of new.bin must not
            // meet the next one.
            std::filesystem::remove(dir.File("new.bin"));
            writeAll(dir.File("old.txt"), kept);
        },
        [&] {
            TMemSocket sock;
            YMODEMPROTOCOL p(&sock, true, false);
            p.SETDESTINATIONDIRECTORY(dir.Path.string());
            sock.Input = line;
            p.PROTOCOLRECEIVE();
            return p.ProtocolStatus == 0;
        },
        [&](const std::string& where) { EXPECT_EQ(readAll(dir.File("old.txt")), kept) << where; });
    // The last run met no fault: the upload is whole.
    EXPECT_EQ(readAll(dir.File("new.bin")), big);
}

}  // namespace
