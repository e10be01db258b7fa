// SAUCE records of display files. The fixtures are put together byte by
// byte from the SAUCE 00 layout; a small Python reader written from the
// public format reads the same files, and READSAUCEINFO must agree with it.

#include "data/BBS_DATABASE.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/BBS_COMMON.h"
#include "tests/foundation/TestPeers.h"

namespace {

// The SAUCE 00 record, 128 bytes at the very end of a file.
struct SauceFields {
    // The case tables fill this struct by position, so a field added or moved here shifts the
    // values after it. SauceRecord cuts longer text to 35 bytes for the title and 20 each for
    // author and group.
    std::string title, author, group;  // written as given, padded with Pad
    char pad = ' ';
    std::string date = "20240229";
    uint32_t fileSize = 0;
    uint8_t dataType = 1, fileType = 1;
    // What these hold depends on dataType: for types 0, 1 and 6 the tests take tinfo1 as the width
    // and tinfo2 as the number of lines.
    uint16_t tinfo1 = 0, tinfo2 = 0, tinfo3 = 0, tinfo4 = 0;
    // Bit 0 of tflags selects iCE colours instead of blinking.
    uint8_t comments = 0, tflags = 0;
    std::string tinfos;  // NUL-padded
};

// Starts from 128 zero bytes and overwrites each field at its fixed offset. The last field starts
// at 106 and is 22 long, which ends exactly at 128.
std::string SauceRecord(const SauceFields& f) {
    std::string r(128, '\0');
    // Cuts or pads the text to exactly size bytes before replacing the same number, so the record
    // stays 128 long and later offsets remain right.
    auto put = [&](std::size_t at, const std::string& s, std::size_t size, char pad) {
        std::string v = s.substr(0, size);
        v.resize(size, pad);
        r.replace(at, size, v);
    };
    // Stores the low byte first whatever the host's byte order: 132 becomes 84 00 and 256 becomes
    // 00 01, in hex.
    auto le16 = [&](std::size_t at, uint16_t v) {
        r[at] = static_cast<char>(v & 0xFF);
        r[at + 1] = static_cast<char>(v >> 8);
    };
    put(0, "SAUCE", 5, ' ');          // ID
    put(5, "00", 2, ' ');             // version
    put(7, f.title, 35, f.pad);       // title
    put(42, f.author, 20, f.pad);     // author
    put(62, f.group, 20, f.pad);      // group
    put(82, f.date, 8, ' ');          // CCYYMMDD
    for (int i = 0; i < 4; ++i) r[90 + i] = static_cast<char>((f.fileSize >> (8 * i)) & 0xFF);
    r[94] = static_cast<char>(f.dataType);
    r[95] = static_cast<char>(f.fileType);
    le16(96, f.tinfo1);
    le16(98, f.tinfo2);
    le16(100, f.tinfo3);
    le16(102, f.tinfo4);
    r[104] = static_cast<char>(f.comments);
    r[105] = static_cast<char>(f.tflags);
    put(106, f.tinfos, 22, '\0');     // TInfoS
    return r;
}

// The public SAUCE reader: the fields as stored, text cut at a NUL and
// stripped of trailing spaces.
const char* PythonReader = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
rec = data[-128:] if len(data) >= 128 else b''
if rec[:5] != b'SAUCE':
    print('sauce\t0'); sys.exit(0)
def text(b): return b.split(b'\0')[0].rstrip(b' ').decode('latin-1')
(ident, ver, title, author, group, date, size, dt, ft, t1, t2, t3, t4, nc, flags, tinfos) = \
    struct.unpack('<5s2s35s20s20s8sIBBHHHHBB22s', rec)
print('sauce\t1')
print('title\t' + text(title)); print('author\t' + text(author)); print('group\t' + text(group))
for k, v in (('datatype', dt), ('filetype', ft), ('tinfo1', t1), ('tinfo2', t2), ('flags', flags)):
    print(k + '\t' + str(v))
print('tinfos\t' + text(tinfos))
)";

