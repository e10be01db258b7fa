// The archiver runner against the real archivers: zip/unzip, 7z, arc and
// lhasa. archive.dat is packed by a Python script from the layout table;
// what landed in an archive is read back with the archivers' own listings.

#include "data/BBS_DATABASE.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "data/BBS_COMMON.h"
#include "foundation/m_Output.h"
#include "tests/foundation/TestPeers.h"

namespace {

namespace fs = std::filesystem;

std::string Capture(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

void MakeConfigFile(const std::string& kind, const std::string& path, const std::string& json) {
    const std::string cmd = "/usr/bin/python3 '" KELVOX_FIXTURES "/config/make_config_files.py' " +
                            kind + " " + SHELLQUOTE(path) + " " + SHELLQUOTE(json);
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// The archivers as a sysop of this platform would set them up, behind
// records that must be passed over: another platform's and an inactive one.
const char* ArchiveDat = R"([
  {"os": 0, "ext": "ZIP", "pack": "touch %3WINDOWS", "unpack": "touch %3WINDOWS"},
  {"os": 1, "active": 0, "ext": "ZIP", "pack": "touch %3INACTIVE", "unpack": "touch %3INACTIVE"},
  {"os": 2, "ext": "ZIP", "pack": "touch %3OSX", "unpack": "touch %3OSX"},
  {"os": 3, "ext": "Zip", "pack": "zip -jq %1 %2", "unpack": "unzip -qo %1 %2 -d %3"},
  {"os": 1, "ext": "7Z", "pack": "7z a -bd -y %1 %2", "unpack": "7z x -bd -y -r -o%3 %1 %2"},
  {"os": 1, "ext": "ARC", "pack": "arc a %1 %2", "unpack": "cd %3 && arc x %1 %2"},
  {"os": 1, "ext": "LZH", "unpack": "lha -xfw=%3 %1 %2"},
  {"os": 1, "ext": "TXT", "unpack": "@TextDiz"},
  {"os": 1, "ext": "ECHO", "pack": "echo %1 %2 %3 50%%off %9x%", "unpack": "@TEXTVIEW"}
])";

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        SavedCwd = fs::current_path();
        fs::create_directories(Root.Path / "data");
        fs::create_directories(Work());
        BBSCFG.DataPath = (Root.Path / "data").string() + "/";
        MakeConfigFile("archive", BBSCFG.DataPath.str() + "archive.dat", ArchiveDat);
        // Runs happen in a folder holding decoys a shell glob would pick up.
        fs::create_directories(Root.Path / "cwd");
        WriteBytes(Root.File("cwd/decoy.txt"), "decoy");
        fs::current_path(Root.Path / "cwd");
    }
    void TearDown() override {
        fs::current_path(SavedCwd);
        BBSCFG.DataPath.clear();
    }
    std::string Work() const { return (Root.Path / "work").string() + "/"; }

    // Source files, one of them with a name that would run a command if
    // it ever reached the shell unquoted.
    std::vector<std::string> MakeSources(const std::string& folder,
                                         const std::vector<std::string>& names) {
        fs::create_directories(folder);
        for (const auto& n : names) WriteBytes(folder + "/" + n, "content of " + n);
        return names;
    }

    TempDir Root{"archive"};
    fs::path SavedCwd;
};

// Any file named CANARY anywhere under the scratch folder: a command ran.
bool CanaryFound(const TempDir& root) {
    for (const auto& e : fs::recursive_directory_iterator(root.Path))
        if (e.path().filename() == "CANARY") return true;
    return false;
}

}  // namespace

