/*
 * Checks a spelling binding, THunSpell, by comparing its answers with those of the installed
 * hunspell command and by driving its failure paths. Words start out as CP437 bytes: the binding
 * gets them as they are, the command gets a UTF-8 copy, and both answers are reduced to a Verdict
 * in UTF-8 so they can be compared word by word. ExpectAgreement ties the two sides together for a
 * given dictionary base path. The remaining tests cover an absent library, a library lacking the
 * needed symbols, and a dictionary with one file missing.
 */
#include "foundation/m_HunSpell.h"

#include "foundation/m_Charset.h"
#include "foundation/m_StringList.h"

#include "CryptPeers.h"

#include <gtest/gtest.h>

#include <map>

namespace {

std::string Utf8(const std::string& cp437) {
    std::string out;
    // The loop variable must be unsigned: where char is signed, 0x82 would arrive as -126 instead
    // of 130.
    for (unsigned char c : cp437) out += CP437_TO_UTF8(c);
    return out;
}

// What `hunspell -a` says of each word: misspelled or not, and its
// suggestions, in UTF-8.
struct Verdict {
    bool Misspelled = false;
    std::vector<std::string> Suggestions;
};

// Returns one verdict per result line, in input order. That matches the word list only while the
// command treats each entry as a single word, so entries with spaces would shift the results.
std::vector<Verdict> AskHunspellCommand(const std::string& base, const std::vector<std::string>& utf8Words) {
    TempDir dir("hunspell-a");
    std::string input;
    for (auto& w : utf8Words) input += "^" + w + "\n"; // "^": a word, never a command
    WriteBytes(dir.File("words"), input);
    std::string out;
    RunCommand("LC_ALL=C.UTF-8 hunspell -a -i UTF-8 -d " + Quote(base) + " < " + Quote(dir.File("words")), &out);
    std::vector<Verdict> verdicts;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line); // the banner
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        Verdict v;
        // In this output "&" marks a miss with suggestions and "#" a miss without any. Other
        // markers, such as "*", count as accepted.
        v.Misspelled = line[0] == '&' || line[0] == '#';
        auto colon = line.find(": ");
        if (line[0] == '&' && colon != std::string::npos) {
            std::string rest = line.substr(colon + 2);
            size_t at = 0;
            for (;;) {
                size_t comma = rest.find(", ", at);
                // For "a, bc" the first pass takes one character from 0 and moves to 3. The second
                // finds no comma, so the length is huge and substr clamps it to the end, giving
                // "bc".
                v.Suggestions.push_back(rest.substr(at, comma - at));
                if (comma == std::string::npos) break;
                at = comma + 2;
            }
        }
        verdicts.push_back(v);
    }
    return verdicts;
}

// Our verdicts, converted to UTF-8 for the comparison.
Verdict AskBinding(THunSpell& h, const std::string& cp437Word) {
    Verdict v;
    v.Misspelled = h.MISSPELLED(cp437Word);
    TKDLStringList list;
    // Accepted words keep an empty list, as the command prints no suggestions for them either.
    if (v.Misspelled) h.SUGGEST(cp437Word, &list);
    for (int32_t i = 0; i < list.Count; ++i) v.Suggestions.push_back(Utf8(list.STRINGS(i)));
    return v;
}

// A failed ASSERT here leaves only this helper; the calling test carries on.
void ExpectAgreement(const std::string& base, const std::vector<std::string>& cp437Words) {
    THunSpell h;
    ASSERT_EQ(h.Loaded, 1) << h.ErrorText.str();
    ASSERT_TRUE(h.OPENDICTIONARY(base));
    std::vector<std::string> utf8;
    for (auto& w : cp437Words) utf8.push_back(Utf8(w));
    auto expected = AskHunspellCommand(base, utf8);
    // Guards the indexing of expected[i] below.
    ASSERT_EQ(expected.size(), cp437Words.size());
    for (size_t i = 0; i < cp437Words.size(); ++i) {
        SCOPED_TRACE(utf8[i]);
        Verdict ours = AskBinding(h, cp437Words[i]);
        EXPECT_EQ(ours.Misspelled, expected[i].Misspelled);
        EXPECT_EQ(ours.Suggestions, expected[i].Suggestions);
    }
}

} // namespace

TEST(HunSpell, AgreesWithTheHunspellCommandOnEnglish) {
    TempDir data("dict");
    for (const char* ext : {".aff", ".dic"})
        std::filesystem::copy_file(std::string("/usr/share/hunspell/en_US") + ext, data.File(std::string("en_US") + ext));
    // Typos, case variants, and CP437 letters that the UTF-8 dictionary only
    // understands once converted (0x8B is i-diaeresis, 0x82 e-acute).
    ExpectAgreement(data.File("en_US"), {"hello", "Hello", "HELLO", "hELLO", "wrold", "recieve", "Teh", "paris",
                                         "Paris", "ACCOMODATE", "colour", "xqzzvv", "na\x8Bve", "r\x82sum\x82",
                                         "McDonald", "mcdonald"});
}

