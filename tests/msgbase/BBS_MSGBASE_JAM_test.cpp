/*
 * Drives a JAM message base through its public calls and then checks the bytes those calls left in
 * the ".jhr", ".jdx", ".jdt" and ".jlr" files. A message is written as STARTNEWMSG, setters,
 * kludges, text and WRITEMSG, and read as a seek, MSGSTARTUP and then MSGTXTSTARTUP. The fixture
 * keeps one open object on the base "echo", and several tests open a second one to play another
 * program that shares the files. Since the checks read the disk and not the object, they catch
 * state that an object holds in memory but has not written, or holds too long.
 */
#include "msgbase/BBS_MSGBASE_JAM.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "data/BBS_RECORDS.h"
#include "tests/support/io_faults.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, the same as an empty file, so a test that
// cares about the difference asks fs::exists or fs::file_size.
std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const fs::path& p, const std::vector<uint8_t>& v) {
    // The stream is a temporary: it truncates the file, writes, and is closed at the end of the
    // statement, so the bytes are there for the next call. The file is rewritten in place and not
    // replaced, so an object that has it open sees the new contents.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size()));
}

RECMESSAGEBASE BaseIn(const std::string& path, const std::string& file) {
    RECMESSAGEBASE b{};
    b.Path = path;
    b.FileName = file;
    return b;
}

// Copies four bytes in the host's own order, which fits the low-byte-first files on a
// little-endian machine. memcpy is used because the offset need not be aligned. There is no bounds
// check: at + 4 must not exceed the size.
uint32_t U32(const std::vector<uint8_t>& v, std::size_t at) {
    uint32_t x;
    std::memcpy(&x, v.data() + at, 4);
    return x;
}

// Overwrites in place and never grows the vector, so the four bytes must exist already.
void Put32(std::vector<uint8_t>& v, std::size_t at, uint32_t x) { std::memcpy(v.data() + at, &x, 4); }

struct Subfield {
    uint16_t ID;
    std::string Data;
    // Lets the tests compare whole lists of subfields, order included, with one EXPECT_EQ.
    bool operator==(const Subfield&) const = default;
};

// One open base in a temporary folder, and helpers that read its files
// directly, as another program would.
class JamBase : public ::testing::Test {
protected:
    TempDir Dir{"kvx-jam"};
    // Built from Dir, so it must stay declared after it. It has no extension; File() and the tests
    // append one.
    std::string Path = Dir.File("echo");
    TMSGBASEJAM* B = nullptr;

    void SetUp() override { B = Open(); }
    void TearDown() override { Close(B); }

    // Uses EXPECT and not ASSERT because ASSERT can only be used in a function that returns void.
    // After a failed open the caller gets whatever pointer the open left.
    TMSGBASEJAM* Open() {
        TMSGBASEJAM* b = nullptr;
        EXPECT_EQ(MBASEOPENCREATE(b, BaseIn(Dir.Slash(), "echo"), Dir.Slash()), 0);
        return b;
    }
    // Takes the pointer by reference and clears it, so closing twice is harmless: a test may close
    // B itself, and TearDown then stops at the null check.
    static void Close(TMSGBASEJAM*& b) {
        if (!b) return;
        b->CLOSEMSGBASE();
        b->DONE();
        b = nullptr;
    }

    // Kludges go in before the text, and the sender and subject are fixed at "Sysop" and "Hello"
    // so that tests can expect them. The result is the status of WRITEMSG: 0 when the message was
    // stored, 5 when another object holds the base lock.
    uint16_t Post(TMSGBASEJAM* b, const std::string& Text, const std::string& To = "All",
                  const std::vector<std::string>& Kludges = {}) {
        b->STARTNEWMSG();
        b->SETFROM("Sysop");
        b->SETTO(To);
        b->SETSUBJ("Hello");
        b->SETMAILTYPE(mmtEcho);
        for (const std::string& k : Kludges) b->DOKLUDGELN(k);
        b->DOSTRING(Text);
        return b->WRITEMSG(0xFFFFFFFFu);
    }

    std::vector<uint8_t> File(const char* Ext) { return ReadAll(Path + Ext); }
    // Reads the record from disk on every call: 8 bytes, receiver CRC first, then the header's
    // offset in ".jhr". Message 2 is at bytes 8 to 15. The sum counts from 1 and so holds only for
    // bases whose base message number is 1, as new ones have.
    JAMINDEXTYPE Index(int64_t Num) {
        const auto v = File(".jdx");
        return {U32(v, (Num - 1) * 8), U32(v, (Num - 1) * 8 + 4)};
    }
    // Walks the subfields behind the 76-byte fixed header, up to the total length stored at offset
    // 8. An entry is an id in two bytes, two bytes passed over, a 32-bit data length and the data,
    // so 9 bytes of data advance the walk by 17. The stored lengths are followed as they are, so
    // use it only on headers that are whole.
    std::vector<Subfield> Subfields(uint32_t HdrOffset) {
        const auto h = File(".jhr");
        std::vector<Subfield> out;
        const uint32_t len = U32(h, HdrOffset + 8);
        for (std::size_t at = HdrOffset + 76; at < HdrOffset + 76 + len;) {
            const uint16_t id = uint16_t(h[at] | h[at + 1] << 8);
            const uint32_t n = U32(h, at + 4);
            out.push_back({id, std::string(h.begin() + at + 8, h.begin() + at + 8 + n)});
            at += 8 + n;
        }
        return out;
    }
    // The three calls must come in this order: find the message, load its header, then prepare the
    // text. The object stays on that message afterwards, and a test may go on to ask it for header
    // fields.
    std::vector<std::string> Lines(TMSGBASEJAM* b, int64_t Num) {
        b->SEEKFIRST(Num);
        b->MSGSTARTUP();
        b->MSGTXTSTARTUP();
        std::vector<std::string> out;
        while (!b->EOM()) out.push_back(b->GETNEXTLINE());
        return out;
    }
};

}  // namespace

