#include "session/BBS_User.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/Lib_IniFile.h"
#include "foundation/Lib_TCP_SMTP.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_Input.h"
#include "foundation/m_Output.h"
#include "foundation/m_StringList.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Ansi_Buffer.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"

namespace {

// ---------------------------------------------------------------------------
// The session's objects of the libraries above this one; each may be absent.

void MsgGroupChange(TMsgBaseLink* M, const std::string& Cmd, bool First) {
    if (M) M->MESSAGEGROUPCHANGE(Cmd, First, false);
}
void MsgChangeArea(TMsgBaseLink* M, const std::string& Cmd) {
    if (M) M->CHANGEAREA(Cmd);
}
void MsgCountDrafts(TMsgBaseLink* M) {
    if (M) M->VIEWDRAFTMESSAGES(2);
}
void MsgPostEmail(TMsgBaseLink* M, const std::string& Options) {
    if (M) M->POSTMESSAGE(true, Options, 0, "", "", M->MBase, "");
}
void MsgPostFile(TMsgBaseLink* M, const std::string& Desc) {
    if (M) M->POSTTEXTFILE(Desc, true);
}
void MsgPointers(TMsgBaseLink* M, int64_t Value, uint16_t Count) {
    if (M) M->SETMESSAGEPOINTERS(true, Value, Count);
}
void MsgNoMark(TMsgBaseLink* M, uint8_t Value) {
    if (M) M->NoMsgMark = Value;
}
void FileGroupChange(TFileBaseLink* F, const std::string& Cmd, bool First) {
    if (F) F->FILEGROUPCHANGE(Cmd, First, false);
}
void FileChangeArea(TFileBaseLink* F, const std::string& Cmd) {
    if (F) F->CHANGEFILEAREA(Cmd);
}
bool FileSelectArchive(TFileBaseLink* F) {
    return F && F->SELECTARCHIVE();
}
char FileSelectProtocol(TFileBaseLink* F) {
    return F ? F->SELECTPROTOCOL(false, false, 0) : 0;
}
// Runs the menu Name once; false when the session has no menu engine.
bool RunMenu(TMenuEngineLink* E, const std::string& Name, bool ShowError) {
    if (!E) return false;
    E->MenuName = Name;
    E->EXECUTEMENU(true, ShowError, false, true);
    return true;
}

// ---------------------------------------------------------------------------

bool IsOperator(char C) {
    return C == '!' || C == '%' || C == '&' || C == '(' || C == ')' || C == '^' || C == '|';
}

bool IsConditionLetter(char C) { return C != 0 && std::strchr("ADEFGHMNOSTUWXZ", C) != nullptr; }

// Letter L of a flag set is bit (code of L - 64); anything but A..Z is false.
bool HasFlag(ACCESSFLAGTYPE Flags, char Letter) {
    if (Letter < 'A' || Letter > 'Z') return false;
    return (Flags >> (Letter - 64)) & 1u;
}

std::string DataFile(const std::string& Name) { return BBSCFG.DataPath.str() + Name; }

uint8_t RunKPL(const std::string& Name) {
    return SESSIONLINKS->ExecuteKPL(nullptr, Name, false);
}

void Upgrade(bool Update, RECUSER& User, uint8_t Level) {
    if (Level > 0) SESSIONLINKS->UpgradeUserLevel(Update, User, Level);
}

// The configured counts of the log-on; a 0 would allow no try at all.
int LoginAttempts() { return std::max<int>(BBSCFG.LoginAttempts, 1); }
int PasswordAttempts() { return std::max<int>(BBSCFG.MaxPasswordAttempts, 1); }

// A name as the application takes it: no spaces around, no pipe or display
// codes, no control characters, at most 30 characters.
std::string CleanName(const std::string& Text) {
    return STRSTRIPLOW(STRSTRIPPIPE(STRSTRIPB(Text, ' '))).substr(0, 30);
}

bool SameDay(uint32_t UnixA, uint32_t UnixB) { return DATEUNIX2STR(UnixA, 1) == DATEUNIX2STR(UnixB, 1); }

std::string Underscored(const std::string& Name) { return STRREPLACE(Name, " ", "_"); }

}  // namespace

// ===========================================================================
// The object

TBBSUser::TBBSUser(TBBSCore* Owner) : Core(Owner) { RESETUSERSESSION(); }

TBBSUser::~TBBSUser() = default;

void TBBSUser::RESETUSERSESSION() {
    RESETUSERDEFAULTS(ThisUser);
    Security = RECSECURITY{};
    UserNum = -1;
    TwitCount = 0;
    EmailTotal = 0;
    EmailNew = 0;
    GroupSelected = 0;
    IgnoreGroup = 0;
    ChatFlag = 0;
    MatrixDone = 0;
    LogonPosts = LogonEmails = LogonUploads = LogonDownloads = 0;
    LogonDownloadKB = LogonUploadKB = LogonDoors = 0;
    LogonTime = 0;
    LogonCounted = false;
}

// ===========================================================================
// Log-on, phase 1

void TBBSUser::USERLOGON1(const std::string& Script, uint8_t ScriptType) {
    if (!Core || Core->ShutDown || !Core->IO) return;
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    LogonCounted = false;

    SETNODEACTION(s.GETPROMPT(345), false);
    io.Graphics = 0;
    s.HistHour = static_cast<uint16_t>(s.MinuteOfDay() / 60);

    if (!BBSCFG.SystemPassword.empty()) {
        s.LOG(2, "Asking for system password");
        if (!io.GETPW(s.GETPROMPT(4), s.GETPROMPT(417), STRUPPER(BBSCFG.SystemPassword.str()))) {
            if (s.ShutDown) return;
            io.OUTFILE("closed", true, 0, false, true, true);
            s.LOG(1, "Failed system password");
            s.CLOSESESSION(0);
            return;
        }
    }

    io.OUTFULLLN(std::string("|CLKelvox BBS Version ") + KelvoxVersion);
    io.OUTFULLLN("A multi-node bulletin board system");
    RunKPL("connect");
    if (s.ShutDown) return;

    switch (BBSCFG.AskEmulation) {
    case 0: GETGRAPHICS(); break;
    case 1: DETECTGRAPHICS(); break;
    case 2:
        DETECTGRAPHICS();
        if (io.Graphics != 1 && !s.ShutDown) GETGRAPHICS();
        break;
    case 3: io.Graphics = 1; break;
    default: io.Graphics = 0; break;
    }
    if (s.ShutDown) return;
    if (CONSOLE) CONSOLE->NoPositioning = io.Graphics == 0;
    // Mouse reporting only once the terminal is known to take ANSI: a
    // plain-text caller would see the sequence as text.
    if (CONSOLE && io.Graphics == 1) CONSOLE->RAWWRITESTR("\x1b[?1000h");

    bool utf8 = io.UseUTF8;
    switch (BBSCFG.AskCodePage) {
    case 0: break;  // as the start-up set it
    case 1:
        io.PromptInfo[1] = "Unknown";
        io.OUTFULL(s.GETPROMPT(315));
        utf8 = io.ONEKEY("\r01", true) == '1';
        break;
    case 2: utf8 = false; break;
    default: utf8 = true; break;
    }
    if (s.ShutDown) return;
    io.UseUTF8 = utf8;
    if (CONSOLE) CONSOLE->UTF8Output = utf8;
    if (KEYBOARD) KEYBOARD->UTF8Input = utf8;

    if (BBSCFG.AskTheme) SELECTTHEME();
    if (s.ShutDown) return;
    io.OUTFULL("|CD|TF");

    if (!s.Theme.AllowASCII && io.Graphics == 0) {
        io.OUTFULLLN(s.GETPROMPT(321));
        s.LOG(1, "ASCII login disabled");
        s.CLOSESESSION(0);
        return;
    }
    if (!s.Theme.AllowANSI && io.Graphics == 1) {
        io.OUTFULLLN(s.GETPROMPT(322));
        s.LOG(1, "ANSI login disabled");
        s.CLOSESESSION(0);
        return;
    }

    RunKPL("startup");
    if (s.ShutDown) return;

    if (s.NewUserLogon) {
        NewUserLogon(s.UserName);
        return;
    }

    if (!s.UserName.empty()) {
        if (!FINDUSER(s.UserName, true)) {
            s.LOG(1, "Unknown user: " + s.UserName);
            UserNum = -1;
        } else if (!CHECKUSERPW(s.Password, TempUser.Password, true)) {
            UserNum = -1;
            s.LOG(1, "Bad password: " + s.UserName);
            if (s.ConnType == 0) {
                s.CLOSESESSION(0);
                return;
            }
        } else {
            ThisUser = TempUser;
        }
    }

    if (BBSCFG.UseMatrix && UserNum == -1) {
        MatrixTries = 0;
        MatrixDone = 0;
        while (!MatrixDone && !s.ShutDown) {
            if (!RunMenu(s.Menu, BBSCFG.MatrixMenu.str(), true)) break;
        }
        if (s.ShutDown) return;
    }

    if (UserNum == -1) {
        io.OUTFILE("prelogon", true, 0, false, true, true);
        const int attempts = LoginAttempts();
        for (int n = 1; n <= attempts && !s.ShutDown; ++n) {
            io.PURGEINPUTBUFFER();
            io.PromptInfo[1] = STRI2S(n);
            io.PromptInfo[2] = STRI2S(attempts);
            io.PromptInfo[3] = STRI2S(attempts - n);
            std::string name;
            // Enter alone is no answer: the same try asks again, keeping
            // what was typed after it (with no keyboard no answer can come).
            do {
                io.OUTFULL(s.GETPROMPT(0));
                name = STRSTRIPB(io.GETINPUT(30, 30, 18, ""), ' ');
                if (s.ShutDown) return;
            } while (name.empty() && KEYBOARD);
            if (!ISNUMBER(name) && CHECKTRASH("badusers.txt", name, 375)) continue;
            if (FINDUSER(name, true)) {
                const int32_t found = UserNum;
                UserNum = -1;
                if (GETUSERPW(2, 3, TempUser)) {
                    UserNum = found;
                    ThisUser = TempUser;
                    break;
                }
                if (s.ShutDown) return;
                name = TempUser.Handle.str();
                const uint8_t reset = RESETBYEMAIL();
                if (reset == 2) {
                    UserNum = found;
                    ThisUser = TempUser;
                    break;
                }
                if (s.ShutDown) return;
                AfterFailedPassword(reset);
                s.CLOSESESSION(0);
                return;
            }
            io.OUTFILE("newuser", true, 0, false, true, true);
            if (io.GETYN(s.GETPROMPT(1), false) && !s.ShutDown) {
                NewUserLogon(name);
                return;
            }
        }
        if (UserNum == -1) {
            s.CLOSESESSION(0);
            return;
        }
    }
    LoggedOn(Script, ScriptType);
}

