/*
 * Checks string helpers for padding, case, number conversion, word access, replacement, wrapping,
 * display codes, a small true/false evaluator and option parsing. Most tests run a table of inputs
 * and expected results through one function or a group of related ones, and print the input when a
 * row fails. Some functions return a new string, while STRWORDFIRST, STRWORDLAST, STRWRAP and
 * PULLOPTION also change the string passed in, so those tests check both the result and what is
 * left. Positions count from 1, and several functions cut their result at 255 characters.
 */
#include "foundation/m_Strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Longer than the 255 characters of a short string, to show which functions cut and which keep the
// whole text.
const std::string L300(300, 'x');

// ---------------------------------------------------------------- padding

TEST(StringsPad, PadAndCut) {
    EXPECT_EQ(STRPADR("abcdef", 3, ' '), "abc");
    // The width is exact in both directions: shorter text is filled, longer text is cut to its
    // first characters.
    EXPECT_EQ(STRPADR("ab", 5, '.'), "ab...");
    EXPECT_EQ(STRPADR("", 0, '.'), "");
    EXPECT_EQ(STRPADL("7", 3, '0'), "007");
    EXPECT_EQ(STRPADL("abcdef", 3, ' '), "abc");  // keeps its first chars
    EXPECT_EQ(STRPADL("abc", 3, ' '), "abc");
    EXPECT_EQ(STRPADR(L300, 255, ' ').size(), 255u);
}

TEST(StringsPad, Centre) {
    // Of the 5 free places the left side gets 5 / 2 = 2. With the last argument false nothing is
    // added on the right, so the result is 4 long and not 7; with true the remaining 3 follow the
    // text.
    EXPECT_EQ(STRPADC("ab", 7, '*', false), "**ab");
    EXPECT_EQ(STRPADC("ab", 7, '*', true), "**ab***");
    EXPECT_EQ(STRPADC("abc", 7, '-', true), "--abc--");
    EXPECT_EQ(STRPADC("abcdefgh", 4, '*', true), "abcd");
    EXPECT_EQ(STRPADC("abcd", 4, '*', true), "abcd");
}

TEST(StringsPad, PadWithDotsKeepsTheEnd) {
    const std::string t20 = "abcdefghijklmnopqrst";
    // The two dots count toward the width, so width 10 leaves room for the last 8 characters,
    // "mnopqrst". Text that fits is padded on the right instead.
    EXPECT_EQ(STRPADRD(t20, 10, ' '), "..mnopqrst");
    EXPECT_EQ(STRPADRD("abc", 5, '_'), "abc__");
    EXPECT_EQ(STRPADRD("abcdef", 2, ' '), "..");
    // No room even for the dots: the result still fits the width.
    EXPECT_EQ(STRPADRD("abcdef", 1, ' '), ".");
    EXPECT_EQ(STRPADRD("abcdef", 0, ' '), "");
}

TEST(StringsPad, Repeat) {
    EXPECT_EQ(STRREP('=', 4), "====");
    EXPECT_EQ(STRREP('=', 0), "");
    // The result stops at 255 characters whatever count is asked for.
    EXPECT_EQ(STRREP('=', 1000).size(), 255u);
}

// ------------------------------------------------------ case and characters

// The "%x" codes of a command line: each replaced, unknown ones and a "%"
// at the end gone, "%%" a code of its own.
TEST(StringsCodes, PercentCodesExpand) {
    // Stands in for a caller's table of codes. An empty answer means the code is unknown, and it
    // then vanishes from the text. "%%" gives a "%" only because this table answers for '%'.
    const auto code = [](char C) -> std::string {
        if (C == '1') return "'a b'";
        if (C == '2') return "38400";
        if (C == '%') return "%";
        return {};
    };
    struct Case { std::string in, out; };
    const std::vector<Case> cases = {
        {"", ""},
        {"plain", "plain"},
        {"rz %1", "rz 'a b'"},
        {"%1%2", "'a b'38400"},
        {"x %9 y", "x  y"},
        {"end %", "end "},
        {"100%%", "100%"},
        {"%2%", "38400"},
    };
    for (const Case& c : cases) EXPECT_EQ(EXPANDPERCENTCODES(c.in, code), c.out) << c.in;
}

