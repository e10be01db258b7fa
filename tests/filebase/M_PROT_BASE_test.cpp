/*
 * Tests what the transfer protocols share, through an XMODEMPROTOCOL on a memory socket. A file
 * list is made, filled and set before NEXTFILELIST walks it, then disposed of with the size it was
 * made with. File blocks pass between a PREPARE and a FINISH call, and the tests move FileOffset
 * themselves from block to block. Outcomes are read from ProtocolStatus, where 0 means no error,
 * and from the files left in a temporary folder.
 */
#include "filebase/M_PROT_BASE.h"

#include <gtest/gtest.h>

#include "filebase/M_PROT_XMODEM.h"
#include "prot_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// With no 0 among the Size bytes std::find returns the end, so the whole buffer comes back and
// nothing beyond it is read.
std::string listBytes(const uint8_t* List, uint16_t Size) {
    const uint8_t* end = std::find(List, List + Size, 0);
    return std::string(reinterpret_cast<const char*>(List), std::size_t(end - List));
}

// Bytes is compared twice: with the raw list, and with the names joined again by ';', the list's
// own separator. In the 11-byte row both names would need 5 + 1 + 5 + 1 = 12 bytes, so the second
// is refused and the first stays.
struct ListCase {
    uint16_t Size;
    std::vector<std::string> Add;
    std::string Bytes;
    uint16_t LastStatus;
};

TEST(ProtocolFileList, AddAndWalkTable) {
    const ListCase cases[] = {
        {8192, {"a.zip", "b.zip"}, "a.zip;b.zip", 0},
        // "abc" needs 3 bytes and the terminator: 4 of 5 fit, the rest not.
        {5, {"abc"}, "abc", 0},
        {5, {"abcd"}, "", 8},
        {11, {"a.zip", "b.zip"}, "a.zip", 8},
        // A ';' would split the name in two when read back.
        {8192, {"a;b"}, "", 9921},
    };
    for (const auto& c : cases) {
        TMemSocket sock;
        XMODEMPROTOCOL p(&sock, false, false);
        uint8_t* list = nullptr;
        p.MAKEFILELIST(list, c.Size);
        for (const auto& n : c.Add) p.ADDFILETOLIST(list, n);
        // Checked before the walk, because NEXTFILELIST can set ProtocolStatus as well.
        EXPECT_EQ(p.ProtocolStatus, c.LastStatus) << c.Bytes;
        EXPECT_EQ(listBytes(list, c.Size), c.Bytes);
        p.SETFILELIST(list);
        std::string joined, name;
        while (NEXTFILELIST(p, name)) joined += (joined.empty() ? "" : ";") + name;
        EXPECT_EQ(joined, c.Bytes);
        p.DISPOSEFILELIST(list, c.Size);
    }
}

TEST(ProtocolFileList, MalformedListIsReported) {
    TMemSocket sock;
    XMODEMPROTOCOL p(&sock, false, false);
    uint8_t* list = nullptr;
    p.MAKEFILELIST(list, 600);
    std::memset(list, 'x', 599);  // no ';' and no 0 within 256 bytes
    p.SETFILELIST(list);
    std::string name;
    EXPECT_FALSE(NEXTFILELIST(p, name));
    EXPECT_EQ(p.ProtocolStatus, 9921);
    std::memset(list, 'x', 600);  // no terminator at all
    p.ADDFILETOLIST(list, "a");
    EXPECT_EQ(p.ProtocolStatus, 9921);
    p.DISPOSEFILELIST(list, 600);
}

struct ReadCase {
    int Size;
    uint16_t Len;
    int Offset;
    bool Last;
    uint16_t Length;
};

// A 300-byte file read by 128 gives 128, 128 and 300 - 256 = 44 bytes, the short block being the
// last. At 256 bytes the full block at 128 is already the last. At 32768 bytes the full block at
// 31744 is not, and an empty last block follows.
TEST(ProtocolReadWindow, BlocksAtTheEdgesTable) {
    const ReadCase cases[] = {
        {300, 128, 0, false, 128},     {300, 128, 128, false, 128},   {300, 128, 256, true, 44},
        {256, 128, 0, false, 128},     {256, 128, 128, true, 128},    {0, 128, 0, true, 0},
        {32768, 1024, 31744, false, 1024}, {32768, 1024, 32768, true, 0},
        {32769, 1024, 32768, true, 1}, {70000, 8192, 65536, true, 4464},
        // Moving back (a ZRPOS) reads the earlier bytes again.
        {70000, 8192, 1000, false, 8192},
    };
    TempDir dir;
    std::string data;
    // i * 7 alone repeats every 256 bytes; i / 251 grows by 1 or 2 over that distance, so a block
    // taken from an offset wrong by 256 cannot match.
    for (int i = 0; i < 70000; ++i) data += char((i * 7 + i / 251) & 0xFF);
    for (const auto& c : cases) {
        writeAll(dir.File("f"), data.substr(0, std::size_t(c.Size)));
        TMemSocket sock;
        XMODEMPROTOCOL p(&sock, false, false);
        p.PathName = dir.File("f");
        p.PREPAREREADING();
        ASSERT_EQ(p.ProtocolStatus, 0);
        EXPECT_EQ(p.FileSize, c.Size);
        std::vector<uint8_t> block(c.Len);
        bool last = false;
        uint16_t len = 0;
        // Walk up to the offset in order, as a sender does, then (for the
        // moving-back case) jump.
        for (int off = 0; off <= std::min(c.Offset, c.Size); off += c.Len) {
            p.FileOffset = off;
            // The length goes in as the size wanted and comes back as the bytes found, so it is
            // set anew before each read.
            len = c.Len;
            last = p.READPROTOCOLBLOCK(block.data(), len);
            if (off + c.Len > c.Offset) break;
        }
        // Reached only when Offset is no multiple of Len: for 1000 with 8192 the walk stops after
        // the block at 0, and this read starts inside bytes already read.
        if (p.FileOffset != c.Offset) {
            p.FileOffset = c.Offset;
            len = c.Len;
            last = p.READPROTOCOLBLOCK(block.data(), len);
        }
        EXPECT_EQ(last, c.Last) << c.Size << "@" << c.Offset;
        EXPECT_EQ(len, c.Length) << c.Size << "@" << c.Offset;
        // A short block must be filled up to Len; an empty one is fill characters throughout.
        std::string want = data.substr(std::size_t(c.Offset), len) + std::string(c.Len - len, char(BLOCKFILLCHAR));
        EXPECT_EQ(std::string(block.begin(), block.end()), want) << c.Size << "@" << c.Offset;
        p.FINISHREADING();
    }
}