TEST_F(ArchiveTest, PacksListsAndUnpacksWithRealArchivers) {
    const std::string hostile = "it's a \"file\"; $(touch CANARY) `touch CANARY`.txt";
    struct Case {
        const char* type;
        std::string archiveFolder;
        std::string archiveName;
        std::vector<std::string> names;
        std::string listCmd;  // lists member names, one per line
        const char* unpackMask;
    } cases[] = {
        {"ZIP", Root.File("arcs; $(touch CANARY)"), "it's.zip",
         {"plain.txt", "b b.dat", hostile}, "unzip -Z1 %s", "*"},
        {"7Z", Root.File("arcs 7z; `touch CANARY`"), "o'k.7z",
         {"plain.txt", "b b.dat", hostile}, "7z l -slt %s | sed -n 's/^Path = //p' | tail -n +2",
         "*"},
        // ARC keeps 8.3 names: a short name with the same characters.
        {"ARC", Root.File("arcs arc;$(x)"), "a'b.arc",
         {"plain.txt", "a b;'$x.t"}, "arc l %s | sed -n '3,/====/p' | sed '$d' | cut -c1-12 | sed 's/ *$//'",
         "*.*"},  // arc matches the DOS way: "*" is a name without extension
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string src = Root.File(std::string("src-") + c.type);
        MakeSources(src, c.names);
        fs::create_directories(c.archiveFolder);
        const std::string archive = c.archiveFolder + "/" + c.archiveName;

        std::string result;
        EXECUTEARCHIVE(result, Work(), archive, "", src + "/*", 1);
        ASSERT_TRUE(fs::exists(archive)) << result;
        EXPECT_EQ(result.rfind("Execute Res: 0 Cmd: ", 0), 0u) << result;

        char listCmd[1024];
        std::snprintf(listCmd, sizeof listCmd, c.listCmd.c_str(), SHELLQUOTE(archive).c_str());
        auto listed = Lines(Capture(listCmd));
        EXPECT_EQ(Sorted(listed), Sorted(c.names)) << listCmd;

        // Unpack everything: the mask goes to the archiver, not the shell.
        // (Fresh folders: an archiver asking to overwrite would wait for ever.)
        const std::string out = Root.File(std::string("out-") + c.type + " $(x)") + "/";
        fs::create_directories(out);
        EXECUTEARCHIVE(result, out, archive, "", c.unpackMask, 2);
        EXPECT_EQ(result.rfind("Execute Res: 0 Cmd: ", 0), 0u) << result;
        for (const auto& n : c.names) EXPECT_EQ(ReadBytes(out + n), "content of " + n) << n;
        EXPECT_FALSE(fs::exists(out + "decoy.txt"));
    }
    EXPECT_FALSE(CanaryFound(Root)) << "a file name ran a command";
    for (const char* mark : {"WINDOWS", "INACTIVE", "OSX"})
        EXPECT_FALSE(fs::exists(Work() + mark)) << mark << " record was used";
}

TEST_F(ArchiveTest, UnpackMaskIsMatchedByTheArchiverNotByTheShell) {
    const std::string src = Root.File("src");
    MakeSources(src, {"one.txt", "two.txt", "three.dat"});
    const std::string archive = Root.File("m.zip");
    std::string result;
    EXECUTEARCHIVE(result, Work(), archive, "ZIP", src + "/*", 1);
    ASSERT_EQ(Sorted(Lines(Capture("unzip -Z1 " + SHELLQUOTE(archive)))),
              (std::vector<std::string>{"one.txt", "three.dat", "two.txt"}));

    // The current folder holds decoy.txt: a shell glob would have asked
    // unzip for a member of that name.
    EXECUTEARCHIVE(result, Work(), archive, "", "*.txt", 2);
    EXPECT_TRUE(fs::exists(Work() + "one.txt"));
    EXPECT_TRUE(fs::exists(Work() + "two.txt"));
    EXPECT_FALSE(fs::exists(Work() + "three.dat"));
}

TEST_F(ArchiveTest, UnpacksLhaArchives) {
    // Debian carries only lhasa, which lists and extracts: LHA packing would
    // need a packer from outside the archive (jlha-utils needs a Java
    // runtime), so the archive is packed here from the LHA header layout.
    const std::string hostile = "a b'c;$(touch CANARY).txt";
    const std::string archive = Root.File("lzh dir;$(x)/T'1.LZH");
    fs::create_directories(Root.File("lzh dir;$(x)"));
    MakeConfigFile("lha", archive,
                   R"({"plain.txt": "stored text\n", ")" + hostile + R"(": "hostile member"})");
    ASSERT_NE(Capture("lha -l " + SHELLQUOTE(archive)).find("plain.txt"), std::string::npos);

    std::string result;
    EXECUTEARCHIVE(result, Work(), archive, "", hostile, 2);
    EXPECT_EQ(result.rfind("Execute Res: 0 Cmd: ", 0), 0u) << result;
    EXPECT_EQ(ReadBytes(Work() + hostile), "hostile member");
    EXPECT_FALSE(fs::exists(Work() + "plain.txt"));

    EXECUTEARCHIVE(result, Work(), archive, "lzh", "*", 2);
    EXPECT_EQ(ReadBytes(Work() + "plain.txt"), "stored text\n");
    EXPECT_FALSE(CanaryFound(Root));
}

