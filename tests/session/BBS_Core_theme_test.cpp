// Theme prompts, screen templates and the size variants of files.
#include "session/BBS_Core.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "session/BBS_IO.h"
#include "session/BBS_User.h"
#include "tests/session/session_fixture.h"

namespace {

using namespace session_test;

using Prompts = SessionRoot;

TEST_F(Prompts, LinesFillOnlyEmptyPromptsAndTheFirstLineWins) {
    // The first three columns hold the number, with a leading blank allowed, the fourth is skipped
    // whatever it is, and the rest is the text. Trailing blanks belong to the text, as in prompt
    // 0, but the carriage return does not.
    WriteFile(Root / "own.txt",
              "; a comment\n"
              "000 Your name: \r\n"
              "001 first\n"
              "001 second\n"
              " 12 twelve\n"
              "555 out of range\n"
              "abc not a number\n"
              "\n"
              "004\n"
              "003-any separator\n");
    WriteFile(Root / "fallback.txt", "001 from the fallback\n002 two\n");
    RecPromptData p;
    RECPROMPTSOURCE src{};
    // The second argument is stored in src as the origin of each prompt filled by this call. The
    // result is true only when no prompt is left without an origin, so these partial files, like
    // the absent one, give false.
    EXPECT_FALSE(Core->LOADTHEMEPROMPTS((Root / "own.txt").string(), 4, p, src));
    EXPECT_FALSE(Core->LOADTHEMEPROMPTS((Root / "fallback.txt").string(), 3, p, src));
    EXPECT_FALSE(Core->LOADTHEMEPROMPTS((Root / "missing.txt").string(), 2, p, src));

    // Each entry is the text and its source number. Prompt 4 is listed although its text is empty:
    // the bare line "004" fills the slot, so a later file could not replace it. Source 0, not an
    // empty text, marks a free slot.
    const std::map<int, std::pair<std::string, int>> want = {
        {0, {"Your name: ", 4}}, {1, {"first", 4}}, {2, {"two", 3}},
        {3, {"any separator", 4}}, {4, {"", 4}}, {12, {"twelve", 4}}};
    for (int i = 0; i < PromptCount; ++i) {
        auto w = want.find(i);
        if (w == want.end()) {
            EXPECT_EQ(src[i], 0) << i;
            EXPECT_EQ(p[i], "") << i;
        } else {
            EXPECT_EQ(p[i], w->second.first) << i;
            EXPECT_EQ(src[i], w->second.second) << i;
        }
    }

    std::string all;
    for (int i = 0; i < PromptCount; ++i) {
        char line[32];
        // The number needs exactly three digits, because the text is expected to start at the
        // fifth column.
        std::snprintf(line, sizeof line, "%03d text %d\n", i, i);
        all += line;
    }
    WriteFile(Root / "all.txt", all);
    // True refers to the whole table and not to this file alone: the slots filled by the earlier
    // calls count as well, and prompt 1 keeps its first text.
    EXPECT_TRUE(Core->LOADTHEMEPROMPTS((Root / "all.txt").string(), 1, p, src));
    EXPECT_EQ(p[1], "first");
    EXPECT_EQ(p[554], "text 554");
    // Texts and sources must be cleared together. With a source left behind, the next load would
    // take the slot for filled and skip it.
    Core->DISPOSETHEMEDATA(p, src);
    EXPECT_EQ(p[1], "");
    EXPECT_EQ(src[1], 0);
}

TEST_F(Prompts, KeysAndText) {
    // The first word holds the keys, given out in capitals, and the text starts after the first
    // blank. Without a blank the whole prompt serves as both, and only the keys change case.
    Core->Prompts[10] = "ynq Do it now?";
    Core->Prompts[11] = "NoSpaceAtAll";
    EXPECT_EQ(Core->PROMPTKEYS(10), "YNQ");
    EXPECT_EQ(Core->PROMPTTEXT(10), "Do it now?");
    EXPECT_EQ(Core->PROMPTKEYS(11), "NOSPACEATALL");
    EXPECT_EQ(Core->PROMPTTEXT(11), "NoSpaceAtAll");
}

// The first character of a prompt may name a script or a display file; the
// text given out is then empty.
TEST_F(Prompts, ScriptAndFilePromptsRunAndGiveNothing) {
    struct TScripts : TSessionLinks {
        std::vector<std::string> Ran;
        uint8_t ExecuteKPL(void* Owner, const std::string& S, bool Sw) override {
            // Owner and switch are noted only when set, so the plain "kpl myscript one two"
            // expected below also shows that the owner is null and the switch false.
            Ran.push_back("kpl " + S + (Owner ? " owner" : "") + (Sw ? " switch" : ""));
            return 1;
        }
        void ExecutePython(bool Three, const std::string& S) override {
            Ran.push_back(std::string(Three ? "py3 " : "py2 ") + S);
        }
    } scripts;
    // The links object is declared before this wiring and so is destroyed after it; the session
    // never holds a link to a dead object within this test.
    WiredLinks wired(SESSIONLINKS, static_cast<TSessionLinks&>(scripts));
    const std::vector<std::string>& ran = scripts.Ran;
    Core->Prompts[5] = "!myscript one two";
    Core->Prompts[6] = "#old.kpy";
    Core->Prompts[7] = "~new";
    Core->Prompts[8] = "@welcome";
    Core->Prompts[9] = "plain |CR text";
    // The path ends in a slash because file names are appended to it directly.
    Core->Theme.TextPath = (Root / "themes" / "default" / "text").string() + "/";
    WriteFile(Root / "themes" / "default" / "text" / "welcome.asc", "Hello\x1aSAUCE");

    // The sign in front picks the runner and is cut off: "!" runs KPL, "#" Python 2 and "~" Python
    // 3. Arguments after the script name are passed on in the same string.
    for (int n : {5, 6, 7}) EXPECT_EQ(Core->GETPROMPT(n), "") << n;
    EXPECT_EQ(ran, (std::vector<std::string>{"kpl myscript one two", "py2 old.kpy", "py3 new"}));
    // Set by hand beforehand, so the 0 read afterwards must come from the display call finding
    // welcome.asc.
    Core->IO->NoFile = 1;
    EXPECT_EQ(Core->GETPROMPT(8), "");
    EXPECT_EQ(Core->IO->NoFile, 0);  // the display file was shown
    // Display codes inside an ordinary prompt are handed out as they stand; GETPROMPT does not
    // expand them.
    EXPECT_EQ(Core->GETPROMPT(9), "plain |CR text");
    EXPECT_EQ(Core->GETPROMPT(555), "");
}

// --- File variants ---------------------------------------------------------------

TEST_F(SessionRoot, DisplaySplitTakesTheLastThreeDottedParts) {
    struct Case {
        const char* in;
        const char* name;
        const char* p1;
        const char* p2;
        const char* p3;
    } cases[] = {
        {"welcome", "welcome", "", "", ""},
        {"welcome.ans", "welcome", "", "", "ans"},
        {"welcome.c80x25.ans", "welcome", "", "c80x25", "ans"},
        {"welcome.a.c80x25.ans", "welcome", "a", "c80x25", "ans"},
        {"x.y.welcome.a.c80x25.ans", "x.y.welcome", "a", "c80x25", "ans"},
    };
    for (const Case& c : cases) {
        // The three parts start with old text to show that DISPLAYSPLIT empties those the name
        // lacks. The first argument is both input and result. Parts are taken from the right, so
        // in "welcome.c80x25.ans" the size lands in p2 and p1 stays empty.
        std::string n = c.in, p1 = "old", p2 = "old", p3 = "old";
        Core->DISPLAYSPLIT(n, p1, p2, p3);
        EXPECT_EQ(n, c.name) << c.in;
        EXPECT_EQ(p1, c.p1) << c.in;
        EXPECT_EQ(p2, c.p2) << c.in;
        EXPECT_EQ(p3, c.p3) << c.in;
    }
}

class Variants : public SessionRoot {
protected:
    // Text folders inside a root whose path has dots in it.
    fs::path Folder() const { return Root / "bbs.v1.12" / "text.d"; }
    std::string Find(const std::string& base, int cols, int rows) {
        // The screen size must be set before the search, since FINDTEMPLATE reads it from IO
        // rather than taking it as a parameter.
        Core->IO->ScreenCols = static_cast<uint16_t>(cols);
        Core->IO->ScreenRows = static_cast<uint16_t>(rows);
        // The folder names contain dots, so this also checks that only a dot in the file name
        // itself makes FINDTEMPLATE take the name as it is.
        return Core->FINDTEMPLATE((Folder() / base).string(), "ini");
    }
};

TEST_F(Variants, TheLargestVariantThatFitsTheScreen) {
    // Empty files are enough, because the choice rests on names alone. The file other.ini must not
    // be found for "menu".
    for (const char* f : {"menu.ini", "menu.c80x25.ini", "menu.c132x50.ini", "menu.c200x60.ini",
                          "other.ini"})
        WriteFile(Folder() / f, "");
    // At 132x49 this name would fit and beat c80x25, so the expected result there depends on
    // folders being passed over.
    fs::create_directories(Folder() / "menu.c81x25.ini");  // a folder never counts
    struct Case {
        int cols, rows;
        const char* want;
    } cases[] = {{80, 25, "menu.c80x25.ini"},
                 {132, 50, "menu.c132x50.ini"},
                 {132, 49, "menu.c80x25.ini"},
                 {79, 25, "menu.ini"},
                 {160, 60, "menu.c132x50.ini"}};
    for (const Case& c : cases)
        EXPECT_EQ(Find("menu", c.cols, c.rows), (Folder() / c.want).string())
            << c.cols << "x" << c.rows;
    EXPECT_EQ(Find("nothing", 80, 25), "");
    // A name with a dot is taken as it is, found or not.
    EXPECT_EQ(Find("menu.xyz", 80, 25), (Folder() / "menu.xyz").string());
    EXPECT_EQ(Core->FINDTEMPLATE("", "ini"), "");
}

TEST_F(Variants, AlternativesOfOneSizeAreChosenAtRandom) {
    for (const char* f : {"logo.ini", "logo.1.ini", "logo.2.ini"}) WriteFile(Folder() / f, "");
    std::map<std::string, int> seen;
    // With three equal chances in 600 draws each name is expected 200 times, with a standard
    // deviation of about 11.5. The limits of 120 and 280 lie some seven deviations away, so a
    // chance failure is very unlikely.
    for (int i = 0; i < 600; ++i) seen[Find("logo", 80, 25)]++;
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [name, count] : seen) {
        EXPECT_GT(count, 120) << name;  // each about a third
        EXPECT_LT(count, 280) << name;
    }
}

