// The default theme that kinstall puts into every new root, read through the
// session's own prompt loader and the theme settings routines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/BBS_DATABASE.h"
#include "session/BBS_Core.h"
#include "tests/session/session_fixture.h"

namespace {

using namespace session_test;

const fs::path InstallData = fs::path(KELVOX_SOURCE_DIR) / "install";

class DefaultTheme : public SessionRoot {
protected:
    void SetUp() override {
        SessionRoot::SetUp();
        fs::copy(InstallData / "themes" / "default", Root / "themes" / "default",
                 fs::copy_options::recursive);
        fs::copy(InstallData / "data" / "prompts.dat", Data() / "prompts.dat");
    }
    std::string ThemeFile(const char* name) const {
        return (Root / "themes" / "default" / name).string();
    }
};

// Either file alone fills all 555 prompts, so the default theme needs no
// other source and prompts.dat can stand behind any theme.
TEST_F(DefaultTheme, EachPromptFileFillsEveryPrompt) {
    for (const std::string& file : {ThemeFile("prompts.txt"), (Data() / "prompts.dat").string()}) {
        RecPromptData p;
        RECPROMPTSOURCE src{};
        EXPECT_TRUE(Core->LOADTHEMEPROMPTS(file, 4, p, src)) << file;
        for (int i = 0; i < PromptCount; ++i) {
            EXPECT_EQ(src[i], 4) << file << " prompt " << i;
            EXPECT_FALSE(p[i].empty()) << file << " prompt " << i;
        }
    }
}

TEST_F(DefaultTheme, KeyPromptsAsTheCodeReadsThem) {
    ASSERT_TRUE(Core->LOADTHEMEPROMPTS(ThemeFile("prompts.txt"), 4, Core->Prompts,
                                       Core->PromptSource));
    EXPECT_EQ(Core->PROMPTKEYS(132).size(), 3u);  // go on, stop, non-stop
    EXPECT_EQ(Core->PROMPTKEYS(522), "NY");       // No key, then Yes key
    EXPECT_EQ(Core->PROMPTTEXT(522), "No Yes");
    // Plain prompts come out of GETPROMPT as they are written.
    EXPECT_EQ(Core->GETPROMPT(104), "All");
    EXPECT_EQ(Core->GETPROMPT(0), Core->Prompts[0]);
}

TEST_F(DefaultTheme, SettingsLoadAndSaveUnchanged) {
    RECTHEME t;
    ASSERT_TRUE(GETTHEME("default", t));
    EXPECT_EQ(t.Desc.str(), "Kelvox Default");
    EXPECT_EQ(t.Order, 1);
    EXPECT_TRUE(t.AllowASCII && t.AllowANSI && t.LightbarYN);
    EXPECT_TRUE(t.DefPrompt && t.DefText && t.DefMenu && t.DefScript);
    EXPECT_EQ(t.TagChar, '*');
    EXPECT_EQ(t.VotingBar.Active, 1);
    EXPECT_EQ(t.FileBar.Active, 0);
    const uint8_t colours[10] = {8, 7, 15, 3, 11, 9, 14, 10, 12, 13};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(t.Colors[i], colours[i]) << i;
    for (const RECTHEMEBOX& b : t.Box) EXPECT_EQ(b.FrameType, 6);

    // The file holds every key the theme writer writes, in its order and
    // form: writing the loaded settings back changes no byte.
    const std::string before = ReadFile(ThemeFile("theme.ini"));
    ASSERT_TRUE(SAVETHEME("default", t));
    EXPECT_EQ(ReadFile(ThemeFile("theme.ini")), before);
}

}  // namespace
