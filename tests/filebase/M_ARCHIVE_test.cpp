// The archive readers against real archivers' listings: zips made by zip and
// read back by zipinfo, hand-built RAR 4/5 and LZH files read by lsar and lha.

#include "filebase/M_ARCHIVE.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/m_DateTime.h"
#include "tests/filebase/archive_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace archive_test;

// One listed entry, read or expected. Expected tables leave Time at 0, so the tests compare times
// with Dos rather than with the table.
struct Entry {
    std::string Name;
    int32_t Size;
    bool Directory;
    uint32_t Time = 0;
};

// Walks an archive with FINDFIRST and FINDNEXT until a record comes back with an empty name. A
// null reader gives an empty list, so callers can't tell an unrecognised file from an archive
// without entries.
std::vector<Entry> List(const std::string& Path)
{
    std::vector<Entry> out;
    auto arc = GETARCHIVECLASS(Path);
    if (!arc) return out;
    TArchiveSearchRec rec;
    arc->FINDFIRST(rec);
    // The cap ends the walk if a reader keeps returning the same entry. The damaged-archive test
    // relies on it: a loop then shows up as 100000 entries instead of a hang.
    while (!rec.Name.empty() && out.size() < 100000) {
        out.push_back({rec.Name, rec.Size, rec.Directory, rec.Time});
        arc->FINDNEXT(rec);
    }
    return out;
}


// ---- ZIP, made by zip, checked against zipinfo --------------------------

std::vector<std::string> ZipinfoNames(const std::string& Path)
{
    // Errors are dropped here so that they can't pass for entry names; the caller runs zipinfo
    // again with them kept when the count is wrong.
    std::istringstream in(Shell("zipinfo -1 '" + Path + "' 2>/dev/null"));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(ArchiveZip, ListsAsZipinfoWithCommentsFoldersAndLongNames)
{
    TempDir t;
    const std::string src = t.File("src");
    std::string longName(300 - 5, 'n');   // with "docs/" a 300-byte path
    // The file name takes the first 200 characters of longName, so the stored path is 5 + 200 =
    // 205 bytes and comes back uncut.
    Shell("mkdir -p '" + src + "/docs' && cd '" + src + "' && printf hello > a.txt && : > empty.txt"
        " && printf abc > 'docs/" + longName.substr(0, 200) + "' && head -c 5000 /dev/zero > docs/big");
    struct Case { const char* Label; size_t Comment; };
    // 65535 is the most a 16-bit comment length can hold. It puts the 22-byte end record 65557
    // bytes before the end of the file, the farthest back a reader has to search.
    for (Case c : {Case{"none", 0}, Case{"one", 1}, Case{"ten", 10}, Case{"max", 65535}}) {
        SCOPED_TRACE(c.Label);
        std::string zip = t.File(std::string(c.Label) + ".zip");
        std::string cmt = t.File("comment");
        std::ofstream(cmt) << std::string(c.Comment, 'c');
        Shell("cd '" + src + "' && zip -qr -X '" + zip + "' a.txt empty.txt docs");
        if (c.Comment > 0) {
            // zip -z takes the comment from standard input up to a lone '.'.
            Bytes b;
            std::ifstream in(zip, std::ios::binary);
            b.assign(std::istreambuf_iterator<char>(in), {});
            ASSERT_GE(b.size(), 22u);
            // The fresh zip has no comment, so its last two bytes are the end record's comment
            // length, low byte first. A length of 10 becomes 0A 00, and the text must then follow
            // directly.
            b[b.size() - 2] = c.Comment & 0xFF;
            b[b.size() - 1] = (c.Comment >> 8) & 0xFF;
            PutStr(b, std::string(c.Comment, 'c'));
            Write(zip, b);
        }
        auto want = ZipinfoNames(zip);
        // Five entries: a.txt, empty.txt, docs/ itself and the two files in it. The check keeps an
        // empty zipinfo result from matching an empty listing.
        ASSERT_EQ(want.size(), 5u) << Shell("zipinfo '" + zip + "' 2>&1");
        auto got = List(zip);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].Name, want[i]);
        for (auto& e : got) {
            if (e.Name == "docs/") { EXPECT_TRUE(e.Directory); }
            if (e.Name == "empty.txt") { EXPECT_FALSE(e.Directory); }
            if (e.Name == "a.txt") { EXPECT_EQ(e.Size, 5); }
            if (e.Name == "docs/big") { EXPECT_EQ(e.Size, 5000); }
        }
    }
}