// --- Templates -----------------------------------------------------------------

TEST_F(SessionRoot, TemplateValuesAndDefaults) {
    const fs::path own = Root / "themes" / "blue" / "text";
    const fs::path def = Root / "themes" / "default" / "text";
    Core->Theme.TextPath = own.string() + "/";
    // The file is written only to the default theme's folder, and this switch lets the search go
    // on there when the theme's own folder has none.
    Core->Theme.DefText = 1;
    // A Coord line is column, row and attribute. Coord10 stands between Coord1 and Coord2 to show
    // that its number is read whole. The number after Percent picks the bar in the same way.
    WriteFile(def / "lister.ini",
              "[Coords]\nCoord1=5,6,31\nCoord10=160,60\nCoord2=x,-3,7\n"
              "[Percent2]\nbar_length=12\nactive=1\nlocation_x=3\n"
              "[Prompts]\nstr1=|15Hello\nstr30=last\n"
              "[Own]\nkey=mine\n");
    auto ini = Core->READTEMPLATE("lister", false);
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->READSTRING("Own", "key", ""), "mine");
    const RecTemplateData& t = Core->Template;
    EXPECT_EQ(t.Coords[1].X, 5);
    EXPECT_EQ(t.Coords[1].Y, 6);
    EXPECT_EQ(t.Coords[1].Attr, 31);
    EXPECT_EQ(t.Coords[10].X, 160);
    EXPECT_EQ(t.Coords[10].Attr, 0);
    // The fields are read one by one: "x" is no number and -3 is below the range, so both become
    // 0, while the 7 behind them is still taken.
    EXPECT_EQ(t.Coords[2].X, 0);
    EXPECT_EQ(t.Coords[2].Y, 0);
    EXPECT_EQ(t.Coords[2].Attr, 7);
    EXPECT_EQ(t.Bars[2].Size, 12);
    EXPECT_EQ(t.Bars[2].Active, 1);
    EXPECT_EQ(t.Bars[2].X, 3);
    EXPECT_EQ(t.Bars[1].Size, 20);  // defaults of a bar not in the file
    // The cast compares the character code as 0 to 255, whether or not plain char is signed.
    EXPECT_EQ(static_cast<uint8_t>(t.Bars[1].LowChar), 176);
    EXPECT_EQ(t.Bars[1].LowAttr, 8);
    EXPECT_EQ(static_cast<uint8_t>(t.Bars[1].HighChar), 178);
    EXPECT_EQ(t.Bars[1].HighAttr, 31);
    EXPECT_EQ(t.Bars[1].Active, 0);
    EXPECT_EQ(t.Texts[1], "|15Hello");
    EXPECT_EQ(t.Texts[30], "last");
    EXPECT_EQ(t.Texts[2], "");

    // The theme's own file comes first; a missing template reads as empty.
    WriteFile(own / "lister.ini", "[Prompts]\nstr1=own\n");
    // Each call starts from a clean template. The coordinates of the default file read before are
    // gone, and that file is not merged in behind the theme's own.
    Core->READTEMPLATE("lister", true);
    EXPECT_EQ(Core->Template.Texts[1], "own");
    EXPECT_EQ(Core->Template.Coords[1].X, 0);
    // No object comes back, yet Template has been reset all the same: the text "own" is gone and
    // the bars have their default size again.
    EXPECT_FALSE(Core->READTEMPLATE("nowhere", true));
    EXPECT_EQ(Core->Template.Texts[1], "");
    EXPECT_EQ(Core->Template.Bars[1].Size, 20);
}

