/*
 * Checks reading, searching and writing of ini files with TIniFile. The constructor loads the
 * file, reads and writes then work on its lines in memory, and SAVEFILE puts changes on disk.
 * Modified tells whether there is something to save. Line numbers count from 0, with -1 for no
 * such line. Saved files are compared byte for byte, so the layout is part of what is checked.
 */
#include "foundation/Lib_IniFile.h"

#include "TestPeers.h"

#include <gtest/gtest.h>

namespace {

const char* const kTheme =
    "; theme settings\n"
    "  [General]  trailing words\n"
    "\tName = Blue Wave \n"
    "Author=  someone=else  \n"
    "Empty =\n"
    "Lines = abc\n"
    "BarLow = 3\n"
    "Bar = 9\n"
    "\n"
    "; [Hidden]\n"
    "[Colors]\n"
    "Count = 12\n"
    "Bright = TRUE\n"
    "Dim = 1\n"
    "Flash = yes\n"
    "Soft = true\n"
    "Wide = 99999999999\n"
    "\n"
    "\t[Hidden]\n"
    "Secret = found\n";

}  // namespace

TEST(IniFile, ReadingValues) {
    TempDir dir("ini");
    WriteBytes(dir.File("theme.ini"), kTheme);
    TIniFile ini(dir.File("theme.ini"));
    EXPECT_EQ(ini.Opened, 1);
    EXPECT_EQ(ini.Modified, 0);

    struct Case { const char* cat; const char* key; const char* expect; };
    const Case strings[] = {
        {"General", "Name", "Blue Wave"},
        {"general", "NAME", "Blue Wave"},         // names ignore case
        {"General", "Author", "someone=else"},    // after the first "="
        {"General", "Empty", ""},                 // empty, not the default
        {"General", "Missing", "dflt"},
        {"Nowhere", "Name", "dflt"},
        {"Colors", "Name", "dflt"},               // the search stops at the next header
        {"Hidden", "Secret", "found"},            // indented header; the commented one is skipped
        {"General", "Bar", "9"},                  // whole key: not the BarLow line
        {"General", "BarLow", "3"},
        {"General", "Ba", "dflt"},
    };
    for (const auto& c : strings)
        EXPECT_EQ(ini.READSTRING(c.cat, c.key, "dflt"), c.expect) << c.cat << "/" << c.key;

    // A key whose text is no number gives 0, not the default; the default 5 is for a missing key.
    EXPECT_EQ(ini.READINTEGER("Colors", "Count", 5), 12);
    EXPECT_EQ(ini.READINTEGER("General", "Lines", 5), 0);   // not a number
    EXPECT_EQ(ini.READINTEGER("Colors", "Nope", 5), 5);
    // Both limits belong to the range. A value outside is replaced by the default, not moved to
    // the nearest limit: 12 in 1..11 gives 7, not 11.
    EXPECT_EQ(ini.READINTRANGE("Colors", "Count", 7, 1, 12), 12);
    EXPECT_EQ(ini.READINTRANGE("Colors", "Count", 7, 1, 11), 7);
    EXPECT_EQ(ini.READINTRANGE("Colors", "Count", 7, 13, 20), 7);
    EXPECT_EQ(ini.READINTRANGE("Colors", "Wide", 7, 0, 100), 7);  // beyond 32 bits

    struct BoolCase { const char* key; bool dflt; bool expect; };
    // "yes" counts as false even with a default of true; the default applies when the key is
    // missing.
    const BoolCase bools[] = {
        {"Bright", false, true}, {"Dim", false, true}, {"Soft", false, true},
        {"Flash", true, false}, {"Missing", true, true}, {"Missing", false, false},
    };
    for (const auto& c : bools)
        EXPECT_EQ(ini.READBOOLEAN("Colors", c.key, c.dflt), c.expect) << c.key;
}

TEST(IniFile, FindCategoryAndKey) {
    TempDir dir("ini");
    WriteBytes(dir.File("t.ini"), kTheme);
    TIniFile ini(dir.File("t.ini"));
    EXPECT_EQ(ini.FINDCATEGORY("General"), 1);
    EXPECT_EQ(ini.FINDCATEGORY("Gen"), -1);
    EXPECT_EQ(ini.FINDCATEGORY("Hidden"), 18);
    // next receives the line of the header that ended the search, or -1 when the key was found or
    // the file ended.
    int32_t next = 0;
    EXPECT_EQ(ini.FINDKEY(2, "Bar", next), 7);
    EXPECT_EQ(next, -1);
    EXPECT_EQ(ini.FINDKEY(2, "Count", next), -1);
    EXPECT_EQ(next, 10);
    EXPECT_EQ(ini.FINDKEY(19, "Count", next), -1);
    EXPECT_EQ(next, -1);  // the end of the file
}

