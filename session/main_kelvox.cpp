// kelvox: one process serves one caller on one node. The internet server
// starts it with the connection facts on the command line and the caller's
// connection on standard input and output; the sysop may also start it on
// the console (-L), as the configuration editor (-CFG), as a text or ANSI
// file editor (-TEXT, -ANSI), or for a one-shot command (-AUTH, -NEWUSER,
// -VER). See docs/session.md.

#include <cxxabi.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "config/BBS_CFG_COMMON.h"
#include "config/BBS_CFG_EVENTS.h"
#include "config/BBS_CFG_MAIN.h"
#include "config/BBS_CFG_THEME.h"
#include "config/BBS_CFG_USEREDIT.h"
#include "data/BBS_COMMON.h"
#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "filebase/BBS_FileBase.h"
#include "foundation/Lib_CryptLib.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Input.h"
#include "foundation/m_Output.h"
#include "foundation/m_Pipe.h"
#include "foundation/m_Strings.h"
#include "menus/BBS_GENERAL.h"
#include "menus/BBS_Menus.h"
#include "menus/BBS_USERCHAT.h"
#include "msgbase/BBS_MsgBase.h"
#include "script/BBS_PYTHON3.h"
#include "script/KPL_Execute.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_EDIT_TEXT.h"
#include "ui/BBS_Edit_Ansi.h"

namespace {

// Values of the whole run.
std::string ScriptName;       // up to 120
uint8_t ScriptKind = 0;       // 0 none, 1 KPL, 2 Python 2.7, 3 Python 3
uint8_t CodePageChoice = 255; // 255 not given, 0 CP437, 1 UTF-8

std::vector<std::string> Args;

// The libraries above the session core and the menus, wired into the
// interfaces those declare for what they call upwards.
class TKelvoxLinks final : public TSessionLinks, public TMenuLinks {
public:
    TMsgBaseLink* NewMsgBase(TBBSCore* Owner) override { return new TMsgBase(Owner); }
    TFileBaseLink* NewFileBase(TBBSCore* Owner) override { return new TFileBase(Owner); }
    TMenuEngineLink* NewMenuEngine(TBBSCore* Owner) override { return new TMenuEngine(Owner); }

    uint8_t ExecuteKPL(void* Owner, const std::string& Script, bool Switch) override {
        return EXECUTEKPL(Owner, Script, Switch);
    }
    void ExecutePython(bool Python3, const std::string& Script) override {
        EXECUTEPYTHONSCRIPT(Python3, Script);
    }
    void PageUserForChat(uint8_t Node) override { PAGEUSERFORCHAT(Node); }
    void OpenUserChat(bool Split, bool Forced, uint8_t Node, const std::string& Name) override {
        OPENUSERCHAT(Split, Forced, Node, Name);
    }
    void VotingBooth(bool Forced, int16_t Number) override { VOTING_BOOTH(Forced, Number); }
    void UpgradeUserLevel(bool Update, RECUSER& User, uint8_t Level) override {
        UPGRADE_USER_LEVEL(Update, User, Level);
    }
    bool Editor(TAnsiBuffer& Text, uint8_t Width, int16_t Lines, bool Forced,
                const std::string& Template, std::string& Title) override {
        return EDITOR(Text, Width, Lines, Forced, Template, Title);
    }
    void ShowRandomQuote() override { SHOWRANDOMQUOTE(); }
    void ThemeBox(uint8_t Style, const std::string& Title, uint8_t X1, uint8_t Y1, uint8_t X2,
                  uint8_t Y2) override {
        THEMEBOX(Style, Title, X1, Y1, X2, Y2);
    }
    bool ThemeMessageBox(uint8_t Kind, uint8_t Style, uint8_t Row, const std::string& Title,
                         const std::string& Text) override {
        return THEMEMESSAGEBOX(Kind, Style, Row, Title, Text);
    }
    char ThemeVerticalMenu(uint8_t Style, uint8_t Column, uint8_t Row, const std::string& Title,
                           const std::string& Items) override {
        return THEMEVERTICALMENU(Style, Column, Row, Title, Items);
    }
    char HorizontalMenu(uint8_t Normal, uint8_t High, uint8_t HelpAttr, uint8_t Start,
                        const std::string& Items) override {
        return HORIZONTALMENU(Normal, High, HelpAttr, Start, Items);
    }