TEST_F(SessionRoot, TemplateRowsPastTheLastRowCountFromTheBottom) {
    // A 25-row design: a window from row 1 to 23, a title on row 24 and a
    // status line with a bar on row 25.
    const fs::path own = Root / "themes" / "blue" / "text";
    Core->Theme.TextPath = own.string() + "/";
    WriteFile(own / "viewer.ini",
              "[Coords]\nCoord1=1,1,7\nCoord2=80,23,7\nCoord3=5,4,7\n"
              "[Percent]\nlocation_y=25\nlocation_x=47\n"
              "[Prompts]\nstr1=|[X01|[Y24title||[Y25|[Y03\nstr2=|[X01|[Y25status\n");
    struct Case {
        int Rows;
        uint16_t Window, Top;
        uint8_t Bar;
        const char *Title, *Status;
    };
    // On 24 rows everything in the lower half moves up by 25 - 24 = 1: the window's end goes from
    // 23 to 22, the bar from 25 to 24, and the |[Y codes in the texts follow. Screens of 25 rows
    // or more leave the design alone; it is not stretched to 50.
    for (const Case& c : std::vector<Case>{
             {24, 22, 4, 24, "|[X01|[Y23title||[Y25|[Y03", "|[X01|[Y24status"},
             {25, 23, 4, 25, "|[X01|[Y24title||[Y25|[Y03", "|[X01|[Y25status"},
             {50, 23, 4, 25, "|[X01|[Y24title||[Y25|[Y03", "|[X01|[Y25status"},
         }) {
        // The rows are shifted while the template is read, so the screen size has to be in place
        // before READTEMPLATE and the file is read again for each size.
        Core->IO->ScreenRows = static_cast<uint16_t>(c.Rows);
        Core->READTEMPLATE("viewer", true);
        const RecTemplateData& t = Core->Template;
        EXPECT_EQ(t.Coords[1].Y, 1) << c.Rows;
        EXPECT_EQ(t.Coords[2].Y, c.Window) << c.Rows;
        EXPECT_EQ(t.Coords[3].Y, c.Top) << c.Rows;  // the upper half keeps its rows
        EXPECT_EQ(t.Bars[1].Y, c.Bar) << c.Rows;
        EXPECT_EQ(t.Texts[1], c.Title) << c.Rows;  // an escaped bar is no code
        EXPECT_EQ(t.Texts[2], c.Status) << c.Rows;
    }
}

}  // namespace

