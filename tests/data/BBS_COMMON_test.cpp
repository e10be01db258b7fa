// The shell-out and the small common routines. The shell itself judges the
// quoting: a quoted value must come back from /bin/sh as one word, byte for
// byte, and run nothing.

#include "data/BBS_COMMON.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "data/BBS_DATABASE.h"
#include "tests/support/wired_links.h"
#include "foundation/m_Input.h"
#include "tests/foundation/TestPeers.h"

namespace {

std::string Cwd() {
    return std::filesystem::current_path().string();
}

// Restores the current folder and the session hooks after each test.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { Saved = Cwd(); }
    void TearDown() override {
        // SHELLDOS changes to SystemPath when it is done, so a leftover value would move the
        // process in a later test.
        BBSCFG.SystemPath.clear();
        // KEYBOARD may point at an object on a test's stack, which is gone by now.
        KEYBOARD = nullptr;
        // Saved is an absolute path, so the way back works even from a folder that no longer
        // exists.
        std::filesystem::current_path(Saved);
    }
    std::string Saved;
};

// Looks every 20 ms, with one last look after the final sleep: 5000 ms gives 250 rounds. Below 20
// ms the loop does not run and the file is looked for once.
bool WaitForFile(const std::string& name, int ms) {
    for (int i = 0; i < ms / 20; ++i) {
        if (std::filesystem::exists(name)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::filesystem::exists(name);
}

}  // namespace

TEST_F(ShellTest, QuotedTextReachesTheShellAsOneLiteralWord) {
    TempDir dir("quote");
    // The two touch cases would create this file if the shell ever ran them.
    const std::string canary = dir.File("ran");
    const std::vector<std::string> cases = {
        "plain",
        "two words",
        "it's",
        "''",
        "a\"b",
        "semi;colon && echo x",
        "$(touch " + canary + ")",
        "`touch " + canary + "`",
        "${HOME} $HOME \\n \\",
        "glob * ? [a]",
        "-leading dash",
        "new\nline\ttab",
        "\xb0\xdb high bytes",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        const std::string out = dir.File("out");
        // "set --" turns the quoted value into the shell's own arguments, and printf reports their
        // count and the first one. "two words" must give "1:two words"; split in two it would give
        // "2:two".
        const std::string cmd = "set -- " + SHELLQUOTE(text) + "; printf '%s:%s' \"$#\" \"$1\" > '" +
                                out + "'";
        ASSERT_EQ(SHELLRUN(cmd), 0);
        EXPECT_EQ(ReadBytes(out), "1:" + text);
    }
    // Looked at after the whole loop, because one case that ran its command is enough to leave the
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(canary));

    // An empty value is no argument at all.
    const std::string out = dir.File("out");
    // With nothing after "set --" the count is 0; a pair of empty quotes would have made it 1.
    ASSERT_EQ(SHELLRUN("set -- " + SHELLQUOTE("") + "; printf '%s' \"$#\" > '" + out + "'"), 0);
    EXPECT_EQ(ReadBytes(out), "0");
}

TEST_F(ShellTest, QuotedMaskLeavesOnlyTheWildcardsToTheShell) {
    TempDir dir("mask");
    // The space, semicolon and $(x) sit in the folder part of the mask, which must stay quoted
    // while * and ? are left bare.
    const std::string folder = dir.File("a b;$(x)");
    std::filesystem::create_directories(folder);
    for (const char* n : {"one.txt", "two.txt", "three.dat"}) WriteBytes(folder + "/" + n, "x");
    const std::string out = dir.File("out");

    struct Case {
        std::string mask;
        std::string words;  // what the shell hands over, one word per line
    } cases[] = {
        {folder + "/*.txt", folder + "/one.txt\n" + folder + "/two.txt\n"},
        {folder + "/t??.txt", folder + "/two.txt\n"},
        {folder + "/three.dat", folder + "/three.dat\n"},
        // No match: the shell keeps the mask as it stands, still one word.
        {folder + "/*.zip", folder + "/*.zip\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        // printf repeats its format for each argument, so every word the shell hands over ends up
        // on its own line.
        ASSERT_EQ(SHELLRUN("printf '%s\\n' " + SHELLQUOTEMASK(c.mask) + " > '" + out + "'"), 0);
        EXPECT_EQ(ReadBytes(out), c.words);
    }
}

TEST_F(ShellTest, ResultIsTheProgramsExitStatus) {
    struct Case {
        const char* command;
        int32_t result;
    } cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"exit 256", 0},                         // the status is one byte
        {"kill -TERM $$", 128 + SIGTERM},        // as the shell reports a killed program
        {"/nonexistent/program", 127},           // the shell's "not found"
        {"true; false", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(SHELLRUN(c.command), c.result);
    }
}

