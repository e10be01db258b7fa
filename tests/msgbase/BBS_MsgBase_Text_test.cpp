// Message text into the text buffer (word wrap with quote prefixes, kludge
// lines, colours), the removal of echomail data, the quote file msgtmp
// (compared with hand-written files) and drafts saved in one second.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/m_Strings.h"
#include "msgbase/BBS_MSGBASE_JAM.h"
#include "msgbase/BBS_MsgBase.h"
#include "session/BBS_Ansi_Buffer.h"
#include "session/BBS_User.h"
#include "tests/session/session_fixture.h"

namespace {

using namespace session_test;

// The tests fill this with braces in the order sender, kludges, text.
struct TMessage {
    std::string From = "Zed Zulu";
    std::vector<std::string> Kludges;  // each with its leading ^A
    std::string Text;                  // CR ends a line
};

// Holds one JAM base with one message at a time. Jam belongs to the fixture and Msgs merely
// borrows the pointer, so Open and Close keep the two in step.
class MessageText : public SessionRoot {
protected:
    void SetUp() override {
        SessionRoot::SetUp();
        fs::create_directories(Root / "temp");
        Core->TempPath = (Root / "temp").string() + "/";
        Core->Prompts[464] = "On |&1 at |&4, |&2 wrote:";
        Msgs = std::make_unique<TMsgBase>(Core.get());
        // Five different colours, so that the colour test can tell from the attribute alone which
        // kind of line was recognised.
        Msgs->MBase.ColText = 7;
        Msgs->MBase.ColQuote = 11;
        Msgs->MBase.ColTear = 8;
        Msgs->MBase.ColOrigin = 9;
        Msgs->MBase.ColKludge = 13;
    }
    void TearDown() override {
        // Close writes to Msgs, so it has to run while that object still exists.
        Close();
        Msgs.reset();
        SessionRoot::TearDown();
    }

    // A base holding the one message, open on it.
    void Open(const TMessage& M) {
        // Expects that no base is open and that the msgs folder is empty, which Close leaves
        // behind. The message is written first and then sought again as number 1, so the tests
        // read what is stored in the base.
        Jam = TMSGBASEJAM::INIT();
        Jam->SETMSGPATH((Root / "msgs" / "text").string());
        Jam->SETTEMPFILE((Root / "temp" / "msgbuf.").string());
        ASSERT_TRUE(Jam->CREATEBASE());
        ASSERT_EQ(Jam->OPENMSGBASE(), 0);
        Jam->STARTNEWMSG();
        Jam->SETFROM(M.From);
        Jam->SETTO("All");
        Jam->SETSUBJ("Subject");
        Jam->SETDATETIME(DATETIME{2026, 6, 17, 14, 5, 0});
        for (const std::string& k : M.Kludges) Jam->DOKLUDGELN(k);
        Jam->DOSTRING(M.Text);
        ASSERT_EQ(Jam->WRITEMSG(0), 0);
        Jam->SEEKFIRST(1);
        ASSERT_TRUE(Jam->SEEKFOUND());
        // The message is started up after the seek and before its text is read;
        // RawTextStopsAtTheEndOfTheTextFile repeats this order after reopening.
        Jam->MSGSTARTUP();
        Msgs->MsgBase = Jam;
    }

    void Close() {
        // The borrowed pointer is cleared first, before the object behind it goes away. A second
        // call returns at the next line, which TearDown relies on when a test has closed the base
        // itself.
        Msgs->MsgBase = nullptr;
        if (!Jam) return;
        Jam->CLOSEMSGBASE();
        Jam->DONE();
        Jam = nullptr;
        // Removing the files lets the next Open create the same base name again within one test.
        fs::remove_all(Root / "msgs");
        fs::create_directories(Root / "msgs");
    }

    // Returns the loaded lines without the empty ones at the end, so the tests do not pin down how
    // many of those a load leaves. Id and Reply are members because the load fills them besides
    // the text.
    std::vector<std::string> Load(int16_t Width, bool Show, bool Mark) {
        TAnsiBuffer b(nullptr, 80, 1000);
        Msgs->LOADMESSAGETEXT(Jam, b, Width, Id, Reply, Show, Mark);
        std::vector<std::string> out;
        for (int i = 1; i <= b.LastLine; ++i) out.push_back(b.GETLINETEXT(i));
        while (!out.empty() && out.back().empty()) out.pop_back();
        return out;
    }

