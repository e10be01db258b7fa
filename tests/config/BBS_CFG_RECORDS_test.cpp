// The event, archiver and protocol editors on an in-memory console with
// keys from a pipe; their files are read at the byte offsets of the
// records' layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "config/BBS_CFG_ARCHIVE.h"
#include "config/BBS_CFG_EVENTS.h"
#include "config/BBS_CFG_PROTOCOL.h"
#include "tests/session/io_fixture.h"

namespace {

using session_test::IOTest;

const std::string Down = "\x1b[B", Esc = "\x1b", CtrlY = "\x19";

class Records : public IOTest {
protected:
    // A file that can't be opened gives an empty string, the same as an empty file.
    std::string Bytes(const std::string& Name) const {
        std::ifstream f(Data() / Name, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    std::vector<std::string> Recs(const std::string& Name, std::size_t Size) const {
        const std::string b = Bytes(Name);
        std::vector<std::string> r;
        // Only whole records are returned; a shorter rest at the end of the file is dropped, so
        // the record count alone doesn't prove the file size.
        for (std::size_t i = 0; i + Size <= b.size(); i += Size) r.push_back(b.substr(i, Size));
        return r;
    }
    // The byte at the offset is the length and the text follows it. The cast keeps lengths above
    // 127 from turning negative.
    static std::string Pstr(const std::string& R, std::size_t At) {
        return R.substr(At + 1, static_cast<uint8_t>(R[At]));
    }
    // The bytes are copied into the low end of a zeroed value, which relies on a little-endian
    // machine. A 2-byte field then needs its sign restored: FF FF reads as 65535 and becomes -1.
    static int32_t Int(const std::string& R, std::size_t At, int Bytes) {
        int32_t v = 0;
        std::memcpy(&v, R.data() + At, static_cast<std::size_t>(Bytes));
        if (Bytes == 2) v = static_cast<int16_t>(v);
        return v;
    }
};

TEST(EventLine, TimeAndDaysByType) {
    struct Case {
        uint8_t Type;
        int16_t Time;
        const char* When;
        const char* Days;
    };
    // ExecTime counts minutes, so 1439 is 23 * 60 + 59, or 23:59. Type 4 shows the minute only:
    // 425 gives 00:05. Types 1 and 5 show no time, and the days appear for types 0 and 2 alone.
    const std::vector<Case> cases = {
        {0, 7 * 60 + 5, "07:05", "S-T---S"}, {4, 7 * 60 + 5, "00:05", ""}, {1, 7 * 60 + 5, "  N/A", ""},
        {5, 0, "  N/A", ""},                 {3, 90, "01:30", ""},         {2, 1439, "23:59", "S-T---S"},
    };
    for (const Case& c : cases) {
        RECEVENT e{};
        e.Active = 1;
        e.EvType = c.Type;
        e.ExecTime = c.Time;
        e.Name = "Nightly";
        // Days 0, 2 and 6 are set for every case, so an empty days column comes from the type and
        // not from missing days.
        e.ExecDays[0] = e.ExecDays[2] = e.ExecDays[6] = 1;
        const std::string line = EVENTLINE(e);
        EXPECT_EQ(line.substr(0, 8), "Yes     ") << line;
        EXPECT_EQ(line.substr(52, 5), c.When) << line;
        EXPECT_EQ(line.substr(59), c.Days) << line;
    }
}

TEST_F(Records, EventsAreInsertedEditedAndMovedBefore) {
    // Three new events; the second gets 23:59 and a description.
    Type("/I/I/I");
    // Down and Enter open the middle event. Hour and minute are typed in separate fields, and
    // Ctrl-Y empties each field before the new text goes in.
    TypeLater(Down + "\r" + "D" + CtrlY + "Second\r" + "E" + CtrlY + "23\r" + "M" + CtrlY + "59\r" + "H" + CtrlY +
              "./run.sh\r" + "P" + "0" + Esc + Esc);
    CONFIGURATION_EVENTS();
    // Again: copy the third (still "New Event") and move it before the first.
    Type(Down + Down + "/C\x1b[A\x1b[A/M" + Esc);
    CONFIGURATION_EVENTS();
    const auto r = Recs("event.dat", 640);
    ASSERT_EQ(r.size(), 3u);
    // Before the move: indexes 3 (inserted last, at the top), 2, 1; after
    // it the third first: 1, 3, 2.
    EXPECT_EQ(Int(r[0], 0, 4), 1);
    EXPECT_EQ(Int(r[1], 0, 4), 3);
    EXPECT_EQ(Int(r[2], 0, 4), 2);
    EXPECT_EQ(Pstr(r[2], 6), "Second");
    EXPECT_EQ(Int(r[2], 48, 2), 1439);
    EXPECT_EQ(Pstr(r[2], 57), "./run.sh");
    EXPECT_EQ(r[2][552] & 1, 1);
    EXPECT_EQ(r[2][50], 1);  // Sunday
    EXPECT_EQ(Pstr(r[0], 6), "New Event");
}

// With no events in the list, delete, copy and paste must all leave the file without a record.
TEST_F(Records, AFreshEventFileIsEmptyAndDeleteOnTheLastLineDoesNothing) {
    Type("/D/C/P" + Esc);
    CONFIGURATION_EVENTS();
    EXPECT_EQ(Bytes("event.dat").size(), 0u);
}

TEST_F(Records, ArchiversNewCopyPasteAndUpperCaseExtension) {
    // Paste before a copy does nothing; insert; edit; copy and paste.
    Type("/P/I\r" + std::string("A") + "X" + CtrlY + "zip\r" + "O" + "P" + CtrlY + "zip -q %1 %3\r" + "U" + CtrlY +
         "unzip -o -q %1 -d %2\r" + Esc + "/C/P" + Esc);
    CONFIGURATION_ARCHIVEEDITOR();
    const auto r = Recs("archive.dat", 281);
    // Two records, not three: the /P typed before any copy added nothing.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], r[1]);
    // O steps the platform on by one from the value a new record starts with.
    EXPECT_EQ(r[0][0], OSTYPE_THISPLATFORM + 1);  // one on from this platform
    EXPECT_EQ(r[0][1], 1);
    EXPECT_EQ(Pstr(r[0], 2), "New archive");
    // The extension was typed in lower case and is stored in capitals.
    EXPECT_EQ(Pstr(r[0], 33), "ZIP");
    EXPECT_EQ(Pstr(r[0], 38), "zip -q %1 %3");
    EXPECT_EQ(Pstr(r[0], 119), "unzip -o -q %1 -d %2");
}

TEST_F(Records, ANewArchiverListsAsNotActiveNewForThisPlatform) {
    Type("/I");
    TypeLater(Esc);
    CONFIGURATION_ARCHIVEEDITOR();
    ASSERT_GE(Snapshot.size(), 10u);
    // The active and extension columns take 12 characters and the name with its gap 14, so the
    // platform name must fill exactly 7 of the 33 compared.
    EXPECT_EQ(Snapshot[8].substr(14, 33), "No   NEW    " + CFGOSNAME(OSTYPE_THISPLATFORM) + "   New archive");
}

TEST_F(Records, ProtocolCommandsHoldSixtyCharacters) {
    const std::string sixty(60, 's'), more = sixty + "x";
    Type("/I");
    // One character more than the field holds is typed. The send command has its length at byte 45
    // and its text at 46 to 105, so a 61st character would land on the length byte of the next
    // command at 106.
    TypeLater("\rS" + CtrlY + more + "\r" + "R" + CtrlY + "rz\r" + "K!" + "\r" + Esc + Esc);
    CONFIGURATION_PROTOCOLEDITOR();
    const auto r = Recs("protocol.dat", 167);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(static_cast<uint8_t>(r[0][45]), 60);
    EXPECT_EQ(r[0].substr(46, 60), sixty);
    EXPECT_EQ(Pstr(r[0], 106), "rz");
    EXPECT_EQ(r[0][3], '!');
    EXPECT_EQ(Pstr(r[0], 4), "New protocol");
    EXPECT_EQ(r[0][0], OSTYPE_THISPLATFORM);
}

}  // namespace
