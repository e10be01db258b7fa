// The file base object in a scratch BBS root: transfers through real
// shells and archivers, the DSZ log, the limits, scan records, the exported
// file list and the queue commands, with a caller typing from a pipe.

#include "filebase/BBS_FileBase.h"
#include "filebase/M_PROT_XMODEM.h"
#include "foundation/Lib_Socket.h"
#include "foundation/m_Strings.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "data/BBS_DATABASE.h"
#include "data/BBS_InstallRecords.h"
#include "tests/filebase/archive_fixture.h"
#include "tests/menus/general_fixture.h"

namespace {

using namespace general_test;
using archive_test::Bytes;

// Writes the records as they lie in memory, so T must be trivially copyable and laid out like the
// data file. An empty vector gives an empty file.
template <typename T>
void WriteRecords(const fs::path& File, const std::vector<T>& Recs) {
    std::string out;
    for (const T& r : Recs) out.append(reinterpret_cast<const char*>(&r), sizeof r);
    WriteFile(File, out);
}

// FileName is the stem of the base's own files in the data folder, such as general.dir,
// general.des and general.scn. Path is where the files themselves lie. All other fields stay zero,
// which leaves the access conditions empty and so open.
RECFILEBASE Base(uint16_t Index, const std::string& Name, const std::string& FileName,
                 const std::string& Path) {
    RECFILEBASE b{};
    b.Index = Index;
    b.Name = Name;
    b.FileName = FileName;
    b.Path = Path;
    return b;
}

// Date is a packed DOS date with the year since 1980 in its top seven bits. It is unsigned here
// and signed in the record; the cast keeps the bits.
RECFILELIST Entry(const std::string& Name, int32_t Size, uint32_t Date, uint8_t Flags = 0) {
    RECFILELIST f{};
    f.FileName = Name;
    f.Size = Size;
    f.DateTime = static_cast<int32_t>(Date);
    f.Flags = Flags;
    return f;
}

// Each test gets its own node temp folder, temp1, where the transfer script, the transfer log and
// unpacked members land. The caller has user index 7, the number the scan record tests look for.
// Files holds a plain pointer to Core and so is destroyed before the base fixture.
class FileBaseTest : public GeneralRoot {
protected:
    void SetUp() override {
        GeneralRoot::SetUp();
        Temp = Root / "temp1";
        fs::create_directories(Temp);
        Core->TempPath = Temp.string() + "/";
        Core->NodeNum = 1;
        Core->LocalMode = 0;
        Caller().PermIdx = 7;
        Files = std::make_unique<TFileBase>(Core.get());
    }
    void TearDown() override {
        Files.reset();
        GeneralRoot::TearDown();
    }
    std::string TempFile(const std::string& Name) const { return (Temp / Name).string(); }

