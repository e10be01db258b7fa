// users.dat: reading, writing, finding and saving user records.
#include "data/BBS_DATABASE.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "foundation/m_DateTime.h"
#include "tests/data/records_fixture.h"
#include "tests/support/io_faults.h"

namespace {

using namespace records_test;

// The fixture users.dat: 1 Alice Smith / ALICE (PermIdx 101), 2 Bob Jones /
// Bobby (102, deleted), 3 Carol King / Carol (103, its handle's length byte
// is 200, read as 30 characters: "Carol" and 25 zero bytes).
class UsersFile : public ::testing::Test {
protected:
    void SetUp() override {
        MakeFixtures(Dir.Path);
        // Wipes whatever an earlier test left in the global configuration. DataPath has to be set
        // after this, as the memset would clear it again.
        std::memset(&BBSCFG, 0, sizeof BBSCFG);
        BBSCFG.DataPath = Dir.Slash();
    }
    // Reads the file anew on each call, so the tests compare what is on disk and not a buffer held
    // by the code they test.
    std::vector<uint8_t> Bytes() const { return ReadAll(Dir / "users.dat"); }
    // Counts from 0, while the record numbers passed to GETUSERBYREC, SAVEUSER and PUTUSERBYREC
    // count from 1. Record 3 is At(2).
    RECUSER At(std::size_t i) const { return Load<RECUSER>(Bytes(), i); }

