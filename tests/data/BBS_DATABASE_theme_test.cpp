// theme.ini: defaults and ranges of every key, the round trip through
// SAVETHEME, and the theme list. The ini texts are written by hand here.

#include "data/BBS_DATABASE.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "foundation/m_StringList.h"
#include "tests/data/records_fixture.h"
#include "tests/foundation/TestPeers.h"

namespace {

namespace fs = std::filesystem;

// BBSCFG is a global, so the path set in SetUp is the one that GETTHEME, SAVETHEME and
// GETTHEMELIST work with in the test body. The trailing slash is needed because Folder puts the
// theme name straight after it.
class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override { BBSCFG.ThemePath = Root.Path.string() + "/themes/"; }
    // The configuration outlives the fixture, so the path is cleared to keep a later test from
    // looking into this test's directory.
    void TearDown() override { BBSCFG.ThemePath.clear(); }

    std::string Folder(const std::string& name) { return BBSCFG.ThemePath.str() + name + "/"; }
    void WriteTheme(const std::string& name, const std::string& ini) {
        // create_directories accepts a folder that is already there, which lets the table test
        // below write theme "r" again for every case.
        fs::create_directories(Folder(name));
        WriteBytes(Folder(name) + "theme.ini", ini);
    }
    // Uses EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a value.
    // After a failed load the test goes on, and the theme name in the message tells which load it
    // was.
    RECTHEME Load(const std::string& name) {
        RECTHEME t;
        EXPECT_TRUE(GETTHEME(name, t)) << name;
        return t;
    }

    TempDir Root{"theme"};
};

}  // namespace

// The ini has one key, so every other field must come from the defaults or from the folder name.
TEST_F(ThemeTest, InfoSectionAloneGivesEveryDefault) {
    WriteTheme("plain", "[Info]\nName = Plain theme\n");
    RECTHEME t = Load("plain");

    EXPECT_EQ(t.Desc.str(), "Plain theme");
    // FileName is the folder's name; the Name key goes to Desc.
    EXPECT_EQ(t.FileName.str(), "plain");
    EXPECT_FIELD(t.Order, 1);
    EXPECT_EQ(t.ListACS.str(), "");
    // The joined text is empty only when each part is, so one comparison covers three fields.
    EXPECT_EQ(t.Author.str() + t.Group.str() + t.Contact.str(), "");
    EXPECT_EQ(t.PromptFallback.str() + t.TextFallback.str() + t.MenuFallback.str() +
                  t.ScriptFallback.str(), "");
    EXPECT_FIELD(t.ColorMode, 0);
    EXPECT_FIELD(t.FontMode, 0);
    for (uint8_t flag : {t.DefPrompt, t.DefText, t.DefMenu, t.DefScript, t.AllowASCII,
                         t.AllowANSI, t.LightbarYN})
        EXPECT_EQ(flag, 1);
    EXPECT_EQ(t.TextPath.str(), BBSCFG.ThemePath.str() + "plain/text/");
    EXPECT_EQ(t.MenuPath.str(), BBSCFG.ThemePath.str() + "plain/menus/");
    EXPECT_EQ(t.ScriptPath.str(), BBSCFG.ThemePath.str() + "plain/scripts/");
    EXPECT_FIELD(t.ChatColor1, 11);
    EXPECT_FIELD(t.ChatColor2, 9);
    EXPECT_FIELD(t.FieldColor1, 31);
    EXPECT_FIELD(t.FieldColor2, 31);
    EXPECT_FIELD(t.FieldChar, 32);
    EXPECT_FIELD(t.EchoChar, 42);
    EXPECT_FIELD(t.RightChar, 0);
    EXPECT_FIELD(t.RightAttr, 9);
    EXPECT_FIELD(t.LeftChar, 0);
    EXPECT_FIELD(t.LeftAttr, 9);
    EXPECT_FIELD(t.TagChar, 42);
    EXPECT_FIELD(t.NewMsgChar, 42);
    EXPECT_FIELD(t.NewVoteChar, 42);
    for (const RECPERCENT* bar : {&t.VotingBar, &t.FileBar, &t.MsgBar}) {
        EXPECT_FIELD(bar->Size, 10);
        // The cast gives the expected value the field's own type. Where char is signed, 176 is
        // stored as -80 and would not equal a plain int 176.
        EXPECT_FIELD(bar->LowChar, static_cast<char>(176));
        EXPECT_FIELD(bar->LowAttr, 8);
        EXPECT_FIELD(bar->HighChar, static_cast<char>(178));
        EXPECT_FIELD(bar->HighAttr, 31);
        EXPECT_FIELD(bar->Format, 0);
        EXPECT_FIELD(bar->X, 0);
        EXPECT_FIELD(bar->Y, 0);
        EXPECT_FIELD(bar->Active, 0);
        EXPECT_FIELD(bar->LastPos, 0);
    }
    for (uint8_t c : t.Colors) EXPECT_EQ(c, 7);
    // Each box is compared as 16 raw bytes, which checks the order of its fields as well as their
    // values. The first byte is FrameType with its default of 6.
    for (const RECTHEMEBOX& b : t.Box) {
        const uint8_t want[16] = {6, 0, 127, 120, 127, 120, 1, 8, 31, 0, 30, 121, 121, 127, 30, 31};
        EXPECT_EQ(std::memcmp(&b, want, sizeof want), 0);
    }
    // Reserved bytes stay zero.
    const auto* raw = reinterpret_cast<const uint8_t*>(&t);
    for (std::size_t off : {33, 34, 35, 36, 641, 646, 652, 653}) EXPECT_EQ(raw[off], 0) << off;
    // ASSERT stops at the first nonzero byte; EXPECT could report up to 81 of them, one for each
    // offset from 558 to 638.
    for (std::size_t off = 558; off < 639; ++off) ASSERT_EQ(raw[off], 0) << off;
}

