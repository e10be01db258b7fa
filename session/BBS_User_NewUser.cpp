// The log-on object's new-user application (BBS_User).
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
    // An empty configured password means that none is asked. A wrong answer ends the call before
    // any application data is touched.
    if (!BBSCFG.NewUserPassword.empty() &&
        !io.GETPW(s.GETPROMPT(5), s.GETPROMPT(422), STRUPPER(BBSCFG.NewUserPassword.str()))) {
        s.CLOSESESSION(0);
        return;
    }
    if (s.ShutDown) return;
    s.LOG(1, "New user application");
    // The session's user data is reset before anything is filled in, so the application does not
    // start with leftovers of an earlier log-on.
    RESETUSERSESSION();
    io.OUTFILE("newuser1", true, 0, false, true, true);
    if (s.ShutDown) return;

    // A result other than 0 means that the newuserapp program has run in place of the built-in
    // questions, and its result is checked here. With 0 AskApplication asks the questions instead.
    if (RunKPL("newuserapp") != 0) {
        RECUSER& u = ThisUser;
        // A program may set just one of the two names; the other is copied from it. Display codes
        // are stripped afterwards, which can leave a name empty, so the test for empty names has
        // to come later.
        if (u.RealName.empty()) u.RealName = u.Handle.view();
        if (u.Handle.empty()) u.Handle = u.RealName.view();
        u.RealName = STRSTRIPPIPE(u.RealName.str());
        u.Handle = STRSTRIPPIPE(u.Handle.str());
        // FINDUSER uses TempUser for the record it looks up, so the contents are kept aside and
        // put back after the two lookups.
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
    // AskApplication returns early when the session ends and reports nothing, so ShutDown is the
    // sign that the answers are incomplete.
    if (s.ShutDown) return;

    RECUSER& u = ThisUser;
    Upgrade(true, u, static_cast<uint8_t>(BBSCFG.NewUserSecurity));
    // The name that was not asked is filled from the one that was: with real names off, the handle
    // "Bob" also becomes the real name. This applies as well to names a program has set.
    if (!BBSCFG.AskRealName) u.RealName = u.Handle.view();
    if (!BBSCFG.AskAlias) u.Handle = u.RealName.view();

    RunMenu(s.Menu, "newinfo", false);
    if (s.ShutDown) return;

    io.OUTFULLLN(s.GETPROMPT(21));
    // The steps below write messages for the account and name it in the log, so they run just when
    // it has been stored and has its number.
    if (!AppendAccount()) return;
    s.LOG(1, "Created Account: " + u.Handle.str() + " #" + STRI2S(u.PermIdx));

    switch (BBSCFG.StartMsgPointers) {
    case 1: MsgPointers(s.Msgs, -2, 0); break;
    case 2:
        // A value of 0 leaves the message pointers alone, here and in the next case.
        if (BBSCFG.StartPointerValue != 0) MsgPointers(s.Msgs, -3, BBSCFG.StartPointerValue);
        break;
    case 3:
        // The value counts days back from now: 30 gives 30 * 86400 = 2592000 seconds before the
        // present time. It is widened to 64 bits before the multiplication, which would overflow
        // 32 bits from 24856 days on.
        if (BBSCFG.StartPointerValue != 0)
            MsgPointers(s.Msgs, int64_t(CURDATEUNIX()) - int64_t(BBSCFG.StartPointerValue) * 86400, 0);
        break;
    default: break;
    }
    const std::string feedback = BBSCFG.FeedbackTo.str();
    // Both letters are optional: each is posted when its text file is present in the data folder.
    if (FILEEXIST(DataFile("newletter.txt")))
        MsgPostFile(s.Msgs, "newletter.txt;1;" + feedback + ";" + u.Handle.str() + ";Welcome");
    if (FILEEXIST(DataFile("sysletter.txt")))
        MsgPostFile(s.Msgs, "sysletter.txt;1;" + feedback + ";" + feedback + ";New account created");
    if (BBSCFG.NewUserFeedback && !s.ShutDown) {
        io.OUTFILE("feedback", true, 0, false, true, true);
        // The options are parted by spaces, so a name with a space goes in with underscores, as
        // the subject does.
        MsgPostEmail(s.Msgs, "/TO:" + Underscored(feedback) + " /SUBJ:New_User_Feedback /F");
    }
    if (s.ShutDown) return;
    // Run last, when the account exists and its first messages are written. Its result is not
    // used.
    RunKPL("newuser");
}