    fs::path Temp;
    std::unique_ptr<TFileBase> Files;
};

// ---- Protocol commands --------------------------------------------------------

TEST_F(FileBaseTest, ProtocolCommandCodes) {
    // Baud, node number and handle differ from one another, so a mixed-up code shows in the text.
    // In the table %2 is the speed, %3 the path, %4 and %5 the address and host, %6 the handle
    // with blanks turned to underscores, and %7 the node. Unknown codes and a lone % at the end
    // vanish: "a%9b%" leaves "ab". A quote inside a value closes the quoting, adds an escaped
    // quote and opens it again.
    Core->Baud = 38400;
    Core->NodeNum = 3;
    Core->IPAddress = "10.0.0.5";
    Core->HostName = "host.example";
    Caller().Handle = "Night Owl 42";
    struct Case {
        std::string Command, Path, Want;
    };
    const Case cases[] = {
        {"dsz port %1 speed %2 sz %3", "/bbs/files/a.zip",
         "dsz port 1 speed 38400 sz '/bbs/files/a.zip'"},
        {"%6 on %7 from %4 %5", "", "'Night_Owl_42' on 3 from '10.0.0.5' 'host.example'"},
        {"a%9b%", "", "ab"},
        {"%%x", "", "x"},
        {"rz %3", "/up/it's", "rz '/up/it'\\''s'"},
    };
    for (const Case& c : cases) EXPECT_EQ(Files->EXPANDPROTOCOLCOMMAND(c.Command, c.Path), c.Want);
    // Long paths are not cut: a cut inside a quoted path would break it.
    std::string path = "/" + std::string(300, 'p');
    EXPECT_EQ(Files->EXPANDPROTOCOLCOMMAND("sz %3", path), "sz '" + path + "'");
}

TEST_F(FileBaseTest, HostileValuesReachTheProgramUnchangedAndRunNothing) {
    // The address, host name and path each carry a touch command behind a semicolon, backticks or
    // $( ). If the shell ran one of them, the file "ran" would appear, so its absence below shows
    // that the values were taken as plain text.
    const std::string marker = TempFile("ran");
    Core->IPAddress = "1.2.3.4; touch " + marker;
    Core->HostName = "h'o`touch " + marker + "` $(touch " + marker + ")";
    Caller().Handle = "Night Owl 42";
    const std::string path = TempFile("it's $(touch " + marker + "); a b.zip");
    // Our expansion drops unknown % codes, so the lines come from echo.
    Files->CurrentProtocol.SendCmd = "for a in %3 %4 %5 %6;do echo \"$a\";done>\"$DSZLOG.o\"";
    // A link planted where xfer.sh goes must not be written through.
    const std::string victim = (Root / "victim").string();
    WriteFile(victim, "keep\n");
    ASSERT_EQ(::symlink(victim.c_str(), TempFile("xfer.sh").c_str()), 0);

    ASSERT_TRUE(Files->EXECUTEPROTOCOL(xferSendFile, path, true));

    // The output name is built from $DSZLOG, so finding xfer.log.o also shows that the export took
    // effect. Each value fills one line of its own, unsplit at its blanks.
    EXPECT_EQ(ReadFile(TempFile("xfer.log.o")),
              path + "\n" + Core->IPAddress + "\n" + Core->HostName + "\nNight_Owl_42\n");
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(ReadFile(victim), "keep\n");
    struct stat st {};
    // lstat looks at the entry itself. stat would follow a link to the victim, which is a regular
    // file too, and the next check would pass even with the link still in place.
    ASSERT_EQ(::lstat(TempFile("xfer.sh").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto lines = Lines(ReadFile(TempFile("xfer.sh")));
    // The export has to be the first line, because the command on the second one already uses the
    // variable.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "export DSZLOG='" + TempFile("xfer.log") + "'");
    EXPECT_EQ(lines[1], Files->EXPANDPROTOCOLCOMMAND(Files->CurrentProtocol.SendCmd.str(), path));
}

TEST_F(FileBaseTest, LocalModeRefusesAndDecliningTheStartPromptSendsNothing) {
    // The command only leaves xfer.log.o behind, so that file tells whether a transfer program was
    // started.
    Files->CurrentProtocol.SendCmd = "touch \"$DSZLOG.o\"";
    Prompt(63, "LOCAL");
    Core->LocalMode = 1;
    // The last argument skips the start prompt; local mode refuses regardless.
    EXPECT_FALSE(Files->EXECUTEPROTOCOL(xferSendFile, "/x", true));
    EXPECT_NE(Screen().find("LOCAL"), std::string::npos);
    Core->LocalMode = 0;
    Prompt(65, "SA Start or abort? ");
    // The leading "SA" of prompt 65 gives the accepted keys. Escape must count as abort as well,
    // and after either key nothing may have run.
    for (const char* key : {"A", "\x1b"}) {
        Keys(key);
        EXPECT_FALSE(Files->EXECUTEPROTOCOL(xferSendFile, "/x", false));
        EXPECT_FALSE(fs::exists(TempFile("xfer.log.o")));
    }
    Keys("S");
    EXPECT_TRUE(Files->EXECUTEPROTOCOL(xferSendFile, "/x", false));
    EXPECT_NE(Screen().find("Start or abort?"), std::string::npos);
    EXPECT_TRUE(fs::exists(TempFile("xfer.log.o")));
}

// ---- The DSZ log --------------------------------------------------------------

TEST_F(FileBaseTest, DszLines) {
    // The name starts after the tenth separator, where a run of blanks counts as one: Z, 46532,
    // 19200, bps, 3821, cps, 0, errors, 0 and 1024 come before the path. It ends before the last
    // blank, so "my file.zip" keeps its own blank. The first letter alone decides good or bad,
    // which is why a line too short to hold a name still counts as good.
    struct Case {
        std::string Line, Name;
        bool Good;
    };
    const Case cases[] = {
        {"Z  46532 19200 bps 3821 cps   0 errors     0    1024 /tmp/up/a.zip -1", "a.zip", true},
        {"E  46532 19200 bps 3821 cps   0 errors     0    1024 /tmp/up/a.zip -1", "a.zip", false},
        {"S 0 0 0 0 0 0 0 0 0 /tmp/my file.zip -1", "my file.zip", true},
        {"r 0 0 0 0 0 0 0 0 0 /x/b.txt -1", "b.txt", true},
        {"Z 0 0 0 0 0 0 0 0 0 /x/c.txt -1\r", "c.txt", true},
        {"Z 0 0 0 0 0", "", true},                 // fewer than ten separators
        {"Z 0 0 0 0 0 0 0 0 0 nofield", "", true},  // no serial number field
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        std::istringstream in(c.Line + "\n");
        std::string name;
        // Starts as the opposite of the wanted value, so a call that leaves it alone fails the
        // check.
        bool good = !c.Good;
        Files->DSZGETFILE(in, name, good);
        EXPECT_EQ(name, c.Name);
        EXPECT_EQ(good, c.Good);
    }
}

TEST_F(FileBaseTest, BuiltInProtocolsLogOneLinePerFile) {
    // The two start events write nothing. The two Ok events give a Z line each, and the four Fail
    // and Skip events an E line each, so eight events make six lines. The fields match what
    // DSZGETFILE reads, with ten in front of the path and one behind it.
    TSocketSTDIO line(1024, 1024);
    XMODEMPROTOCOL p(&line, true, false);
    p.PathName = "/x/a b.zip";
    for (LOGFILETYPE e : {lfReceiveStart, lfTransmitStart, lfTransmitOk, lfReceiveOk,
                          lfReceiveFail, lfReceiveSkip, lfTransmitFail, lfTransmitSkip})
        XFERRESULT(p, e);
    const std::string ok = "Z 0 0 0 0 0 0 0 0 0 /x/a b.zip -1\n";
    const std::string bad = "E 0 0 0 0 0 0 0 0 0 /x/a b.zip -1\n";
    EXPECT_EQ(ReadFile(Temp / "xfer.log"), ok + ok + bad + bad + bad + bad);
}

// Each name has a slash, 240 letters and its number, at least 242 characters in all. The number
// keeps names apart once the letters repeat after 26. The list must grow past FILELISTSIZE without
// losing or cutting a name, while its length still fits the uint16_t that MAKETRANSFERLIST
// returns.
TEST_F(FileBaseTest, TheFileListHoldsAFullQueueOfLongPaths) {
    TSocketSTDIO line(1024, 1024);
    XMODEMPROTOCOL p(&line, true, false);
    std::vector<std::string> names;
    for (int i = 0; i < BatchMax; ++i)
        names.push_back("/" + std::string(240, static_cast<char>('a' + i % 26)) + STRI2S(i));
    uint8_t* list = nullptr;
    uint16_t size = MAKETRANSFERLIST(p, names, list);
    EXPECT_GT(size, FILELISTSIZE);
    p.SETFILELIST(list);
    std::vector<std::string> back;
    std::string name;
    while (NEXTFILELIST(p, name)) back.push_back(name);
    EXPECT_EQ(back, names);
    // The list was allocated by MAKETRANSFERLIST with a length of its own, so the same size has to
    // go back with it.
    p.DISPOSEFILELIST(list, size);
}

TEST_F(FileBaseTest, DszSearchTakesTheFirstLineForAName) {
    // A missing log counts as "not sent" and is written to the error log.
    EXPECT_FALSE(Files->DSZSEARCH("a.zip"));   // no log at all
    EXPECT_NE(ReadFile(Logs() / "errors.log").find("ERROR: Can't find xfer.log, error "),
              std::string::npos);
    WriteFile(Temp / "xfer.log",
              "E 0 0 0 0 0 0 0 0 0 /x/b.zip -1\n"
              "Z 0 0 0 0 0 0 0 0 0 /x/a.zip -1\n"
              "Z 0 0 0 0 0 0 0 0 0 /x/b.zip -1\n");
    // Names match without regard to case. The later Z line for b.zip does not help it, because the
    // search stops at the first line with that name. DSZGETFIRSTFILE works differently: it passes
    // over the E line at the top and returns the first good name.
    EXPECT_TRUE(Files->DSZSEARCH("A.ZIP"));
    EXPECT_FALSE(Files->DSZSEARCH("b.zip"));   // its first line is an error
    EXPECT_FALSE(Files->DSZSEARCH("c.zip"));
    EXPECT_EQ(Files->DSZGETFIRSTFILE(), "a.zip");
}

TEST_F(FileBaseTest, TransferTime) {
    // The wanted times fit ten bits a character: 38400 baud gives 3840 characters a second, and
    // 1000000 / 3840 is 260 whole seconds, or 4:20. 9 baud would give 0 characters a second, so
    // the result must be 0:00 and not a division by zero. 239 bytes at 240 a second round down to
    // 0. Local mode has no line to wait for.
    struct Case {
        int32_t Baud;
        uint8_t Local;
        int32_t Size;
        int16_t Minutes;
        uint8_t Seconds;
    };
    const Case cases[] = {
        {38400, 0, 1000000, 4, 20}, {38400, 1, 1000000, 0, 0}, {9, 0, 1000000, 0, 0},
        {0, 0, 5000, 0, 0},         {2400, 0, 239, 0, 0},
    };
    for (const Case& c : cases) {
        Core->Baud = c.Baud;
        Core->LocalMode = c.Local;
        // Values no row expects, so outputs that were not set show up.
        int16_t m = -1;
        uint8_t s = 255;
        Files->GETTRANSFERTIME(c.Size, m, s);
        EXPECT_EQ(m, c.Minutes) << c.Baud;
        EXPECT_EQ(s, c.Seconds) << c.Baud;
    }
}

// ---- Limits --------------------------------------------------------------------

TEST_F(FileBaseTest, DownloadLimits) {
    // Want is 0 for allowed, 1 for a file that is not available, 2 for a daily limit and 3 for the
    // ratio. The new download is counted in: 9 + 1 is within 10, 10 + 1 is not. For ratio 5 with 2
    // uploads, 9 + 1 reaches 2 * 5 and is refused, while 8 + 1 is not. A limit of 0 is no limit,
    // and a caller without transfers is spared the ratio. The free flag lifts the limits but not
    // the offline refusal.
    struct Case {
        const char* Label;
        uint8_t FileFlags;
        uint16_t MaxDLs, DLsToday, DLs;
        uint8_t Ratio;
        int32_t ULs;
        uint16_t MaxDLk;
        int32_t KB;
        int32_t QueuedBytes;  // one queued entry of this size, 0 none
        uint8_t Want;
    };
    const Case cases[] = {
        {"9 of 10 today", 0, 10, 9, 0, 0, 0, 0, 1, 0, 0},
        {"10 of 10 today", 0, 10, 10, 0, 0, 0, 0, 1, 0, 2},
        {"ratio 5: 10 >= 10", 0, 0, 0, 9, 5, 2, 0, 1, 0, 3},
        {"ratio 5: 9 < 10", 0, 0, 0, 8, 5, 2, 0, 1, 0, 0},
        {"no transfers yet", 0, 0, 0, 0, 5, 0, 0, 1, 0, 0},
        {"free passes limits", FDIRFREE, 10, 10, 9, 5, 2, 0, 1, 0, 0},
        {"offline and free", FDIROFFLINE | FDIRFREE, 0, 0, 0, 0, 0, 0, 1, 0, 1},
        {"unvalidated", FDIRINVALID, 0, 0, 0, 0, 0, 0, 1, 0, 1},
        {"failed", FDIRFAILED, 0, 0, 0, 0, 0, 0, 1, 0, 1},
        {"KB within the day", 0, 0, 0, 0, 0, 0, 1000, 999, 0, 0},
        {"KB past the day", 0, 0, 0, 0, 0, 0, 1000, 1001, 0, 2},
        // 100 MB queued: a 16-bit KB sum would wrap to well below the limit.
        {"100 MB queued over a KB limit", 0, 0, 0, 0, 0, 0, 60000, 1, 100 * 1024 * 1024, 2},
    };
    // Both conditions fail for this caller, so the unvalidated and failed rows are refused by
    // their flags.
    BBSCFG.DLUnvalidatedACS = "s255";
    BBSCFG.DLFailedACS = "s255";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        Files->CurrentFile = Entry("f.zip", 1, 0, c.FileFlags);
        TBBSUser& u = *Core->User;
        u.Security.MaxDLs = c.MaxDLs;
        u.Security.DLRatio = c.Ratio;
        u.Security.DLKRatio = 0;
        u.Security.MaxDLk = c.MaxDLk;
        Caller().DLsToday = c.DLsToday;
        Caller().DLs = c.DLs;
        Caller().ULs = c.ULs;
        Caller().DLkToday = 0;
        Files->BatchCount = 0;
        if (c.QueuedBytes) {
            // The queue counts from 1. The 100 MB entry is 102400 KB; kept in 16 bits that would
            // be 36864, below the limit of 60000, and the file would wrongly pass.
            Files->BatchCount = 1;
            Files->BatchQueue[1].Size = c.QueuedBytes;
        }
        EXPECT_EQ(Files->CHECKFILELIMITS(1, c.KB), c.Want);
    }
}

// ---- Scan records ----------------------------------------------------------------

TEST_F(FileBaseTest, ScanRecordsAreFoundAppendedAndOverwritten) {
    // GETFILESCAN returns the record number counted from 1, or -1 when the caller has none, in
    // which case CurrentScan is filled with defaults for him. SETFILESCAN then writes CurrentScan,
    // appending a new record or overwriting the found one.
    RECFILEBASE base = Base(1, "Files", "files", "");
    base.DefScan = 2;
    EXPECT_EQ(Files->GETFILESCAN(base), -1);
    EXPECT_EQ(Files->CurrentScan.UserIdx, 7);
    EXPECT_EQ(Files->CurrentScan.NewScan, 1);   // forced is stored as on
    // Four different bytes, so a wrong byte order would show in the file.
    Files->CurrentScan.LastNew = 0x11223344;
    Files->SETFILESCAN(base);
    // 9 bytes: user index, new-scan flag, last-scan date.
    const std::string one = Le(7, 4) + "\x01" + Le(0x11223344, 4);
    EXPECT_EQ(ReadFile(Data() / "files.scn"), one);
    Caller().PermIdx = 8;
    EXPECT_EQ(Files->GETFILESCAN(base), -1);
    Files->SETFILESCAN(base);
    Caller().PermIdx = 7;
    // Reading user 7 again must replace what user 8 left in CurrentScan. The check below finds the
    // old date in his record, although only NewScan was changed here.
    EXPECT_EQ(Files->GETFILESCAN(base), 1);
    Files->CurrentScan.NewScan = 0;
    Files->SETFILESCAN(base);
    std::string file = ReadFile(Data() / "files.scn");
    // Still two records of 9 bytes: the third write replaced the first record, and user 8 keeps
    // the one at offset 9.
    ASSERT_EQ(file.size(), 18u);
    EXPECT_EQ(file.substr(0, 9), Le(7, 4) + std::string(1, '\0') + Le(0x11223344, 4));
    EXPECT_EQ(Get(file, 9, 4), 8u);
}

TEST_F(FileBaseTest, NodesSettingScanDatesAtOnceKeepEveryRecord) {
    RECFILEBASE base = Base(1, "Files", "files", "");
    // Six processes append 15 records each to one file at the same time. If finding the end and
    // writing were not one locked step, two nodes would write to the same place, leaving fewer
    // than 90 records.
    constexpr int Nodes = 6, UsersEach = 15;
    std::vector<pid_t> kids;
    for (int n = 0; n < Nodes; ++n) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int u = 0; u < UsersEach; ++u) {
                // Gives each process its own range, 1000 to 1014 for the first and 1015 to 1029
                // for the second, so no index comes up twice.
                Files->CurrentScan.UserIdx = 1000 + n * UsersEach + u;
                Files->CurrentScan.LastNew = n;
                Files->SETFILESCAN(base);
            }
            ::_exit(0);
        }
        kids.push_back(pid);
    }
    // Waits for all children before the file is read. A child that crashed or exited with another
    // status fails the test here.
    for (pid_t pid : kids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string file = ReadFile(Data() / "files.scn");
    ASSERT_EQ(file.size(), 9u * Nodes * UsersEach);
    std::set<uint32_t> users;
    for (std::size_t at = 0; at < file.size(); at += 9) users.insert(Get(file, at, 4));
    // The size alone would miss a record overwritten by another one; 90 different users show that
    // each write survived.
    EXPECT_EQ(users.size(), static_cast<std::size_t>(Nodes * UsersEach));
}