// Each case sets one key and reads one field back. A number out of range gives the default and is
// not pulled to the nearest limit: Order 65001 becomes 1, not 65000.
TEST_F(ThemeTest, OutOfRangeAndMissingNumbersTakeTheirDefaults) {
    using Get = std::function<int(const RECTHEME&)>;
    // Text that is not a number reads as 0, and the range check still applies. TextColor allows 0,
    // so "abc" gives 0 there, while PassChar "abc" ends at its default of 42. The Size case of 300
    // must give 10; cut to one byte it would have been 300 - 256 = 44.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        int expected;
        // Returns int so that fields of different widths fit one table. The getters for char
        // fields cast to uint8_t first: where char is signed, a stored 254 would otherwise come
        // back as -2.
        Get get;
    } cases[] = {
        {"Info", "Order", "0", 1, [](const RECTHEME& t) { return t.Order; }},
        {"Info", "Order", "65001", 1, [](const RECTHEME& t) { return t.Order; }},
        {"Info", "Order", "65000", 65000, [](const RECTHEME& t) { return t.Order; }},
        {"Info", "Order", "-5", 1, [](const RECTHEME& t) { return t.Order; }},
        {"Info", "Color", "2", 2, [](const RECTHEME& t) { return t.ColorMode; }},
        {"Info", "Color", "3", 0, [](const RECTHEME& t) { return t.ColorMode; }},
        {"Info", "Font", "8", 8, [](const RECTHEME& t) { return t.FontMode; }},
        {"Info", "Font", "9", 0, [](const RECTHEME& t) { return t.FontMode; }},
        {"Input", "TextColor", "0", 0, [](const RECTHEME& t) { return t.FieldColor1; }},
        {"Input", "TextColor", "256", 31, [](const RECTHEME& t) { return t.FieldColor1; }},
        {"Input", "TextColor", "abc", 0, [](const RECTHEME& t) { return t.FieldColor1; }},  // not a number: 0
        {"Input", "FillChar", "31", 32, [](const RECTHEME& t) { return uint8_t(t.FieldChar); }},
        {"Input", "FillChar", "254", 254, [](const RECTHEME& t) { return uint8_t(t.FieldChar); }},
        {"Input", "FillChar", "255", 32, [](const RECTHEME& t) { return uint8_t(t.FieldChar); }},
        {"Input", "PassChar", "abc", 42, [](const RECTHEME& t) { return uint8_t(t.EchoChar); }},
        {"Input", "RightChar", "255", 0, [](const RECTHEME& t) { return uint8_t(t.RightChar); }},
        {"Input", "RightAttr", "0", 9, [](const RECTHEME& t) { return t.RightAttr; }},
        {"Input", "LeftAttr", "255", 255, [](const RECTHEME& t) { return t.LeftAttr; }},
        {"Flags", "FileTagChar", "10", 42, [](const RECTHEME& t) { return uint8_t(t.TagChar); }},
        {"Flags", "NewVoteChar", "254", 254, [](const RECTHEME& t) { return uint8_t(t.NewVoteChar); }},
        {"Colors", "0", "0", 7, [](const RECTHEME& t) { return t.Colors[0]; }},
        {"Colors", "9", "255", 255, [](const RECTHEME& t) { return t.Colors[9]; }},
        {"Box1", "Frame", "0", 6, [](const RECTHEME& t) { return t.Box[0].FrameType; }},
        {"Box2", "Frame", "9", 6, [](const RECTHEME& t) { return t.Box[1].FrameType; }},
        {"Box4", "Frame", "8", 8, [](const RECTHEME& t) { return t.Box[3].FrameType; }},
        {"Box3", "Attr1", "0", 127, [](const RECTHEME& t) { return t.Box[2].BoxAttr; }},
        {"Box3", "ShadowAttr", "0", 8, [](const RECTHEME& t) { return t.Box[2].ShadowAttr; }},
        {"Box1", "HeaderType", "3", 0, [](const RECTHEME& t) { return t.Box[0].HeadType; }},
        {"Box1", "BarHighKey", "1", 1, [](const RECTHEME& t) { return t.Box[0].BarHighKey; }},
        {"Bar_Msg", "LowChar", "0", 176, [](const RECTHEME& t) { return uint8_t(t.MsgBar.LowChar); }},
        {"Bar_File", "HighChar", "255", 255, [](const RECTHEME& t) { return uint8_t(t.FileBar.HighChar); }},
        // A byte without a stated range still does not wrap.
        {"Bar_Voting", "Size", "300", 10, [](const RECTHEME& t) { return t.VotingBar.Size; }},
        {"Bar_Voting", "Y", "24", 24, [](const RECTHEME& t) { return t.VotingBar.Y; }},
        {"Bar_Voting", "Active", "1", 1, [](const RECTHEME& t) { return t.VotingBar.Active; }},
        {"Flags", "ANSI", "no", 0, [](const RECTHEME& t) { return t.AllowANSI; }},
        {"Fallback", "Def_Menu", "FALSE", 0, [](const RECTHEME& t) { return t.DefMenu; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "." + c.key + " = " + c.value);
        const std::string line = std::string(c.key) + " = " + c.value + "\n";
        // An Info key joins the section that already holds Name, so the text has no second [Info]
        // header. Other keys get their own section after it: Colors.0 = 0 becomes "[Info]", "Name
        // = r", "[Colors]", "0 = 0".
        WriteTheme("r", std::string(c.section) == "Info"
                            ? "[Info]\nName = r\n" + line
                            : "[Info]\nName = r\n[" + std::string(c.section) + "]\n" + line);
        EXPECT_EQ(c.get(Load("r")), c.expected);
    }
}