// The path is 200 + 1 + 99 = 300 bytes, and the listing keeps 255: the folder, the slash and 54 of
// the x's. Finding b.txt shows that the reader steps on by the stored length, not the cut one.
// With -D zip adds no folder entry, hence two entries.
TEST(ArchiveZip, NameOver255BytesIsCutAndTheNextEntryStillFound)
{
    TempDir t;
    // A file system name holds 255 bytes at most: a folder makes the path long.
    std::string longName = std::string(200, 'd') + "/" + std::string(99, 'x');
    Shell("cd '" + t.Path.string() + "' && mkdir " + std::string(200, 'd') + " && printf 1 > '" +
          longName + "' && printf 22 > b.txt && zip -q -X -D n.zip '" + longName + "' b.txt");
    auto got = List(t.File("n.zip"));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Name, longName.substr(0, 255));
    EXPECT_EQ(got[1].Name, "b.txt");
    EXPECT_EQ(got[1].Size, 2);
}

// The type must come from the content, since each case is written to the same file name without an
// extension. The LZH cases carry the method mark at offset 2, after the header's size and checksum
// bytes. A recognised type may still list nothing.
TEST(ArchiveSniff, TypesTable)
{
    TempDir t;
    struct Case { std::string Bytes; char Type; size_t Entries; };
    const Case cases[] = {
        {"PK" + std::string(18, 'x'), 'Z', 0},          // a 20-byte "zip": no entries
        {std::string("Rar!\x1a\x07\x02\x00", 8), 'R', 0},       // neither RAR signature
        {"Rar", 'R', 0},
        {"xx-lh5-", 'L', 0},
        {"xx-lz4-", 'L', 0},
        {"xx-lx5-", '?', 0},
        {"P", '?', 0},
        {"", '?', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Bytes.substr(0, 4));
        std::string f = t.File("f");
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the file is sniffed. An explicit length is needed because one case contains a
        // zero byte.
        std::ofstream(f, std::ios::binary | std::ios::trunc).write(c.Bytes.data(), static_cast<std::streamsize>(c.Bytes.size()));
        EXPECT_EQ(GETARCHIVETYPE(f), c.Type);
        EXPECT_EQ(List(f).size(), c.Entries);
    }
    EXPECT_EQ(GETARCHIVETYPE(t.File("missing")), '?');
    EXPECT_EQ(GETARCHIVETYPE(""), '?');
}

// ---- RAR 4 ----------------------------------------------------------------

Bytes Rar4(bool WithComment)
{
    // Builds signature, main header, optional comment block, three entries and end block, in that
    // order. The comment comes before the first file, so a reader has to step over it to reach
    // "docs".
    Bytes out = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
    Rar4Block(out, 0x73, 0, Bytes(6, 0));
    if (WithComment) {
        Bytes c;
        Put16(c, 4);   // unpacked comment size
        c.push_back(20);
        c.push_back(0x30);
        // The comment block holds just the low 16 bits of the CRC-32.
        Put16(c, Crc32(reinterpret_cast<const uint8_t*>("note"), 4) & 0xFFFF);
        PutStr(c, "note");
        Rar4Block(out, 0x75, 0, c);
    }
    Rar4File(out, "docs", "", true);
    Rar4File(out, "docs\\a.txt", "hello", false);
    Rar4File(out, "b b.txt", "0123456789", false);
    Rar4Block(out, 0x7B, 0x4000, {});
    return out;
}