void TBBSUser::LoggedOn(const std::string& Script, uint8_t ScriptType) {
    TBBSCore& s = *Core;
    s.LOG(1, ThisUser.Handle.str() + " logged in");
    if (!BBSCFG.AskTheme) s.LOADTHEMEDATA(ThisUser.Theme.str(), true);
    USERLOGON2();
    if (s.ShutDown) return;
    if (Script.empty()) {
        USERLOGON3();
        return;
    }
    if (ScriptType == 1) {
        SESSIONLINKS->ExecuteKPL(nullptr, Script, false);
    } else if (ScriptType == 2 || ScriptType == 3) {
        SESSIONLINKS->ExecutePython(ScriptType == 3, Script);
    }
    s.CLOSESESSION(0);
}

void TBBSUser::NewUserLogon(const std::string& Name) {
    CREATENEWUSER(Name);
    if (Core->ShutDown) return;
    // No account was made (the users file refused it): nothing to log on.
    if (UserNum == -1) {
        Core->CLOSESESSION(0);
        return;
    }
    USERLOGON2();
    USERLOGON3();
}

void TBBSUser::AfterFailedPassword(uint8_t ResetResult) {
    TBBSCore& s = *Core;
    if (BBSCFG.AllowPasswordInquiry && s.IO->GETYN(s.GETPROMPT(475), false) && !s.ShutDown)
        MsgPostEmail(s.Msgs, "/TO:" + Underscored(BBSCFG.FeedbackTo.str()) +
                                 " /SUBJ:Password_Inquiry");
    if (ResetResult != 1)
        MsgPostFile(s.Msgs, "hackwarn.txt;1;" + BBSCFG.FeedbackTo.str() + ";" +
                                TempUser.Handle.str() + ";Possible hack attempt");
}

bool TBBSUser::FINDUSER(const std::string& Name, bool SetNumber) {
    if (Name.empty()) return false;
    const std::string name = STRUPPER(Name);
    const int64_t number = STRS2I(name);
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENUSERBASE(fb, 1)) return false;
    RECUSER rec;
    bool found = false;
    for (int32_t n = 1; fb->READRECORD(&rec); ++n) {
        if (rec.Flags & UserDeleted) continue;
        if ((number > 0 && number == rec.PermIdx) || STRUPPER(rec.RealName.str()) == name ||
            STRUPPER(rec.Handle.str()) == name) {
            TempUser = rec;
            if (SetNumber) UserNum = n;
            found = true;
            break;
        }
    }
    fb->CLOSESTREAM();
    return found;
}

bool TBBSUser::GETUSERPW(uint16_t AskPrompt, uint16_t BadPrompt, RECUSER& Account) {
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    int failures = 0;
    for (;;) {
        io.PromptInfo[1] = Account.Handle.str();
        io.PromptInfo[2] = Account.City.str();
        io.OUTFULL(s.GETPROMPT(AskPrompt));
        const std::string pw = io.GETINPUT(25, 25, 16, "");
        if (s.ShutDown) return false;
        if (CHECKUSERPW(pw, Account.Password)) return true;
        io.OUTFULLLN(s.GETPROMPT(BadPrompt));
        ++failures;
        if (failures == 1 && ThisUser.Handle.str() != "Unknown")
            s.LOG(1, "User: " + ThisUser.Handle.str());
        s.LOG(1, "Bad password attempt");
        if (failures >= PasswordAttempts()) return false;
    }
}

namespace {

// A cursor position report (ESC "[" row ";" column "R") read as raw bytes
// for up to 3 seconds: the key decoder would take it for keys. Empty when
// nothing came.
std::string ReadPositionReport(TBBSCore& S) {
    std::string answer;
    const uint64_t end = TIMERMS() + 3000;
    while (KEYBOARD && !S.ShutDown && TIMERMS() < end) {
        if (KEYBOARD->SYSKEYPRESSED()) {
            const char c = KEYBOARD->TTYRECVCHAR();
            answer += c;
            if (c == 'R') break;
            continue;
        }
        if (!KEYBOARD->Connected) break;
        KEYBOARD->KEYWAIT(100);
        if (!KEYBOARD->SYSKEYPRESSED()) WAITMS(10);
    }
    return answer;
}

// The row and column of a report; false when it holds none.
bool ParsePositionReport(const std::string& Answer, int64_t& Row, int64_t& Col) {
    const std::size_t esc = Answer.find('\x1b');
    const std::size_t r = Answer.rfind('R');
    std::string report = esc != std::string::npos && r != std::string::npos && r > esc
                             ? Answer.substr(esc, r - esc + 1)
                             : std::string();
    report = STRREPLACE(report, "\x1b[", "");
    const std::size_t semi = report.find(';');
    if (semi == std::string::npos || report.empty()) return false;
    Row = STRS2I(report.substr(0, semi));
    Col = STRS2I(report.substr(semi + 1, report.size() - semi - 2));
    return true;
}

}  // namespace

void TBBSUser::DETECTGRAPHICS() {
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    if (!s.Theme.AllowANSI) {
        io.Graphics = 0;
        return;
    }
    io.OUTFULL(s.GETPROMPT(258));
    io.BUFFLUSH();
    io.PURGEINPUTBUFFER();
    // Save the cursor, go to the far bottom right, ask where the cursor is,
    // put it back: the answer is the terminal's size.
    const std::string probe = "\x1b[s\x1b[255B\x1b[255C\x1b[6n\x1b[u";
    if (CONSOLE) CONSOLE->RAWWRITESTR(probe);
    const std::string answer = ReadPositionReport(s);
    int64_t rows = 0, cols = 0;
    if (answer.empty()) {
        // A terminal that does not answer may have printed the probe, or
        // part of it, after the question: the line is written afresh with
        // carriage returns alone, which every terminal takes.
        std::string again = s.GETPROMPT(258);
        while (STRUPPER(again.substr(0, 3)) == "|CR") again.erase(0, 3);
        // At most the question's own characters and the probe's were shown.
        io.OUTRAW("\r" + std::string(again.size() + probe.size(), ' ') + "\r");
        io.OUTFULL(again);
    } else if (ParsePositionReport(answer, rows, cols)) {
        io.SETTERMINALSIZE(static_cast<int32_t>(cols), static_cast<int32_t>(rows));
        io.Graphics = 1;
        if (CONSOLE) {
            CONSOLE->NoPositioning = 0;
            // Until now the terminal was treated as plain text, and a form
            // feed moves some terminals a line down instead of clearing:
            // the image of the screen takes the cursor where the terminal
            // says it is, so that positioned output lands where it should.
            CONSOLE->RAWWRITESTR("\x1b[6n");
            int64_t row = 0, col = 0;
            if (ParsePositionReport(ReadPositionReport(s), row, col) && row >= 1 && col >= 1) {
                CONSOLE->CursorX = static_cast<uint16_t>(std::min<int64_t>(col, CONSOLE->ScreenWidth));
                CONSOLE->CursorY = static_cast<uint16_t>(std::min<int64_t>(row, CONSOLE->ScreenHeight));
            }
        }
    }
    io.OUTFULLLN(s.GETPROMPT(259));
    io.BUFFLUSH();
}

void TBBSUser::GETGRAPHICS() {
    TBBSIO& io = *Core->IO;
    io.OUTFULL(Core->GETPROMPT(154));
    const uint8_t key = io.ONEKEY("01", true);
    if (Core->ShutDown) return;
    io.Graphics = key == '1' ? 1 : 0;
    if (CONSOLE) CONSOLE->NoPositioning = io.Graphics == 0;
}