// Fills ThisUser from the caller's answers, or from the configured value where a question is
// switched off. It returns as soon as the session ends, so its caller has to test ShutDown.
void TBBSUser::AskApplication(const std::string& Name) {
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    RECUSER& u = ThisUser;
    const RECCONFIG& c = BBSCFG;
    std::string name = Name;
    // What was typed at log-on is offered as the handle unless it was a request and not a name:
    // "new" and "123" are dropped, "Bob" is kept.
    if (STRUPPER(name) == "NEW" || STRS2I(name) > 0) name.clear();

    if (c.AskThemeNew) {
        SELECTTHEME();
        io.OUTFULL("|CD|TF");
    } else {
        u.Theme = c.DefaultTheme.view();
    }
    // Tested between the questions, since without a caller the later ones would still put up their
    // prompts and take an empty answer.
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
    // Here 4 means that the caller is asked; the other values are stored as the date type itself.
    if (c.NewUserDateType == 4)
        GETDATEFORMAT(false);
    else
        u.DateType = c.NewUserDateType;
    if (c.AskBirthdate && !stop()) GETBIRTHDATE(false);
    if (c.AskEmail && !stop()) GETEMAIL(false);
    if (c.AskUserNote && !stop()) GETUSERNOTE(false);
    // These are the prompts for the application, in the order of fields 1 to 3; the settings use
    // 444, 446 and 448 for the same fields.
    static constexpr uint16_t optionalPrompts[3] = {443, 445, 447};
    for (uint8_t n = 1; n <= 3 && !stop(); ++n)
        if (c.OptionalField[n - 1].Ask) GETOPTIONAL(false, n, optionalPrompts[n - 1]);
    if (stop()) return;

    if (c.NewUserEditor == 2)
        GETEDITOR(false);
    else
        u.EditType = c.NewUserEditor;
    if (stop()) return;
    // In this setting and those like it below, 2 means ask the caller, while other values go into
    // the record as they are.
    u.UseQuoteWin = c.NewUserQuoteMode == 2 ? io.GETYN(s.GETPROMPT(60), false) : c.NewUserQuoteMode;
    // Values outside 1 to 3 are stored as 0, so the record does not take over an unknown setting.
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
    // 0 leaves the caller without a protocol, 1 takes the configured default, and any other value
    // lets the caller choose.
    switch (c.NewUserProtocol) {
    case 0: u.Protocol = 0; break;
    case 1: u.Protocol = c.DefaultProtocol; break;
    default: u.Protocol = FileSelectProtocol(s.FileBase); break;
    }
    if (stop()) return;
    // The result can be ignored: false comes back just when the session is ending, and
    // CREATENEWUSER tests for that next.
    CHANGEUSERPW(17, 19, 20, 18, u);
}