// The usual CRC-32 of "abc" is 0x352441C2; without the last inversion it is the complement,
// 0xCADBBE3D. An empty string leaves the starting value of all ones, so an empty receiver has the
// same CRC in the index as a deleted record.
TEST(JamCrc, LowerCasedCrc32WithoutFinalInversion) {
    EXPECT_EQ(JAMSTRCRC("abc"), 0xCADBBE3Du);
    EXPECT_EQ(JAMSTRCRC("ABC"), 0xCADBBE3Du);
    EXPECT_EQ(JAMSTRCRC(""), 0xFFFFFFFFu);
}

TEST(MBaseOpenCreate, CreatesMissingFilesWithAFreshJamHeader) {
    TempDir d("kvx-jam");
    TMSGBASEJAM* jam = nullptr;
    ASSERT_EQ(MBASEOPENCREATE(jam, BaseIn(d.Slash(), "general"), d.Slash()), 0);
    ASSERT_NE(jam, nullptr);
    EXPECT_EQ(jam->TempFile, d.Slash() + "msgbuf.tmp");
    // The highest number is the base number plus the index records minus one: 1 + 0 - 1 = 0 here.
    EXPECT_EQ(jam->GETHIGHMSGNUM(), 0);
    jam->CLOSEMSGBASE();
    jam->DONE();

    // Header as the JAM format document gives it: "JAM\0", created, mod
    // counter, active, password CRC (none = all ones), base message number.
    const auto h = ReadAll(d.Path / "general.jhr");
    ASSERT_EQ(h.size(), 1024u);
    EXPECT_EQ(std::string(h.begin(), h.begin() + 4), std::string("JAM\0", 4));
    // The creation time comes from the run itself, so it can only be checked for not being zero.
    EXPECT_NE(U32(h, 4), 0u);
    EXPECT_EQ(U32(h, 8), 0u);
    EXPECT_EQ(U32(h, 12), 0u);
    EXPECT_EQ(U32(h, 16), 0xFFFFFFFFu);
    EXPECT_EQ(U32(h, 20), 1u);
    for (const char* ext : {".jdt", ".jdx", ".jlr"}) {
        EXPECT_TRUE(fs::exists(d.Path / ("general" + std::string(ext)))) << ext;
        EXPECT_EQ(fs::file_size(d.Path / ("general" + std::string(ext))), 0u) << ext;
    }
}

TEST(MBaseOpenCreate, OpensAnExistingBaseWithoutTouchingIt) {
    TempDir d("kvx-jam");
    // A base another program made: a hand-written header and one text byte.
    std::vector<uint8_t> hdr(1024, 0);
    const uint8_t head[] = {'J', 'A', 'M', 0, 0x39, 0x30, 0, 0,  // created 12345
                            7, 0, 0, 0, 3, 0, 0, 0,               // mod counter, active
                            0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0};  // no password, base 5
    std::copy(std::begin(head), std::end(head), hdr.begin());
    WriteAll(d.Path / "mail.jhr", hdr);
    // The single byte is there to show a truncation: had the open created the file anew, its size
    // would be 0 at the end.
    std::ofstream(d.Path / "mail.jdt", std::ios::binary) << 'x';
    std::ofstream(d.Path / "mail.jdx", std::ios::binary);

    TMSGBASEJAM* jam = nullptr;
    ASSERT_EQ(MBASEOPENCREATE(jam, BaseIn(d.Slash(), "mail"), d.Slash()), 0);
    EXPECT_EQ(jam->BaseHeader.DateCreated, 12345u);
    EXPECT_EQ(jam->BaseHeader.BaseMsgNum, 5u);
    // With base number 5 and no index records the highest number is 5 + 0 - 1 = 4, so the next
    // message would be number 5.
    EXPECT_EQ(jam->GETHIGHMSGNUM(), 4);
    jam->CLOSEMSGBASE();
    jam->DONE();
    // Compares all 1024 bytes, so a mod counter raised merely by opening and closing would fail
    // here too.
    EXPECT_EQ(ReadAll(d.Path / "mail.jhr"), hdr);
    EXPECT_EQ(fs::file_size(d.Path / "mail.jdt"), 1u);
}

