// chatroom.dat: the teleconference rooms, made only when missing.
#include "data/BBS_DATABASE.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include "tests/data/records_fixture.h"

namespace {

using namespace records_test;

// One length byte, 40 text bytes and 128 reserved bytes make 169.
constexpr std::size_t RoomSize = 169;  // Topic 0 (40 characters), reserved 41..168

// Lays the bytes out by hand instead of through RECCHATROOM, so a wrong struct layout shows as a
// difference. Topic must be at most 40 characters: the length byte takes its full size, but the
// loop copies only 40.
std::vector<uint8_t> Room(const std::string& Topic, uint8_t Filler) {
    std::vector<uint8_t> r(RoomSize, Filler);
    r[0] = static_cast<uint8_t>(Topic.size());
    for (std::size_t i = 0; i < 40; ++i) r[1 + i] = i < Topic.size() ? static_cast<uint8_t>(Topic[i]) : 0;
    return r;
}

class ChatRooms : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&BBSCFG, 0, sizeof BBSCFG);
        BBSCFG.DataPath = Dir.Slash();
    }
    fs::path File() const { return Dir / "chatroom.dat"; }

    TempDir Dir;
    TBinFile RoomFile;
};

TEST_F(ChatRooms, AMissingFileIsMadeWith99RoomsCalledNone) {
    ASSERT_TRUE(CREATECHATROOMS(RoomFile));
    std::vector<uint8_t> want;
    for (int r = 0; r < 99; ++r) {
        std::vector<uint8_t> room = Room("None", 0);
        want.insert(want.end(), room.begin(), room.end());
    }
    EXPECT_EQ(ReadAll(File()), want);
    // The caller's file object must come back closed after the file is made.
    EXPECT_FALSE(RoomFile.IsOpen());
}

TEST_F(ChatRooms, AnExistingFileIsNeverWrittenOver) {
    // A short, damaged file, and one that another program holds.
    std::vector<uint8_t> shortFile = Room("Kept", 7);
    // 100 bytes is less than one record, so topping up or rebuilding the file would change its
    // size.
    WriteAll(File(), shortFile.data(), 100);
    ASSERT_TRUE(CREATECHATROOMS(RoomFile));
    EXPECT_EQ(ReadAll(File()).size(), 100u);

    WriteAll(File(), shortFile.data(), shortFile.size());
    // flock ties the lock to this open of the file, so it also blocks other opens within the same
    // process.
    int fd = ::open(File().c_str(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_TRUE(CREATECHATROOMS(RoomFile));
    RECCHATROOM rec;
    std::memset(&rec, 0, sizeof rec);
    rec.Topic = "in memory";
    EXPECT_FALSE(GETCHATROOM(RoomFile, 1, rec));  // busy: the record stays
    EXPECT_EQ(rec.Topic.str(), "in memory");
    ::close(fd);
    EXPECT_EQ(ReadAll(File()), shortFile);
}

TEST_F(ChatRooms, RoomsAreRecordsFromOneAndKeepTheirReservedBytes) {
    std::vector<uint8_t> file;
    for (int r = 1; r <= 99; ++r) {
        // The filler equals the room number, so the reserved bytes tell which record they came
        // from.
        std::vector<uint8_t> room = Room("Topic " + std::to_string(r), static_cast<uint8_t>(r));
        file.insert(file.end(), room.begin(), room.end());
    }
    WriteAll(File(), file.data(), file.size());
    RECCHATROOM rec;
    ASSERT_TRUE(GETCHATROOM(RoomFile, 7, rec));
    EXPECT_EQ(rec.Topic.str(), "Topic 7");
    rec.Topic = "A new topic";
    ASSERT_TRUE(PUTCHATROOM(RoomFile, 7, rec));
    std::vector<uint8_t> want = file;
    std::vector<uint8_t> room = Room("A new topic", 7);
    room.resize(41);  // the reserved bytes as they were read
    // Room 7 starts at 6 * 169 = 1014; a write that strays into a neighbour breaks the whole-file
    // comparison.
    std::copy(room.begin(), room.end(), want.begin() + 6 * RoomSize);
    EXPECT_EQ(ReadAll(File()), want);
    // 0 and 100 lie just outside the valid rooms 1 to 99. A put to 100 that got through would
    // lengthen the file.
    for (uint8_t bad : {0, 100, 255}) {
        EXPECT_FALSE(GETCHATROOM(RoomFile, bad, rec)) << int(bad);
        EXPECT_FALSE(PUTCHATROOM(RoomFile, bad, rec)) << int(bad);
    }
    EXPECT_EQ(ReadAll(File()), want);
}

}  // namespace