// Section and key names are written in a different case from the other tests, and each value tries
// one rule of the parser: cutting, trimming, or an equals sign inside the value.
TEST_F(ThemeTest, TextKeysAreCutToTheirFieldsAndNamesIgnoreCase) {
    // 80 characters are more than either field below can hold, so both the 40-character and the
    // 20-character cut show up.
    const std::string long80(80, 'n');
    WriteTheme("t", "; a comment\n[INFO]\nNAME = " + long80 + "\nAUTHOR=  Art Ist  \ncontact = a=b\n"
               "access = s20 & fA\n[fallback]\nprompt = " + long80 + "\n");
    RECTHEME t = Load("t");
    EXPECT_EQ(t.Desc.str(), long80.substr(0, 40));
    // Spaces around the value are dropped, the one inside it stays.
    EXPECT_EQ(t.Author.str(), "Art Ist");
    // The line is split at its first equals sign; later ones belong to the value.
    EXPECT_EQ(t.Contact.str(), "a=b");
    EXPECT_EQ(t.ListACS.str(), "s20 & fA");
    EXPECT_EQ(t.PromptFallback.str(), long80.substr(0, 20));
}

TEST_F(ThemeTest, NoNameOrNoSettingsFileFails) {
    RECTHEME t;
    // Fills the record with a known nonzero pattern, so the failing calls do not happen to start
    // from a cleared one.
    std::memset(&t, 0xAA, sizeof t);
    EXPECT_FALSE(GETTHEME("", t));
    // This folder exists but has no theme.ini, while "absent" below has no folder at all. Both
    // must fail.
    fs::create_directories(Folder("empty"));
    EXPECT_FALSE(GETTHEME("empty", t));
    EXPECT_FALSE(GETTHEME("absent", t));
}