    // The export leaves its result in msgtmp in the temp folder, so the file is read back whole,
    // line ends included.
    std::string Quote() {
        Msgs->EXPORTQUOTEDATA(nullptr);
        return ReadFile(Root / "temp" / "msgtmp");
    }

    static std::string Fixture(const std::string& Name) {
        return ReadFile(fs::path(KELVOX_FIXTURES) / "msgtmp" / Name);
    }

    std::unique_ptr<TMsgBase> Msgs;
    TMSGBASEJAM* Jam = nullptr;
    std::string Id, Reply;
};

struct WrapCase {
    const char* Name;
    std::string Text;
    std::vector<std::string> Lines;
};

// The cases run at width 40. In the first, the text up to "lazy" takes 39 columns and the blank is
// column 40, so "dog" starts the next line without a leading blank. The overlong word is cut after
// exactly 40 characters, leaving 12. The ANSI line keeps its 43 visible characters on one line.
TEST_F(MessageText, WordWrapCarriesQuotePrefixes) {
    const std::vector<WrapCase> cases = {
        {"a blank at the wrap point ends the line",
         "The quick brown fox jumps over the lazy dog and keeps running far away\r",
         {"The quick brown fox jumps over the lazy", "dog and keeps running far away"}},
        {"a quote keeps its prefix",
         "AB> one two three four five six seven eight nine ten\r",
         {"AB> one two three four five six seven", "AB> eight nine ten"}},
        {"nested quotes keep both markers",
         "AB> CD> one two three four five six seven eight\r",
         {"AB> CD> one two three four five six", "AB> CD> seven eight"}},
        {"a marker without a blank after it is carried alone",
         ">one two three four five six seven eight nine\r",
         {">one two three four five six seven", ">eight nine"}},
        {"a > past the fourth column is no quote",
         "Look -> here is a longer line that wraps at forty\r",
         {"Look -> here is a longer line that", "wraps at forty"}},
        {"a word longer than the width is cut",
         "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz\r",
         {"abcdefghijklmnopqrstuvwxyzabcdefghijklmn", "opqrstuvwxyz"}},
        {"text with ANSI sequences is not wrapped",
         "\x1b[1;31mThe quick brown fox jumps over the lazy dog\r",
         {"The quick brown fox jumps over the lazy dog"}},
        {"line feeds are dropped", "One\r\nTwo\r", {"One", "Two"}},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Open({"Zed Zulu", {}, c.Text});
        EXPECT_EQ(Load(40, false, false), c.Lines);
        Close();
    }
}

TEST_F(MessageText, KludgeLinesAreDroppedKeptOrMarkedAndColoured) {
    Open({"Zed Zulu",
          {"\x01MSGID: 2:200/2 0000abcd", "\x01REPLY: 2:200/1 00001234", "\x01PID: Tester"},
          "Hello.\r--- Tester 1.0\r * Origin: Somewhere (2:200/2)\rAB> quoted\r"});
    // With Show off the kludge lines are left out of the text, yet the message and reply ids are
    // still picked up from them, as the next two checks show.
    EXPECT_EQ(Load(80, false, true),
              (std::vector<std::string>{"Hello.", "--- Tester 1.0", " * Origin: Somewhere (2:200/2)",
                                        "AB> quoted"}));
    EXPECT_EQ(Id, "2:200/2 0000abcd");
    EXPECT_EQ(Reply, "2:200/1 00001234");
    EXPECT_EQ(Load(80, true, true),
              (std::vector<std::string>{"@MSGID: 2:200/2 0000abcd", "@REPLY: 2:200/1 00001234",
                                        "@PID: Tester", "Hello.", "--- Tester 1.0",
                                        " * Origin: Somewhere (2:200/2)", "AB> quoted"}));
    // Without Mark the leading byte 1 stays as it is instead of becoming an at sign.
    const std::vector<std::string> kept = Load(80, true, false);
    EXPECT_EQ(kept[0], "\x01MSGID: 2:200/2 0000abcd");

    TAnsiBuffer b(nullptr, 80, 1000);
    // Load hands back plain strings, so the colours need a buffer of their own.
    Msgs->LOADMESSAGETEXT(Jam, b, 80, Id, Reply, true, true);
    // In line order: three kludge lines, the text, the tear line, the origin line and the quote.
    const std::vector<uint8_t> colours = {13, 13, 13, 7, 8, 9, 11};
    for (std::size_t i = 0; i < colours.size(); ++i)
        EXPECT_EQ(b.Cell(1, static_cast<int>(i) + 1)->Attr, colours[i]) << "line " << i + 1;
}

TEST_F(MessageText, EchoDataGoesOnlyAsATearAndOriginPair) {
    struct Case {
        const char* Name;
        std::vector<std::string> In, Out;
    };
    // The tear line and the origin go when they stand directly one after the other. One line
    // between them is enough to keep both, since either may then be ordinary text.
    const std::vector<Case> cases = {
        {"kludges and the pair", {"\x01MSGID: x", "Hi", "--- T", " * Origin: O (1:1/1)"}, {"Hi"}},
        {"a lone tear line stays", {"Hi", "--- T", "Bye"}, {"Hi", "--- T", "Bye"}},
        {"an origin away from the tear stays", {"--- T", "Gap", " * Origin: O"},
         {"--- T", "Gap", " * Origin: O"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TAnsiBuffer b(nullptr, 80, 100);
        for (std::size_t i = 0; i < c.In.size(); ++i) b.SETLINETEXT(static_cast<int>(i) + 1, c.In[i]);
        // SETLINETEXT does not move LastLine, so it is set by hand; otherwise the lines past it
        // would not count as text.
        b.LastLine = static_cast<uint16_t>(c.In.size());
        Msgs->REMOVEECHODATA(b);
        std::vector<std::string> out;
        for (int i = 1; i <= b.LastLine; ++i) out.push_back(b.GETLINETEXT(i));
        EXPECT_EQ(out, c.Out);
    }
}

struct QuoteCase {
    const char* Fixture;
    TMessage Message;
    bool ShowKludges;
};

TEST_F(MessageText, QuoteFileMatchesTheHandWrittenFiles) {
    // The first line is 76 characters long, two more than the seventy-four it names, so its last
    // word has to move into the following line.
    const std::string para =
        "This paragraph line is long enough that the quote rewraps it at seventy-four\r"
        "and this line follows it.\r";
    // The brace order is fixture file, message, ShowKludges. The line of seventy-eight characters
    // reaches column 74 with "at the", which leaves "end" over just before an empty line.
    const std::vector<QuoteCase> cases = {
        {"one_word_sender.txt", {"Zed", {}, "Hello there.\r"}, false},
        {"rewrap.txt", {"Zed Zulu", {}, para}, false},
        {"quote_prefix.txt",
         {"Zed Zulu", {},
          "AB> a quoted line, long enough to be wrapped as it is loaded, ends in "
          "extraordinarily\r"},
         false},
        {"ansi.txt",
         {"Zed Zulu", {},
          "\x1b[1;33mA coloured line that runs on past the seventy-fourth column without a "
          "break.\r"},
         false},
        {"kludge_carry.txt",
         {"Zed Zulu", {"\x01PATH: 200/2 200/3 200/4 200/5 200/6 200/7 200/8 200/9 200/10 "
                       "200/11 200/12 200/13"},
          "Short text.\r"},
         true},
        {"empty_line_carry.txt",
         {"Zed Zulu", {},
          "A line of exactly seventy-eight characters that the rewrap must cut at the end\r\r"
          "Next paragraph.\r"},
         false},
    };
    for (const QuoteCase& c : cases) {
        SCOPED_TRACE(c.Fixture);
        // Msgs lives through the whole loop, so the switch is set for every case and nothing
        // carries over from the one before.
        Msgs->ShowKludges = c.ShowKludges;
        Open(c.Message);
        EXPECT_EQ(Quote(), Fixture(c.Fixture));
        Close();
    }
}

// The mark may stand in columns 1 to 4: "ABC>" has it in the fourth and is a quote, "ABCD> x" has
// it in the fifth and is not.
TEST_F(MessageText, QuotedLinesAreThoseWithAMarkInTheFirstFourColumns) {
    EXPECT_TRUE(Msgs->ISQUOTEDTEXT("> x"));
    EXPECT_TRUE(Msgs->ISQUOTEDTEXT("AB> x"));
    EXPECT_TRUE(Msgs->ISQUOTEDTEXT("ABC>"));
    EXPECT_FALSE(Msgs->ISQUOTEDTEXT("ABCD> x"));
    EXPECT_FALSE(Msgs->ISQUOTEDTEXT("plain"));
    EXPECT_FALSE(Msgs->ISQUOTEDTEXT(""));
}

TEST_F(MessageText, DraftsSavedInOneSecondAllSurvive) {
    // The number is part of the draft's file name, hence draft_42_ below.
    Core->User->ThisUser.PermIdx = 42;
    RECMESSAGEBASE base{};
    base.Index = 2;
    base.Name = "General";
    base.EchoTag = "GENERAL";
    // The names of this second and the next two are taken already.
    const uint32_t now = CURDATEUNIX();
    std::vector<std::string> taken;
    // Three seconds are taken so that the saves still meet used names if the clock moves on while
    // the test runs.
    for (uint32_t t = now; t < now + 3; ++t) {
        taken.push_back("draft_42_" + FORMATDATE(DATEUNIX2DT(t), "YYMMDDHHIISS"));
        WriteFile(Data() / (taken.back() + ".info"), "kept\n");
    }
    TAnsiBuffer text(nullptr, 80, 100);
    text.SETLINETEXT(1, "Draft text");
    text.LastLine = 1;
    const RECECHOMAILADDR none{};
    Msgs->SAVEDRAFTMESSAGE(base, "Ann", "First", none, text);
    Msgs->SAVEDRAFTMESSAGE(base, "Ann", "Second", none, text);
    // The files that were there first must keep their content: a used name has to be passed over,
    // not written again.
    for (const std::string& t : taken) EXPECT_EQ(ReadFile(Data() / (t + ".info")), "kept\n");
    std::vector<std::string> subjects;
    for (const auto& e : fs::directory_iterator(Data())) {
        const std::string info = ReadFile(e.path());
        // Skips the text halves and the three placeholder files, leaving the info files of the two
        // new drafts.
        if (e.path().extension() != ".info" || info == "kept\n") continue;
        // The info file separates its fields with byte 1, and the subject is the fifth.
        subjects.push_back(STRWORDGET(5, info, '\x01'));
        EXPECT_TRUE(fs::exists(fs::path(e.path()).replace_extension(".text")));
    }
    // A directory is listed in no fixed order, so the subjects are sorted before they are
    // compared.
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects, (std::vector<std::string>{"First", "Second"}));
}

}  // namespace

namespace {

// A text length far beyond the text file (a foreign or damaged header) reads
// only what the file holds: the search must not try to allocate gigabytes.
TEST_F(MessageText, RawTextStopsAtTheEndOfTheTextFile) {
    Open({"Zed Zulu", {}, "Search me.\r"});
    const fs::path jhr = Root / "msgs" / "text.jhr";
    // The base is closed while its header file is changed from outside, and opened again
    // afterwards so that the changed header is read.
    Jam->CLOSEMSGBASE();
    {
        // Opening for both reading and writing keeps the existing content. The surrounding block
        // closes the stream, so the bytes are in the file before the base is reopened.
        std::fstream f(jhr, std::ios::in | std::ios::out | std::ios::binary);
        const uint32_t huge = 0xFFFFFFF0u;
        // A JAM header file starts with 1024 bytes about the base itself; the length lies 64 bytes
        // into the message header that follows, at offset 1088.
        f.seekp(1024 + 64);  // the first header's TxtLen
        f.write(reinterpret_cast<const char*>(&huge), 4);
    }
    ASSERT_EQ(Jam->OPENMSGBASE(), 0);
    Jam->SEEKFIRST(1);
    Jam->MSGSTARTUP();
    EXPECT_EQ(Jam->GETRAWTEXT(), "Search me.\r");
}

}  // namespace
