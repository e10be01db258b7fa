/*
 * Takes a caller from the first connection to the menus and answers the access conditions used on
 * the way. USERLOGON1 settles terminal, code page, theme and account; USERLOGON2 then loads the
 * security level, counts the call and applies the limits, and USERLOGON3 shows the log-on screens
 * and forced votes. FINDUSER leaves its match in TempUser, which becomes ThisUser once the log-on
 * is accepted, and UserNum is -1 while nobody is. Closing the session does not leave the running
 * method, so ShutDown is tested after steps that ask the caller something or run other code.
 */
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
#include "session/BBS_User_Parts.h"

using namespace userparts;


// ===========================================================================
// The object

TBBSUser::TBBSUser(TBBSCore* Owner) : Core(Owner) { RESETUSERSESSION(); }

TBBSUser::~TBBSUser() = default;

// The constructor uses this too, so a new object and a reset one start alike. A UserNum of -1
// means that no account is logged on, which USERLOGON1 and UPDATELASTCALLER test.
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
    // Cleared for each new call, or USERLOGON2 would take the call for one it has counted already
    // and return at once.
    LogonCounted = false;

    SETNODEACTION(s.GETPROMPT(345), false);
    io.Graphics = 0;
    // Whole hours since midnight: 14:35 is minute 875, which gives 14.
    s.HistHour = static_cast<uint16_t>(s.MinuteOfDay() / 60);

    if (!BBSCFG.SystemPassword.empty()) {
        s.LOG(2, "Asking for system password");
        if (!io.GETPW(s.GETPROMPT(4), s.GETPROMPT(417), STRUPPER(BBSCFG.SystemPassword.str()))) {
            // A caller who hung up at the question is not logged as a failed password and is shown
            // no closing screen.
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

    // 0 asks the caller, 1 probes the terminal, 2 probes and then asks if the probe did not find
    // ANSI, 3 takes ANSI for granted, and any other value means plain text.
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
    // Set here for all the ways above, because case 3 and the default change Graphics alone.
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
        // A 1 turns UTF-8 on; Enter or 0 turns it off, whatever the start-up had set.
        utf8 = io.ONEKEY("\r01", true) == '1';
        break;
    case 2: utf8 = false; break;
    default: utf8 = true; break;
    }
    if (s.ShutDown) return;
    // The choice waits in a local until the caller is known to be still there. Session, console
    // and keyboard then change together, since output and input must use the same encoding.
    io.UseUTF8 = utf8;
    if (CONSOLE) CONSOLE->UTF8Output = utf8;
    if (KEYBOARD) KEYBOARD->UTF8Input = utf8;

    if (BBSCFG.AskTheme) SELECTTHEME();
    if (s.ShutDown) return;
    io.OUTFULL("|CD|TF");

    // This can be tested only now: the theme decides which terminals it admits, and the caller may
    // have just picked another one.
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

    // A caller announced as new skips the account search, the matrix menu and the name prompts.
    if (s.NewUserLogon) {
        NewUserLogon(s.UserName);
        return;
    }

    // The name and password came with the connection. FINDUSER sets UserNum before the password is
    // checked, so a wrong password has to put it back to -1; the caller then goes on to the matrix
    // menu or the name prompt, except on connection type 0, where the session closes.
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

    // The menu runs again and again until one of its commands sets MatrixDone. If RunMenu answers
    // false the loop ends as well, and a caller who is still not logged on goes on to the name
    // prompt.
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
            // The tries left after this one: on try 2 of 3 the prompt gets 2, 3 and 1.
            io.PromptInfo[3] = STRI2S(attempts - n);
            std::string name;
            // Enter alone is no answer: the same try asks again, keeping
            // what was typed after it (with no keyboard no answer can come).
            do {
                io.OUTFULL(s.GETPROMPT(0));
                name = STRSTRIPB(io.GETINPUT(30, 30, 18, ""), ' ');
                if (s.ShutDown) return;
            } while (name.empty() && KEYBOARD);
            // A name that CHECKTRASH catches uses up this try. Numbers are not checked against the
            // list, as they stand for an account's index and not for a name.
            if (!ISNUMBER(name) && CHECKTRASH("badusers.txt", name, 375)) continue;
            if (FINDUSER(name, true)) {
                // UserNum stays at -1 while the password is asked, so a caller who hangs up here
                // does not count as logged on; the number found is put back after a right answer.
                const int32_t found = UserNum;
                UserNum = -1;
                if (GETUSERPW(2, 3, TempUser)) {
                    UserNum = found;
                    ThisUser = TempUser;
                    break;
                }
                if (s.ShutDown) return;
                name = TempUser.Handle.str();
                // An answer of 2 logs the caller on as a right password would. Any other ends the
                // call after AfterFailedPassword, even if name tries are left.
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
            // A caller who declines to open an account goes on to the next try, so a mistyped name
            // can be entered again.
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

// Phase 2 runs for everybody. Without a script phase 3 follows; with one, the script takes the
// place of phase 3 and the session closes after it, also when ScriptType is none of 1, 2 and 3 and
// nothing was run.
void TBBSUser::LoggedOn(const std::string& Script, uint8_t ScriptType) {
    TBBSCore& s = *Core;
    s.LOG(1, ThisUser.Handle.str() + " logged in");
    // With AskTheme set the caller has already chosen a theme for this call, and the one stored in
    // the account must not replace it.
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
    // No test is needed between the two, because USERLOGON3 returns at once if ShutDown was set
    // during phase 2.
    USERLOGON2();
    USERLOGON3();
}

void TBBSUser::AfterFailedPassword(uint8_t ResetResult) {
    TBBSCore& s = *Core;
    // Spaces part the options in this string, so the subject is written with an underscore and the
    // name passes through Underscored. ShutDown is tested after the question, since the caller may
    // hang up at it.
    if (BBSCFG.AllowPasswordInquiry && s.IO->GETYN(s.GETPROMPT(475), false) && !s.ShutDown)
        MsgPostEmail(s.Msgs, "/TO:" + Underscored(BBSCFG.FeedbackTo.str()) +
                                 " /SUBJ:Password_Inquiry");
    // A reset result of 1 holds back the warning. The name comes from TempUser, because ThisUser
    // has not been filled from the account at this point.
    if (ResetResult != 1)
        MsgPostFile(s.Msgs, "hackwarn.txt;1;" + BBSCFG.FeedbackTo.str() + ";" +
                                TempUser.Handle.str() + ";Possible hack attempt");
}

// Matches the account's index, its real name or its handle, without regard to case, and takes the
// first match in file order. Without a match TempUser and UserNum keep their values.
bool TBBSUser::FINDUSER(const std::string& Name, bool SetNumber) {
    if (Name.empty()) return false;
    const std::string name = STRUPPER(Name);
    const int64_t number = STRS2I(name);
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENUSERBASE(fb, 1)) return false;
    RECUSER rec;
    bool found = false;
    // The count includes deleted records, so it is the position in the file: with record 2
    // deleted, a match in the third record gives 3.
    for (int32_t n = 1; fb->READRECORD(&rec); ++n) {
        if (rec.Flags & UserDeleted) continue;
        // A number of zero or less counts as no number, so a text that yields 0 cannot match an
        // account by its index.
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

// Account must hold the record already, as its handle and city go into the prompt. False means
// either too many wrong answers or a lost caller, and USERLOGON1 tests ShutDown afterwards to tell
// the two apart.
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
        // The name is logged once, with the first failure, and not while ThisUser bears the handle
        // "Unknown".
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
            // The R closes the report, so reading stops here instead of waiting out the 3 seconds.
            if (c == 'R') break;
            continue;
        }
        // Tested after the bytes at hand have been read, so that an answer which arrived before
        // the line dropped still counts.
        if (!KEYBOARD->Connected) break;
        KEYBOARD->KEYWAIT(100);
        // If the wait ended with nothing to read, a short pause keeps the loop from running at
        // full speed until the time is up.
        if (!KEYBOARD->SYSKEYPRESSED()) WAITMS(10);
    }
    return answer;
}