TEST_F(ShellTest, AbandonedWaitSendsSigtermAndReturnsAtOnce) {
    TempDir dir("abandon");
    const std::string mark = dir.File("term");
    int asked = 0;
    auto start = std::chrono::steady_clock::now();
    // The callback is asked again and again during the wait and gives up on its third call. The
    // program sleeps in short steps because a shell runs its trap after the current foreground
    // command has ended; one long sleep would delay the mark.
    int32_t rc = SHELLRUN("trap 'echo term > \"" + mark + "\"; exit 0' TERM; "
                          "while :; do sleep 0.05; done",
                          TProgramRun{TProgramUse::Caller, 0, [&] { return ++asked >= 3; }});
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(asked, 3);
    EXPECT_LT(took, std::chrono::seconds(2));
    // SHELLRUN returns without waiting for the program to finish, so the mark may appear after the
    // call and has to be polled for.
    EXPECT_TRUE(WaitForFile(mark, 5000)) << "the program never saw SIGTERM";
}

TEST_F(ShellTest, ShellDosRunsInTheFolderAndLeavesTheSessionAsItFoundIt) {
    TempDir dir("shelldos");
    const std::string work = dir.File("work");
    const std::string sys = dir.File("system");
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(sys);
    BBSCFG.SystemPath = sys + "/";
    const std::string userFile = dir.File("user");
    WriteBytes(userFile, "before");

    // Records the session calls in order. ReloadUser also reads the user file at that moment, so
    // Reloaded shows whether the program had already changed it.
    struct TSteps : TShellSession {
        std::vector<std::string> Steps;
        std::string UserFile, Reloaded;
        void FlushOutput() override { Steps.push_back("flush"); }
        void SaveUser() override { Steps.push_back("save"); }
        void ReloadUser() override {
            Steps.push_back("reload");
            Reloaded = ReadBytes(UserFile);
        }
        void Log(const std::string& T, uint8_t Level) override {
            Steps.push_back("log" + std::to_string(Level) + " " + T);
        }
        void LogError(const std::string& T) override { Steps.push_back("error " + T); }
        void ResetInputTimer() override { Steps.push_back("timer"); }
    } session;
    session.UserFile = userFile;
    // session is declared before wired and so outlives it: the link is undone while its target
    // still exists.
    WiredLinks wired(SHELLSESSION, static_cast<TShellSession&>(session));
    const std::vector<std::string>& steps = session.Steps;
    const std::string& reloaded = session.Reloaded;

    // The program sees its folder and changes the user's record, as a door does.
    const std::string cmd = "pwd > where; printf after > '" + userFile + "'; exit 7";
    EXPECT_EQ(SHELLDOS(work, cmd, TProgramUse::Caller), 7);

    // "where" is a relative name, so finding it in work shows that the program really started
    // there.
    EXPECT_EQ(ReadBytes(work + "/where"), work + "\n");
    // The process ends up in SystemPath, not in the folder it was in before the call.
    EXPECT_EQ(Cwd(), sys);
    EXPECT_EQ(reloaded, "after");
    // The user is saved before the program and reloaded after it. Saving later would overwrite
    // what the program wrote, and without the reload the session would carry on with the old
    // record. Comparing the whole list also catches extra steps, such as a logged error.
    const std::vector<std::string> expected = {
        "flush", "save", "log2 Executing: " + cmd, "reload", "timer", "log2 Execution complete: 7",
    };
    EXPECT_EQ(steps, expected);
}

// The two tests that stop programs loop over this list; a new TProgramUse value has to be added
// here to be covered.
constexpr TProgramUse AllUses[] = {TProgramUse::Caller, TProgramUse::Transfer, TProgramUse::System};

TEST_F(ShellTest, EveryProgramIsStoppedWhenTheSessionEnds) {
    struct TEnding : TShellSession {
        // Atomic because the hangUp thread sets it while SHELLDOS is asking ShutDown.
        std::atomic<bool> Ending{false};
        bool ShutDown() override { return Ending.load(); }
    } session;
    WiredLinks wired(SHELLSESSION, static_cast<TShellSession&>(session));
    for (TProgramUse use : AllUses) {
        SCOPED_TRACE(static_cast<int>(use));
        // The round before left this true, which would end the next program before it had begun.
        session.Ending = false;
        // The delay of 300 ms lets the program start, so that a running one is stopped.
        std::thread hangUp([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            session.Ending = true;
        });
        auto start = std::chrono::steady_clock::now();
        // A child of the program's own is ended with it: the whole group goes.
        int32_t rc = SHELLDOS("", "sleep 30 & wait", use);
        auto took = std::chrono::steady_clock::now() - start;
        // Joined before the next round resets Ending, and because destroying a thread that is
        // still joinable ends the process.
        hangUp.join();
        EXPECT_EQ(rc, -1);
        EXPECT_LT(took, std::chrono::seconds(5));
    }
}

TEST_F(ShellTest, EveryProgramIsStoppedWhenTheKeyboardFails) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    int devnull = ::open("/dev/null", O_WRONLY);
    {
        // The pipe carries no data and its write end stays open, so the keyboard is silent and not
        // at end of file. Connected alone tells that the line is lost.
        TInput keys(fds[0], devnull);
        KEYBOARD = &keys;
        keys.Connected = 0;
        for (TProgramUse use : AllUses) {
            SCOPED_TRACE(static_cast<int>(use));
            auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(SHELLDOS("", "exec sleep 30", use), -1);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        }
        // Must come before the closing brace, where keys is destroyed.
        KEYBOARD = nullptr;
    }
    ::close(fds[0]);
    ::close(fds[1]);
    ::close(devnull);
}