// A key that SAVETHEME left out would come back as its default, so the loss shows only if the
// value differs from that default. Saving to a second folder makes sure that the values read back
// were written by SAVETHEME.
TEST_F(ThemeTest, SavedThemeReadsTheSame) {
    // Every key away from its default.
    std::string ini =
        "[Info]\nName = Full\nAuthor = An Author\nGroup = Group\nContact = who@where\n"
        "Order = 64999\nAccess = s255\nFont = 7\nColor = 2\n"
        "[Fallback]\nDef_Prompt = false\nDef_Text = 0\nDef_Menu = false\nDef_Script = false\n"
        "Prompt = p\nText = t\nMenu = m\nScript = s\n"
        "[Flags]\nASCII = false\nANSI = false\nLightBarYN = false\nFileTagChar = 251\n"
        "NewMsgChar = 33\nNewVoteChar = 34\n"
        "[Input]\nTextColor = 0\nFillColor = 255\nFillChar = 176\nPassChar = 254\n"
        "LeftChar = 221\nLeftAttr = 1\nRightChar = 222\nRightAttr = 255\n[Colors]\n";
    // The colors become 10 to 19, all different, so a value stored under the wrong index is
    // noticed.
    for (int i = 0; i < 10; ++i) ini += std::to_string(i) + " = " + std::to_string(10 + i) + "\n";
    // Boxes count from 1 in the ini and from 0 in the record: [Box4] fills Box[3], whose
    // BarHighKey is 200 + 4 = 204. Frame and BarHighKey differ from box to box, so swapped
    // sections are noticed.
    for (int b = 1; b <= 4; ++b) {
        ini += "[Box" + std::to_string(b) + "]\nFrame = " + std::to_string(b) +
               "\nAttr1 = 1\nAttr2 = 2\nAttr3 = 3\nAttr4 = 4\nShadow = false\nShadowAttr = 5\n"
               "HeaderAttr = 6\nHeaderType = 2\nOKAttr = 7\nTextAttr = 8\nBarLow = 9\n"
               "BarLowKey = 10\nBarHigh = 11\nBarHighKey = " + std::to_string(200 + b) + "\n";
    }
    for (const char* bar : {"Bar_Voting", "Bar_File", "Bar_Msg"})
        ini += std::string("[") + bar + "]\nActive = true\nFormat = 3\nSize = 40\nX = 20\nY = 12\n"
               "LowChar = 1\nLowAttr = 0\nHighChar = 219\nHighAttr = 255\n";
    WriteTheme("full", ini);
    RECTHEME full = Load("full");
    // These three checks prove that the ini was really read. Without them the comparison further
    // down would also pass if both records held nothing but defaults.
    EXPECT_FIELD(full.Order, 64999);
    EXPECT_FIELD(full.Box[3].BarHighKey, 204);
    EXPECT_FIELD(full.MsgBar.HighChar, static_cast<char>(219));

    // SAVETHEME does not create the theme folder, so it has to exist before the call.
    fs::create_directories(Folder("copy"));
    ASSERT_TRUE(SAVETHEME("copy", full));
    RECTHEME copy = Load("copy");
    // Only the fields made from the folder name differ.
    EXPECT_EQ(copy.FileName.str(), "copy");
    EXPECT_EQ(copy.TextPath.str(), Folder("copy") + "text/");
    // The name and the three paths follow from the folder and rightly differ. They are copied over
    // as whole fields, unused tail included, because the memcmp below looks at every byte of the
    // record.
    std::memcpy(&copy.FileName, &full.FileName, sizeof full.FileName);
    std::memcpy(&copy.TextPath, &full.TextPath, sizeof full.TextPath);
    std::memcpy(&copy.MenuPath, &full.MenuPath, sizeof full.MenuPath);
    std::memcpy(&copy.ScriptPath, &full.ScriptPath, sizeof full.ScriptPath);
    EXPECT_EQ(std::memcmp(&copy, &full, sizeof full), 0);

    // The written file: sections in order, the Info text keys in lower case,
    // Booleans as true/false.
    const std::string text = ReadBytes(Folder("copy") + "theme.ini");
    // Holds the place of the last match. Each search starts from there, so a line that is present
    // but too early in the file is not found, and that is how the order is checked.
    std::size_t at = 0;
    for (const char* sec : {"[Info]", "\tname = Full", "\tauthor = An Author", "\tgroup = Group",
                            "\tcontact = who@where", "\tOrder = 64999", "\tAccess = s255",
                            "[Fallback]", "\tDef_Prompt = false", "[Flags]", "[Input]", "[Colors]",
                            "\t9 = 19", "[Box1]", "\tShadow = false", "[Box2]", "[Box3]", "[Box4]",
                            "[Bar_Voting]", "\tActive = true", "[Bar_File]", "[Bar_Msg]"}) {
        // The newline in front ties the match to the start of a line. The rest of the line is not
        // compared, and lines not listed here may stand in between.
        std::size_t next = text.find(std::string("\n") + sec, at);
        // The first line of the file has no newline before it, so the search above cannot see it
        // there. A file that starts with the wanted text counts as a match at 0.
        if (at == 0 && text.rfind(sec, 0) == 0) next = 0;
        ASSERT_NE(next, std::string::npos) << sec << " in\n" << text;
        // Steps past the newline that was just matched; the next search then begins on the matched
        // line itself.
        at = next + 1;
    }
}