// The row and column of a report; false when it holds none.
bool ParsePositionReport(const std::string& Answer, int64_t& Row, int64_t& Col) {
    // The first escape and the last R mark the report, so stray bytes before and after it are
    // dropped.
    const std::size_t esc = Answer.find('\x1b');
    const std::size_t r = Answer.rfind('R');
    std::string report = esc != std::string::npos && r != std::string::npos && r > esc
                             ? Answer.substr(esc, r - esc + 1)
                             : std::string();
    // ESC[25;80R becomes 25;80R here; the closing R stays and is left out by the length below.
    report = STRREPLACE(report, "\x1b[", "");
    const std::size_t semi = report.find(';');
    if (semi == std::string::npos || report.empty()) return false;
    Row = STRS2I(report.substr(0, semi));
    // In 25;80R the size is 6 and the semicolon stands at 2, so 6 - 2 - 2 = 2 characters from
    // position 3 give 80.
    Col = STRS2I(report.substr(semi + 1, report.size() - semi - 2));
    return true;
}

}  // namespace

void TBBSUser::DETECTGRAPHICS() {
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    // A theme that does not admit ANSI settles the matter, and no probe is sent.
    if (!s.Theme.AllowANSI) {
        io.Graphics = 0;
        return;
    }
    io.OUTFULL(s.GETPROMPT(258));
    io.BUFFLUSH();
    // Keys typed ahead are dropped before the probe goes out; otherwise they would be read as part
    // of the terminal's answer.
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
        // The question is shown again without its leading |CR codes, so that it lands on the line
        // just blanked and not below it.
        io.OUTFULL(again);
    } else if (ParsePositionReport(answer, rows, cols)) {
        // The report gives the row first, but the size is set with the columns first: ESC[25;80R
        // makes a screen of 80 by 25. An answer that cannot be parsed changes neither size nor
        // Graphics.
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
            // A second report that is missing, unreadable or below 1 leaves the cursor of the
            // image where it was.
            if (ParsePositionReport(ReadPositionReport(s), row, col) && row >= 1 && col >= 1) {
                // Column and row are held within the image: a reported column of 132 becomes 80 on
                // an image 80 wide.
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
    // A caller who hung up leaves Graphics as it was, since the key read then is no answer.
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
        // The fields of a line are parted by zero bytes, and the fifth is the theme's access
        // condition. Themes the caller may not use are left out before numbering, so the numbers
        // shown run without gaps.
        if (!ACCESS(STRWORDGET(5, line, '\0'))) continue;
        themes.push_back({STRWORDGET(2, line, '\0'), STRWORDGET(3, line, '\0'), STRWORDGET(4, line, '\0')});
    }
    // With nothing to choose from, the theme already loaded stays.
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
    // Enter alone or a number outside the list picks the first theme, so a theme is loaded in any
    // case.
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
    // Level n is record n - 1 of the file: level 30 is read at index 29. Level 0 has no record and
    // keeps the settings of the reset.
    if (u.Security >= 1) {
        SecurityFile.Assign(DataFile("security.dat"));
        // Read into a local first, so that a failed or partial read leaves Security untouched.
        RECSECURITY level;
        if (IORESET(SecurityFile, sizeof(RECSECURITY), fmRWDenyNone) &&
            IOSEEK(SecurityFile, u.Security - 1) && IOREAD(SecurityFile, &level))
            Security = level;
        SecurityFile.Close();
    }

    const uint32_t now = CURDATEUNIX();
    // The first call of a day starts the daily counts and the time allowance afresh; later calls
    // the same day go on with what is left. The level must be loaded by now, as Security.Time
    // supplies the allowance.
    if (!SameDay(static_cast<uint32_t>(u.LastOn), now)) {
        u.CallsToday = 0;
        u.DLsToday = 0;
        u.DLkToday = 0;
        u.TimeLeft = Security.Time;
        s.LOG(2, "First login today, setting time to " + STRI2S(u.TimeLeft));
    }

    // Local calls and accounts without call statistics stay out of the system's total, but the
    // account's own counters below go up for them too.
    if (!s.LocalMode && !(u.Flags & UserNoCallStats)) CountCall();
    u.Calls++;
    u.CallsToday++;

    // An account that fails MultiLoginACS may not be on two nodes at once. This refusal and those
    // after it come when the account's call counters have already been raised.
    if (!ACCESS(BBSCFG.MultiLoginACS.str()) && ISUSERONLINE(u.Handle.str(), s.NodeNum) != 0) {
        io.OUTFULLLN(s.GETPROMPT(426));
        s.CLOSESESSION(0);
        return;
    }

    // The totals as they stand at log-on. CheckSub compares against them to see what the caller
    // has done in this call, and UPDATELASTCALLER stores the differences.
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

    // A value of 1 lists the address of each caller who gets this far; otherwise the account's own
    // flag decides. Locked-out accounts have been turned away before this point.
    if (BBSCFG.AutoWhitelistIP == 1 || (u.Flags & UserWhitelistIP)) WHITELISTIP(s.IPAddress);

    // A level's calls per day n admits n calls a day: this call is already
    // counted, so it is refused only beyond n.
    if (Security.MaxCalls != 0 && u.CallsToday > Security.MaxCalls) {
        io.OUTFULLLN(s.GETPROMPT(157));
        s.CLOSESESSION(0);
        return;
    }

    // An account with no area on record holds 0, and "+" is sent in its place, so 0 does not go
    // out as an area number.
    auto area = [](uint16_t Number) { return Number == 0 ? std::string("+") : STRI2S(Number); };
    MsgGroupChange(s.Msgs, area(u.LastMGroup), u.LastMGroup == 0);
    // LastMBase is read after the group change, so if that change sets another base, the new one
    // is used.
    MsgChangeArea(s.Msgs, area(u.LastMBase));
    FileGroupChange(s.FileBase, area(u.LastFGroup), u.LastFGroup == 0);
    FileChangeArea(s.FileBase, area(u.LastFBase));
    if (s.ShutDown) return;

    // The smaller limit wins. With an override of 30, an account with 20 minutes left gets 20,
    // while one with 60 left does not have its own time set and the override stands.
    if (s.TimeOverride == 0 || u.TimeLeft < s.TimeOverride)
        s.SETTIMELEFT(static_cast<int16_t>(u.TimeLeft));
    else
        s.LOG(1, "Time offset is " + STRI2S(s.TimeOverride));

    // The account expires on the day itself, not the day after; an Expires of 0 means it does not
    // expire.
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

    // UserNoPWChange exempts an account from the age limit but not from a forced change.
    const bool forced = u.Flags & UserForcePWChange;
    // The age counts in days: with a limit of 90, a password changed on day 1000 is due from day
    // 1090 on. A limit of 0 turns the check off.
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
    // QWK network accounts skip the whole phase: no screens, no votes, no scripts and no entry in
    // the callers file.
    if (ThisUser.Flags & UserQwkNetwork) return;
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    RECUSER& u = ThisUser;

    s.NodeInfo.Available = 1;
    // The account's flag hides the caller without a question; others are asked if they pass
    // InvisibleACS.
    if (u.Flags & UserInvisible)
        s.NodeInfo.Invisible = 1;
    else if (ACCESS(BBSCFG.InvisibleACS.str()))
        s.NodeInfo.Invisible = io.GETYN(s.GETPROMPT(308), false);
    if (s.ShutDown) return;

    // This has to follow the question above, since an invisible call leaves no record.
    // UPDATELASTCALLER repeats these conditions, so it looks for a record only where one was due.
    if (!s.LocalMode && !s.NodeInfo.Invisible && !(u.Flags & UserNoCallStats)) AppendLastCaller();

    SETNODEACTION(s.GETPROMPT(345), false);
    RunKPL("after_login");
    if (s.ShutDown) return;

    bool shown = false;
    // Remembers whether at least one screen was displayed, which decides on the pause further
    // down.
    auto show = [&io, &shown](const std::string& Name) {
        if (io.OUTFILE(Name, true, 0, false, true, true)) shown = true;
    };
    for (int n = 1; n <= 9 && !s.ShutDown; ++n) show("logon" + STRI2S(n));
    show("sl" + STRI2S(u.Security));
    // Each access flag the caller holds has a screen of its own: flag C of the first set shows
    // flag1c, and the same flag of the second set shows flag2c.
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
        // The first question that cannot be read ends the loop, so a file with three questions
        // stops it at the fourth.
        if (!have) break;
        // The booth opens for a question the caller may see, is obliged to answer and has not
        // answered yet. Question q uses entry q - 1, both in the file and in Voted.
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
    // Cleared as a whole, so that the figures filled in at the end of the call read as zero until
    // then and no stray memory reaches the file.
    std::memset(&rec, 0, sizeof rec);
    // LogonTime is kept beside the record because UPDATELASTCALLER later finds the record by
    // account, node and this time.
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
    // At the limit the oldest record, number 0, makes room first, so appending leaves the file at
    // CallersMax records and not above.
    if (fb->FILESIZERECORD() >= CallersMax) fb->REMOVERECORD(0);
    // A short tail (a record cut off before) is written over.
    fb->SEEKRECORD(fb->FILESIZERECORD());
    fb->WRITERECORD(&rec);
    if (fb->CLOSESTREAM()) return;
    // The code is saved before the file is opened again, as the file calls in CutShortRecord may
    // replace it.
    const int32_t code = IOCODE;
    CutShortRecord(DataFile("callers.dat"), sizeof(RECLASTON));
    s.LOGERROR("Unable to write callers.dat: " + IOCODETEXT(code));
}

