// Node files: the node lock, status writes, the message queue.
#include "data/BBS_NODEINFO.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <map>
#include <set>

#include "foundation/m_DateTime.h"
#include "tests/data/nodeinfo_fixture.h"
#include "tests/support/hex_fixture.h"

namespace {

using namespace nodeinfo_test;

std::vector<uint8_t> Fixture(const std::string& name) {
    return LoadHexFixture(std::string(KELVOX_FIXTURES) + "/records/" + name);
}

std::vector<uint8_t> Bytes(const void* p, std::size_t n) {
    auto b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

class NodeFiles : public NodeBBS {
protected:
    void SendersAndReceiverLoseNothing(bool Whole);
};

// --- The node lock ----------------------------------------------------------

TEST_F(NodeFiles, CreateIsExclusiveAndKeepsTheHoldersRecord) {
    mode_t old = ::umask(0);
    CHATREC first = NodeRec("First", true, false);
    EXPECT_EQ(CREATENODEFILE(2, first), 0);
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(NodeFile(2).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);  // shared between the nodes' group, never 0777
    EXPECT_EQ(ReadAll(NodeFile(2)), Bytes(&first, sizeof first));

    CHATREC second = NodeRec("Second", true, false);
    EXPECT_EQ(CREATENODEFILE(2, second), EEXIST);
    EXPECT_EQ(ReadAll(NodeFile(2)), Bytes(&first, sizeof first));
}

TEST_F(NodeFiles, NodesStartedAtOnceGetDistinctNumbers) {
    // Seven processes race for five nodes; each reports what it got.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<pid_t> kids;
    const int32_t parent = static_cast<int32_t>(::getpid());
    for (int i = 0; i < 7; ++i)
        kids.push_back(Child([&] {
            // The racers end at once; their records name a process that
            // lives on, or the later ones would take the nodes over.
            CHATREC rec = NodeRec("Racer", true, false);
            rec.ProcessID = parent;
            int err = 0;
            uint8_t got = static_cast<uint8_t>(ALLOCATENODEFILE(1, BBSCFG.MaxNodes, rec, err));
            if (::write(fds[1], &got, 1) != 1) return 2;
            return got == 0 && err != EEXIST ? 1 : 0;
        }));
    ::close(fds[1]);
    for (pid_t k : kids) EXPECT_EQ(Reap(k), 0);
    std::multiset<int> got;
    uint8_t b;
    while (::read(fds[0], &b, 1) == 1) got.insert(b);
    ::close(fds[0]);
    EXPECT_EQ(got, (std::multiset<int>{0, 0, 1, 2, 3, 4, 5}));
    for (int n = 1; n <= 5; ++n) EXPECT_TRUE(fs::exists(NodeFile(n))) << n;
}

TEST_F(NodeFiles, AStaleFileIsTakenOverAndALiveOneKeepsItsNode) {
    // A node process that dies without its shutdown leaves its file behind.
    pid_t dead = Child([] {
        int err = 0;
        CHATREC rec = NodeRec("", true, false);
        return ALLOCATENODEFILE(1, 5, rec, err) == 1 ? 0 : 1;
    });
    EXPECT_EQ(Reap(dead), 0);
    ASSERT_TRUE(fs::exists(NodeFile(1)));
    CHATREC rec;
    EXPECT_FALSE(GETCHATRECORD(1, rec));  // nobody on line there
    EXPECT_FALSE(NODEFILEINUSE(1));

    int err = -1;
    int32_t stale = 0;
    CHATREC mine = NodeRec("Mine", true, false);
    EXPECT_EQ(ALLOCATENODEFILE(1, 5, mine, err, &stale), 1);
    EXPECT_EQ(stale, dead);
    EXPECT_EQ(ReadAll(NodeFile(1)), Bytes(&mine, sizeof mine));
    // This process runs: its node stays taken, and the next one is given.
    EXPECT_TRUE(NODEFILEINUSE(1));
    EXPECT_EQ(ALLOCATENODEFILE(1, 1, mine, err, &stale), 0);
    EXPECT_EQ(err, EEXIST);
    EXPECT_EQ(ALLOCATENODEFILE(1, 5, mine, err, &stale), 2);
    EXPECT_EQ(stale, 0);

    // Stale or not, by the process the record names and by the file's age.
    pid_t zombie = Child([] { return 0; });  // ended, not yet reaped
    pid_t other = ::fork();                  // alive, but another program
    if (other == 0) {
        ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    WAITMS(200);  // the exec has happened and the first child has ended
    struct Case {
        const char* what;
        int32_t pid;
        bool whole;
        int ageSeconds;
        bool stale;
    } cases[] = {
        {"this process", static_cast<int32_t>(::getpid()), true, 0, false},
        {"no process id", 0, true, 0, true},
        {"a process that ended", dead, true, 0, true},
        {"a zombie", zombie, true, 0, true},
        {"a process of another program", other, true, 0, true},
        {"a file being made", 0, false, 0, false},
        {"a file left unfinished", 0, false, 120, true},
    };
    for (const Case& c : cases) {
        CHATREC r = NodeRec("X", true, true);
        r.ProcessID = c.pid;
        if (c.whole) PutNode(3, r);
        else WriteAll(NodeFile(3), &r, 10);
        // The age counts from this process's clock, which a preloaded
        // faketime may move away from the file system's.
        fs::last_write_time(NodeFile(3), fs::file_time_type::clock::now() - std::chrono::seconds(c.ageSeconds));
        EXPECT_EQ(NODEFILEINUSE(3), !c.stale) << c.what;
        EXPECT_EQ(GETCHATRECORD(3, rec), c.whole && !c.stale) << c.what;
        EXPECT_EQ(ALLOCATENODEFILE(3, 3, mine, err, &stale), c.stale ? 3 : 0) << c.what;
        if (c.stale) {
            EXPECT_EQ(stale, c.pid > 0 ? c.pid : -1) << c.what;
        }
        fs::remove(NodeFile(3));
    }
    ::kill(other, SIGKILL);
    Reap(other);
    Reap(zombie);
}

TEST_F(NodeFiles, OnlyTheNodeFileOfTheProcessThatEndedIsErasedForIt) {
    CHATREC rec = NodeRec("", true, false);
    rec.ProcessID = 4321;
    PutNode(2, rec);
    auto ofProcess = [](const CHATREC* r, int64_t, int32_t pid) { return r && r->ProcessID == pid; };
    int32_t pid = 0;
    EXPECT_FALSE(ERASENODEFILEIF(2, ofProcess, 1234, &pid));
    EXPECT_EQ(pid, 4321);
    EXPECT_TRUE(fs::exists(NodeFile(2)));
    EXPECT_TRUE(ERASENODEFILEIF(2, ofProcess, 4321));
    EXPECT_FALSE(fs::exists(NodeFile(2)));
    EXPECT_FALSE(ERASENODEFILEIF(2, ofProcess, 4321));  // nothing there
    EXPECT_TRUE(ERASENODEFILE(2));                     // already gone counts as done
}

TEST_F(NodeFiles, NoPermissionStopsTheSearch) {
    // Permissions do not bind root: as root (CI) the search runs in a child
    // that has become an unprivileged user, owner of the folders.
    const bool root = ::geteuid() == 0;
    constexpr uid_t Nobody = 65534;
    if (root) {
        for (const auto& e : fs::recursive_directory_iterator(Dir.Path))
            ASSERT_EQ(::lchown(e.path().c_str(), Nobody, Nobody), 0) << e.path();
        ASSERT_EQ(::chown(Dir.Path.c_str(), Nobody, Nobody), 0);
    }
    ::chmod((Dir / "data").c_str(), 0500);
    auto search = [] {
        int err = 0;
        const int got = ALLOCATENODEFILE(1, 5, NodeRec("", true, false), err);
        return got == 0 && err == EACCES;
    };
    if (!root) {
        EXPECT_TRUE(search());
    } else {
        const pid_t kid = ::fork();
        ASSERT_GE(kid, 0);
        if (kid == 0) {
            const bool dropped = ::setgroups(0, nullptr) == 0 && ::setresgid(Nobody, Nobody, Nobody) == 0 &&
                                 ::setresuid(Nobody, Nobody, Nobody) == 0 && ::geteuid() == Nobody;
            ::_exit(!dropped ? 2 : search() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(kid, &status, 0), kid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not become an unprivileged user";
    }
    ::chmod((Dir / "data").c_str(), 0700);
}

// --- Status writes -------------------------------------------------------------

TEST_F(NodeFiles, StatusWriteNeedsTheNodeFileAndSignalsEachWrite) {
    CHATREC rec = NodeRec("Zed", true, true);
    int32_t code = 0;
    EXPECT_FALSE(WRITENODESTATUS(3, rec, code));
    EXPECT_EQ(code, 2);
    EXPECT_FALSE(fs::exists(NodeFile(3)));  // never made here
    EXPECT_FALSE(fs::exists(NodeInfoNow()));

    ASSERT_EQ(CREATENODEFILE(3, NodeRec("", true, false)), 0);
    EXPECT_TRUE(WRITENODESTATUS(3, rec, code));
    rec.Action = "Reading mail";
    EXPECT_TRUE(WRITENODESTATUS(3, rec, code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadAll(NodeFile(3)), Bytes(&rec, sizeof rec));
    EXPECT_EQ(ReadAll(NodeInfoNow()), (std::vector<uint8_t>{0, 10, 0, 10}));
    CHATREC back;
    ASSERT_TRUE(GETCHATRECORD(3, back));
    EXPECT_EQ(back.Action.str(), "Reading mail");
}

TEST_F(NodeFiles, RecordUpdateForAnActionAndForTheEndOfTheCall) {
    TNodeStatusFacts facts;
    facts.Handle = "Zed";
    facts.City = "Oslo";
    facts.Gender = 'M';
    facts.Birthday = CURDATEJULIAN() - (42 * 365 + 100);
    facts.ConnName = "TELNET-LONG";  // cut to the field's 6
    facts.ConnType = 1;
    facts.ServerML = 400;
    facts.ServerSL = 65535;
    facts.ProcessID = 4321;
    facts.Now = 0x65F4A3C0;

    CHATREC info;
    std::memset(&info, 0, sizeof info);
    info.Available = 1;
    info.ChatRoom = 3;
    EXPECT_TRUE(UPDATENODERECORD(info, "Reading mail", false, facts));
    // Everything but the length byte of ConnName as in the hand-made record.
    std::vector<uint8_t> want = Fixture("chatrec.hex");
    want[106] = 6;
    EXPECT_EQ(Bytes(&info, sizeof info), want);

    // The same action again costs nothing unless forced.
    EXPECT_FALSE(UPDATENODERECORD(info, "Reading mail", false, facts));
    EXPECT_TRUE(UPDATENODERECORD(info, "Reading mail", true, facts));
    EXPECT_TRUE(UPDATENODERECORD(info, "Reading mail" + std::string(40, '.'), false, facts));
    EXPECT_EQ(info.Action.size(), 40u);
    EXPECT_FALSE(UPDATENODERECORD(info, "Reading mail" + std::string(50, '.'), false, facts));

    // Free again: the caller's facts go, the last action and handle stay.
    info.Invisible = 1;
    EXPECT_TRUE(UPDATENODERECORD(info, "", false, facts));
    EXPECT_FIELD(info.Active, 0);
    EXPECT_FIELD(info.Invisible, 0);
    EXPECT_FIELD(info.Available, 0);
    EXPECT_FIELD(info.Age, 0);
    EXPECT_EQ(info.Gender, '?');
    EXPECT_EQ(info.Handle.str(), "Zed");
    EXPECT_EQ(info.Action.size(), 40u);
}

TEST_F(NodeFiles, AgeStaysWithinItsByte) {
    TNodeStatusFacts facts;
    CHATREC info;
    std::memset(&info, 0, sizeof info);
    struct Case {
        int32_t birthday;
        int age;
    } cases[] = {
        {CURDATEJULIAN() - 364, 0},
        {CURDATEJULIAN() - 365, 1},
        {CURDATEJULIAN() + 4000, 0},    // a birth date in the future
        {CURDATEJULIAN() - 300 * 365, 255},
    };
    for (const Case& c : cases) {
        facts.Birthday = c.birthday;
        ASSERT_TRUE(UPDATENODERECORD(info, "x", true, facts));
        EXPECT_FIELD(info.Age, c.age) << c.birthday;
    }
}

// --- The message queue -----------------------------------------------------------

TEST_F(NodeFiles, QueuedMessagesComeOutOldestFirst) {
    EXPECT_FALSE(fs::exists(Queue(2)));
    mode_t old = ::umask(0);
    ASSERT_TRUE(APPENDNODEMESSAGE(2, NodeMsg(1, "Ann", "Hello there", 3)));
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(Queue(2).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    // The record as the layout table has it (FromNode 2 there, 1 here).
    RECNODEMESSAGE first = NodeMsg(1, "Ann", "Hello there", 3);
    first.ToUser = "Bob";
    ASSERT_TRUE(FILEERASE(Queue(2).string()));
    ASSERT_TRUE(APPENDNODEMESSAGE(2, first));
    std::vector<uint8_t> want = Fixture("recnodemessage.hex");
    want[0] = 1;
    EXPECT_EQ(ReadAll(Queue(2)), want);

    ASSERT_TRUE(APPENDNODEMESSAGE(2, NodeMsg(3, "Cy", "second", 2)));
    ASSERT_TRUE(APPENDNODEMESSAGE(2, NodeMsg(4, "Di", "third", 2)));
    std::string temp = NODETEMPPATH(2);
    std::vector<std::string> seen;
    RECNODEMESSAGE m;
    while (TAKENODEMESSAGE(temp, m)) seen.push_back(m.Text.str());
    EXPECT_EQ(seen, (std::vector<std::string>{"Hello there", "second", "third"}));
    EXPECT_EQ(fs::file_size(Queue(2)), 0u);
    EXPECT_FALSE(TAKENODEMESSAGE(NODETEMPPATH(3), m));  // no queue at all
}

TEST_F(NodeFiles, ATornRecordIsOverwrittenNotShifted) {
    ASSERT_TRUE(APPENDNODEMESSAGE(2, NodeMsg(1, "Ann", "whole", 2)));
    {
        std::ofstream f(Queue(2), std::ios::binary | std::ios::app);
        f << "torn";  // a writer died in the middle of a record
    }
    ASSERT_TRUE(APPENDNODEMESSAGE(2, NodeMsg(1, "Ann", "next", 2)));
    auto w = Waiting(2);
    ASSERT_EQ(fs::file_size(Queue(2)), 2 * sizeof(RECNODEMESSAGE));
    EXPECT_EQ(w[0].Text.str(), "whole");
    EXPECT_EQ(w[1].Text.str(), "next");
}

TEST_F(NodeFiles, AQueueHeldElsewhereIsNeverEmptied) {
    ASSERT_TRUE(APPENDNODEMESSAGE(2, NodeMsg(1, "Ann", "waiting", 2)));
    std::vector<uint8_t> before = ReadAll(Queue(2));
    // Another process holds the queue a little longer than the open's
    // retries last, then lets go: a sender that gave up on the open must not
    // take the queue over as a new, empty file.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::string path = Queue(2).string();
    pid_t holder = Child([&] {
        int fd = ::open(path.c_str(), O_RDWR);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 1;
        char c = 1;
        if (::write(ready[1], &c, 1) != 1) return 1;
        ::usleep(4500 * 1000);
        return 0;
    });
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_FALSE(APPENDNODEMESSAGE(2, NodeMsg(3, "Cy", "not sent", 2)));
    EXPECT_EQ(Reap(holder), 0);
    EXPECT_EQ(ReadAll(Queue(2)), before);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(NodeFiles, AQueueHeldBrieflyIsWaitedFor) {
    std::string path = Queue(2).string();
    ASSERT_TRUE(APPENDNODEMESSAGE(2, NodeMsg(1, "Ann", "first", 2)));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = Child([&] {
        int fd = ::open(path.c_str(), O_RDWR);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 1;
        char c = 1;
        if (::write(ready[1], &c, 1) != 1) return 1;
        ::usleep(700 * 1000);
        return 0;
    });
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_TRUE(APPENDNODEMESSAGE(2, NodeMsg(3, "Cy", "second", 2)));
    EXPECT_EQ(Reap(holder), 0);
    auto w = Waiting(2);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[1].Text.str(), "second");
    ::close(ready[0]);
    ::close(ready[1]);
}

// Two senders append to node 3's queue while a receiver takes messages as
// they arrive, one at a time or the whole queue at once, and writes down
// what it took: every message comes out once, in the order sent.
void NodeFiles::SendersAndReceiverLoseNothing(bool Whole) {
    constexpr int PerSender = 150;
    auto sender = [](uint8_t node) {
        return [node] {
            for (int i = 0; i < PerSender; ++i)
                if (!APPENDNODEMESSAGE(3, NodeMsg(node, "S", std::to_string(i), 2))) return 1;
            return 0;
        };
    };
    std::string took = (Dir / "took").string();
    std::string temp = NODETEMPPATH(3);
    pid_t a = Child(sender(1));
    pid_t b = Child(sender(2));
    pid_t r = Child([&] {
        std::ofstream out(took);
        std::vector<RECNODEMESSAGE> batch(1);
        for (int idle = 0; idle < 40;) {
            const bool some = Whole ? TAKEALLNODEMESSAGES(temp, batch) && !batch.empty()
                                    : TAKENODEMESSAGE(temp, batch[0]);
            if (some) {
                for (const RECNODEMESSAGE& m : batch) out << int(m.FromNode) << " " << m.Text.str() << "\n";
                idle = 0;
            } else {
                ++idle;
                ::usleep(5000);
            }
        }
        return 0;
    });
    EXPECT_EQ(Reap(a), 0);
    EXPECT_EQ(Reap(b), 0);
    EXPECT_EQ(Reap(r), 0);

    std::map<int, std::vector<int>> bySender;
    std::ifstream in(took);
    int from, n;
    while (in >> from >> n) bySender[from].push_back(n);
    for (const RECNODEMESSAGE& m : Waiting(3)) bySender[m.FromNode].push_back(std::stoi(m.Text.str()));
    std::vector<int> all(PerSender);
    for (int i = 0; i < PerSender; ++i) all[i] = i;
    EXPECT_EQ(bySender[1], all);
    EXPECT_EQ(bySender[2], all);
    EXPECT_EQ(bySender.size(), 2u);
}

TEST_F(NodeFiles, TwoSendersAndTheReceiverAtOnceLoseNothing) {
    SendersAndReceiverLoseNothing(false);
}

TEST_F(NodeFiles, TakingTheWholeQueueEmptiesItAndLosesNothingAppendedMeanwhile) {
    std::string temp = NODETEMPPATH(3);
    std::vector<RECNODEMESSAGE> got;
    EXPECT_FALSE(TAKEALLNODEMESSAGES(temp, got));  // no queue at all
    ASSERT_TRUE(APPENDNODEMESSAGE(3, NodeMsg(1, "Ann", "one", 1)));
    ASSERT_TRUE(APPENDNODEMESSAGE(3, NodeMsg(2, "Ben", "two", 1)));
    ASSERT_TRUE(TAKEALLNODEMESSAGES(temp, got));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Text.str(), "one");
    EXPECT_EQ(got[1].Text.str(), "two");
    // Emptied, not removed: a sender that holds it open appends to it.
    EXPECT_TRUE(fs::exists(Queue(3)));
    EXPECT_EQ(fs::file_size(Queue(3)), 0u);
    ASSERT_TRUE(TAKEALLNODEMESSAGES(temp, got));
    EXPECT_TRUE(got.empty());
    SendersAndReceiverLoseNothing(true);
}

TEST(NodeMessageData, SplitsAtTheFirstSemicolon) {
    struct Case {
        const char* data;
        bool ok;
        int64_t node;
        const char* text;
    } cases[] = {
        {"2;Hello", true, 2, "Hello"},   {"0;to all; really", true, 0, "to all; really"},
        {"12;", true, 12, ""},           {";x", true, 0, "x"},
        {"no separator", false, 0, ""},  {"x;y", true, 0, "y"},
        {"", false, 0, ""},
    };
    for (const Case& c : cases) {
        int64_t node = -9;
        std::string text = "unchanged";
        EXPECT_EQ(SPLITNODEMESSAGEDATA(c.data, node, text), c.ok) << c.data;
        if (c.ok) {
            EXPECT_EQ(node, c.node) << c.data;
            EXPECT_EQ(text, c.text) << c.data;
        }
    }
}

}  // namespace