    TempDir Dir;
};

RECUSER MakeUser(int32_t perm, const std::string& real, const std::string& handle) {
    RECUSER u;
    // A local record starts with undefined bytes. Zeroing it first also fixes the unused ends of
    // its strings, which matters where records are written out or compared whole.
    std::memset(&u, 0, sizeof u);
    u.PermIdx = perm;
    u.RealName = real;
    u.Handle = handle;
    return u;
}

TEST_F(UsersFile, GetByRecordNumber) {
    RECUSER u = MakeUser(7, "keep", "keep");
    EXPECT_TRUE(GETUSERBYREC(1, u));
    EXPECT_EQ(u.RealName.str(), "Alice Smith");
    EXPECT_TRUE(GETUSERBYREC(3, u));
    EXPECT_FIELD(u.PermIdx, 103);
    // The file has three records, so valid numbers are 1 to 3. These lie just below, further below
    // and just above that range.
    for (int32_t bad : {0, -1, 4}) {
        // Filled again for each bad number, to show that a refused read leaves the caller's record
        // alone.
        u = MakeUser(7, "keep", "keep");
        EXPECT_FALSE(GETUSERBYREC(bad, u)) << bad;
        EXPECT_EQ(u.RealName.str(), "keep") << bad;
    }
    fs::remove(Dir / "users.dat");
    EXPECT_FALSE(GETUSERBYREC(1, u));
}

TEST_F(UsersFile, SearchByName) {
    struct Case {
        const char* name;
        bool found;
        int32_t rec;
    };
    // Either name matches in full and in any case: "Alice" is found because it is the handle,
    // while "Alice Smit" is merely the start of the real name and is not found.
    const Case cases[] = {
        {"Alice Smith", true, 1},   {"alice smith", true, 1}, {"aLiCe", true, 1},
        {"Bob Jones", false, 0},    {"BOBBY", false, 0},      // deleted
        {"carol king", true, 3},    {"", false, 0},           {"Nobody", false, 0},
        {"Alice", true, 1},         {"Alice Smit", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RECUSER u;
        // No search can return -5, so finding it unchanged proves that a miss does not write to
        // the record number.
        int32_t rec = -5;
        EXPECT_EQ(SEARCHFORUSER(c.name, u, rec), c.found);
        if (c.found) {
            EXPECT_EQ(rec, c.rec);
            // The fixture numbers its accounts so that PermIdx is 100 plus the record number,
            // which ties the buffer to the record found.
            EXPECT_FIELD(u.PermIdx, 100 + c.rec);
        } else {
            EXPECT_EQ(rec, -5);
        }
    }
    // Not found: the buffer holds the last record read.
    RECUSER u;
    int32_t rec = 0;
    // Unlike GETUSERBYREC, a failed search does overwrite the buffer. Callers must go by the
    // return value, since the record then belongs to somebody who was not asked for.
    ASSERT_FALSE(SEARCHFORUSER("Nobody", u, rec));
    EXPECT_FIELD(u.PermIdx, 103);

    fs::remove(Dir / "users.dat");
    EXPECT_FALSE(SEARCHFORUSER("Alice Smith", u, rec));
}

TEST_F(UsersFile, NameTaken) {
    struct Case {
        const char* name1;
        const char* name2;
        int32_t want;
    };
    // The result is a record number counted from 1, or -1 when neither name is in use. One
    // matching name is enough, whichever argument it is in.
    const Case cases[] = {
        {"", "", -1},
        {"alice smith", "", 1},
        {"", "ALICE", 1},
        {"somebody", "alice", 1},
        {"Bobby", "bob jones", -1},   // a deleted account's names are free
        {"Carol King", "", 3},
        {"Nobody", "Noone", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name1) + "/" + c.name2);
        RECUSER u = MakeUser(0, "", "");
        EXPECT_EQ(USEREXISTS(c.name1, c.name2, &u), c.want);
        if (c.want > 0) {
            EXPECT_FIELD(u.PermIdx, 100 + c.want);
        }
        // The record pointer may be left out; the answer must be the same without it.
        EXPECT_EQ(USEREXISTS(c.name1, c.name2), c.want);
    }
    fs::remove(Dir / "users.dat");
    // Two empty names give -1 even without a file. A real name gives -2, which lets the caller
    // tell a missing file from a free name.
    EXPECT_EQ(USEREXISTS("", ""), -1);
    EXPECT_EQ(USEREXISTS("alice", ""), -2);
}

TEST_F(UsersFile, GetByPermanentIndex) {
    RECUSER u = MakeUser(0, "keep", "");
    // The result counts from 0: Carol is record 3 and comes back as 2. A hit on the first record
    // is therefore 0, and a miss has to be recognised by -1.
    EXPECT_EQ(GETUSERBYINDEX(103, u), 2);
    EXPECT_EQ(u.RealName.str(), "Carol King");
    u = MakeUser(0, "keep", "");
    EXPECT_EQ(GETUSERBYINDEX(999, u), -1);
    EXPECT_EQ(u.RealName.str(), "keep");
    fs::remove(Dir / "users.dat");
    // A missing file gives the same -1 as an unknown index, unlike the separate -2 of USEREXISTS.
    EXPECT_EQ(GETUSERBYINDEX(101, u), -1);
}

TEST_F(UsersFile, SaveFindsTheAccountByPermanentIndex) {
    // Pack the file as the utility would: Bob's slot goes away, so Carol
    // moves from record 3 to record 2.
    auto bytes = Bytes();
    // Removes bytes 1536 to 3071, which is the second record, since a record takes 1536 bytes.
    bytes.erase(bytes.begin() + 1536, bytes.begin() + 2 * 1536);
    WriteAll(Dir / "users.dat", bytes.data(), bytes.size());

    RECUSER carol = Load<RECUSER>(bytes, 1);
    carol.Calls = 4242;
    struct Case {
        int32_t recNum;
        const char* why;
    };
    // The record number is a mere hint. Whether it is too high, wrong, zero or right, the save
    // must find PermIdx 103, which now sits at index 1.
    for (const Case c : {Case{3, "past the end now"}, Case{1, "holds another account"},
                         Case{0, "no number"}, Case{2, "the right place"}}) {
        SCOPED_TRACE(c.why);
        // Posts gets a different value in each round (4, 2, 1, 3), so the check below cannot pass
        // on what the round before had written.
        carol.Posts = c.recNum + 1;
        ASSERT_TRUE(SAVEUSER(carol, c.recNum));
        EXPECT_FIELD(At(1).Posts, c.recNum + 1);
        EXPECT_FIELD(At(1).Calls, 4242);
        // The hint 1 points at Alice's record. Trusting it without comparing PermIdx would replace
        // her account with Carol's.
        EXPECT_EQ(At(0).RealName.str(), "Alice Smith");
        EXPECT_EQ(Bytes().size(), 2u * 1536);
    }

    // An account removed by packing is not recreated.
    RECUSER gone = MakeUser(102, "Bob Jones", "Bobby");
    const auto before = Bytes();
    // Number 2 is a valid record, but Carol has moved into it. The save must be refused, and the
    // file must stay the same byte for byte.
    EXPECT_FALSE(SAVEUSER(gone, 2));
    EXPECT_EQ(Bytes(), before);

    fs::remove(Dir / "users.dat");
    // Saving does not create a missing file, in contrast to the append tested further down.
    EXPECT_FALSE(SAVEUSER(carol, 2));
    EXPECT_FALSE(fs::exists(Dir / "users.dat"));
}

TEST_F(UsersFile, PutByRecordNumber) {
    RECUSER d = MakeUser(104, "Dave", "Dave");
    // A negative record number is refused both with and without the append flag.
    EXPECT_FALSE(PUTUSERBYREC(-1, d, false));
    EXPECT_FALSE(PUTUSERBYREC(-1, d, true));
    // Without the flag the record is replaced by position alone: PermIdx 102 becomes 104 with no
    // check of who was there. SAVEUSER is the call that looks at the account.
    ASSERT_TRUE(PUTUSERBYREC(2, d, false));
    EXPECT_FIELD(At(1).PermIdx, 104);
    EXPECT_FIELD(At(2).PermIdx, 103);
    RECUSER e = MakeUser(105, "Eve", "Eve");
    // With the flag set and number 0 the record goes to the end, so the file grows from three
    // records to four.
    ASSERT_TRUE(PUTUSERBYREC(0, e, true));
    EXPECT_EQ(Bytes().size(), 4u * 1536);
    EXPECT_FIELD(At(3).PermIdx, 105);
}

TEST_F(UsersFile, AppendCreatesTheFileOwnerOnly) {
    fs::remove(Dir / "users.dat");
    RECUSER u;
    RESETUSERDEFAULTS(u);
    u.PermIdx = 1;
    // With the mask at 0 the file gets exactly the permissions the code asks for. A usual mask
    // would strip group and other bits and hide a mode that is too wide.
    const mode_t old = ::umask(0);
    // The result is kept and the mask put back before the ASSERT, which would otherwise leave the
    // test on failure with the mask still at 0.
    const bool ok = PUTUSERBYREC(0, u, true);
    ::umask(old);
    ASSERT_TRUE(ok);
    struct stat st {};
    ASSERT_EQ(::stat((Dir / "users.dat").c_str(), &st), 0);
    // st_mode also holds the file type; 07777 keeps just the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 1536);

    // The untouched default name matches in any case.
    EXPECT_EQ(USEREXISTS("uNkNoWn", ""), 1);

    fs::remove(Dir / "users.dat");
    std::unique_ptr<TFileBuffer> fb;
    ::umask(0);
    // The file can also come into being by being opened here, so that path is checked for the same
    // permissions.
    const bool opened = OPENUSERBASE(fb, 2);
    ::umask(old);
    ASSERT_TRUE(opened);
    fb.reset();
    ASSERT_EQ(::stat((Dir / "users.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Child processes that start their work together: each waits until the
// starting gun's pipe is closed, so their loops overlap.
class StartingGun {
public:
    StartingGun() {
        // A constructor cannot use ASSERT, and without the pipe the children would have nothing to
        // wait on.
        if (::pipe(Fds) != 0) std::abort();
    }
    // Releases children that are still waiting if the test ends before it calls Fire itself.
    ~StartingGun() { Fire(); }
    template <typename F>
    pid_t Spawn(F body) {
        pid_t pid = ::fork();
        // The child closes its own copy of the write end first. A pipe reports its end only when
        // every write end is closed, so a child that kept one would wait for itself forever. It
        // leaves through _exit, which runs no destructors or exit handlers of the state inherited
        // from the parent.
        if (pid == 0) {
            ::close(Fds[1]);
            char c;
            // No byte is ever written to the pipe. read blocks until the write ends are closed and
            // then returns 0, which ends the loop.
            while (::read(Fds[0], &c, 1) > 0) {
            }
            ::_exit(body() ? 0 : 1);
        }
        return pid;
    }
    // May be called twice, as happens when the destructor follows an explicit call. The
    // descriptors are set to -1 so that the second call does not close a number that has since
    // been given to another file.
    void Fire() {
        if (Fds[1] >= 0) ::close(Fds[1]);
        if (Fds[0] >= 0) ::close(Fds[0]);
        Fds[0] = Fds[1] = -1;
    }

private:
    int Fds[2];
};

// Waits for the child to end. A child killed by a signal has no exit code and gives -1, so a crash
// is not mistaken for the 0 of success.
int ExitCode(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two processes save different accounts over and over at the same time.
// Each save writes back a whole buffer of records; without the exclusive
// open one process would put back a stale copy of the other's account.
TEST_F(UsersFile, ConcurrentSavesLoseNoChange) {
    // Enough records that both accounts sit in one save buffer.
    std::vector<uint8_t> bytes;
    for (int32_t i = 1; i <= 8; ++i) {
        RECUSER u = MakeUser(i, "User " + std::to_string(i), "");
        bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&u),
                     reinterpret_cast<uint8_t*>(&u) + sizeof u);
    }
    WriteAll(Dir / "users.dat", bytes.data(), bytes.size());

    constexpr int32_t Rounds = 200;
    auto worker = [](int32_t recNum) {
        return [recNum] {
            // Read back each time, as a node does after a door ran: a count
            // that another save wiped out is then lost for good.
            RECUSER u;
            for (int32_t i = 0; i < Rounds; ++i) {
                // Each account is read and changed by a single process. The count read here can
                // fall behind only if the other process's save put an old copy of this record
                // back.
                if (!GETUSERBYREC(recNum, u)) return false;
                u.Calls += 1;
                if (!SAVEUSER(u, recNum)) return false;
            }
            return true;
        };
    };
    StartingGun gun;
    pid_t a = gun.Spawn(worker(2));
    pid_t b = gun.Spawn(worker(3));
    // Must come before ExitCode: the children wait for the pipe to close, and the parent would
    // then be waiting for them.
    gun.Fire();
    EXPECT_EQ(ExitCode(a), 0);
    EXPECT_EQ(ExitCode(b), 0);
    // Each process adds 1 in each of 200 rounds, so any lost save leaves the count below 200.
    EXPECT_FIELD(At(1).Calls, Rounds);
    EXPECT_FIELD(At(2).Calls, Rounds);
    // The neighbours at indexes 0, 3 and 7 were written back along with the others and must not
    // have picked up a count.
    for (std::size_t i : {0u, 3u, 7u}) EXPECT_FIELD(At(i).Calls, 0);
}

// Two processes appending new accounts at once never take the same slot.
TEST_F(UsersFile, ConcurrentAppendsKeepEveryAccount) {
    // No file yet: the first appends also race to create it.
    fs::remove(Dir / "users.dat");
    constexpr int32_t PerProcess = 60;
    auto worker = [](int32_t base) {
        return [base] {
            // The two processes use 1000 to 1059 and 2000 to 2059, so no PermIdx is meant to
            // appear twice.
            for (int32_t i = 0; i < PerProcess; ++i)
                if (!PUTUSERBYREC(0, MakeUser(base + i, "x", ""), true)) return false;
            return true;
        };
    };
    StartingGun gun;
    pid_t a = gun.Spawn(worker(1000));
    pid_t b = gun.Spawn(worker(2000));
    gun.Fire();
    EXPECT_EQ(ExitCode(a), 0);
    EXPECT_EQ(ExitCode(b), 0);
    const auto bytes = Bytes();
    // 120 records are expected. Two appends that took the same slot would leave the file shorter,
    // and the set below also catches a record that is there twice in place of another.
    ASSERT_EQ(bytes.size(), 2u * PerProcess * 1536);
    std::set<int32_t> seen;
    for (std::size_t i = 0; i < bytes.size() / 1536; ++i) seen.insert(Load<RECUSER>(bytes, i).PermIdx);
    EXPECT_EQ(seen.size(), 2u * PerProcess);
}

TEST_F(UsersFile, UserOnlineElsewhere) {
    BBSCFG.MaxNodes = 6;
    // Writes the status file of one node. The process ID defaults to this test's own, which is
    // sure to be running, so a node counts as alive unless a case passes something else.
    auto status = [&](int node, bool active, const std::string& handle,
                      int32_t pid = static_cast<int32_t>(::getpid())) {
        CHATREC r;
        std::memset(&r, 0, sizeof r);
        r.Active = active;
        r.Handle = handle;
        r.ProcessID = pid;
        WriteAll(Dir / ("chat" + std::to_string(node) + ".dat"), &r, sizeof r);
    };
    status(1, true, "Alice");
    status(2, false, "Bob");
    // node 3: no status file, the node is not running
    status(4, true, "Alice");
    status(5, true, "Bob");
    status(6, true, "Dora", 0);  // left by a node that died: not on line
    struct Case {
        const char* name;
        uint16_t skip;
        uint16_t want;
    };
    // skip is the node to leave out of the search. Alice is on nodes 1 and 4, so skipping 1 gives
    // 4. Bob is inactive on node 2, which leaves 5, and skipping that gives 0 for not found.
    const Case cases[] = {
        {"Alice", 0, 1}, {"Alice", 1, 4}, {"alice", 0, 0},  // case as stored
        {"Bob", 0, 5},   {"Bob", 5, 0},   {"Carol", 0, 0}, {"Dora", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ISUSERONLINE(c.name, c.skip), c.want) << c.name << " skip " << c.skip;
    // The search goes by MaxNodes: with 0 no node is looked at, although the status files are
    // still there. GETCHATRECORD below still reads node 4.
    BBSCFG.MaxNodes = 0;
    EXPECT_EQ(ISUSERONLINE("Alice", 0), 0);

    CHATREC r;
    EXPECT_TRUE(GETCHATRECORD(4, r));
    EXPECT_EQ(r.Handle.str(), "Alice");
    EXPECT_FALSE(GETCHATRECORD(3, r));
}

TEST_F(UsersFile, DefaultsOfANewAccount) {
    BBSCFG.DefaultTheme = "blue";
    BBSCFG.LoginTime = 30;
    BBSCFG.QwkArchive = "ZIP";
    BBSCFG.StartMsgGroup = 3;
    BBSCFG.StartFileGroup = 4;

    struct Case {
        uint8_t choice;        // value of every No/Yes/Ask choice
        uint8_t dateType, taglines;
        uint8_t wantOn, wantDate, wantTag;
    };
    // Dates 1 to 3 and tagline choices 1 and 3 are taken over as they are. Date 0 or 4 becomes 1,
    // and tagline choice 4 becomes 0.
    const Case cases[] = {
        {0, 0, 0, 0, 1, 0}, {1, 2, 1, 1, 2, 1}, {2, 3, 3, 1, 3, 3},
        {2, 4, 4, 1, 1, 0},   // "Ask" turns features on; ask-date gives 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.choice));
        for (uint8_t* f : {&BBSCFG.NewUserQuoteMode, &BBSCFG.NewUserNodeChat, &BBSCFG.NewUserHotKeys,
                           &BBSCFG.NewUserMsgIndex, &BBSCFG.NewUserMailIndex, &BBSCFG.NewUserMsgReader,
                           &BBSCFG.NewUserFileList, &BBSCFG.NewUserEditor})
            *f = c.choice;
        BBSCFG.NewUserDateType = c.dateType;
        BBSCFG.NewUserTaglines = c.taglines;

        RECUSER u;
        // Starts from a nonzero pattern, so the zeros checked at the end must have been written by
        // RESETUSERDEFAULTS.
        std::memset(&u, 0x5A, sizeof u);
        // Both times are taken before the call and serve as lower limits. The upper limits allow
        // for midnight passing in between and for a delay of up to five seconds.
        const int32_t today = CURDATEJULIAN();
        const uint32_t now = CURDATEUNIX();
        RESETUSERDEFAULTS(u);
        EXPECT_EQ(u.RealName.str(), "Unknown");
        EXPECT_EQ(u.Handle.str(), "Unknown");
        EXPECT_EQ(u.Theme.str(), "blue");
        EXPECT_TRUE(u.StartMenu.empty());
        EXPECT_GE(int32_t(u.Birthday), today);
        EXPECT_LE(int32_t(u.Birthday), today + 1);
        EXPECT_GE(uint32_t(u.FirstOn), now);
        EXPECT_LE(uint32_t(u.FirstOn), now + 5);
        EXPECT_FIELD(u.Gender, 'U');
        EXPECT_FIELD(u.TimeLeft, 30);
        EXPECT_EQ(u.Archive.str(), "ZIP");
        EXPECT_FIELD(u.LastMGroup, 3);
        EXPECT_FIELD(u.LastFGroup, 4);
        for (uint8_t v : {u.UseQuoteWin, u.NodeChat, u.HotKeys, u.UseMIndex, u.UseEIndex,
                          u.MReadType, u.FileList, u.EditType})
            EXPECT_EQ(v, c.wantOn);
        EXPECT_FIELD(u.DateType, c.wantDate);
        EXPECT_FIELD(u.UseTagLines, c.wantTag);
        // Everything else is zero.
        EXPECT_FIELD(u.PermIdx, 0);
        EXPECT_FIELD(u.Flags, 0u);
        EXPECT_FIELD(u.Password.Kind, 0);
        EXPECT_FIELD(u.Security, 0);
        EXPECT_FIELD(u.Reserved4[103], 0);
        EXPECT_TRUE(u.Email.empty());
    }
}

TEST_F(UsersFile, WhitelistAddsEachAddressOnce) {
    const fs::path list = Dir / "whitelist.txt";
    // An empty address is ignored, and the list file is not even created for it.
    WHITELISTIP("");
    EXPECT_FALSE(fs::exists(list));

    WHITELISTIP("192.0.2.1");
    const auto once = ReadAll(list);
    EXPECT_EQ(std::string(once.begin(), once.end()), "192.0.2.1\n");

    WHITELISTIP("192.0.2.1");
    // The second call with the same address leaves the file unchanged, byte for byte.
    EXPECT_EQ(ReadAll(list), once);

    WHITELISTIP("2001:db8::7");
    const auto twice = ReadAll(list);
    EXPECT_EQ(std::string(twice.begin(), twice.end()), "192.0.2.1\n2001:db8::7\n");
}

// Two nodes adding addresses at the same time keep every address.
TEST_F(UsersFile, ConcurrentWhitelistingKeepsEveryAddress) {
    constexpr int PerProcess = 15;
    auto worker = [](int base) {
        return [base] {
            for (int i = 0; i < PerProcess; ++i)
                WHITELISTIP("10.0." + std::to_string(base) + "." + std::to_string(i));
            // WHITELISTIP is called without looking at a result, so a zero exit code says no more
            // than that the loop ran through. The proof is in the file's lines.
            return true;
        };
    };
    StartingGun gun;
    pid_t a = gun.Spawn(worker(1));
    pid_t b = gun.Spawn(worker(2));
    gun.Fire();
    EXPECT_EQ(ExitCode(a), 0);
    EXPECT_EQ(ExitCode(b), 0);
    const auto bytes = ReadAll(Dir / "whitelist.txt");
    std::set<std::string> lines;
    std::string line;
    // A line counts once its newline is reached, so an address cut off at the end of the file
    // would be missing from the set.
    for (uint8_t ch : bytes) {
        if (ch == '\n') {
            lines.insert(line);
            line.clear();
        } else {
            line += char(ch);
        }
    }
    // The base number keeps the addresses of the two processes apart, so 30 different lines must
    // remain.
    EXPECT_EQ(lines.size(), 2u * PerProcess);
}

}  // namespace

TEST_F(UsersFile, ASaveThatMeetsADiskFaultSaysSoAndLeavesTheFileWhole) {
    const auto before = Bytes();
    RECUSER alice = Load<RECUSER>(before, 0);
    // The new value makes the saved record differ from the old one, so the check can tell which of
    // the two is in the file.
    alice.Calls = 777;
    // The first function puts the file back as it was, the second does the save, and the third
    // examines what is left, with the place of the fault for its messages.
    ForEachDiskFault([&] { WriteAll(Dir / "users.dat", before.data(), before.size()); },
                     [&] { return SAVEUSER(alice, 1); },
                     [&](const std::string& where) {
                         // Every record is as it was, or (the one saved) as the save meant it.
                         const auto after = Bytes();
                         // Has to stop the check on failure: the comparisons below walk both
                         // buffers side by side and rely on equal sizes.
                         ASSERT_EQ(after.size(), before.size()) << where;
                         const RECUSER a = Load<RECUSER>(after, 0);
                         // Both the old and the new record are accepted, but only as a whole; a
                         // mixture of the two matches neither.
                         EXPECT_TRUE(std::memcmp(&a, &before[0], sizeof a) == 0 ||
                                     std::memcmp(&a, &alice, sizeof a) == 0)
                             << where;
                         // A save writes back a whole buffer of records, so a fault could also
                         // harm the accounts after Alice's. They must be unchanged in every case.
                         EXPECT_TRUE(std::equal(after.begin() + sizeof(RECUSER), after.end(),
                                                before.begin() + sizeof(RECUSER)))
                             << where;
                     });
}
