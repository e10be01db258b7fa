// kinstall: makes a new, complete BBS root in a folder.
//
//   kinstall [--port N] [--nodes N] [--data DIR] [--kelvox FILE] [--sysop NAME] FOLDER
//
// The root is built in a hidden sibling folder and renamed into place as
// the last step, so a root is either whole or not there at all, and an
// existing root (or any folder that is not empty) is never touched.
// See docs/installer.md for what a fresh root holds and why.

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "data/BBS_DATABASE.h"
#include "data/BBS_RECORDS.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "data/BBS_InstallRecords.h"

namespace fs = std::filesystem;

namespace {

// Exit codes: done, failed while building (nothing left behind), refused.
constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitRefused = 2;

constexpr const char* DataVersion = "1.12 A47";
constexpr const char* ThemeName = "default";

// Copied as they are from the install data's data/ into the root's: the
// default prompts, the top lists' template and exclusion list of kutil.ini,
// and the configuration editor's backgrounds, one per editor theme.
constexpr const char* DataFiles[] = {"prompts.dat", "toplist.txt", "topexclude.txt", "cfgroot.ans",
                                     "cfgroot1.ans", "cfgroot2.ans", "cfgroot3.ans", "cfgroot4.ans"};

// Folder fields of kelvox.dat hold 80 characters; the longest folder below
// the root decides how long the root's own path may be.
constexpr std::size_t PathFieldSize = 80;

struct TOptions {
    std::string Folder;
    std::string DataDir = KELVOX_INSTALL_DATA;
    std::string Kelvox;
    std::string Sysop;  // handle of the sysop account to make, empty = none
    uint16_t Port = 2323;
    uint8_t Nodes = 10;
    bool Help = false;
};

// Folders of a root, relative to it, each with a trailing separator.
struct TRootPaths {
    std::string Data = "data/";
    std::string Logs = "logs/";
    std::string Msgs = "msgs/";
    std::string Themes = "themes/";
    std::string Semaphore = "semaphore/";
    std::string Inbound = "echomail/inbound/";
    std::string Unsecure = "echomail/unsecure/";
    std::string Outbound = "echomail/outbound/";
    std::string Qwk = "qwk/";
    std::string Files = "files/";