void TBBSUser::SELECTTHEME() {
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    std::unique_ptr<TKDLStringList> list;
    GETTHEMELIST(list, true, io.Graphics);
    struct Entry {
        std::string Folder, Name, Text;
    };
    std::vector<Entry> themes;
    for (int32_t i = 0; list && i < list->Count; ++i) {
        const std::string line = list->STRINGS(i);
        if (!ACCESS(STRWORDGET(5, line, '\0'))) continue;
        themes.push_back({STRWORDGET(2, line, '\0'), STRWORDGET(3, line, '\0'), STRWORDGET(4, line, '\0')});
    }
    if (themes.empty()) return;
    io.OUTFULLLN(s.GETPROMPT(182));
    for (std::size_t n = 0; n < themes.size(); ++n) {
        io.PromptInfo[1] = STRI2S(static_cast<int64_t>(n + 1));
        io.PromptInfo[2] = themes[n].Name;
        io.PromptInfo[3] = themes[n].Text;
        io.OUTFULLLN(s.GETPROMPT(183));
    }
    io.OUTFULL(s.GETPROMPT(184));
    io.PURGEINPUTBUFFER();
    int64_t pick = STRS2I(io.GETINPUT(2, 2, 12, ""));
    if (s.ShutDown) return;
    if (pick < 1 || pick > static_cast<int64_t>(themes.size())) pick = 1;
    s.LOADTHEMEDATA(themes[static_cast<std::size_t>(pick - 1)].Folder, true);
}

// ===========================================================================
// Log-on, phase 2

void TBBSUser::USERLOGON2() {
    if (!Core || Core->ShutDown || !Core->IO) return;
    // A matrix application that logged on has counted this call already.
    if (LogonCounted) return;
    LogonCounted = true;
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    RECUSER& u = ThisUser;

    SETNODEACTION(s.GETPROMPT(345), false);
    if (u.Security >= 1) {
        SecurityFile.Assign(DataFile("security.dat"));
        RECSECURITY level;
        if (IORESET(SecurityFile, sizeof(RECSECURITY), fmRWDenyNone) &&
            IOSEEK(SecurityFile, u.Security - 1) && IOREAD(SecurityFile, &level))
            Security = level;
        SecurityFile.Close();
    }

    const uint32_t now = CURDATEUNIX();
    if (!SameDay(static_cast<uint32_t>(u.LastOn), now)) {
        u.CallsToday = 0;
        u.DLsToday = 0;
        u.DLkToday = 0;
        u.TimeLeft = Security.Time;
        s.LOG(2, "First login today, setting time to " + STRI2S(u.TimeLeft));
    }

    if (!s.LocalMode && !(u.Flags & UserNoCallStats)) CountCall();
    u.Calls++;
    u.CallsToday++;

    if (!ACCESS(BBSCFG.MultiLoginACS.str()) && ISUSERONLINE(u.Handle.str(), s.NodeNum) != 0) {
        io.OUTFULLLN(s.GETPROMPT(426));
        s.CLOSESESSION(0);
        return;
    }

    LogonPosts = u.Posts;
    LogonEmails = u.Emails;
    LogonUploads = u.ULs;
    LogonDownloads = u.DLs;
    LogonDownloadKB = u.DLk;
    LogonUploadKB = u.ULk;
    LogonDoors = u.Doors;

    if (u.Flags & UserLockedOut) {
        io.OUTFULLLN(s.GETPROMPT(129));
        s.LOG(1, "User has been locked out");
        s.CLOSESESSION(0);
        return;
    }

    if (BBSCFG.AutoWhitelistIP == 1 || (u.Flags & UserWhitelistIP)) WHITELISTIP(s.IPAddress);

    // A level's calls per day n admits n calls a day: this call is already
    // counted, so it is refused only beyond n.
    if (Security.MaxCalls != 0 && u.CallsToday > Security.MaxCalls) {
        io.OUTFULLLN(s.GETPROMPT(157));
        s.CLOSESESSION(0);
        return;
    }

    auto area = [](uint16_t Number) { return Number == 0 ? std::string("+") : STRI2S(Number); };
    MsgGroupChange(s.Msgs, area(u.LastMGroup), u.LastMGroup == 0);
    MsgChangeArea(s.Msgs, area(u.LastMBase));
    FileGroupChange(s.FileBase, area(u.LastFGroup), u.LastFGroup == 0);
    FileChangeArea(s.FileBase, area(u.LastFBase));
    if (s.ShutDown) return;

    if (s.TimeOverride == 0 || u.TimeLeft < s.TimeOverride)
        s.SETTIMELEFT(static_cast<int16_t>(u.TimeLeft));
    else
        s.LOG(1, "Time offset is " + STRI2S(s.TimeOverride));

    if (u.Expires != 0 && CURDATEJULIAN() >= u.Expires) {
        s.LOG(1, "User expired to level " + STRI2S(u.ExpiresTo));
        if (u.ExpiresTo == 0) {
            // No level 0 exists to take settings from: the account keeps
            // only its Deleted mark.
            u.Security = 0;
            u.Expires = 0;
            u.Flags &= UserDeleted;
            io.OUTFULLLN(s.GETPROMPT(477));
            return;
        }
        Upgrade(true, u, u.ExpiresTo);
        io.OUTFULLLN(s.GETPROMPT(476));
    }

    const bool forced = u.Flags & UserForcePWChange;
    const bool aged = BBSCFG.ForcePasswordDays != 0 && !(u.Flags & UserNoPWChange) &&
                      CURDATEJULIAN() - u.LastPWChange >= BBSCFG.ForcePasswordDays;
    if (forced || aged) {
        s.LOG(1, forced ? "Forced password change" : "Required password change");
        io.OUTFULLLN(s.GETPROMPT(478));
        CHANGEUSERPW(17, 19, 20, 18, u);
        if (s.ShutDown) return;
    }

    LOADTWITFILTER();
    MsgCountDrafts(s.Msgs);
}

void TBBSUser::CountCall() {
    // Two nodes counting at once must both count.
    CHANGESYSTEMCALLS(false, 1);
}

// ===========================================================================
// Log-on, phase 3

void TBBSUser::USERLOGON3() {
    if (!Core || Core->ShutDown || !Core->IO) return;
    if (ThisUser.Flags & UserQwkNetwork) return;
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    RECUSER& u = ThisUser;

    s.NodeInfo.Available = 1;
    if (u.Flags & UserInvisible)
        s.NodeInfo.Invisible = 1;
    else if (ACCESS(BBSCFG.InvisibleACS.str()))
        s.NodeInfo.Invisible = io.GETYN(s.GETPROMPT(308), false);
    if (s.ShutDown) return;

    if (!s.LocalMode && !s.NodeInfo.Invisible && !(u.Flags & UserNoCallStats)) AppendLastCaller();

    SETNODEACTION(s.GETPROMPT(345), false);
    RunKPL("after_login");
    if (s.ShutDown) return;

    bool shown = false;
    auto show = [&io, &shown](const std::string& Name) {
        if (io.OUTFILE(Name, true, 0, false, true, true)) shown = true;
    };
    for (int n = 1; n <= 9 && !s.ShutDown; ++n) show("logon" + STRI2S(n));
    show("sl" + STRI2S(u.Security));
    for (char c = 'A'; c <= 'Z' && !s.ShutDown; ++c)
        if (HasFlag(u.AF1, c)) show(std::string("flag1") + LOCASE(c));
    for (char c = 'A'; c <= 'Z' && !s.ShutDown; ++c)
        if (HasFlag(u.AF2, c)) show(std::string("flag2") + LOCASE(c));
    if (s.ShutDown) return;

    // A birthday is the birth date's month and day coming round again: an
    // account made today has today as its birth date until one is given,
    // and is no birthday child for that.
    const std::string born = DATEJULIAN2STR(u.Birthday, 1);
    const std::string today = DATEUNIX2STR(CURDATEUNIX(), 1);
    if (u.Birthday != CURDATEJULIAN() && born.substr(0, 5) == today.substr(0, 5)) show("birthday");
    // The first menu clears the screen: the welcome is read first.
    if (shown && !s.ShutDown) io.PAUSESCREEN();

    // The booth reads and writes votes.dat itself, so the file is closed
    // while it runs.
    for (int32_t q = 1; q <= static_cast<int32_t>(sizeof u.Voted) && !s.ShutDown; ++q) {
        TBinFile votes(DataFile("votes.dat"));
        RECVOTE poll;
        bool have = IORESET(votes, sizeof(RECVOTE), fmRWDenyNone) && IOSEEK(votes, q - 1) &&
                    IOREAD(votes, &poll);
        votes.Close();
        if (!have) break;
        if (ACCESS(poll.ACS.str()) && ACCESS(poll.ForceACS.str()) && u.Voted[q - 1] == 0)
            SESSIONLINKS->VotingBooth(true, static_cast<int16_t>(q));
    }
    if (s.ShutDown) return;
    RunKPL("before_menus");
}