TEST(MBaseOpenCreate, AMissingFileIsAddedAndTheCountersAndOtherFilesKept) {
    TempDir d("kvx-jam");
    std::vector<uint8_t> hdr(1024, 0);
    // Copying four bytes from the three-letter literal takes its terminating zero along, which
    // completes the signature "JAM\0".
    std::memcpy(hdr.data(), "JAM", 4);
    Put32(hdr, 8, 9);   // ModCounter
    Put32(hdr, 12, 4);  // ActiveMsgs
    Put32(hdr, 20, 7);  // BaseMsgNum
    WriteAll(d.Path / "keep.jhr", hdr);
    WriteAll(d.Path / "keep.jdt", {'t', 'e', 'x', 't'});
    WriteAll(d.Path / "keep.jlr", std::vector<uint8_t>(16, 1));
    // No ".jdx": the open fails with "file not found".
    TMSGBASEJAM* jam = nullptr;
    ASSERT_EQ(MBASEOPENCREATE(jam, BaseIn(d.Slash(), "keep"), d.Slash()), 0);
    EXPECT_EQ(jam->BaseHeader.BaseMsgNum, 7u);
    jam->CLOSEMSGBASE();
    jam->DONE();
    // Creating the missing index must not run the full creation path: a fresh header would reset
    // the counters and bring the base number 7 back to 1.
    EXPECT_EQ(ReadAll(d.Path / "keep.jhr"), hdr);
    EXPECT_EQ(fs::file_size(d.Path / "keep.jdt"), 4u);
    EXPECT_EQ(fs::file_size(d.Path / "keep.jlr"), 16u);
    EXPECT_EQ(fs::file_size(d.Path / "keep.jdx"), 0u);
}

TEST(MBaseOpenCreate, AnOpenRefusedByAHeldFileCreatesNothing) {
    TempDir d("kvx-jam");
    std::vector<uint8_t> hdr(1024, 0);
    std::memcpy(hdr.data(), "JAM", 4);
    Put32(hdr, 20, 1);
    WriteAll(d.Path / "held.jhr", hdr);
    // Another program holds ".jhr" exclusively the whole time.
    const int fd = ::open((d.Path / "held.jhr").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file description, so this descriptor conflicts with the one
    // the tested code opens even though both are in one process. That lets the test stand in for
    // another program.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    TMSGBASEJAM* jam = nullptr;
    // "Access denied" has to be told apart from "file not found": only the latter may lead to
    // creating files, or a busy base would be given new ones.
    EXPECT_EQ(MBASEOPENCREATE(jam, BaseIn(d.Slash(), "held"), d.Slash()), IO_ACCESSDENIED);
    EXPECT_EQ(jam, nullptr);
    ::close(fd);
    EXPECT_EQ(ReadAll(d.Path / "held.jhr"), hdr);
    for (const char* ext : {".jdt", ".jdx", ".jlr"})
        EXPECT_FALSE(fs::exists(d.Path / ("held" + std::string(ext)))) << ext;
}

TEST(MBaseOpenCreate, AFolderThatIsNotThereGivesTheOpenCodeAndNoObject) {
    TempDir d("kvx-jam");
    // Starts from a pointer that is neither null nor a message base, to prove that the failing
    // call itself sets it to null.
    TMSGBASEJAM* jam = reinterpret_cast<TMSGBASEJAM*>(&d);  // must be reset
    const uint8_t code =
        MBASEOPENCREATE(jam, BaseIn(d.Slash() + "missing/", "general"), d.Slash());
    EXPECT_NE(code, 0);
    EXPECT_EQ(jam, nullptr);
    EXPECT_FALSE(fs::exists(d.Path / "missing"));
}

TEST_F(JamBase, KludgeLinesBecomeSubfieldsByTheFirstRuleThatMatches) {
    struct Case {
        const char* Line;
        uint16_t ID;
        std::string Data;
    };
    // Has to outlive the table below, which keeps only a pointer to its characters. The 90 letters
    // are stored as 70.
    const std::string longPid = "PID: " + std::string(90, 'p');
    // The marker byte in front of a line is optional. The FLAGS rule copies from the 8th character
    // whatever stands before it: in "FLAGS: DIR" that is the D, in "FLAGS DIR" the I. A line no
    // other rule takes, such as the lower-case "msgid:", is kept whole as FTSKLUDGE, with outer
    // blanks removed.
    const Case cases[] = {
        {"\x01Via 2:200/1 @20260101.120000", TRACE, "2:200/1 @20260101.120000"},
        {"via: 2:200/9", TRACE, "2:200/9"},  // the one rule that ignores case
        {"PID: Kelvox 1.0", PID, "Kelvox 1.0"},
        {longPid.c_str(), PID, std::string(70, 'p')},
        {"\x01MSGID: 2:200/1 0000abcd", MSGID, "2:200/1 0000abcd"},
        {"msgid: 2:200/1 0000abcd", FTSKLUDGE, "msgid: 2:200/1 0000abcd"},
        {"REPLY: 2:200/2 12345678 ", REPLYID, "2:200/2 12345678"},
        {"PATH: 200/1 2 3", PATH2D, "200/1 2 3"},
        {"FLAGS DIR", FLAGS, "IR"},  // taken from the 8th character
        {"FLAGS: DIR", FLAGS, "DIR"},
        {"SEEN-BY: 200/1 2", SEENBY2D, "200/1 2"},
        {"TZUTC: 0100", TZUTCINFO, "0100"},
        {"  CHRS: CP437 2 ", FTSKLUDGE, "CHRS: CP437 2"},
    };
    // One message per case, so the number of a message is the place of its case in the table,
    // counted from 1. The checks after the loops rely on this: 5 is the MSGID line and 7 the REPLY
    // line.
    for (const Case& c : cases) ASSERT_EQ(Post(B, "x", "All", {c.Line}), 0) << c.Line;
    int64_t n = 1;
    for (const Case& c : cases) {
        const auto subs = Subfields(Index(n++).HdrOffset);
        ASSERT_FALSE(subs.empty());
        // The kludge is the first subfield because the sender, receiver and subject are stored
        // after it.
        EXPECT_EQ(subs[0], (Subfield{c.ID, c.Data})) << c.Line;
    }
    // The MSGID and REPLY CRCs are taken over the lower-cased data.
    const auto h = File(".jhr");
    EXPECT_EQ(U32(h, Index(5).HdrOffset + 16), JAMSTRCRC("2:200/1 0000abcd"));
    EXPECT_EQ(U32(h, Index(7).HdrOffset + 20), JAMSTRCRC("2:200/2 12345678"));
    // Message 1 has no MSGID, and its CRC field holds all ones, the same value as the CRC of an
    // empty string.
    EXPECT_EQ(U32(h, Index(1).HdrOffset + 16), 0xFFFFFFFFu);
}

TEST_F(JamBase, WrittenMessageHasTheStandardSubfieldsAfterTheKludgesAndAFinalCR) {
    B->STARTNEWMSG();
    B->SETFROM("Sysop");
    B->SETTO("Joe User");
    B->SETSUBJ("Subject");
    // The fourth number is the point. It appears in the stored address only when it is not zero: 5
    // gives "2:200/1.5", while the destination's 0 gives "2:200/2".
    B->SETORIG({2, 200, 1, 5});
    B->SETDEST({2, 200, 2, 0});
    B->SETMAILTYPE(mmtNet);
    B->SETPRIV(true);
    B->DOKLUDGELN("MSGID: 2:200/1.5 1");
    B->DOSTRING("Line");
    ASSERT_EQ(B->WRITEMSG(0xFFFFFFFFu), 0);
    EXPECT_EQ(B->GETMSGNUM(), 1);
    const JAMINDEXTYPE r = Index(1);
    EXPECT_EQ(r.ToCRC, JAMSTRCRC("joe user"));
    // The first message header starts directly behind the 1024-byte base header.
    EXPECT_EQ(r.HdrOffset, 1024u);
    EXPECT_EQ(Subfields(r.HdrOffset),
              (std::vector<Subfield>{{MSGID, "2:200/1.5 1"},
                                     {RECEIVERNAME, "Joe User"},
                                     {SENDERNAME, "Sysop"},
                                     {SUBJECT, "Subject"},
                                     {DADDRESS, "2:200/2"},
                                     {OADDRESS, "2:200/1.5"}}));
    const auto h = File(".jhr");
    EXPECT_EQ(U32(h, 1024 + 52), JAM_PRIVATE | JAM_TYPENET);
    EXPECT_EQ(U32(h, 1024 + 64), 5u);  // "Line" and the CR added
    EXPECT_EQ(File(".jdt"), (std::vector<uint8_t>{'L', 'i', 'n', 'e', '\r'}));
    EXPECT_EQ(U32(h, 12), 1u);  // ActiveMsgs
    EXPECT_EQ(U32(h, 8), 1u);   // ModCounter
}

TEST_F(JamBase, ASubfieldThatWouldReach4000BytesIsLeftOut) {
    // Subfields of 8 + 100 bytes: 37 make 3996, a 38th would make 4104, and
    // even the sender's 8 + 5 would reach 4009.
    std::vector<std::string> kludges;
    // The letter tells which line survived: the 37th has i = 36, and 36 % 26 = 10 is 'k', while
    // the 38th would be 'l'.
    for (int i = 0; i < 38; ++i) kludges.push_back("SEEN-BY: " + std::string(100, char('a' + i % 26)));
    ASSERT_EQ(Post(B, "text\r", "", kludges), 0);
    const auto subs = Subfields(Index(1).HdrOffset);
    // The kludges take the room first, so a message this full is stored without receiver, sender
    // and subject, and WRITEMSG still reports success.
    ASSERT_EQ(subs.size(), 37u);
    EXPECT_EQ(subs.back(), (Subfield{SEENBY2D, std::string(100, 'k')}));
    EXPECT_EQ(U32(File(".jhr"), 1024 + 8), 3996u);
    // Rebuilt kludge lines stop, whole, before 2001 bytes: 18 of 110 bytes
    // and their CRs, then the text.
    const auto lines = Lines(B, 1);
    // A rebuilt line is the marker byte, "SEEN-BY: " and 100 letters, 111 bytes with its CR. 18 of
    // them make 1998, a 19th would make 2109. The limit cuts only the kludges, and the text still
    // follows as the last line.
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[17], "\x01SEEN-BY: " + std::string(100, 'r'));
    EXPECT_EQ(lines[18], "text");
}

