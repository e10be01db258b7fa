// The menu engine's commands: EXECUTECOMMAND and its groups (BBS_Menus).
#include "menus/BBS_Menus.h"

#include <algorithm>

#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "menus/BBS_ANSIVIEWER.h"
#include "menus/BBS_DOORS.h"
#include "menus/BBS_GENERAL.h"
#include "menus/BBS_KELVOXDOS.h"
#include "menus/BBS_NODECHAT.h"
#include "menus/BBS_USERCHAT.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_TELNET.h"
#include "session/BBS_User.h"
#include "ui/BBS_EDIT_TEXT.h"
#include "ui/BBS_Edit_Ansi.h"
#include "ui/bbs_Ansi_Help.h"

// ---------------------------------------------------------------------------
// Commands

void TMenuEngine::TOGGLEACCESSFLAGS(const std::string& Flags, uint8_t Set) {
    if (!Session || !Session->User) return;
    RECUSER& user = Session->User->ThisUser;
    // The record is packed: work on a copy of the set.
    ACCESSFLAGTYPE flags = Set == 2 ? user.AF2 : user.AF1;
    std::size_t i = 0;
    while (i < Flags.size()) {
        const char sign = Flags[i];
        const char letter = i + 1 < Flags.size() ? Flags[i + 1] : 0;
        if ((sign == '+' || sign == '-' || sign == '!') && letter >= 'A' && letter <= 'Z') {
            const ACCESSFLAGTYPE bit = ACCESSFLAGTYPE{1} << (letter - 64);
            if (sign == '+')
                flags |= bit;
            else if (sign == '-')
                flags &= ~bit;
            else
                flags ^= bit;
            i += 2;
        } else {
            ++i;
        }
    }
    if (Set == 2)
        user.AF2 = flags;
    else
        user.AF1 = flags;
}

uint8_t TMenuEngine::EXECUTECOMMAND(const std::string& Cmd, const std::string& Data_) {
    if (Cmd.size() != 2 || Cmd[0] < '!' || Cmd[0] > 'X') return mcNone;
    TBBSCore& s = *Session;
    TBBSIO& io = *s.IO;
    TBBSUser& user = *s.User;
    const char code = Cmd[1];
    // Commands that pass the option text on as a short text.
    const std::string data = Data_.substr(0, 255);
    switch (Cmd[0]) {
    case '!':
        SemaphoreCommand(code, data);
        return mcNone;
    case '*':
        return SysopCommand(code, data);
    case '-':
        return EngineCommand(code, Data_);
    case 'A':
        if (code == 'E') {
            AUTOSIG_EDIT();
        } else if (code == 'T') {
            if (STRHASUPPER(data, "/NOASK"))
                user.ThisUser.SigUse = user.ThisUser.SigUse ? 0 : 1;
            else
                user.ThisUser.SigUse = io.GETYN(s.GETPROMPT(335), false) ? 1 : 0;
        } else if (code == 'V') {
            AUTOSIG_VIEW();
        }
        return mcNone;
    case 'B':
        if (code == 'A') ADD_BBS_LIST(data);
        if (code == 'L') VIEW_BBS_LIST(true, data);
        if (code == 'S') VIEW_BBS_LIST(false, data);
        return mcNone;
    case 'D':
        EXECUTEDOOR(code == '3', code == 'X', Data_);
        return mcNone;
    case 'F':
        return FileCommand(code, data);
    case 'G':
        return GeneralCommand(code, Data_);
    case 'I':
        if (code == 'R') TELNETCLIENT(&s, 1, data);
        if (code == 'S') TELNETCLIENT(&s, 2, data);
        if (code == 'T') TELNETCLIENT(&s, 0, data);
        return mcNone;
    case 'M':
        return MessageCommand(code, data);
    case 'N':
        if (code == 'A') SETNODEACTION(data, true);
        if (code == 'C') NODE_CHAT();
        if (code == 'P') PAGEUSERFORCHAT(0);
        if (code == 'S') SEND_NODE_MESSAGE(3, data, 0);
        if (code == 'W') WHOSONLINE(STRHASUPPER(data, "/SCAN"));
        return mcNone;
    case 'O':
        if (!s.Msgs) return mcNone;
        if (code == 'D') s.Msgs->DOWNLOADQWK(user.ThisUser.QwkExtended != 0, data);
        if (code == 'S') s.Msgs->TOGGLENEWSCAN(true, data);
        if (code == 'U') s.Msgs->UPLOADREP();
        return mcNone;
    case 'P':
        return code >= 'A' && code <= 'Z' ? mcChanged : mcNone;
    case 'Q':
        if (!s.FileBase) return mcNone;
        if (code == 'A') s.FileBase->BATCHADD();
        if (code == 'C') s.FileBase->BATCHCLEAR();
        if (code == 'D') s.FileBase->BATCHDELETE();
        if (code == 'L') s.FileBase->BATCHLIST();
        return mcNone;
    case 'T':
        if (code == 'D') ADD_TIMEBANK();
        if (code == 'W') GET_TIMEBANK();
        return mcNone;
    case 'U':
        if (code == 'F') user.EDITTWITFILTER();
        return mcNone;
    case 'V':
        if (code == 'A') ADD_BOOTH();
        if (code == 'D') VOTING_BOOTH_DELETE();
        if (code == 'N') VOTING_BOOTH_NEW(STRHASUPPER(data, "/F"));
        if (code == 'R') VOTING_RESULT(static_cast<uint8_t>(STRS2I(data)));
        if (code == 'V') {
            std::string rest = data;
            const bool forced = PULLOPTION(rest, "/F");
            VOTING_BOOTH(forced, static_cast<int16_t>(STRS2I(rest)));
        }
        return mcNone;
    case 'X':
        return MatrixCommand(code, data);
    default:
        return mcNone;
    }
}

