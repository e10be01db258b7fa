// The sysop's file tools and the download permission test in a scratch
// BBS root, with a caller typing from a pipe.

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "data/BBS_DATABASE.h"
#include "filebase/BBS_FileBase.h"
#include "foundation/m_Strings.h"
#include "tests/menus/general_fixture.h"

namespace {

using namespace general_test;

// Runs the tests against a real TFileBase whose Core, Root and caller come from GeneralRoot. The
// object is built with a plain pointer to Core, which therefore has to outlive it.
class FileToolsTest : public GeneralRoot {
protected:
    void SetUp() override {
        // Must come first: Root and Core, used just below, belong to the base fixture.
        GeneralRoot::SetUp();
        Temp = Root / "temp1";
        fs::create_directories(Temp);
        Core->TempPath = Temp.string() + "/";
        Core->NodeNum = 1;
        Core->LocalMode = 0;
        Caller().PermIdx = 7;
        Files = std::make_unique<TFileBase>(Core.get());
    }
    void TearDown() override {
        // Files goes before the base fixture tears down, since it was built on Core.
        Files.reset();
        GeneralRoot::TearDown();
    }
    fs::path Temp;
    std::unique_ptr<TFileBase> Files;
};

// By the wanted results an empty condition passes, "s5" and "s10" pass for this caller, and "s20"
// and "s255" do not. The conditions for unvalidated and failed files count only when the matching
// flag is set: a plain file passes with both at "s255".
TEST_F(FileToolsTest, DownloadAccessByBaseAndFileFlags) {
    struct Case {
        const char* Label;
        const char* BaseACS;
        uint8_t Flags;
        const char* Unvalidated;
        const char* Failed;
        bool Want;
    } cases[] = {
        {"plain file", "", 0, "s255", "s255", true},
        {"base refuses", "s20", 0, "", "", false},
        {"unvalidated refused", "", FDIRINVALID, "s255", "", false},
        {"unvalidated allowed", "", FDIRINVALID, "s5", "s255", true},
        {"failed refused", "", FDIRFAILED, "", "s255", false},
        {"failed allowed", "", FDIRFAILED, "s255", "s10", true},
        // Unvalidated decides before failed.
        {"both: unvalidated decides", "", FDIRINVALID | FDIRFAILED, "", "s255", true},
        {"offline is no download test", "", FDIROFFLINE, "s255", "s255", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        RECFILEBASE b{};
        b.DLACS = c.BaseACS;
        BBSCFG.DLUnvalidatedACS = c.Unvalidated;
        BBSCFG.DLFailedACS = c.Failed;
        EXPECT_EQ(Files->HASDLACCESS(b, c.Flags), c.Want);
    }
}

// ---- Hatch requests ---------------------------------------------------------------

class HatchTest : public FileToolsTest {
protected:
    // Index 12 is the number that opens each request line, and the non-empty EchoTag is what makes
    // the base one that can be hatched from.
    RECFILEBASE Echo() const {
        RECFILEBASE b{};
        b.Index = 12;
        b.EchoTag = "KELVOX_FILES";
        return b;
    }
    RECFILELIST File(uint8_t Flags = 0) const {
        RECFILELIST f{};
        f.FileName = "NEWFILE.ZIP";
        f.Flags = Flags;
        return f;
    }
    // ReadFile gives an empty string for a file that does not exist, so "nothing written" can be
    // compared with "".
    std::string Hatch() const { return ReadFile(Data() / "hatch.dat"); }
    std::string Semaphore() const { return ReadFile(Root / "semaphore" / "filebone.out"); }
    static std::string ReadFile(const fs::path& P) {
        std::ifstream in(P, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// For a fresh file the keys answer "replace another file?", then the name if yes, then "send?". A
// file hatched already gets one more question in front. In "YNN" the first Y clears the flag and
// the last N stops the request, so the result is true with no line written. In these rows the
// result is true exactly when the flags changed, which tells the caller to save the record.
TEST_F(HatchTest, RequestLinesAndSemaphore) {
    struct Case {
        const char* Label;
        uint8_t Flags;
        const char* Keys;
        bool Result;
        uint8_t FlagsAfter;
        const char* Line;  // nullptr: nothing written
    } cases[] = {
        {"plain request", 0, "NY", false, 0, "12:NEWFILE.ZIP:\n"},
        {"answered no", 0, "NN", false, 0, nullptr},
        {"replaces another file", 0, "YOLD.ZIP\rY", false, 0, "12:NEWFILE.ZIP:OLD.ZIP\n"},
        // Enter keeps the default: the hatched file itself.
        {"replaces itself by default", 0, "Y\rY", false, 0, "12:NEWFILE.ZIP:NEWFILE.ZIP\n"},
        {"hatched already, not again", FDIRHATCHED, "N", false, FDIRHATCHED, nullptr},
        {"hatched already, flag cleared though not sent", FDIRHATCHED, "YNN", true, 0, nullptr},
        {"hatched already, sent again", FDIRHATCHED | FDIRFREE, "YNY", true, FDIRFREE, "12:NEWFILE.ZIP:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        // Requests are appended to both files, so lines left by the previous row would spoil the
        // comparison.
        fs::remove(Data() / "hatch.dat");
        fs::remove(Root / "semaphore" / "filebone.out");
        RECFILELIST f = File(c.Flags);
        Keys(c.Keys);
        EXPECT_EQ(Files->HATCHFILE(Echo(), f), c.Result);
        EXPECT_EQ(f.Flags, c.FlagsAfter);
        EXPECT_EQ(Hatch(), c.Line ? c.Line : "");
        EXPECT_EQ(Semaphore(), c.Line ? "0\n" : "");
        const std::string screen = Screen();
        EXPECT_NE(screen.find("NEWFILE.ZIP"), std::string::npos);
        EXPECT_NE(screen.find("KELVOX_FILES"), std::string::npos);
    }
    // Twice: two lines, two semaphore lines.
    RECFILELIST f = File();
    // The line of the last table row is still in both files; two more requests make three.
    Keys("NY");
    Files->HATCHFILE(Echo(), f);
    Keys("NY");
    Files->HATCHFILE(Echo(), f);
    EXPECT_EQ(Hatch(), "12:NEWFILE.ZIP:\n12:NEWFILE.ZIP:\n12:NEWFILE.ZIP:\n");
    EXPECT_EQ(Semaphore(), "0\n0\n0\n");
    EXPECT_TRUE(ISHATCHPENDING(12, "NEWFILE.ZIP"));
}

// The first pass removes the echo tag and the second sets a condition the caller fails. Both end
// in the same message, and the hatched flag stays as it was because no question is reached.
TEST_F(HatchTest, RefusedWithoutAccessOrEchoTag) {
    for (int n = 0; n < 2; ++n) {
        RECFILEBASE b = Echo();
        if (n == 0) b.EchoTag = "";
        else b.HatchACS = "s255";
        RECFILELIST f = File(FDIRHATCHED);
        Keys(" ");
        EXPECT_FALSE(Files->HATCHFILE(b, f));
        EXPECT_EQ(f.Flags, FDIRHATCHED);
        EXPECT_NE(Screen().find("You cannot hatch files from this area"), std::string::npos);
        EXPECT_FALSE(fs::exists(Data() / "hatch.dat"));
    }
}

// A folder in the file's place makes opening for append fail even for root, whom permission bits
// would not stop. The semaphore must stay absent too: it announces a request, and here no request
// was stored.
TEST_F(HatchTest, UnwritableListIsShownAndLogged) {
    fs::create_directories(Data() / "hatch.dat");  // a folder: no line can be appended
    RECFILELIST f = File();
    Keys("NY ");
    EXPECT_FALSE(Files->HATCHFILE(Echo(), f));
    EXPECT_NE(Screen().find("The hatch request could not be written."), std::string::npos);
    EXPECT_FALSE(fs::exists(Root / "semaphore" / "filebone.out"));
    EXPECT_NE(ReadFile(Logs() / "errors.log").find("Cannot write the hatch request"), std::string::npos);
}

}  // namespace
