// The tagline databases: what the list loads, and that adding and deleting
// change exactly one line of the file as it stands.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/BBS_DATABASE.h"
#include "tests/session/session_fixture.h"
#include "ui/BBS_Edit_Tagline.h"

namespace {

namespace fs = std::filesystem;

// Fixture whose three helpers work on one tagline file under the session's data path. Reading and
// writing are both binary, so the tests can compare line ends exactly.
class Taglines : public session_test::SessionRoot {
protected:
    // Plain concatenation, so DataPath has to end in its own separator.
    std::string File() { return BBSCFG.DataPath.str() + "taglines.dat"; }
    // Opening the stream truncates the file, so each call replaces the whole content. The
    // temporary stream closes at the end of the statement, and the bytes are on disk before the
    // next call reads them.
    void Write(const std::string& Bytes) { std::ofstream(File(), std::ios::binary) << Bytes; }
    std::string Bytes() {
        std::ifstream f(File(), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

TEST_F(Taglines, TheListCutsTrimsAndSkipsBlankLines) {
    const std::string long80(80, 'L');
    Write("  first  \r\n\r\n   \n" + long80 + "\nlast");
    const auto items = tagline::Load(File(), true);
    // The spaces around "first" go, the empty line and the line of three blanks are dropped, and
    // 80 L's are cut to 75. "last" counts although no line end follows it.
    EXPECT_EQ(items, (std::vector<std::string>{"first", std::string(75, 'L'), "last"}));
    // A missing file is made empty only when asked, and never emptied.
    const std::string other = BBSCFG.DataPath.str() + "taglines_3.dat";
    EXPECT_TRUE(tagline::Load(other, false).empty());
    EXPECT_FALSE(fs::exists(other));
    EXPECT_TRUE(tagline::Load(other, true).empty());
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(tagline::FileName(true, 3), other);
    // Asking for creation on a file that exists must leave its bytes alone, including the blanks
    // and long line the list hides.
    tagline::Load(File(), true);
    EXPECT_EQ(Bytes(), "  first  \r\n\r\n   \n" + long80 + "\nlast");
}

TEST_F(Taglines, DeleteRemovesOneLineAndKeepsTheRestByteForByte) {
    // Number is the item's 1-based place in the list, Text is what the list showed there, and
    // After is the exact file content expected.
    struct C { const char* Name; std::string Before; int32_t Number; std::string Text; std::string After; bool Ok; };
    const std::string l80(80, 'x');
    const std::vector<C> cases = {
        {"the third of five", "a\r\nb\r\nc\r\nd\r\ne\r\n", 3, "c", "a\r\nb\r\nd\r\ne\r\n", true},
        {"blank lines and mixed ends stay", "a\n\r\n  b  \r\nc", 2, "b", "a\n\r\nc", true},
        {"a long line is matched by what the list shows and goes whole", "a\n" + l80 + "\nz\n", 2,
         std::string(75, 'x'), "a\nz\n", true},
        {"the item's place holds other text now: the first that shows it", "new\nb\nc\nb\n", 2, "c",
         "new\nb\nb\n", true},
        {"of two equal lines the one at the item's place", "b\nx\nb\n", 3, "b", "b\nx\n", true},
        {"a text no line shows: nothing changes", "a\nb\n", 1, "gone", "a\nb\n", false},
        {"the last line without its end", "a\nb", 2, "b", "a\n", true},
    };
    for (const C& c : cases) {
        Write(c.Before);
        // Number and Text go in together because the file may have changed since the list was
        // loaded. In the "new, b, c, b" case item 2 now shows "b", so the line showing "c" goes
        // instead.
        EXPECT_EQ(tagline::Remove(File(), c.Number, c.Text), c.Ok) << c.Name;
        EXPECT_EQ(Bytes(), c.After) << c.Name;
    }
}

TEST_F(Taglines, SixThousandLinesLoseOnlyTheDeletedOne) {
    std::string all;
    // Every seventh line gets 90 dots, which puts it past the 75-character cut and mixes long
    // lines among the short ones.
    for (int i = 1; i <= 6000; ++i)
        all += "tagline " + std::to_string(i) + (i % 7 == 0 ? std::string(90, '.') : "") + "\r\n";
    Write(all);
    const auto items = tagline::Load(File(), true);
    // The list stops at 5000 items while the file holds 6000 lines, so a delete that wrote the
    // list back would lose the last thousand.
    ASSERT_EQ(items.size(), 5000u);
    ASSERT_TRUE(tagline::Remove(File(), 10, items[9]));
    // The line end is part of the search text; without it "tagline 10" would also be the start of
    // "tagline 100".
    const std::string gone = "tagline 10\r\n";
    EXPECT_EQ(Bytes(), all.substr(0, all.find(gone)) + all.substr(all.find(gone) + gone.size()));
}

TEST_F(Taglines, AddAppendsALineAndEndsAnOpenLastLineFirst) {
    const std::string file = BBSCFG.DataPath.str() + "taglines_9.dat";
    // The first Append has to make the file itself, as nothing in this test writes it beforehand.
    EXPECT_TRUE(tagline::Append(file, "one"));
    EXPECT_TRUE(tagline::Append(file, "two"));
    std::ifstream f(file, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    EXPECT_EQ(s.str(), "one\r\ntwo\r\n");
    // Without a line end after "open", the new tagline would be glued on as "opennext".
    Write("open");
    EXPECT_TRUE(tagline::Append(File(), "next"));
    EXPECT_EQ(Bytes(), "open\r\nnext\r\n");
}

}  // namespace
