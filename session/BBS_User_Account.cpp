// The log-on object's matrix, password reset, e-mail validation, settings,
// password change, twit filter and user search (BBS_User).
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
// Matrix, password reset and e-mail validation

bool TBBSUser::GETMATRIXUSER() {
    // UserNum of -1 means that nobody is logged on yet, so a caller who already passed is not
    // asked again.
    if (UserNum != -1) return true;
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    io.OUTFULL(s.GETPROMPT(273));
    const std::string name = STRSTRIPB(io.GETINPUT(30, 30, 18, ""), ' ');
    if (s.ShutDown || !FINDUSER(name, true)) return false;
    // The number found is held back in a local and UserNum goes back to -1 until the password is
    // accepted. Left set, it would make the next call return true at its first line without a
    // password.
    const int32_t found = UserNum;
    UserNum = -1;
    if (!GETUSERPW(274, 293, TempUser)) {
        if (s.ShutDown) return false;
        const uint8_t reset = RESETBYEMAIL();
        // A result of 2 means that a new password has been set through the mailed code, which
        // counts as proof of identity, so the log-on goes on below. With 0 and 1 it has failed,
        // and AfterFailedPassword gets the value to tell the two apart.
        if (reset != 2) {
            if (!s.ShutDown) AfterFailedPassword(reset);
            return false;
        }
    }
    // After a reset the new password exists in TempUser, where RESETBYEMAIL had it written, so
    // this copy also carries it into the session's own record.
    ThisUser = TempUser;
    UserNum = found;
    return true;
}

// Works on TempUser, the account whose password was just refused. Returns 0 when no code was sent
// (not configured, no usable address, declined, mail failed), 1 when a code went out but the reset
// was not completed, and 2 when TempUser holds a new password.
uint8_t TBBSUser::RESETBYEMAIL() {
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    if (!BBSCFG.SMTPEnable || !BBSCFG.PWResetByEmail || !ISVALIDEMAIL(TempUser.Email.str())) return 0;
    io.PromptInfo[1] = TempUser.Email.str();
    if (!io.GETYN(s.GETPROMPT(538), true) || s.ShutDown) return 0;
    io.OUTFULL(s.GETPROMPT(539));
    // MailCode talks to the mail server and may take a while, so the text before it is pushed out
    // to the caller first.
    io.BUFFLUSH();
    const std::string code = MailCode(true, TempUser);
    if (code.empty()) {
        io.OUTFULL(s.GETPROMPT(541));
        return 0;
    }
    io.OUTFULL(s.GETPROMPT(540));
    // CHANGEUSERPW is reached by the right code alone; it changes the record passed to it, here
    // TempUser and not ThisUser.
    if (!AskCode(542, code)) return 0;
    return CHANGEUSERPW(543, 544, 545, 546, TempUser) ? 2 : 1;
}

// Mails a code to the address of the logged-on user and asks for it back. Data may hold a security
// level to grant on success, written with or without a leading S.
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
    // AskCode also returns false when the session is ending, so the failure text is shown just
    // when the caller is still there.
    if (!AskCode(550, code)) {
        if (!s.ShutDown) io.OUTFULLLN(s.GETPROMPT(552));
        return;
    }
    u.EmailValDate = static_cast<int32_t>(CURDATEUNIX());
    s.LOG(1, "Validated e-mail: " + u.Email.str());
    // "S 50" loses its space and then its S, which leaves 50. The level is granted if it lies in 1
    // to 254 and is above the present one: a user at 20 is upgraded to 50, while a user at 60
    // stays at 60. The validation date is set in either case.
    std::string level = STRREPLACE(Data, " ", "");
    if (!level.empty() && UPCASE(level[0]) == 'S') level.erase(0, 1);
    const int64_t n = STRS2I(level);
    if (!Data.empty() && n != 255 && n >= 1 && n < 255 && u.Security < n)
        Upgrade(true, u, static_cast<uint8_t>(n));
    io.OUTFULLLN(s.GETPROMPT(551));
}

// Gives the caller PasswordAttempts() tries at the same code; no new code is made between them.
// False means that the tries are used up or the session is ending.
bool TBBSUser::AskCode(uint16_t Prompt, const std::string& Code) {
    TBBSIO& io = *Core->IO;
    for (int n = 0; n < PasswordAttempts() && !Core->ShutDown; ++n) {
        io.OUTFULL(Core->GETPROMPT(Prompt));
        // NEWMAILCODE uses capital letters, so the answer is raised to upper case and a code typed
        // in small letters passes too.
        const std::string typed = STRUPPER(io.GETINPUT(8, 8, 12, ""));
        if (Core->ShutDown) return false;
        if (typed == Code) return true;
    }
    return false;
}