// Shared by both RAR 4 variants, because the comment block must not change the listing. Names keep
// the backslash they are stored with.
const std::vector<Entry> RarWant = {
    {"docs", 0, true}, {"docs\\a.txt", 5, false}, {"b b.txt", 10, false}};

TEST(ArchiveRar, Rar4WithAndWithoutCommentBlock)
{
    TempDir t;
    for (bool comment : {false, true}) {
        SCOPED_TRACE(comment);
        std::string f = t.File("r4.rar");
        Write(f, Rar4(comment));
        auto got = List(f);
        ASSERT_EQ(got.size(), RarWant.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Name, RarWant[i].Name);
            EXPECT_EQ(got[i].Size, RarWant[i].Size);
            EXPECT_EQ(got[i].Directory, RarWant[i].Directory);
            EXPECT_EQ(got[i].Time, Dos);
        }
        // The real tools agree on the hand-built file.
        std::string lsar = Shell("lsar -j '" + f + "' 2>&1");
        // The quotes are part of the search: in lsar's JSON they make the whole name match, space
        // included.
        EXPECT_NE(lsar.find("\"b b.txt\""), std::string::npos) << lsar;
        std::string tar = Shell("bsdtar -tvf '" + f + "' 2>&1");
        EXPECT_NE(tar.find("b b.txt"), std::string::npos) << tar;
    }
}

// ---- RAR 5 ----------------------------------------------------------------

void Rar5Header(Bytes& Out, const Bytes& Head)
{
    // The size counts the header bytes after it, while the CRC covers the size field too. The
    // three-byte main header 01 00 00 becomes 03 01 00 00 with four CRC bytes in front, 8 bytes in
    // all.
    Bytes sized;
    PutVint(sized, Head.size());
    sized.insert(sized.end(), Head.begin(), Head.end());
    Put32(Out, Crc32(sized));
    Out.insert(Out.end(), sized.begin(), sized.end());
}

// Type 2 (file) or 3 (service). ExtraTime: a file time record with a Unix
// modification time.
void Rar5File(Bytes& Out, uint32_t Type, const std::string& Name, const std::string& Data,
              bool Dir, uint32_t UnixTime, uint32_t ExtraTime)
{
    Bytes extra;
    // Zero means no time record. Otherwise the record is 1 + 1 + 4 = 6 bytes, and its leading size
    // byte makes the extra area 7.
    if (ExtraTime) {
        Bytes rec;
        PutVint(rec, 3);        // file time
        PutVint(rec, 0x0003);   // Unix times, modification time
        Put32(rec, ExtraTime);
        PutVint(extra, rec.size());
        extra.insert(extra.end(), rec.begin(), rec.end());
    }
    Bytes h;
    PutVint(h, Type);
    // These flags decide which sizes follow: 0x0001 announces the extra area's size, 0x0002 the
    // data size. The extra size must come first and be left out when its flag is clear, or every
    // later field shifts.
    PutVint(h, 0x0002 | (extra.empty() ? 0 : 0x0001));
    if (!extra.empty()) PutVint(h, extra.size());
    PutVint(h, Data.size());
    // 0x0001 marks a folder; 0x0002 and 0x0004 promise the Unix time and the CRC written below.
    // The data size appears before and after this field, as packed and unpacked size, equal
    // because the data is stored.
    PutVint(h, (Dir ? 0x0001 : 0) | 0x0002 | 0x0004);
    PutVint(h, Data.size());
    // Unix modes: octal 040755 for a folder, 0100644 for a file.
    PutVint(h, Dir ? 0x41ED : 0x81A4);
    Put32(h, UnixTime);
    Put32(h, Crc32(reinterpret_cast<const uint8_t*>(Data.data()), Data.size()));
    PutVint(h, 0);   // stored
    PutVint(h, 1);   // Unix
    PutVint(h, Name.size());
    PutStr(h, Name);
    // The extra area closes the header, so it must be added before Rar5Header takes the size and
    // CRC. The data follows outside both.
    h.insert(h.end(), extra.begin(), extra.end());
    Rar5Header(Out, h);
    PutStr(Out, Data);
}