TEST(IniFile, MissingFileGivesDefaults) {
    TempDir dir("ini");
    TIniFile ini(dir.File("none.ini"));
    EXPECT_EQ(ini.Opened, 0);
    EXPECT_EQ(ini.READSTRING("A", "B", "d"), "d");
    // With nothing modified the save succeeds without making a file; after a write the same call
    // creates it.
    EXPECT_EQ(ini.SAVEFILE(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.ini")));

    ini.WRITEVALUE("A", "B", "c");
    EXPECT_EQ(ini.SAVEFILE(), 0);
    EXPECT_EQ(ReadBytes(dir.File("none.ini")), "[A]\n\tB = c\n");
}

TEST(IniFile, WritingKeepsTheLayout) {
    TempDir dir("ini");
    WriteBytes(dir.File("t.ini"),
               "; top\n"
               "[One]\n"
               "BarLow = 1\n"
               "\n"
               "\n"
               "[Two]\n"
               "x = 1\n");
    TIniFile ini(dir.File("t.ini"));
    // The new key goes after the last non-blank line of its category, ahead of the blank lines.
    // The literal must be taken as text, although C++ prefers bool to std::string for a char
    // pointer.
    ini.WRITEVALUE("One", "Bar", "new");       // a new key, not the BarLow line
    ini.WRITEVALUE("two", "X", 42);            // replaces, names ignore case
    ini.WRITEVALUE("Two", "Flag", true);       // appended: Two is the last category
    ini.WRITEVALUE("Three", "Off", false);     // a new category at the end
    EXPECT_EQ(ini.Modified, 1);
    ASSERT_EQ(ini.SAVEFILE(), 0);
    EXPECT_EQ(ini.Modified, 0);
    EXPECT_EQ(ReadBytes(dir.File("t.ini")),
              "; top\n"
              "[One]\n"
              "BarLow = 1\n"
              "\tBar = new\n"
              "\n"
              "\n"
              "[Two]\n"
              "\tX = 42\n"
              "\tFlag = true\n"
              "[Three]\n"
              "\tOff = false\n");

    // Read back by a fresh object.
    TIniFile back(dir.File("t.ini"));
    EXPECT_EQ(back.READSTRING("One", "BarLow", ""), "1");
    EXPECT_EQ(back.READSTRING("One", "Bar", ""), "new");
    EXPECT_EQ(back.READINTEGER("Two", "x", 0), 42);
    EXPECT_TRUE(back.READBOOLEAN("Two", "Flag", false));
    EXPECT_FALSE(back.READBOOLEAN("Three", "Off", true));

    // Writing Bar again updates its own line and leaves BarLow alone.
    back.WRITEVALUE("One", "bar", "again");
    EXPECT_EQ(back.READSTRING("One", "BarLow", ""), "1");
    EXPECT_EQ(back.READSTRING("One", "Bar", ""), "again");
}

TEST(IniFile, RoundTripOfAwkwardValues) {
    TempDir dir("ini");
    const std::string longValue(255, 'v');
    {
        WriteBytes(dir.File("r.ini"), "[A]\n\n[B]\n");
        TIniFile w(dir.File("r.ini"));
        w.WRITEVALUE("A", "Long", longValue);          // inserted before [B]
        w.WRITEVALUE("A", "Eq", "a = b = c");
        w.WRITEVALUE("A", "Split", "one\ntwo\r\n[B]"); // line ends would split the line
        ASSERT_EQ(w.SAVEFILE(), 0);
    }
    TIniFile r(dir.File("r.ini"));
    EXPECT_EQ(r.READSTRING("A", "Long", ""), longValue);
    EXPECT_EQ(r.READSTRING("A", "Eq", ""), "a = b = c");
    EXPECT_EQ(r.READSTRING("A", "Split", ""), "onetwo[B]");
    EXPECT_EQ(r.FINDCATEGORY("B"), 5);
    EXPECT_EQ(r.Lines.Count, 6);
}

TEST(IniFile, FailedSaveStaysModified) {
    TempDir dir("ini");
    // The parent folder does not exist, so the save fails; Modified stays set because the change
    // is still unsaved.
    TIniFile ini(dir.File("no/such/folder/x.ini"));
    ini.WRITEVALUE("A", "B", 1);
    EXPECT_NE(ini.SAVEFILE(), 0);
    EXPECT_EQ(ini.Modified, 1);
}