    std::vector<std::string> All() const {
        return {Data, Logs, Msgs, Themes, Themes + ThemeName + "/", Semaphore, Inbound,
                Unsecure, Outbound, Qwk, Files};
    }
    std::size_t Longest() const {
        std::size_t n = 0;
        for (const std::string& p : All()) n = std::max(n, p.size());
        return n;
    }
};

void Say(const std::string& Text) { std::fprintf(stderr, "kinstall: %s\n", Text.c_str()); }

void Usage(FILE* To) {
    std::fprintf(To,
                 "usage: kinstall [--port N] [--nodes N] [--data DIR] [--kelvox FILE] [--sysop NAME] FOLDER\n"
                 "  Makes a new BBS root in FOLDER (which must not exist or be empty).\n"
                 "  --port N      telnet port of the internet server entry (default 2323)\n"
                 "  --nodes N     number of nodes, 1-255 (default 10)\n"
                 "  --data DIR    folder holding the default theme, prompts.dat and kxfer\n"
                 "                (default %s)\n"
                 "  --kelvox FILE the node program linked as FOLDER/kelvox\n"
                 "                (default: kelvox beside kinstall)\n"
                 "  --sysop NAME  also make the sysop account NAME (level 255), with a\n"
                 "                password typed at the terminal; on an existing root\n"
                 "                only the account is added\n"
                 "  -h, --help    this text\n"
                 "  Every option also takes the form --option=VALUE.\n",
                 KELVOX_INSTALL_DATA);
}

// A whole decimal number within Low..High, else false.
bool ParseNumber(const std::string& Text, long Low, long High, long& Value) {
    if (Text.empty() || Text.size() > 6) return false;
    for (char ch : Text)
        if (ch < '0' || ch > '9') return false;
    Value = std::strtol(Text.c_str(), nullptr, 10);
    return Value >= Low && Value <= High;
}

// An option with a value, as "--name=value" or "--name value" (the next
// argument is then used up). Missing is set when the value is not there.
bool OptionValue(int argc, char** argv, int& i, const std::string& Name, std::string& Value,
                 bool& Missing) {
    const std::string arg = argv[i];
    if (arg.rfind(Name + "=", 0) == 0) {
        Value = arg.substr(Name.size() + 1);
        return true;
    }
    if (arg != Name) return false;
    Missing = i + 1 >= argc;
    if (!Missing) Value = argv[++i];
    return true;
}

bool ParseArgs(int argc, char** argv, TOptions& Opt) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        bool missing = false;
        long n = 0;
        auto given = [&](const char* Name) {
            return OptionValue(argc, argv, i, Name, value, missing);
        };
        if (arg == "-h" || arg == "--help") {
            Opt.Help = true;
            return true;
        } else if (given("--port")) {
            if (missing || !ParseNumber(value, 1, 65535, n)) {
                Say("the port must be a number from 1 to 65535");
                return false;
            }
            Opt.Port = static_cast<uint16_t>(n);
        } else if (given("--nodes")) {
            if (missing || !ParseNumber(value, 1, 255, n)) {
                Say("the node count must be a number from 1 to 255");
                return false;
            }
            Opt.Nodes = static_cast<uint8_t>(n);
        } else if (given("--data")) {
            Opt.DataDir = value;
        } else if (given("--kelvox")) {
            Opt.Kelvox = value;
        } else if (given("--sysop")) {
            Opt.Sysop = STRSTRIPB(value, ' ');
            if (Opt.Sysop.empty() || Opt.Sysop.size() > 30) {
                Say("the sysop's name must have 1 to 30 characters");
                return false;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            Say("unknown option " + arg);
            return false;
        } else if (Opt.Folder.empty()) {
            Opt.Folder = arg;
        } else {
            Say("only one folder can be given");
            return false;
        }
        if (missing) {
            Say("the option " + arg + " needs a value");
            return false;
        }
    }
    if (Opt.Folder.empty()) return false;
    return true;
}

// --- The records -------------------------------------------------------------