// The theme is saved over its own folder, so the name and paths stay the same too and the whole
// record can be compared without copying fields across.
TEST_F(ThemeTest, DefaultThemeSurvivesTheRoundTrip) {
    WriteTheme("d", "[Info]\nName = d\n");
    RECTHEME d = Load("d");
    ASSERT_TRUE(SAVETHEME("d", d));
    RECTHEME again = Load("d");
    EXPECT_EQ(std::memcmp(&again, &d, sizeof d), 0);
}

// SAVETHEME has to update the existing text in place. Writing the file anew from the record would
// drop the comment, the unknown key and the unknown section.
TEST_F(ThemeTest, SavingKeepsTheFilesOtherLines) {
    WriteTheme("k", "; made by hand\n[Info]\nName = Old\nCustom = kept\n\n[Extra]\nThing = 1\n");
    RECTHEME t = Load("k");
    t.Desc = "New";
    ASSERT_TRUE(SAVETHEME("k", t));
    const std::string text = ReadBytes(Folder("k") + "theme.ini");
    // rfind with position 0 can match only at the very start, so this tests a prefix: the comment
    // line and the header after it are still the first two lines.
    EXPECT_EQ(text.rfind("; made by hand\n[Info]\n", 0), 0u) << text;
    EXPECT_NE(text.find("Custom = kept"), std::string::npos);
    EXPECT_NE(text.find("[Extra]\nThing = 1"), std::string::npos);
    EXPECT_EQ(Load("k").Desc.str(), "New");
}

