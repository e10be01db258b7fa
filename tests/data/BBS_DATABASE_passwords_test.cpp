// Password records: clear and hashed storage, the check, the policy.
#include "data/BBS_DATABASE.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/data/records_fixture.h"

namespace {

using namespace records_test;

// Mixed case separates the kinds that fold case from those that do not; folded, this is SECRET1!.
const std::string Pw = "Secret1!";

// The fixture folder and the hand-over string are made once and shared by the whole suite, hence
// the static pointers. Tests may add files to the folder but must leave the existing ones as they
// are.
class Passwords : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Fix = new TempDir;
        MakeFixtures(Fix->Path);
        const auto enc = ReadAll(*Fix / "enc.bin");
        Enc = new std::string(enc.begin(), enc.end());
    }
    static void TearDownTestSuite() {
        delete Enc;
        delete Fix;
    }
    static TempDir* Fix;
    static std::string* Enc;   // "{ENC}" + SHA-512(Pw) + SHA-512(upper(Pw)), by hashlib
};
TempDir* Passwords::Fix = nullptr;
std::string* Passwords::Enc = nullptr;

// The 0xCC fill exposes bytes that SETUSERPW fails to write, which a zeroed record would hide. The
// low default count keeps the hashing quick.
USERPASSWORDRECORD Set(uint8_t kind, const std::string& pw, int32_t iterations = 50) {
    USERPASSWORDRECORD r;
    std::memset(&r, 0xCC, sizeof r);
    SETUSERPW(kind, pw, r, iterations);
    return r;
}

// Every storage kind against the ways a password arrives.
TEST_F(Passwords, CheckTable) {
    struct Try {
        const char* what;
        std::string text;
        bool autoLogon;
        // Indexed by the kind byte: 0 is clear text without regard to case, 1 is clear text with
        // case, 2 is the PBKDF2 hash.
        bool want[3];   // kinds 0, 1, 2
    };
    // The {ENC} string carries a digest of the password as typed and one of its upper-case form,
    // so it can also match kind 0, which keeps only SECRET1!. It counts only with autoLogon set;
    // typed at a prompt it is just a wrong password. Auto-logon text without the prefix is checked
    // like a typed password.
    const Try tries[] = {
        {"right", Pw, false, {true, true, true}},
        {"other case", "sECRET1!", false, {true, false, false}},
        {"upper case", "SECRET1!", false, {true, false, false}},
        {"wrong", "Secret1?", false, {false, false, false}},
        {"prefix only", "Secret1", false, {false, false, false}},
        {"empty", "", false, {false, false, false}},
        {"spaces", "   ", false, {false, false, false}},
        {"empty, auto-logon", "", true, {false, false, false}},
        {"{ENC} typed", *Enc, false, {false, false, false}},
        {"{ENC} from the hand-over file", *Enc, true, {true, true, true}},
        {"{ENC} cut short", Enc->substr(0, 100), true, {false, false, false}},
        {"plain text, auto-logon", Pw, true, {true, true, true}},
    };
    for (uint8_t kind = 0; kind <= 2; ++kind) {
        const USERPASSWORDRECORD rec = Set(kind, Pw);
        for (const Try& t : tries)
            EXPECT_EQ(CHECKUSERPW(t.text, rec, t.autoLogon), t.want[kind])
                << "kind " << int(kind) << ": " << t.what;
    }
}

// A password that happens to start with "{ENC}" is an ordinary password.
TEST_F(Passwords, TypedEncPrefixIsAPassword) {
    for (uint8_t kind = 0; kind <= 2; ++kind) {
        const auto rec = Set(kind, "{ENC}abc");
        EXPECT_TRUE(CHECKUSERPW("{ENC}abc", rec)) << int(kind);
        // With autoLogon the prefix marks a hand-over string. This one has no digests behind it,
        // so it is refused although the stored password has the same text.
        EXPECT_FALSE(CHECKUSERPW("{ENC}abc", rec, true)) << int(kind);
    }
}