// A command's options are found in its data whatever their case.
TEST(StringsCase, HoldsAnOptionInAnyCase) {
    // The second text is given in upper case in each row and only the first varies. The match is
    // for a part of the text, not a whole word, so "/ALLGROUP" also holds "/ALL".
    struct Case { std::string text; std::string upper; bool holds; };
    const std::vector<Case> cases = {
        {"/SCAN", "/SCAN", true},       {"menu /scan", "/SCAN", true},
        {"/Noexec x", "/NOEXEC", true}, {"nolist", "NOLIST", true},
        {"/SCA", "/SCAN", false},       {"", "/ALL", false},
        {"/ALLGROUP", "/ALL", true},    {"\x84/f", "/F", true},
    };
    for (const Case& c : cases) EXPECT_EQ(STRHASUPPER(c.text, c.upper), c.holds) << c.text;
}

TEST(StringsCase, OnlyAsciiLettersChange) {
    // '@', '[' and '{' sit right beside the letter ranges in ASCII and catch a range that is one
    // too wide. The "z" among them is a real letter and does change.
    const std::string cp437 = "\x80\x81\xe1z{@[";  // Ç ü ß and neighbours
    EXPECT_EQ(STRUPPER("abcXYZ09" + cp437), "ABCXYZ09\x80\x81\xe1Z{@[");
    EXPECT_EQ(STRLOWER("ABCxyz09" + cp437), "abcxyz09\x80\x81\xe1z{@[");
    EXPECT_EQ(LOCASE('Q'), 'q');
    EXPECT_EQ(LOCASE('\x8e'), '\x8e');
    EXPECT_EQ(STRUPPER(L300).size(), 300u);  // long form
    EXPECT_EQ(STRLOWER(L300).size(), 255u);  // short form
}