void TBBSUser::AppendLastCaller() {
    TBBSCore& s = *Core;
    const RECUSER& u = ThisUser;
    RECLASTON rec;
    std::memset(&rec, 0, sizeof rec);
    LogonTime = CURDATEDOS();
    rec.DateTime = static_cast<int32_t>(LogonTime);
    rec.NewUser = u.LastOn == 0;
    rec.IPAddress = s.IPAddress;
    rec.HostName = s.HostName;
    rec.Node = s.NodeNum;
    rec.CallNum = BBSCFG.SystemCalls;
    rec.Handle = u.Handle.view();
    rec.City = u.City.view();
    rec.Address = u.Address.view();
    rec.Gender = u.Gender;
    rec.Email = u.Email.view();
    rec.UserNote = u.UserNote.view();
    for (int i = 0; i < 10; ++i) rec.OptionalData[i] = u.OptionalData[i].view();
    rec.ConnType = s.ConnType;
    rec.Calls = u.Calls;
    rec.PermIdx = u.PermIdx;
    // Dropping the oldest record and appending happen under one exclusive
    // hold, so two nodes logging on at once neither lose nor double a record.
    std::unique_ptr<TFileBuffer> fb;
    if (!FBOPEN(fb, DataFile("callers.dat"), 16384, sizeof(RECLASTON), 2, fmRWExclusive, 0)) return;
    if (fb->FILESIZERECORD() >= CallersMax) fb->REMOVERECORD(0);
    // A short tail (a record cut off before) is written over.
    fb->SEEKRECORD(fb->FILESIZERECORD());
    fb->WRITERECORD(&rec);
    if (fb->CLOSESTREAM()) return;
    const int32_t code = IOCODE;
    CutShortRecord(DataFile("callers.dat"), sizeof(RECLASTON));
    s.LOGERROR("Unable to write callers.dat: " + IOCODETEXT(code));
}

void TBBSUser::CutShortRecord(const std::string& Name, uint16_t RecSize) {
    // A record that a full disk cut short is taken off again, so the file
    // holds whole records only.
    TBinFile f(Name);
    if (IORESET(f, RecSize, fmRWExclusive) && IOSEEK(f, f.FileSize())) f.Truncate();
    f.Close();
}

void TBBSUser::UPDATELASTCALLER() {
    if (!Core || UserNum == -1 || Core->LocalMode || Core->NodeInfo.Invisible ||
        (ThisUser.Flags & UserNoCallStats))
        return;
    const RECUSER& u = ThisUser;
    // Exclusive: the record is written back through a buffer that holds its
    // neighbours too.
    std::unique_ptr<TFileBuffer> fb;
    if (!FBOPEN(fb, DataFile("callers.dat"), 16384, sizeof(RECLASTON), 2, fmRWExclusive, 0)) return;
    RECLASTON rec;
    // From the newest record back: the log-on time counts in 2-second steps,
    // and a second call within them on this node is the newer record.
    for (int64_t n = fb->FILESIZERECORD() - 1; n >= 0; --n) {
        if (!fb->SEEKRECORD(n) || !fb->READRECORD(&rec)) break;
        if (rec.PermIdx != u.PermIdx || rec.Node != Core->NodeNum ||
            static_cast<uint32_t>(rec.DateTime) != LogonTime)
            continue;
        rec.OnlineSecs = static_cast<int32_t>(CURDATEUNIX() - DATEDOS2UNIX(LogonTime));
        // Differences that do not fit a 2-byte field keep their low part.
        rec.DLs = static_cast<uint16_t>(u.DLs - LogonDownloads);
        rec.ULs = static_cast<uint16_t>(u.ULs - LogonUploads);
        rec.DLk = u.DLk - LogonDownloadKB;
        rec.ULk = u.ULk - LogonUploadKB;
        rec.Posts = static_cast<uint16_t>(u.Posts - LogonPosts);
        rec.Emails = static_cast<uint16_t>(u.Emails - LogonEmails);
        rec.Doors = static_cast<uint16_t>(u.Doors - LogonDoors);
        rec.AF1 = u.AF1;
        rec.AF2 = u.AF2;
        for (int i = 0; i < 10; ++i) rec.OptionalData[i] = u.OptionalData[i].view();
        fb->SEEKRECORD(n);
        fb->WRITERECORD(&rec);
        break;
    }
    if (!fb->CLOSESTREAM()) Core->LOGERROR("Unable to write callers.dat: " + IOCODETEXT(IOCODE));
}

// ===========================================================================
// Access conditions

bool TBBSUser::ACCESS(const std::string& Condition) {
    const std::string cond = STRUPPER(Condition.substr(0, 255));
    std::string result;
    std::string arg;
    char letter = 0;
    bool collecting = false;
    bool expectLetter = true;
    auto evaluate = [&]() {
        CHECKCOMMAND(letter, arg, result);
        letter = 0;
        arg.clear();
        collecting = false;
        expectLetter = true;
    };
    for (std::size_t i = 0; i < cond.size(); ++i) {
        const char c = cond[i];
        if (IsOperator(c)) {
            if (collecting) evaluate();
            result += c;
        } else if (IsConditionLetter(c) && (expectLetter || collecting)) {
            if (collecting) evaluate();
            letter = c;
            expectLetter = false;
        } else {
            arg += c;
            collecting = true;
            if (i + 1 == cond.size()) evaluate();
        }
    }
    return GETTOKENRESULT(result);
}

bool TBBSUser::ACCESSNOGROUP(const std::string& Condition) {
    const uint8_t saved = IgnoreGroup;
    IgnoreGroup = 1;
    const bool ok = ACCESS(Condition);
    IgnoreGroup = saved;
    return ok;
}

bool TBBSUser::ISTHISUSER(const std::string& Name) const {
    const std::string name = STRUPPER(Name);
    return name == STRUPPER(ThisUser.RealName.str()) || name == STRUPPER(ThisUser.Handle.str());
}

void TBBSUser::CHECKCOMMAND(char Letter, const std::string& Arg, std::string& Result) {
    const int64_t n = STRS2I(Arg);
    const char c = Arg.empty() ? '\0' : Arg[0];
    const TBBSIO* io = Core ? Core->IO : nullptr;
    bool ok = false;
    switch (Letter) {
    case 'A': {
        const int64_t days = int64_t(CURDATEJULIAN()) - ThisUser.Birthday;
        ok = days / 365 >= n;
        break;
    }
    case 'D': ok = HasFlag(ThisUser.AF2, c); break;
    case 'E':
        ok = io && ((c == '0' && io->Graphics == 0) || (c == '1' && io->Graphics == 1));
        break;
    case 'F': ok = HasFlag(ThisUser.AF1, c); break;
    case 'G':
        if (IgnoreGroup) return;
        ok = ThisUser.LastMGroup == n;
        break;
    case 'H': ok = Core && Core->MinuteOfDay() / 60 > n; break;
    case 'M': ok = Core && Core->MinuteOfDay() % 60 > n; break;
    case 'N': ok = Core && Core->NodeNum == n; break;
    case 'O': ok = CheckSub(c); break;
    case 'S': ok = ThisUser.Security >= n; break;
    case 'T': ok = Core && Core->TIMELEFT(-1) > n; break;
    case 'U': ok = ThisUser.PermIdx == n; break;
    case 'W': ok = DAYOFWEEK(CURDATEDOS()) == n; break;
    case 'X': ok = io && io->ScreenCols >= n; break;
    case 'Z':
        if (IgnoreGroup) return;
        ok = ThisUser.LastFGroup == n;
        break;
    default: ok = false; break;  // an argument with no letter before it
    }
    Result += ok ? '^' : '%';
}

bool TBBSUser::CheckSub(char C) {
    const RECUSER& u = ThisUser;
    TMsgBaseLink* msgs = Core ? Core->Msgs : nullptr;
    switch (C) {
    case '1': return u.Posts > LogonPosts;
    case '2': return u.Emails > LogonEmails;
    case '3': return u.ULs > LogonUploads;
    case '4': return u.DLs > LogonDownloads;
    case '5': return u.Doors > LogonDoors;
    case 'A': return Core && Core->NodeInfo.Available;
    case 'C': return u.LastOn == 0;
    case 'D': return msgs && msgs->DraftCount > 0;
    case 'F': return u.CallsToday == 1;
    case 'I': return Core && Core->NodeInfo.Invisible;
    case 'K': return GroupSelected != 0;
    case 'M': {
        if (!msgs) return false;
        if (!InSysopCheck) {
            InSysopCheck = true;
            const bool sysop = ACCESS(msgs->MBase.SysopACS.str());
            InSysopCheck = false;
            if (sysop) return true;
        }
        return msgs->Reading && msgs->MsgBase && ISTHISUSER(msgs->MessageSender());
    }
    case 'N': return Core && Core->NewMail;
    case 'P': {
        if (u.Calls <= 0 || (u.Flags & UserNoRatio)) return true;
        const long ratio = std::lround(double(u.Posts) * 100.0 / double(u.Calls));
        return ratio >= Security.PCRatio;
    }
    case 'S': return Core && Core->ConnType == 2;
    case 'V': return u.EmailValDate != 0;
    case 'Y': return Core && Core->NewMsgs;
    default: return false;
    }
}

// ===========================================================================
// New-user application

