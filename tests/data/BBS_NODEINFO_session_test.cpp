// The node routines of a session: status updates, who is on line, sending
// and receiving node messages, snooping.
#include "data/BBS_NODEINFO.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "foundation/m_DateTime.h"
#include "tests/data/nodeinfo_fixture.h"
#include "tests/data/nodeinfo_session.h"

extern char** environ;

namespace {

using namespace nodeinfo_test;

class NodeSession : public NodeBBS {
protected:
    void SetUp() override {
        NodeBBS::SetUp();
        S.Temp = NODETEMPPATH(1);
        S.User.Handle = "Me";
        S.User.City = "Bergen";
        S.User.Gender = 'M';
    }
    bool Shows(const std::string& text) const {
        return std::find(S.Shown.begin(), S.Shown.end(), text) != S.Shown.end();
    }
    bool Called(const std::string& what) const {
        return std::find(S.Calls.begin(), S.Calls.end(), what) != S.Calls.end();
    }
    FakeSession S;
};

// --- Node status ---------------------------------------------------------------

TEST_F(NodeSession, ActionUpdatesTheNodeFileOncePerChange) {
    S.Node = 3;
    S.Conn = 2;
    S.User.Birthday = CURDATEJULIAN() - (30 * 365 + 20);
    ASSERT_EQ(CREATENODEFILE(3, NodeRec("", true, false)), 0);
    uint32_t before = CURDATEUNIX();
    SETNODEACTION("Reading mail", false);
    uint32_t after = CURDATEUNIX();

    CHATREC rec;
    ASSERT_TRUE(GETCHATRECORD(3, rec));
    EXPECT_FIELD(rec.Active, 1);
    EXPECT_EQ(rec.Handle.str(), "Me");
    EXPECT_EQ(rec.Location.str(), "Bergen");
    EXPECT_EQ(rec.Action.str(), "Reading mail");
    EXPECT_EQ(rec.Gender, 'M');
    EXPECT_FIELD(rec.Age, 30);
    EXPECT_EQ(rec.ConnName.str(), "CT2");
    EXPECT_FIELD(rec.ConnType, 2);
    EXPECT_FIELD(rec.ServerML, 400);
    EXPECT_FIELD(rec.ProcessID, static_cast<int32_t>(::getpid()));
    EXPECT_GE(uint32_t(rec.Updated), before);
    EXPECT_LE(uint32_t(rec.Updated), after);
    EXPECT_EQ(fs::file_size(NodeInfoNow()), 2u);

    SETNODEACTION("Reading mail", false);  // no change: no write, no signal
    EXPECT_EQ(fs::file_size(NodeInfoNow()), 2u);
    SETNODEACTION("Reading mail", true);
    EXPECT_EQ(fs::file_size(NodeInfoNow()), 4u);

    SETNODEACTION("", true);  // the call ended
    ASSERT_TRUE(GETCHATRECORD(3, rec));
    EXPECT_FIELD(rec.Active, 0);
    EXPECT_EQ(rec.Gender, '?');
    EXPECT_TRUE(S.Errors.empty());
}

TEST_F(NodeSession, ANodeFileThatCannotBeWrittenIsLogged) {
    S.Node = 3;  // no chat3.dat
    SETNODEACTION("Main menu", false);
    ASSERT_EQ(S.Errors.size(), 1u);
    EXPECT_EQ(S.Errors[0], "Cannot write to " + BBSCFG.DataPath.str() + "chat3.dat. Code=2, PID=" +
                               std::to_string(::getpid()));
    EXPECT_FALSE(fs::exists(NodeFile(3)));
    EXPECT_FALSE(fs::exists(NodeInfoNow()));
    // The record in memory is current all the same.
    EXPECT_EQ(S.Info.Action.str(), "Main menu");

    S.Node = 0;  // no node allocated: nothing to log
    SETNODEACTION("Elsewhere", false);
    EXPECT_EQ(S.Errors.size(), 1u);
}

// --- Who is on line ----------------------------------------------------------

// Nodes held by running processes, one that ended cleanly, one that died
// without its shutdown (its stale file shows nobody), and a file of a node
// that is between calls.
class WhoIsOnline : public NodeSession {
protected:
    void SetUp() override {
        NodeSession::SetUp();
        SetMaxNodes(6);
        BBSCFG.SeeInvisibleACS = "s250";
        Hold("Ann", false, true);   // node 1
        Hold("Ghost", true, true);  // node 2, logged on invisibly
        Hold("Dee", false, false, true);  // node 3, erased its file at the end
        Hold("Cy", false, false);   // node 3 again, died: its file stays, stale
        PutNode(5, NodeRec("Old", false, false));
    }
    void TearDown() override {
        for (int fd : Release) ::close(fd);
        for (pid_t p : Kids) EXPECT_EQ(Reap(p), 0);
    }