void TMenuEngine::SemaphoreCommand(char Code, const std::string& Data_) {
    TBBSCore& s = *Session;
    const std::string name = JUSTFILE(STRREPLACE(Data_, "@NODE", STRI2S(s.NodeNum)));
    if (name.empty()) return;
    const std::string file = BBSCFG.SemaphorePath.str() + name;
    if (Code == 'C') {
        const TBBSUser& user = *s.User;
        std::string text = user.UserNum != -1
                               ? STRI2S(user.ThisUser.PermIdx) + "\n" + user.ThisUser.Handle.str()
                               : std::string("-1\n");
        // APPENDTEXT ends the block with the empty last line.
        text += "\n" + STRI2S(s.NodeNum) + "\n";
        APPENDTEXT(file, text);
    } else if (Code == 'D') {
        FILEERASE(file);
    } else if (Code == 'E') {
        s.User->GroupSelected = FILEEXIST(file) ? 1 : 0;
    }
}

uint8_t TMenuEngine::SysopCommand(char Code, std::string Data_) {
    TBBSCore& s = *Session;
    TBBSIO& io = *s.IO;
    if (!PULLOPTION(Data_, "/NOPW") &&
        !io.GETPW(s.GETPROMPT(493), s.GETPROMPT(417), STRUPPER(BBSCFG.SysopPassword.str())))
        return mcNone;
    auto editor = [&Data_](char Letter, bool WithData) {
        MENULINKS->ConfigExecuteEditor(Letter, WithData ? Data_ : std::string());
    };
    switch (Code) {
    case '#':
        editor('M', true);
        return mcChanged;
    case 'A': editor('A', false); break;
    case 'F': editor('F', false); break;
    case 'G': editor('G', false); break;
    case 'L': editor('L', false); break;
    case 'M': editor('B', false); break;
    case 'P': editor('P', false); break;
    case 'R': editor('R', false); break;
    case 'D':
        if (s.User->ThisUser.Security == 255) KELVOXDOS();
        break;
    case 'E':
        MENULINKS->ConfigEvents();
        break;
    case 'S':
        MENULINKS->ConfigMainMenu();
        break;
    case 'T':
        MENULINKS->ConfigThemeEditor(false, "");
        break;
    case 'U': editor('U', false); break;
    case 'Y':
        s.Recycle = 1;
        io.BUFFLUSH();
        s.CLOSESESSION(0);
        break;
    case '1': {
        const bool open = PULLOPTION(Data_, "/OPEN");
        EDITTEXTFILE(true, open, Data_, false);
        break;
    }
    case '2': {
        const bool open = PULLOPTION(Data_, "/OPEN");
        EDITANSIFILE(true, open, Data_);
        break;
    }
    case '3':
        NODESNOOP();
        break;
    case '4':
        MENULINKS->ViewLogFiles();
        break;
    default:
        break;
    }
    return mcNone;
}