// ---- The exported list ---------------------------------------------------------------

TEST_F(FileBaseTest, ExportedListMatchesTheLayout) {
    const uint32_t june1 = DATEDT2DOS(DATETIME{2026, 6, 1, 12, 0, 0});
    const uint32_t june2 = DATEDT2DOS(DATETIME{2026, 6, 2, 8, 30, 0});
    WriteRecords(Data() / "fbases.dat",
                 std::vector<RECFILEBASE>{Base(1, "|09General |15Files", "general", ""),
                                          Base(2, "Gone", "gone", ""),
                                          Base(3, "Hidden", "hidden", "")});
    // Hidden from this caller.
    {
        // Swaps the third record in place for one with a list condition the caller fails. Records
        // have a fixed size, so the third starts at 2 * sizeof(RECFILEBASE).
        std::string all = ReadFile(Data() / "fbases.dat");
        RECFILEBASE hidden = Base(3, "Hidden", "hidden", "");
        hidden.ListACS = "s255";
        all.replace(2 * sizeof(RECFILEBASE), sizeof hidden,
                    std::string(reinterpret_cast<const char*>(&hidden), sizeof hidden));
        WriteFile(Data() / "fbases.dat", all);
    }
    // The description starts at byte 0 of general.des and has two lines.
    RECFILELIST readme = Entry("readme.txt", 1234, june1);
    readme.DescPtr = 0;
    readme.DescLines = 2;
    RECFILELIST big = Entry("big.zip", 3000000, june2);
    // One byte short of 1 MiB, beside a file of 3000000 bytes, so the listing shows sizes on both
    // sides of that border.
    RECFILELIST small = Entry("small.zip", 1048575, june2);
    RECFILELIST deleted = Entry("old.zip", 99, june2, FDIRDELETED);
    WriteRecords(Data() / "general.dir", std::vector<RECFILELIST>{readme, big, deleted, small});
    // Each description line is stored behind a length byte: 16 for "First |12line|CN" and 11 for
    // "second line", 29 bytes in all. The first length is a literal of its own because in
    // "\x10First" the F would be read as another hex digit.
    WriteFile(Data() / "general.des",
              std::string("\x10") + "First |12line|CN" + "\x0b" + "second line");
    // This base has nothing but a deleted entry, so it is visited without having a file to list.
    WriteRecords(Data() / "gone.dir", std::vector<RECFILELIST>{deleted});
    WriteRecords(Data() / "hidden.dir", std::vector<RECFILELIST>{big});

    ASSERT_TRUE(Files->EXPORTFILELIST(false, false));
    EXPECT_EQ(ReadFile(Temp / "allfiles.txt"),
              ReadFile(fs::path(KELVOX_SOURCE_DIR) / "tests/fixtures/filebase/allfiles.txt"));
    // Each listed base got the caller's scan record; the .des of a base
    // without one is made, an existing one left alone.
    EXPECT_EQ(ReadFile(Data() / "general.scn").size(), 9u);
    EXPECT_TRUE(fs::exists(Data() / "gone.des"));
    EXPECT_EQ(ReadFile(Data() / "general.des").size(), 29u);

    // New files only: one second past the last scan is new, the scan date itself is not.
    Files->GETFILESCAN(Base(1, "", "general", ""));
    // The record read just before supplies the user index and flag; only the date is replaced.
    // big.zip is dated a day later and must appear.
    Files->CurrentScan.LastNew = static_cast<int32_t>(june1);
    Files->SETFILESCAN(Base(1, "", "general", ""));
    ASSERT_TRUE(Files->EXPORTFILELIST(true, false));
    std::string fresh = ReadFile(Temp / "newfiles.txt");
    EXPECT_EQ(fresh.find("readme.txt"), std::string::npos);   // dated at the scan itself
    EXPECT_NE(fresh.find("big.zip"), std::string::npos);
}