TEST_F(JamBase, KludgesAreReadBackAheadOfTheTextInStorageOrder) {
    ASSERT_EQ(Post(B, "First\rLast line\r", "All",
                   {"MSGID: 2:200/1 1", "PATH: 200/1", "SEEN-BY: 200/1 2", "Via 2:200/1"}),
              0);
    B->SEEKFIRST(1);
    B->MSGSTARTUP();
    EXPECT_EQ(B->GETFROM(), "Sysop");
    EXPECT_EQ(B->GETTO(), "All");
    EXPECT_EQ(B->GETSUBJ(), "Hello");
    // The header fields above are ready after MSGSTARTUP alone; kludges and text need this further
    // call.
    B->MSGTXTSTARTUP();
    std::vector<std::string> lines;
    while (!B->EOM()) lines.push_back(B->GETNEXTLINE());
    // The kludges are rebuilt from their ids and not copied from the input: they all get the
    // marker byte, and "Via" gains a colon it was not given. The CR at the end of the text adds no
    // empty last line.
    EXPECT_EQ(lines, (std::vector<std::string>{"\x01MSGID: 2:200/1 1", "\x01PATH: 200/1",
                                               "\x01SEEN-BY: 200/1 2", "\x01Via: 2:200/1", "First",
                                               "Last line"}));
}