void TBBSUser::CREATENEWUSER(const std::string& Name) {
    if (!Core || Core->ShutDown || !Core->IO) return;
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    if (!BBSCFG.AllowNewUsers) {
        io.OUTFILE("nonewusr", true, 0, false, true, true);
        s.CLOSESESSION(0);
        return;
    }
    if (!BBSCFG.NewUserPassword.empty() &&
        !io.GETPW(s.GETPROMPT(5), s.GETPROMPT(422), STRUPPER(BBSCFG.NewUserPassword.str()))) {
        s.CLOSESESSION(0);
        return;
    }
    if (s.ShutDown) return;
    s.LOG(1, "New user application");
    RESETUSERSESSION();
    io.OUTFILE("newuser1", true, 0, false, true, true);
    if (s.ShutDown) return;

    if (RunKPL("newuserapp") != 0) {
        RECUSER& u = ThisUser;
        if (u.RealName.empty()) u.RealName = u.Handle.view();
        if (u.Handle.empty()) u.Handle = u.RealName.view();
        u.RealName = STRSTRIPPIPE(u.RealName.str());
        u.Handle = STRSTRIPPIPE(u.Handle.str());
        const RECUSER kept = TempUser;
        const bool taken = FINDUSER(u.Handle.str(), false) || FINDUSER(u.RealName.str(), false);
        TempUser = kept;
        if (u.Handle.empty() || u.RealName.empty() || taken) {
            s.LOGERROR("KPL NEWUSERAPP does not set minimum user fields");
            s.CLOSESESSION(1);
            return;
        }
    } else {
        AskApplication(Name);
    }
    if (s.ShutDown) return;

    RECUSER& u = ThisUser;
    Upgrade(true, u, static_cast<uint8_t>(BBSCFG.NewUserSecurity));
    if (!BBSCFG.AskRealName) u.RealName = u.Handle.view();
    if (!BBSCFG.AskAlias) u.Handle = u.RealName.view();

    RunMenu(s.Menu, "newinfo", false);
    if (s.ShutDown) return;

    io.OUTFULLLN(s.GETPROMPT(21));
    if (!AppendAccount()) return;
    s.LOG(1, "Created Account: " + u.Handle.str() + " #" + STRI2S(u.PermIdx));

    switch (BBSCFG.StartMsgPointers) {
    case 1: MsgPointers(s.Msgs, -2, 0); break;
    case 2:
        if (BBSCFG.StartPointerValue != 0) MsgPointers(s.Msgs, -3, BBSCFG.StartPointerValue);
        break;
    case 3:
        if (BBSCFG.StartPointerValue != 0)
            MsgPointers(s.Msgs, int64_t(CURDATEUNIX()) - int64_t(BBSCFG.StartPointerValue) * 86400, 0);
        break;
    default: break;
    }
    const std::string feedback = BBSCFG.FeedbackTo.str();
    if (FILEEXIST(DataFile("newletter.txt")))
        MsgPostFile(s.Msgs, "newletter.txt;1;" + feedback + ";" + u.Handle.str() + ";Welcome");
    if (FILEEXIST(DataFile("sysletter.txt")))
        MsgPostFile(s.Msgs, "sysletter.txt;1;" + feedback + ";" + feedback + ";New account created");
    if (BBSCFG.NewUserFeedback && !s.ShutDown) {
        io.OUTFILE("feedback", true, 0, false, true, true);
        MsgPostEmail(s.Msgs, "/TO:" + Underscored(feedback) + " /SUBJ:New_User_Feedback /F");
    }
    if (s.ShutDown) return;
    RunKPL("newuser");
}

void TBBSUser::AskApplication(const std::string& Name) {
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    RECUSER& u = ThisUser;
    const RECCONFIG& c = BBSCFG;
    std::string name = Name;
    if (STRUPPER(name) == "NEW" || STRS2I(name) > 0) name.clear();

    if (c.AskThemeNew) {
        SELECTTHEME();
        io.OUTFULL("|CD|TF");
    } else {
        u.Theme = c.DefaultTheme.view();
    }
    auto stop = [&s]() { return s.ShutDown != 0; };
    if (stop()) return;
    if (c.AskAlias) GETALIAS(false, name);
    if (stop()) return;
    if (c.AskRealName) GETREALNAME(false);
    if (stop()) return;
    if (c.AskStreet) GETADDRESS(false);
    if (c.AskCityState && !stop()) GETCITYSTATE(false);
    if (c.AskZipCode && !stop()) GETZIPCODE(false);
    if (c.AskHomePhone && !stop()) GETHOMEPHONE(false);
    if (c.AskCellPhone && !stop()) GETDATAPHONE(false);
    if (c.AskGender && !stop()) GETGENDER(false);
    if (stop()) return;
    if (c.NewUserDateType == 4)
        GETDATEFORMAT(false);
    else
        u.DateType = c.NewUserDateType;
    if (c.AskBirthdate && !stop()) GETBIRTHDATE(false);
    if (c.AskEmail && !stop()) GETEMAIL(false);
    if (c.AskUserNote && !stop()) GETUSERNOTE(false);
    static constexpr uint16_t optionalPrompts[3] = {443, 445, 447};
    for (uint8_t n = 1; n <= 3 && !stop(); ++n)
        if (c.OptionalField[n - 1].Ask) GETOPTIONAL(false, n, optionalPrompts[n - 1]);
    if (stop()) return;

    if (c.NewUserEditor == 2)
        GETEDITOR(false);
    else
        u.EditType = c.NewUserEditor;
    if (stop()) return;
    u.UseQuoteWin = c.NewUserQuoteMode == 2 ? io.GETYN(s.GETPROMPT(60), false) : c.NewUserQuoteMode;
    u.UseTagLines = c.NewUserTaglines >= 1 && c.NewUserTaglines <= 3 ? c.NewUserTaglines : 0;
    if (stop()) return;
    if (c.NewUserFileList == 2)
        GETFILELIST(false, "");
    else
        u.FileList = c.NewUserFileList;
    if (stop()) return;
    if (c.NewUserMsgReader == 2)
        GETMSGLIST(false, "");
    else
        u.MReadType = c.NewUserMsgReader;
    if (stop()) return;
    u.UseMIndex = c.NewUserMsgIndex == 2 ? io.GETYN(s.GETPROMPT(429), false) : c.NewUserMsgIndex;
    if (stop()) return;
    u.UseEIndex = c.NewUserMailIndex == 2 ? io.GETYN(s.GETPROMPT(331), false) : c.NewUserMailIndex;
    if (stop()) return;
    u.NodeChat = c.NewUserNodeChat == 2 ? io.GETYN(s.GETPROMPT(187), true) : c.NewUserNodeChat;
    if (stop()) return;
    if (c.NewUserHotKeys == 2)
        GETHOTKEYS(false);
    else
        u.HotKeys = c.NewUserHotKeys;
    if (c.AskScreenSize && !stop()) GETSCREENSIZE(false);
    if (stop()) return;
    switch (c.NewUserProtocol) {
    case 0: u.Protocol = 0; break;
    case 1: u.Protocol = c.DefaultProtocol; break;
    default: u.Protocol = FileSelectProtocol(s.FileBase); break;
    }
    if (stop()) return;
    CHANGEUSERPW(17, 19, 20, 18, u);
}

bool TBBSUser::AppendAccount() {
    TBBSCore& s = *Core;
    RECUSER& u = ThisUser;
    // The names were asked for long before: of two callers who chose the
    // same one at once, the later is asked again for it.
    while (!s.ShutDown) {
        int32_t records = -1;
        const uint8_t r = APPENDNEWUSER(u, records);
        if (r == NewUserHandleTaken || r == NewUserRealNameTaken) {
            AskTakenNameAgain(r == NewUserHandleTaken);
            continue;
        }
        if (r == NewUserAppended) {
            UserNum = records + 1;
            return true;
        }
        break;
    }
    UserNum = -1;
    if (s.ShutDown) return false;  // gone while asked for a name again
    // The account exists nowhere: say so and end the application.
    s.LOGERROR("Unable to access users file (" + STRI2S(IOCODE) + ")");
    s.IO->OUTRAWLN("ERROR: Unable to access USERS.DAT");
    return false;
}

void TBBSUser::AskTakenNameAgain(bool Handle) {
    TBBSCore& s = *Core;
    RECUSER& u = ThisUser;
    s.IO->OUTFULLLN(s.GETPROMPT(8));
    // A name the application did not ask was copied from the other one:
    // that one is asked again, and copied again.
    const bool askHandle = Handle ? BBSCFG.AskAlias || !BBSCFG.AskRealName : !BBSCFG.AskRealName;
    if (askHandle) {
        GETALIAS(false, "");
        if (!BBSCFG.AskRealName) u.RealName = u.Handle.view();
    } else {
        GETREALNAME(false);
        if (!BBSCFG.AskAlias) u.Handle = u.RealName.view();
    }
}

bool TBBSUser::TRASHLISTED(const std::string& ListFile, const std::string& Text) {
    const std::string name = DataFile(ListFile);
    if (!FILEEXIST(name)) return false;
    TKDLStringList list;
    if (list.LOADFILE(name, false, false, false) != 0) return false;
    const std::string text = STRUPPER(Text);
    for (int32_t i = 0; i < list.Count; ++i) {
        const std::string line = STRUPPER(STRSTRIPB(list.STRINGS(i), ' ')).substr(0, 80);
        if (line.empty() || line[0] == ';') continue;
        // The list line is the pattern ("*@spam.example"), the caller's
        // text what it is matched against.
        if (WILDMATCH(line, text, true)) return true;
    }
    return false;
}

bool TBBSUser::CHECKTRASH(const std::string& ListFile, const std::string& Text, int32_t Prompt) {
    if (!TRASHLISTED(ListFile, Text)) return false;
    if (Prompt != -1 && Core && Core->IO) Core->IO->OUTFULLLN(Core->GETPROMPT(static_cast<uint16_t>(Prompt)));
    return true;
}

