// Finding the BBS root, loading and saving kelvox.dat.
#include "data/BBS_DATABASE.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "tests/data/records_fixture.h"
#include "tests/support/io_faults.h"

namespace {

using namespace records_test;

class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        MakeFixtures(Fix.Path);
        ::unsetenv("kelvoxbbs");
        BBSCFGPATH.clear();
    }
    void TearDown() override { ::unsetenv("kelvoxbbs"); }

    // A folder holding one kelvox.dat copied from a fixture.
    void Install(const fs::path& folder, const std::string& fixture = "kelvox.dat") {
        fs::create_directories(folder);
        fs::copy_file(Fix / fixture, folder / "kelvox.dat", fs::copy_options::overwrite_existing);
    }

    TempDir Fix;
};

// Where the record is looked for, and what BBSCFGPATH becomes.
TEST_F(ConfigFile, RootDiscovery) {
    TempDir work;
    const fs::path here = work / "here";     // the current folder
    const fs::path root = work / "root";     // where $kelvoxbbs points
    fs::create_directories(here);
    Install(root);

    struct Case {
        const char* name;
        bool fileHere;
        std::optional<std::string> env;
        bool useEnv;
        std::string wantPath;
        uint8_t wantResult;
    };
    const std::string rootNoSlash = root.string();
    const Case cases[] = {
        {"current folder wins over the variable", true, rootNoSlash, true, here.string() + "/", 0},
        {"variable without a trailing slash", false, rootNoSlash, true, rootNoSlash + "/", 0},
        {"variable with a trailing slash", false, rootNoSlash + "/", true, rootNoSlash + "/", 0},
        {"variable unset", false, std::nullopt, true, "", 1},
        {"variable empty", false, std::string(), true, "", 1},
        {"environment not used", false, rootNoSlash, false, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(here / "kelvox.dat");
        if (c.fileHere) Install(here);
        if (c.env)
            ::setenv("kelvoxbbs", c.env->c_str(), 1);
        else
            ::unsetenv("kelvoxbbs");
        ChangeDir cd(here);
        RECCONFIG cfg{};
        BBSCFGPATH = "stale/";
        EXPECT_EQ(GETBASECONFIGURATION(c.useEnv, cfg, false), c.wantResult);
        EXPECT_EQ(BBSCFGPATH, c.wantPath);
        if (c.wantResult == 0) {
            EXPECT_EQ(cfg.SystemPath.str(), "/bbs/");
        }
    }
}

// With keep path the folder is the record's own SystemPath; an empty one
// means the current folder.
TEST_F(ConfigFile, KeepPathUsesSystemPath) {
    TempDir work;
    Install(work.Path);
    ::setenv("kelvoxbbs", "/nonexistent", 1);

    RECCONFIG cfg{};
    cfg.SystemPath = work.Slash();
    EXPECT_EQ(GETBASECONFIGURATION(true, cfg, true), 0);
    EXPECT_EQ(BBSCFGPATH, work.Slash());
    // The loaded record's own SystemPath replaced the one passed in.
    EXPECT_EQ(cfg.SystemPath.str(), "/bbs/");

    RECCONFIG empty{};
    {
        ChangeDir cd(work.Path);
        EXPECT_EQ(GETBASECONFIGURATION(true, empty, true), 0);
        EXPECT_EQ(BBSCFGPATH, "");
    }
    TempDir elsewhere;
    ChangeDir cd(elsewhere.Path);
    RECCONFIG empty2{};
    EXPECT_EQ(GETBASECONFIGURATION(true, empty2, true), 1);
}

TEST_F(ConfigFile, VersionCheck) {
    const auto full = ReadAll(Fix / "kelvox.dat");
    struct Case {
        const char* fixture;
        uint8_t want;
    };
    for (const Case c : {Case{"kelvox.dat", 0}, Case{"kelvox_a46.dat", 2},
                         Case{"kelvox_short.dat", 1}}) {
        SCOPED_TRACE(c.fixture);
        TempDir work;
        Install(work.Path, c.fixture);
        ChangeDir cd(work.Path);

        RECCONFIG cfg;
        std::memset(&cfg, 0xEE, sizeof cfg);
        const RECCONFIG before = cfg;
        ASSERT_EQ(GETBASECONFIGURATION(false, cfg, false), c.want);
        if (c.want == 0) {
            EXPECT_EQ(std::memcmp(&cfg, full.data(), sizeof cfg), 0);
        } else if (c.want == 2) {
            // The old file's bytes are at the front; the rest is untouched.
            EXPECT_EQ(cfg.DataVersion.str(), "1.12 A46");
            const auto* p = reinterpret_cast<const uint8_t*>(&cfg);
            EXPECT_EQ(p[5281], 0x5A);
            EXPECT_EQ(p[5282], 0xEE);
            EXPECT_EQ(p[8191], 0xEE);
        } else {
            // A current file cut short is refused whole.
            EXPECT_EQ(std::memcmp(&cfg, &before, sizeof cfg), 0);
        }
    }
}

TEST_F(ConfigFile, SaveWritesInPlaceAndCopiesToBBSCFG) {
    TempDir work;
    Install(work.Path);
    ChangeDir cd(work.Path);
    RECCONFIG cfg{};
    ASSERT_EQ(GETBASECONFIGURATION(false, cfg, false), 0);

    cfg.SystemCalls = 0x0A0B0C0D;
    cfg.BBSName = "Renamed";
    std::memset(&BBSCFG, 0, sizeof BBSCFG);
    ASSERT_TRUE(PUTBASECONFIGURATION(cfg));

    auto want = ReadAll(Fix / "kelvox.dat");
    const uint8_t calls[] = {0x0D, 0x0C, 0x0B, 0x0A};
    std::memcpy(want.data() + 9, calls, 4);
    want[989] = 7;
    std::memcpy(want.data() + 990, "Renamed", 7);
    // Everything else, reserved bytes included, is as the file held it.
    EXPECT_EQ(ReadAll(work / "kelvox.dat"), want);
    EXPECT_EQ(std::memcmp(&BBSCFG, want.data(), sizeof BBSCFG), 0);
}

TEST_F(ConfigFile, SaveNeverCreatesTheFile) {
    TempDir work;
    ChangeDir cd(work.Path);
    BBSCFGPATH.clear();
    std::memset(&BBSCFG, 0x11, sizeof BBSCFG);
    RECCONFIG cfg{};
    cfg.BBSName = "New";
    EXPECT_FALSE(PUTBASECONFIGURATION(cfg));
    EXPECT_FALSE(fs::exists(work / "kelvox.dat"));
    EXPECT_EQ(BBSCFG.BBSName.Len, 0x11);
}

// The call counter round trip of a node: reload with keep path, add one,
// save; a change made in the file meanwhile is picked up by the reload.
TEST_F(ConfigFile, CallCounterReloadKeepsOtherChanges) {
    TempDir work;
    Install(work.Path);
    RECCONFIG cfg{};
    cfg.SystemPath = work.Slash();
    ASSERT_EQ(GETBASECONFIGURATION(false, cfg, true), 0);
    BBSCFG = cfg;

    RECCONFIG editor = cfg;
    editor.MaxNodes = 99;
    ASSERT_TRUE(PUTBASECONFIGURATION(editor));

    BBSCFG.SystemPath = work.Slash();
    ASSERT_EQ(GETBASECONFIGURATION(false, BBSCFG, true), 0);
    BBSCFG.SystemCalls += 1;
    ASSERT_TRUE(PUTBASECONFIGURATION(BBSCFG));

    auto c = Load<RECCONFIG>(ReadAll(work / "kelvox.dat"));
    EXPECT_FIELD(c.SystemCalls, 123457u);
    EXPECT_FIELD(c.MaxNodes, 99);
}

// The running call number changes in the file only: a stale copy of the
// record in memory is never written back, and nodes counting at once all
// count.
TEST_F(ConfigFile, SystemCallsChangeOnlyThatFieldOfTheFile) {
    TempDir work;
    Install(work.Path);
    BBSCFGPATH = work.Slash();
    RECCONFIG cfg{};
    cfg.SystemPath = work.Slash();
    ASSERT_EQ(GETBASECONFIGURATION(false, cfg, true), 0);
    BBSCFG = cfg;  // what a node loaded at start

    RECCONFIG editor = cfg;  // the sysop edits while the node runs
    editor.MaxNodes = 77;
    editor.BBSName = "Edited";
    ASSERT_TRUE(PUTBASECONFIGURATION(editor));
    BBSCFG = cfg;

    ASSERT_TRUE(CHANGESYSTEMCALLS(true, 1));
    auto c = Load<RECCONFIG>(ReadAll(work / "kelvox.dat"));
    EXPECT_FIELD(c.SystemCalls, 1u);
    EXPECT_FIELD(c.MaxNodes, 77);
    EXPECT_EQ(c.BBSName.str(), "Edited");
    EXPECT_FIELD(BBSCFG.SystemCalls, 1u);

    constexpr int Kids = 4, Each = 50;
    pid_t kids[Kids];
    for (int k = 0; k < Kids; ++k) {
        kids[k] = ::fork();
        ASSERT_GE(kids[k], 0);
        if (kids[k] == 0) {
            bool ok = true;
            for (int i = 0; i < Each; ++i) ok = CHANGESYSTEMCALLS(false, 1) && ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t kid : kids) {
        int status = 0;
        ASSERT_EQ(::waitpid(kid, &status, 0), kid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    c = Load<RECCONFIG>(ReadAll(work / "kelvox.dat"));
    EXPECT_FIELD(c.SystemCalls, uint32_t(1 + Kids * Each));
    EXPECT_FIELD(c.MaxNodes, 77);
}

// The editor's save races nodes counting calls: every call counted while
// it saves is in the file afterwards, beside the editor's edits.
TEST_F(ConfigFile, SaveKeepingCallsLosesNoCallCountedMeanwhile) {
    TempDir work;
    Install(work.Path);
    BBSCFGPATH = work.Slash();
    RECCONFIG cfg{};
    cfg.SystemPath = work.Slash();
    ASSERT_EQ(GETBASECONFIGURATION(false, cfg, true), 0);
    BBSCFG = cfg;
    ASSERT_TRUE(CHANGESYSTEMCALLS(true, 10));

    RECCONFIG editor = cfg;  // loaded before the calls were counted
    editor.MaxNodes = 42;
    editor.SystemCalls = 3;
    constexpr int Each = 100;
    const pid_t kid = ::fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
        bool ok = true;
        for (int i = 0; i < Each; ++i) ok = CHANGESYSTEMCALLS(false, 1) && ok;
        ::_exit(ok ? 0 : 1);
    }
    bool saved = true;
    for (int i = 0; i < Each; ++i) saved = PUTBASECONFIGURATIONKEEPCALLS(editor) && saved;
    int status = 0;
    ASSERT_EQ(::waitpid(kid, &status, 0), kid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(saved);
    ASSERT_TRUE(PUTBASECONFIGURATIONKEEPCALLS(editor));
    const auto c = Load<RECCONFIG>(ReadAll(work / "kelvox.dat"));
    EXPECT_FIELD(c.SystemCalls, uint32_t(10 + Each));
    EXPECT_FIELD(c.MaxNodes, 42);
    EXPECT_FIELD(editor.SystemCalls, uint32_t(10 + Each));
    EXPECT_FIELD(BBSCFG.SystemCalls, uint32_t(10 + Each));
}

TEST_F(ConfigFile, CreateIsOwnerOnlyAndNeverReplaces) {
    TempDir work;
    RECCONFIG cfg{};
    cfg.DataVersion = KelvoxDataVersion;
    cfg.SMTPPassword = "hunter2";
    const mode_t old = ::umask(0);  // the file's own mode, not the umask's doing
    const bool made = CREATEBASECONFIGURATION(work.Slash(), cfg);
    ::umask(old);
    ASSERT_TRUE(made);
    struct stat st {};
    ASSERT_EQ(::stat((work / "kelvox.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 8192);

    cfg.BBSName = "Second";
    EXPECT_FALSE(CREATEBASECONFIGURATION(work.Slash(), cfg));
    auto c = Load<RECCONFIG>(ReadAll(work / "kelvox.dat"));
    EXPECT_TRUE(c.BBSName.empty());
    EXPECT_EQ(c.SMTPPassword.str(), "hunter2");

    ChangeDir cd(work.Path);
    RECCONFIG back{};
    EXPECT_EQ(GETBASECONFIGURATION(false, back, false), 0);
}

}  // namespace

// The configuration editor's save meets a disk fault: it says so, and
// kelvox.dat holds the old record or the new one, never a mix.
TEST_F(ConfigFile, ASaveThatMeetsADiskFaultSaysSoAndKeepsTheRecordWhole) {
    TempDir work;
    Install(work.Path);
    BBSCFGPATH = work.Slash();
    const auto before = ReadAll(work / "kelvox.dat");
    RECCONFIG edited = Load<RECCONFIG>(before);
    edited.MaxNodes = 42;
    ForEachDiskFault(
        [&] { fs::copy_file(Fix / "kelvox.dat", work / "kelvox.dat", fs::copy_options::overwrite_existing); },
        [&] {
            RECCONFIG c = edited;
            return PUTBASECONFIGURATIONKEEPCALLS(c);
        },
        [&](const std::string& where) {
            const auto after = ReadAll(work / "kelvox.dat");
            ASSERT_EQ(after.size(), before.size()) << where;
            EXPECT_TRUE(after == before || Load<RECCONFIG>(after).MaxNodes == 42) << where;
        });
}