    // A process that takes the next node, writes its status and (when
    // Stay) keeps running until the test ends.
    void Hold(const std::string& handle, bool invisible, bool stay, bool cleanEnd = false) {
        int ready[2], release[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(release), 0);
        pid_t pid = Child([&] {
            ::close(release[1]);
            int err = 0;
            uint16_t node = ALLOCATENODEFILE(1, BBSCFG.MaxNodes, NodeRec("", true, false), err);
            CHATREC rec = NodeRec(handle, true, true, invisible);
            int32_t code;
            if (node == 0 || !WRITENODESTATUS(node, rec, code)) return 1;
            if (cleanEnd && !ERASENODEFILE(node)) return 1;
            char c = 1;
            if (::write(ready[1], &c, 1) != 1) return 1;
            if (stay) ::read(release[0], &c, 1);  // returns when the test lets go
            return 0;
        });
        ::close(ready[1]);
        ::close(release[0]);
        char c;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        if (stay) {
            Release.push_back(release[1]);
            Kids.push_back(pid);
        } else {
            ::close(release[1]);
            EXPECT_EQ(Reap(pid), 0);
        }
    }

    std::vector<int> Release;
    std::vector<pid_t> Kids;
};

TEST_F(WhoIsOnline, ListsTheNodesInUse) {
    const std::string ann = "P139 1 Ann Main menu Oslo CT0 F 33 Yes";
    const std::string ghost = "P139 2 Ghost Main menu Oslo CT0 F 33 Yes";
    struct Case {
        bool seeInvisible;
        std::vector<std::string> shown;
        uint16_t count;
    } cases[] = {
        {false, {"P138", ann, "P268 2", "P268 3", "P268 4", "P268 5", "P268 6", "P140"}, 1},
        {true, {"P138", ann, ghost, "P268 3", "P268 4", "P268 5", "P268 6", "P140"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seeInvisible);
        S.Shown.clear();
        S.Calls.clear();
        S.SeeInvisible = c.seeInvisible;
        uint32_t before = CURDATEUNIX();
        WHOSONLINE(false);
        EXPECT_EQ(S.Shown, c.shown);
        EXPECT_EQ(S.Count, c.count);
        EXPECT_EQ(S.Calls, std::vector<std::string>{"access s250"});
        EXPECT_GE(S.ScanTime, before);
        EXPECT_FIELD(S.Scan, 0);
        EXPECT_FIELD(S.Pause, 1);

        S.Shown.clear();
        S.Count = 99;
        WHOSONLINE(true);
        EXPECT_TRUE(S.Shown.empty());
        EXPECT_EQ(S.Count, c.count);
    }
}

TEST_F(NodeSession, TheListPagesWithTheMorePrompt) {
    SetMaxNodes(10);
    S.Rows = 5;
    struct Case {
        std::deque<char> answers;
        int lastNode;
        int mores;
    } cases[] = {
        {{'Y', 'N'}, 7, 2},  // header and three lines fill a page, then four more
        {{'C'}, 10, 1},      // continuous: no more pauses
        {{'N'}, 3, 1},
    };
    for (const Case& c : cases) {
        S.Shown.clear();
        S.More = c.answers;
        WHOSONLINE(false);
        int mores = int(std::count(S.Shown.begin(), S.Shown.end(), "MORE"));
        EXPECT_EQ(mores, c.mores);
        std::vector<std::string> lines;
        for (const std::string& s : S.Shown)
            if (s.rfind("P268", 0) == 0) lines.push_back(s);
        EXPECT_EQ(lines.size(), size_t(c.lastNode));
        EXPECT_EQ(lines.back(), "P268 " + std::to_string(c.lastNode));
        EXPECT_EQ(S.Shown.back(), "P140");
    }
}

// --- Asking for a node ---------------------------------------------------------

TEST_F(NodeSession, AskingForANode) {
    struct Case {
        std::deque<std::pair<uint8_t, int32_t>> keys;
        uint8_t result;
        int asked;
    } cases[] = {
        {{{0, 3}}, 3, 1},
        {{{'?', -1}, {0, 5}}, 5, 2},  // "?" lists the nodes and asks again
        {{{13, -1}}, 0, 1},
        {{{'Q', -1}}, 0, 1},
    };
    for (const Case& c : cases) {
        S.Shown.clear();
        S.Calls.clear();
        S.RangeKeys = c.keys;
        EXPECT_EQ(ASKNODENUMBER("Which?"), c.result);
        EXPECT_EQ(std::count(S.Shown.begin(), S.Shown.end(), "Which?"), c.asked);
        // Enter, "?" and "Q", and only the configured node numbers.
        EXPECT_EQ(std::count(S.Calls.begin(), S.Calls.end(), "range 3?Q 1..5"), c.asked);
        EXPECT_EQ(Shows("P138"), c.asked == 2);
    }
    S.Down = true;
    S.Shown.clear();
    EXPECT_EQ(ASKNODENUMBER("Which?"), 0);
    EXPECT_TRUE(S.Shown.empty());
}

// --- Sending -------------------------------------------------------------------

class Sending : public NodeSession {
protected:
    void SetUp() override {
        NodeSession::SetUp();
        SetMaxNodes(6);
        PutNode(1, NodeRec("Me", true, true));
        PutNode(2, NodeRec("Two", true, true));
        PutNode(3, NodeRec("Three", true, false, false, true));  // in the teleconference
        PutNode(4, NodeRec("Four", true, false));                // not available
        PutNode(5, NodeRec("Five", false, true));                // free
    }
    // Per node, the kinds of the messages that arrived.
    std::vector<std::vector<int>> Arrived() const {
        std::vector<std::vector<int>> out(7);
        for (int n = 1; n <= 6; ++n)
            for (const RECNODEMESSAGE& m : Waiting(n)) out[n].push_back(m.MsgType);
        return out;
    }
};

TEST_F(Sending, ByDataText) {
    using V = std::vector<std::vector<int>>;
    struct Case {
        uint8_t type;
        const char* data;
        V arrived;  // nodes 1..6
        const char* shown;
    } cases[] = {
        {3, "2;Hi", {{}, {}, {3}, {}, {}, {}, {}}, nullptr},
        {3, "Hi", {{}, {}, {}, {}, {}, {}, {}}, nullptr},            // no ";": nothing
        {3, "0;To all", {{}, {}, {2}, {2}, {}, {}, {}}, nullptr},    // a notice, not to us
        {1, "0;Tele", {{}, {1}, {1}, {1}, {}, {}, {}}, nullptr},     // other kinds include us
        {3, "5;x", {{}, {}, {}, {}, {}, {}, {}}, "P147"},            // nobody on node 5
        {3, "4;x", {{}, {}, {}, {}, {}, {}, {}}, "P395"},            // not available
        {11, "4;x", {{}, {}, {}, {}, {}, {}, {}}, "P395"},
        {2, "4;x", {{}, {}, {}, {}, {}, {}, {}}, nullptr},           // passes, but skipped
        {2, "3;x", {{}, {}, {}, {2}, {}, {}, {}}, nullptr},          // in the teleconference
        {13, "2;x", {{}, {}, {13}, {}, {}, {}, {}}, nullptr},
        {3, "6;x", {{}, {}, {}, {}, {}, {}, {}}, "P147"},            // no node file: nobody on
        {3, "9;x", {{}, {}, {}, {}, {}, {}, {}}, "P147"},            // beyond the nodes
        {3, "-1;x", {{}, {}, {}, {}, {}, {}, {}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data + (" type " + std::to_string(c.type)));
        for (int n = 1; n <= 6; ++n) fs::remove(Queue(n));
        S.Shown.clear();
        SEND_NODE_MESSAGE(c.type, c.data, 0);
        EXPECT_EQ(Arrived(), c.arrived);
        EXPECT_EQ(S.Shown, c.shown ? std::vector<std::string>{c.shown} : std::vector<std::string>{});
    }
}

TEST_F(Sending, TheRecordCarriesSenderReceiverTextAndRoom) {
    SEND_NODE_MESSAGE(1, "2;" + std::string(300, 'x'), 7);
    auto w = Waiting(2);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_FIELD(w[0].FromNode, 1);
    EXPECT_EQ(w[0].FromUser.str(), "Me");
    EXPECT_EQ(w[0].ToUser.str(), "Two");
    EXPECT_EQ(w[0].Text.str(), std::string(250, 'x'));
    EXPECT_FIELD(w[0].MsgType, 1);
    EXPECT_FIELD(w[0].Room, 7);
}

TEST_F(Sending, Interactively) {
    S.RangeKeys = {{0, 2}};
    S.Lines = {"typed"};
    SEND_NODE_MESSAGE(3, "", 0);
    EXPECT_EQ(S.Shown, (std::vector<std::string>{"P146", "P148 Two 2"}));
    EXPECT_TRUE(Called("input 75 245 11"));
    auto w = Waiting(2);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].Text.str(), "typed");

    // An empty text or no node sends nothing.
    fs::remove(Queue(2));
    S.RangeKeys = {{0, 2}};
    S.Lines = {""};
    SEND_NODE_MESSAGE(3, "", 0);
    S.Shown.clear();
    S.RangeKeys = {{13, -1}};
    SEND_NODE_MESSAGE(3, "", 0);
    EXPECT_EQ(S.Shown, std::vector<std::string>{"P146"});
    EXPECT_EQ(Arrived(), std::vector<std::vector<int>>(7));

    S.Shown.clear();
    S.RangeKeys = {{0, 5}};
    SEND_NODE_MESSAGE(3, "", 0);
    EXPECT_EQ(S.Shown, (std::vector<std::string>{"P146", "P147"}));
}

// --- Receiving -----------------------------------------------------------------

class Receiving : public Sending {
protected:
    void Queue1(uint8_t type, const std::string& text, uint8_t from = 2, const char* user = "Ann") {
        ASSERT_TRUE(APPENDNODEMESSAGE(1, NodeMsg(from, user, text, type)));
    }
};

TEST_F(Receiving, NoQueueBeforeTheNodeHasItsTempFolder) {
    // Without a temp folder the name would be "chat.tmp" in the current
    // folder, which is no node's queue.
    fs::path here = fs::current_path();
    fs::current_path(Dir.Path);
    ASSERT_TRUE(APPENDNODEMESSAGE(1, NodeMsg(2, "Ann", "x", 2)));
    fs::copy_file(Queue(1), Dir / "chat.tmp");
    S.Temp.clear();
    EXPECT_FALSE(CHECKNODEMESSAGES());
    fs::current_path(here);
    EXPECT_EQ(fs::file_size(Dir / "chat.tmp"), sizeof(RECNODEMESSAGE));
    EXPECT_TRUE(S.Calls.empty());
}

TEST_F(Receiving, NoticesComeOnePerPollOldestFirst) {
    EXPECT_FALSE(CHECKNODEMESSAGES());
    EXPECT_TRUE(S.Calls.empty());
    Queue1(2, "first");
    Queue1(2, "second", 3, "Bo");
    Queue1(2, "third");
    ASSERT_TRUE(CHECKNODEMESSAGES());
    // On a clear screen (the fake terminal is ANSI), so that it never mixes
    // with the menu it interrupts.
    EXPECT_EQ(S.Shown, (std::vector<std::string>{"|CL", "P179first", "P180"}));
    EXPECT_EQ(S.Calls, (std::vector<std::string>{"save", "purge", "restore 42"}));
    EXPECT_EQ(S.InMsgWhileShowing, (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_FIELD(S.InMsg, 0);

    S.Shown.clear();
    ASSERT_TRUE(CHECKNODEMESSAGES());
    EXPECT_EQ(S.Shown.at(1), "P179second");
    EXPECT_EQ(S.Info20[1], "Bo");
    EXPECT_EQ(S.Info20[2], "3");
    EXPECT_EQ(S.Info20[3], "second");
    S.Shown.clear();
    ASSERT_TRUE(CHECKNODEMESSAGES());
    EXPECT_EQ(S.Shown.at(1), "P179third");
    EXPECT_FALSE(CHECKNODEMESSAGES());
}

TEST_F(Receiving, AMessageThatMayBeAnswered) {
    struct Case {
        std::deque<uint8_t> keys;
        std::deque<std::string> lines;
        std::vector<int> backToSender;
        bool paged;
    } cases[] = {
        {{'R'}, {"my reply"}, {3}, false},
        {{'R'}, {""}, {}, false},  // an empty reply sends nothing
        {{'P'}, {}, {}, true},
        {{13}, {}, {}, false},
    };
    for (const Case& c : cases) {
        fs::remove(Queue(2));
        S.Shown.clear();
        S.Calls.clear();
        S.Keys = c.keys;
        S.Lines = c.lines;
        Queue1(3, "hello");
        ASSERT_TRUE(CHECKNODEMESSAGES());
        ASSERT_GE(S.Shown.size(), 3u);
        EXPECT_EQ(S.Shown[0], "|CL");
        EXPECT_EQ(S.Shown[1], "P144|CRhello");
        EXPECT_EQ(S.Shown[2], "Reply or page?");
        EXPECT_TRUE(Called("onekey RP\r"));
        EXPECT_EQ(Called("page 2"), c.paged);
        EXPECT_EQ(Arrived()[2], c.backToSender);
        if (!c.backToSender.empty()) {
            EXPECT_TRUE(Shows("P360"));
            EXPECT_EQ(Waiting(2)[0].Text.str(), "my reply");
            EXPECT_EQ(Waiting(2)[0].ToUser.str(), "Two");
        }
    }
}

TEST_F(Receiving, ChatPages) {
    struct Case {
        uint8_t type;
        const char* text;  // the pager's graphics mode
        uint8_t ownGraphics;
        std::deque<bool> accept;
        const char* answer;  // the kind-10 text sent back, or none
        const char* chat;
    } cases[] = {
        {8, "1", 1, {true}, "1", "chat split=1 forced=0 2 Ann"},
        {8, "1", 0, {true}, "0", "chat split=0 forced=0 2 Ann"},
        {8, "0", 1, {true}, "1", "chat split=0 forced=0 2 Ann"},
        {8, "1", 1, {false}, nullptr, nullptr},
        {9, "1", 1, {}, "1", "chat split=1 forced=1 2 Ann"},
        {10, "1", 1, {}, nullptr, "chat split=1 forced=0 2 Ann"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.text + " " + std::to_string(c.ownGraphics));
        fs::remove(Queue(2));
        S.Calls.clear();
        S.Shown.clear();
        S.Gfx = c.ownGraphics;
        S.YesNo = c.accept;
        Queue1(c.type, c.text);
        ASSERT_TRUE(CHECKNODEMESSAGES());
        EXPECT_EQ(Shows("P485 [Y]"), c.type == 8);
        auto w = Waiting(2);
        if (c.answer) {
            ASSERT_EQ(w.size(), 1u);
            EXPECT_FIELD(w[0].MsgType, 10);
            EXPECT_EQ(w[0].Text.str(), c.answer);
        } else {
            EXPECT_TRUE(w.empty());
        }
        EXPECT_EQ(Called(c.chat ? c.chat : ""), c.chat != nullptr);
        if (!c.chat) {
            for (const std::string& call : S.Calls) EXPECT_NE(call.rfind("chat", 0), 0u) << call;
        }
    }
}

TEST_F(Receiving, LeaveNowAndTheKindsForOthers) {
    for (uint8_t type : {1, 4, 5, 6, 7, 0, 99}) {
        S.Shown.clear();
        S.Calls.clear();
        Queue1(type, "x");
        ASSERT_TRUE(CHECKNODEMESSAGES());
        EXPECT_TRUE(S.Shown.empty()) << int(type);
        // Nothing shown, nothing put back: a plain-text caller would get the
        // whole screen again.
        EXPECT_EQ(S.Calls, (std::vector<std::string>{"save"})) << int(type);
    }
    Queue1(13, "x");
    ASSERT_TRUE(CHECKNODEMESSAGES());
    EXPECT_TRUE(Called("close 0"));
    EXPECT_TRUE(S.Down);
}

TEST(NodeWithoutSession, RoutinesDoNothing) {
    ASSERT_EQ(NODEINFOSESSION, nullptr);
    SETNODEACTION("x", true);
    WHOSONLINE(false);
    SEND_NODE_MESSAGE(3, "1;x", 0);
    EXPECT_EQ(ASKNODENUMBER("?"), 0);
    EXPECT_FALSE(CHECKNODEMESSAGES());
    NODESNOOP();
}

// --- Snoop ---------------------------------------------------------------------

// Waits until process pid has the file open whose name ends in Name.
bool WaitOpenBy(pid_t pid, const std::string& name) {
    for (int i = 0; i < 500; i++) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
            std::string target = fs::read_symlink(e.path(), ec).string();
            if (target.size() >= name.size() && target.compare(target.size() - name.size(), name.size(), name) == 0)
                return true;
        }
        ::usleep(10000);
    }
    return false;
}

TEST_F(Receiving, SnoopStartOpensThePrivateFifoAndEndClosesIt) {
    S.OwnPipe = std::make_unique<TPipe>(SNOOPFOLDER(), false, 1);
    Queue1(11, "1;S");
    ASSERT_TRUE(CHECKNODEMESSAGES());
    ASSERT_EQ(S.OwnPipe->Connected, 1);
    fs::path fifo = Dir / "data" / "kelvox_1";
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 0077, 0u);  // nobody else may read the caller's screen