RECCONFIG DefaultConfig(const std::string& Root, const TRootPaths& P, const TOptions& Opt) {
    RECCONFIG c;
    std::memset(&c, 0, sizeof(c));
    c.DataVersion = DataVersion;

    c.SystemPath = Root;
    c.DataPath = Root + P.Data;
    c.LogPath = Root + P.Logs;
    c.MsgsPath = Root + P.Msgs;
    c.ThemePath = Root + P.Themes;
    c.SemaphorePath = Root + P.Semaphore;
    c.InboundPath = Root + P.Inbound;
    c.InboundUnsecurePath = Root + P.Unsecure;
    c.OutboundPath = Root + P.Outbound;
    c.QwkLocalPath = Root + P.Qwk;
    c.QwkRepPath = Root + P.Qwk;

    c.BBSName = "Kelvox BBS";
    c.SysopName = "Sysop";
    c.FeedbackTo = "Sysop";
    // No built-in passwords: the sysop and system passwords stay empty until
    // the sysop sets them.
    c.InactivityTimeout = 300;
    c.DefaultStartMenu = "main";
    c.DefaultTheme = ThemeName;
    c.AskEmulation = 2;  // detect, and ask when the terminal does not answer
    c.DefaultScreenLines = 25;
    c.DefaultScreenCols = 80;
    c.SysopHoursStart = 8;
    c.SysopHoursEnd = 22;
    c.SysopACS = "s255";
    c.LocalCodePage = 1;  // the console of a Linux sysop speaks UTF-8

    c.LoginTime = 10;
    c.LoginAttempts = 3;
    c.MaxPasswordAttempts = 3;
    c.AllowPasswordInquiry = 1;
    c.MatrixMenu = "matrix";
    c.MatrixACS = "s20";
    c.InvisibleACS = "s255";
    c.SeeInvisibleACS = "s255";
    c.MultiLoginACS = "s255";
    c.LoginAfterApply = 1;

    c.ConsoleStatusBar = 1;
    c.ConsoleColor[0] = 0x1F;
    c.ConsoleColor[1] = 0x1E;
    c.ConsoleColor[2] = 0x70;

    c.AllowNewUsers = 1;
    c.NewUserSecurity = 10;
    c.NewUserDateType = 4;  // ask
    c.NewUserEditor = 2;
    c.NewUserHotKeys = 1;
    c.NewUserNodeChat = 2;
    c.NewUserFileList = 2;
    c.NewUserMsgReader = 2;
    c.NewUserQuoteMode = 2;
    // Ask only what a BBS needs; street and phone numbers stay off.
    c.AskRealName = 1;
    c.AskAlias = 1;
    c.AskCityState = 1;
    c.AskBirthdate = 1;
    c.AskGender = 1;
    c.AskEmail = 1;
    c.AskUserNote = 1;
    c.AskCodePage = 1;  // ask CP437 or UTF-8 at connect
    c.NewUserTaglines = 1;
    for (RECOPTIONALFIELD& f : c.OptionalField) {
        f.Kind = 1;
        f.Field = 30;
        f.Max = 30;
    }

    c.MsgListCompress = 1;
    c.MsgListColumns = 1;
    c.MsgShowHeader = 1;
    c.MsgBasesInGroups = 1;
    c.MaxAutoSigLines = 5;
    c.DefaultOrigin = "Kelvox BBS";
    c.ColorQuote = 11;
    c.ColorText = 7;
    c.ColorTear = 8;
    c.ColorOrigin = 8;
    c.ColorKludge = 8;
    c.ExtReplyACS = "s20";
    c.AttachACS = "s255";
    c.MsgUploadACS = "s20";
    c.ReplyPrefix = 1;
    c.AskMessagePost = 1;  // 1 = do not offer a post after each base

    for (RECLOGROLLER* log : {&c.LogServer, &c.LogSlot2, &c.LogPoll, &c.LogSlot4}) {
        log->Level = 1;
        log->RollType = 2;  // daily
        log->FilesToKeep = 7;
        log->RollSizeKB = 1024;
        log->DateFormat = "YYYY.MM.DD HH:II:SS";
    }

    c.QwkMaxBase = 500;
    c.QwkMaxPacket = 5000;
    c.QwkArchive = "ZIP";
    c.QwkBBSID = "KELVOX";

    c.FileListCompress = 1;
    c.FileListColumns = 1;
    c.FileShowHeader = 1;
    c.FileBasesInGroups = 1;
    c.UploadDupeScan = 2;
    c.DIZImport = 1;
    c.MinUploadSpace = 10240;
    c.MinCDROMSpace = 10240;
    c.MaxDescLines = 10;
    c.DefaultProtocol = 'Z';
    c.AutoValidateACS = "s20";
    c.SeeUnvalidatedACS = "s255";
    c.DLUnvalidatedACS = "s255";
    c.SeeFailedACS = "s255";
    c.DLFailedACS = "s255";
    c.SeeOfflineACS = "s20";

    c.DomainName = "localhost";
    c.MaxNodes = Opt.Nodes;
    c.MaxPollThreads = 4;
    c.SMTPUseTLS = 1;
    c.SMTPIPType = 2;
    c.PWMinLength = 8;
    // New passwords are stored as PBKDF2-SHA-512 hashes, never in clear.
    c.PWStorage = PBKDF2_SHA512_Hash;
    c.PWIterations = 3000;
    return c;
}

// The two bases of a new system: record 0 must be the local e-mail base
// with permanent index 1; the general base follows with index 2. The field
// values are those the configuration editor gives a new base.
std::vector<RECMESSAGEBASE> DefaultMessageBases(const RECCONFIG& Cfg) {
    RECMESSAGEBASE email = NEWMESSAGEBASE(Cfg, 1, "Local BBS E-Mail", "email");
    email.ListACS = "%";
    email.Flags = MBAUTOSIGS | MBPRIVATE;
    RECMESSAGEBASE general = NEWMESSAGEBASE(Cfg, 2, "General Discussion", "general");
    general.QwkName = "General";
    return {email, general};
}