Bytes Rar5()
{
    Bytes out = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
    Bytes main;
    PutVint(main, 1);
    PutVint(main, 0);
    PutVint(main, 0);
    Rar5Header(out, main);
    Rar5File(out, 2, "docs", "", true, 1700000000, 0);
    // A service header has the same layout as a file header, so its type alone tells them apart. A
    // reader must also skip its 9 data bytes to find docs/a.txt.
    Rar5File(out, 3, "CMT", "a comment", false, 1700000000, 0);
    Rar5File(out, 2, "docs/a.txt", "hello", false, 1700000000, 0);
    Rar5File(out, 2, "b b.txt", "0123456789", false, 1000000000, 1700000000);
    Bytes end;
    PutVint(end, 5);
    PutVint(end, 0);
    PutVint(end, 0);
    Rar5Header(out, end);
    return out;
}

// The times pass if 1700000000 comes out as Dos, whether from the header or from the extra record,
// which has to win. Being even, that time survives the two-second steps of DOS times.
TEST(ArchiveRar, Rar5SkipsServiceHeadersAndTakesTheExtraTime)
{
    TempDir t;
    std::string f = t.File("r5.rar");
    Write(f, Rar5());
    auto got = List(f);
    const std::vector<Entry> want = {{"docs", 0, true}, {"docs/a.txt", 5, false}, {"b b.txt", 10, false}};
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].Name, want[i].Name);
        EXPECT_EQ(got[i].Size, want[i].Size);
        EXPECT_EQ(got[i].Directory, want[i].Directory);
        // The last one's header says 2001; its file time record says 2023.
        EXPECT_EQ(got[i].Time, Dos);
    }
    std::string lsar = Shell("lsar -j '" + f + "' 2>&1");
    EXPECT_NE(lsar.find("\"b b.txt\""), std::string::npos) << lsar;
    EXPECT_NE(lsar.find("\"docs/a.txt\""), std::string::npos) << lsar;
    std::string tar = Shell("bsdtar -tvf '" + f + "' 2>&1");
    EXPECT_NE(tar.find("b b.txt"), std::string::npos) << tar;
}

// ---- LZH --------------------------------------------------------------------

Bytes LzhExt(uint8_t Type, const std::string& Data)
{
    // The size counts its own two bytes, the type and the data: "lib\xFF" gives 7, stored as 07 00
    // 02, then the four data bytes.
    Bytes e;
    Put16(e, static_cast<uint32_t>(3 + Data.size()));
    e.push_back(Type);
    PutStr(e, Data);
    return e;
}