// Stores ThisUser as a new record and sets UserNum. True is returned only when the record was
// appended; in all other cases UserNum is -1, so nobody counts as logged on.
bool TBBSUser::AppendAccount() {
    TBBSCore& s = *Core;
    RECUSER& u = ThisUser;
    // The names were asked for long before: of two callers who chose the
    // same one at once, the later is asked again for it.
    while (!s.ShutDown) {
        int32_t records = -1;
        const uint8_t r = APPENDNEWUSER(u, records);
        // Both results mean that a name was taken in the meantime. A new one is asked for and the
        // append tried again, for as long as names clash.
        if (r == NewUserHandleTaken || r == NewUserRealNameTaken) {
            AskTakenNameAgain(r == NewUserHandleTaken);
            continue;
        }
        if (r == NewUserAppended) {
            // With 41 returned in records, the new account gets the number 42.
            UserNum = records + 1;
            return true;
        }
        // Any other result is a failure of the file and is not tried again.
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
    // If handles are not asked and the handle is taken, the real name is asked again, because the
    // handle was copied from it. If both are asked, just the name that clashed is asked again and
    // the other stays.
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
    // A list that is missing or cannot be read counts as one without a match, so nothing is
    // refused because of it.
    if (!FILEEXIST(name)) return false;
    TKDLStringList list;
    if (list.LOADFILE(name, false, false, false) != 0) return false;
    const std::string text = STRUPPER(Text);
    for (int32_t i = 0; i < list.Count; ++i) {
        // Spaces at both ends are removed first, so an indented semicolon still marks a comment
        // line. Both sides are in upper case, and a pattern longer than 80 characters is matched
        // by its first 80.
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
    // A Prompt of -1 keeps the refusal silent for callers that show a text of their own, as
    // GETEMAIL does. The result is the same either way.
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
        // With Exact at 0 any answer but an empty one will do; with Exact at 12 nothing but 12
        // characters ends the loop. At shutdown the text is returned as it stands, even if empty
        // or too short.
        if (Exact ? text.size() == Exact : !text.empty()) return text;
    }
}

char TBBSUser::AskKey(uint16_t Prompt, const std::string& Keys) {
    Core->IO->OUTFULL(Core->GETPROMPT(Prompt));
    // The key is meaningful only while the session lasts, so callers test ShutDown before they
    // turn it into a value.
    return static_cast<char>(Core->IO->ONEKEY(Keys, true));
}

// Shared by the handle and the real name, for the application and the settings. A name is stored
// after it has passed all the tests; until then the record keeps what it had.
void TBBSUser::AskName(bool Real, bool Edit, const std::string& Default) {
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    RECUSER& u = ThisUser;
    // Only the handle question offers a default; the real name field starts out empty.
    const std::string start = Real ? std::string() : STRSTRIPPIPE(Default);
    int tries = 0;
    while (!s.ShutDown) {
        io.OUTFULL(s.GETPROMPT(Real ? 6 : 9));
        const std::string name = CleanName(io.GETINPUT(30, 30, 18, start));
        if (s.ShutDown) return;
        // In the settings, Enter on an empty field keeps the name there is.
        if (Edit && name.empty()) return;
        // The tests run in order and stop at the first that refuses, so at most one message is
        // shown and the user base is searched for names that passed the rest. An empty name or a
        // plain number is refused without a message.
        bool refused = name.empty() || ISNUMBER(name);
        if (!refused && CHECKTRASH("badusers.txt", name, 309)) refused = true;
        // A real name needs at least two words: "Ann" is refused, "Ann Example" goes on.
        if (!refused && Real && name.find(' ') == std::string::npos) {
            io.OUTFULLLN(s.GETPROMPT(7));
            refused = true;
        }
        if (!refused) {
            RECUSER other;
            const int32_t found = USEREXISTS(name, "", &other);
            // In the settings, a match with the same permanent index is the user's own record and
            // no clash, so the present name can be typed again.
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
    // In the settings the present value stands in the field and Enter keeps it; in the application
    // the field starts empty. The other questions built on AskText work the same way.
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
    // With US numbers exactly 12 characters are required, so a shorter entry is asked again;
    // otherwise anything from 1 to 15 characters is taken.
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
        // Turning the stored day back into text has to give what was typed. 02/30/80 names no real
        // day and comes back as a different date, so it fails here even if its form is accepted.
        if (DATEVALID(date) && DATEJULIAN2STR(julian, 1) == date) {
            ThisUser.Birthday = julian;
            return;
        }
    }
}

void TBBSUser::GETGENDER(bool Edit) {
    const char key = AskKey(Edit ? 370 : 16, "MFU");
    // Without this test the last key read at a lost connection would replace the stored answer.
    if (!Core->ShutDown) ThisUser.Gender = key;
}

void TBBSUser::GETDATEFORMAT(bool Edit) {
    const char key = AskKey(Edit ? 371 : 152, "123");
    // The digit becomes its number: '2' - '0' is 2.
    if (!Core->ShutDown) ThisUser.DateType = static_cast<uint8_t>(key - '0');
}

void TBBSUser::GETEMAIL(bool Edit) {
    TBBSCore& s = *Core;
    TBBSIO& io = *s.IO;
    RECUSER& u = ThisUser;
    while (!s.ShutDown) {
        io.OUTFULL(s.GETPROMPT(Edit ? 440 : 439));
        // The field starts with the present address in both modes, and its limit of 60 matches the
        // length MailCode allows for the receiver.
        const std::string mail = io.GETINPUT(40, 60, 11, u.Email.str());
        if (s.ShutDown) return;
        if (ISVALIDEMAIL(mail) && !CHECKTRASH("bademail.txt", mail, -1)) {
            // A different address has not been validated, so the date is cleared. The comparison
            // must come before the assignment, after which the two would always be equal.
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
    // N counts from 1 and indexes both the configuration and the answers as N - 1, so values
    // outside 1 to 10 are turned away before either array is touched.
    if (N < 1 || N > 10) return;
    TBBSIO& io = *Core->IO;
    const RECOPTIONALFIELD& f = BBSCFG.OptionalField[N - 1];
    auto& answer = ThisUser.OptionalData[N - 1];
    if (f.Kind == 9) {
        const bool yes = io.GETYN(Core->GETPROMPT(Prompt), true);
        // A yes/no field is stored as text, since all optional answers share one kind of field.
        if (!Core->ShutDown) answer = yes ? "YES" : "NO";
        return;
    }
    // Kinds 1 to 7 become input modes 11 to 17, so kind 3 gives 13. Kind 8 gives 20, and anything
    // else falls back to mode 1.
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

void TBBSUser::AskZeroOne(uint8_t& Setting, bool Edit, const std::string& Data, uint16_t Prompt) {
    // The settings menu can pass the value along: "20 1" reaches this point with "1" and sets it
    // without a question. Other text, or a call from the application, leads to the question.
    if (Edit && !Data.empty() && (Data[0] == '0' || Data[0] == '1')) {
        Setting = static_cast<uint8_t>(Data[0] - '0');
        return;
    }
    const char key = AskKey(Prompt, "01");
    if (!Core->ShutDown) Setting = static_cast<uint8_t>(key - '0');
}

void TBBSUser::GETMSGLIST(bool Edit, const std::string& Data) {
    AskZeroOne(ThisUser.MReadType, Edit, Data, Edit ? 397 : 398);
}

void TBBSUser::GETFILELIST(bool Edit, const std::string& Data) {
    AskZeroOne(ThisUser.FileList, Edit, Data, Edit ? 374 : 320);
}

void TBBSUser::GETSCREENSIZE(bool Edit) {
    TBBSIO& io = *Core->IO;
    // Both defaults are set before the prompts are shown, so that the prompt texts can name them.
    io.PromptInfo[1] = STRI2S(BBSCFG.DefaultScreenCols);
    io.PromptInfo[2] = STRI2S(BBSCFG.DefaultScreenLines);
    io.OUTFULL(Core->GETPROMPT(Edit ? 554 : 553));
    int64_t cols = STRS2I(io.GETINPUT(3, 3, 12, STRI2S(io.ScreenCols)));
    if (Core->ShutDown) return;
    io.OUTFULL(Core->GETPROMPT(Edit ? 372 : 153));
    int64_t rows = STRS2I(io.GETINPUT(2, 2, 12, STRI2S(io.ScreenRows)));
    if (Core->ShutDown) return;
    // Both answers are in before either is used, so a session that ends between the questions
    // keeps its old size. Zero stands for the configured default; the fields limit columns to
    // three digits and rows to two.
    if (cols <= 0) cols = BBSCFG.DefaultScreenCols;
    if (rows <= 0) rows = BBSCFG.DefaultScreenLines;
    io.SETTERMINALSIZE(static_cast<int32_t>(cols), static_cast<int32_t>(rows));
}