TEST_F(FileBaseTest, NothingToListSaysSo) {
    Prompt(425, "NOTHING");
    // The base exists but has no .dir file. That must end in prompt 425 and a false result, not in
    // an empty list.
    WriteRecords(Data() / "fbases.dat", std::vector<RECFILEBASE>{Base(1, "Gone", "gone", "")});
    EXPECT_FALSE(Files->EXPORTFILELIST(false, false));
    EXPECT_NE(Screen().find("NOTHING"), std::string::npos);
}

// ---- Archivers ----------------------------------------------------------------------

TEST_F(FileBaseTest, ArchiveCommandCodesAreQuoted) {
    // %1 is the archive, %2 the mask and %3 the node temp folder, each quoted as one shell word.
    // %9 and the last % vanish, but the blank in front of them stays.
    EXPECT_EQ(Files->EXPANDARCHIVECOMMAND("x %1 %2 %3 %9%", "/a b/it's.zip", "*.txt"),
              "x '/a b/it'\\''s.zip' '*.txt' '" + Core->TempPath + "' ");
}

// The archivers of a new root, run on members whose names hold the
// shell's special characters.
TEST_F(FileBaseTest, ArchiversExtractHostileNames) {
    WriteRecords(Data() / "archive.dat", DefaultArchivers());
    const fs::path src = Root / "src";
    // 13 characters with a quote, a blank, a dollar sign and a semicolon. That is one too long for
    // ARC, hence the shorter name below.
    const std::string odd = "it's $x;y.txt";
    const std::string arcOdd = "'$x;y.txt";   // ARC keeps at most 12 characters
    WriteFile(src / odd, "odd");
    WriteFile(src / arcOdd, "arc");
    WriteFile(src / "a b.txt", "blank");
    // Input comes from /dev/null so that an archiver which asks a question gets end of file and
    // does not hang the test.
    auto sh = [](const std::string& c) { return archive_test::Shell(c + " </dev/null 2>&1"); };
    const std::string s = "'" + src.string() + "'";
    sh("cd " + s + " && zip -q ../t.zip \"it's \\$x;y.txt\" 'a b.txt'");
    sh("cd " + s + " && 7z a -bd ../t.7z \"it's \\$x;y.txt\" 'a b.txt'");
    sh("cd " + s + " && arc aw ../t.arc \"'\\$x;y.txt\" 'a b.txt'");
    // LZH and RAR archives are written by hand: lhasa and unar only unpack.
    Bytes lzh = archive_test::Lzh0(odd, "odd");
    Bytes lzh2 = archive_test::Lzh0("a b.txt", "blank");
    lzh.insert(lzh.end(), lzh2.begin(), lzh2.end());
    // Two members follow each other, and a zero byte in place of a next header length ends the
    // archive.
    lzh.push_back(0);
    archive_test::Write((Root / "t.lzh").string(), lzh);
    // The signature comes first, then the header block, both members and the closing block; a
    // reader walks the blocks in this order.
    Bytes rar = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
    archive_test::Rar4Block(rar, 0x73, 0, Bytes(6, 0));
    archive_test::Rar4File(rar, odd, "odd", false);
    archive_test::Rar4File(rar, "a b.txt", "blank", false);
    archive_test::Rar4Block(rar, 0x7B, 0x4000, {});
    archive_test::Write((Root / "t.rar").string(), rar);

    struct Case {
        const char* File;
        std::string Odd;
    };
    for (const Case& c : {Case{"t.zip", odd}, Case{"t.7z", odd}, Case{"t.arc", arcOdd},
                          Case{"t.lzh", odd}, Case{"t.rar", odd}}) {
        SCOPED_TRACE(c.File);
        // Emptied for each archive: the member names repeat, so files left from the previous one
        // would hide a failed unpacking.
        fs::remove_all(Temp);
        fs::create_directories(Temp);
        const std::string archive = (Root / c.File).string();
        // The type comes from the contents, or from the extension for 7Z and ARC.
        EXPECT_FALSE(Files->EXECUTEARCHIVE(archive, "", "", 2));
        std::string want = c.Odd == arcOdd ? "arc" : "odd";
        EXPECT_EQ(ReadFile(Temp / c.Odd), want);
        EXPECT_EQ(ReadFile(Temp / "a b.txt"), "blank");
        // One member by name.
        fs::remove(Temp / "a b.txt");
        fs::remove(Temp / c.Odd);
        // With both files removed first, only the named member may come back. The name goes
        // through the shell again, this time as the mask.
        Files->EXECUTEARCHIVE(archive, "", c.Odd, 2);
        EXPECT_TRUE(fs::exists(Temp / c.Odd));
        EXPECT_FALSE(fs::exists(Temp / "a b.txt"));
    }
    // The View Cmd's own redirection fills its output file.
    EXPECT_FALSE(Files->EXECUTEARCHIVE((Root / "t.arc").string(), "", TempFile("arcview.tmp"), 3));
    EXPECT_NE(ReadFile(Temp / "arcview.tmp").find("a b.txt"), std::string::npos);
    // Packing a list takes that file alone.
    WriteFile(Temp / "allfiles.txt", "list\n");
    WriteFile(Temp / "xfer.sh", "x\n");
    // The archive does not exist yet, so the type has to be given. xfer.sh lies beside the list
    // and must stay out, and the member name must come without its folder.
    Files->EXECUTEARCHIVE(TempFile("allfiles.ZIP"), "ZIP", TempFile("allfiles.txt"), 1);
    std::string listing = archive_test::Shell("zipinfo -1 '" + TempFile("allfiles.ZIP") + "'");
    EXPECT_EQ(listing, "allfiles.txt\n");
}