TEST_F(Passwords, ClearTextLayout) {
    auto r0 = Set(ClearText_Insensitive, "abc");
    auto r1 = Set(ClearText_Sensitive, "abc");
    // The layout is a kind byte and 100 text bytes with no length byte. The initialiser zeroes the
    // rest of the array, so the unused text must be zeroed in the record too. Kind 0 is folded to
    // upper case when stored.
    uint8_t want0[101] = {0, 'A', 'B', 'C'};
    uint8_t want1[101] = {1, 'a', 'b', 'c'};
    EXPECT_EQ(std::memcmp(&r0, want0, 101), 0);
    EXPECT_EQ(std::memcmp(&r1, want1, 101), 0);

    // A password that fills the whole field still matches.
    const std::string longest(100, 'x');
    // 100 characters leave no room for a closing NUL, so the end of the field has to end the text.
    // The 99-character try shows that a mere prefix is still refused.
    auto r = Set(ClearText_Sensitive, longest);
    EXPECT_TRUE(CHECKUSERPW(longest, r));
    EXPECT_FALSE(CHECKUSERPW(longest.substr(0, 99), r));

    // Spaces are stored, but a password of spaces never matches.
    EXPECT_FALSE(CHECKUSERPW("  ", Set(ClearText_Sensitive, "  ")));
}

TEST_F(Passwords, RecordsThatNeverMatch) {
    USERPASSWORDRECORD zero;
    std::memset(&zero, 0, sizeof zero);
    // Kind 3 is one past the last known kind, so the loop covers every known kind and one unknown.
    for (uint8_t kind = 0; kind <= 3; ++kind) {
        zero.Kind = kind;
        EXPECT_FALSE(CHECKUSERPW(Pw, zero)) << int(kind);
        EXPECT_FALSE(CHECKUSERPW(*Enc, zero, true)) << int(kind);
    }
    // An unknown kind: setting changes nothing, checking never matches.
    USERPASSWORDRECORD r = Set(ClearText_Sensitive, Pw);
    const USERPASSWORDRECORD before = r;
    SETUSERPW(3, "other", r, 10);
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
    r.Kind = 3;
    EXPECT_FALSE(CHECKUSERPW(Pw, r));
    // A hash record with a count below 1 is not one we wrote.
    auto h = Set(PBKDF2_SHA512_Hash, Pw);
    // Salt and digest still belong to Pw, yet the right password must be refused.
    h.Hash.Iterations = -5;
    EXPECT_FALSE(CHECKUSERPW(Pw, h));
}

// Has Python's hashlib recompute each stored hash, so the code is not judged only by its own
// check. A requested count of 0 is stored as 1, and the last password shows that bytes above 127
// are hashed as they stand.
TEST_F(Passwords, HashRecordsVerifyWithHashlib) {
    struct Case {
        std::string pw;
        int32_t iterations, stored;
    };
    for (const Case& c : {Case{Pw, 1000, 1000}, Case{"a", 0, 1}, Case{"Tr\x82s \xE1 l'\xE9t\xE9", 3, 3}}) {
        SCOPED_TRACE(c.pw);
        const auto rec = Set(PBKDF2_SHA512_Hash, c.pw, c.iterations);
        EXPECT_FIELD(rec.Kind, PBKDF2_SHA512_Hash);
        EXPECT_FIELD(rec.Hash.Iterations, c.stored);
        const fs::path file = *Fix / "written_pw.bin";
        WriteAll(file, &rec, sizeof rec);
        std::string hex;
        // Hex carries quotes, spaces and high bytes through the shell unchanged: "a" becomes 61.
        // The unsigned type matters, since a negative char shifted right would index before the
        // digits.
        for (unsigned char ch : c.pw) {
            static const char digits[] = "0123456789abcdef";
            hex += digits[ch >> 4];
            hex += digits[ch & 15];
        }
        const std::string cmd = "/usr/bin/python3 '" KELVOX_FIXTURES "/records/check_pbkdf2.py' '" +
                                file.string() + "' " + (hex.empty() ? "''" : hex);
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        EXPECT_TRUE(CHECKUSERPW(c.pw, rec));
    }
}