TEST_F(ThemeTest, SavingFailsWithoutTouchingAHeldFile) {
    WriteTheme("h", "[Info]\nName = Held\n");
    RECTHEME t = Load("h");
    const std::string name = Folder("h") + "theme.ini";
    // A flock lock belongs to the open file, not to the process. This separate descriptor
    // therefore conflicts with the one SAVETHEME opens, although both are in the same process.
    int fd = ::open(name.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // Makes the record differ from the file, so that a write despite the lock would show in the
    // text compared below.
    t.Desc = "Changed";
    // The call must give up and return false. This thread holds the lock itself, so waiting for it
    // without limit would hang the test.
    EXPECT_FALSE(SAVETHEME("h", t));
    ::close(fd);
    EXPECT_EQ(ReadBytes(name), "[Info]\nName = Held\n");

    // A theme folder that does not exist cannot be saved into.
    EXPECT_FALSE(SAVETHEME("no folder", t));
    EXPECT_FALSE(SAVETHEME("", t));
}

TEST_F(ThemeTest, ThemeListOrderedByOrderThenFolder) {
    // The orders work against the names: zeta comes last by name but has the lowest order. beta
    // and alpha share order 2 and are created in the wrong sequence, so only sorting by folder
    // name puts alpha first.
    WriteTheme("zeta", "[Info]\nName = Zeta\nOrder = 1\nAuthor = Z\nAccess = s10\n");
    WriteTheme("beta", "[Info]\nName = Beta\nOrder = 2\n");
    WriteTheme("alpha", "[Info]\nName = Alpha\nOrder = 2\n");
    WriteTheme("noascii", "[Info]\nName = No ASCII\nOrder = 3\n[Flags]\nASCII = false\n");
    WriteTheme("noansi", "[Info]\nName = No ANSI\nOrder = 4\n[Flags]\nANSI = false\n");
    // Three things that must not be listed: a folder whose name starts with a dot, a folder
    // without theme.ini, and an ini file lying directly in the theme path.
    WriteTheme(".hidden", "[Info]\nName = Hidden\n");
    fs::create_directories(Folder("nosettings"));
    WriteBytes(BBSCFG.ThemePath.str() + "loose.ini", "[Info]\nName = x\n");

    // Built by count, because a literal holding just a zero byte would be taken as an empty C
    // string and add nothing when joined.
    const std::string nul(1, '\0');
    // An entry is the order in five digits, folder, name, author and access, with a zero byte
    // between them. The padding makes text order agree with number order: "00002" sorts before
    // "00010", while "2" would sort after "10".
    const std::string zeta = "00001" + nul + "zeta" + nul + "Zeta" + nul + "Z" + nul + "s10";
    // Author and access are empty here but keep their separators, which is why the entry ends in
    // two zero bytes.
    const std::string alpha = "00002" + nul + "alpha" + nul + "Alpha" + nul + nul;
    const std::string beta = "00002" + nul + "beta" + nul + "Beta" + nul + nul;
    const std::string noascii = "00003" + nul + "noascii" + nul + "No ASCII" + nul + nul;
    const std::string noansi = "00004" + nul + "noansi" + nul + "No ANSI" + nul + nul;

    auto lines = [](const TKDLStringList& l) {
        std::vector<std::string> v;
        for (int32_t i = 0; i < l.Count; ++i) v.push_back(l.STRINGS(i));
        return v;
    };
    // Starts out null, so the first call has to create the list; the later calls reuse it.
    std::unique_ptr<TKDLStringList> list;
    GETTHEMELIST(list, false, 0);
    ASSERT_TRUE(list);
    EXPECT_EQ(lines(*list), (std::vector<std::string>{zeta, alpha, beta, noascii, noansi}));

    // An entry left from before must be gone after the next call, which shows that the list is
    // emptied before it is filled.
    list->ADD("stale");
    // With the filter on, 0 leaves out the theme that has ASCII switched off, and 1 below leaves
    // out the one without ANSI.
    GETTHEMELIST(list, true, 0);
    EXPECT_EQ(lines(*list), (std::vector<std::string>{zeta, alpha, beta, noansi}));
    GETTHEMELIST(list, true, 1);
    EXPECT_EQ(lines(*list), (std::vector<std::string>{zeta, alpha, beta, noascii}));
    GETTHEMELIST(list, true, 2);  // other emulations are not filtered
    EXPECT_EQ(list->Count, 5);

    // A theme path that does not exist gives an empty list, and the five entries of the call
    // before are gone.
    BBSCFG.ThemePath = Root.File("no themes here") + "/";
    GETTHEMELIST(list, false, 0);
    EXPECT_EQ(list->Count, 0);
}

// Loads the theme kept in the source tree. Being a plain TEST it has no SetUp or TearDown, so it
// sets and clears the global path itself.
TEST(InstalledTheme, DefaultThemeLoadsAndSavesUnchanged) {
    BBSCFG.ThemePath = KELVOX_SOURCE_DIR "/install/themes/";
    RECTHEME t;
    ASSERT_TRUE(GETTHEME("default", t));
    EXPECT_EQ(t.Desc.str(), "Kelvox Default");
    EXPECT_FIELD(t.Order, 1);
    EXPECT_FIELD(t.AllowANSI, 1);

    // Saving it elsewhere gives back the same settings.
    TempDir dir("installed");
    // The path must be switched before SAVETHEME runs, or the save would go into the source tree.
    BBSCFG.ThemePath = dir.Path.string() + "/";
    fs::create_directories(dir.Path / "default");
    ASSERT_TRUE(SAVETHEME("default", t));
    RECTHEME back;
    ASSERT_TRUE(GETTHEME("default", back));
    // FileName needs no copying here, since both folders are called "default"; just the three
    // paths differ.
    std::memcpy(&back.TextPath, &t.TextPath, sizeof t.TextPath);
    std::memcpy(&back.MenuPath, &t.MenuPath, sizeof t.MenuPath);
    std::memcpy(&back.ScriptPath, &t.ScriptPath, sizeof t.ScriptPath);
    EXPECT_EQ(std::memcmp(&back, &t, sizeof t), 0);
    BBSCFG.ThemePath.clear();
}
