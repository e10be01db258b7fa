// The help viewer's topic loader and link markup on small help files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/m_FileIO.h"
#include "tests/session/session_fixture.h"
#include "ui/bbs_Ansi_Help.h"

namespace {

using session_test::SessionRoot;

// Fixture with one viewer object. Tests write a small help file, set Keyword and look at Lines
// after READKEYWORDDATA.
class Help : public SessionRoot {
protected:
    TAnsiMenuHelp H;
    // Points the viewer at the file as well as filling it, so a test only has to set Keyword
    // before loading.
    void File(const std::string& Text) {
        H.FileName = (Root / "t.hlp").string();
        APPENDTEXT(H.FileName, Text);
    }
};

// A tag that is never closed with ">" stays as text, whereas a missing "</link>" only means there
// is nothing to remove. Colour codes such as |14 are kept.
TEST_F(Help, StripLinks) {
    struct Case { const char* In; const char* Out; };
    const std::vector<Case> cases = {
        {"a <link=X>b</link> c", "a b c"},
        {"<link=X>one</link><link=Y>two</link>", "onetwo"},
        {"open <link=X>to the end", "open to the end"},
        {"no close <link=X", "no close <link=X"},
        {"|14<link=X>|12b</link>", "|14|12b"},
    };
    for (const Case& c : cases) EXPECT_EQ(TAnsiMenuHelp::STRIPLINKS(c.In), c.Out) << c.In;
}

TEST_F(Help, TopicWithLinksAfterColourCodes) {
    // The tag may follow other text: "junk" precedes the first keyword and "xx" the last end mark.
    // That last line is not part of the topic, which leaves three lines.
    File("junk <keyword> OTHER\nnot this\n<end>\n"
         "<keyword> INDEX\n"
         "|14Topic |12see <link=OTHER>|15other</link> or <link=@PREV>back</link>\n"
         "plain\n"
         "an open <link=[GT;x]>link\n"
         "xx <end> yy\n");
    H.Keyword = "INDEX";
    ASSERT_TRUE(H.READKEYWORDDATA());
    ASSERT_EQ(H.Lines.size(), 3u);
    EXPECT_EQ(H.Lines[0].Text, "|14Topic |12see |15other or back");
    ASSERT_EQ(H.Lines[0].Links.size(), 2u);
    EXPECT_EQ(H.Lines[0].Links[0].Target, "OTHER");
    // Columns count from 1 and skip colour codes: "Topic see " is 10 characters wide, so the link
    // starts at 11.
    EXPECT_EQ(H.Lines[0].Links[0].Column, 11);  // "Topic see " without the codes
    EXPECT_EQ(H.Lines[0].Links[0].Length, 5);
    // Five more for "other" and four for " or " make 19 characters before "back", hence 20.
    EXPECT_EQ(H.Lines[0].Links[1].Column, 20);
    EXPECT_EQ(H.Lines[0].Links[1].Length, 4);
    EXPECT_TRUE(H.Lines[1].Links.empty());
    // A link without "</link>" runs to the end of its line.
    ASSERT_EQ(H.Lines[2].Links.size(), 1u);
    // "an open " is 8 characters wide, so the link starts at 9 and covers the 4 letters of "link".
    EXPECT_EQ(H.Lines[2].Links[0].Column, 9);
    EXPECT_EQ(H.Lines[2].Links[0].Length, 4);
}

TEST_F(Help, TopicsThatDoNotCount) {
    // One topic has no lines, one has its keyword in lower case, and one has no end mark.
    File("<keyword> EMPTY\n<end>\n<keyword> index\nx\n<end>\n<keyword> OPEN\nno end\n");
    for (const char* k : {"OPEN", "EMPTY", "INDEX", "MISSING"}) {
        H.Keyword = k;
        EXPECT_FALSE(H.READKEYWORDDATA()) << k;
        // The same object is used for each keyword, so a failed load must not leave lines behind.
        EXPECT_TRUE(H.Lines.empty()) << k;
    }
    H.FileName = (Root / "none.hlp").string();
    H.Keyword = "index";
    EXPECT_FALSE(H.READKEYWORDDATA());
}

TEST_F(Help, CapacityTwoHundredLinesTenLinks) {
    // Twelve links on the first line and 250 lines in the topic go past both limits, 10 links and
    // 200 lines.
    std::string t = "<keyword> BIG\n";
    std::string many;
    for (int n = 1; n <= 12; ++n) many += "<link=T" + std::to_string(n) + ">L</link>";
    t += many + "\n";
    for (int n = 2; n <= 250; ++n) t += "line " + std::to_string(n) + "\n";
    t += "<end>\n";
    File(t);
    H.Keyword = "BIG";
    ASSERT_TRUE(H.READKEYWORDDATA());
    EXPECT_EQ(H.Lines.size(), 200u);
    EXPECT_EQ(H.Lines[199].Text, "line 200");
    ASSERT_EQ(H.Lines[0].Links.size(), 10u);
    EXPECT_EQ(H.Lines[0].Links[9].Target, "T10");
    // Links past the tenth are not stored, but their markup is still stripped, so all twelve
    // letters show.
    EXPECT_EQ(H.Lines[0].Text, std::string(12, 'L'));
}

}  // namespace
