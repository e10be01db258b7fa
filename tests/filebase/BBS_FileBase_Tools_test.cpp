// The sysop's file tools and the download permission test in a scratch
// BBS root, with a caller typing from a pipe.

#include <sys/stat.h>

#include "filebase/BBS_FileBase.h"
#include "foundation/m_Strings.h"
#include "tests/menus/general_fixture.h"

namespace {

using namespace general_test;

class FileToolsTest : public GeneralRoot {
protected:
    void SetUp() override {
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
        Files.reset();
        GeneralRoot::TearDown();
    }
    fs::path Temp;
    std::unique_ptr<TFileBase> Files;
};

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

}  // namespace