TEST(HunSpell, ConvertsWordsForUtf8AndLatin1Dictionaries) {
    TempDir data("dict8");
    // The same three words in each dictionary's own encoding, by hand.
    WriteBytes(data.File("utf8.aff"), "SET UTF-8\nTRY esianrtolcdugmphbyfvkwz\n");
    WriteBytes(data.File("utf8.dic"), "3\ncaf\xc3\xa9\nna\xc3\xafve\n\xc3\x85ngstr\xc3\xb6m\n");
    WriteBytes(data.File("latin1.aff"), "SET ISO8859-1\nTRY esianrtolcdugmphbyfvkwz\n");
    // A hex escape takes in all hex digits that follow it. These work because the next letter is
    // never a to f; otherwise the literal must be split.
    WriteBytes(data.File("latin1.dic"), "3\ncaf\xe9\nna\xefve\n\xc5ngstr\xf6m\n");
    // In CP437: 0x82 e-acute, 0x8B i-diaeresis, 0x8F A-ring, 0x94 o-diaeresis.
    std::vector<std::string> words = {"caf\x82", "cafe", "na\x8Bve", "naive", "\x8Fngstr\x94m", "Angstrom"};
    for (const char* dict : {"utf8", "latin1"}) {
        SCOPED_TRACE(dict);
        ExpectAgreement(data.File(dict), words);
        THunSpell h;
        ASSERT_TRUE(h.OPENDICTIONARY(data.File(dict)));
        TKDLStringList list;
        h.SUGGEST("cafe", &list);
        ASSERT_EQ(list.Count, 1);
        EXPECT_EQ(list.STRINGS(0), "caf\x82") << "the suggestion comes back in CP437";
        // A box-drawing character exists in no Latin-1 word.
        EXPECT_TRUE(h.MISSPELLED("caf\xB0"));
    }
}

TEST(HunSpell, WithoutTheLibraryNothingIsMisspelled) {
    THunSpell h({"libhunspell-kelvox-absent.so"});
    EXPECT_EQ(h.Loaded, 0);
    EXPECT_EQ(h.Failed, 1);
    EXPECT_EQ(h.ErrorText.str(), "libhunspell-kelvox-absent.so not found");
    EXPECT_FALSE(h.OPENDICTIONARY("/usr/share/hunspell/en_US"));
    EXPECT_FALSE(h.MISSPELLED("wrold"));
    TKDLStringList list;
    // Seeded so that a count of 1 shows SUGGEST neither added to the list nor cleared it.
    list.ADD("kept");
    h.SUGGEST("wrold", &list);
    EXPECT_EQ(list.Count, 1);
}

TEST(HunSpell, ALibraryWithoutTheEntryPointsIsNotUsed) {
    // zlib can be loaded but has no Hunspell_create, so the error text is the symbol's name, not a
    // "not found" message.
    THunSpell h({"libz.so.1"});
    EXPECT_EQ(h.Loaded, 0);
    EXPECT_EQ(h.Failed, 1);
    EXPECT_EQ(h.ErrorText.str(), "Hunspell_create");
    EXPECT_EQ(h.LibHandle, nullptr);
    EXPECT_FALSE(h.MISSPELLED("wrold"));
}

TEST(HunSpell, DictionaryNeedsBothFiles) {
    TempDir data("dict-half");
    // Only the .aff file is copied, so the base path has no .dic beside it.
    std::filesystem::copy_file("/usr/share/hunspell/en_US.aff", data.File("en_US.aff"));
    THunSpell h;
    ASSERT_EQ(h.Loaded, 1);
    EXPECT_EQ(h.HasAddDic, 1);
    EXPECT_FALSE(h.OPENDICTIONARY(data.File("en_US")));
    EXPECT_EQ(h.Open, 0);
    EXPECT_FALSE(h.MISSPELLED("wrold")) << "no dictionary, nothing misspelled";
    TKDLStringList list;
    h.SUGGEST("wrold", &list);
    EXPECT_EQ(list.Count, 0);
    // Opening another dictionary closes the first (else the leak checker
    // reports the first handle).
    ASSERT_TRUE(h.OPENDICTIONARY("/usr/share/hunspell/en_US"));
    ASSERT_TRUE(h.OPENDICTIONARY("/usr/share/hunspell/en_US"));
    EXPECT_EQ(h.Open, 1);
    h.CLOSEDICTIONARY();
    EXPECT_EQ(h.Open, 0);
    EXPECT_FALSE(h.MISSPELLED("wrold"));
}