TEST_F(ShellTest, SystemProgramRunsAloneWithoutInputAndUnderItsTimeLimit) {
    TempDir dir("system");
    const std::string out = dir.File("out");
    // Its own session (the session id is its own process id) and nothing to
    // read; a caller's program shares the node's session.
    const std::string probe = "read -r _ _ _ _ _ sid _ < /proc/$$/stat; "
                              "if [ \"$sid\" = \"$$\" ]; then printf own; else printf shared; fi > '" +
                              out + "'; cat >> '" + out + "'";
    struct Case {
        TProgramUse use;
        const char* seen;
    } cases[] = {{TProgramUse::System, "own"}, {TProgramUse::Transfer, "own"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seen);
        // The redirection belongs to the last command, cat, and spares this loop from depending on
        // the input the program was given.
        ASSERT_EQ(SHELLRUN(probe + " < /dev/null", TProgramRun{c.use, 0, nullptr}), 0);
        EXPECT_EQ(ReadBytes(out), c.seen);
    }
    // The same probe without the redirection: cat now reads what SHELLRUN itself supplies, and
    // must find it empty.
    ASSERT_EQ(SHELLRUN(probe, TProgramRun{TProgramUse::System, 0, nullptr}), 0);
    EXPECT_EQ(ReadBytes(out), "own");
    ASSERT_EQ(SHELLRUN(probe + " < /dev/null", TProgramRun{TProgramUse::Caller, 0, nullptr}), 0);
    EXPECT_EQ(ReadBytes(out), "shared");

    auto start = std::chrono::steady_clock::now();
    // A limit of 1 must end a program that would run for 30 seconds, with the same -1 as an
    // abandoned wait; the runs above pass 0 and finish by themselves.
    EXPECT_EQ(SHELLRUN("exec sleep 30", TProgramRun{TProgramUse::System, 1, nullptr}), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(ShellTest, WhatASystemProgramLeftRunningEndsWithIt) {
    TempDir dir("leftover");
    const std::string pidFile = dir.File("pid");
    // The shell leaves at once with status 0 while its background sleep goes on, so the result is
    // 0 although something is still running. $! gives the process id of that sleep.
    ASSERT_EQ(SHELLRUN("sleep 30 & echo $! > '" + pidFile + "'; exit 0",
                       TProgramRun{TProgramUse::System, 0, nullptr}),
              0);
    const pid_t left = static_cast<pid_t>(std::stol(ReadBytes(pidFile)));
    // Reparented to init, which may be slow to reap it: a zombie is gone too.
    auto ended = [left] {
        // Signal 0 delivers nothing and just tests whether the process exists.
        if (::kill(left, 0) != 0) return true;
        const std::string stat = ReadBytes("/proc/" + std::to_string(left) + "/stat");
        // The program name stands in parentheses and may itself contain one, so the last one is
        // searched for. In "123 (sleep) Z 1" the three characters from there are ") Z", a zombie.
        // No parenthesis means the entry vanished after the kill test.
        const std::size_t close = stat.rfind(')');
        return close == std::string::npos || stat.compare(close, 3, ") Z") == 0;
    };
    bool gone = false;
    // Up to 250 rounds of 20 ms, about five seconds, and it stops as soon as the process is gone.
    for (int i = 0; i < 250 && !gone; ++i) {
        gone = ended();
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone);
}

TEST(CommonRoutines, AccessFlagLetters) {
    // 'A' is 65 and so takes bit 1, 'Z' takes bit 26; bit 0 belongs to no letter.
    auto bit = [](char letter) { return ACCESSFLAGTYPE{1} << (letter - 64); };
    EXPECT_EQ(DRAWACCESSFLAGS(bit('A') | bit('C') | bit('Z')), "A-C" + std::string(22, '-') + "Z");
    EXPECT_EQ(DRAWACCESSFLAGS(0), std::string(26, '-'));
    EXPECT_EQ(DRAWACCESSFLAGS(0xFFFFFFFFu), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");  // unused bits ignored
    // Bits 0 and 27 lie just outside the letters on either side, so an offset wrong by one would
    // show a letter here.
    EXPECT_EQ(DRAWACCESSFLAGS(1u | (1u << 27)), std::string(26, '-'));
}

TEST(CommonRoutines, TextSearchIgnoresCase) {
    struct Case {
        const char* pattern;
        const char* text;
        bool found;
    } cases[] = {
        {"", "anything", true},
        {"", "", true},
        {"sysop", "The SYSOP of this board", true},
        {"SysOp", "sysop", true},
        {"sysops", "sysop", false},
        {"x", "", false},
        {"\x84", "\x8e", false},  // CP437 letters beyond ASCII keep their case
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " in " + c.text);
        // The order of the arguments matters: "sysops" is not found in "sysop", but the other way
        // round it would be. An empty pattern is found even in an empty text.
        EXPECT_EQ(BOOL_SEARCH(c.pattern, c.text), c.found);
    }
}