// --- Loading a theme -----------------------------------------------------------

namespace {

class Themes : public SessionRoot {
protected:
    fs::path Theme(const std::string& name) const { return Root / "themes" / name; }
    void MakeTheme(const std::string& name, const std::string& ini, const std::string& prompts) {
        WriteFile(Theme(name) / "theme.ini", ini);
        // With an empty prompts string the theme gets no prompts.txt at all, which is not the same
        // as an empty one.
        if (!prompts.empty()) WriteFile(Theme(name) / "prompts.txt", prompts);
    }
    // Prompt lines "NNN <tag> NNN" for the numbers First .. Last.
    static std::string Range(int first, int last, const std::string& tag) {
        std::string s;
        for (int i = first; i <= last; ++i) {
            // Room for a tag of up to 30 characters with three-digit numbers; snprintf would cut a
            // longer line and lose its line feed. The second number is not padded: Range(5, 5,
            // "p") gives "005 p 5".
            char line[40];
            std::snprintf(line, sizeof line, "%03d %s %d\n", i, tag.c_str(), i);
            s += line;
        }
        return s;
    }
    std::string Shown() const {
        // The buffer has no terminator, so OutBufPos gives the length. Text that was already
        // flushed is not seen here.
        return std::string(reinterpret_cast<const char*>(Core->IO->OutBuf), Core->IO->OutBufPos);
    }
};

TEST_F(Themes, PromptsComeFromTheThemeItsFallbackTheDefaultAndTheDataFolder) {
    // The ranges overlap on purpose: 50 to 99 is in blue and green, 150 to 199 in green and
    // default, and the data file has every prompt. The cases sit on the edges where one source
    // gives way to the next, such as 99 from blue and 100 from green.
    MakeTheme("blue", "[Fallback]\nPrompt=green\n", Range(0, 99, "blue"));
    MakeTheme("green", "[Info]\nName=Green\n", Range(50, 199, "green"));
    MakeTheme("default", "[Info]\nName=Default\n", Range(150, 399, "default"));
    WriteFile(Data() / "prompts.dat", "; defaults\n" + Range(0, 554, "data"));
    ASSERT_EQ(Core->LOADTHEMEDATA("blue", true), 0);
    struct Case {
        int prompt;
        const char* text;
        int source;
    } cases[] = {{0, "blue 0", 4},       {99, "blue 99", 4},         {100, "green 100", 3},
                 {199, "green 199", 3},  {200, "default 200", 2},    {399, "default 399", 2},
                 {400, "data 400", 1},   {554, "data 554", 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(Core->Prompts[c.prompt], c.text) << c.prompt;
        EXPECT_EQ(Core->PromptSource[c.prompt], c.source) << c.prompt;
    }
    EXPECT_EQ(Core->User->ThisUser.Theme.str(), "blue");
    EXPECT_FALSE(Core->IsDefaultTheme);
    EXPECT_EQ(Core->Theme.TextPath.str(), Theme("blue").string() + "/text/");
    // Prompts taken from a lower source are not an error as long as the four together fill the
    // table.
    EXPECT_FALSE(fs::exists(Logs() / "errors.log"));

    ASSERT_EQ(Core->LOADTHEMEDATA("default", true), 0);
    EXPECT_TRUE(Core->IsDefaultTheme);
}

TEST_F(Themes, MissingPromptsAreReportedOneByOneWhenFew) {
    // Prompts 550 to 554 are left out and no prompts.dat is written, so five stay unfilled. Result
    // 1 means that the theme was found but its prompts are incomplete.
    MakeTheme("default", "[Fallback]\nDef_Prompt=0\n", Range(0, 549, "p"));
    EXPECT_EQ(Core->LOADTHEMEDATA("default", true), 1);
    const auto err = Lines(ReadFile(Logs() / "errors.log"));
    // One line with the count and one for each of the five prompts.
    ASSERT_EQ(err.size(), 6u);
    EXPECT_NE(err[0].find(" KELVOX 000 Missing 5 prompts: prompts.dat is missing or outdated"),
              std::string::npos);
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(err[1 + i].find("Missing prompt #" + std::to_string(550 + i)), std::string::npos);
    EXPECT_EQ(Core->Prompts[549], "p 549");  // what was found stays loaded
    EXPECT_NE(Shown().find("Unable to load prompts for theme default"), std::string::npos);

    // Fifty or more missing: the count only.
    fs::remove(Logs() / "errors.log");
    // 0 to 499 leaves 55 prompts out, which is past the limit for single lines.
    MakeTheme("default", "[Fallback]\nDef_Prompt=0\n", Range(0, 499, "p"));
    EXPECT_EQ(Core->LOADTHEMEDATA("default", true), 1);
    EXPECT_EQ(Lines(ReadFile(Logs() / "errors.log")).size(), 1u);
}

TEST_F(Themes, AnUnreadableThemeFallsBackToTheDefault) {
    MakeTheme("default", "[Info]\nName=Default\n", Range(0, 554, "default"));
    // The default must be loaded first, because the message about the failed theme is taken from
    // the prompts in memory at that moment.
    ASSERT_EQ(Core->LOADTHEMEDATA("default", true), 0);
    // The result is 0 although "nosuch" does not exist: it reports that a usable theme is loaded,
    // and only the error log and the screen tell of the change.
    EXPECT_EQ(Core->LOADTHEMEDATA("nosuch", true), 0);
    EXPECT_EQ(Core->Theme.FileName.str(), "default");
    EXPECT_TRUE(Core->IsDefaultTheme);
    EXPECT_NE(Shown().find("default 186"), std::string::npos);  // the old theme's prompt 186
    EXPECT_NE(ReadFile(Logs() / "errors.log").find("Cannot load theme: nosuch"), std::string::npos);
}

TEST_F(Themes, NoThemeAtAll) {
    // Result 2 means that not even the default could be read. No prompts are loaded at this point,
    // so the message shown cannot come from one.
    EXPECT_EQ(Core->LOADTHEMEDATA("default", true), 2);
    EXPECT_NE(Shown().find("Unable to load a theme"), std::string::npos);
    EXPECT_NE(ReadFile(Logs() / "errors.log").find("Cannot load theme: default"), std::string::npos);
}

}  // namespace
