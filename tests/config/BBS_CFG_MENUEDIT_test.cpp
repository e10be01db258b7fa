// The menu editor's command catalogue and pickers, the marquee form and the
// settings form's marquee action, and the menu editor's way in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/BBS_CFG_MENUEDIT.h"
#include "config/BBS_CFG_THEME.h"
#include "tests/session/io_fixture.h"

namespace {

namespace fs = std::filesystem;
using session_test::IOTest;
using session_test::WriteFile;

const std::string KDown = "\x1b[B", KEsc = "\x1b";

// The editor's state sits in the global MENUEDIT, so it outlives a single test. SetUp unloads the
// menu and resets the name and the Changed flag each time; without that, a flag or menu left by
// one test would decide the checks of the next.
class MenuEdit : public IOTest {
protected:
    void SetUp() override {
        IOTest::SetUp();
        MENUEDIT.Menu->UNLOAD();
        // The name picks the command catalogue: "main" gets the full list, "flist_normal" a short
        // one with its own texts.
        MENUEDIT.Name = "main";
        MENUEDIT.Changed = false;
    }
};

TEST_F(MenuEdit, TheCatalogueDescribesEachCodeAsTheMenuOffersIt) {
    struct Case {
        const char* Menu;
        const char* Code;
        const char* Text;
    };
    // The same code is asked under different menu names on purpose. PA is "Prompt Command A" in
    // main but "Do something special" in flist_normal, and GX is known in main only. An empty or
    // unlisted code gives "Unknown Command" and no error.
    for (const Case& c : {Case{"main", "GX", "Execute KPL program"},
                          Case{"main", "PC", "Prompt Command C"},
                          Case{"flist_full", "PC", "Unknown Command"},
                          Case{"main", "PA", "Prompt Command A"},
                          Case{"flist_normal", "PA", "Do something special"},
                          Case{"flist_normal", "D3", "Exec DOOR32 program"},
                          Case{"flist_normal", "GX", "Unknown Command"},
                          Case{"main", "*#", "(OP) Edit menus"},
                          Case{"main", "", "Unknown Command"},
                          Case{"main", "ZZ", "Unknown Command"}}) {
        MENUEDIT.Name = c.Menu;
        EXPECT_EQ(GETCOMMAND(c.Code, true), c.Text) << c.Menu << " " << c.Code;
    }
    // Looking up a text with true as the second argument must leave the menu unmodified.
    EXPECT_FALSE(MENUEDIT.Changed);
}

TEST_F(MenuEdit, TheCatalogueListsPromptCommandsAfterYesNoAndOnlyThreeInFileLists) {
    MENUEDIT.Name = "main";
    const auto all = MENUCOMMANDLIST();
    // 121 codes and the 26 prompt commands.
    ASSERT_EQ(all.size(), 147u);
    std::size_t y = 0;
    while (y < all.size() && all[y].substr(0, 2) != "-Y") ++y;
    // This guards the indexes below and also catches a missing "-Y": the loop then ends with y
    // equal to the size, and y + 27 is too large.
    ASSERT_LT(y + 27, all.size());
    EXPECT_EQ(all[y + 1], "PA  Prompt Command A");
    EXPECT_EQ(all[y + 26], "PZ  Prompt Command Z");
    EXPECT_EQ(all[y + 27], "*1  (OP) Edit text file");
    EXPECT_EQ(all.front(), "AE  Autosig editor");
    MENUEDIT.Name = "flist_normal";
    // The whole list is compared, so order counts too: PA comes first, ahead of DD and D3.
    EXPECT_EQ(MENUCOMMANDLIST(), (std::vector<std::string>{"PA  Do something special", "DD  Exec external program",
                                                           "D3  Exec DOOR32 program"}));
}

// The picker opens on the code passed in. Enter alone therefore gives GT back, and one Down before
// Enter gives GU, the next entry.
TEST_F(MenuEdit, ThePickerSetsTheChangedFlagOnlyForAnotherCommand) {
    Type("\r");
    EXPECT_EQ(GETCOMMAND("GT", false), "GT");
    EXPECT_FALSE(MENUEDIT.Changed);
    Type(KDown + "\r");
    EXPECT_EQ(GETCOMMAND("GT", false), "GU");
    EXPECT_TRUE(MENUEDIT.Changed);
    // The pick of GU left the flag set, so it is cleared by hand; otherwise the check after Escape
    // could not tell an old change from a new one.
    MENUEDIT.Changed = false;
    Type(KDown + KEsc);
    EXPECT_EQ(GETCOMMAND("GT", false), "GT");
    EXPECT_FALSE(MENUEDIT.Changed);
}

TEST_F(MenuEdit, TheHotKeyPickerKeepsTheKeyOnEscape) {
    std::string key = "Q";
    Type(KDown + KEsc);
    GETEXTENDEDKEY(key);
    EXPECT_EQ(key, "Q");
    EXPECT_FALSE(MENUEDIT.Changed);
    Type(KDown + "\r");
    GETEXTENDEDKEY(key);
    // The key receives only the word in front of the description, without the padding that the
    // list lines carry.
    EXPECT_EQ(key, "EVERY");
    EXPECT_TRUE(MENUEDIT.Changed);
    // It starts on the word the key holds.
    MENUEDIT.Changed = false;
    Type("\r");
    GETEXTENDEDKEY(key);
    EXPECT_EQ(key, "EVERY");
    EXPECT_FALSE(MENUEDIT.Changed);
    EXPECT_EQ(HOTKEYFUNCTIONS().size(), 16u);
    EXPECT_EQ(HOTKEYFUNCTIONS()[0], "FIRSTCMD   Auto run once when menu is loaded");
}

// The settings in front of the text take 18 characters, so with 250 of text the string would be
// 268 long. The cut to 255 keeps all settings and the first 237 x's. The result is false after
// Escape even though the string got shorter, so callers can't read false as "string untouched".
TEST_F(MenuEdit, TheMarqueeFormCutsTheRebuiltStringTo255) {
    const std::string text(250, 'x');
    std::string m = "1;2;23;76;1;0;250;" + text;
    Type(KEsc);
    EXPECT_FALSE(EDITMARQUEE(m));
    EXPECT_EQ(m.size(), 255u);
    EXPECT_EQ(m, ("1;2;23;76;1;0;250;" + text).substr(0, 255));
    // The settings are written back as read, defaults applied.
    std::string d = "1;5";
    Type(KEsc);
    EDITMARQUEE(d);
    // The two given values, 1 and 5, stay; the five missing ones become 1, 30, 1, 0 and 250, and
    // the text after the last semicolon is empty.
    EXPECT_EQ(d, "1;5;1;30;1;0;250;");
}

TEST_F(MenuEdit, TheMarqueeActionWithoutAChangeKeepsTheFlagAsItWas) {
    RECTHEME theme{};
    MENUEDIT.Menu->Info.Marquee = "1;2;23;76;1;0;250;Hello";
    // Both starting values are needed: false shows that the action doesn't set the flag, true that
    // it doesn't clear a change made earlier. The marquee has all its settings and is short, so
    // rebuilding it gives the same string.
    for (const bool before : {false, true}) {
        MENUEDIT.Changed = before;
        // M opens the marquee form; Escape leaves it, Escape the settings.
        Type("M" + KEsc);
        TypeLater(KEsc);
        EDITSETTINGS(theme);
        EXPECT_EQ(MENUEDIT.Changed, before);
        EXPECT_EQ(MENUEDIT.Menu->Info.Marquee, "1;2;23;76;1;0;250;Hello");
    }
}

TEST_F(MenuEdit, TheSettingsFormStoresAnEditedDescription) {
    RECTHEME theme{};
    MENUEDIT.Menu->Info.Description = "Old";
    // D edits the description: Ctrl-Y clears the field.
    Type("D\x19New one\r" + KEsc);
    // The hex escape in the keys above ends at the N because N is no hex digit. A new text
    // starting with a digit or A to F would need a split literal.
    EDITSETTINGS(theme);
    EXPECT_EQ(MENUEDIT.Menu->Info.Description.str(), "New one");
    EXPECT_TRUE(MENUEDIT.Changed);
}

// The "@s" is dropped before the search, so "main@s" looks for names starting with "main":
// main.ans and main10.ans match, other.ans doesn't.
TEST_F(MenuEdit, CtrlEOpensThePickerOnTheDisplayFileWithoutItsLevelPlaceholder) {
    RECTHEME theme{};
    const fs::path text = Root / "themes" / "t" / "text";
    for (const char* f : {"main.ans", "main10.ans", "other.ans"}) WriteFile(text / f, "x");
    theme.TextPath = text.string() + "/";
    // The picker is gone from the console once the form returns, so the names are searched in the
    // screen captured while keys were still coming.
    auto shown = [this](const std::string& Name) {
        for (const std::string& row : Snapshot)
            if (row.find(Name) != std::string::npos) return true;
        return false;
    };
    MENUEDIT.Menu->Info.DispFile = "main@s";
    // Escape leaves the picker (the screen is taken as it is typed), then
    // the form.
    Type("\x05");
    TypeLater(KEsc + KEsc);
    EDITSETTINGS(theme);
    EXPECT_TRUE(shown("main.ans"));
    EXPECT_TRUE(shown("main10.ans"));
    EXPECT_FALSE(shown("other.ans"));
    // The placeholder is left out for the search only; the stored name keeps it.
    EXPECT_EQ(MENUEDIT.Menu->Info.DispFile.str(), "main@s");
    EXPECT_FALSE(MENUEDIT.Changed);
    // With only the placeholder there is nothing to look for.
    MENUEDIT.Menu->Info.DispFile = "@S";
    Type("\x05");
    // One Escape is enough here, as no picker opens and the key goes straight to the form.
    TypeLater(KEsc);
    EDITSETTINGS(theme);
    EXPECT_FALSE(shown("main.ans"));
}

TEST_F(MenuEdit, TheMenuEditorWithoutAThemeReturnsWhenThePickerIsLeft) {
    WriteFile(Root / "themes" / "default" / "theme.ini", "[Info]\nname=Default\n");
    Type(KEsc);
    CONFIGURATION_MENUEDITOR(nullptr);
    // The return must come from the Escape and not from a session that ended, and the empty
    // Pending shows that the key was really read.
    EXPECT_FALSE(Core->ShutDown);
    EXPECT_TRUE(Pending.empty());
}

TEST_F(MenuEdit, APlainTextCallerGetsNoEditorScreens) {
    WriteFile(Root / "themes" / "default" / "theme.ini", "[Info]\nname=Default\n");
    IO->Graphics = 0;
    // Output sent so far is taken out first, so that the search for escape codes below covers the
    // editors alone.
    Sent();
    Type("\r");
    CONFIGURATION_MENUEDITOR(nullptr);
    EXPECT_EQ(CONFIGURATION_THEMEEDITOR(false, ""), "");
    EXPECT_EQ(Sent().find('\x1b'), std::string::npos);
    // The Enter is still waiting: both editors return before they read a key.
    EXPECT_EQ(Pending, "\r");
}

}  // namespace