TEST_F(FileBaseTest, TextActionsAndArchiveTypes) {
    std::vector<RECARCHIVE> arcs = DefaultArchivers();
    // Two records differ only in extension and in the file their Unpack command creates. Both
    // archives below hold the same bytes, so contents alone cannot tell them apart: the extension
    // has to choose between LHA and LZH. The quoted %3 and the letters behind it join into one
    // path, giving temp1/lha or temp1/lzh.
    RECARCHIVE lha = arcs[0];
    lha.Ext = "LHA";
    lha.Unpack = "touch %3lha";
    RECARCHIVE lzh = lha;
    lzh.Ext = "LZH";
    lzh.Unpack = "touch %3lzh";
    arcs.insert(arcs.begin(), {lha, lzh});
    WriteRecords(Data() / "archive.dat", arcs);
    archive_test::Write((Root / "readme.lha").string(), archive_test::Lzh0("a", "b"));
    archive_test::Write((Root / "x.lzh").string(), archive_test::Lzh0("a", "b"));
    Files->EXECUTEARCHIVE((Root / "readme.lha").string(), "", "", 2);
    Files->EXECUTEARCHIVE((Root / "x.lzh").string(), "", "", 2);
    EXPECT_TRUE(fs::exists(Temp / "lha"));
    EXPECT_TRUE(fs::exists(Temp / "lzh"));

    // Unpacking a text file means copying the block between the two markers to file_id.diz,
    // without the blanks around the text and without the empty line at the end.
    WriteFile(Root / "notes.txt", "intro\n@BEGIN_FILE_ID_DIZ\n  A fine file  \n\n@END_FILE_ID_DIZ\n");
    EXPECT_FALSE(Files->EXECUTEARCHIVE((Root / "notes.txt").string(), "", "", 2));
    EXPECT_EQ(ReadFile(Temp / "file_id.diz"), "A fine file\n");
    IO->Graphics = 0;
    // Viewing a text file shows it and returns true. A name without a known type, whose file does
    // not exist, gives false.
    EXPECT_TRUE(Files->EXECUTEARCHIVE((Root / "notes.txt").string(), "", "", 3));
    EXPECT_NE(Screen().find("A fine file"), std::string::npos);
    EXPECT_FALSE(Files->EXECUTEARCHIVE((Root / "notes.none").string(), "", "", 3));
}

TEST_F(FileBaseTest, ArchiveListThroughTheReaderAndTheViewCommand) {
    WriteRecords(Data() / "archive.dat", DefaultArchivers());
    Prompt(192, "HEAD |&1");
    Prompt(193, "ROW |&1 |&2 |&3 |&4");
    Prompt(194, "FOOT");
    Bytes lzh = archive_test::Lzh0("one.txt", "12345");
    lzh.push_back(0);
    archive_test::Write((Root / "a.lzh").string(), lzh);
    // 2 means the contents were shown, whether by the built-in reader or by the View Cmd; 0 is the
    // result for an archive that does not exist.
    EXPECT_EQ(Files->ARCHIVELIST((Root / "a.lzh").string()), 2);
    std::string screen = Screen();
    EXPECT_NE(screen.find("HEAD a.lzh"), std::string::npos);
    EXPECT_NE(screen.find("ROW one.txt 5 11/14/23 "), std::string::npos) << screen;
    EXPECT_NE(screen.find("FOOT"), std::string::npos);
    // No reader for ARC: its View Cmd writes arcview.tmp in the temp folder.
    WriteFile(Root / "src" / "a b.txt", "blank");
    archive_test::Shell("cd '" + (Root / "src").string() + "' && arc aw ../t.arc 'a b.txt' </dev/null >/dev/null 2>&1");
    EXPECT_EQ(Files->ARCHIVELIST((Root / "t.arc").string()), 2);
    EXPECT_NE(Screen().find("a b.txt"), std::string::npos);
    // The view file is only a step on the way to the screen and must be gone afterwards.
    EXPECT_FALSE(fs::exists(Temp / "arcview.tmp"));
    EXPECT_EQ(Files->ARCHIVELIST((Root / "none.zip").string()), 0);
}

// ---- Protocols ---------------------------------------------------------------------------

TEST_F(FileBaseTest, ProtocolsByKeyAndTheMenu) {
    std::vector<RECPROTOCOL> protocols = DefaultProtocols("/bbs/");
    protocols[0].OSType = OSTYPE_WINDOWS;   // X: not for this system
    WriteRecords(Data() / "protocol.dat", protocols);
    // Keys are matched exactly, so 'z' finds nothing. 'X' is in the file but belongs to another
    // system, and 'Q' is not there at all; both fail in the same way.
    EXPECT_TRUE(Files->LOADPROTOCOLBYKEY('Z'));
    EXPECT_EQ(Files->CurrentProtocol.SendCmd.str(), "@ZMODEM");
    EXPECT_FALSE(Files->LOADPROTOCOLBYKEY('z'));
    EXPECT_FALSE(Files->LOADPROTOCOLBYKEY('X'));
    EXPECT_FALSE(Files->LOADPROTOCOLBYKEY('Q'));

    // The default loads without a menu.
    Caller().Protocol = 'Y';
    EXPECT_EQ(Files->SELECTPROTOCOL(true, false, 0), 'Y');
    // A batch transfer with a default that is not a batch protocol: the
    // menu offers batch protocols only.
    Prompt(61, "<|&1 |&2>");
    Caller().Protocol = 'C';
    // The menu fills the prompt slots for each row it shows, so it has to put back what the
    // calling code had there.
    IO->PromptInfo[1] = "kept";
    // C is not offered in a batch menu, so that key is passed over and Z makes the choice.
    Keys("CZ");
    EXPECT_EQ(Files->SELECTPROTOCOL(true, true, 0), 'Z');
    std::string menu = Screen();
    EXPECT_EQ(menu.find("<C "), std::string::npos);
    EXPECT_NE(menu.find("<Z Zmodem>"), std::string::npos);
    EXPECT_NE(menu.find("<L Zmodem (lrzsz)>"), std::string::npos);
    EXPECT_EQ(IO->PromptInfo[1], "kept");
    EXPECT_EQ(Files->CurrentProtocol.Key, 'Z');
}

TEST_F(FileBaseTest, CallersPickTheirArchiveTypeFromThePackers) {
    WriteRecords(Data() / "archive.dat", DefaultArchivers());
    Prompt(170, "<|&1 |&2 |&3>");
    Prompt(74, "NOW |&1");
    // The number counts the rows shown, not the records in archive.dat, and the choice is stored
    // in the caller's record. The later "5" is past the last row: the result is false and the
    // stored type stays 7Z.
    Keys("2\r");
    EXPECT_TRUE(Files->SELECTARCHIVE());
    std::string menu = Screen();
    EXPECT_NE(menu.find("<1 ZIP ZIP>"), std::string::npos);
    EXPECT_NE(menu.find("<2 7-Zip 7Z>"), std::string::npos);
    EXPECT_NE(menu.find("<3 ARC ARC>"), std::string::npos);
    EXPECT_NE(menu.find("<4 ARJ ARJ>"), std::string::npos);
    EXPECT_EQ(menu.find("<5"), std::string::npos);   // those starting with @ are not offered
    EXPECT_NE(menu.find("NOW 7Z"), std::string::npos);
    EXPECT_EQ(Caller().Archive.str(), "7Z");
    Keys("5\r");
    EXPECT_FALSE(Files->SELECTARCHIVE());
    EXPECT_EQ(Caller().Archive.str(), "7Z");
}