// Builds the code from the system's random source, as letters from A to Y. An empty result means
// that no random bytes could be had, and MailCode then gives up before any mail is sent.
std::string NEWMAILCODE() {
    // Bytes from 250 up are dropped, so that each of the 25 letters is
    // equally likely.
    std::string code;
    while (code.size() < MailCodeLength) {
        uint8_t buf[32];
        const ssize_t got = ::getrandom(buf, sizeof buf, 0);
        // A signal may interrupt the call before it delivers anything; that is no failure and the
        // read is tried again. Any other error ends with an empty code.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return {};
        // A byte of 26 gives 26 % 25 = 1, the letter B, and 249 gives 24, the letter Y. Bytes 250
        // to 255 would fall on A to F once more and favour them. If dropped bytes leave the code
        // short, the outer loop draws another 32.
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

// Called by the mail client for its protocol lines, through smtp.Logger. It needs SESSION for the
// log and drops the line when there is none.
void SMTPLOGGER(TTCPClient*, bool Sent, const std::string& Line) {
    if (!SESSION) return;
    // MailSecret is filled just while MailCode sends its message; at other times the line is
    // logged unchanged.
    const std::string line = MailSecret.empty() ? Line : STRREPLACE(Line, MailSecret, "");
    SESSION->LOG(3, (Sent ? "SMTP S:" : "SMTP R:") + line);
}

// Returns the code that was mailed, or an empty string if any step failed, so a caller that gets
// text back knows that the server took the message. Account is the receiver: TempUser for a reset,
// ThisUser for a validation.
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
    // Each fallback is tried when the path chosen so far does not exist, so the first template
    // found wins. The data folder comes last and is taken without a further check.
    if (!FILEEXIST(path) && s.Theme.DefText) path = themes + BBSCFG.DefaultTheme.str() + "/text/" + file;
    if (!FILEEXIST(path)) path = DataFile(file);

    TSMTPClient smtp(&s, BBSCFG.DomainName.str());
    smtp.Logger = SMTPLOGGER;
    smtp.QuitOnFree = true;
    // The address type has to be set before OPENCONNECTION, which is where the connection is made.
    if (smtp.Connection) smtp.Connection->AddressMode = BBSCFG.SMTPIPType;
    if (!smtp.OPENCONNECTION(BBSCFG.SMTPHost.str(), BBSCFG.SMTPUseTLS)) {
        s.LOGERROR("Could not connect to SMTP server");
        return {};
    }
    if (!smtp.AUTHENTICATE(BBSCFG.SMTPAuth, BBSCFG.SMTPLogin.str(), BBSCFG.SMTPPassword.str())) {
        s.LOGERROR("Could not authenticate to SMTP server");
        return {};
    }
    // The code is drawn after the server has accepted the log-in, so a mail server that is down
    // costs no random bytes and leaves no code behind.
    const std::string code = NEWMAILCODE();
    if (code.empty()) return {};

    TIniFile ini(path);
    const std::string bbs = BBSCFG.BBSName.str();
    // The codes of the texts describe the account the mail is for.
    const RECUSER saved = ThisUser;
    // From here to the line that puts saved back there must be no return, or the session would go
    // on with the record of the account being mailed. In a validation Account is ThisUser itself
    // and the copy changes nothing.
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
        // The body runs from the line after the Text heading to the end of the file, not to the
        // next heading, so Text has to be the last section of a template.
        for (int32_t i = text + 1; i < ini.Lines.Count; ++i) {
            // The code is put in before the optional expansion of display codes, so it reaches the
            // mail whether textmci is on or off.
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
    // Set right before sending and cleared right after, so that SMTPLOGGER can take the code out
    // of the logged message while later lines are logged whole.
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
    // The order has to match the first four words of the theme's rule text: length, capitals,
    // digits, symbols. The fifth word is the one that joins the last two rules.
    const uint8_t values[4] = {BBSCFG.PWMinLength, BBSCFG.PWMinUpper, BBSCFG.PWMinDigits, BBSCFG.PWMinSymbols};
    std::vector<std::string> rules;
    for (int n = 0; n < 4; ++n)
        if (values[n] != 0) rules.push_back(IO.STRMCI(STRWORDGET(n + 1, Texts, ';')));
    std::string joined;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        // With the values 8, 0, 2, 0 two rules remain, and the last is joined by word five: "8+
        // characters and 2+ digits". With three rules the first two are parted by a comma and the
        // last pair by the word.
        if (i > 0) joined += i + 1 == rules.size() ? " " + STRWORDGET(5, Texts, ';') + " " : ", ";
        joined += rules[i];
    }
    return joined;
}
}  // namespace