// Runs the script and turns its "key, tab, value" lines into a map. If it cannot be started or
// prints nothing, the map is empty and the callers' at() throws, which fails the test. A file
// without a record yields the "sauce" key alone, so check that key before asking for others.
std::map<std::string, std::string> ReadWithPython(const TempDir& dir, const std::string& file) {
    WriteBytes(dir.File("reader.py"), PythonReader);
    std::map<std::string, std::string> out;
    // popen hands the line to a shell, so both paths need quoting.
    FILE* p = ::popen(("/usr/bin/python3 " + SHELLQUOTE(dir.File("reader.py")) + " " +
                       SHELLQUOTE(file)).c_str(), "r");
    if (!p) return out;
    // The longest text field is 35 bytes, so a line fits with room to spare and is not split over
    // two reads.
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string l(line);
        if (!l.empty() && l.back() == '\n') l.pop_back();
        const std::size_t tab = l.find('\t');
        // An empty field still prints its tab, so it is kept as an empty string and not lost.
        if (tab != std::string::npos) out[l.substr(0, tab)] = l.substr(tab + 1);
    }
    ::pclose(p);
    return out;
}

// Changes only a to z, leaving punctuation and high bytes alone: "mO'sOul" becomes "MO'SOUL".
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

}  // namespace

TEST(Sauce, AgreesWithAnIndependentReader) {
    TempDir dir("sauce");
    const std::string body = "\x1b[0;1;33mHello\x1b[0m\r\n";
    struct Case {
        const char* what;
        SauceFields f;
    } cases[] = {
        {"ANSI with iCE colours and an IBM font",
         {"Welcome screen", "Artist", "The Group", ' ', "20240229", 40, 1, 1, 80, 25, 0, 0, 0, 1,
          "IBM VGA"}},
        {"NUL-padded texts, blinking",
         {"Nul padded", "A", "G", '\0', "19991231", 40, 1, 1, 132, 50, 0, 0, 0, 0, "IBM VGA50"}},
        {"full-width fields",
         {std::string(35, 'T'), std::string(20, 'A'), std::string(20, 'G'), ' ', "20000101", 0, 1,
          1, 80, 1, 0, 0, 0, 0, ""}},
        {"binary text with an Amiga font", {"Bin", "b", "g", ' ', "20240101", 0, 5, 80, 0, 0, 0, 0,
                                            0, 1, "Amiga Topaz 1+"}},
        {"XBin: size, no font", {"XB", "", "", ' ', "20240101", 0, 6, 0, 160, 50, 0, 0, 0, 1, "IBM VGA"}},
        {"bitmap: neither size nor font", {"GIF", "", "", ' ', "20240101", 0, 2, 0, 640, 480, 0, 0,
                                           0, 1, "IBM VGA"}},
        {"data type none", {"none", "", "", ' ', "20240101", 0, 0, 0, 80, 25, 0, 0, 0, 0, "mO'sOul"}},
        {"character, width 0", {"w0", "", "", ' ', "20240101", 0, 1, 1, 0, 25, 0, 0, 0, 0, ""}},
        {"character, width 256 (low byte 0)",
         {"w256", "", "", ' ', "20240101", 0, 1, 1, 256, 30, 0, 0, 0, 0, ""}},
        {"trailing spaces inside the font name", {"f", "", "", ' ', "20240101", 0, 1, 1, 80, 25, 0,
                                                  0, 0, 0, "Amiga P0T-NOODLE  "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.File("art.ans");
        // The record has to be the last thing in the file, since both readers look for it in the
        // final 128 bytes. The 0x1A before it is the DOS end-of-file character that closes the
        // art.
        WriteBytes(file, body + "\x1a" + SauceRecord(c.f));

        const auto py = ReadWithPython(dir, file);
        ASSERT_EQ(py.at("sauce"), "1");
        RECSAUCEINFO info;
        ASSERT_TRUE(READSAUCEINFO(file, info));

        EXPECT_EQ(info.Title.str(), py.at("title"));
        EXPECT_EQ(info.Author.str(), py.at("author"));
        EXPECT_EQ(info.Group.str(), py.at("group"));
        const int dt = std::stoi(py.at("datatype"));
        EXPECT_EQ(info.DataType, dt);
        EXPECT_EQ(info.FileType, std::stoi(py.at("filetype")));
        const int t1 = std::stoi(py.at("tinfo1"));
        // Size and font apply to different data types: XBin (6) has a size but no font, binary
        // text (5) a font but no size, and a bitmap (2) neither.
        const bool sized = dt == 0 || dt == 1 || dt == 6;
        const bool fonted = dt == 0 || dt == 1 || dt == 5;
        // A width whose low byte is 0 is reported as 0, so 256 (hex 0100) gives 0 while 132 and
        // 160 pass unchanged.
        EXPECT_EQ(info.Width, sized && (t1 & 0xFF) ? t1 : 0);
        EXPECT_EQ(info.Lines, sized ? std::stoi(py.at("tinfo2")) : 0);
        // The font must come back in upper case because GETFONTTYPE compares case: "Amiga Topaz
        // 1+" as stored would give 0, folded it gives 4.
        EXPECT_EQ(info.Font.str(), fonted ? Upper(py.at("tinfos")) : "");
        // Three states: 0 where the flag has no meaning for the data type, 1 for blinking, 2 for
        // iCE colours. The XBin case sets the flag and still expects 0.
        EXPECT_EQ(info.IceColors, fonted ? ((std::stoi(py.at("flags")) & 1) ? 2 : 1) : 0);
    }

    // And the first case spelt out.
    WriteBytes(dir.File("art.ans"), body + "\x1a" + SauceRecord(cases[0].f));
    RECSAUCEINFO info;
    ASSERT_TRUE(READSAUCEINFO(dir.File("art.ans"), info));
    EXPECT_EQ(info.Title.str() + "|" + info.Author.str() + "|" + info.Group.str() + "|" +
                  info.Font.str(),
              "Welcome screen|Artist|The Group|IBM VGA");
    EXPECT_EQ(info.Width, 80);
    EXPECT_EQ(info.Lines, 25);
    EXPECT_EQ(info.IceColors, 2);
    EXPECT_EQ(GETFONTTYPE(info.Font.str()), 2);
}

TEST(Sauce, FilesWithoutARecordGiveFalseAndAZeroedInfo) {
    TempDir dir("nosauce");
    SauceFields f;
    f.title = "T";
    const std::string record = SauceRecord(f);
    struct Case {
        const char* what;
        std::string content;
        bool found;
    } cases[] = {
        {"plain text", std::string(300, 'x'), false},
        {"empty", "", false},
        {"shorter than 128 bytes, starting SAUCE", record.substr(0, 127), false},
        {"record not at the very end", "art" + record + "\n", false},
        {"the record alone", record, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(dir.File("f"), c.content);
        RECSAUCEINFO info;
        // Dirty memory proves that a failed read clears the whole struct, including text bytes
        // behind a zero length, and does not just return false.
        std::memset(&info, 0x55, sizeof info);
        EXPECT_EQ(READSAUCEINFO(dir.File("f"), info), c.found);
        EXPECT_EQ(ReadWithPython(dir, dir.File("f")).at("sauce"), c.found ? "1" : "0");
        if (!c.found) {
            const RECSAUCEINFO zero{};
            EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
        }
    }
    RECSAUCEINFO info;
    EXPECT_FALSE(READSAUCEINFO(dir.File("missing"), info));
}

// Any name that begins with "IBM" gives 2, even "IBMX", while Amiga names must match in full: a
// trailing space or a missing number gives 0. Each "+" variant has its own code, one above the
// plain font. Lower case is not folded here, so callers must pass upper-case names.
TEST(Sauce, FontTypes) {
    struct Case {
        const char* name;
        uint8_t type;
    } cases[] = {
        {"", 0},
        {"IBM VGA", 2},
        {"IBM EGA43 437", 2},
        {"IBMX", 2},
        {"ibm vga", 0},
        {"AMIGA TOPAZ 1", 3},
        {"AMIGA TOPAZ 2", 3},
        {"AMIGA TOPAZ 1+", 4},
        {"AMIGA TOPAZ 2+", 4},
        {"AMIGA MICROKNIGHT", 5},
        {"AMIGA MICROKNIGHT+", 6},
        {"AMIGA MOSOUL", 7},
        {"AMIGA P0T-NOODLE", 8},
        {"Amiga Topaz 1", 0},
        {"AMIGA TOPAZ 3", 0},
        {"AMIGA TOPAZ", 0},
        {"AMIGA MOSOUL ", 0},
        {"C64 PETSCII", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(GETFONTTYPE(c.name), c.type) << c.name;
}
