// QWK packets byte for byte against the QWK layout tables: the MS Binary
// Format index values, block counts, header blocks, control.dat, door.id,
// qlr.dat, and the reply packet's header fields and text lines.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/BBS_DATABASE.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "msgbase/BBS_MSGBASE_JAM.h"
#include "msgbase/BBS_MsgBase.h"
#include "msgbase/BBS_MsgBase_QWK.h"
#include "session/BBS_User.h"
#include "tests/session/session_fixture.h"

namespace {

using namespace session_test;

// Turns the four bytes into a string of fixed length, so that zeros inside the value take part in
// the comparison.
std::string Bytes(const std::array<uint8_t, 4>& A) { return std::string(A.begin(), A.end()); }

std::string ReadAll(const fs::path& P) {
    std::ifstream f(P, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(QwkFormat, Long2MsbGivesThePublishedMbfValues) {
    const struct {
        uint32_t N;
        std::string Want;
    } cases[] = {
        {0, std::string("\x00\x00\x00\x00", 4)}, {1, std::string("\x00\x00\x00\x81", 4)},
        {2, std::string("\x00\x00\x00\x82", 4)}, {3, std::string("\x00\x00\x40\x82", 4)},
        {10, std::string("\x00\x00\x20\x84", 4)}, {100, std::string("\x00\x00\x48\x87", 4)},
        {16777215, std::string("\xFF\xFF\x7F\x98", 4)},
    };
    for (const auto& c : cases) EXPECT_EQ(Bytes(LONG2MSB(c.N)), c.Want) << c.N;
}

TEST(QwkFormat, BlocksCountTheHeaderAndEveryTextBlock) {
    EXPECT_EQ(QwkBlocks(0), 1);
    EXPECT_EQ(QwkBlocks(128), 2);
    // 129 bytes need two text blocks, and the header makes three. An empty text has the header
    // alone.
    EXPECT_EQ(QwkBlocks(129), 3);
    EXPECT_EQ(QwkTextBlocks(std::string(129, 'x')).size(), 256u);
    // The last block is filled up with blanks, not zeros: 256 - 129 = 127 of them.
    EXPECT_EQ(QwkTextBlocks(std::string(129, 'x')).substr(129), std::string(127, ' '));
    EXPECT_EQ(QwkTextBlocks("").size(), 0u);
}

TEST(QwkFormat, HeaderBlockFollowsTheLayoutTable) {
    TQwkHeader h;
    h.Status = QwkStatus(true, false);
    h.Number = 42;
    h.Written = DATETIME{2026, 3, 7, 9, 5, 0};
    h.To = "A receiver name longer than twenty-five";
    h.From = "Bob";
    h.Subject = "Hi";
    h.ReplyTo = 0;
    h.Blocks = 3;
    // Both values have two different bytes, so swapped bytes or fields would show: 0x0102 is
    // written as 02 01 and 0x0304 as 04 03.
    h.Conference = 0x0102;
    h.Position = 0x0304;
    // Written from the table: offset, width, content.
    std::string want;
    want += "*";                                   // 0 status
    want += "42     ";                             // 1 number, 7
    want += "03/07/26";                            // 8 date
    want += "09:05";                               // 16 time
    // Cut to 25 characters with no mark that something is missing; shorter names are filled with
    // blanks.
    want += "A receiver name longer th";           // 21 receiver, 25
    want += "Bob" + std::string(22, ' ');          // 46 sender
    want += "Hi" + std::string(23, ' ');           // 71 subject
    want += std::string(12, ' ');                  // 96 password
    want += "0       ";                            // 108 reply-to, 8
    want += "3     ";                              // 116 blocks, 6
    want += std::string("\xFF\x02\x01\x04\x03 ", 6);  // 122 $FF, conference, position, blank
    ASSERT_EQ(want.size(), 128u);
    EXPECT_EQ(QwkHeaderBlock(h), want);
    // The first argument is for private and the second for received, so together with the '*'
    // above all four combinations are covered.
    EXPECT_EQ(QwkStatus(true, true), '+');
    EXPECT_EQ(QwkStatus(false, true), '-');
    EXPECT_EQ(QwkStatus(false, false), ' ');
}

TEST(QwkFormat, ProducerBlockAndIndexNames) {
    const std::string p = QwkProducerBlock();
    ASSERT_EQ(p.size(), 128u);
    EXPECT_EQ(p.substr(0, 34), "Produced By Kelvox BBS v1.12 A48. ");
    EXPECT_EQ(STRSTRIPR(p, ' ').size(), 72u);
    EXPECT_EQ(QwkNdxName(5), "005.ndx");
    EXPECT_EQ(QwkNdxName(7), "007.ndx");
    // Three digits are a minimum and not a limit: a larger number is written in full.
    EXPECT_EQ(QwkNdxName(1234), "1234.ndx");
}

TEST(QwkReply, HeaderFieldsAsReadersWriteThem) {
    std::string b(128, ' ');
    b.replace(21, 5, "Alice");
    b.replace(71, 7, "Re: you");
    const struct {
        const char* ReplyTo;
        const char* Blocks;
        int64_t WantReply, WantBlocks;
    } cases[] = {
        {" 123    ", "     2", 123, 2},  // multimail's right-aligned reply-to
        {"77      ", "3     ", 77, 3},
        {"        ", "     0", 0, 0},    // a count of 0 rejects the reply
        {"abc     ", "abc   ", 0, 0},
        {"0       ", "999999", 0, 999999},
    };
    for (const auto& c : cases) {
        // The values in the table have the exact widths of 8 and 6, so the block stays 128 bytes
        // long and nothing of the case before is left in it.
        b.replace(108, 8, c.ReplyTo);
        b.replace(116, 6, c.Blocks);
        // The conference number has its low byte first: 7 + 1 * 256 = 263.
        b[123] = 7;
        b[124] = 1;
        const TRepHeader h = QwkReadRepHeader(b);
        EXPECT_EQ(h.To, "Alice");
        EXPECT_EQ(h.Subject, "Re: you");
        // The number may stand at either side of its field. Blanks and letters both give 0, so a
        // reply with an unreadable block count looks the same as one with a count of 0.
        EXPECT_EQ(h.ReplyTo, c.WantReply) << c.ReplyTo;
        EXPECT_EQ(h.Blocks, c.WantBlocks) << c.Blocks;
        EXPECT_EQ(h.Conference, 263);
    }
}

TEST(QwkReply, ExtensionLinesTearLinesAndKludgeMarks) {
    const std::string E(1, QwkLineEnd);
    std::string to = "Header", subject = "Short";
    // The header lines at the top replace the receiver and subject passed in and are taken out of
    // the text. The first empty line ends them and is dropped, while the second belongs to the
    // text, which is why the wanted list begins with an empty string.
    const std::vector<std::string> lines = QwkReplyLines(
        "To: Someone Else " + E + "Subject: A subject longer than twenty-five" + E + E + E +
            "Body" + E + "--- Reader 1.0" + E + "\x01MSGID: fake" + E + "last",
        to, subject);
    EXPECT_EQ(to, "Someone Else");
    EXPECT_EQ(subject, "A subject longer than twenty-five");
    // A "---" at the start of a line becomes "___" and the marker byte is removed, so a reply can
    // bring in neither a tear line nor a kludge of its own.
    const std::vector<std::string> want = {"", "Body", "___ Reader 1.0", "MSGID: fake", "last"};
    EXPECT_EQ(lines, want);
    // "From:" is dropped; later lines are text whatever they start with.
    to = "x";
    // The "To:" here comes after ordinary text, so it stays in the message and the receiver passed
    // in is left as it was.
    EXPECT_EQ(QwkReplyLines("a" + E + "b" + E + "c" + E + "To: late" + E, to, subject),
              (std::vector<std::string>{"a", "b", "c", "To: late"}));
    EXPECT_EQ(to, "x");
    // A tear line behind kludge marks, or on the last line without its line
    // end, is text as well.
    EXPECT_EQ(QwkReplyLines("\x01\x01--- fake" + E + "--- last", to, subject),
              (std::vector<std::string>{"___ fake", "___ last"}));
}

// A small packet: two bases, one private message to somebody else.
class QwkPacket : public SessionRoot {
protected:
    void SetUp() override {
        SessionRoot::SetUp();
        fs::create_directories(Root / "temp" / "pack");
        // File names are appended directly to this path, so the slash at the end is needed.
        Core->TempPath = (Root / "temp").string() + "/";
        TBBSUser& u = *Core->User;
        u.ThisUser.PermIdx = 5;
        u.ThisUser.Handle = "Bob";
        u.ThisUser.RealName = "Bob Smith";
        BBSCFG.BBSName = "Test BBS";
        BBSCFG.SysopName = "Sysop";
        BBSCFG.QwkBBSID = "KELVOX";
        Msgs = std::make_unique<TMsgBase>(Core.get());
        // The "|14" in front of the name is not text: the extended control.dat below lists this
        // base as "Local".
        Local = Base(1, "|14Local", "local", 0);
        Local.QwkName = "LOC";
        Net = Base(1234, "Netmail", "netmail", 3);
        std::vector<RECMESSAGEBASE> list = {Local, Net};
        // The list of bases is stored as the records' bytes in memory, without a header, so the
        // file follows the layout of RECMESSAGEBASE.
        WriteFile(Data() / "mbases.dat",
                  std::string(reinterpret_cast<const char*>(list.data()),
                              list.size() * sizeof(RECMESSAGEBASE)));
    }
    void TearDown() override {
        // Msgs was built with a pointer to Core, so it has to go before the parent class takes the
        // session down.
        Msgs.reset();
        SessionRoot::TearDown();
    }
    RECMESSAGEBASE Base(uint16_t Index, const char* Name, const char* File, uint8_t Type) {
        RECMESSAGEBASE b{};
        b.Index = Index;
        b.Name = Name;
        b.FileName = File;
        b.NetType = Type;
        b.Path = (Root / "msgs").string() + "/";
        return b;
    }
    // Opens and closes the base for one message, so the packet code later finds finished files.
    // The fixed date lets the test compare the header's date and time exactly.
    void Post(const RECMESSAGEBASE& B, const std::string& To, const std::string& Subject,
              const std::string& Text, bool Private) {
        TMSGBASEJAM* jam = nullptr;
        ASSERT_EQ(MBASEOPENCREATE(jam, B, Core->TempPath), 0);
        jam->STARTNEWMSG();
        jam->SETFROM("Alice");
        jam->SETTO(To);
        jam->SETSUBJ(Subject);
        jam->SETPRIV(Private);
        jam->SETDATETIME(DATETIME{2026, 6, 2, 13, 4, 0});
        // Gives every message a kludge line, so the test can show that it does not reach the
        // packet.
        jam->DOKLUDGELN("\x01MSGID: 1:2/3 12345678");
        if (!Text.empty()) jam->DOSTRINGLN(Text);
        ASSERT_EQ(jam->WRITEMSG(0), 0);
        jam->CLOSEMSGBASE();
        jam->DONE();
    }
    std::string Folder() const { return (Root / "temp" / "pack").string() + "/"; }

    std::unique_ptr<TMsgBase> Msgs;
    RECMESSAGEBASE Local{}, Net{};
};

TEST_F(QwkPacket, MessagesIndexesAndLastReadOfOneBase) {
    Post(Local, "Bob", "First", "Hello", false);
    Post(Local, "Carol", "Secret", "Not for Bob", true);
    Post(Local, "All", std::string(30, 's'), std::string(127, 'x'), false);
    Msgs->MBase = Local;
    Msgs->QwkTotal = 0;
    const int64_t last = Msgs->WRITEMSGDAT(true, Folder());
    // Message 2 is private and for Carol, so it is passed over, but the returned number is that of
    // the last message packed, 3, not a count.
    EXPECT_EQ(last, 3);
    EXPECT_EQ(Msgs->QwkTotal, 2);

    const std::string dat = ReadAll(Folder() + "messages.dat");
    // Producer, message 1 (header + "Hello"$E3), message 3 (header + 30-char
    // subject line, empty line, 127 x and $E3: 40 + 1 + 128 = 169 bytes).
    ASSERT_EQ(dat.size(), 128u * (1 + 2 + 3));
    const std::string h1 = dat.substr(128, 128);
    EXPECT_EQ(h1.substr(0, 8), " 1      ");  // public, not received
    EXPECT_EQ(h1.substr(116, 6), "2     ");
    EXPECT_EQ(h1.substr(8, 13), "06/02/2613:04");
    EXPECT_EQ(h1.substr(21, 25), STRPADR("Bob", 25, ' '));
    EXPECT_EQ(dat.substr(256, 6), "Hello\xE3");
    EXPECT_EQ(dat.substr(262, 122), std::string(122, ' '));
    const std::string h3 = dat.substr(384, 128);
    EXPECT_EQ(h3.substr(1, 7), "3      ");
    EXPECT_EQ(h3.substr(71, 25), std::string(25, 's'));
    EXPECT_EQ(h3.substr(116, 6), "3     ");
    // This is the place in the packet and not the message number: message 3 is the second one
    // packed.
    EXPECT_EQ(static_cast<uint8_t>(h3[125]), 2);
    // The header has room for 25 characters, so the full subject of 30 is repeated as the first
    // text line: 9 + 30 characters, a line end, and a second one for the empty line.
    EXPECT_EQ(dat.substr(512, 41), "Subject: " + std::string(30, 's') + "\xE3\xE3");
    // The kludge line is left out.
    EXPECT_EQ(dat.find("MSGID"), std::string::npos);

    // An entry is five bytes: the block where the message's header starts, as an MS Binary Format
    // number, and the conference. Counting the producer block as 0, the headers start at bytes 128
    // and 384, which are blocks 1 and 3. The length is given because the values contain zeros.
    EXPECT_EQ(ReadAll(Folder() + "001.ndx"), std::string("\x00\x00\x00\x81\x01\x00\x00\x40\x82\x01", 10));
    // Only message 1 is addressed to the user, so the personal index repeats that one entry.
    EXPECT_EQ(ReadAll(Folder() + "personal.ndx"), std::string("\x00\x00\x00\x81\x01", 5));
}

TEST_F(QwkPacket, ControlDatDoorIdAndNoNetmailInPlainQwk) {
    // No packing has run in this test, so the totals control.dat reports are set by hand.
    Msgs->QwkTotal = 7;
    Msgs->QwkConf = 1;
    Msgs->WRITECONTROLDAT(false, Folder());
    std::vector<std::string> lines;
    ASSERT_TRUE(READTEXTLINES(Folder() + "control.dat", lines));
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0], "Test BBS");
    EXPECT_EQ(lines[3], "Sysop");
    EXPECT_EQ(lines[4], "0,KELVOX");
    EXPECT_EQ(lines[5].size(), 14u);  // MM/DD/YY,HH:MM
    EXPECT_EQ(lines[5][8], ',');
    EXPECT_EQ(lines[6], "Bob");
    // The 7 is the message total. The "0" after it is the number of conferences minus one,
    // followed by the number and short name of the one base. The netmail base is left out although
    // mbases.dat has it.
    EXPECT_EQ((std::vector<std::string>(lines.begin() + 7, lines.end())),
              (std::vector<std::string>{"", "0", "7", "0", "1", "LOC", "", "", ""}));
    EXPECT_EQ(ReadAll(Folder() + "control.dat").substr(0, 10), "Test BBS\r\n");

    Msgs->QwkConf = 2;
    Msgs->WRITECONTROLDAT(true, Folder());
    ASSERT_TRUE(READTEXTLINES(Folder() + "control.dat", lines));
    // In the extended form two conferences give the count 1, and the second "1" is already the
    // number of the first base. Full names are used here in place of the short one.
    EXPECT_EQ((std::vector<std::string>(lines.begin() + 10, lines.begin() + 15)),
              (std::vector<std::string>{"1", "1", "Local", "1234", "Netmail"}));

    Msgs->WRITEDOORID(Folder());
    EXPECT_EQ(ReadAll(Folder() + "door.id"),
              "DOOR = Kelvox BBS\r\nVERSION = 1.12 A48\r\nSYSTEM = Kelvox BBS 1.12 A48\r\n"
              "CONTROLNAME = KELVOXQWK\r\nCONTROLTYPE = ADD\r\nCONTROLTYPE = DROP\r\n"
              "MIXEDCASE = YES\r\n");
    Msgs->WRITETOREADEREXT(Folder());
    EXPECT_EQ(ReadAll(Folder() + "toreader.ext"), "ALIAS Bob\r\nAREA 1 aOHL\r\nAREA 1234 pPHN\r\n");
}

}  // namespace