uint8_t TMenuEngine::EngineCommand(char Code, const std::string& Data_) {
    TBBSCore& s = *Session;
    TBBSIO& io = *s.IO;
    TBBSUser& user = *s.User;
    switch (Code) {
    case 'B':
        return mcBreak;
    case 'D':
        TOGGLEACCESSFLAGS(Data_, 2);
        break;
    case 'F':
        TOGGLEACCESSFLAGS(Data_, 1);
        break;
    case 'G':
        GENERATEMENU(static_cast<int16_t>(STRS2I(Data_)), true);
        break;
    case 'I':
        TimerCount = static_cast<int32_t>(STRS2I(Data_));
        break;
    case 'M':
        if (STRUPPER(Data_.substr(0, 5)) == "/ADD ")
            PARSEMARQUEETEXT(Data_.substr(5), true, Scroll);
        else if (STRUPPER(Data_) == "/RESET")
            PARSEMARQUEETEXT(Data->Info.Marquee, false, Scroll);
        else
            PARSEMARQUEETEXT(Data_, false, Scroll);
        break;
    case 'N':
        user.GroupSelected = io.GETYN(Data_, false) ? 1 : 0;
        break;
    case 'P': {
        const std::size_t semi = Data_.find(';');
        const std::string question = Data_.substr(0, semi);
        const std::string answer = semi == std::string::npos ? std::string() : Data_.substr(semi + 1);
        user.GroupSelected = io.GETPW(question, s.GETPROMPT(417), STRUPPER(answer)) ? 1 : 0;
        break;
    }
    case 'R':
        user.GroupSelected = static_cast<uint8_t>(STRS2I(Data_));
        break;
    case 'S':
        s.LOG(1, Data_);
        break;
    case 'V':
        user.VALIDATEEMAIL(Data_.substr(0, 255));
        break;
    case 'Y':
        user.GroupSelected = io.GETYN(Data_, true) ? 1 : 0;
        break;
    default:
        break;  // -K and the unused codes do nothing
    }
    return mcNone;
}

uint8_t TMenuEngine::FileCommand(char Code, std::string Data_) {
    TBBSCore& s = *Session;
    TFileBaseLink* f = s.FileBase;
    if (!f) return mcNone;
    switch (Code) {
    case 'A': f->CHANGEFILEAREA(Data_); break;
    case 'D':
        s.IO->OUTFILE("download", true, 0, false, true, true);
        if (f->BatchCount > 0 && s.IO->GETYN(s.GETPROMPT(85), true))
            f->DOWNLOADBATCH();
        else
            f->DOWNLOADFILE();
        break;
    case 'F': f->DOWNLOADFILELIST(STRUPPER(Data_)); break;
    case 'G': f->FILEGROUPCHANGE(Data_, true, true); break;
    case 'I': f->AREAINDEX(Data_); break;
    case 'L': f->LISTFILES(1, STRUPPER(Data_)); break;
    case 'N': f->NEWFILESCAN(Data_.empty() ? ' ' : UPCASE(Data_[0])); break;
    case 'P': f->SETFILESCANDATE(); break;
    case 'S': f->FILESEARCH(); break;
    case 'U': {
        const bool current = PULLOPTION(Data_, "/CURRENT");
        f->UPLOADFILE(current);
        break;
    }
    case 'V': f->VIEWFILE(); break;
    case 'Z': f->TOGGLEFILENEWSCAN(Data_); break;
    case '1': f->MASSUPLOAD(); break;
    case '2': f->DIRECTORYEDITOR(false, ""); break;
    case '3': f->SENDFILE(Data_); break;
    default: break;
    }
    return mcNone;
}

