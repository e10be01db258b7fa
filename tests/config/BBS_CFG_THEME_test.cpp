// The prompt editor's files: loading a theme's prompts in the order of their
// sources, the comments of prompts.dat, saving the theme's own prompts with
// prompts.bak; and the theme list as a picker.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/BBS_CFG_THEME.h"
#include "tests/session/io_fixture.h"

namespace {

namespace fs = std::filesystem;
using session_test::IOTest;
using session_test::ReadFile;
using session_test::WriteFile;

// Themes live in folders under Root/themes and the shared prompts.dat lies under Data(). A test
// writes its files before the load, since the loaders see what is on disk at that moment.
class ThemePrompts : public IOTest {
protected:
    fs::path Themes() const { return Root / "themes"; }
    // An empty Prompts writes no prompts.txt, so the theme exists by its theme.ini alone. That
    // theme.ini has no [Fallback] section: a test that needs one must write the file again after
    // this call, or it is overwritten here.
    void Theme(const std::string& Folder, const std::string& Prompts) {
        WriteFile(Themes() / Folder / "theme.ini", "[Info]\nname=" + Folder + "\n");
        if (!Prompts.empty()) WriteFile(Themes() / Folder / "prompts.txt", Prompts);
    }
    RECTHEME Load(const std::string& Folder) {
        RECTHEME t{};
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so
        // cannot stand in a function that returns one.
        EXPECT_TRUE(GETTHEME(Folder, t));
        return t;
    }
    // Every prompt numbered, with a text naming where it came from.
    static std::string AllPrompts(const std::string& Tag) {
        std::string s;
        // Numbers are padded to three digits: 7 with the tag "dat" gives "007 dat", 42 gives "042
        // dat".
        for (int n = 0; n < PromptCount; ++n) s += std::string(n < 10 ? "00" : n < 100 ? "0" : "") + std::to_string(n) + " " + Tag + "\n";
        return s;
    }
};

TEST_F(ThemePrompts, AThemeDefiningEveryPromptTakesNoTextFromTheOtherSources) {
    WriteFile(Data() / "prompts.dat", "; the login question\n; second line\n000 dat\n001 dat\n");
    Theme("default", AllPrompts("default"));
    Theme("base", AllPrompts("base"));
    Theme("full", AllPrompts("own"));
    WriteFile(Themes() / "full" / "theme.ini", "[Info]\nname=full\n[Fallback]\nPrompt=base\n");
    TPromptEdit e;
    LOADEDITPROMPTS(Load("full"), e);
    for (int n = 0; n < PromptCount; ++n) {
        // Source 4 is the theme's own file. It must win for each number although default and base
        // define them all too; ASSERT stops at the first wrong one instead of reporting hundreds.
        ASSERT_EQ(e.Sources[n], 4) << n;
        ASSERT_EQ(e.Prompts[n], "own") << n;
    }
    // The comments still come from prompts.dat when none of its texts are used, without their
    // leading "; ".
    EXPECT_EQ(e.Comments[0].Line[0], "the login question");
    EXPECT_EQ(e.Comments[0].Line[1], "second line");
    EXPECT_EQ(e.Comments[0].Line[2], "");
}

TEST_F(ThemePrompts, InheritedAndDefaultThemePromptsFillTheGapsWithTheirSources) {
    WriteFile(Data() / "prompts.dat", AllPrompts("dat"));
    Theme("default", "008 default\n009 default\n");
    Theme("base", "007 base\n008 base\n");
    Theme("mine", "000 own zero\n007 own seven\n");
    WriteFile(Themes() / "mine" / "theme.ini", "[Info]\nname=mine\n[Fallback]\nPrompt=base\n");
    struct Case {
        int Num;
        uint8_t Source;
        const char* Text;
    };
    TPromptEdit e;
    LOADEDITPROMPTS(Load("mine"), e);
    // The highest source holding a number wins: 4 own, 3 the fallback theme, 2 the default theme,
    // 1 prompts.dat. Prompt 8 stands in prompts.dat, default and base, so it comes from base with
    // source 3.
    for (const Case& c : {Case{0, 4, "own zero"}, Case{7, 4, "own seven"}, Case{8, 3, "base"},
                          Case{9, 2, "default"}, Case{10, 1, "dat"}, Case{554, 1, "dat"}}) {
        EXPECT_EQ(e.Sources[c.Num], c.Source) << c.Num;
        EXPECT_EQ(e.Prompts[c.Num], c.Text) << c.Num;
    }
    // Without the default theme fallback, and for the default theme itself,
    // nothing comes from the default theme.
    WriteFile(Themes() / "mine" / "theme.ini", "[Info]\nname=mine\n[Fallback]\nPrompt=base\nDef_Prompt=0\n");
    // The same e is filled again, so a load has to replace the earlier result: prompt 9 was source
    // 2 and falls to 1.
    LOADEDITPROMPTS(Load("mine"), e);
    EXPECT_EQ(e.Sources[9], 1);
    LOADEDITPROMPTS(Load("default"), e);
    // Edited as a theme in its own right, default counts as the own source, so its 009 is 4 and no
    // longer 2.
    EXPECT_EQ(e.Sources[9], 4);
    EXPECT_EQ(e.Sources[7], 1);
}

TEST_F(ThemePrompts, CommentsGoToTheirPromptAndOutOfRangeLinesLoseTheirs) {
    WriteFile(Data() / "prompts.dat",
              "; one\n; two\n; three\n; four\n000 zero\n"
              ";no blank\n\n001 one\n"
              "; for 555\n555 out of range\n"
              "; for 999\n999 out of range\n"
              "554 last\n"
              "; " + std::string(80, 'x') + "\n553 long\n");
    RecPromptComments c;
    READPROMPTCOMMENTS((Data() / "prompts.dat").string(), c);
    EXPECT_EQ(c[0].Line[0], "one");
    EXPECT_EQ(c[0].Line[2], "three");
    // Neither the missing space after the semicolon nor the blank line before the prompt parts a
    // comment from its number.
    EXPECT_EQ(c[1].Line[0], "no blank");
    // 554 follows two out-of-range lines with comments. Had those been carried forward, they would
    // show up here.
    EXPECT_EQ(c[554].Line[0], "");
    // A comment line of 80 characters is cut to 75.
    EXPECT_EQ(c[553].Line[0], std::string(75, 'x'));
}

TEST_F(ThemePrompts, SavingWritesOnlyTheThemesOwnPromptsAndKeepsTheLastFileAsBak) {
    Theme("mine", "007 first text\n");
    WriteFile(Data() / "prompts.dat", "; Shown before the menu.\n; Two lines.\n007 default seven\n008 eight\n");
    TPromptEdit e;
    const RECTHEME t = Load("mine");
    LOADEDITPROMPTS(t, e);
    ASSERT_EQ(e.Sources[7], 4);
    // Prompt 8 is in e with a text from prompts.dat. The save must go by Sources and leave it out,
    // or the theme would freeze a copy of the default.
    ASSERT_EQ(e.Sources[8], 1);
    e.Prompts[7] = "|14Second text";
    ASSERT_TRUE(SAVETHEMEPROMPTS(t, e));
    const std::string second = ReadFile(fs::path(KELVOX_FIXTURES) / "config" / "prompts_only_7.txt");
    EXPECT_EQ(ReadFile(Themes() / "mine" / "prompts.txt"), second);
    EXPECT_EQ(ReadFile(Themes() / "mine" / "prompts.bak"), "007 first text\n");
    e.Prompts[7] = "third";
    ASSERT_TRUE(SAVETHEMEPROMPTS(t, e));
    // Each save replaces the backup, so prompts.bak now holds the result of the first save and
    // "first text" is gone.
    EXPECT_EQ(ReadFile(Themes() / "mine" / "prompts.bak"), second);
    EXPECT_FALSE(fs::exists(Themes() / "mine" / "prompts.new"));
}

TEST_F(ThemePrompts, ASaveThatCannotWriteItsFileLeavesPromptsTxtAsItWas) {
    Theme("mine", "007 kept\n");
    WriteFile(Themes() / "mine" / "prompts.bak", "007 older\n");
    // A folder of this name makes the write fail for whichever user runs the test, which file
    // permissions would not do for root.
    fs::create_directories(Themes() / "mine" / "prompts.new");
    TPromptEdit e;
    const RECTHEME t = Load("mine");
    LOADEDITPROMPTS(t, e);
    e.Prompts[7] = "lost";
    EXPECT_FALSE(SAVETHEMEPROMPTS(t, e));
    EXPECT_EQ(ReadFile(Themes() / "mine" / "prompts.txt"), "007 kept\n");
    // The older backup must survive as well: a failed save may not have moved prompts.txt over it.
    EXPECT_EQ(ReadFile(Themes() / "mine" / "prompts.bak"), "007 older\n");
}

TEST_F(ThemePrompts, TheThemeListLeavesOutTheExcludedThemeInAnyCase) {
    Theme("alpha", "");
    Theme("Other", "");
    // Enter on the first entry: alpha, as "Other" is left out.
    Type("\r");
    EXPECT_EQ(CONFIGURATION_THEMEEDITOR(true, "oTHER"), "alpha");
    // Without Exclude the list holds both, sorted by order then folder:
    // Down reaches "alpha" after "Other".
    Type("\x1b[B\r");
    // Folder names compare by byte, so the capital "O" (79) comes before the small "a" (97).
    EXPECT_EQ(CONFIGURATION_THEMEEDITOR(true, ""), "alpha");
    Type("\x1b");
    EXPECT_EQ(CONFIGURATION_THEMEEDITOR(true, ""), "");
}

TEST_F(ThemePrompts, EnterOnTheEmptyEntryOfAnEmptyListDoesNothing) {
    Type("\r\r\x1b");
    EXPECT_EQ(CONFIGURATION_THEMEEDITOR(true, ""), "");
    // The empty result must come from leaving the list, with the session still going.
    EXPECT_FALSE(Core->ShutDown);
}

}  // namespace