TEST_F(JamBase, LongTextGoesThroughTheOverflowFileAndReadsBackWhole) {
    std::string text;
    for (int i = 0; text.size() < 40000; ++i) text += "line " + std::to_string(i) + " of a long text\r";
    // Cuts the text to exactly 40000 characters, most likely inside a line. Making the last one a
    // CR keeps WRITEMSG from adding its own, so the file can be compared with the text unchanged.
    text.resize(40000);
    text.back() = '\r';
    ASSERT_EQ(Post(B, text), 0);
    // The overflow file is shared by name between messages, so it has to be gone once the message
    // is written.
    EXPECT_FALSE(fs::exists(B->TempFile));
    const auto jdt = File(".jdt");
    EXPECT_EQ(std::string(jdt.begin(), jdt.end()), text);
    B->SEEKFIRST(1);
    B->MSGSTARTUP();
    B->MSGTXTSTARTUP();
    // Read by character, the CRs are part of the result, and as no kludges were given nothing
    // comes before the text.
    std::string back;
    while (!B->EOM()) back += B->GETCHAR();
    EXPECT_EQ(back, text);
}

TEST_F(JamBase, GetStringGivesWidthPlusOneThenTheRest) {
    ASSERT_EQ(Post(B, std::string(100, 'w') + "\rnext words here\r"), 0);
    B->SEEKFIRST(1);
    B->MSGSTARTUP();
    B->MSGTXTSTARTUP();
    // 100 letters without a blank are cut hard: 81 in the first call and 19 in the second, which
    // ends at the CR. In the next line the first 11 characters are "next words ", which already
    // end in a blank.
    EXPECT_EQ(B->GETSTRING(80), std::string(81, 'w'));
    EXPECT_EQ(B->GETSTRING(80), std::string(19, 'w'));
    EXPECT_EQ(B->GETSTRING(10), "next words ");  // cut after the last blank
    EXPECT_EQ(B->GETSTRING(10), "here");
    EXPECT_TRUE(B->EOM());
}

TEST_F(JamBase, GetStringKeepsTheLastCharacterOfATextWithoutFinalCR) {
    // A tosser may store a text that does not end with a CR.
    ASSERT_EQ(Post(B, "abc\r"), 0);
    auto jhr = File(".jhr");
    // Lowers the stored length from 4 to 3, so the text ends at the 'c' with no CR behind it. The
    // end of the text must then close the string without dropping the character just read.
    Put32(jhr, 1024 + 64, 3);  // TxtLen without the CR
    WriteAll(Path + ".jhr", jhr);
    B->SEEKFIRST(1);
    B->MSGSTARTUP();
    B->MSGTXTSTARTUP();
    EXPECT_EQ(B->GETSTRING(80), "abc");
}

TEST_F(JamBase, DeletingTwiceChangesTheBaseOnce) {
    ASSERT_EQ(Post(B, "one\r"), 0);
    ASSERT_EQ(Post(B, "two\r"), 0);
    B->SEEKFIRST(1);
    B->MSGSTARTUP();
    B->DELETEMSG();
    EXPECT_EQ(B->LastError, 0);
    // The second call finds the message already deleted and must leave both counters alone.
    B->DELETEMSG();
    const auto h = File(".jhr");
    EXPECT_EQ(U32(h, 12), 1u);  // ActiveMsgs
    EXPECT_EQ(U32(h, 8), 3u);   // ModCounter: two writes, one delete
    // A deleted message keeps its record in the index, with both halves set to all ones, so the
    // later messages keep their numbers.
    EXPECT_EQ(Index(1).ToCRC, 0xFFFFFFFFu);
    EXPECT_EQ(Index(1).HdrOffset, 0xFFFFFFFFu);
    EXPECT_NE(U32(h, 1024 + 52) & JAM_DELETED, 0u);
    EXPECT_EQ(B->NUMBEROFMSGS(), 1);
}

TEST_F(JamBase, ADeleteSeenByAnotherObjectIsNotCountedTwice) {
    ASSERT_EQ(Post(B, "one\r"), 0);
    TMSGBASEJAM* other = Open();
    other->SEEKFIRST(1);
    // The other object loads its header before the delete, so its copy is out of date when it
    // deletes in turn. The state on disk has to decide; counting again would take ActiveMsgs below
    // zero.
    other->MSGSTARTUP();
    B->SEEKFIRST(1);
    B->MSGSTARTUP();
    B->DELETEMSG();
    other->DELETEMSG();  // its header copy still says "not deleted"
    Close(other);
    const auto h = File(".jhr");
    EXPECT_EQ(U32(h, 12), 0u);
    EXPECT_EQ(U32(h, 8), 2u);
}