void TBBSUser::CutShortRecord(const std::string& Name, uint16_t RecSize) {
    // A record that a full disk cut short is taken off again, so the file
    // holds whole records only.
    TBinFile f(Name);
    // Seeking to the count of whole records and cutting there drops the remainder: with records of
    // 100 bytes, a file of 250 bytes ends up at 200.
    if (IORESET(f, RecSize, fmRWExclusive) && IOSEEK(f, f.FileSize())) f.Truncate();
    f.Close();
}

// Completes the record that AppendLastCaller wrote at log-on with what the caller did since. Calls
// that were given no record, or have no account, return at once.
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
        // All three must agree: the same user may have called on another node, and this node may
        // hold earlier calls by the same user.
        if (rec.PermIdx != u.PermIdx || rec.Node != Core->NodeNum ||
            static_cast<uint32_t>(rec.DateTime) != LogonTime)
            continue;
        // LogonTime is a packed DOS date and cannot be subtracted directly, so it is turned into
        // Unix seconds first.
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
        // Reading moved the position past the record, and without this seek the write would land
        // on the one after it.
        fb->SEEKRECORD(n);
        fb->WRITERECORD(&rec);
        break;
    }
    if (!fb->CLOSESTREAM()) Core->LOGERROR("Unable to write callers.dat: " + IOCODETEXT(IOCODE));
}