// Level n is record n - 1. Every level gets 30 minutes a day, as the node
// gives a security.dat it has to make; three levels are set up for use.
std::vector<RECSECURITY> DefaultSecurityLevels() {
    std::vector<RECSECURITY> levels(255);
    for (RECSECURITY& s : levels) {
        std::memset(&s, 0, sizeof(s));
        s.Time = 30;
    }
    auto level = [&](int n, const char* desc, uint16_t time, uint16_t dls, uint16_t dlk,
                     uint16_t bank) {
        RECSECURITY& s = levels[n - 1];
        s.Desc = desc;
        s.Time = time;
        s.MaxDLs = dls;
        s.MaxDLk = dlk;
        s.MaxTB = bank;
    };
    level(10, "New user", 60, 20, 10240, 30);
    level(20, "Validated user", 90, 50, 51200, 60);
    level(255, "Sysop", 999, 65000, 65535, 9999);
    return levels;
}

// A telnet server on the loopback interface only. Auto-banning and the
// per-address limit are off: every caller of a loopback server comes from
// 127.0.0.1, so either would lock out all local callers together.
SERVERINFORECORD DefaultTelnetServer(const TOptions& Opt) {
    SERVERINFORECORD s;
    std::memset(&s, 0, sizeof(s));
    s.Active = 1;
    s.IPv4Adapter = "127.0.0.1";
    s.IPv6Adapter = "::";
    s.AdapterType = 0;  // IPv4 only
    s.ServerType = 0;   // Terminal (TELNET)
    s.ID = "TELNET";
    s.Port = Opt.Port;
    s.MaxAllowed = Opt.Nodes;
    s.TimeOut = 30;
    return s;
}

// One file group and one base in it, with its folder below files/.
RECGROUP DefaultFileGroup() {
    RECGROUP g;
    std::memset(&g, 0, sizeof(g));
    g.Index = 1;
    g.Name = "File Areas";
    g.ShortName = "Files";
    return g;
}

// One message group with no access condition: the message index lists
// bases only under their groups.
RECGROUP DefaultMessageGroup() {
    RECGROUP g;
    std::memset(&g, 0, sizeof(g));
    g.Index = 1;
    g.Name = "Message Areas";
    g.ShortName = "Messages";
    return g;
}

RECFILEBASE DefaultFileBase(const std::string& Root, const TRootPaths& P) {
    RECFILEBASE b;
    std::memset(&b, 0, sizeof(b));
    b.Index = 1;
    b.Name = "General Files";
    b.FtpName = "general";
    b.FileName = "general";
    b.Template = "ansiflst";
    b.SysopACS = "s255";
    b.Path = Root + P.Files + "general/";
    b.DefScan = 1;
    b.Created = static_cast<int32_t>(CURDATEUNIX());
    return b;
}

// Creates Name holding the records, never replacing a file.
template <typename T>
bool WriteRecordFile(const std::string& Name, const std::vector<T>& Records) {
    if (FILEEXIST(Name)) return false;
    TBinFile f(Name);
    if (!IOREWRITE(f, sizeof(T), fmRWExclusive)) return false;
    bool ok = true;
    for (const T& rec : Records) ok = ok && IOWRITE(f, &rec);
    ok = (f.Close() == IO_OK) && ok;
    return ok;
}

// --- The theme data ----------------------------------------------------------