TEST_F(FileBaseTest, BaseNumbersWithAndWithoutListCompression) {
    RECFILEBASE hidden = Base(2, "Hidden", "hidden", "");
    hidden.ListACS = "s255";
    WriteRecords(Data() / "fbases.dat",
                 std::vector<RECFILEBASE>{Base(1, "One", "one", ""), hidden, Base(3, "Three", "three", "")});
    RECFILEBASE got{};
    // With compression on, numbers run over the bases this caller may list: 2 is the third record,
    // and there is no 3. With it off, the number is the record's place in the file, so 2 returns
    // even the hidden base. GETTOTALBASES offers the same two ways of counting.
    BBSCFG.FileListCompress = 1;
    ASSERT_TRUE(Files->GETBASECOMPRESSED(2, got));
    EXPECT_EQ(got.Name.str(), "Three");
    EXPECT_FALSE(Files->GETBASECOMPRESSED(3, got));
    BBSCFG.FileListCompress = 0;
    ASSERT_TRUE(Files->GETBASECOMPRESSED(2, got));
    EXPECT_EQ(got.Name.str(), "Hidden");
    EXPECT_EQ(Files->GETTOTALBASES(false), 3);
    EXPECT_EQ(Files->GETTOTALBASES(true), 2);
}

// ---- Sending -----------------------------------------------------------------------------

TEST_F(FileBaseTest, SendFileReadsTheLogAndErasesIt) {
    RECPROTOCOL p = DefaultProtocols("/bbs/")[4];
    p.Key = 'T';
    // The file's contents are its own path, so this fake program logs the file it was given. %3
    // expands to a quoted word; directly between double quotes its single quotes would become part
    // of the name, but $( ) starts quoting afresh.
    p.SendCmd = "echo \"S 0 0 0 0 0 0 0 0 0 $(cat %3) -1\">>\"$DSZLOG\"";
    RECPROTOCOL bad = p;
    bad.Key = 'B';
    bad.SendCmd = "echo \"E 0 0 0 0 0 0 0 0 0 %3 -1\">>\"$DSZLOG\"";
    WriteRecords(Data() / "protocol.dat", std::vector<RECPROTOCOL>{p, bad});
    const std::string file = (Root / "send me.txt").string();
    WriteFile(file, (Root / "send me.txt").string());
    Prompt(385, "SENT |&1");
    Prompt(386, "NOT |&1");
    // A stale log naming the file must not count.
    WriteFile(Temp / "xfer.log", "Z 0 0 0 0 0 0 0 0 0 /x/send me.txt -1\n");
    EXPECT_FALSE(Files->SENDFILE("/prot=b /NOPROMPT " + file));
    EXPECT_NE(Screen().find("NOT send me.txt"), std::string::npos);
    // The protocol key in the option may be lower case, although LOADPROTOCOLBYKEY itself is
    // strict. What follows the options is the path, blanks included.
    EXPECT_TRUE(Files->SENDFILE("/PROT=t /NOPROMPT " + file));
    EXPECT_NE(Screen().find("SENT send me.txt"), std::string::npos);
    EXPECT_FALSE(fs::exists(Temp / "xfer.log"));
    EXPECT_FALSE(Files->SENDFILE("/PROT=T /NOPROMPT " + file + ".missing"));
}

// ---- The queue ---------------------------------------------------------------------------

TEST_F(FileBaseTest, QueueCommands) {
    // The three bases share one folder and each lists a.zip, with different sizes. The size in the
    // answer therefore tells which base the file came from.
    const fs::path folder = Root / "files";
    RECFILEBASE one = Base(1, "One", "one", folder.string() + "/");
    RECFILEBASE two = Base(2, "Two", "two", folder.string() + "/");
    RECFILEBASE locked = Base(3, "Locked", "locked", folder.string() + "/");
    locked.DLACS = "s255";
    // The locked base comes first, so the search has to get past a match the caller may not
    // download. Area then holds 1, the Index of the base found, not its place in the file, which
    // is 2.
    WriteRecords(Data() / "fbases.dat", std::vector<RECFILEBASE>{locked, one, two});
    WriteRecords(Data() / "locked.dir", std::vector<RECFILELIST>{Entry("a.zip", 10, 0)});
    WriteRecords(Data() / "one.dir",
                 std::vector<RECFILELIST>{Entry("a.zip", 1023, 0), Entry("off.zip", 5, 0, FDIROFFLINE)});
    WriteRecords(Data() / "two.dir",
                 std::vector<RECFILELIST>{Entry("a.zip", 7, 0), Entry("b.zip", 123456, 0)});
    Prompt(46, "FULL");
    Prompt(47, "ADD? ");
    Prompt(49, "ALREADY");
    Prompt(50, "QUEUED |&1 |&2");
    Prompt(51, "NOTFOUND");
    Prompt(224, "UNAVAILABLE");
    Prompt(52, "EMPTY");
    Prompt(53, "DEL 1-|&1? ");
    Prompt(54, "REMOVED |&1");
    Prompt(56, "HEAD");
    Prompt(57, "<|&1 |&2 |&3 |&4:|&5>");
    Prompt(428, "FOOT");
    Prompt(59, "CLEARED");
    Core->Baud = 38400;

    Keys("a.zip\r");
    Files->BATCHADD();
    EXPECT_NE(Screen().find("QUEUED a.zip 1,023"), std::string::npos);
    ASSERT_EQ(Files->BatchCount, 1);
    EXPECT_EQ(static_cast<int>(Files->BatchQueue[1].Area), 1);   // the locked base is passed over
    Keys("a.zip\r");
    Files->BATCHADD();
    EXPECT_NE(Screen().find("ALREADY"), std::string::npos);
    Keys("off.zip\r");
    Files->BATCHADD();
    // An offline file is found but cannot be queued. The search goes on through the other bases
    // and ends as not found, so both prompts appear.
    std::string refused = Screen();
    EXPECT_NE(refused.find("UNAVAILABLE"), std::string::npos);
    EXPECT_NE(refused.find("NOTFOUND"), std::string::npos);
    Keys("b.zip\r");
    Files->BATCHADD();
    // A name with a folder in it is dropped without a search, so not even the "not found" prompt
    // is shown.
    Keys("../x\r");
    Files->BATCHADD();
    EXPECT_EQ(Screen().find("NOTFOUND"), std::string::npos);
    ASSERT_EQ(Files->BatchCount, 2);

    Files->BATCHLIST();
    std::string list = Screen();
    EXPECT_NE(list.find("HEAD"), std::string::npos);
    // At 3840 characters a second 1023 bytes take no full second and 123456 bytes take 32.
    EXPECT_NE(list.find("<1 a.zip 1,023 0:0>"), std::string::npos);
    EXPECT_NE(list.find("<2 b.zip 123,456 0:32>"), std::string::npos);
    EXPECT_NE(list.find("FOOT"), std::string::npos);

    // With two entries, 0 and 3 lie just outside the range and must remove nothing.
    for (const char* none : {"0\r", "3\r"}) {
        Keys(none);
        Files->BATCHDELETE();
        EXPECT_EQ(Files->BatchCount, 2);
    }
    Keys("1\r");
    Files->BATCHDELETE();
    EXPECT_NE(Screen().find("REMOVED a.zip"), std::string::npos);
    ASSERT_EQ(Files->BatchCount, 1);
    // Removing the first entry moves the others down, so the queue stays without gaps from slot 1
    // to BatchCount.
    EXPECT_EQ(Files->BatchQueue[1].FileName.str(), "b.zip");

    Files->BATCHCLEAR();
    EXPECT_EQ(Files->BatchCount, 0);
    Files->BATCHLIST();
    EXPECT_NE(Screen().find("EMPTY"), std::string::npos);

    // The count alone marks the queue as full. That is checked before the caller is asked for a
    // name.
    Files->BatchCount = BatchMax;
    Keys("");
    Files->BATCHADD();
    std::string full = Screen();
    EXPECT_NE(full.find("FULL"), std::string::npos);
    EXPECT_EQ(full.find("ADD?"), std::string::npos);
}

// ---- FILE_ID import ------------------------------------------------------------

