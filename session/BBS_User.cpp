#include "session/BBS_User.h"

#include <cmath>
#include <cstring>

#include "data/BBS_DATABASE.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_Strings.h"
#include "msgbase/BBS_MsgBase.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"

namespace {

bool IsOperator(char C) {
    return C == '!' || C == '%' || C == '&' || C == '(' || C == ')' || C == '^' || C == '|';
}

bool IsConditionLetter(char C) { return C != 0 && std::strchr("ADEFGHMNOSTUWXZ", C) != nullptr; }

// Letter L of a flag set is bit (code of L - 64); anything but A..Z is false.
bool HasFlag(ACCESSFLAGTYPE Flags, char Letter) {
    if (Letter < 'A' || Letter > 'Z') return false;
    return (Flags >> (Letter - 64)) & 1u;
}

// The message base object is made by a library above this one, whose type
// information the session library does not link; its fields are read here
// without the sanitizer's dynamic type check.
struct TMsgFacts {
    bool Present = false;
    int32_t DraftCount = 0;
    std::string SysopACS;
    bool ReadingSender = false;  // a message is being read in an open base
    TMSGBASEJAM* Base = nullptr;
};

__attribute__((no_sanitize("vptr"))) TMsgFacts MsgFacts(const TMsgBase* Msgs) {
    TMsgFacts f;
    if (!Msgs) return f;
    f.Present = true;
    f.DraftCount = Msgs->DraftCount;
    f.SysopACS = Msgs->MBase.SysopACS.str();
    f.ReadingSender = Msgs->Reading && Msgs->MsgBase;
    f.Base = Msgs->MsgBase;
    return f;
}

}  // namespace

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
}

void TBBSUser::USERLOGON1(const std::string&, uint8_t) {
    if (!Core || Core->ShutDown || !Core->IO) return;
    TBBSIO& io = *Core->IO;
    io.Graphics = 0;
    io.OUTFILE("prelogon", true, 0, false, true, true);
    if (Core->ShutDown) return;
    io.PURGEINPUTBUFFER();
    const int attempts = BBSCFG.LoginAttempts ? BBSCFG.LoginAttempts : 1;
    io.PromptInfo[1] = "1";
    io.PromptInfo[2] = STRI2S(attempts);
    io.PromptInfo[3] = STRI2S(attempts - 1);
    io.OUTFULL(Core->GETPROMPT(0));
    const std::string name = STRSTRIPB(io.GETINPUT(30, 30, 18, ""), ' ');
    (void)name;  // nobody is logged on in this form
}

void TBBSUser::UPDATELASTCALLER() {
    // Nobody is logged on in this form, so there is no record to complete.
}

// ---------------------------------------------------------------------------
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
    const TMsgFacts msgs = MsgFacts(Core ? Core->Msgs : nullptr);
    switch (C) {
    case '1': return u.Posts > LogonPosts;
    case '2': return u.Emails > LogonEmails;
    case '3': return u.ULs > LogonUploads;
    case '4': return u.DLs > LogonDownloads;
    case '5': return u.Doors > LogonDoors;
    case 'A': return Core && Core->NodeInfo.Available;
    case 'C': return u.LastOn == 0;
    case 'D': return msgs.DraftCount > 0;
    case 'F': return u.CallsToday == 1;
    case 'I': return Core && Core->NodeInfo.Invisible;
    case 'K': return GroupSelected != 0;
    case 'M': {
        if (!msgs.Present) return false;
        if (!InSysopCheck) {
            InSysopCheck = true;
            const bool sysop = ACCESS(msgs.SysopACS);
            InSysopCheck = false;
            if (sysop) return true;
        }
        return msgs.ReadingSender && SESSIONLINKS.MessageSender &&
               ISTHISUSER(SESSIONLINKS.MessageSender(msgs.Base));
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
