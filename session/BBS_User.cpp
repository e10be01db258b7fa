#include "session/BBS_User.h"

#include "data/BBS_DATABASE.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"

TBBSUser::TBBSUser(TBBSCore* Owner) : Core(Owner) { RESETUSERSESSION(); }

TBBSUser::~TBBSUser() = default;

void TBBSUser::RESETUSERSESSION() {
    RESETUSERDEFAULTS(ThisUser);
    Security = RECSECURITY{};
    UserNum = -1;
    GroupSelected = 0;
    IgnoreGroup = 0;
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