// Level 1: the name in the base header, a folder in an extended header.
Bytes Lzh1(const std::string& Name, const std::string& Folder, const std::string& Data)
{
    Bytes ext;   // each record's size leads it here; the base header holds the first
    if (!Folder.empty()) ext = LzhExt(2, Folder);
    // h leaves out the header's first two bytes, size and checksum, which are put in front at the
    // end. Offsets into h are therefore 2 less than in the finished entry.
    Bytes h;
    PutStr(h, "-lh0-");
    Put32(h, 0);   // packed size, set below
    Put32(h, static_cast<uint32_t>(Data.size()));
    Put32(h, Dos);
    h.push_back(0x20);
    h.push_back(1);
    h.push_back(static_cast<uint8_t>(Name.size()));
    PutStr(h, Name);
    Put16(h, Crc16(reinterpret_cast<const uint8_t*>(Data.data()), Data.size()));
    h.push_back('U');
    // The extended headers: the first's size sits in the base header.
    Bytes chain;
    if (ext.empty()) {
        Put16(h, 0);
    } else {
        // Each size field announces the next record, so the first record's size moves here and the
        // chain ends with a zero size. For "lib\xFF" the base header gets 07 00 and the chain is
        // 02, four data bytes, 00 00.
        h.push_back(ext[0]);
        h.push_back(ext[1]);
        chain.assign(ext.begin() + 2, ext.end());
        Put16(chain, 0);
    }
    // At level 1 the packed size includes the extended headers: 7 + 3 = 10 for inner.c. Two of its
    // four bytes are patched, so the total must stay below 65536.
    uint32_t packed = static_cast<uint32_t>(chain.size() + Data.size());
    h[5] = packed & 0xFF;
    h[6] = (packed >> 8) & 0xFF;
    // The sum, modulo 256, has to be taken after the packed size is patched. It covers the base
    // header without the size and sum bytes, and without the chain.
    uint8_t sum = 0;
    for (uint8_t b : h) sum = static_cast<uint8_t>(sum + b);
    Bytes out = {static_cast<uint8_t>(h.size()), sum};
    out.insert(out.end(), h.begin(), h.end());
    out.insert(out.end(), chain.begin(), chain.end());
    PutStr(out, Data);
    return out;
}

// Level 2: name and folder in extended headers, a Unix time.
Bytes Lzh2(const std::string& Name, const std::string& Folder, const std::string& Data)
{
    // Unlike in Lzh1, h starts at the very first byte of the entry. An empty Name makes a folder
    // entry, and the packed size counts the data alone.
    Bytes h;
    Put16(h, 0);   // total header size, set below
    PutStr(h, Name.empty() ? "-lhd-" : "-lh0-");
    Put32(h, static_cast<uint32_t>(Data.size()));
    Put32(h, static_cast<uint32_t>(Data.size()));
    Put32(h, 1700000000);
    h.push_back(0x20);
    h.push_back(2);
    Put16(h, Crc16(reinterpret_cast<const uint8_t*>(Data.data()), Data.size()));
    h.push_back('U');
    Bytes chain;
    if (!Name.empty()) { auto e = LzhExt(1, Name); chain.insert(chain.end(), e.begin(), e.end()); }
    if (!Folder.empty()) { auto e = LzhExt(2, Folder); chain.insert(chain.end(), e.begin(), e.end()); }
    // Each record's size leads it: move the sizes to the end of the previous one.
    Bytes reordered;
    size_t at = 0;
    std::vector<Bytes> recs;
    // Splits the chain back into records. A size includes itself and is at least 3, so each step
    // lands on the next record and the loop ends.
    while (at < chain.size()) {
        uint16_t sz = static_cast<uint16_t>(chain[at] | (chain[at + 1] << 8));
        recs.emplace_back(chain.begin() + static_cast<long>(at), chain.begin() + static_cast<long>(at + sz));
        at += sz;
    }
    // For main.c in "src\xFFsub" the records are 9 and 10 bytes long. h gets 09 00; reordered gets
    // 01 main.c, 0A 00, 02 with the folder, and the closing 00 00, 19 bytes in all.
    for (size_t i = 0; i < recs.size(); ++i) {
        if (i == 0) { h.push_back(recs[i][0]); h.push_back(recs[i][1]); }
        reordered.insert(reordered.end(), recs[i].begin() + 2, recs[i].end());
        if (i + 1 < recs.size()) { reordered.push_back(recs[i + 1][0]); reordered.push_back(recs[i + 1][1]); }
    }
    if (recs.empty()) Put16(h, 0);
    else Put16(reordered, 0);
    h.insert(h.end(), reordered.begin(), reordered.end());
    // The total counts itself and the extended headers but not the data, so it is set before Data
    // is appended. For main.c it is 26 + 19 = 45, stored as 2D 00.
    h[0] = h.size() & 0xFF;
    h[1] = (h.size() >> 8) & 0xFF;
    PutStr(h, Data);
    return h;
}