TEST(ProtocolWriteWindow, BlocksReachTheFileWhole) {
    TempDir dir;
    TMemSocket sock;
    XMODEMPROTOCOL p(&sock, false, false);
    p.PathName = dir.File("out");
    p.PREPAREWRITING();
    ASSERT_EQ(p.ProtocolStatus, 0);
    std::string want;
    std::vector<uint8_t> block(1000);
    for (int b = 0; b < 70; ++b) {
        for (int i = 0; i < 1000; ++i) block[std::size_t(i)] = uint8_t(b * 3 + i);
        // The result is true on failure. The write does not count as progress by itself:
        // FileOffset is advanced here after each block.
        ASSERT_FALSE(p.WRITEPROTOCOLBLOCK(block.data(), 1000));
        p.FileOffset += 1000;
        want.append(block.begin(), block.end());
    }
    p.FINISHWRITING();
    EXPECT_EQ(p.ProtocolStatus, 0);
    EXPECT_EQ(p.FileSize, 70000);
    EXPECT_EQ(readAll(dir.File("out")), want);
    // Once FINISHWRITING has run, a further write must fail and report it.
    EXPECT_TRUE(p.WRITEPROTOCOLBLOCK(block.data(), 10));
    EXPECT_EQ(p.ProtocolStatus, 103);
}

// Mode 0 refuses a name that exists. Mode 1 puts '$' in place of the first character, so
// report.txt arrives as $eport.txt.
TEST(ProtocolWriteWindow, ExistingFilesTable) {
    struct Case {
        uint8_t Mode;
        bool DollarExists;
        uint16_t Status;
        std::string Arrives;  // the name the new file gets ("" none)
    };
    const Case cases[] = {
        {0, false, 9911, ""},
        {1, false, 0, "$eport.txt"},
        // The '$' name is never replaced either.
        {1, true, 9911, ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeAll(dir.File("report.txt"), "old");
        if (c.DollarExists) writeAll(dir.File("$eport.txt"), "older");
        TMemSocket sock;
        XMODEMPROTOCOL p(&sock, false, false);
        p.OverwriteMode = c.Mode;
        p.SETDESTINATIONDIRECTORY(dir.Path.string());
        p.SETRECEIVEFILENAME("report.txt");
        p.PREPAREWRITING();
        EXPECT_EQ(p.ProtocolStatus, c.Status);
        if (!c.Arrives.empty()) {
            EXPECT_EQ(p.PathName, dir.File(c.Arrives));
        }
        // Also called after a refused PREPAREWRITING, where it must leave the existing files
        // untouched.
        p.FINISHWRITING();
        EXPECT_EQ(readAll(dir.File("report.txt")), "old");
        if (c.DollarExists) {
            EXPECT_EQ(readAll(dir.File("$eport.txt")), "older");
        }
    }
}

// The destination goes in front of a relative name when the name is set, so it has to be set
// first. An absolute name ignores it, and a trailing '/' is not doubled.
TEST(ProtocolNames, ReceiveNameAndPlainNamesTable) {
    TMemSocket sock;
    XMODEMPROTOCOL p(&sock, false, false);
    p.SETDESTINATIONDIRECTORY("/up");
    p.SETRECEIVEFILENAME("b.zip");
    EXPECT_EQ(p.PathName, "/up/b.zip");
    p.SETRECEIVEFILENAME("/tmp/b.zip");
    EXPECT_EQ(p.PathName, "/tmp/b.zip");
    p.SETDESTINATIONDIRECTORY("/up/");
    p.SETRECEIVEFILENAME("c");
    EXPECT_EQ(p.PathName, "/up/c");

    // Only the part after the last '/' or '\\' is kept, without leading dashes and control
    // characters. An empty result means no usable name is left: "x/.." is cut to "..", which is
    // then refused.
    const std::pair<std::string, std::string> names[] = {
        {"a.zip", "a.zip"},       {"../../x", "x"},     {"/etc/passwd", "passwd"},
        {"C:\\DOS\\A.EXE", "A.EXE"}, {"--rf", "rf"},    {"a\x01\x1b[2Jb", "a[2Jb"},
        {"..", ""},               {".", ""},            {"dir/", ""},
        {"", ""},                 {"-", ""},            {"x/..", ""},
    };
    for (const auto& [in, out] : names) EXPECT_EQ(PLAINRECEIVEDNAME(in), out) << in;
}

}  // namespace