TEST(StringsCase, StripEnds) {
    struct Case { std::string in; std::string l, r, b; };
    // The columns are the input, then the result of stripping on the left, on the right and on
    // both ends. The "-" inside "ab-c" stays, and a text of nothing but the stripped character
    // becomes empty.
    const std::vector<Case> cases = {
        {"--ab-c--", "ab-c--", "--ab-c", "ab-c"},
        {"----", "", "", ""},
        {"", "", "", ""},
        {"abc", "abc", "abc", "abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(STRSTRIPL(c.in, '-'), c.l) << c.in;
        EXPECT_EQ(STRSTRIPR(c.in, '-'), c.r) << c.in;
        EXPECT_EQ(STRSTRIPB(c.in, '-'), c.b) << c.in;
    }
}

TEST(StringsCase, StripLowAndFields) {
    // Characters below 32 go: 0x01, the tab and 0x1F. The space stays, and so does 0xFF, which a
    // signed comparison would take for -1 and drop.
    EXPECT_EQ(STRSTRIPLOW(std::string("a\x01\tb\x1f\x20\xff", 7)), "ab \xff");
    // A fixed field ends at its first NUL or at its full length. "cde" behind the NUL is ignored,
    // and the field without a NUL below must not be read past its third byte.
    const char field[6] = {'a', 'b', 0, 'c', 'd', 'e'};
    EXPECT_EQ(STRWIDE2STR(field, 6), "ab");
    const char full[3] = {'x', 'y', 'z'};
    EXPECT_EQ(STRWIDE2STR(full, 3), "xyz");
}

TEST(StringsCase, InitialsAndYesNo) {
    // Two words give their first letters and a third word is ignored. A single word gives its
    // first two characters, or one if it has no more.
    EXPECT_EQ(STRINITIALS("John Smith"), "JS");
    EXPECT_EQ(STRINITIALS("Sysop"), "Sy");
    EXPECT_EQ(STRINITIALS("Al B C"), "AB");
    EXPECT_EQ(STRINITIALS("X"), "X");
    EXPECT_EQ(STRINITIALS(""), "");
    EXPECT_EQ(STRYN(true), "Yes");
    EXPECT_EQ(STRYN(false), "No");
}

// ---------------------------------------------------------------- numbers

TEST(StringsNumbers, DecimalInAndOut) {
    EXPECT_EQ(STRI2S(0), "0");
    EXPECT_EQ(STRI2S(-42), "-42");
    // This value has no positive counterpart in 64 bits, so a conversion that negates first would
    // overflow.
    EXPECT_EQ(STRI2S(INT64_MIN), "-9223372036854775808");
    struct Case { const char* in; int64_t v; };
    // Spaces around the number are skipped; any other stray character makes the whole text 0. A
    // caller therefore can't tell "0" from text that is not a number.
    const Case cases[] = {
        {" 42 ", 42},  {"4x", 0},   {"", 0},      {"   ", 0},
        {"-17", -17},  {"+5", 5},   {"-", 0},     {"4 2", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", 0},  // out of range is not a number
    };
    for (const auto& c : cases) EXPECT_EQ(STRS2I(c.in), c.v) << c.in;
}

TEST(StringsNumbers, ZeroAndComma) {
    EXPECT_EQ(STRZERO(5), "05");
    EXPECT_EQ(STRZERO(0), "00");
    EXPECT_EQ(STRZERO(12), "12");
    // The result is two characters wide: a single digit gets a zero in front, and a longer number
    // keeps only its first two digits.
    EXPECT_EQ(STRZERO(123), "12");
    struct Case { int64_t v; const char* s; };
    // Groups of three are counted from the right and the sign is not a digit, so -999 gets no
    // comma in front of its first 9.
    const Case cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"},
        {100000, "100,000"}, {-1234, "-1,234"}, {-999, "-999"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) EXPECT_EQ(STRCOMMA(c.v), c.s) << c.v;
}

TEST(StringsNumbers, Hex) {
    EXPECT_EQ(STRH2I("$1F"), 31);
    // Reading stops at the first character that is not a hex digit and keeps what came before,
    // unlike STRS2I, which gives 0 for "4x".
    EXPECT_EQ(STRH2I("1G"), 1);
    EXPECT_EQ(STRH2I("ff"), 255);
    EXPECT_EQ(STRH2I("DeadBeef"), 0xdeadbeefLL);
    EXPECT_EQ(STRH2I(""), 0);
    EXPECT_EQ(STRH2I("$"), 0);
    EXPECT_EQ(STRI2H(255, 4), "00ff");
    EXPECT_EQ(STRI2H(0x12345, 2), "45");  // only the low digits
    EXPECT_EQ(STRI2H(-1, 8), "ffffffff");
    // Only 32 bits of the value are used: -1 gives eight "f", and the places beyond them are
    // filled with zeros and not with the sign.
    EXPECT_EQ(STRI2H(-1, 10), "00ffffffff");
    EXPECT_EQ(STRI2H(7, 0), "");
    EXPECT_EQ(BYTE2HEX(0xA5), "a5");
    EXPECT_EQ(BYTE2HEX(0), "00");
}

TEST(StringsNumbers, OctalRealAndIsNumber) {
    EXPECT_EQ(STRI2OCTAL(8), "10");
    // Zero gives an empty text and not "0".
    EXPECT_EQ(STRI2OCTAL(0), "");
    // 0755 is an octal literal, 493 in decimal, so the digits come back as written.
    EXPECT_EQ(STRI2OCTAL(0755), "755");
    EXPECT_EQ(STRR2S(3.14159, 2), "3.14");
    EXPECT_EQ(STRR2S(2.0, 0), "2");
    EXPECT_EQ(STRR2S(-0.5, 3), "-0.500");
    EXPECT_TRUE(ISNUMBER(" 0123 "));
    EXPECT_FALSE(ISNUMBER(""));
    EXPECT_FALSE(ISNUMBER("  "));
    // Only digits and outer spaces pass. The sign is refused here although STRS2I accepts "-17".
    EXPECT_FALSE(ISNUMBER("-1"));
    EXPECT_FALSE(ISNUMBER("1 2"));
}

// ------------------------------------------------------ words and positions

TEST(StringsWords, CountAndGet) {
    // With a space as separator, leading spaces are skipped and a run counts as one gap, so "b" is
    // word 2 in spite of the three spaces before it.
    const std::string spaced = "  a   b c";
    EXPECT_EQ(STRWORDGET(2, spaced, ' '), "b");
    EXPECT_EQ(STRWORDGET(1, spaced, ' '), "a");
    EXPECT_EQ(STRWORDGET(0, spaced, ' '), "a");  // 0 reads as 1
    EXPECT_EQ(STRWORDGET(3, spaced, ' '), "c");
    EXPECT_EQ(STRWORDGET(4, spaced, ' '), "");
    EXPECT_EQ(STRWORDCOUNT(spaced, ' '), 3);
    EXPECT_EQ(STRWORDCOUNT("  a b  ", ' '), 2);
    EXPECT_EQ(STRWORDCOUNT("   ", ' '), 0);
    EXPECT_EQ(STRWORDCOUNT("", ' '), 0);
    EXPECT_EQ(STRWORDCOUNT("", ','), 0);

    // Any other separator marks fields, and two in a row enclose an empty one: "a,,b" has the
    // words "a", "" and "b". By the same rule "," alone has two empty words, while an empty text
    // has none.
    EXPECT_EQ(STRWORDGET(2, "a,,b", ','), "");
    EXPECT_EQ(STRWORDGET(3, "a,,b", ','), "b");
    EXPECT_EQ(STRWORDGET(4, "a,,b", ','), "");
    EXPECT_EQ(STRWORDGET(1, ",a", ','), "");
    EXPECT_EQ(STRWORDCOUNT("a,,b", ','), 3);
    EXPECT_EQ(STRWORDCOUNT(",", ','), 2);
    EXPECT_EQ(STRWORDCOUNT(" a ", ','), 1);

    // NUL-separated list items
    const std::string nul("one\0\0three", 10);
    // The string is built with its length, 3 + 2 + 5 = 10, because it would otherwise end at the
    // first NUL. NUL follows the field rule, so word 2 is the empty text between the two.
    EXPECT_EQ(STRWORDGET(3, nul, '\0'), "three");
    EXPECT_EQ(STRWORDGET(2, nul, '\0'), "");

    const std::string longWord = std::string(300, 'w') + " x";
    EXPECT_EQ(STRWORDGET(1, longWord, ' ').size(), 255u);
}

TEST(StringsWords, Position) {
    // The expected position counts from 1. STRWORDPOS merges runs of any separator, while
    // STRWORDGET does so only for spaces: in "a,,b" word 2 is "b" at position 4 here but empty
    // there. The two can't be paired by word number on text with empty fields.
    struct Case { int n; const char* text; char sep; int pos; };
    const Case cases[] = {
        {1, "  ab cd", ' ', 3},   {2, "  ab cd", ' ', 6},
        {2, "ab   cd  ef", ' ', 6}, {3, "ab   cd  ef", ' ', 10},
        {2, "a,,b", ',', 4},      // a run of any separator counts once
        {5, "ab cd ef", ' ', 7},  // past the last word: where it begins
        {2, "abc", ' ', 4},       // a single word: its length + 1
        {1, "abc", ' ', 1},       {0, "  abc", ' ', 3},
        {1, "", ' ', 1},          {2, "   ", ' ', 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(STRWORDPOS(c.n, c.text, c.sep), c.pos)
            << c.n << " '" << c.text << "'";
}

TEST(StringsWords, FirstAndLast) {
    // Each call takes a word and its separator out of the text, so the steps build on one another
    // and their order matters.
    std::string t = "alpha;beta;gamma";
    EXPECT_EQ(STRWORDFIRST(t, ';'), "alpha");
    EXPECT_EQ(t, "beta;gamma");
    EXPECT_EQ(STRWORDLAST(t, ';'), "gamma");
    EXPECT_EQ(t, "beta");
    // With no separator left the whole text is the word, and the text becomes empty.
    EXPECT_EQ(STRWORDLAST(t, ';'), "beta");
    EXPECT_EQ(t, "");
    t = "solo";
    EXPECT_EQ(STRWORDFIRST(t, ';'), "solo");
    EXPECT_EQ(t, "");
    // A separator at the very start has an empty word in front of it. That word is returned, and
    // only the separator is removed.
    t = ";x";
    EXPECT_EQ(STRWORDFIRST(t, ';'), "");
    EXPECT_EQ(t, "x");
    t = "x;";
    EXPECT_EQ(STRWORDLAST(t, ';'), "");
    EXPECT_EQ(t, "x");
}

TEST(StringsWords, LastPosition) {
    // The position counts from 1, so the second "/" of "a/b/c" is at 4 and 0 is free to mean not
    // found.
    EXPECT_EQ(STRRPOS('/', "a/b/c"), 4);
    EXPECT_EQ(LASTPOS('/', "a/b/c"), 4);
    EXPECT_EQ(STRRPOS('/', "abc"), 0);
    EXPECT_EQ(STRRPOS('a', "a"), 1);
    EXPECT_EQ(STRRPOS('a', ""), 0);
}

TEST(StringsReplace, EveryOccurrence) {
    struct Case { const char* text; const char* find; const char* repl;
                  const char* out; };
    // In the row "aab", replacing the "ab" gives "ab", which holds the search text again and so
    // ends as "b". In the same way four spaces shrink to one and not to two.
    const Case cases[] = {
        {"a-b-c", "-", "+", "a+b+c"},
        {"Hello hello", "hello", "bye", "Hello bye"},  // case-sensitive
        {"abc", "x", "y", "abc"},
        {"", "a", "b", ""},
        {"abab", "ab", "", ""},
        // Shrinking: an occurrence made with the text in front of the
        // replacement is replaced too, as searching from the start would.
        {"aab", "ab", "b", "b"},
        {"a    b", "  ", " ", "a b"},
        {"xaaaay", "aa", "a", "xay"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(STRREPLACE(c.text, c.find, c.repl), c.out)
            << c.text << " / " << c.find << " / " << c.repl;
}

TEST(StringsReplace, EndsWhenTheReplacementHoldsTheSearchText) {
    // Text put in by a replacement is not searched again when it is longer than what it replaced.
    // Otherwise each ".." would offer new dots for ever.
    EXPECT_EQ(STRREPLACE("a.b.c", ".", ".."), "a..b..c");
    EXPECT_EQ(STRREPLACE("cat", "cat", "concatenate"), "concatenate");
    EXPECT_EQ(STRREPLACE("xx", "x", "xx"), "xxxx");
    // Grows without holding the search text, yet searching from the start
    // again would never end ("aab" -> "abbaa" -> "bbaabaa" -> ...).
    EXPECT_EQ(STRREPLACE("aab", "ab", "bbaa"), "abbaa");
    // An empty search text replaces nothing.
    EXPECT_EQ(STRREPLACE("abc", "", "z"), "abc");
    EXPECT_EQ(STRREPLACE("", "", "z"), "");
}

TEST(StringsWrap, BreaksAtTheLastSpaceWithinWidth) {
    // The result is the column of the space where the line breaks, which is dropped from both
    // parts: the space at 10 leaves 9 characters in the line and the rest starts at 11. A result
    // of 0 means no break, with the line unchanged and the rest empty.
    struct Case { const char* in; int width; int result;
                  const char* line; const char* rest; };
    const Case cases[] = {
        {"the quick brown fox", 10, 10, "the quick", "brown fox"},
        {"the quick brown fox", 12, 10, "the quick", "brown fox"},
        {"abcdefgh ij", 9, 9, "abcdefgh", "ij"},   // space in the width column
        {"short one", 20, 0, "short one", ""},     // shorter than width
        {"nospacesatallhere", 5, 0, "nospacesatallhere", ""},
        {"abcdefgh ij", 5, 0, "abcdefgh ij", ""},  // no space before width
        {" abcdefgh", 5, 0, " abcdefgh", ""},      // only in column 1
        {"ab cd", 5, 3, "ab", "cd"},               // exactly width long
    };
    for (const auto& c : cases) {
        // The rest starts out with other text to show that it is cleared even when nothing is
        // wrapped.
        std::string line = c.in, rest = "stale";
        EXPECT_EQ(STRWRAP(line, rest, c.width), c.result) << c.in;
        EXPECT_EQ(line, c.line) << c.in;
        EXPECT_EQ(rest, c.rest) << c.in;
    }
}

// ------------------------------------------------------------- pipe codes

TEST(StringsPipes, StripColourCodes) {
    struct Case { const char* in; const char* pipe; const char* font;
                  const char* mci; int len; };
    // The columns go from mild to strong. STRSTRIPPIPE takes out only colour numbers;
    // STRSTRIPPIPEFONT also takes out "|SF" with two digits and the known letter codes such as
    // "|CN"; STRSTRIPMCI takes out any "|" with the two characters after it. So "|SF01x|CNy" loses
    // "|SF" and "|CN" in the last form but keeps "01". The length column is the size of that last
    // form.
    const Case cases[] = {
        {"|12Hi|AB", "Hi|AB", "Hi|AB", "Hi", 2},
        {"|SF01x|CNy", "|SF01x|CNy", "xy", "01xy", 4},
        {"|14Hello|07", "Hello", "Hello", "Hello", 5},
        {"|32a|33b", "a|33b", "a|33b", "ab", 2},     // 32 is a colour, 33 not
        {"ab|1", "ab|1", "ab|1", "ab", 4},            // "|" in the last two
        {"ab|", "ab|", "ab|", "ab", 3},
        {"||12", "||12", "||12", "2", 1},             // "||1" is one code
        {"|CY|LC|LF|CN", "|CY|LC|LF|CN", "", "", 0},
        {"|SFab!", "|SFab!", "|SFab!", "ab!", 3},      // not a number: kept
        {"|SF1", "|SF1", "|SF1", "1", 1},             // too short for a font
        {"|cnx", "|cnx", "|cnx", "x", 1},             // codes are upper case
    };
    for (const auto& c : cases) {
        EXPECT_EQ(STRSTRIPPIPE(c.in), c.pipe) << c.in;
        EXPECT_EQ(STRSTRIPPIPEFONT(c.in), c.font) << c.in;
        EXPECT_EQ(STRSTRIPMCI(c.in), c.mci) << c.in;
        EXPECT_EQ(STRMCILEN(c.in), c.len) << c.in;
    }
}

// ------------------------------------------------------------------ other

TEST(StringsOther, ValidEmail) {
    struct Case { const char* in; bool ok; };
    // The rules that these rows show are a length of at least 5, an "@", a last "." somewhere
    // after it, and no space. Nothing is asked of the parts themselves, so "@bc.d" passes without
    // a name.
    const Case cases[] = {
        {"a@b.c", true},        {"sysop@example.org", true},
        {"a.b@c", false},       // last "." before the "@"
        {"ab@c.", true},        {"@bc.d", true},  // only the listed checks
        {"ab@.c", true},        {"a@b.", false},  // shorter than 5
        {"ab.c", false},        {"a@bc", false},
        {"a@b c.d", false},     {"a@.", false},   // too short
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ISVALIDEMAIL(c.in), c.ok) << c.in;
}

TEST(StringsTokens, Evaluator) {
    struct Case { const char* in; bool v; };
    // "^" stands for true and "%" for false. "&" is and, "|" is or, "!" is not, and two tokens
    // side by side are joined by and. An empty expression is true. Since or goes first, "^|%%"
    // reads as (^|%) and %, which is false; with the usual order of operators it would be true.
    const Case cases[] = {
        {"", true},        {"^", true},        {"%", false},
        {"^%|^", true},    {"^%", false},      {"!%", true},
        {"(^|%)%", false}, {"^&^", true},      {"^&%", false},
        {"%|%", false},    {"%|^", true},      {"!^", false},
        {"!!^", false},    // two "!" in a row act as one
        {"!(^%)", true},   // the group reduces to one token first
        {"^|%%", false},   // or binds tighter than and
        {"((^))", true},   {"(%|(^%))", false}, {"(%|(^^))", true},
        {"^|", true},      {"|%", false},
        // unbalanced parentheses end and give a result
        {"((^", true},     {"^)%", false},     {"%))(^", false},
        {")", true},       {"(", true},
    };
    for (const auto& c : cases) EXPECT_EQ(GETTOKENRESULT(c.in), c.v) << c.in;
}

TEST(StringsTokens, GroupsHoldEightyCharacters) {
    // The tail of a group beyond 80 characters is lost.
    EXPECT_TRUE(GETTOKENRESULT(std::string(80, '^') + "%"));
    // Here the "%" is character 80, so it is still read and makes the result false. In the line
    // above it is character 81 and is lost.
    EXPECT_FALSE(GETTOKENRESULT(std::string(79, '^') + "%"));
}

TEST(StringsTokens, PatternSearch) {
    struct Case { const char* text; const char* pat; bool v; };
    // Patterns use the same operators with search words in place of the tokens, and a word is true
    // if the text contains it. Side by side, "(bird|dog)(cat|cow)" needs both groups. An empty
    // pattern finds nothing, although an empty expression is true in GETTOKENRESULT.
    const Case cases[] = {
        {"my dog and cat", "cat&dog|bird", true},
        {"my dog and cat", "", false},
        {"my dog and cat", "cow", false},
        {"my dog and cat", "cow|cat", true},
        {"my dog and cat", "!cow", true},
        {"my dog and cat", "!(dog|cow)", false},
        {"my dog and cat", "dog&!cat", false},
        {"my dog and cat", "Dog", false},        // case-sensitive
        {"my dog and cat", "dog and", true},     // spaces belong to words
        {"my dog and cat", "dog & cat", true},   // "dog " and " cat"
        {"my dog and cat", "dog&cat ", false},   // no "cat " in the text
        {"my dog and cat", "(bird|dog)(cat|cow)", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PATTERNSEARCH(c.text, c.pat), c.v) << c.pat;
}

TEST(StringsOptions, TextForm) {
    std::string opts = "-A=1 foo -B=2";
    std::string value;
    // The option is matched in any case, its value is stored, and the option is cut out of the
    // text together with its spare spaces. The return value tells only whether it was there.
    EXPECT_TRUE(PULLOPTION(opts, "-b", value, "dflt"));
    EXPECT_EQ(value, "2");
    EXPECT_EQ(opts, "-A=1 foo");

    opts = "  /X=a=b   bar  /x=last /nopw ";
    EXPECT_TRUE(PULLOPTION(opts, "/X", value, ""));
    EXPECT_EQ(value, "last");  // all removed, the last value wins
    EXPECT_EQ(opts, "bar /nopw");

    opts = "/X=a=b";
    EXPECT_TRUE(PULLOPTION(opts, "/x", value, ""));
    EXPECT_EQ(value, "a=b");  // after the first "="

    opts = "/NOPW keep";
    EXPECT_TRUE(PULLOPTION(opts, "/nopw", value, "dflt"));
    EXPECT_EQ(value, "dflt");  // no "=": the default stays
    EXPECT_EQ(opts, "keep");

    opts = "-MSG=hello -M";
    // The name must match as a whole: neither "-MSG" nor "-M" answers to "-MSGX". The text stays
    // untouched and the value falls back to the default.
    EXPECT_FALSE(PULLOPTION(opts, "-MSGX", value, "dflt"));
    EXPECT_EQ(value, "dflt");
    EXPECT_EQ(opts, "-MSG=hello -M");
}

TEST(StringsOptions, OtherForms) {
    std::string opts = "/RECYCLE menu";
    EXPECT_TRUE(PULLOPTION(opts, "/recycle"));
    EXPECT_EQ(opts, "menu");
    // The first call has already taken the option out, so the second finds nothing.
    EXPECT_FALSE(PULLOPTION(opts, "/recycle"));

    char c = 0;
    opts = "-K=yes x";
    // The char form keeps the first character of the value in upper case, and the default is
    // raised as well: 'n' comes back as 'N'.
    EXPECT_TRUE(PULLOPTION(opts, "-k", c, 'n'));
    EXPECT_EQ(c, 'Y');
    opts = "-K x";
    EXPECT_TRUE(PULLOPTION(opts, "-k", c, 'n'));
    EXPECT_EQ(c, 'N');
    opts = "x";
    EXPECT_FALSE(PULLOPTION(opts, "-k", c, 'q'));
    EXPECT_EQ(c, 'Q');

    int n = 0;
    opts = "-N=42 x";
    EXPECT_TRUE(PULLOPTION(opts, "-N", n, 7));
    EXPECT_EQ(n, 42);
    opts = "x";
    EXPECT_FALSE(PULLOPTION(opts, "-N", n, 7));
    EXPECT_EQ(n, 7);
    // A value that is not a number gives 0 and not the default 7, which is used when the option is
    // absent.
    opts = "-N=abc";
    EXPECT_TRUE(PULLOPTION(opts, "-N", n, 7));
    EXPECT_EQ(n, 0);
    uint8_t b = 0;
    opts = "-N=9";
    EXPECT_TRUE(PULLOPTION(opts, "-N", b, 1));
    EXPECT_EQ(b, 9);
}

}  // namespace