TEST_F(ArchiveTest, CommandLineSubstitution) {
    std::string result;
    EXECUTEARCHIVE(result, "/w d/", "/a/it's.echo", "", "m*", 1);
    EXPECT_EQ(result,
              "Execute Res: 0 Cmd: echo '/a/it'\\''s.echo' 'm'* '/w d/' 50off x > /dev/null 2>&1");

    // Unpacking quotes the mask whole; an empty value is no argument.
    EXECUTEARCHIVE(result, "", "x", "echo", "", 1);
    EXPECT_EQ(result, "Execute Res: 0 Cmd: echo 'x'   50off x > /dev/null 2>&1");
}

TEST_F(ArchiveTest, NothingRunsWithoutAUsableCommand) {
    struct Case {
        const char* name;
        const char* type;
        uint8_t mode;
    } cases[] = {
        {"x.zip", "", 0},     // mode 0
        {"x.zip", "", 3},     // view is not run here
        {"x.rar", "", 1},     // no archiver for the type
        {"x.lzh", "", 1},     // empty pack command
        {"x.echo", "", 2},    // a built-in other than @TEXTDIZ
        {"x", "", 1},         // no extension, no type
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
        std::string result = "stale";
        EXECUTEARCHIVE(result, Work(), Root.File(c.name), c.type, "*", c.mode);
        EXPECT_EQ(result, "");
    }
    for (const char* mark : {"WINDOWS", "INACTIVE", "OSX"}) EXPECT_FALSE(fs::exists(Work() + mark));

    // Without archive.dat nothing happens either.
    fs::remove(BBSCFG.DataPath.str() + "archive.dat");
    std::string result;
    EXECUTEARCHIVE(result, Work(), Root.File("x.zip"), "", "*", 1);
    EXPECT_EQ(result, "");
    EXPECT_FALSE(fs::exists(BBSCFG.DataPath.str() + "archive.dat"));
}

TEST_F(ArchiveTest, TextArchiveGivesItsMarkedDescription) {
    const std::string text = Root.File("readme.txt");
    WriteBytes(text, "intro\n@BEGIN_FILE_ID_DIZ\n  Line one  \nline two\n@END_FILE_ID_DIZ\n");
    std::string result = "stale";
    EXECUTEARCHIVE(result, Work(), text, "", "*", 2);
    EXPECT_EQ(result, "");
    EXPECT_EQ(ReadBytes(Work() + "file_id.diz"), "Line one\nline two\n");
}

// --- CREATETEXTFILEDIZ -----------------------------------------------------------