namespace {

// Per-base limit 2 and packet limit 3: a private message of somebody else
// is skipped without counting; the last-read value is the last one packed.
TEST_F(QwkPacket, PerBaseAndPerPacketLimits) {
    Post(Local, "Carol", "Secret", "x", true);
    for (int i = 0; i < 4; ++i) Post(Local, "All", "Topic", "x", false);
    BBSCFG.QwkMaxBase = 2;
    BBSCFG.QwkMaxPacket = 3;
    Msgs->MBase = Local;
    Msgs->QwkTotal = 0;
    // Number 1 is Carol's private message, so the two allowed by the base limit are 2 and 3. Had
    // the skipped one been counted, the result would be 2.
    EXPECT_EQ(Msgs->WRITEMSGDAT(false, Folder()), 3);
    EXPECT_EQ(Msgs->QwkTotal, 2);
    // Packed again from the same last read: the packet is full after one.
    BBSCFG.QwkMaxBase = 0;
    // The limit of 0 lets any number through, so now the packet limit stops it: the total is still
    // 2 from the call before, and one more message, number 2, makes 3. Packing did not move the
    // last-read mark, or this call would have begun with 4.
    EXPECT_EQ(Msgs->WRITEMSGDAT(false, Folder()), 2);
    EXPECT_EQ(Msgs->QwkTotal, 3);
    // Appended: producer block and three messages of two blocks each.
    EXPECT_EQ(FILEBYTESIZE(Folder() + "messages.dat"), 128 * 7);
}

}  // namespace