// Asks for a new password twice and writes it into Account. There is no way to give up: the loop
// ends with two equal entries or with the end of the session, and false then means that Account
// was not touched. The record is changed in memory; storing it in the user base is not done here.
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
    // PolicyRules expands the rule texts with PromptInfo 1 to 4, so those four entries must be
    // filled before this line.
    io.PromptInfo[5] = PolicyRules(io, s.GETPROMPT(PromptPolicyRules));
    std::string password;
    while (!s.ShutDown) {
        io.OUTFULL(ask);
        password = io.GETINPUT(25, 25, 16, "");
        // An empty entry asks again without a message. At shutdown the same continue leads to the
        // loop condition, which ends the loop.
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
    // The loop is also left by break at shutdown, so this test keeps an unconfirmed password out
    // of the account.
    if (s.ShutDown) return false;
    SETUSERPW(BBSCFG.PWStorage, password, Account.Password, BBSCFG.PWIterations);
    std::memset(Account.Reserved3, 0, sizeof Account.Reserved3);
    Account.LastPWChange = CURDATEJULIAN();
    // The new password settles a forced change, so the flag is dropped together with the new
    // change date; otherwise the user would still be marked as having to change it.
    Account.Flags &= ~UserForcePWChange;
    return true;
}

// The current password is asked once; a wrong one leads back to the settings. Prompt 418 serves
// both for that refusal and for two new entries that differ.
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
    // STRWORDFIRST takes the number off the front and leaves the remainder in rest: "14 /reload"
    // gives n = 14 and text = "/reload". Just a few settings look at text.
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
            // The choice is repeated until the theme supports the graphics mode picked. A theme
            // that allows neither mode accepts any choice, since the question would otherwise
            // never end.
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
        // No text opens the theme list, /RELOAD in any case of letters loads the current theme
        // again, and other text is taken as the name of the theme to load.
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
            // This switch lives in the node's data and not in the user record. The action text is
            // passed on unchanged, as only the visibility differs.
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
    // The list belongs to the permanent user index, so it stays with the account when the handle
    // changes. A user without a file simply has no filter.
    const std::string name = DataFile("twit_" + STRI2S(ThisUser.PermIdx) + ".dat");
    if (!FILEEXIST(name)) return;
    TKDLStringList list;
    if (list.LOADFILE(name, false, false, false) != 0) return;
    // Names are added behind those TwitCount already counts, so it has to be 0 for a fresh load.
    // Names beyond TwitMax are left out and long ones are cut to TwitNameMax.
    for (int32_t i = 0; i < list.Count && TwitCount < TwitMax; ++i)
        TwitList[TwitCount++] = list.STRINGS(i).substr(0, TwitNameMax);
}

void TBBSUser::EDITTWITFILTER() {
    if (!Core || !Core->IO) return;
    TBBSCore& s = *Core;
    TAnsiBuffer text(&s, 80, TwitMax);
    // Buffer lines count from 1 while TwitList counts from 0, hence the i + 1.
    for (uint16_t i = 0; i < TwitCount; ++i) text.SETLINETEXT(i + 1, TwitList[i]);
    text.FINDLASTLINE();
    s.IO->PromptInfo[1] = "Twit filter";
    MsgNoMark(s.Msgs, 1);
    std::string title = "Enter usernames to filter one per line";
    const bool saved =
        SESSIONLINKS->Editor(text, TwitNameMax, TwitMax, false, "msg_editor", title);
    // Switched back before the result is looked at, so that an aborted edit does not leave the
    // setting on.
    MsgNoMark(s.Msgs, 0);
    if (!saved) return;
    TKDLStringList lines;
    // The list in memory is rebuilt from the edited text, which happens after a save alone; an
    // aborted edit keeps the old names. Blank lines are skipped, so TwitCount can be lower than
    // the line number but not pass TwitMax.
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
    // The comparison is exact, and EDITTWITFILTER stores names in lower case, so both names have
    // to be passed in lower case to match.
    for (uint16_t i = 0; i < TwitCount; ++i)
        if (TwitList[i] == Name1 || TwitList[i] == Name2) return true;
    return false;
}

// Offers the accounts whose handle contains the text, one by one, until the caller says yes. Name
// is changed on a yes alone. TempUser is used as the read buffer and holds another record
// afterwards.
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
            // "ann" finds both "Joanne" and "Annie", as both sides are in upper case. An empty
            // text is contained in any handle and so offers all accounts that are not deleted.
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
    // Also shown when accounts matched but the caller declined them all.
    if (!picked) io.OUTFULLLN(s.GETPROMPT(156));
    return picked;
}