// A SAUCE record, laid out by hand: "SAUCE00", title 7, author 42, group 62,
// date 82, file size 90, data type 94, file type 95, TInfo1 (width) 96,
// TInfo2 98, flags 105 (bit 0 iCE colours), TInfoS (font) 106.
std::string Sauce(uint16_t Width, uint8_t Flags, const std::string& Font) {
    // The record is exactly 128 bytes, so Font may have at most 22 characters (106 to 127). Width
    // is stored low byte first: 200 becomes C8 00. The 1A in front is the DOS end-of-file mark
    // that separates the picture from the record.
    std::string rec(128, '\0');
    rec.replace(0, 7, "SAUCE00");
    rec[94] = 1;  // character
    rec[95] = 1;  // ANSI
    rec[96] = static_cast<char>(Width & 0xFF);
    rec[97] = static_cast<char>(Width >> 8);
    rec[105] = static_cast<char>(Flags);
    rec.replace(106, Font.size(), Font);
    return "\x1a" + rec;
}

class ImportDizTest : public FileBaseTest {
protected:
    void SetUp() override {
        FileBaseTest::SetUp();
        WriteRecords(Data() / "archive.dat", DefaultArchivers());
        // Low enough for the case with seven lines to be cut.
        BBSCFG.MaxDescLines = 5;
    }
    // A zip made by the zip tool from Members (name, contents); zip -y
    // stores a member written as "->target" as a symbolic link.
    std::string Zip(const std::vector<std::pair<std::string, std::string>>& Members) {
        // A fresh number for each call gives a new folder and a new zip name. The zip tool adds to
        // an existing archive, so reusing a name would carry over members of an earlier case. The
        // names go on the command line in the order of Members, which sets their order in the
        // archive.
        const fs::path src = Root / ("src" + std::to_string(++Made));
        fs::create_directories(src);
        std::string names;
        for (const auto& [name, body] : Members) {
            fs::create_directories((src / name).parent_path());
            if (body.rfind("->", 0) == 0)
                fs::create_symlink(body.substr(2), src / name);
            else
                WriteFile(src / name, body);
            names += " '" + name + "'";
        }
        const std::string zip = (Root / ("up" + std::to_string(Made) + ".zip")).string();
        archive_test::Shell("cd '" + src.string() + "' && zip -qy '" + zip + "'" + names +
                            " </dev/null 2>&1");
        return zip;
    }
    // What the node temp folder holds after an import, but for nothing.
    std::vector<std::string> TempLeft() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(Temp)) out.push_back(e.path().filename().string());
        return out;
    }
    int Made = 0;
};