std::string TBBSUser::AskText(uint16_t Prompt, uint8_t Width, uint8_t Max, uint8_t Mode,
                              const std::string& Default, uint8_t Exact) {
    TBBSIO& io = *Core->IO;
    for (;;) {
        io.OUTFULL(Core->GETPROMPT(Prompt));
        std::string text = io.GETINPUT(Width, Max, Mode, Default);
        if (Core->ShutDown) return text;
        if (Exact ? text.size() == Exact : !text.empty()) return text;
    }
}

char TBBSUser::AskKey(uint16_t Prompt, const std::string& Keys) {
    Core->IO->OUTFULL(Core->GETPROMPT(Prompt));
    return static_cast<char>(Core->IO->ONEKEY(Keys, true));
}

void TBBSUser::AskName(bool Real, bool Edit, const std::string& Default) {
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    RECUSER& u = ThisUser;
    const std::string start = Real ? std::string() : STRSTRIPPIPE(Default);
    int tries = 0;
    while (!s.ShutDown) {
        io.OUTFULL(s.GETPROMPT(Real ? 6 : 9));
        const std::string name = CleanName(io.GETINPUT(30, 30, 18, start));
        if (s.ShutDown) return;
        // In the settings, Enter on an empty field keeps the name there is.
        if (Edit && name.empty()) return;
        bool refused = name.empty() || ISNUMBER(name);
        if (!refused && CHECKTRASH("badusers.txt", name, 309)) refused = true;
        if (!refused && Real && name.find(' ') == std::string::npos) {
            io.OUTFULLLN(s.GETPROMPT(7));
            refused = true;
        }
        if (!refused) {
            RECUSER other;
            const int32_t found = USEREXISTS(name, "", &other);
            if (found > 0 && !(Edit && other.PermIdx == u.PermIdx)) {
                io.OUTFULLLN(s.GETPROMPT(8));
                refused = true;
            }
        }
        if (!refused) {
            if (Real)
                u.RealName = name;
            else
                u.Handle = name;
            return;
        }
        // The application's handle question allows Login Attempts refused
        // tries; the one that reaches the limit ends the call.
        if (!Real && !Edit && ++tries >= LoginAttempts()) {
            s.CLOSESESSION(0);
            return;
        }
    }
}

void TBBSUser::GETALIAS(bool Edit, const std::string& Default) { AskName(false, Edit, Default); }

void TBBSUser::GETREALNAME(bool Edit) { AskName(true, Edit, ""); }

void TBBSUser::GETADDRESS(bool Edit) {
    ThisUser.Address = AskText(Edit ? 364 : 10, 30, 30, 18, Edit ? ThisUser.Address.str() : "");
}

void TBBSUser::GETCITYSTATE(bool Edit) {
    ThisUser.City = AskText(Edit ? 365 : 11, 25, 25, 18, Edit ? ThisUser.City.str() : "");
}

void TBBSUser::GETZIPCODE(bool Edit) {
    ThisUser.ZipCode = AskText(Edit ? 366 : 12, 9, 9, 12, Edit ? ThisUser.ZipCode.str() : "");
}

void TBBSUser::GETHOMEPHONE(bool Edit) {
    const std::string current = Edit ? ThisUser.HomePhone.str() : "";
    ThisUser.HomePhone = BBSCFG.UseUSAPhone ? AskText(Edit ? 367 : 13, 12, 12, 14, current, 12)
                                            : AskText(Edit ? 367 : 13, 15, 15, 12, current);
}

void TBBSUser::GETDATAPHONE(bool Edit) {
    const std::string current = Edit ? ThisUser.DataPhone.str() : "";
    ThisUser.DataPhone = BBSCFG.UseUSAPhone ? AskText(Edit ? 368 : 14, 12, 12, 14, current, 12)
                                            : AskText(Edit ? 368 : 14, 15, 15, 12, current);
}

void TBBSUser::GETBIRTHDATE(bool Edit) {
    const std::string current = Edit ? DATEJULIAN2STR(ThisUser.Birthday, ThisUser.DateType) : "";
    for (;;) {
        const std::string date = AskText(Edit ? 369 : 15, 8, 8, 15, current, 8);
        if (Core->ShutDown) return;
        // Only a real day is stored: 99/99/99 or 02/30/80 would become
        // another date. The question comes again.
        const int32_t julian = DATESTR2JULIAN(date);
        if (DATEVALID(date) && DATEJULIAN2STR(julian, 1) == date) {
            ThisUser.Birthday = julian;
            return;
        }
    }
}

void TBBSUser::GETGENDER(bool Edit) {
    const char key = AskKey(Edit ? 370 : 16, "MFU");
    if (!Core->ShutDown) ThisUser.Gender = key;
}

void TBBSUser::GETDATEFORMAT(bool Edit) {
    const char key = AskKey(Edit ? 371 : 152, "123");
    if (!Core->ShutDown) ThisUser.DateType = static_cast<uint8_t>(key - '0');
}

void TBBSUser::GETEMAIL(bool Edit) {
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    RECUSER& u = ThisUser;
    while (!s.ShutDown) {
        io.OUTFULL(s.GETPROMPT(Edit ? 440 : 439));
        const std::string mail = io.GETINPUT(40, 60, 11, u.Email.str());
        if (s.ShutDown) return;
        if (ISVALIDEMAIL(mail) && !CHECKTRASH("bademail.txt", mail, -1)) {
            if (mail != u.Email.str()) u.EmailValDate = 0;
            u.Email = mail;
            return;
        }
        io.OUTFULLLN(s.GETPROMPT(Edit ? 486 : 463));
    }
}

void TBBSUser::GETUSERNOTE(bool Edit) {
    TBBSIO& io = *Core->IO;
    io.OUTFULL(Core->GETPROMPT(Edit ? 442 : 441));
    const std::string note = io.GETINPUT(30, 30, 11, ThisUser.UserNote.str());
    if (!Core->ShutDown) ThisUser.UserNote = note;
}

void TBBSUser::GETOPTIONAL(bool, uint8_t N, uint16_t Prompt) {
    if (N < 1 || N > 10) return;
    TBBSIO& io = *Core->IO;
    const RECOPTIONALFIELD& f = BBSCFG.OptionalField[N - 1];
    auto& answer = ThisUser.OptionalData[N - 1];
    if (f.Kind == 9) {
        const bool yes = io.GETYN(Core->GETPROMPT(Prompt), true);
        if (!Core->ShutDown) answer = yes ? "YES" : "NO";
        return;
    }
    const uint8_t mode = f.Kind >= 1 && f.Kind <= 7 ? static_cast<uint8_t>(10 + f.Kind)
                         : f.Kind == 8               ? 20
                                                     : 1;
    io.OUTFULL(Core->GETPROMPT(Prompt));
    const std::string text = io.GETINPUT(f.Field, f.Max, mode, answer.str());
    if (!Core->ShutDown) answer = text;
}

void TBBSUser::GETEDITOR(bool Edit) {
    const char key = AskKey(Edit ? 373 : 303, "012");
    if (!Core->ShutDown) ThisUser.EditType = static_cast<uint8_t>(key - '0');
}

void TBBSUser::GETHOTKEYS(bool Edit) {
    const bool yes = Core->IO->GETYN(Core->GETPROMPT(Edit ? 409 : 410), true);
    if (!Core->ShutDown) ThisUser.HotKeys = yes;
}

void TBBSUser::GETMSGLIST(bool Edit, const std::string& Data) {
    if (Edit && !Data.empty() && (Data[0] == '0' || Data[0] == '1')) {
        ThisUser.MReadType = static_cast<uint8_t>(Data[0] - '0');
        return;
    }
    const char key = AskKey(Edit ? 397 : 398, "01");
    if (!Core->ShutDown) ThisUser.MReadType = static_cast<uint8_t>(key - '0');
}

void TBBSUser::GETFILELIST(bool Edit, const std::string& Data) {
    if (Edit && !Data.empty() && (Data[0] == '0' || Data[0] == '1')) {
        ThisUser.FileList = static_cast<uint8_t>(Data[0] - '0');
        return;
    }
    const char key = AskKey(Edit ? 374 : 320, "01");
    if (!Core->ShutDown) ThisUser.FileList = static_cast<uint8_t>(key - '0');
}

void TBBSUser::GETSCREENSIZE(bool Edit) {
    TBBSIO& io = *Core->IO;
    io.PromptInfo[1] = STRI2S(BBSCFG.DefaultScreenCols);
    io.PromptInfo[2] = STRI2S(BBSCFG.DefaultScreenLines);
    io.OUTFULL(Core->GETPROMPT(Edit ? 554 : 553));
    int64_t cols = STRS2I(io.GETINPUT(3, 3, 12, STRI2S(io.ScreenCols)));
    if (Core->ShutDown) return;
    io.OUTFULL(Core->GETPROMPT(Edit ? 372 : 153));
    int64_t rows = STRS2I(io.GETINPUT(2, 2, 12, STRI2S(io.ScreenRows)));
    if (Core->ShutDown) return;
    if (cols <= 0) cols = BBSCFG.DefaultScreenCols;
    if (rows <= 0) rows = BBSCFG.DefaultScreenLines;
    io.SETTERMINALSIZE(static_cast<int32_t>(cols), static_cast<int32_t>(rows));
}