TEST_F(ArchiveTest, DescriptionFromATextFile) {
    const std::string long60(60, 'x');
    const std::string over255 = std::string(250, 'y') + "@END_FILE_ID_DIZ";  // marker past 255
    struct Case {
        const char* what;
        std::string text;
        std::string diz;  // empty: no file written
    } cases[] = {
        {"first block only", "@BEGIN_FILE_ID_DIZ\na\n@END_FILE_ID_DIZ\n@BEGIN_FILE_ID_DIZ\nb\n@END_FILE_ID_DIZ\n",
         "a\n"},
        {"cut to 50, trimmed, blanks dropped",
         "x @begin_file_id_diz x\n   \n  " + long60 + "\n\n  keep  me \n@end_file_id_diz",
         long60.substr(0, 50) + "\nkeep  me\n"},
        {"CR LF and lone CR line ends", "@BEGIN_FILE_ID_DIZ\r\none\r\ntwo\rthree\r\n@END_FILE_ID_DIZ\r\n",
         "one\ntwo\nthree\n"},
        {"no end marker: to the end of the file", "@BEGIN_FILE_ID_DIZ\nlast line without end", "last line without end\n"},
        {"an end marker beyond 255 characters is not seen", "@BEGIN_FILE_ID_DIZ\n" + over255 + "\nz\n",
         std::string(50, 'y') + "\nz\n"},
        {"no begin marker", "just text\n@END_FILE_ID_DIZ\n", ""},
        {"nothing kept", "@BEGIN_FILE_ID_DIZ\n   \n\n@END_FILE_ID_DIZ\nafter\n", ""},
        {"empty file", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(Work() + "file_id.diz");
        WriteBytes(Root.File("t.txt"), c.text);
        CREATETEXTFILEDIZ(Root.File("t.txt"), Work());
        if (c.diz.empty())
            EXPECT_FALSE(fs::exists(Work() + "file_id.diz"));
        else
            EXPECT_EQ(ReadBytes(Work() + "file_id.diz"), c.diz);
    }

    // A missing text file writes nothing; an existing description is replaced.
    CREATETEXTFILEDIZ(Root.File("missing.txt"), Work());
    EXPECT_FALSE(fs::exists(Work() + "file_id.diz"));
    WriteBytes(Work() + "file_id.diz", "an old and much longer description\n");
    WriteBytes(Root.File("t.txt"), "@BEGIN_FILE_ID_DIZ\nnew\n");
    CREATETEXTFILEDIZ(Root.File("t.txt"), Work());
    EXPECT_EQ(ReadBytes(Work() + "file_id.diz"), "new\n");
}

TEST_F(ArchiveTest, DescriptionHeldByAnotherProcessIsNotCut) {
    WriteBytes(Work() + "file_id.diz", "held\n");
    int fd = ::open((Work() + "file_id.diz").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    WriteBytes(Root.File("t.txt"), "@BEGIN_FILE_ID_DIZ\nnew\n");
    CREATETEXTFILEDIZ(Root.File("t.txt"), Work());
    ::close(fd);
    EXPECT_EQ(ReadBytes(Work() + "file_id.diz"), "held\n");
}

// --- EXECUTEPROGRAM, GETSERVERPORT, GETERRORSTRING --------------------------------

TEST_F(ArchiveTest, ExecuteProgramRunsInItsFolderAndReturnsTheExitStatus) {
    const fs::path before = fs::current_path();
    EXPECT_EQ(EXECUTEPROGRAM(Work(), "pwd > here; exit 42"), 42);
    EXPECT_EQ(ReadBytes(Work() + "here"), Root.File("work") + "\n");
    EXPECT_EQ(fs::current_path(), before);

    EXPECT_EQ(EXECUTEPROGRAM("", "exit 0"), 0);
    EXPECT_EQ(EXECUTEPROGRAM("", "exit 255"), 255);
    // A folder that cannot be entered: the program does not run elsewhere.
    EXPECT_EQ(EXECUTEPROGRAM(Root.File("no such folder"), "touch ran"), -1);
    EXPECT_FALSE(fs::exists("ran"));
    EXPECT_EQ(fs::current_path(), before);
}

TEST_F(ArchiveTest, ExecuteProgramRedrawsTheConsoleAfterwards) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    auto drain = [&] {
        std::string got;
        char buf[65536];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
        return got;
    };
    {
        TOutput console(true, fds[1]);
        console.CURSORXY(3, 2);
        console.WRITELINE("MARKER");
        console.BUFFLUSH();
        drain();
        CONSOLE = &console;
        // The program draws over the terminal; the screen is put back after.
        EXPECT_EQ(EXECUTEPROGRAM("", "exit 5"), 5);
        CONSOLE = nullptr;
        const std::string redraw = drain();
        EXPECT_NE(redraw.find("MARKER"), std::string::npos);
        EXPECT_EQ(console.READCHARXY(3, 2), 'M');
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(ArchiveTest, ServerPortOfTheFirstActiveServerOfAType) {
    MakeConfigFile("servers", BBSCFG.DataPath.str() + "servers.dat", R"([
      {"active": 0, "type": 4, "port": 2121},
      {"active": 1, "type": 8, "port": 8080},
      {"active": 1, "type": 4, "port": 21},
      {"active": 1, "type": 4, "port": 2100},
      {"active": 1, "type": 0, "port": 23}
    ])");
    EXPECT_EQ(GETSERVERPORT(4), ":21");
    EXPECT_EQ(GETSERVERPORT(8), ":8080");
    EXPECT_EQ(GETSERVERPORT(0), ":23");
    EXPECT_EQ(GETSERVERPORT(5), "");
    fs::remove(BBSCFG.DataPath.str() + "servers.dat");
    EXPECT_EQ(GETSERVERPORT(4), "");
}

TEST(ErrorStrings, TextAndCode) {
    struct Case {
        int32_t code;
        const char* text;
    } cases[] = {
        {0, "Normal (0)"},           {1, "Runtime error (1)"},  {2, "File not found (2)"},
        {3, "Path not found (3)"},   {5, "Access denied (5)"},  {100, "Disk read error (100)"},
        {101, "Disk write error (101)"}, {102, "File not assigned (102)"},
        {103, "File not open (103)"}, {104, "File not open (104)"}, {105, "File not open (105)"},
        {123, "Invalid name (123)"}, {215, "Math overflow (215)"}, {216, "Corrupted memory (216)"},
        {-1, "Runtime error (-1)"},
    };
    for (const auto& c : cases) EXPECT_EQ(GETERRORSTRING(c.code), c.text);
}