void TMenuEngine::DisplayFile(std::string Data_) {
    TBBSIO& io = *Session->IO;
    const bool onlyNew = PULLOPTION(Data_, "/NEW");
    const bool noAbort = PULLOPTION(Data_, "/ABORT");
    const bool noCodes = PULLOPTION(Data_, "/MCI");
    const std::string rest = STRSTRIPB(Data_, ' ');
    if (!rest.empty() && rest[0] == '@') {
        const int64_t speed = STRS2I(STRWORDGET(2, rest, '@'));
        const std::string mode = STRUPPER(STRWORDGET(3, rest, '@'));
        const std::string file = STRWORDGET(4, rest, '@');
        io.OUTFILE(file, mode == "TRUE", static_cast<int32_t>(speed), onlyNew, !noAbort, !noCodes);
        if (mode == "END") io.PAUSESCREEN();
    } else {
        io.OUTFILE(rest, true, 0, onlyNew, !noAbort, !noCodes);
    }
}

void TMenuEngine::HangUp(std::string Data_) {
    TBBSCore& s = *Session;
    s.LOG(1, "User logged off");
    s.IO->BUFFLUSH();
    if (PULLOPTION(Data_, "/RECYCLE")) {
        s.Recycle = 1;
        s.LOG(1, "Recycling session");
    }
    s.CLOSESESSION(0);
}

uint8_t TMenuEngine::GeneralCommand(char Code, std::string Data_) {
    TBBSCore& s = *Session;
    TBBSIO& io = *s.IO;
    const std::string data = Data_.substr(0, 255);
    switch (Code) {
    case '1': SHOWBBSHISTORY(static_cast<uint16_t>(STRS2I(data))); break;
    case 'A': ANSIGALLERY(Data_); break;
    case 'D': DisplayFile(data); break;
    case 'E': s.User->EDITUSERSETTINGS(data); break;
    case 'H':
        if (s.FileBase && s.FileBase->BatchCount > 0) {
            io.PromptInfo[1] = STRI2S(s.FileBase->BatchCount);
            if (io.GETYN(s.GETPROMPT(121), false)) s.FileBase->DOWNLOADBATCH();
        }
        io.OUTFILE("logoff", true, 0, false, true, true);
        HangUp(data);
        break;
    case 'I': HangUp(data); break;
    case 'L': SHOWLASTCALLERS(static_cast<uint8_t>(STRS2I(data))); break;
    case 'N': SHOWONELINERS(data); break;
    case 'O':
        BarPos = 0;
        MenuOld = MenuName;
        MenuName = data.substr(0, 20);
        return mcChanged;
    case 'P': s.NodeInfo.Reserved = 1; break;
    case 'R': {
        if (StackPos == 0) break;
        MenuOld = MenuName;
        MenuName = Stack[StackPos].Name;
        BarPos = Stack[StackPos].BarPos;
        --StackPos;
        if (STRHASUPPER(data, "/CURSOR")) BarPos = 0;
        NoFirstCmd = STRHASUPPER(data, "/NOEXEC") ? 1 : 0;
        return mcChanged;
    }
    case 'S':
        MenuOld = MenuName;
        if (StackPos == MenuStackSize) {
            for (int i = 1; i < MenuStackSize; ++i) Stack[static_cast<std::size_t>(i)] = Stack[static_cast<std::size_t>(i + 1)];
            --StackPos;
        }
        ++StackPos;
        Stack[StackPos] = RECMENUSTACK{MenuName, BarPos};
        MenuName = data.substr(0, 20);
        return mcChanged;
    case 'T':
        io.OUTFULL(Data_);
        io.BUFFLUSH();
        break;
    case 'U': SHOWUSERLIST(STRUPPER(data)); break;
    case 'V': ANSIVIEWER(Data_); break;
    case 'X':
        if (SESSIONLINKS->ExecuteKPL(nullptr, data, false) == 2) return mcChanged;
        break;
    case 'Y':
        SESSIONLINKS->ExecutePython(false, data);
        break;
    case 'Z':
        SESSIONLINKS->ExecutePython(true, data);
        break;
    case '?': {
        TAnsiMenuHelp help;
        help.OPENHELP(s.Theme.TextPath.str() + data + ";ansihelp;INDEX");
        break;
    }
    default: break;
    }
    return mcNone;
}