TEST_F(JamBase, EditingAppendsAndKeepsTheNumberAndOthersDeletes) {
    ASSERT_EQ(Post(B, "old text\r", "All"), 0);
    ASSERT_EQ(Post(B, "second\r"), 0);
    B->SEEKFIRST(1);
    B->MSGSTARTUP();  // caches the index records of both messages
    TMSGBASEJAM* other = Open();
    other->SEEKFIRST(2);
    other->MSGSTARTUP();
    other->DELETEMSG();
    Close(other);
    // Taken before the edit, because afterwards the index record points to the new header and the
    // old one can no longer be found through it.
    const uint32_t oldOffset = Index(1).HdrOffset;
    B->SETTO("Joe");
    B->EDITMSGINIT();
    B->DOKLUDGELN("MSGID: 2:200/1 9");
    B->DOSTRINGLN("new text");
    // Saving appends a new header and redirects the index record of message 1. Only that record
    // may be written: the cached record of message 2 still shows it as live and would undo the
    // other object's delete.
    B->EDITMSGSAVE(false);
    ASSERT_EQ(B->LastError, 0);
    const auto h = File(".jhr");
    EXPECT_EQ(U32(h, oldOffset + 52), 0u);  // old header: Attribute 0
    EXPECT_EQ(U32(h, oldOffset + 64), 0u);  // and TxtLen 0
    const JAMINDEXTYPE r = Index(1);
    EXPECT_GT(r.HdrOffset, oldOffset);
    EXPECT_EQ(r.ToCRC, JAMSTRCRC("joe"));
    EXPECT_EQ(U32(h, r.HdrOffset + 48), 1u);  // number kept
    EXPECT_EQ(Index(2).HdrOffset, 0xFFFFFFFFu);  // the other's delete stays
    EXPECT_EQ(U32(h, 12), 1u);  // ActiveMsgs: two writes, one delete
    // Two writes and one delete make 3, so the edit itself raises neither counter.
    EXPECT_EQ(U32(h, 8), 3u);
    EXPECT_EQ(Lines(B, 1), (std::vector<std::string>{"\x01MSGID: 2:200/1 9", "new text"}));
    EXPECT_EQ(B->GETTO(), "Joe");
}

TEST_F(JamBase, SeeksPassOverDeletedRunsButNotOverMessagesToNobody) {
    // Messages 4 and 5 are the ones left alive in the end. Number 5 has no receiver, so its ToCRC
    // equals that of a deleted record and only the header offset tells them apart.
    for (int i = 1; i <= 7; ++i) ASSERT_EQ(Post(B, "m\r", i == 5 ? "" : "All"), 0);
    for (int n : {1, 2, 3, 6, 7}) {
        B->SEEKFIRST(n);
        B->MSGSTARTUP();
        B->DELETEMSG();
    }
    EXPECT_EQ(Index(5).ToCRC, 0xFFFFFFFFu);  // the empty receiver
    B->SEEKFIRST(1);
    EXPECT_EQ(B->SEEKFOUND(), true);
    B->MSGSTARTUP();
    // A seek to a deleted number moves on to the next live one, here from 1 over 2 and 3 to 4.
    EXPECT_EQ(B->GETMSGNUM(), 4);
    B->SEEKNEXT();
    B->MSGSTARTUP();
    EXPECT_EQ(B->GETMSGNUM(), 5);
    EXPECT_EQ(B->GETTO(), "");
    B->SEEKNEXT();
    EXPECT_FALSE(B->SEEKFOUND());
    // After a seek that ran off the end over 6 and 7, going back must land on 5 and not pass it.
    B->SEEKPRIOR();
    B->MSGSTARTUP();
    EXPECT_EQ(B->GETMSGNUM(), 5);
    EXPECT_EQ(B->GETHIGHACTIVEMSGNUM(), 5);
    int64_t total, fresh, toUser;
    uint32_t last;
    // One of the two live messages is addressed to "all", the other to nobody, so two are new from
    // number 1 on but only one is for the user.
    B->GETSTATS(JAMSTRCRC("all"), 0, false, 1, total, fresh, toUser, last);
    EXPECT_EQ(total, 2);
    EXPECT_EQ(fresh, 2);  // deleted records are not new
    EXPECT_EQ(toUser, 1);
    for (int n : {4, 5}) {
        B->SEEKFIRST(n);
        B->MSGSTARTUP();
        B->DELETEMSG();
    }
    B->SEEKFIRST(1);
    EXPECT_FALSE(B->SEEKFOUND());
    EXPECT_EQ(B->GETHIGHACTIVEMSGNUM(), 0);
}

TEST_F(JamBase, StatsGiveTheDateOfTheHighestMessage) {
    B->STARTNEWMSG();
    B->SETTO("Joe");
    B->SETDATETIME({2026, 3, 4, 5, 6, 7});
    ASSERT_EQ(B->WRITEMSG(0xFFFFFFFFu), 0);
    int64_t total, fresh, toUser;
    uint32_t last;
    B->GETSTATS(JAMSTRCRC("joe"), JAMSTRCRC("jo"), true, 1, total, fresh, toUser, last);
    EXPECT_EQ(total, 1);
    EXPECT_EQ(fresh, 1);
    EXPECT_EQ(toUser, 1);
    EXPECT_EQ(last, DATEDT2UNIX({2026, 3, 4, 5, 6, 7}));
    // The count of new messages now starts at 5, above the only message, so nothing is new and no
    // date is given.
    B->GETSTATS(JAMSTRCRC("joe"), 0, false, 5, total, fresh, toUser, last);
    EXPECT_EQ(fresh, 0);
    EXPECT_EQ(last, 0u);
    B->SEEKFIRST(1);
    B->MSGSTARTUP();
    EXPECT_EQ(B->GETDATE(), "03/04/26");
    EXPECT_EQ(B->GETTIME(), "05:06");
}