// ===========================================================================
// Access conditions

bool TBBSUser::ACCESS(const std::string& Condition) {
    // Turns the condition into a row of outcomes and operators, which GETTOKENRESULT then works
    // out. In "s30fa" the S takes 30 as its argument, the F ends it, and the A becomes the
    // argument of F although it is a condition letter itself, because F has just been taken and
    // has none yet. The working state is local, since CheckSub may call ACCESS again from within.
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
            // The operator closes the argument before it, and the outcome has to be added first to
            // keep the order of the condition.
            if (collecting) evaluate();
            result += c;
        } else if (IsConditionLetter(c) && (expectLetter || collecting)) {
            if (collecting) evaluate();
            letter = c;
            expectLetter = false;
        } else {
            arg += c;
            collecting = true;
            // After the last character nothing follows that could close the argument, so it is
            // evaluated here.
            if (i + 1 == cond.size()) evaluate();
        }
    }
    return GETTOKENRESULT(result);
}

bool TBBSUser::ACCESSNOGROUP(const std::string& Condition) {
    // The old value is put back rather than 0, so a call made while groups are already ignored
    // does not switch them on again.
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

// Adds one outcome to Result. Conditions that ask about the session or the screen fail when there
// is no core or IO.
void TBBSUser::CHECKCOMMAND(char Letter, const std::string& Arg, std::string& Result) {
    const int64_t n = STRS2I(Arg);
    const char c = Arg.empty() ? '\0' : Arg[0];
    const TBBSIO* io = Core ? Core->IO : nullptr;
    bool ok = false;
    switch (Letter) {
    case 'A': {
        // Age in years of 365 days: 6570 days make 18 and pass A18.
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
        // Nothing is added while groups are ignored, so the condition drops out of the result
        // instead of counting as true or false.
        if (IgnoreGroup) return;
        ok = ThisUser.LastMGroup == n;
        break;
    // The hour must be past the number, not equal to it: H17 holds from 18:00 until midnight. The
    // minute test below works the same way.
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
    // In the result string ^ stands for a condition that holds and % for one that does not.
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
        // SysopACS may itself contain this condition, and without the mark the two methods would
        // call each other without end. Inside the nested check the sysop question is skipped.
        if (!InSysopCheck) {
            InSysopCheck = true;
            const bool sysop = ACCESS(msgs->MBase.SysopACS.str());
            InSysopCheck = false;
            if (sysop) return true;
        }
        // A caller without sysop rights still passes while reading a message of their own.
        return msgs->Reading && msgs->MsgBase && ISTHISUSER(msgs->MessageSender());
    }
    case 'N': return Core && Core->NewMail;
    case 'P': {
        // Accounts free of ratios pass, and so does one without calls, which also keeps the
        // division below from dividing by zero.
        if (u.Calls <= 0 || (u.Flags & UserNoRatio)) return true;
        // Posts per hundred calls, rounded to the nearest whole number: 1 post in 8 calls is 12.5
        // and counts as 13.
        const long ratio = std::lround(double(u.Posts) * 100.0 / double(u.Calls));
        return ratio >= Security.PCRatio;
    }
    case 'S': return Core && Core->ConnType == 2;
    case 'V': return u.EmailValDate != 0;
    case 'Y': return Core && Core->NewMsgs;
    default: return false;
    }
}

