#include "msgbase/BBS_MSGBASE_JAM.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "data/BBS_RECORDS.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {


std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

RECMESSAGEBASE BaseIn(const std::string& path, const std::string& file) {
    RECMESSAGEBASE b{};
    b.Path = path;
    b.FileName = file;
    return b;
}

uint32_t U32(const std::vector<uint8_t>& v, std::size_t at) {
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 |
           uint32_t(v[at + 3]) << 24;
}

}  // namespace

TEST(MBaseOpenCreate, CreatesMissingFilesWithAFreshJamHeader) {
    TempDir d("kvx-jam");
    TMSGBASEJAM* jam = nullptr;
    ASSERT_EQ(MBASEOPENCREATE(jam, BaseIn(d.Slash(), "general"), d.Slash()), 0);
    ASSERT_NE(jam, nullptr);
    EXPECT_EQ(jam->TempFile, d.Slash() + "msgbuf.tmp");
    jam->CLOSEMSGBASE();
    jam->DONE();

    // Header as the JAM format document gives it: "JAM\0", created, mod
    // counter, active, password CRC (none = all ones), base message number.
    const auto h = ReadAll(d.Path / "general.jhr");
    ASSERT_EQ(h.size(), 1024u);
    EXPECT_EQ(std::string(h.begin(), h.begin() + 4), std::string("JAM\0", 4));
    EXPECT_NE(U32(h, 4), 0u);
    EXPECT_EQ(U32(h, 16), 0xFFFFFFFFu);
    EXPECT_EQ(U32(h, 20), 1u);
    for (const char* ext : {".jdt", ".jdx", ".jlr"}) {
        EXPECT_TRUE(fs::exists(d.Path / ("general" + std::string(ext)))) << ext;
        EXPECT_EQ(fs::file_size(d.Path / ("general" + std::string(ext))), 0u) << ext;
    }
}

TEST(MBaseOpenCreate, OpensAnExistingBaseWithoutTouchingIt) {
    TempDir d("kvx-jam");
    // A base another program made: a hand-written header and one text byte.
    std::vector<uint8_t> hdr(1024, 0);
    const uint8_t head[] = {'J', 'A', 'M', 0, 0x39, 0x30, 0, 0,  // created 12345
                            7, 0, 0, 0, 3, 0, 0, 0,               // mod counter, active
                            0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0};  // no password, base 5
    std::copy(std::begin(head), std::end(head), hdr.begin());
    std::ofstream(d.Path / "mail.jhr", std::ios::binary)
        .write(reinterpret_cast<const char*>(hdr.data()), std::streamsize(hdr.size()));
    std::ofstream(d.Path / "mail.jdt", std::ios::binary) << 'x';
    std::ofstream(d.Path / "mail.jdx", std::ios::binary);

    TMSGBASEJAM* jam = nullptr;
    ASSERT_EQ(MBASEOPENCREATE(jam, BaseIn(d.Slash(), "mail"), d.Slash()), 0);
    EXPECT_EQ(jam->BaseHeader.DateCreated, 12345u);
    EXPECT_EQ(jam->BaseHeader.BaseMsgNum, 5u);
    jam->CLOSEMSGBASE();
    jam->DONE();
    EXPECT_EQ(ReadAll(d.Path / "mail.jhr"), hdr);
    EXPECT_EQ(fs::file_size(d.Path / "mail.jdt"), 1u);
}

TEST(MBaseOpenCreate, AFolderThatIsNotThereGivesTheOpenCodeAndNoObject) {
    TempDir d("kvx-jam");
    TMSGBASEJAM* jam = reinterpret_cast<TMSGBASEJAM*>(&d);  // must be reset
    const uint8_t code =
        MBASEOPENCREATE(jam, BaseIn(d.Slash() + "missing/", "general"), d.Slash());
    EXPECT_NE(code, 0);
    EXPECT_EQ(jam, nullptr);
    EXPECT_FALSE(fs::exists(d.Path / "missing"));
}