TEST_F(JamBase, DamagedHeadersAndTextLengthsStopAtTheBytesThatAreThere) {
    ASSERT_EQ(Post(B, "text\r", "All", {"MSGID: 2:200/1 1", "PATH: 200/1"}), 0);
    const uint32_t at = Index(1).HdrOffset;
    struct Case {
        const char* What;
        std::size_t Offset;  // in the header
        uint32_t Value;
        std::vector<std::string> Want;
    };
    // The first offset is built from the message itself: 76 fixed bytes, the MSGID subfield's 8 +
    // 9, then 4 bytes into the next subfield, where its length is. Subfields before the damage
    // must still be read, and so must the text.
    const Case cases[] = {
        // The second subfield's length runs far past the file.
        {"data length", 76 + 8 + 9 + 4, 0x7FFFFFF0u, {"\x01MSGID: 2:200/1 1", "text"}},
        // SubfieldLen beyond the bytes read and beyond 4000.
        {"subfield length", 8, 0xFFFFFFFFu, {"\x01MSGID: 2:200/1 1", "\x01PATH: 200/1", "text"}},
        // A text length past the end of ".jdt".
        {"text length", 64, 0x10000000u, {"\x01MSGID: 2:200/1 1", "\x01PATH: 200/1", "text"}},
    };
    const auto good = File(".jhr");
    for (const Case& c : cases) {
        // Starts from the undamaged bytes each time, so one case's damage does not reach the next.
        // The base is closed and reopened below so that nothing read earlier hides the change.
        auto h = good;
        Put32(h, at + c.Offset, c.Value);
        WriteAll(Path + ".jhr", h);
        B->CLOSEMSGBASE();
        ASSERT_EQ(B->OPENMSGBASE(), 0);
        EXPECT_EQ(Lines(B, 1), c.Want) << c.What;
    }
}

TEST_F(JamBase, LongSubfieldsReadBackCutToTheirFieldsLength) {
    ASSERT_EQ(Post(B, "x\r"), 0);
    // Rewrite the subject subfield with 150 bytes, as another tosser might.
    B->STARTNEWMSG();
    B->SETSUBJ(std::string(100, 's'));
    // Added subfields come before the standard ones, so the file holds two subjects: 150 capitals,
    // then the 100 small letters of SETSUBJ.
    B->ADDSUBFIELD(SUBJECT, std::string(150, 'S'));
    B->ADDSUBFIELD(SENDERNAME, std::string(80, 'f'));
    ASSERT_EQ(B->WRITEMSG(0xFFFFFFFFu), 0);
    B->SEEKFIRST(2);
    B->MSGSTARTUP();
    // SETFROM was not called, so the added sender of 80 bytes is the one read back, cut to 65.
    EXPECT_EQ(B->GETFROM(), std::string(65, 'f'));
    EXPECT_EQ(B->GETSUBJ(), std::string(100, 's'));  // the last subject subfield wins
}

TEST_F(JamBase, TwoObjectsWritingInTurnGetDistinctNumbers) {
    TMSGBASEJAM* other = Open();
    // The objects take turns, so the count an object remembers is one behind at its next write.
    // The number must come from the files, or two messages would share one.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Post(B, "b\r"), 0);
        ASSERT_EQ(Post(other, "o\r"), 0);
    }
    EXPECT_EQ(other->GETMSGNUM(), 6);
    Close(other);
    const auto h = File(".jhr");
    EXPECT_EQ(U32(h, 12), 6u);
    EXPECT_EQ(U32(h, 8), 6u);
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(U32(h, Index(n).HdrOffset + 48), uint32_t(n));
}

TEST_F(JamBase, AHeldBaseLockGivesStatus5AndWritesNothing) {
    ASSERT_EQ(Post(B, "one\r"), 0);
    TMSGBASEJAM* other = Open();
    ASSERT_TRUE(other->LOCKMSGBASE());
    const auto before = File(".jdx");
    // The other object keeps the lock for the whole call, so the write has to give up with a
    // status and not wait for ever.
    EXPECT_EQ(Post(B, "two\r"), 5);
    EXPECT_EQ(File(".jdx"), before);
    EXPECT_TRUE(other->UNLOCKMSGBASE());
    Close(other);
    EXPECT_EQ(Post(B, "two\r"), 0);
    // The refused message used up no number: the next one stored is 2.
    EXPECT_EQ(B->GETMSGNUM(), 2);
}

// A pack renames new files over the base's names. An object that opened the
// old ones writes a new message into the new files, and refuses to write a
// header it read from the old ones (its number may name another message now).
TEST_F(JamBase, AfterFilesAreReplacedWritesGoToTheNewOnes) {
    ASSERT_EQ(Post(B, "one\r"), 0);
    ASSERT_EQ(Post(B, "two\r"), 0);
    // Loads the header of message 2 from the old files; this is the copy that must not be written
    // back later.
    B->SEEKFIRST(2);
    B->MSGSTARTUP();
    TMSGBASEJAM* repl = nullptr;
    ASSERT_EQ(MBASEOPENCREATE(repl, BaseIn(Dir.Slash(), "repl"), Dir.Slash()), 0);
    ASSERT_EQ(Post(repl, "replacement\r"), 0);
    Close(repl);
    // A rename changes only the folder entries. B's open descriptors still lead to the old files,
    // so it has to compare them with what the names point to now.
    for (const char* ext : {".jdt", ".jdx", ".jlr", ".jhr"})
        fs::rename(Dir.File("repl") + ext, Path + ext);
    EXPECT_FALSE(B->FILESCURRENT());
    EXPECT_NE(B->SETLASTREAD(7, "Joe User", 2), 0);  // 2 counts in the old numbering
    EXPECT_TRUE(File(".jlr").empty());
    const auto before = File(".jhr");
    B->SETRCVD(true);
    B->REWRITEHDR();
    EXPECT_NE(B->LastError, 0);
    B->DELETEMSG();
    EXPECT_NE(B->LastError, 0);
    EXPECT_EQ(File(".jhr"), before);
    // A new message carries no number from the old files, so it may be written: B moves over to
    // the new files first and takes the number after theirs.
    ASSERT_EQ(Post(B, "three\r"), 0);
    EXPECT_TRUE(B->FILESCURRENT());
    EXPECT_EQ(B->GETMSGNUM(), 2);  // after the one message of the new files
    const auto h = File(".jhr");
    EXPECT_EQ(U32(h, 12), 2u);
    EXPECT_EQ(U32(h, Index(2).HdrOffset + 48), 2u);
    B->SEEKFIRST(2);  // read again from the new files, it can be changed
    B->MSGSTARTUP();
    B->DELETEMSG();
    EXPECT_EQ(B->LastError, 0);
    EXPECT_EQ(Index(2).HdrOffset, 0xFFFFFFFFu);
}