    // With nobody reading, the node goes on at once and stays connected.
    std::string block(8192, 'x');
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 128; i++) S.OwnPipe->SENDTOPIPE(block.data(), int32_t(block.size()));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    EXPECT_EQ(S.OwnPipe->Connected, 1);

    // A plain cat on the FIFO sees what the node sends (after what it
    // dropped earlier: those bytes wait in the FIFO).
    Queue1(12, "1;L");
    ASSERT_TRUE(CHECKNODEMESSAGES());
    EXPECT_EQ(S.OwnPipe->Connected, 0);
    Queue1(11, "1;S");
    ASSERT_TRUE(CHECKNODEMESSAGES());
    ASSERT_EQ(S.OwnPipe->Connected, 1);
    std::string seen = (Dir / "seen").string();
    std::string cmd = "exec cat '" + fifo.string() + "' > '" + seen + "'";
    const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
    pid_t cat;
    ASSERT_EQ(posix_spawn(&cat, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    ASSERT_TRUE(WaitOpenBy(cat, "kelvox_1"));
    std::string screen = "\x1b[2J\x1b[1;1HMain menu\r\n";
    S.OwnPipe->SENDTOPIPE(screen.data(), int32_t(screen.size()));
    Queue1(12, "1;L");
    ASSERT_TRUE(CHECKNODEMESSAGES());  // the last writer leaves: cat ends
    EXPECT_EQ(Reap(cat), 0);
    std::string got((std::istreambuf_iterator<char>(std::ifstream(seen, std::ios::binary).rdbuf())),
                    std::istreambuf_iterator<char>());
    EXPECT_EQ(got, screen);
}

// The watched node: a process with its own session that polls for messages
// and, while its snoop pipe is connected, draws a frame every 50 ms. It ends
// when the watcher let go, or when told to leave its node.
pid_t WatchedNode(bool leaveAfterFrames) {
    return Child([leaveAfterFrames] {
        FakeSession s;
        s.Node = 2;
        s.Temp = NODETEMPPATH(2);
        s.OwnPipe = std::make_unique<TPipe>(SNOOPFOLDER(), false, 2);
        bool was = false;
        int frames = 0;
        for (int i = 0; i < 400 && !s.Down; i++) {
            CHECKNODEMESSAGES();
            if (s.OwnPipe->Connected) {
                was = true;
                std::string frame = "frame " + std::to_string(frames++) + "\r\n";
                s.OwnPipe->SENDTOPIPE(frame.data(), int32_t(frame.size()));
                if (leaveAfterFrames && frames == 10) ERASENODEFILE(2);
                if (leaveAfterFrames && frames == 40) return 0;
            } else if (was) {
                return 0;  // the watcher ended the snoop
            }
            ::usleep(50000);
        }
        return 1;
    });
}

bool RawContains(const FakeSession& s, const std::string& what) {
    std::string all;
    for (const std::string& r : s.Raw) all += r;
    return all.find(what) != std::string::npos;
}

TEST_F(Receiving, TheWatcherSeesTheNodesScreenUntilEscape) {
    S.RangeKeys = {{0, 2}};
    S.InKeys = {27};
    pid_t watched = WatchedNode(false);
    NODESNOOP();
    EXPECT_TRUE(RawContains(S, "frame 0\r\nframe 1\r\n"));
    EXPECT_EQ(S.Shown, (std::vector<std::string>{"|CR|09Snoop which node? (|11?|09/|11List|09): |14",
                                                 "|CR|15Requesting snoop on node 2",
                                                 "|CLSnoop session active: ESCAPE to Quit",
                                                 "|15|16|CLSnoop session ended."}));
    EXPECT_EQ(Reap(watched), 0);  // it got the end message and closed its pipe
}

TEST_F(Receiving, TheSnoopEndsWhenTheNodeIsFreed) {
    S.RangeKeys = {{0, 2}};
    pid_t watched = WatchedNode(true);
    NODESNOOP();
    EXPECT_TRUE(RawContains(S, "frame 0\r\n"));
    EXPECT_EQ(S.Shown.back(), "|15|16|CLSnoop session ended.");
    EXPECT_EQ(Reap(watched), 0);
    EXPECT_TRUE(Waiting(2).empty());  // no end message to a node nobody is on
}

TEST_F(Receiving, ASnoopRequestNobodyAnswers) {
    S.RangeKeys = {{0, 2}};
    NODESNOOP();
    EXPECT_EQ(S.Shown.back(), "|CRUnable to establish a session.");
    auto w = Waiting(2);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_FIELD(w[0].MsgType, 11);
    EXPECT_EQ(w[0].Text.str(), "S");
}

}  // namespace