    void ConfigMainMenu() override { CONFIGURATION_MAINMENU(); }
    void ConfigExecuteEditor(char Letter, const std::string& Data) override {
        CONFIGURATION_EXECUTEEDITOR(Letter, Data);
    }
    void ConfigEvents() override { CONFIGURATION_EVENTS(); }
    std::string ConfigThemeEditor(bool Pick, const std::string& Preselected) override {
        return CONFIGURATION_THEMEEDITOR(Pick, Preselected);
    }
    void ViewLogFiles() override { VIEWLOGFILES(); }
};

// The session around a shell-out (doors, external protocols, archivers):
// the caller's record is written before the program runs, which may read or
// change it, and read back after; the program's time is no idle time. The
// record is found by its permanent index, so a users file packed meanwhile
// never gives the caller another account.
class TKelvoxShell final : public TShellSession {
public:
    void FlushOutput() override {
        if (SESSION && SESSION->IO) SESSION->IO->BUFFLUSH();
    }
    void SaveUser() override {
        if (SESSION && SESSION->User && SESSION->User->UserNum > 0)
            SAVEUSER(SESSION->User->ThisUser, SESSION->User->UserNum);
    }
    void ReloadUser() override {
        if (!SESSION || !SESSION->User || SESSION->User->UserNum <= 0) return;
        RECUSER back{};
        const int32_t at = GETUSERBYINDEX(SESSION->User->ThisUser.PermIdx, back);
        if (at >= 0 && back.PermIdx == SESSION->User->ThisUser.PermIdx) {
            SESSION->User->ThisUser = back;
            SESSION->User->UserNum = at + 1;
        }
    }
    void Log(const std::string& Text, uint8_t Level) override {
        if (SESSION) SESSION->LOG(Level, Text);
    }
    void LogError(const std::string& Text) override {
        if (SESSION) SESSION->LOGERROR(Text);
    }
    bool ShutDown() override { return SESSION && SESSION->ShutDown; }
    void ResetInputTimer() override {
        if (SESSION) SESSION->InputTimer = TIMERSECONDS();
    }
};

// Said in the node log once the call header is there.
std::string TakeOverNote;

void Print(const std::string& Line) {
    std::fputs((Line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// A line on the caller's screen, sent as it stands.
void Show(const std::string& Text) {
    if (SESSION && SESSION->IO) {
        SESSION->IO->OUTRAWLN(Text);
        SESSION->IO->BUFFLUSH();
    }
}

bool NotFound(int32_t Code) { return Code == IO_FILENOTFOUND || Code == 110; }

std::string Cut(const std::string& Text, std::size_t Max) { return Text.substr(0, Max); }

// Plain text for a user field: spaces trimmed, control characters removed.
std::string CleanField(const std::string& Text, std::size_t Max) {
    std::string t;
    for (char c : STRSTRIPB(Text, ' '))
        if (static_cast<uint8_t>(c) >= 32) t += c;
    return Cut(t, Max);
}

}  // namespace

// ---------------------------------------------------------------------------
// One-shot commands

void AUTHPW(const std::string& Name, const std::string& Password) {
    RECUSER user{};
    int32_t recNum = 0;
    const bool ok = SEARCHFORUSER(Name, user, recNum) && CHECKUSERPW(Password, user.Password);
    Print(ok ? "TRUE" : "FALSE");
}

// Why is set to the reason when the result is false.
bool CREATEUSER(std::string& Why) {
    auto split = [](const std::string& arg, std::string& key, std::string& value) {
        std::size_t eq = arg.find('=');
        key = STRLOWER(arg.substr(0, eq));
        value = eq == std::string::npos ? std::string() : arg.substr(eq + 1);
    };
    std::string handle, name, key, value;
    bool update = false;
    for (std::size_t i = 2; i < Args.size(); ++i) {
        split(Args[i], key, value);
        if (key == "handle") handle = CleanField(value, 30);
        else if (key == "name") name = CleanField(value, 30);
        else if (key == "update") update = true;
    }
    if (handle.empty()) handle = name;
    if (name.empty()) name = handle;

    RECUSER user{};
    const bool exists = USEREXISTS(handle, name, &user) > 0;
    // The names the on-line application refuses are refused here too.
    for (const std::string& n : {handle, name}) {
        if (!exists && !n.empty() && TBBSUser::TRASHLISTED("badusers.txt", n)) {
            Why = "the name " + n + " is not allowed here (badusers.txt)";
            return false;
        }
    }
    if (!exists) {
        RESETUSERDEFAULTS(user);
        user.Handle = handle;
        user.RealName = name;
    }
    std::string password;
    for (std::size_t i = 2; i < Args.size(); ++i) {
        split(Args[i], key, value);
        if (key == "pass") {
            password = Cut(value, 25);
        } else if (key == "email") {
            user.Email = Cut(value, 60);
        } else if (key == "level") {
            // Above 249 would become 0 (the new-user level): a sysop asking
            // for 255 is told rather than given a caller's account.
            const int64_t level = STRS2I(value);
            if (level < 0 || level > 249) {
                Why = "level " + value + " is not given here (at most 249; kinstall --sysop makes a sysop)";
                return false;
            }
            user.Security = static_cast<int16_t>(level);
        } else if (key == "menu") {
            user.StartMenu = Cut(value, 20);
        }
    }
    auto storePassword = [&user, &password]() {
        user.LastPWChange = CURDATEJULIAN();
        SETUSERPW(BBSCFG.PWStorage, password, user.Password, BBSCFG.PWIterations);
    };
    if (exists) {
        if (!update) {
            Why = "the user " + user.Handle.str() + " exists (add update to change the account)";
            return false;
        }
        if (ISUSERONLINE(user.Handle.str(), 0) != 0) {
            Why = "the user " + user.Handle.str() + " is on line";
            return false;
        }
        if (!password.empty()) storePassword();
        if (SAVEUSER(user, -1)) return true;
        Why = "cannot write users.dat";
        return false;
    }
    if (handle.empty() || name.empty() || password.empty()) {
        Why = "a new user needs handle= or name=, and pass=";
        return false;
    }
    if (user.Security == 0) user.Security = static_cast<int16_t>(BBSCFG.NewUserSecurity);
    {
        // The first account of a new root: identifiers are counted in a file
        // that must exist, holding passwords, so readable by its owner only.
        TBinFile users(BBSCFG.DataPath.str() + "users.dat", FilePermPrivate);
        bool created = false;
        IOOPENCREATE(users, sizeof(RECUSER), fmRWDenyNone, created);
    }
    // No free identifier: refuse rather than give one out twice.
    const int32_t index = GENERATEUID("users", false, sizeof(RECUSER), -1);
    user.PermIdx = index;
    if (index >= 0) {
        storePassword();
        if (PUTUSERBYREC(0, user, true)) return true;
    }
    Why = "cannot write users.dat";
    return false;
}

// ---------------------------------------------------------------------------
// Session set-up

void SETCODEPAGE(uint8_t Choice) {
    uint8_t cp = Choice;
    if (cp > 1) cp = SESSION->LocalMode ? BBSCFG.LocalCodePage : BBSCFG.DefaultCodePage;
    cp = cp == 1 ? 1 : 0;
    SESSION->IO->UseUTF8 = cp;
    if (CONSOLE) CONSOLE->UTF8Output = cp;
    if (KEYBOARD) KEYBOARD->UTF8Input = cp;
}

void EXECUTECFG(uint8_t Mode, uint8_t CodePage, const std::string& FileName) {
    SESSION->LocalMode = 1;
    SETCODEPAGE(CodePage);
    SESSION->User->ThisUser.Flags ^= UserNoTimeout;
    SESSION->LOADTHEMEDATA(BBSCFG.DefaultTheme.str(), false);
    SESSION->IO->Graphics = 1;
    SESSION->IO->AllowArrow = 1;
    if (CONSOLE) {
        CONSOLE->NoPositioning = 0;
        CONSOLE->RAWWRITESTR("\x1b[?1000h");
        CONSOLE->SETWINDOWTITLE("Kelvox Configuration");
    }
    switch (Mode) {
    case 1: CONFIGURATION_MAINMENU(); break;
    case 2: EDITTEXTFILE(false, true, FileName, false); break;
    case 3: EDITANSIFILE(false, true, FileName); break;
    default: break;
    }
    if (CONSOLE) {
        CONSOLE->SETTEXTATTR(7);
        CONSOLE->CLEARSCREEN();
    }
    SESSION->ShutDown = 1;
}

namespace {

// Why the node could not start: in errors.log, or, when even that cannot be
// written (a full disk), on standard error, which kis keeps for the sysop.
void StartUpError(const std::string& Text) {
    if (SESSION->LOGERROR(Text)) return;
    std::fprintf(stderr, "kelvox: node %u could not start: %s\n", unsigned{SESSION->NodeNum}, Text.c_str());
    std::fflush(stderr);
}

}  // namespace

void CALCULATENODENUMBER(int32_t Node) {
    TBBSCore& s = *SESSION;
    s.NodeInfo = CHATREC{};
    s.NodeInfo.Active = 1;
    s.NodeInfo.ConnType = s.ConnType;
    s.NodeInfo.ServerML = s.ServerML;
    s.NodeInfo.ServerSL = s.ServerSL;
    s.NodeInfo.Updated = static_cast<int32_t>(CURDATEUNIX());
    // From the first write on: a node file whose process has gone is stale.
    s.NodeInfo.ProcessID = static_cast<int32_t>(::getpid());
    s.NodeNum = 0;
    // A node number is a byte and counts from 1; anything else names no node.
    const bool any = Node == -1;
    if (any || (Node >= 1 && Node <= 255)) {
        const uint16_t first = any ? 1 : static_cast<uint16_t>(Node);
        const uint16_t last = any ? BBSCFG.MaxNodes : static_cast<uint16_t>(Node);
        int err = 0;
        int32_t stalePid = 0;
        const uint16_t n = ALLOCATENODEFILE(first, last, s.NodeInfo, err, &stalePid);
        if (n == 0 && err == EACCES) Show("Access denied");
        // Not a node in use: the sysop must hear of it (a line may still
        // fit where a node file did not).
        if (n == 0 && err != 0 && err != EEXIST)
            StartUpError("Unable to create a node file: " + IOCODETEXT(IOCODEFROMERRNO(err)));
        s.NodeNum = static_cast<uint8_t>(n);
        if (n != 0 && stalePid > 0)
            TakeOverNote = "Stale node file taken over (process " + STRI2S(stalePid) + " no longer runs)";
        else if (n != 0 && stalePid < 0)
            TakeOverNote = "Stale node file taken over (left unfinished)";
    }
    if (s.NodeNum == 0) {
        Show("BUSY");
        s.LOG(1, "BUSY");
        s.ShutDown = 1;
    }
}

void PROCESSPFID(int64_t Number) {
    const std::string name = BBSCFG.DataPath.str() + "pf" + STRI2S(Number) + ".dat";
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char digest[128];
    int err = 0;
    const int64_t got = ReadFully(fd, digest, sizeof digest, err);
    ::close(fd);
    // Read once: the digest must not stay behind for anyone else.
    FILEERASE(name);
    std::string text(digest, static_cast<std::size_t>(std::max<int64_t>(got, 0)));
    // Companion programs write either the two raw digests (of the password
    // as typed and in upper case) or the 128 hexadecimal digits of the
    // digest of the password as typed; the hexadecimal form serves both
    // halves.
    auto hexValue = [](char C) {
        if (C >= '0' && C <= '9') return C - '0';
        if (C >= 'a' && C <= 'f') return C - 'a' + 10;
        if (C >= 'A' && C <= 'F') return C - 'A' + 10;
        return -1;
    };
    if (text.size() == 128 &&
        std::all_of(text.begin(), text.end(), [&hexValue](char C) { return hexValue(C) >= 0; })) {
        std::string raw;
        for (std::size_t i = 0; i < text.size(); i += 2)
            raw += static_cast<char>(hexValue(text[i]) * 16 + hexValue(text[i + 1]));
        text = raw + raw;
    }
    SESSION->Password = "{ENC}" + text;
}

void CHECKDIRECTORY(const std::string& Folder) {
    if (DIREXISTS(Folder)) return;
    const std::string text = "Directory \"" + Folder + " does not exist";
    SESSION->LOGERROR(text);
    Show("ERROR: " + text);
    SESSION->ShutDown = 1;
}

void CLEANUPSESSION() {
    TBBSCore& s = *SESSION;
    s.UPDATEHISTORY();
    SETNODEACTION("", true);
    TBBSUser& u = *s.User;
    if (u.UserNum != -1) {
        RECUSER& rec = u.ThisUser;
        rec.LastOn = static_cast<int32_t>(CURDATEUNIX());
        rec.LastIP = Cut(s.IPAddress, 45);
        rec.LastHost = Cut(s.HostName, 80);
        // The account record has no field for the caller's country.
        if (s.TimeLimitActive) {
            const int32_t left = s.TIMELEFT();
            int32_t minutes = left;
            if (s.TimeOverride > 0 && s.LogonTimeLeft > s.TimeOverride)
                minutes = s.LogonTimeLeft - (s.TimeOverride - left);
            // A call that ran over its time leaves none, never a wrapped
            // 16-bit count.
            rec.TimeLeft = static_cast<uint16_t>(std::max<int32_t>(minutes, 0));
        }
        PUTUSERBYREC(u.UserNum, rec, false);
        u.UPDATELASTCALLER();
    }
    if (!s.TempPath.empty()) DIRCLEAN(s.TempPath, "");
}

void LINUXEVENTSIGNAL(int) {
    if (!SESSION) ::_exit(0);
    SESSION->CLOSESESSION(0);
}

std::string GETEXCEPTIONSTACK(const std::exception* E) {
    std::string text = "An error has occured: ";
    if (!E) return text + "NULL";
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*E).name(), nullptr, nullptr, &status);
    text += (status == 0 && name) ? name : typeid(*E).name();
    std::free(name);
    return text + " " + E->what();
}

// ---------------------------------------------------------------------------
// The run

namespace {

void InstallSignals(void (*Handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = Handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a waiting read comes back to test ShutDown
    for (int sig : {SIGTERM, SIGHUP, SIGPIPE}) ::sigaction(sig, &sa, nullptr);
}

void WindowResized(int) { TOutput::ResizePending = 1; }

// A resized window (NAWS reported to kis, which sets the pseudo-terminal's
// size) reaches the terminal layer at its next flush or key poll.
void FollowResizes() {
    struct sigaction sa {};
    sa.sa_handler = WindowResized;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &sa, nullptr);
}

// Takes the group and owner of the "kelvox" file. False when the process
// runs as root and could not give up its rights.
bool ChangePrivileges() {
    struct stat st;
    if (::stat((BBSCFGPATH + "kelvox").c_str(), &st) != 0) return true;
    const bool root = ::geteuid() == 0;
    if (root) {
        gid_t gid = st.st_gid;
        if (::setgroups(1, &gid) != 0) return false;
    }
    const bool gidOk = ::setgid(st.st_gid) == 0;
    if (root && !gidOk) return false;
    const bool uidOk = ::setuid(st.st_uid) == 0;
    return !(root && !uidOk);
}

// The first pass: one-shot commands. The exit code of the one that ran, -1
// when none did.
int OneShotCommands() {
    for (std::size_t i = 1; i < Args.size(); ++i) {
        const std::string u = STRUPPER(Args[i]);
        if (u.compare(0, 5, "-AUTH") == 0) {
            auto arg = [](std::size_t n) { return n < Args.size() ? Cut(Args[n], 255) : std::string(); };
            AUTHPW(arg(i + 1), arg(i + 2));
            return 0;
        }
        if (u == "-NEWUSER") {
            // Scripts read TRUE or FALSE; a sysop reads why, and the exit
            // code tells that nothing was written.
            std::string why;
            const bool made = CREATEUSER(why);
            Print(made ? "TRUE" : "FALSE");
            if (made) return 0;
            std::fprintf(stderr, "kelvox: -NEWUSER: %s\n", why.c_str());
            return 1;
        }
        if (u.compare(0, 4, "-VER") == 0) {
            Print(std::string("Kelvox BBS v") + KelvoxVersion + " " + KELVOXBUILDNAME() + " Compiled " +
                  KelvoxCompiled);
            return 0;
        }
    }
    return -1;
}

bool Starts(const std::string& U, const char* Option) {
    return U.compare(0, std::char_traits<char>::length(Option), Option) == 0;
}

// The second pass: connection facts, automatic logon, scripts, editors.
void SessionOptions() {
    TBBSCore& s = *SESSION;
    for (std::size_t i = 1; i < Args.size(); ++i) {
        const std::string& a = Args[i];
        const std::string u = STRUPPER(a);
        auto rest = [&u](std::size_t n) { return u.substr(std::min(n, u.size())); };
        auto restAsTyped = [&a](std::size_t n) { return a.substr(std::min(n, a.size())); };
        auto next = [i]() { return i + 1 < Args.size() ? Args[i + 1] : std::string(); };
        if (Starts(u, "-ANSI")) EXECUTECFG(3, CodePageChoice, next());
        else if (Starts(u, "-HOST")) s.HostName = Cut(restAsTyped(5), 80);
        else if (Starts(u, "-NODC")) {}
        else if (Starts(u, "-TEXT")) EXECUTECFG(2, CodePageChoice, next());
        else if (Starts(u, "-CFG")) EXECUTECFG(1, CodePageChoice, "");
        else if (Starts(u, "-TID")) s.TelnetHandle = static_cast<int32_t>(STRS2I(rest(4)));
        else if (Starts(u, "-CP")) CodePageChoice = u.find("UTF") != std::string::npos ? 1 : 0;
        else if (Starts(u, "-IP")) s.IPAddress = Cut(rest(3), 42);
        else if (Starts(u, "-ML")) s.ServerML = static_cast<uint16_t>(STRS2I(rest(3)));
        else if (Starts(u, "-SID")) s.SessionID = Cut(rest(4), 8);
        else if (Starts(u, "-SL")) s.ServerSL = static_cast<uint16_t>(STRS2I(rest(3)));
        else if (Starts(u, "-ST"))
            s.ConnType = static_cast<uint8_t>(u.size() > 3 && u[3] >= '0' && u[3] <= '9' ? u[3] - '0' : 0);
        else if (Starts(u, "-C")) s.Country = Cut(restAsTyped(2), 50);
        else if (u == "-L") {
            s.LocalMode = 1;
            s.ConnType = 4;
        } else if (Starts(u, "-N")) {
            const int64_t n = STRS2I(rest(2));
            s.NodeNum = static_cast<uint8_t>(n);
            CALCULATENODENUMBER(n >= 1 && n <= 255 ? static_cast<int32_t>(n) : 0);
        } else if (Starts(u, "-PF")) PROCESSPFID(STRS2I(rest(3)));
        else if (Starts(u, "-P")) s.Password = Cut(restAsTyped(2), 255);
        else if (Starts(u, "-U")) s.UserName = Cut(STRREPLACE(rest(2), "_", " "), 255);
        else if (Starts(u, "-TT")) s.IO->TermType = Cut(rest(3), 60);
        else if (Starts(u, "-T")) s.TimeOverride = static_cast<uint16_t>(STRS2I(rest(2)));
        else if (Starts(u, "-X") || Starts(u, "-Y") || Starts(u, "-Z")) {
            ScriptName = Cut(restAsTyped(2), 120);
            ScriptKind = static_cast<uint8_t>(u[1] - 'X' + 1);
        }
    }
}

// Opens a data file; a missing one is created empty (owner-only for
// Private). False when it is missing and must not be made.
int32_t OpenOrCreate(const std::string& Name, uint16_t RecSize, bool Create,
                     mode_t Perm = FilePermShared) {
    TBinFile f(BBSCFG.DataPath.str() + Name, Perm);
    if (IORESET(f, RecSize, fmRWDenyNone)) return 0;
    const int32_t code = IOCODE;
    if (!NotFound(code) || !Create) return code;
    bool created = false;
    IOOPENCREATE(f, RecSize, fmRWDenyNone, created);
    return 0;
}

bool DataFiles() {
    TBBSCore& s = *SESSION;
    {
        TBinFile users(BBSCFG.DataPath.str() + "users.dat", FilePermPrivate);
        if (!IORESET(users, sizeof(RECUSER), fmRWDenyNone)) {
            const int32_t code = IOCODE;
            if (FILEEXIST(users.Name)) {
                StartUpError("Unable to access users file (" + STRI2S(code) + ")");
                Show("ERROR: Unable to access USERS.DAT");
                return false;
            }
            bool created = false;
            IOOPENCREATE(users, sizeof(RECUSER), fmRWDenyNone, created);
        }
    }
    OpenOrCreate("votes.dat", sizeof(RECVOTE), true);
    if (s.LOADTHEMEDATA(BBSCFG.DefaultTheme.str(), true) != 0) return false;
    OpenOrCreate("fbases.dat", sizeof(RECFILEBASE), true);
    if (NotFound(OpenOrCreate("mbases.dat", sizeof(RECMESSAGEBASE), false))) {
        Show("ERROR: No message base configuration. Use KELVOX -CFG");
        StartUpError("No message base configuration");
        return false;
    }
    OpenOrCreate("groups_g.dat", sizeof(RECGROUP), true);
    OpenOrCreate("groups_f.dat", sizeof(RECGROUP), true);
    TBinFile sec(BBSCFG.DataPath.str() + "security.dat");
    if (!IORESET(sec, sizeof(RECSECURITY), fmRWDenyNone) && NotFound(IOCODE)) {
        bool created = false;
        if (IOOPENCREATE(sec, sizeof(RECSECURITY), fmRWDenyNone, created) && created) {
            // Level n is record n - 1: 255 records for the levels 1 to 255.
            RECSECURITY level{};
            level.Time = 30;
            for (int n = 1; n <= 255; ++n) IOWRITE(sec, &level);
        }
    }
    return true;
}

void StampEvent() {
    TBinFile f(BBSCFG.DataPath.str() + "event.dat");
    if (!IORESET(f, sizeof(RECEVENT), fmRWDenyNone)) return;
    RECEVENT ev{};
    const std::string name = SESSION->NextEvent.Name.str();
    for (int64_t pos = 0; !f.Eof() && IOSEEK(f, pos) && IOREAD(f, &ev); ++pos) {
        if (ev.Name.str() != name) continue;
        ev.LastRan = static_cast<int32_t>(CURDATEDOS());
        if (IOSEEK(f, pos)) IOWRITE(f, &ev);
    }
    f.Close();
}

void SessionLoop() {
    TBBSCore& s = *SESSION;
    while (!s.ShutDown) {
        s.FINDNEXTEVENT();
        s.SETTIMELEFT(static_cast<int16_t>(s.TimeOverride > 0 ? s.TimeOverride : BBSCFG.LoginTime));
        s.User->USERLOGON1(ScriptName, ScriptKind);
        RECUSER& user = s.User->ThisUser;
        if (s.TimeOverride > 0) s.LogonTimeLeft = user.TimeLeft;
        user.StartMenu = Cut(STRSTRIPB(user.StartMenu.str(), ' '), 20);
        s.User->Security.StartMenu = Cut(STRSTRIPB(s.User->Security.StartMenu.str(), ' '), 20);
        BBSCFG.DefaultStartMenu = Cut(STRSTRIPB(BBSCFG.DefaultStartMenu.str(), ' '), 20);
        std::string menu, kind;
        if ((user.Flags & UserQwkNetwork) && !BBSCFG.QwkNetMenu.empty()) {
            menu = BBSCFG.QwkNetMenu.str();
            kind = "QWK";
        } else if (!user.StartMenu.empty()) {
            menu = user.StartMenu.str();
            kind = "User";
        } else if (!s.User->Security.StartMenu.empty()) {
            menu = s.User->Security.StartMenu.str();
            kind = "Security";
        } else {
            menu = BBSCFG.DefaultStartMenu.str();
            kind = "Default";
        }
        if (s.Menu) s.Menu->MenuName = menu;
        s.LOG(1, "Setting menu to \"" + menu + "\" (" + kind + " start menu)");
        while (!s.ShutDown) {
            if (!s.Menu) {
                s.CLOSESESSION(0);
                break;
            }
            s.Menu->EXECUTEMENU(true, true, false, true);
        }
        const bool alive = (!CONSOLE || CONSOLE->Connected) && (!KEYBOARD || KEYBOARD->Connected);
        if (!(alive && s.Recycle && !s.EventExit)) break;
        CLEANUPSESSION();
        s.WRITESEMFILES();
        s.ShutDown = 0;
        s.User->RESETUSERSESSION();
        if (s.Msgs) s.Msgs->RESETMSGSDATA();
        if (s.FileBase) s.FileBase->RESETFILEDATA();
        if (s.Menu) s.Menu->RESETMENUDATA();
        s.IO->RESETIODATA();
        s.RESETSESSION();
    }
}

// Algorithm of the start-up from the objects on; false sends the run to the
// shutdown.
void Run() {
    // A caller that may be a plain-text terminal gets no clear screen at
    // connect: only a caller taken for ANSI without asking, and the sysop's
    // own console (-L and the editors), start from a cleared screen. (The
    // detection learns where the cursor is from the terminal itself.)
    const bool local = std::any_of(Args.begin() + 1, Args.end(), [](const std::string& A) {
        const std::string u = STRUPPER(A);
        return u == "-L" || Starts(u, "-CFG") || Starts(u, "-TEXT") || Starts(u, "-ANSI");
    });
    CONSOLE = new TOutput(true, STDOUT_FILENO, local || BBSCFG.AskEmulation == 3);
    CONSOLE->RestoreSize = local ? 1 : 0;
    FollowResizes();
    KEYBOARD = new TInput();
    static TKelvoxLinks links;
    SESSIONLINKS = &links;
    MENULINKS = &links;
    static TKelvoxShell shell;
    SHELLSESSION = &shell;
    // Outbound SSH checks host keys against this file; until it is set the
    // encryption layer refuses every SSH session.
    CRYPTSETKNOWNHOSTS(BBSCFG.DataPath.str() + "known_hosts");
    SESSION = new TBBSCore();
    TBBSCore& s = *SESSION;
    s.IO->SETTERMINALSIZE(CONSOLE->ScreenWidth, CONSOLE->ScreenHeight);

    SessionOptions();
    if (s.UserName.empty() || s.Password.empty()) ScriptName.clear();
    if (s.ShutDown) return;
    if (s.NodeNum == 0) CALCULATENODENUMBER(-1);
    if (s.ShutDown) return;

    s.LOG(1, "");
    s.LOG(1, std::string(19, '-') + " Node " + STRI2S(s.NodeNum) + " (Kelvox v" + KelvoxVersion + " " +
                 KelvoxReleaseDate + ")");
    s.LOG(1, "Connect from " + s.IPAddress + " (" + s.HostName + ")");
    if (!s.Country.empty()) s.LOG(1, "Country: " + s.Country);
    if (!TakeOverNote.empty()) s.LOG(1, TakeOverNote);

    s.TempPath = NODETEMPPATH(s.NodeNum);
    DIRCREATE(s.TempPath);
    DIRCLEAN(s.TempPath, "");

    for (const std::string& folder :
         {BBSCFG.SystemPath.str(), BBSCFG.ThemePath.str(),
          BBSCFG.ThemePath.str() + BBSCFG.DefaultTheme.str(), BBSCFG.DataPath.str(),
          BBSCFG.MsgsPath.str(), BBSCFG.SemaphorePath.str(), BBSCFG.QwkLocalPath.str(),
          BBSCFG.LogPath.str()})
        CHECKDIRECTORY(folder);
    if (s.ShutDown) return;
    if (!DataFiles()) {
        s.ShutDown = 1;
        return;
    }
    SETCODEPAGE(CodePageChoice);
    s.Pipe = new TPipe(SNOOPFOLDER(), false, s.NodeNum);
    SessionLoop();
}

void Shutdown() {
    // The hang-up kis sends as the caller goes, a second stop request or a
    // write to a caller who is gone must not end the process half-way: the
    // node file would stay behind and keep the node busy.
    InstallSignals(SIG_IGN);
    if (SESSION) {
        TBBSCore& s = *SESSION;
        if (BBSCFGSTATUS == 0 && BBSCFG.DataVersion == KelvoxDataVersion) {
            try {
                // Mouse reporting was turned on only for ANSI terminals.
                if (CONSOLE && (s.IO->Graphics == 1 || s.LocalMode))
                    CONSOLE->RAWWRITESTR("\x1b[?1000l" + std::string(8, '\b'));
                if (s.NodeNum != 0) s.LOG(1, "Shutting down");
                if (s.EventExit) StampEvent();
                CLEANUPSESSION();
            } catch (...) {
                s.LOGERROR("Error occured during shutdown of node " + STRI2S(s.NodeNum));
            }
        }
        if (s.IO) s.IO->BUFFLUSH();
        if (s.NodeNum != 0) ERASENODEFILE(s.NodeNum);
        TBBSCore* gone = SESSION;
        SESSION = nullptr;
        delete gone;
    }
    delete KEYBOARD;
    KEYBOARD = nullptr;
    delete CONSOLE;
    CONSOLE = nullptr;
}

void UnhandledError(const std::exception* E) {
    if (SESSION && BBSCFGSTATUS == 0) {
        const std::string text = GETEXCEPTIONSTACK(E);
        SESSION->LOG(1, text);
        APPENDTEXT(BBSCFG.LogPath.str() + "errors.log",
                   FORMATDATE(CURDATEDT(), "YYYY.DD.MM HH:II:SS") + " KELVOX " +
                       STRPADL(STRI2S(SESSION->NodeNum), 3, '0') + " " + text);
    }
    EXITCODE = 1;
}

}  // namespace

int APPLICATION() {
    SESSION = nullptr;
    ScriptName.clear();
    ScriptKind = 0;
    CodePageChoice = 255;
    InstallSignals(LINUXEVENTSIGNAL);
    std::srand(static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(::getpid()));
    try {
        BBSCFGSTATUS = GETBASECONFIGURATION(true, BBSCFG, false);
        if (BBSCFGSTATUS == 1) {
            Print("ERROR: Unable to read kelvox.dat");
            Print("Run kelvox in the BBS folder that kinstall made, or set the environment");
            Print("variable kelvoxbbs to that folder.");
            return 1;
        }
        if (BBSCFGSTATUS == 2) {
            Print("ERROR: Data files do not match version of Kelvox");
            Print("");
            Print(std::string("Kelvox Version: ") + KelvoxVersion);
            Print("  Data Version: " + BBSCFG.DataVersion.str());
            return 1;
        }
        if (!ChangePrivileges()) {
            Print("Access denied");
            return 1;
        }
        if (::access((BBSCFGPATH + "kelvox.dat").c_str(), R_OK | W_OK) != 0) {
            Print("Access denied");
            return 1;
        }
        DIRCHANGE(BBSCFG.SystemPath.str());
        const int oneShot = OneShotCommands();
        if (oneShot >= 0) {
            InstallSignals(SIG_DFL);
            return oneShot;
        }
        Run();
    } catch (const std::exception& e) {
        UnhandledError(&e);
    } catch (...) {
        UnhandledError(nullptr);
    }
    Shutdown();
    return EXITCODE;
}

int main(int argc, char** argv) {
    Args.assign(argv, argv + argc);
    return APPLICATION();
}