uint8_t TMenuEngine::MessageCommand(char Code, const std::string& Data_) {
    TMsgBaseLink* m = Session->Msgs;
    if (!m) return mcNone;
    const std::string upper = STRUPPER(Data_);
    const char first = Data_.empty() ? ' ' : UPCASE(Data_[0]);
    switch (Code) {
    case 'A': m->CHANGEAREA(Data_); break;
    case 'C': m->CHECKEMAIL(Data_); break;
    case 'D': m->SETMESSAGEPOINTERS(STRHASUPPER(Data_, "/ALL"), -1, 0); break;
    case 'F': m->VIEWDRAFTMESSAGES(STRHASUPPER(Data_, "/SCAN") ? 1 : 0); break;
    case 'G': m->MESSAGEGROUPCHANGE(Data_, true, true); break;
    case 'I': m->NEWINDEXREADER(Data_); break;
    case 'L': m->NETMAILLOOKUP(true, "", ""); break;
    case 'M': m->SENDMASSEMAIL(); break;
    case 'N': m->MESSAGENEWSCAN(upper); break;
    case 'P': m->POSTMESSAGE(false, Data_, 0, "", "", m->MBase, ""); break;
    case 'Q': m->MESSAGEQUICKSCAN(upper); break;
    case 'R': m->READMESSAGES(first, Data_.size() > 2 ? Data_.substr(2) : std::string(), ""); break;
    case 'S': m->GLOBALMESSAGESEARCH(first); break;
    case 'V': m->VIEWSENTEMAIL(); break;
    case 'W': m->POSTMESSAGE(true, Data_, 0, "", "", m->MBase, ""); break;
    case 'X': m->POSTTEXTFILE(Data_, false); break;
    case 'Z': m->TOGGLENEWSCAN(false, Data_); break;
    default: break;
    }
    return mcNone;
}

uint8_t TMenuEngine::MatrixCommand(char Code, std::string Data_) {
    TBBSCore& s = *Session;
    TBBSIO& io = *s.IO;
    TBBSUser& user = *s.User;
    const std::string matrixPW = BBSCFG.MatrixPassword.str();
    switch (Code) {
    case 'A':
        io.OUTFILE("newuser", true, 0, false, true, true);
        if (io.GETYN(s.GETPROMPT(269), false)) {
            user.CREATENEWUSER("");
            user.USERLOGON2();
            user.MatrixDone = user.UserNum != -1 && BBSCFG.LoginAfterApply ? 1 : 0;
        }
        MenuName = BBSCFG.MatrixMenu.str();
        return mcChanged;
    case 'C':
        if (user.GETMATRIXUSER()) {
            if (HasAccess(BBSCFG.MatrixACS.str())) {
                io.PromptInfo[1] = matrixPW.empty() ? "<None>" : matrixPW;
                io.OUTFULLLN(s.GETPROMPT(270));
            } else {
                io.OUTFULLLN(s.GETPROMPT(271));
            }
        }
        return mcNone;
    case 'L': {
        if (user.UserNum == -1 && PULLOPTION(Data_, "/FULL")) {
            user.MatrixDone = 1;
            return mcChanged;
        }
        uint8_t result = mcNone;
        if (matrixPW.empty()) {
            if (user.GETMATRIXUSER()) {
                if (HasAccess(BBSCFG.MatrixACS.str())) {
                    user.MatrixDone = 1;
                    result = mcChanged;
                } else {
                    io.OUTFULLLN(s.GETPROMPT(271));
                }
            }
        } else if (io.GETPW(s.GETPROMPT(272), s.GETPROMPT(423), STRUPPER(matrixPW)) &&
                   user.GETMATRIXUSER()) {
            user.MatrixDone = 1;
            result = mcChanged;
        }
        ++user.MatrixTries;
        if (!user.MatrixDone && user.MatrixTries >= BBSCFG.LoginAttempts) s.CLOSESESSION(0);
        return result;
    }
    case 'P':
        s.NodeInfo.Reserved = 1;
        return mcNone;
    case 'V':
        if (user.GETMATRIXUSER()) user.VALIDATEEMAIL(Data_);
        return mcNone;
    default:
        return mcNone;
    }
}