// Copies every file below Source into Target, folders included.
bool CopyTree(const fs::path& Source, const fs::path& Target) {
    std::error_code ec;
    if (!DIRCREATE(Target.string())) return false;
    for (fs::recursive_directory_iterator it(Source, ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path rel = it->path().lexically_relative(Source);
        const fs::path dest = Target / rel;
        if (it->is_directory(ec)) {
            if (!DIRCREATE(dest.string())) return false;
        } else if (it->is_regular_file(ec)) {
            if (!FILECOPY(it->path().string(), dest.string(), false)) return false;
        }
    }
    return !ec;
}

// kutil.ini names the root's files by their full paths, so kutil finds
// them from any folder (through kelvoxbbs).
bool WriteKutilIni(const fs::path& Data, const std::string& Work, const std::string& Root) {
    std::string text;
    {
        std::ifstream in(Data / "kutil.ini", std::ios::binary);
        if (!in) return false;
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    text = STRREPLACE(text, "{ROOT}", Root);
    if (FILEEXIST(Work + "kutil.ini")) return false;
    std::ofstream out(Work + "kutil.ini", std::ios::binary);
    out << text;
    out.close();
    return !out.fail();
}

// The kelvox program: as given, else the one built beside kinstall.
std::string FindKelvox(const TOptions& Opt) {
    if (!Opt.Kelvox.empty()) return Opt.Kelvox;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    const fs::path beside = self.parent_path() / "kelvox";
    return fs::exists(beside, ec) ? beside.string() : "";
}

// --- Building the root ---------------------------------------------------------

bool Fail(const std::string& Text) {
    Say(Text);
    return false;
}

// Builds every file of a root into Work; the records name the final Root.
bool BuildRoot(const std::string& Work, const std::string& Root, const TOptions& Opt) {
    const TRootPaths p;
    for (const std::string& folder : p.All())
        if (!DIRCREATE(Work + folder)) return Fail("cannot create the folder " + folder);
    const std::string theme = p.Themes + ThemeName + "/";
    for (const char* sub : {"text/", "menus/", "scripts/"})
        if (!DIRCREATE(Work + theme + sub)) return Fail("cannot create the theme folders");

    const RECCONFIG cfg = DefaultConfig(Root, p, Opt);
    if (!WriteRecordFile(Work + p.Data + "mbases.dat", DefaultMessageBases(cfg)))
        return Fail("cannot write mbases.dat");
    if (!WriteRecordFile(Work + p.Data + "security.dat", DefaultSecurityLevels()))
        return Fail("cannot write security.dat");
    if (!WriteRecordFile(Work + p.Data + "servers.dat",
                         std::vector<SERVERINFORECORD>{DefaultTelnetServer(Opt)}))
        return Fail("cannot write servers.dat");

    const std::vector<RECPROTOCOL> protocols = DefaultProtocols(Root);
    if (!WriteRecordFile(Work + p.Data + "protocol.dat", protocols))
        return Fail("cannot write protocol.dat");
    if (protocols.size() == BuiltInProtocolCount)
        Say("note: the root's path is too long for the lrzsz protocol's command; it was left out");
    if (!WriteRecordFile(Work + p.Data + "archive.dat", DefaultArchivers()))
        return Fail("cannot write archive.dat");
    if (!WriteRecordFile(Work + p.Data + "groups_g.dat", std::vector<RECGROUP>{DefaultMessageGroup()}))
        return Fail("cannot write groups_g.dat");
    if (!WriteRecordFile(Work + p.Data + "groups_f.dat", std::vector<RECGROUP>{DefaultFileGroup()}))
        return Fail("cannot write groups_f.dat");
    if (!WriteRecordFile(Work + p.Data + "fbases.dat",
                         std::vector<RECFILEBASE>{DefaultFileBase(Root, p)}))
        return Fail("cannot write fbases.dat");
    if (!DIRCREATE(Work + p.Files + "general/")) return Fail("cannot create files/general/");

    const fs::path data(Opt.DataDir);
    if (!CopyTree(data / "themes" / ThemeName, Work + theme))
        return Fail("cannot copy the default theme from " + (data / "themes").string());
    for (const char* name : DataFiles)
        if (!FILECOPY((data / "data" / name).string(), Work + p.Data + name, false))
            return Fail(std::string("cannot copy ") + name + " from " + (data / "data").string());
    if (!WriteKutilIni(data / "data", Work, Root))
        return Fail("cannot write kutil.ini from " + (data / "data").string());
    // The editor's spell checker reads data/dictionary.aff and .dic; without
    // the system's en_US dictionary the editor simply marks nothing.
    const std::string enUS = "/usr/share/hunspell/en_US";
    if (FILEEXIST(enUS + ".aff") && FILEEXIST(enUS + ".dic")) {
        if (!FILECOPY(enUS + ".aff", Work + p.Data + "dictionary.aff", false) ||
            !FILECOPY(enUS + ".dic", Work + p.Data + "dictionary.dic", false))
            return Fail("cannot copy the en_US dictionary from /usr/share/hunspell");
    }

    // The lrzsz wrapper, run by the node: owner may write, everyone runs it.
    if (!DIRCREATE(Work + "bin/") ||
        !FILECOPY((data / "bin" / "kxfer").string(), Work + "bin/kxfer", false) ||
        ::chmod((Work + "bin/kxfer").c_str(), 0755) != 0)
        return Fail("cannot copy kxfer from " + (data / "bin").string());

    const std::string kelvox = FindKelvox(Opt);
    if (kelvox.empty()) {
        Say("note: no kelvox program was found; link it as " + Root + "kelvox");
    } else {
        std::error_code ec;
        fs::create_symlink(fs::absolute(kelvox, ec), Work + "kelvox", ec);
        if (ec) return Fail("cannot link the kelvox program: " + ec.message());
    }

    // Last, so that only a finished root holds a kelvox.dat.
    if (!CREATEBASECONFIGURATION(Work, cfg)) return Fail("cannot write kelvox.dat");
    return true;
}

// --- The sysop account -------------------------------------------------------

// One line typed at the terminal without echo; from a pipe, a plain line.
bool ReadSecret(const std::string& Prompt, std::string& Line) {
    std::fprintf(stderr, "%s", Prompt.c_str());
    std::fflush(stderr);
    termios saved{};
    const bool tty = ::isatty(0) && ::tcgetattr(0, &saved) == 0;
    if (tty) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(0, TCSAFLUSH, &quiet);
    }
    const bool ok = static_cast<bool>(std::getline(std::cin, Line));
    if (tty) ::tcsetattr(0, TCSAFLUSH, &saved);
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    return ok;
}

// Asks the sysop's password twice, as the root's policy wants it.
bool AskSysopPassword(std::string& Password) {
    for (int tries = 0; tries < 3; ++tries) {
        std::string again;
        if (!ReadSecret("Password for the sysop account: ", Password)) return false;
        if (Password.empty() || Password.size() > 25) {
            Say("the password must have 1 to 25 characters");
            continue;
        }
        const uint8_t policy = CHECKPWPOLICY(Password);
        if (policy != 0) {
            static const char* const Why[] = {"", "it is too short", "it has too few capitals",
                                              "it has too few digits", "it has too few other characters"};
            // Only the rules the root sets: one at 0 is no rule.
            std::string rules;
            const std::pair<uint8_t, const char*> Rule[] = {{BBSCFG.PWMinLength, " characters"},
                                                             {BBSCFG.PWMinUpper, " capitals"},
                                                             {BBSCFG.PWMinDigits, " digits"},
                                                             {BBSCFG.PWMinSymbols, " others"}};
            for (const auto& [n, what] : Rule)
                if (n != 0) rules += (rules.empty() ? "" : ", ") + STRI2S(n) + what;
            Say(std::string("the password does not meet the policy: ") + Why[policy < 5 ? policy : 1] +
                " (at least " + rules + ")");
            continue;
        }
        if (!ReadSecret("The same password again: ", again)) return false;
        if (again == Password) return true;
        Say("the passwords do not match");
    }
    return false;
}

// Adds the sysop account (level 255) to the root in Root. The node's
// -NEWUSER gives at most level 249, so the first sysop is made here.
int MakeSysop(const std::string& Root, const std::string& Name) {
    BBSCFGPATH = Root;
    RECCONFIG cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.SystemPath = Root;
    if (GETBASECONFIGURATION(false, cfg, true) != 0) {
        Say("cannot read " + Root + "kelvox.dat");
        return ExitFailed;
    }
    BBSCFG = cfg;
    if (USEREXISTS(Name, Name) > 0) {
        Say("a user named " + Name + " already exists; no account was made");
        return ExitRefused;
    }
    std::string password;
    if (!AskSysopPassword(password)) {
        Say("no sysop account was made");
        return ExitRefused;
    }
    RECUSER user{};
    RESETUSERDEFAULTS(user);
    user.Handle = Name;
    user.RealName = Name;
    user.Security = 255;
    user.LastPWChange = CURDATEJULIAN();
    // The board's own sysop is never purged for not calling.
    user.Flags |= UserNoKill;
    SETUSERPW(BBSCFG.PWStorage, password, user.Password, BBSCFG.PWIterations);
    {
        // users.dat holds passwords: readable by its owner only.
        TBinFile users(BBSCFG.DataPath.str() + "users.dat", FilePermPrivate);
        bool created = false;
        IOOPENCREATE(users, sizeof(RECUSER), fmRWDenyNone, created);
    }
    user.PermIdx = GENERATEUID("users", false, sizeof(RECUSER), -1);
    if (user.PermIdx < 0 || !PUTUSERBYREC(0, user, true)) {
        Say("cannot write the sysop account to " + BBSCFG.DataPath.str() + "users.dat");
        return ExitFailed;
    }
    std::printf("The sysop account %s (level 255) is ready\n", Name.c_str());
    return ExitDone;
}

bool FolderIsEmpty(const fs::path& Folder) {
    std::error_code ec;
    return fs::is_empty(Folder, ec) && !ec;
}

int Install(const TOptions& Opt) {
    std::error_code ec;
    fs::path folder = fs::weakly_canonical(fs::absolute(Opt.Folder, ec), ec);
    if (ec) {
        Say("cannot resolve " + Opt.Folder + ": " + ec.message());
        return ExitRefused;
    }
    if (folder.filename().empty()) folder = folder.parent_path();
    const std::string root = DIRSLASH(folder.string());

    if (FILEEXIST(root + "kelvox.dat")) {
        if (!Opt.Sysop.empty()) return MakeSysop(root, Opt.Sysop);
        Say(root + " already holds a BBS (kelvox.dat); nothing was changed");
        return ExitRefused;
    }
    if (fs::exists(folder, ec) && !(fs::is_directory(folder, ec) && FolderIsEmpty(folder))) {
        Say(folder.string() + " exists and is not an empty folder; nothing was changed");
        return ExitRefused;
    }
    const TRootPaths p;
    if (root.size() + p.Longest() > PathFieldSize) {
        Say("the folder's path is too long: the configuration holds folders of at most " +
            STRI2S(PathFieldSize) + " characters, so the root may have at most " +
            STRI2S(PathFieldSize - p.Longest()) + " (with its final /)");
        return ExitRefused;
    }
    std::vector<std::string> needed = {"themes/default/theme.ini", "themes/default/prompts.txt",
                                       "data/kutil.ini", "bin/kxfer"};
    for (const char* name : DataFiles) needed.push_back(std::string("data/") + name);
    for (const std::string& need : needed) {
        if (!FILEEXIST(DIRSLASH(Opt.DataDir) + need)) {
            Say("the install data is not in " + Opt.DataDir + " (missing " + need +
                "); give its folder with --data");
            return ExitRefused;
        }
    }

    const fs::path parent = folder.parent_path();
    if (!DIRCREATE(parent.string())) {
        Say("cannot create " + parent.string());
        return ExitFailed;
    }
    std::string work = (parent / ("." + folder.filename().string() + ".kinstall-XXXXXX")).string();
    if (::mkdtemp(work.data()) == nullptr) {
        Say("cannot create a work folder in " + parent.string() + ": " + std::strerror(errno));
        return ExitFailed;
    }
    // mkdtemp makes the folder private; the root is shared like every folder
    // the system makes.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(work.c_str(), DirPermShared & ~mask);

    bool ok = BuildRoot(DIRSLASH(work), root, Opt);
    if (ok && ::rename(work.c_str(), folder.c_str()) != 0) {
        // Another program filled or created the folder meanwhile.
        Say("cannot move the new root into " + folder.string() + ": " + std::strerror(errno) +
            "; nothing was changed");
        ok = false;
    }
    if (!ok) {
        fs::remove_all(work, ec);
        return ExitFailed;
    }
    std::printf("A new BBS root is ready in %s\n", root.c_str());
    return Opt.Sysop.empty() ? ExitDone : MakeSysop(root, Opt.Sysop);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        TOptions opt;
        if (!ParseArgs(argc, argv, opt)) {
            Usage(stderr);
            return ExitRefused;
        }
        if (opt.Help) {
            Usage(stdout);
            return ExitDone;
        }
        return Install(opt);
    } catch (const std::exception& e) {
        Say(std::string("unexpected error: ") + e.what());
        return ExitFailed;
    }
}
