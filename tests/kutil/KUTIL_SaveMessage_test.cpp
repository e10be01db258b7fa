#include "kutil/KUTIL_Status.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "data/BBS_DATABASE.h"
#include "msgbase/BBS_MSGBASE_JAM.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct SaveMessage : ::testing::Test {
    TempDir Dir;
    RECCONFIG Saved = BBSCFG;
    void SetUp() override {
        fs::create_directories(Dir / "sema");
        fs::create_directories(Dir / "temputil");
        BBSCFG.SemaphorePath = Dir.Slash() + "sema/";
        BBSCFG.DataPath = Dir.Slash();
        BBSCFG.NetAddress[1] = RECECHOMAILADDR{2, 100, 5, 1};
        BBSCFG.NetCrash = 1;
        BBSCFG.NetHold = 0;
        BBSCFG.NetKillSent = 1;
        BBSCFG.NetDirect = 0;
        KUTIL.TempPath = Dir.Slash() + "temputil/";
    }
    void TearDown() override { BBSCFG = Saved; }

    RECMESSAGEBASE Base(uint8_t Kind, const std::string& Name) {
        RECMESSAGEBASE b{};
        b.NetType = Kind;
        b.FileName = Name;
        b.Path = Dir.Slash();
        b.NetAddr = 2;
        b.Origin = "A test system";
        return b;
    }

    // Header fields and every line of message 1, kludges included.
    std::vector<std::string> Read(const std::string& Name, TMSGBASEJAM** Keep = nullptr) {
        TMSGBASEJAM* jam = TMSGBASEJAM::INIT();
        jam->SETMSGPATH(Dir.Slash() + Name);
        jam->SETTEMPFILE(Dir.Slash() + "read.tmp");
        EXPECT_EQ(jam->OPENMSGBASE(), 0);
        jam->SEEKFIRST(1);
        jam->MSGSTARTUP();
        std::vector<std::string> out = {jam->GETFROM(), jam->GETTO(), jam->GETSUBJ()};
        jam->MSGTXTSTARTUP();
        while (!jam->EOM()) out.push_back(jam->GETNEXTLINE());
        if (Keep) {
            *Keep = jam;
        } else {
            jam->CLOSEMSGBASE();
            jam->DONE();
        }
        return out;
    }
};

bool Has(const std::vector<std::string>& Lines, const std::string& Start) {
    for (const std::string& l : Lines)
        if (l.rfind(Start, 0) == 0) return true;
    return false;
}

}  // namespace

TEST_F(SaveMessage, LocalBaseHasNoTearOriginOrSemaphore) {
    ASSERT_TRUE(SAVEMESSAGE(Base(0, "local"), {"Hello there", "\x01" "PID: test", "Bye"}, {},
                            "Report", "All", "kutil"));
    const auto lines = Read("local");
    EXPECT_EQ(lines[0], "kutil");
    EXPECT_EQ(lines[1], "All");
    EXPECT_EQ(lines[2], "Report");
    EXPECT_TRUE(Has(lines, "Hello there"));
    EXPECT_TRUE(Has(lines, "Bye"));
    EXPECT_FALSE(Has(lines, "---"));
    EXPECT_FALSE(Has(lines, " * Origin:"));
    EXPECT_TRUE(fs::is_empty(Dir / "sema"));
}

TEST_F(SaveMessage, EchoBaseGetsKludgesTearOriginAndItsSemaphore) {
    RECMESSAGEBASE b = Base(1, "echo");
    ASSERT_TRUE(SAVEMESSAGE(b, {"Body"}, {}, "Subj", "All", "kutil"));
    const auto lines = Read("echo");
    EXPECT_TRUE(Has(lines, "\x01MSGID: 2:100/5.1 "));
    EXPECT_TRUE(Has(lines, "\x01TZUTC: "));
    EXPECT_TRUE(Has(lines, "--- Kelvox BBS v1.12 A48 (Linux/64)"));
    EXPECT_TRUE(Has(lines, " * Origin: A test system (2:100/5.1)"));
    EXPECT_TRUE(fs::exists(Dir / "sema" / "echomail.out"));
    b.QwkConfID = 3;
    b.FileName = "qwk";
    ASSERT_TRUE(SAVEMESSAGE(b, {"Body"}, {}, "Subj", "All", "kutil"));
    EXPECT_TRUE(fs::exists(Dir / "sema" / "qwkmail.out"));
    ASSERT_TRUE(SAVEMESSAGE(Base(2, "news"), {"Body"}, {}, "Subj", "All", "kutil"));
    EXPECT_TRUE(fs::exists(Dir / "sema" / "newsmail.out"));
}

TEST_F(SaveMessage, NetmailCarriesTheConfiguredAttributesAndDestination) {
    ASSERT_TRUE(SAVEMESSAGE(Base(3, "net"), {"-ECHO.TAG"}, RECECHOMAILADDR{2, 200, 7, 0},
                            "secret", "Areafix", "Sysop"));
    TMSGBASEJAM* jam = nullptr;
    const auto lines = Read("net", &jam);
    EXPECT_EQ(lines[1], "Areafix");
    const RECECHOMAILADDR dest = jam->GETDESTADDR(), orig = jam->GETORIGADDR();
    EXPECT_EQ(dest.Net, 200);
    EXPECT_EQ(dest.Node, 7);
    EXPECT_EQ(orig.Node, 5);
    EXPECT_TRUE(jam->ISLOCAL());
    jam->CLOSEMSGBASE();
    jam->DONE();
    EXPECT_TRUE(fs::exists(Dir / "sema" / "netmail.out"));
}

TEST_F(SaveMessage, LongTextIsCutTo1000LinesOf132) {
    std::vector<std::string> text(1200, std::string(200, 'x'));
    ASSERT_TRUE(SAVEMESSAGE(Base(0, "long"), text, {}, "S", "All", "kutil"));
    const auto lines = Read("long");
    std::size_t body = 0;
    for (std::size_t i = 3; i < lines.size(); ++i)
        if (!lines[i].empty() && lines[i][0] == 'x') {
            ++body;
            EXPECT_LE(lines[i].size(), 132u);
        }
    EXPECT_EQ(body, 1000u);
}