// Byte FF separates folders inside LZH headers; the listing must show it as a backslash and put
// one between folder and name, also when the stored folder lacks a closing FF, as "src" does.
TEST(ArchiveLzh, LevelsZeroToTwoAgainstLha)
{
    TempDir t;
    Bytes arc;
    for (const Bytes& part : {Lzh0("zero.txt", "hello"), Lzh1("one.txt", "", "0123456789"),
                              Lzh1("inner.c", std::string("lib\xFF"), "abc"),
                              Lzh2("", "src", ""), Lzh2("main.c", std::string("src\xFFsub"), "int x;")}) {
        arc.insert(arc.end(), part.begin(), part.end());
    }
    // A zero where the next header would start ends the archive.
    arc.push_back(0);
    std::string f = t.File("a.lzh");
    Write(f, arc);
    auto got = List(f);
    const std::vector<Entry> want = {{"zero.txt", 5, false}, {"one.txt", 10, false},
                                     {"lib\\inner.c", 3, false}, {"src\\", 0, true},
                                     {"src\\sub\\main.c", 6, false}};
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].Name, want[i].Name);
        EXPECT_EQ(got[i].Size, want[i].Size);
        EXPECT_EQ(got[i].Directory, want[i].Directory);
        EXPECT_EQ(got[i].Time, Dos);
    }
    std::string lha = Shell("lha l '" + f + "' 2>&1");
    std::string sevenZip = Shell("7z l '" + f + "' 2>&1");
    // Bare file names are searched, so it doesn't matter how each tool writes folders.
    for (const char* n : {"zero.txt", "one.txt", "inner.c", "main.c"}) {
        EXPECT_NE(lha.find(n), std::string::npos) << n << "\n" << lha;
        EXPECT_NE(sevenZip.find(n), std::string::npos) << n << "\n" << sevenZip;
    }
}

// ---- Damaged archives ---------------------------------------------------------

TEST(ArchiveDamaged, LoopsAndWrapsEndTheList)
{
    TempDir t;
    struct Case { const char* Label; Bytes Data; };
    // A RAR 4 block whose size is below a header's least size would stay put.
    Bytes rar4 = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
    Rar4Block(rar4, 0x73, 0, Bytes(6, 0));
    // Two bytes of CRC, the type, two of flags, then the size, 3, although these fields alone take
    // 7 bytes.
    Bytes tiny = {0, 0, 0x7A, 0, 0, 3, 0};
    rar4.insert(rar4.end(), tiny.begin(), tiny.end());
    // A LZH level 1 entry whose packed size runs past 32-bit offsets.
    Bytes lzh = Lzh1("x", "", "");
    // The 2 skips the size and sum bytes in front of h. The packed size becomes 0xFFFFFFF0; added
    // in 32 bits to the 28-byte header it wraps to 12, back inside the same entry.
    lzh[2 + 5] = 0xF0; lzh[2 + 6] = 0xFF; lzh[2 + 7] = 0xFF; lzh[2 + 8] = 0xFF;
    // A zip end record whose directory offset is past the file.
    Bytes zip = {'P', 'K', 5, 6};
    // A bare 22-byte end record with zero counts. Bytes 16 to 19 hold the directory offset, now
    // 4294967295.
    zip.resize(22, 0);
    zip[16] = 0xFF; zip[17] = 0xFF; zip[18] = 0xFF; zip[19] = 0xFF;
    for (const Case& c : {Case{"rar4", rar4}, Case{"lzh", lzh}, Case{"zip", zip}}) {
        SCOPED_TRACE(c.Label);
        std::string f = t.File(c.Label);
        Write(f, c.Data);
        // One entry is allowed, because a reader may return the LZH entry before it uses the bad
        // size to move on.
        EXPECT_LE(List(f).size(), 1u);
    }
}

}  // namespace