TEST_F(JamBase, LastReadRecordsAreFoundByUserId) {
    EXPECT_EQ(B->GETLASTREAD(7), 0);
    // A missing ".jlr" reads as "nothing read yet", just like an empty one, and the next
    // SETLASTREAD creates it.
    fs::remove(Path + ".jlr");
    EXPECT_EQ(B->GETLASTREAD(7), 0);
    EXPECT_EQ(B->SETLASTREAD(7, "Joe User", 12), 0);
    auto v = File(".jlr");
    ASSERT_EQ(v.size(), 16u);
    EXPECT_EQ(U32(v, 0), JAMSTRCRC("joe user"));
    EXPECT_EQ(U32(v, 4), 7u);
    EXPECT_EQ(U32(v, 8), 12u);
    EXPECT_EQ(U32(v, 12), 12u);
    EXPECT_EQ(B->SETLASTREAD(8, "Joe User", 3), 0);     // same name, another user
    // The id alone selects the record. It is updated in place, so the file stays at two records of
    // 16 bytes, and the stored name CRC remains that of the old name.
    EXPECT_EQ(B->SETLASTREAD(7, "Joe Renamed", 20), 0);  // found by id
    v = File(".jlr");
    ASSERT_EQ(v.size(), 32u);
    EXPECT_EQ(U32(v, 0), JAMSTRCRC("joe user"));
    EXPECT_EQ(B->GETLASTREAD(7), 20);
    EXPECT_EQ(B->GETLASTREAD(8), 3);
    EXPECT_EQ(B->GETLASTREAD(9), 0);
}

// ---- Disk faults ------------------------------------------------------------------

namespace {

// The fixture's helpers on bases the test opens itself.
class JamDiskFaults : public JamBase {};

}  // namespace

TEST_F(JamDiskFaults, APostThatMeetsAFaultReportsItAndTheBaseStaysWhole) {
    // The steps below delete and rebuild the base files, so the fixture's own object must not keep
    // them open.
    Close(B);
    auto text = [](TMSGBASEJAM* b, int64_t num) {
        b->SEEKFIRST(num);
        if (!b->SEEKFOUND()) return std::string("(missing)");
        b->MSGSTARTUP();
        // A seek to a deleted number stops on the next live message, so the number has to be
        // checked before the text is taken for the wanted one.
        if (b->GETMSGNUM() != num) return std::string("(missing)");
        b->MSGTXTSTARTUP();
        std::string all;
        while (!b->EOM()) all += b->GETNEXTLINE() + "|";
        return all;
    };
    ForEachDiskFault(
        [&] {
            // Removes what the last round left, so that the two messages are again numbers 1 and
            // 2.
            for (const char* ext : {".jhr", ".jdx", ".jdt", ".jlr"}) fs::remove(Path + ext);
            TMSGBASEJAM* b = Open();
            Post(b, "first");
            Post(b, "second");
            Close(b);
        },
        [&] {
            TMSGBASEJAM* b = Open();
            // The result is kept until the object is closed, so the base is closed after a failed
            // post as well.
            const bool ok = Post(b, "the third, which meets the fault") == 0;
            Close(b);
            return ok;
        },
        [&](const std::string& where) {
            // Both earlier messages read back as they were; the header's
            // count matches the index, as other JAM programs expect.
            TMSGBASEJAM* b = Open();
            EXPECT_EQ(text(b, 1), "first|") << where;
            EXPECT_EQ(text(b, 2), "second|") << where;
            const auto h = File(".jhr");
            const auto x = File(".jdx");
            uint32_t live = 0;
            // Counts whole records only; a torn record at the end of the index is not taken for a
            // message. Whether the third message made it is left open: what counts is that the
            // header agrees with the index.
            for (std::size_t at = 0; at + 8 <= x.size(); at += 8) {
                const uint32_t off = U32(x, at + 4);
                if (off == 0xFFFFFFFFu) continue;
                ++live;
                // Checked before the signature is read, since an index record pointing past the
                // end of ".jhr" would make the next line read outside the vector.
                ASSERT_LE(off + 76, h.size()) << where;
                EXPECT_EQ(std::string(h.begin() + off, h.begin() + off + 4), std::string("JAM\0", 4)) << where;
            }
            EXPECT_EQ(U32(h, 12), live) << where;
            Close(b);
        });
}