TEST_F(ImportDizTest, TakesTheDizTrimmedAndLeavesNothingBehind) {
    const fs::path secret = Root / "secret.txt";
    WriteFile(secret, "not for callers\n");
    struct Case {
        const char* Why;
        std::vector<std::pair<std::string, std::string>> Members;
        bool Found;
        std::vector<std::string> Lines;
    };
    const std::vector<Case> cases = {
        {"blank lines around the text go",
         {{"FILE_ID.DIZ", "\r\n  \r\nA fine tool\r\n\r\n  v1.0\r\n\r\n\r\n"}, {"tool.exe", "MZ"}},
         true,
         {"A fine tool", "", "  v1.0"}},
        {"any case, in a folder of the archive",
         {{"docs/File_Id.Diz", "In a folder\n"}},
         true,
         {"In a folder"}},
        {"only the first Description Lines",
         {{"file_id.diz", "1\n2\n3\n4\n5\n6\n7\n"}},
         true,
         {"1", "2", "3", "4", "5"}},
        {"a line past 50 characters is cut",
         {{"FILE_ID.DIZ", std::string(60, 'x') + "\n"}},
         true,
         {std::string(50, 'x')}},
        {"only blank lines: found, no lines", {{"FILE_ID.DIZ", "\n   \n\n"}}, true, {}},
        {"no member", {{"readme.txt", "hello\n"}}, false, {}},
        {"a link to a file outside is never read", {{"FILE_ID.DIZ", "->" + secret.string()}}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const std::string zip = Zip(c.Members);
        // chat.tmp stands for a file of the node that has nothing to do with the import. Cleaning
        // up has to remove what was unpacked, folders included, and leave this one alone.
        WriteFile(Temp / "chat.tmp", "queued\n");
        // Old text and an old line count are in place beforehand, so both must be reset even when
        // the archive has no description.
        std::vector<std::string> text = {"old"};
        Files->CurrentFile.DescLines = 9;
        EXPECT_EQ(Files->IMPORTDIZ(zip, text), c.Found);
        EXPECT_EQ(text, c.Lines);
        EXPECT_EQ(Files->CurrentFile.DescLines, c.Lines.size());
        EXPECT_EQ(TempLeft(), std::vector<std::string>{"chat.tmp"});
    }
    EXPECT_EQ(ReadFile(secret), "not for callers\n");
}

TEST_F(ImportDizTest, TheAnsiFileWinsWithItsSauceWidthFontAndColours) {
    // Bright red on blue, then plain; the ANS sits before the DIZ's folder
    // in the archive and after it too, so either order must pick it.
    const std::string ans = "\x1b[1;31;44mRed\x1b[0m plain\r\n\r\n";
    // SAUCE asks for 200 columns. At 80 the line of 150 would break in two; as one line it is then
    // cut to 50 characters, like the lines of a DIZ.
    const std::string wide = std::string(150, '=') + "\r\n";
    for (const bool ansFirst : {true, false}) {
        SCOPED_TRACE(ansFirst);
        std::vector<std::pair<std::string, std::string>> m = {
            {"FILE_ID.DIZ", "the diz\n"},
            {"art/FILE_ID.ANS", ans + wide + Sauce(200, 1, "IBM VGA")}};
        if (ansFirst) std::swap(m[0], m[1]);
        std::vector<std::string> text;
        ASSERT_TRUE(Files->IMPORTDIZ(Zip(m), text));
        // The width is capped at 160, so the line of 150 is one line.
        ASSERT_EQ(text.size(), 3u);
        // The codes carry the SAUCE settings: |CY and |SF02 open a line here, while the picture
        // without flag and font below starts with |CN and has no |LF. Bright red on blue becomes
        // |12|17, and the reset gives |07|16. The codes do not count towards the 50 characters.
        EXPECT_EQ(text[0], "|CY|SF02|12|17Red|07|16 plain|LF|LC");
        EXPECT_EQ(text[1], "|CY|SF02|LF|LC");
        EXPECT_EQ(text[2], "|CY|SF02|07|16" + std::string(50, '=') + "|LF|LC");
        // The folder the member was stored in has to go with the file.
        EXPECT_FALSE(fs::exists(Temp / "art"));
    }
    // Blink mode without a known font; no SAUCE width reads 80 wide.
    std::vector<std::string> text;
    ASSERT_TRUE(Files->IMPORTDIZ(Zip({{"FILE_ID.ANS", "\x1b[32mGreen\r\n" + Sauce(0, 0, "")}}), text));
    EXPECT_EQ(text, std::vector<std::string>{"|CN|02|16Green|LC"});
}

TEST_F(ImportDizTest, ALineThatFillsANarrowPictureEndsThere) {
    // 44 columns, the usual FILE_ID.ANS width: the first line fills it and
    // the cursor wraps without a line end.
    const std::string art = std::string(44, '#') + "Second\r\n";
    // At the default 80 columns both words would share one line. At 44, "Second" starts the next
    // row, and no empty line may come between them.
    std::vector<std::string> text;
    ASSERT_TRUE(Files->IMPORTDIZ(Zip({{"FILE_ID.ANS", art + Sauce(44, 0, "")}}), text));
    EXPECT_EQ(text, (std::vector<std::string>{"|CN" + std::string(44, '#') + "|LC", "|CNSecond|LC"}));
}

TEST_F(ImportDizTest, AnArchiveWithoutAReaderIsUnpackedByMask) {
    // No directory reader for 7z: the archiver gets the mask.
    const fs::path src = Root / "src7";
    WriteFile(src / "file_id.diz", "Packed by 7z\n");
    const std::string arc = (Root / "up.7z").string();
    archive_test::Shell("cd '" + src.string() + "' && 7z a -bd '" + arc + "' file_id.diz >/dev/null 2>&1");
    std::vector<std::string> text;
    ASSERT_TRUE(Files->IMPORTDIZ(arc, text));
    // The mask found the member in a type whose contents the program cannot list by itself.
    EXPECT_EQ(text, std::vector<std::string>{"Packed by 7z"});
    // A stale member in the temp folder never passes for a plain file's.
    WriteFile(Temp / "file_id.diz", "stale\n");
    WriteFile(Root / "plain.bin", "no archive");
    // A file that is no archive unpacks nothing, so the stale file_id.diz must not be read. The
    // text of the previous import is cleared as well.
    EXPECT_FALSE(Files->IMPORTDIZ((Root / "plain.bin").string(), text));
    EXPECT_TRUE(text.empty());
}

// ---- Download access and hatch requests ------------------------------------------

TEST_F(FileBaseTest, DownloadAccessByBaseAndFileFlags) {
    // Three conditions can refuse: that of the base, and those for unvalidated and failed files
    // when the flag is set. "s20" on the base refuses although the two others are empty. With both
    // flags set, only the unvalidated condition is asked, so a failed condition of "s255" does no
    // harm.
    struct Case {
        const char* Label;
        const char* BaseACS;
        uint8_t Flags;
        const char* Unvalidated;
        const char* Failed;
        bool Want;
    } cases[] = {
        {"plain file", "", 0, "s255", "s255", true},
        {"base refuses", "s20", 0, "", "", false},
        {"unvalidated refused", "", FDIRINVALID, "s255", "", false},
        {"unvalidated allowed", "", FDIRINVALID, "s5", "s255", true},
        {"failed refused", "", FDIRFAILED, "", "s255", false},
        {"failed allowed", "", FDIRFAILED, "s255", "s10", true},
        // Unvalidated decides before failed.
        {"both: unvalidated decides", "", FDIRINVALID | FDIRFAILED, "", "s255", true},
        {"offline is no download test", "", FDIROFFLINE, "s255", "s255", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        RECFILEBASE b{};
        b.DLACS = c.BaseACS;
        BBSCFG.DLUnvalidatedACS = c.Unvalidated;
        BBSCFG.DLFailedACS = c.Failed;
        EXPECT_EQ(Files->HASDLACCESS(b, c.Flags), c.Want);
    }
}

// ---- Hatch requests ---------------------------------------------------------------

class HatchTest : public FileBaseTest {
protected:
    RECFILEBASE Echo() const {
        RECFILEBASE b{};
        b.Index = 12;
        b.EchoTag = "KELVOX_FILES";
        return b;
    }
    RECFILELIST File(uint8_t Flags = 0) const {
        RECFILELIST f{};
        f.FileName = "NEWFILE.ZIP";
        f.Flags = Flags;
        return f;
    }
    std::string Hatch() const { return ReadFile(Data() / "hatch.dat"); }
    std::string Semaphore() const { return ReadFile(Root / "semaphore" / "filebone.out"); }
    // Hides the helper of the same name; a file that cannot be opened reads as an empty string.
    static std::string ReadFile(const fs::path& P) {
        std::ifstream in(P, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// Each row is a whole dialogue in typed keys. In "Y\rY" the Enter accepts the offered name, so the
// request names the file as its own replacement. In "YNY" the hatched flag goes while FDIRFREE
// stays, so only that one bit may be cleared; sending does not set it again here.
TEST_F(HatchTest, RequestLinesAndSemaphore) {
    struct Case {
        const char* Label;
        uint8_t Flags;
        const char* Keys;
        bool Result;
        uint8_t FlagsAfter;
        const char* Line;  // nullptr: nothing written
    } cases[] = {
        {"plain request", 0, "NY", false, 0, "12:NEWFILE.ZIP:\n"},
        {"answered no", 0, "NN", false, 0, nullptr},
        {"replaces another file", 0, "YOLD.ZIP\rY", false, 0, "12:NEWFILE.ZIP:OLD.ZIP\n"},
        // Enter keeps the default: the hatched file itself.
        {"replaces itself by default", 0, "Y\rY", false, 0, "12:NEWFILE.ZIP:NEWFILE.ZIP\n"},
        {"hatched already, not again", FDIRHATCHED, "N", false, FDIRHATCHED, nullptr},
        {"hatched already, flag cleared though not sent", FDIRHATCHED, "YNN", true, 0, nullptr},
        {"hatched already, sent again", FDIRHATCHED | FDIRFREE, "YNY", true, FDIRFREE, "12:NEWFILE.ZIP:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        fs::remove(Data() / "hatch.dat");
        fs::remove(Root / "semaphore" / "filebone.out");
        RECFILELIST f = File(c.Flags);
        Keys(c.Keys);
        EXPECT_EQ(Files->HATCHFILE(Echo(), f), c.Result);
        EXPECT_EQ(f.Flags, c.FlagsAfter);
        EXPECT_EQ(Hatch(), c.Line ? c.Line : "");
        EXPECT_EQ(Semaphore(), c.Line ? "0\n" : "");
        const std::string screen = Screen();
        EXPECT_NE(screen.find("NEWFILE.ZIP"), std::string::npos);
        EXPECT_NE(screen.find("KELVOX_FILES"), std::string::npos);
    }
    // Twice: two lines, two semaphore lines.
    RECFILELIST f = File();
    Keys("NY");
    Files->HATCHFILE(Echo(), f);
    Keys("NY");
    Files->HATCHFILE(Echo(), f);
    EXPECT_EQ(Hatch(), "12:NEWFILE.ZIP:\n12:NEWFILE.ZIP:\n12:NEWFILE.ZIP:\n");
    // One "0" line is added for each request, matching the three lines of the list.
    EXPECT_EQ(Semaphore(), "0\n0\n0\n");
    // The pending check finds a request by base number and file name together.
    EXPECT_TRUE(ISHATCHPENDING(12, "NEWFILE.ZIP"));
}

TEST_F(HatchTest, RefusedWithoutAccessOrEchoTag) {
    for (int n = 0; n < 2; ++n) {
        RECFILEBASE b = Echo();
        if (n == 0) b.EchoTag = "";
        else b.HatchACS = "s255";
        RECFILELIST f = File(FDIRHATCHED);
        Keys(" ");
        EXPECT_FALSE(Files->HATCHFILE(b, f));
        // A refusal comes before the question about hatching again, so the flag must survive it.
        EXPECT_EQ(f.Flags, FDIRHATCHED);
        EXPECT_NE(Screen().find("You cannot hatch files from this area"), std::string::npos);
        EXPECT_FALSE(fs::exists(Data() / "hatch.dat"));
    }
}

TEST_F(HatchTest, UnwritableListIsShownAndLogged) {
    fs::create_directories(Data() / "hatch.dat");  // a folder: no line can be appended
    RECFILELIST f = File();
    Keys("NY ");
    EXPECT_FALSE(Files->HATCHFILE(Echo(), f));
    EXPECT_NE(Screen().find("The hatch request could not be written."), std::string::npos);
    // The semaphore is written only after the request line, so a failed write must not leave one
    // behind.
    EXPECT_FALSE(fs::exists(Root / "semaphore" / "filebone.out"));
    EXPECT_NE(ReadFile(Logs() / "errors.log").find("Cannot write the hatch request"), std::string::npos);
}

}  // namespace