// The opposite direction to the test above: the record comes from hashlib and is only checked
// here. Its size is asserted first because the copy takes sizeof rec bytes whatever the file
// holds.
TEST_F(Passwords, HashRecordMadeByHashlibMatches) {
    const auto bytes = ReadAll(*Fix / "pw_kind2.bin");
    ASSERT_EQ(bytes.size(), sizeof(USERPASSWORDRECORD));
    USERPASSWORDRECORD rec;
    std::memcpy(&rec, bytes.data(), sizeof rec);
    EXPECT_TRUE(CHECKUSERPW(Pw, rec));
    EXPECT_TRUE(CHECKUSERPW(*Enc, rec, true));
    EXPECT_FALSE(CHECKUSERPW("secret1!", rec));
    rec.Hash.Iterations = 999;   // the count is part of what is checked
    EXPECT_FALSE(CHECKUSERPW(Pw, rec));
}

TEST_F(Passwords, SaltsAreFreshAndBelow255) {
    std::set<std::string> salts;
    for (int i = 0; i < 60; ++i) {
        const auto r = Set(PBKDF2_SHA512_Hash, Pw, 1);
        // 60 salts of 32 bytes give 1920 samples. Evenly drawn bytes would hit 255 about seven
        // times in that many, so a generator that allows it is very likely to be caught.
        for (uint8_t b : r.Hash.Salt) ASSERT_NE(b, 255);
        // The explicit length keeps salts whole when they contain a zero byte.
        salts.insert(std::string(reinterpret_cast<const char*>(r.Hash.Salt), 32));
    }
    EXPECT_EQ(salts.size(), 60u);
}

TEST_F(Passwords, Policy) {
    struct Case {
        const char* pw;
        uint8_t len, upper, digits, symbols;
        // 0 means accepted; 1 is too short, 2 too few capitals, 3 too few digits, 4 too few other
        // characters. The first rule broken, in that order, decides: "AB1!!!" has its 6 characters
        // and 2 capitals but one digit of 2, which gives 3.
        uint8_t want;
    };
    const Case cases[] = {
        {"", 0, 0, 0, 0, 0},
        {"abc", 4, 0, 0, 0, 1},
        {"abcd", 4, 0, 0, 0, 0},
        {"abc", 0, 1, 1, 0, 2},            // the capital rule is looked at first
        {"Abc", 0, 1, 1, 0, 3},
        {"Abc1", 0, 1, 1, 1, 4},
        {"Abc1:", 0, 1, 1, 1, 0},          // colon (58) is an other character
        {"Abc1@", 0, 1, 1, 1, 0},          // at sign (64) too
        {"Abc1[", 0, 1, 1, 1, 0},
        {"Abc1`", 0, 1, 1, 1, 0},          // 96
        {"Abc1{", 0, 1, 1, 1, 0},          // 123
        {"Abc1 ", 0, 1, 1, 1, 0},          // space
        {"Abc1\x80", 0, 1, 1, 1, 0},       // above 122
        {"ABz", 0, 2, 0, 1, 4},            // a lower-case letter counts in no class
        {"AB12!!", 6, 2, 2, 2, 0},
        {"AB12!", 6, 2, 2, 2, 1},
        {"AB1!!!", 6, 2, 2, 2, 3},
    };
    for (const Case& c : cases) {
        // CHECKPWPOLICY takes its limits from the global BBSCFG, so all four are set for each
        // case; one left out would carry over from the case before.
        BBSCFG.PWMinLength = c.len;
        BBSCFG.PWMinUpper = c.upper;
        BBSCFG.PWMinDigits = c.digits;
        BBSCFG.PWMinSymbols = c.symbols;
        EXPECT_EQ(CHECKPWPOLICY(c.pw), c.want) << '"' << c.pw << '"';
    }
}

}  // namespace