// ===========================================================================
// Matrix, password reset and e-mail validation

bool TBBSUser::GETMATRIXUSER() {
    if (UserNum != -1) return true;
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    io.OUTFULL(s.GETPROMPT(273));
    const std::string name = STRSTRIPB(io.GETINPUT(30, 30, 18, ""), ' ');
    if (s.ShutDown || !FINDUSER(name, true)) return false;
    const int32_t found = UserNum;
    UserNum = -1;
    if (!GETUSERPW(274, 293, TempUser)) {
        if (s.ShutDown) return false;
        const uint8_t reset = RESETBYEMAIL();
        if (reset != 2) {
            if (!s.ShutDown) AfterFailedPassword(reset);
            return false;
        }
    }
    ThisUser = TempUser;
    UserNum = found;
    return true;
}

uint8_t TBBSUser::RESETBYEMAIL() {
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    if (!BBSCFG.SMTPEnable || !BBSCFG.PWResetByEmail || !ISVALIDEMAIL(TempUser.Email.str())) return 0;
    io.PromptInfo[1] = TempUser.Email.str();
    if (!io.GETYN(s.GETPROMPT(538), true) || s.ShutDown) return 0;
    io.OUTFULL(s.GETPROMPT(539));
    io.BUFFLUSH();
    const std::string code = MailCode(true, TempUser);
    if (code.empty()) {
        io.OUTFULL(s.GETPROMPT(541));
        return 0;
    }
    io.OUTFULL(s.GETPROMPT(540));
    if (!AskCode(542, code)) return 0;
    return CHANGEUSERPW(543, 544, 545, 546, TempUser) ? 2 : 1;
}

void TBBSUser::VALIDATEEMAIL(const std::string& Data) {
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    RECUSER& u = ThisUser;
    if (!BBSCFG.SMTPEnable || !ISVALIDEMAIL(u.Email.str())) return;
    io.PromptInfo[1] = u.Email.str();
    io.OUTFULL(s.GETPROMPT(547));
    io.BUFFLUSH();
    const std::string code = MailCode(false, u);
    if (code.empty()) {
        io.OUTFULL(s.GETPROMPT(549));
        return;
    }
    io.OUTFULL(s.GETPROMPT(548));
    if (!AskCode(550, code)) {
        if (!s.ShutDown) io.OUTFULLLN(s.GETPROMPT(552));
        return;
    }
    u.EmailValDate = static_cast<int32_t>(CURDATEUNIX());
    s.LOG(1, "Validated e-mail: " + u.Email.str());
    std::string level = STRREPLACE(Data, " ", "");
    if (!level.empty() && UPCASE(level[0]) == 'S') level.erase(0, 1);
    const int64_t n = STRS2I(level);
    if (!Data.empty() && n != 255 && n >= 1 && n < 255 && u.Security < n)
        Upgrade(true, u, static_cast<uint8_t>(n));
    io.OUTFULLLN(s.GETPROMPT(551));
}

bool TBBSUser::AskCode(uint16_t Prompt, const std::string& Code) {
    TBBSIO& io = *Core->IO;
    for (int n = 0; n < PasswordAttempts() && !Core->ShutDown; ++n) {
        io.OUTFULL(Core->GETPROMPT(Prompt));
        const std::string typed = STRUPPER(io.GETINPUT(8, 8, 12, ""));
        if (Core->ShutDown) return false;
        if (typed == Code) return true;
    }
    return false;
}

std::string NEWMAILCODE() {
    // Bytes from 250 up are dropped, so that each of the 25 letters is
    // equally likely.
    std::string code;
    while (code.size() < MailCodeLength) {
        uint8_t buf[32];
        const ssize_t got = ::getrandom(buf, sizeof buf, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return {};
        for (ssize_t i = 0; i < got && code.size() < MailCodeLength; ++i)
            if (buf[i] < 250) code += static_cast<char>('A' + buf[i] % 25);
    }
    return code;
}

namespace {
// The code of the mail being sent: it lets its holder set a password, so it
// is left out of the log like the client's own credentials.
std::string MailSecret;
}  // namespace

void SMTPLOGGER(TTCPClient*, bool Sent, const std::string& Line) {
    if (!SESSION) return;
    const std::string line = MailSecret.empty() ? Line : STRREPLACE(Line, MailSecret, "");
    SESSION->LOG(3, (Sent ? "SMTP S:" : "SMTP R:") + line);
}

std::string TBBSUser::MailCode(bool Reset, RECUSER& Account) {
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    const std::string file = Reset ? "resetpw.ini" : "emailval.ini";
    // The template: the theme's text folder, its text fallback theme, the
    // default theme when the theme inherits its texts, the data folder.
    std::string path = s.Theme.TextPath.str() + file;
    const std::string themes = BBSCFG.ThemePath.str();
    if (!FILEEXIST(path) && !s.Theme.TextFallback.empty())
        path = themes + s.Theme.TextFallback.str() + "/text/" + file;
    if (!FILEEXIST(path) && s.Theme.DefText) path = themes + BBSCFG.DefaultTheme.str() + "/text/" + file;
    if (!FILEEXIST(path)) path = DataFile(file);

    TSMTPClient smtp(&s, BBSCFG.DomainName.str());
    smtp.Logger = SMTPLOGGER;
    smtp.QuitOnFree = true;
    if (smtp.Connection) smtp.Connection->AddressMode = BBSCFG.SMTPIPType;
    if (!smtp.OPENCONNECTION(BBSCFG.SMTPHost.str(), BBSCFG.SMTPUseTLS)) {
        s.LOGERROR("Could not connect to SMTP server");
        return {};
    }
    if (!smtp.AUTHENTICATE(BBSCFG.SMTPAuth, BBSCFG.SMTPLogin.str(), BBSCFG.SMTPPassword.str())) {
        s.LOGERROR("Could not authenticate to SMTP server");
        return {};
    }
    const std::string code = NEWMAILCODE();
    if (code.empty()) return {};

    TIniFile ini(path);
    const std::string bbs = BBSCFG.BBSName.str();
    // The codes of the texts describe the account the mail is for.
    const RECUSER saved = ThisUser;
    ThisUser = Account;
    smtp.FromName = io.STRMCI(ini.READSTRING("General", "from_name", bbs)).substr(0, 60);
    smtp.MailFrom =
        io.STRMCI(ini.READSTRING("General", "from_addr", "sysop@" + BBSCFG.DomainName.str())).substr(0, 60);
    smtp.Subject = io.STRMCI(ini.READSTRING("General", "subject",
                                            (Reset ? "Password reset code for " : "E-mail validation code for ") + bbs))
                       .substr(0, 255);
    const bool mci = ini.READBOOLEAN("General", "textmci", false);
    const int32_t text = ini.FINDCATEGORY("Text");
    if (text >= 0) {
        for (int32_t i = text + 1; i < ini.Lines.Count; ++i) {
            std::string line = STRREPLACE(ini.Lines.STRINGS(i), "@CODE@", code);
            smtp.Body.push_back(mci ? io.STRMCI(line) : line);
        }
    } else {
        smtp.Body.push_back(Reset ? "Enter the following code when prompted by the BBS to reset your password:"
                                  : "Enter the following code when prompted by the BBS to validate e-mail:");
        smtp.Body.push_back(code);
    }
    ThisUser = saved;
    smtp.MailTo = Account.Email.str().substr(0, 60);
    smtp.ToName = Account.Handle.str();
    MailSecret = code;
    const bool sent = smtp.SENDMESSAGE();
    MailSecret.clear();
    return sent ? code : std::string();
}

// ===========================================================================
// Settings and password change

namespace {
// Texts of the settings and the password policy.
constexpr uint16_t PromptPasswordChanged = 467;
constexpr uint16_t PromptAvailableToggled = 468;
constexpr uint16_t PromptNodeChatToggled = 469;
constexpr uint16_t PromptPolicyRules = 473;

// The rules of the password policy as one phrase ("8+ characters and 2+
// digits"), from the theme's rule texts: a rule set to 0 is no rule and is
// left out. Needs PromptInfo 1..4 set to the four numbers.
std::string PolicyRules(TBBSIO& IO, const std::string& Texts) {
    const uint8_t values[4] = {BBSCFG.PWMinLength, BBSCFG.PWMinUpper, BBSCFG.PWMinDigits, BBSCFG.PWMinSymbols};
    std::vector<std::string> rules;
    for (int n = 0; n < 4; ++n)
        if (values[n] != 0) rules.push_back(IO.STRMCI(STRWORDGET(n + 1, Texts, ';')));
    std::string joined;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (i > 0) joined += i + 1 == rules.size() ? " " + STRWORDGET(5, Texts, ';') + " " : ", ";
        joined += rules[i];
    }
    return joined;
}
}  // namespace

