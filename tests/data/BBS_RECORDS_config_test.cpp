// The configuration and user records against fixtures packed by hand from
// the layout tables (tests/fixtures/records/make_records.py).
#include "data/BBS_RECORDS.h"

#include <gtest/gtest.h>

#include "tests/data/records_fixture.h"

namespace {

using namespace records_test;

// The fixtures, made once per test program.
const fs::path& FixtureDir() {
    // Function-local statics keep the directory alive from the first call until the program ends,
    // so the tests share one set of files and the returned reference stays valid.
    static TempDir dir;
    static bool made = false;
    if (!made) {
        MakeFixtures(dir.Path);
        // Set only after the fixtures are made, so if MakeFixtures throws, the next call tries
        // again.
        made = true;
    }
    return dir.Path;
}

TEST(RecConfig, FixtureReadsFieldByField) {
    auto bytes = ReadAll(FixtureDir() / "kelvox.dat");
    // The file must hold exactly one record. Padding or a resized field would change sizeof and
    // stop the test here, before dozens of misleading field failures.
    ASSERT_EQ(bytes.size(), sizeof(RECCONFIG));
    auto c = Load<RECCONFIG>(bytes);

    EXPECT_EQ(c.DataVersion.str(), "1.12 A47");
    EXPECT_FIELD(c.SystemCalls, 123456u);
    EXPECT_EQ(c.SystemPath.str(), "/bbs/");
    EXPECT_EQ(c.DataPath.str(), "/bbs/data/");
    EXPECT_EQ(c.LogPath.str(), "/bbs/logs/");
    EXPECT_EQ(c.MsgsPath.str(), "/bbs/msgs/");
    EXPECT_EQ(c.ThemePath.str(), "/bbs/themes/");
    EXPECT_EQ(c.Python2Library.str(), "libpython2.7.so.1.0");
    EXPECT_EQ(c.Python3Library.str(), "libpython3.11.so.1.0");
    EXPECT_EQ(c.SemaphorePath.str(), "/bbs/semaphore/");
    EXPECT_EQ(c.InboundPath.str(), "/bbs/echomail/in/");
    EXPECT_EQ(c.InboundUnsecurePath.str(), "/bbs/echomail/unsecure/");
    EXPECT_EQ(c.OutboundPath.str(), "/bbs/echomail/out/");

    EXPECT_EQ(c.BBSName.str(), "Kelvox Test BBS");
    EXPECT_EQ(c.BBSLocation.str(), "Somewhere, Earth");
    EXPECT_EQ(c.SysopName.str(), "Sysop Sam");
    EXPECT_EQ(c.SysopPassword.str(), "SYSPW");
    EXPECT_EQ(c.SystemPassword.str(), "SYSTEMPW");
    EXPECT_EQ(c.FeedbackTo.str(), "Sysop Sam");
    EXPECT_FIELD(c.InactivityTimeout, 600);
    EXPECT_EQ(c.DefaultStartMenu.str(), "main");
    EXPECT_EQ(c.DefaultTheme.str(), "default");
    EXPECT_FIELD(c.AskEmulation, 2);
    EXPECT_FIELD(c.DefaultScreenLines, 25);
    EXPECT_FIELD(c.DefaultScreenCols, 80);
    EXPECT_FIELD(c.SysopHoursStart, 8);
    EXPECT_FIELD(c.SysopHoursEnd, 22);
    EXPECT_FIELD(c.ChatFeedback, 1);
    EXPECT_FIELD(c.ChatLogging, 0);
    EXPECT_EQ(c.SysopACS.str(), "s255");
    EXPECT_FIELD(c.LocalCodePage, 1);
    EXPECT_FIELD(c.ConfigTheme, 4);
    EXPECT_EQ(c.QwkNetMenu.str(), "qwknet");

    EXPECT_FIELD(c.LoginTime, 15);
    EXPECT_FIELD(c.LoginAttempts, 3);
    EXPECT_FIELD(c.MaxPasswordAttempts, 4);
    EXPECT_FIELD(c.ForcePasswordDays, 90);
    EXPECT_FIELD(c.AllowPasswordInquiry, 1);
    EXPECT_FIELD(c.UseMatrix, 1);
    EXPECT_EQ(c.MatrixMenu.str(), "matrix");
    EXPECT_EQ(c.MatrixPassword.str(), "MATRIXPW");
    EXPECT_EQ(c.MatrixACS.str(), "s20");
    EXPECT_EQ(c.InvisibleACS.str(), "s100");
    EXPECT_EQ(c.SeeInvisibleACS.str(), "s200");
    EXPECT_EQ(c.MultiLoginACS.str(), "s250");
    // One sum stands for four fields. A failure shows that the total is not 4 but not which field
    // is off, and two errors that cancel out would pass.
    EXPECT_EQ(c.AskTheme + c.LoginAfterApply + c.DefaultCodePage + c.AutoWhitelistIP, 4);

    // First and last macro plus an empty one between them, which checks the spacing of the entries
    // as well as the start of the array.
    EXPECT_EQ(c.ConsoleMacro[0].str(), "macro one");
    EXPECT_EQ(c.ConsoleMacro[7].str(), "macro eight");
    EXPECT_TRUE(c.ConsoleMacro[3].empty());
    EXPECT_FIELD(c.ConsoleStatusBar, 1);
    EXPECT_FIELD(c.ConsoleColor[0], 0x1F);
    EXPECT_FIELD(c.ConsoleColor[2], 0x4E);

    EXPECT_FIELD(c.AllowNewUsers, 1);
    EXPECT_FIELD(c.NewUserSecurity, 10);
    EXPECT_EQ(c.NewUserPassword.str(), "NEWPW");
    EXPECT_FIELD(c.NewUserFeedback, 1);
    EXPECT_FIELD(c.StartMsgGroup, 3);
    EXPECT_FIELD(c.StartFileGroup, 4);
    EXPECT_FIELD(c.UseUSAPhone, 1);
    EXPECT_FIELD(c.UserNameFormat, 3);
    EXPECT_FIELD(c.StartMsgPointers, 2);
    EXPECT_FIELD(c.StartPointerValue, 9999);
    // Brace initialization refuses narrowing, so widening one of these fields beyond a byte
    // becomes a compile error here. The order must match expect_choices entry for entry.
    const uint8_t choices[] = {c.NewUserDateType, c.NewUserEditor, c.NewUserHotKeys,
                               c.NewUserNodeChat, c.NewUserFileList, c.NewUserMsgReader,
                               c.NewUserMailIndex, c.NewUserMsgIndex, c.NewUserQuoteMode,
                               c.NewUserProtocol};
    const uint8_t expect_choices[] = {4, 1, 2, 0, 1, 2, 0, 1, 2, 1};
    // The bound 10 must equal the length of both arrays. The index is streamed so that a failure
    // tells which choice was wrong.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(choices[i], expect_choices[i]) << i;
    // Ask flags alternate with the offset: odd offsets hold 1.
    EXPECT_FIELD(c.AskThemeNew, 1);       // 1993
    // The offsets in these remarks give the expected value: 1994 is even and holds 0, while 2003
    // further down is odd and holds 1. Fields one byte apart therefore differ, and a shift by one
    // flips the result.
    EXPECT_FIELD(c.AskRealName, 0);       // 1994
    EXPECT_FIELD(c.AskGender, 0);         // 2002
    EXPECT_FIELD(c.AskEmail, 1);          // 2003
    EXPECT_FIELD(c.AskScreenSize, 1);     // 2005
    // Outside the alternating pattern, with a value of its own.
    EXPECT_FIELD(c.AskCodePage, 3);
    EXPECT_FIELD(c.NewUserTaglines, 2);
    EXPECT_FIELD(c.OptionalField[0].Ask, 1);
    EXPECT_EQ(c.OptionalField[0].Desc.str(), "Field 1");
    EXPECT_FIELD(c.OptionalField[0].Kind, 1);
    // The tenth entry sits nine entry sizes after the first, so an error of one byte in the entry
    // size moves it by nine bytes.
    EXPECT_EQ(c.OptionalField[9].Desc.str(), "Field 10");
    EXPECT_FIELD(c.OptionalField[9].Kind, 9);
    EXPECT_FIELD(c.OptionalField[9].Field, 40);
    EXPECT_FIELD(c.OptionalField[9].Max, 60);
    EXPECT_FIELD(c.OptionalField[4].Ask, 0);

    EXPECT_FIELD(c.MsgListCompress, 1);
    EXPECT_FIELD(c.MsgListColumns, 2);
    EXPECT_FIELD(c.MaxAutoSigLines, 5);
    EXPECT_EQ(c.DefaultOrigin.str(), "Kelvox test origin");
    EXPECT_FIELD(c.NetCrash, 1);
    EXPECT_FIELD(c.NetHold, 0);
    EXPECT_FIELD(c.NetKillSent, 1);
    EXPECT_FIELD(c.ColorQuote, 0x03);
    EXPECT_FIELD(c.ColorKludge, 0x05);
    EXPECT_EQ(c.ExtReplyACS.str(), "s50");
    EXPECT_EQ(c.AttachACS.str(), "s60");
    EXPECT_EQ(c.MsgUploadACS.str(), "s70");
    EXPECT_FIELD(c.ForceNodelistMatch, 1);
    EXPECT_FIELD(c.AnsiPrefix, 2);
    EXPECT_FIELD(c.AskMessagePost, 1);

    // Slot 0 and slot 49 are filled and slot 1 is empty, here and in NetPrimary. Reading a far
    // slot correctly depends on the size of the address record, and the empty slot shows that
    // values do not spill into the neighbour.
    EXPECT_FIELD(c.NetAddress[0].Zone, 1);
    EXPECT_FIELD(c.NetAddress[0].Net, 2);
    EXPECT_FIELD(c.NetAddress[0].Node, 3);
    EXPECT_FIELD(c.NetAddress[0].Point, 4);
    EXPECT_FIELD(c.NetAddress[49].Zone, 21);
    EXPECT_FIELD(c.NetAddress[49].Node, 100);
    EXPECT_FIELD(c.NetAddress[1].Zone, 0);
    EXPECT_FIELD(c.NetPrimary[0], 1);
    EXPECT_FIELD(c.NetPrimary[49], 1);
    EXPECT_FIELD(c.NetPrimary[1], 0);
    EXPECT_EQ(c.NetDomain[0].str(), "fidonet");
    EXPECT_EQ(c.NetDomain[49].str(), "fsxnet");
    EXPECT_EQ(c.NetDesc[0].str(), "FidoNet primary");
    EXPECT_EQ(c.NetDesc[49].str(), "fsxNet");

    // The four log settings are separate members, not an array, so pointers to them let one loop
    // check them all. Only the level differs by log, in the order given by levels.
    const RECLOGROLLER* logs[] = {&c.LogServer, &c.LogSlot2, &c.LogPoll, &c.LogSlot4};
    const uint8_t levels[] = {1, 2, 3, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FIELD(logs[i]->Level, levels[i]) << i;
        EXPECT_FIELD(logs[i]->RollType, 2) << i;
        EXPECT_FIELD(logs[i]->FilesToKeep, 9999) << i;
        EXPECT_FIELD(logs[i]->RollSizeKB, 10000u) << i;
        EXPECT_FIELD(logs[i]->Cached, 1) << i;
        EXPECT_EQ(logs[i]->DateFormat.str(), "YYYY-MM-DD HH:II:SS") << i;
    }

    EXPECT_FIELD(c.QwkMaxBase, 500);
    EXPECT_FIELD(c.QwkMaxPacket, 2000);
    EXPECT_EQ(c.QwkArchive.str(), "ZIP");
    EXPECT_EQ(c.QwkBBSID.str(), "KELVOX");
    EXPECT_EQ(c.QwkWelcome.str(), "welcome.txt");
    EXPECT_EQ(c.QwkNews.str(), "news.txt");
    EXPECT_EQ(c.QwkGoodbye.str(), "goodbye.txt");
    EXPECT_EQ(c.QwkLocalPath.str(), "/bbs/qwk/local/");
    EXPECT_EQ(c.QwkRepPath.str(), "/bbs/qwk/rep/");

    EXPECT_FIELD(c.FileListCompress, 1);
    EXPECT_FIELD(c.FileListColumns, 2);
    EXPECT_FIELD(c.UploadDupeScan, 2);
    EXPECT_FIELD(c.UploadBase, 7);
    EXPECT_FIELD(c.DIZImport, 1);
    // Needs 30 bits, so a field cut to 16 bits would not hold it, yet it still fits a signed
    // 32-bit integer.
    EXPECT_FIELD(c.MinUploadSpace, 999999999);
    EXPECT_FIELD(c.MinCDROMSpace, 2048);
    EXPECT_FIELD(c.MaxDescLines, 99);
    EXPECT_FIELD(c.DefaultProtocol, 'Z');
    EXPECT_FIELD(c.TestUploads, 1);
    EXPECT_FIELD(c.TestPassLevel, 3);
    EXPECT_EQ(c.TestCmdLine.str(), "test.sh @FILE@");
    EXPECT_EQ(c.AutoValidateACS.str(), "s201");
    EXPECT_EQ(c.SeeUnvalidatedACS.str(), "s202");
    EXPECT_EQ(c.DLUnvalidatedACS.str(), "s203");
    EXPECT_EQ(c.SeeFailedACS.str(), "s204");
    EXPECT_EQ(c.DLFailedACS.str(), "s205");
    EXPECT_EQ(c.SeeOfflineACS.str(), "s206");
    EXPECT_FIELD(c.DownloadViaFTP, 1);
    EXPECT_FIELD(c.DownloadViaWeb, 1);

    EXPECT_EQ(c.DomainName.str(), "bbs.example.org");
    EXPECT_FIELD(c.StartHidden, 1);
    EXPECT_FIELD(c.MaxNodes, 32);
    EXPECT_FIELD(c.MaxPollThreads, 9);
    EXPECT_FIELD(c.SMTPEnable, 1);
    EXPECT_FIELD(c.SMTPUseTLS, 2);
    EXPECT_EQ(c.SMTPHost.str(), "smtp.example.org:587");
    EXPECT_EQ(c.SMTPLogin.str(), "mailer");
    // A length of 128 is the first that a signed byte cannot hold; read as signed it would be
    // -128, so this checks that the length byte is unsigned.
    EXPECT_EQ(c.SMTPPassword.str(), std::string(128, 'x'));
    EXPECT_FIELD(c.SMTPAuth, 3);
    EXPECT_FIELD(c.SMTPIPType, 3);
    EXPECT_FIELD(c.PWResetByEmail, 1);
    EXPECT_FIELD(c.PWMinLength, 8);
    EXPECT_FIELD(c.PWMinUpper, 1);
    EXPECT_FIELD(c.PWMinDigits, 2);
    EXPECT_FIELD(c.PWMinSymbols, 3);
    EXPECT_FIELD(c.PWStorage, PBKDF2_SHA512_Hash);
    EXPECT_FIELD(c.PWIterations, 3000);
    EXPECT_FIELD(c.DisableTimeLimits, 1);
    EXPECT_FIELD(c.PollUploadLimit, 999999);
    EXPECT_FIELD(c.PollDownloadLimit, 12345);

    // The names count from 0 while the flag bits count from 1: Z is name 25 here, but bit 26 in
    // the masks built with 'Z' - 64. Code that pairs a name with its flag has to allow for that.
    EXPECT_EQ(c.FlagNames1[0].str(), "One A");
    EXPECT_EQ(c.FlagNames1[25].str(), "One Z");
    EXPECT_EQ(c.FlagNames2[0].str(), "Two A");
    EXPECT_EQ(c.FlagNames2[25].str(), "Two Z");
    EXPECT_EQ(c.EchoFlagNames[0].str(), "Echo A");
    EXPECT_EQ(c.EchoFlagNames[25].str(), "Echo Z");

    // Reserved ranges carry what the file held.
    EXPECT_FIELD(c.Reserved1[0], 1);
    EXPECT_FIELD(c.Reserved1[3], 4);
    // The values near the two ends of a range differ, 0xAA and 0xAB here, so a range that starts
    // too early or has the wrong length does not pass by chance.
    EXPECT_FIELD(c.Reserved2[0], 0xAA);
    EXPECT_FIELD(c.Reserved2[80], 0xAB);
    EXPECT_FIELD(c.Reserved3[0], 0x55);
    EXPECT_FIELD(c.Reserved4, 0x66);
    EXPECT_FIELD(c.Reserved5[0], 0x77);
    EXPECT_FIELD(c.Reserved5[30], 0x78);
    EXPECT_FIELD(c.Reserved6[1], 0x89);
    EXPECT_FIELD(c.Reserved7[0], 0x99);
    EXPECT_FIELD(c.Reserved7[398], 0x9A);
}

// Writing a record back gives the file's bytes unchanged, and a field set
// through the struct lands at the offset of the layout table.
TEST(RecConfig, WritesBackByteForByte) {
    auto bytes = ReadAll(FixtureDir() / "kelvox.dat");
    auto c = Load<RECCONFIG>(bytes);
    // Sized from the struct, not from the file, so the comparison below also fails when the two
    // sizes disagree.
    std::vector<uint8_t> out(sizeof c);
    std::memcpy(out.data(), &c, sizeof c);
    EXPECT_EQ(out, bytes);

    // Two edits at distant places, one number and one string, after the unchanged copy has been
    // proven equal.
    c.PWIterations = 0x01020304;
    c.NetDesc[1] = "slot two";
    std::memcpy(out.data(), &c, sizeof c);
    // Starts from the file's own bytes, so apart from the two patched places nothing may change.
    // An assignment that touched a neighbouring field would be caught.
    auto expect = bytes;
    // Little-endian order puts the lowest byte first, so 0x01020304 is stored as 4, 3, 2, 1.
    const uint8_t iters[] = {4, 3, 2, 1};
    std::memcpy(expect.data() + 5752, iters, 4);
    // Each description takes 26 bytes beginning with its length. Slot 1 therefore starts at 3273 +
    // 26 = 3299, where the length 8 goes, and the text fills 3300 to 3307.
    expect[3273 + 26] = 8;
    std::memcpy(expect.data() + 3273 + 26 + 1, "slot two", 8);
    EXPECT_EQ(out, expect);
}

TEST(RecUser, FixtureReadsFieldByField) {
    auto bytes = ReadAll(FixtureDir() / "users.dat");
    // The file is three records back to back with no header, so record i starts at i times the
    // record size. The tests below use records 0, 1 and 2 for different cases.
    ASSERT_EQ(bytes.size(), 3 * sizeof(RECUSER));
    auto u = Load<RECUSER>(bytes, 0);

    EXPECT_FIELD(u.PermIdx, 101);
    EXPECT_FIELD(u.Flags, UserWhitelistIP | UserNoKill);
    EXPECT_FIELD(u.Password.Kind, ClearText_Sensitive);
    // The clear text is compared as raw bytes because it has no length byte in front: the first
    // byte is already S. Comparing seven bytes includes the zero that ends the six letters.
    EXPECT_EQ(std::memcmp(u.Password.ClearText, "Secret\0", 7), 0);
    EXPECT_EQ(u.Handle.str(), "ALICE");
    EXPECT_EQ(u.RealName.str(), "Alice Smith");
    EXPECT_EQ(u.Address.str(), "1 Main Street");
    EXPECT_EQ(u.City.str(), "Springfield, IL");
    EXPECT_EQ(u.ZipCode.str(), "627010000");
    EXPECT_EQ(u.HomePhone.str(), "217-555-0100");
    EXPECT_EQ(u.DataPhone.str(), "217-555-0199");
    EXPECT_FIELD(u.Birthday, 2447893);
    EXPECT_FIELD(u.Gender, 'F');
    EXPECT_EQ(u.Email.str(), "user@example.org");
    EXPECT_EQ(u.OptionalData[0].str(), "answer 1");
    EXPECT_EQ(u.OptionalData[9].str(), "answer 10");
    EXPECT_EQ(u.UserNote.str(), "a note");
    EXPECT_EQ(u.Theme.str(), "default");
    // A is bit 1 and Z is bit 26, so the mask is 2 + 67108864 = 67108866.
    EXPECT_FIELD(u.AF1, (1u << ('A' - 64)) | (1u << ('Z' - 64)));
    EXPECT_FIELD(u.AF2, 1u << ('C' - 64));
    EXPECT_FIELD(u.Security, 255);
    EXPECT_FIELD(u.Expires, 2460000);
    EXPECT_FIELD(u.ExpiresTo, 10);
    EXPECT_FIELD(u.LastPWChange, 2459000);
    EXPECT_EQ(u.StartMenu.str(), "start");
    EXPECT_EQ(u.Archive.str(), "ZIP");
    EXPECT_FIELD(u.QwkFiles, 1);
    EXPECT_FIELD(u.DateType, 3);
    EXPECT_FIELD(u.UseTagLines, 2);
    EXPECT_FIELD(u.TaglineDB, 1);
    EXPECT_EQ(u.LastIP.str(), "2001:db8::1");
    EXPECT_EQ(u.LastHost.str(), "host.example.org");
    EXPECT_FIELD(u.FirstOn, 1600000000);
    EXPECT_FIELD(u.LastOn, 1700000000);
    EXPECT_FIELD(u.Calls, 5);
    EXPECT_FIELD(u.CallsToday, 2);
    // The full unsigned 16-bit range; read as signed, this would be -1.
    EXPECT_FIELD(u.DLs, 65535);
    EXPECT_FIELD(u.DLsToday, 3);
    EXPECT_FIELD(u.DLk, 100000);
    EXPECT_FIELD(u.DLkToday, 300);
    EXPECT_FIELD(u.ULs, 40);
    EXPECT_FIELD(u.ULk, 4000);
    EXPECT_FIELD(u.Posts, 77);
    EXPECT_FIELD(u.Emails, 9);
    EXPECT_FIELD(u.TimeLeft, 1440);
    EXPECT_FIELD(u.TimeBank, 65000);
    EXPECT_FIELD(u.LastFBase, 5);
    EXPECT_FIELD(u.LastMBase, 6);
    EXPECT_FIELD(u.LastMGroup, 7);
    EXPECT_FIELD(u.LastFGroup, 8);
    // The first entry, entry 19 and an empty one between them check the start and the spacing of
    // the array.
    EXPECT_FIELD(u.Voted[0], 1);
    EXPECT_FIELD(u.Voted[19], 4);
    EXPECT_FIELD(u.Voted[10], 0);
    EXPECT_FIELD(u.EditType, 2);
    EXPECT_FIELD(u.FileList, 1);
    EXPECT_FIELD(u.SigUse, 1);
    EXPECT_FIELD(u.SigOffset, 123456);
    EXPECT_FIELD(u.SigLines, 4);
    // Six one-line settings share a sum, so only their total of 6 is checked, not the value of
    // each.
    EXPECT_EQ(u.HotKeys + u.MReadType + u.UseMIndex + u.UseQuoteWin + u.UseEIndex + u.NodeChat, 6);
    EXPECT_FIELD(u.Protocol, 'Z');
    EXPECT_FIELD(u.QwkExtended, 1);
    EXPECT_FIELD(u.QwkNetwork, 42);
    EXPECT_FIELD(u.EmailValDate, 1650000000);
    EXPECT_FIELD(u.Doors, 12);
    EXPECT_FIELD(u.Reserved1[0], 0x11);
    EXPECT_FIELD(u.Reserved1[60], 0x12);
    EXPECT_FIELD(u.Reserved2[0], 0x21);
    EXPECT_FIELD(u.Reserved2[78], 0x22);
    EXPECT_FIELD(u.Reserved3[0], 0x31);
    EXPECT_FIELD(u.Reserved3[15], 0x32);
    EXPECT_FIELD(u.Reserved4[0], 0x41);
    EXPECT_FIELD(u.Reserved4[103], 0x42);

    // Loading index 1 checks the step from one record to the next, since Bob's fields come out
    // right only if the record size is exact.
    auto bob = Load<RECUSER>(bytes, 1);
    EXPECT_FIELD(bob.PermIdx, 102);
    // Masks a single bit, so other flags in Bob's record do not affect the result.
    EXPECT_TRUE(bob.Flags & UserDeleted);
}

TEST(RecUser, WritesBackByteForByte) {
    auto bytes = ReadAll(FixtureDir() / "users.dat");
    for (std::size_t i = 0; i < 3; ++i) {
        auto u = Load<RECUSER>(bytes, i);
        // Compares the object in memory with its slice of the file. Record 2 holds the oversized
        // length bytes, so this also proves that clamping happens when the text is read and leaves
        // the stored byte alone.
        EXPECT_EQ(std::memcmp(&u, bytes.data() + i * sizeof u, sizeof u), 0) << i;
    }
}

// A length byte above the field's capacity reads as the capacity.
TEST(RecUser, LengthBytesAreClamped) {
    auto bytes = ReadAll(FixtureDir() / "users.dat");
    auto u = Load<RECUSER>(bytes, 2);
    // The stored length is larger than this; size() reports the capacity, 30 for the handle and 4
    // for the archive below.
    EXPECT_EQ(u.Handle.size(), 30u);
    // Only the first five characters are compared, because the clamped text runs over the full 30
    // and includes whatever follows the name.
    EXPECT_EQ(u.Handle.str().substr(0, 5), "Carol");
    EXPECT_EQ(u.Archive.size(), 4u);
    // A string with a normal length in the same record still reads exactly, so the clamping
    // affects only the damaged ones.
    EXPECT_EQ(u.RealName.str(), "Carol King");
}

// Byte 0 is the kind, and the bytes after it serve either as clear text or as a hash record. Code
// must look at the kind before it uses either view, since both are readable at any time.
TEST(RecUser, PasswordHashFieldsOverlayTheClearText) {
    auto bytes = ReadAll(FixtureDir() / "users.dat");
    auto u = Load<RECUSER>(bytes, 0);
    // The same bytes 1..4 read as the iteration count of a hash record.
    int32_t iters;
    // Copying the four letters into an integer gives the value they have on this machine, so the
    // expectation needs no hand-computed constant.
    std::memcpy(&iters, "Secr", 4);
    EXPECT_FIELD(u.Password.Hash.Iterations, iters);
    // The casts to byte pointers make the difference count bytes. The salt starts at 5, after the
    // kind byte and the four-byte iteration count.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&u.Password.Hash.Salt) -
                  reinterpret_cast<uint8_t*>(&u.Password), 5);
    // The key starts at 37, which leaves 37 - 5 = 32 bytes for the salt before it. Changing the
    // width of either earlier field would move the key and make stored hashes unreadable.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&u.Password.Hash.Key) -
                  reinterpret_cast<uint8_t*>(&u.Password), 37);
}

}  // namespace