bool TBBSUser::CHANGEUSERPW(uint16_t AskPrompt, uint16_t AgainPrompt, uint16_t MismatchPrompt,
                            uint16_t PolicyPrompt, RECUSER& Account) {
    if (!Core || !Core->IO) return false;
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    const std::string ask = s.GETPROMPT(AskPrompt);
    const std::string again = s.GETPROMPT(AgainPrompt);
    const std::string mismatch = s.GETPROMPT(MismatchPrompt);
    const std::string policy = s.GETPROMPT(PolicyPrompt);
    io.PromptInfo[1] = STRI2S(BBSCFG.PWMinLength);
    io.PromptInfo[2] = STRI2S(BBSCFG.PWMinUpper);
    io.PromptInfo[3] = STRI2S(BBSCFG.PWMinDigits);
    io.PromptInfo[4] = STRI2S(BBSCFG.PWMinSymbols);
    io.PromptInfo[5] = PolicyRules(io, s.GETPROMPT(PromptPolicyRules));
    std::string password;
    while (!s.ShutDown) {
        io.OUTFULL(ask);
        password = io.GETINPUT(25, 25, 16, "");
        if (s.ShutDown || password.empty()) continue;
        // A password the policy refuses is refused at once, not after it
        // was typed a second time.
        if (CHECKPWPOLICY(password) != 0) {
            io.OUTFULLLN(policy);
            continue;
        }
        io.OUTFULL(again);
        const std::string second = io.GETINPUT(25, 25, 16, "");
        if (s.ShutDown) break;
        if (second == password) break;
        io.OUTFULLLN(mismatch);
    }
    if (s.ShutDown) return false;
    SETUSERPW(BBSCFG.PWStorage, password, Account.Password, BBSCFG.PWIterations);
    std::memset(Account.Reserved3, 0, sizeof Account.Reserved3);
    Account.LastPWChange = CURDATEJULIAN();
    Account.Flags &= ~UserForcePWChange;
    return true;
}

void TBBSUser::EDITPASSWORD() {
    TBBSIO& io = *Core->IO;
    io.OUTFULL(Core->GETPROMPT(151));
    const std::string current = io.GETINPUT(25, 25, 16, "");
    if (Core->ShutDown) return;
    if (CHECKUSERPW(current, ThisUser.Password)) {
        // The settings screen is drawn again next: the result waits.
        if (CHANGEUSERPW(419, 421, 418, 420, ThisUser) && !Core->ShutDown) {
            io.OUTFULLLN(Core->GETPROMPT(PromptPasswordChanged));
            io.PAUSESCREEN();
        }
    } else {
        // The settings screen is drawn again next: the refusal waits.
        io.OUTFULLLN(Core->GETPROMPT(418));
        io.PAUSESCREEN();
    }
}

void TBBSUser::EDITUSERSETTINGS(const std::string& Data) {
    if (!Core || Core->ShutDown || !Core->IO) return;
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    RECUSER& u = ThisUser;
    std::string rest = STRSTRIPB(Data, ' ');
    const int64_t n = STRS2I(STRWORDFIRST(rest, ' '));
    const std::string text = STRSTRIPB(rest, ' ');
    // A switch that asks nothing says what it is now; the settings screen
    // is drawn again next, so the line waits.
    auto ShowToggle = [&s, &io](uint16_t Prompt, bool On) {
        io.PromptInfo[1] = io.OUTON(On);
        io.OUTFULLLN(s.GETPROMPT(Prompt));
        io.PAUSESCREEN();
    };
    switch (n) {
    case 1: GETADDRESS(true); break;
    case 2: GETCITYSTATE(true); break;
    case 3: GETZIPCODE(true); break;
    case 4: GETHOMEPHONE(true); break;
    case 5: GETDATAPHONE(true); break;
    case 6: GETBIRTHDATE(true); break;
    case 7: GETGENDER(true); break;
    case 8: GETDATEFORMAT(true); break;
    case 9:
        for (;;) {
            GETGRAPHICS();
            if (s.ShutDown) break;
            const bool allowed = io.Graphics == 1 ? s.Theme.AllowANSI : s.Theme.AllowASCII;
            if (allowed || (!s.Theme.AllowANSI && !s.Theme.AllowASCII)) break;
            io.OUTFULLLN(s.GETPROMPT(325));
        }
        break;
    case 10: GETSCREENSIZE(true); break;
    case 11: EDITPASSWORD(); break;
    case 12: GETREALNAME(true); break;
    case 13: GETALIAS(true, ""); break;
    case 14:
        if (text.empty())
            SELECTTHEME();
        else if (STRUPPER(text).find("/RELOAD") != std::string::npos) {
            if (!s.Theme.FileName.empty()) s.LOADTHEMEDATA(s.Theme.FileName.str(), true);
        } else
            s.LOADTHEMEDATA(text, true);
        io.OUTFULL("|CD|TF");
        break;
    case 15: GETEDITOR(true); break;
    case 16:
        if (ACCESS(BBSCFG.InvisibleACS.str())) {
            s.NodeInfo.Invisible = !s.NodeInfo.Invisible;
            SETNODEACTION(s.NodeInfo.Action.str(), true);
        }
        break;
    case 17: GETFILELIST(true, text); break;
    case 18:
        s.NodeInfo.Available = !s.NodeInfo.Available;
        ShowToggle(PromptAvailableToggled, s.NodeInfo.Available);
        break;
    case 19: GETHOTKEYS(true); break;
    case 20: GETMSGLIST(true, text); break;
    case 21: u.UseMIndex = !u.UseMIndex; break;
    case 22: GETEMAIL(true); break;
    case 23: GETUSERNOTE(true); break;
    case 24: GETOPTIONAL(true, 1, 444); break;
    case 25: GETOPTIONAL(true, 2, 446); break;
    case 26: GETOPTIONAL(true, 3, 448); break;
    case 27: u.UseQuoteWin = !u.UseQuoteWin; break;
    case 28: u.UseEIndex = !u.UseEIndex; break;
    case 29:
        u.NodeChat = !u.NodeChat;
        ShowToggle(PromptNodeChatToggled, u.NodeChat);
        break;
    case 30: u.QwkFiles = !u.QwkFiles; break;
    case 31:
        // The choice is confirmed in a line the settings screen would wipe.
        if (FileSelectArchive(s.FileBase)) io.PAUSESCREEN();
        break;
    case 32: u.Protocol = FileSelectProtocol(s.FileBase); break;
    case 33: u.QwkExtended = !u.QwkExtended; break;
    default: break;
    }
}

// ===========================================================================
// Twit filter and user search

void TBBSUser::LOADTWITFILTER() {
    const std::string name = DataFile("twit_" + STRI2S(ThisUser.PermIdx) + ".dat");
    if (!FILEEXIST(name)) return;
    TKDLStringList list;
    if (list.LOADFILE(name, false, false, false) != 0) return;
    for (int32_t i = 0; i < list.Count && TwitCount < TwitMax; ++i)
        TwitList[TwitCount++] = list.STRINGS(i).substr(0, TwitNameMax);
}

void TBBSUser::EDITTWITFILTER() {
    if (!Core || !Core->IO) return;
    TBBSCore& s = *Core;
    TAnsiBuffer text(&s, 80, TwitMax);
    for (uint16_t i = 0; i < TwitCount; ++i) text.SETLINETEXT(i + 1, TwitList[i]);
    text.FINDLASTLINE();
    s.IO->PromptInfo[1] = "Twit filter";
    MsgNoMark(s.Msgs, 1);
    std::string title = "Enter usernames to filter one per line";
    const bool saved =
        SESSIONLINKS->Editor(text, TwitNameMax, TwitMax, false, "msg_editor", title);
    MsgNoMark(s.Msgs, 0);
    if (!saved) return;
    TKDLStringList lines;
    TwitCount = 0;
    for (int32_t n = 1; n <= text.LastLine && n <= TwitMax; ++n) {
        const std::string name = STRSTRIPB(STRLOWER(text.GETLINETEXT(n)), ' ').substr(0, TwitNameMax);
        if (name.empty()) continue;
        lines.ADD(name);
        TwitList[TwitCount++] = name;
    }
    lines.SAVEFILE(DataFile("twit_" + STRI2S(ThisUser.PermIdx) + ".dat"), false);
}

bool TBBSUser::ISTWITTED(const std::string& Name1, const std::string& Name2) const {
    for (uint16_t i = 0; i < TwitCount; ++i)
        if (TwitList[i] == Name1 || TwitList[i] == Name2) return true;
    return false;
}

bool TBBSUser::SEARCHUSER(std::string& Name, bool Real) {
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    std::string name = STRUPPER(Name);
    if (name == "SYSOP") name = STRUPPER(BBSCFG.FeedbackTo.str());
    std::unique_ptr<TFileBuffer> fb;
    bool first = true;
    bool picked = false;
    if (OPENUSERBASE(fb, 1)) {
        while (!picked && !s.ShutDown && fb->READRECORD(&TempUser)) {
            if (TempUser.Flags & UserDeleted) continue;
            if (STRUPPER(TempUser.Handle.str()).find(name) == std::string::npos) continue;
            if (first) io.OUTRAWLN("");
            first = false;
            io.PromptInfo[1] = TempUser.Handle.str();
            io.PromptInfo[2] = TempUser.RealName.str();
            if (io.GETYN(s.GETPROMPT(155), true) && !s.ShutDown) {
                Name = Real ? TempUser.RealName.str() : TempUser.Handle.str();
                picked = true;
            }
        }
        fb->CLOSESTREAM();
    }
    if (!picked) io.OUTFULLLN(s.GETPROMPT(156));
    return picked;
}
