#include "config/BBS_CFG_USEREDIT.h"

#include <cstring>
#include <vector>

#include "config/BBS_CFG_COMMON.h"
#include "config/BBS_CFG_QWKNET.h"
#include "config/BBS_CFG_SECLEVEL.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_Strings.h"
#include "menus/BBS_GENERAL.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_MenuInput.h"
#include "ui/BBS_Ansi_Schemes.h"

namespace {

constexpr char KeyCtrlN = 14, KeyCtrlP = 16, KeyCtrlU = 21;

const TCfgField Information[] = {
    {"Handle", CfgNoKey, 109, cfStr, 30, 30, 0, 0, "", "User's handle/alias"},
    {"Real Name", CfgNoKey, 140, cfStr, 30, 30, 0, 0, "", "User's real name"},
    {"Address", CfgNoKey, 171, cfStr, 30, 30, 0, 0, "", "User's street address"},
    {"City", CfgNoKey, 202, cfStr, 25, 25, 0, 0, "", "User's city and state"},
    // The record's zip code holds 9 characters (the home phone follows at
    // 238), so a tenth would overwrite the phone's length byte.
    {"Zip Code", CfgNoKey, 228, cfStr, 10, 9, 0, 0, "", "User's postal code"},
    {"Home Phone", CfgNoKey, 238, cfStr, 15, 15, 0, 0, "", "User's home phone number"},
    {"Data Phone", CfgNoKey, 254, cfStr, 15, 15, 0, 0, "", "User's data phone number"},
    {"E-Mail", CfgNoKey, 275, cfStr, 36, 40, 0, 0, "", "User's email address"},
    {"Validated", CfgNoKey, 1408, cfUnix, 0, 0, 0, 0, "", "Email validation date MM/DD/YY (01/01/70 = Never)"},
    {"User Note", CfgNoKey, 946, cfStr, 30, 30, 0, 0, "", "User's user note"},
    {"Gender", CfgNoKey, 274, cfChar, 0, 0, 0, 0, "", "User's gender: M/Male  F/Female  U/Undisclosed"},
    {"Birthdate", CfgNoKey, 270, cfJulian, 0, 0, 0, 0, "", "User's birthdate (MM/DD/YY)"},
    {"IP Address", CfgNoKey, 1047, cfStr, 45, 45, 0, 0, "", "Last connected IP"},
    {"Hostname", CfgNoKey, 1093, cfStr, 40, 80, 0, 0, "", "Last connected hostname"},
};

const TCfgField Settings1[] = {
    {"Security", CfgNoKey, 1006, cfNum, 3, 0, 0, 255, "", "User's security level", 0, false, 2},
    {"Flags #1", CfgNoKey, 998, cfFlags, 0, 0, 0, 0, "", "User's access flags: Set 1"},
    {"Flags #2", CfgNoKey, 1002, cfFlags, 0, 0, 0, 0, "", "User's access flags: Set 2"},
    {"Time Left", CfgNoKey, 1277, cfNum, 4, 0, 0, 1440, "", "Total number of minutes left for today"},
    {"Time Bank", CfgNoKey, 1279, cfNum, 5, 0, 0, 65000, "", "Total minutes in time bank"},
    {"Expires", CfgNoKey, 1008, cfJulian, 0, 0, 0, 0, "", "User's account expiration date (00/00/00: Disabled)"},
    {"Expire To", CfgNoKey, 1012, cfNum, 3, 0, 0, 255, "", "Security profile to give user after expiration"},
    {"Theme", CfgNoKey, 977, cfStr, 20, 20, 0, 0, "", "Filename of user's theme"},
    {"Start Menu", CfgNoKey, 1017, cfStr, 20, 20, 0, 0, "", "Menu loaded after login (Blank/Use Defaults)"},
    {"Archive", CfgNoKey, 1038, cfStr, 4, 4, 0, 0, "", "User's archive type extension"},
    {"Protocol", CfgNoKey, 1402, cfChar, 0, 0, 0, 0, "", "Default protocol hotkey"},
};

const TCfgField Settings2[] = {
    {"Hot Keys", CfgNoKey, 1396, cfYesNo, 0, 0, 0, 0, "", "User's hotkey input status"},
    {"Auto-Sig", CfgNoKey, 1390, cfYesNo, 0, 0, 0, 0, "", "Use auto signature?"},
    {"Taglines", CfgNoKey, 1045, cfChoice, 0, 0, 0, 3, "Ask Off Auto_Global Auto_Personal", "User's tagline mode"},
    {"Date Format", CfgNoKey, 1044, cfChoice, 0, 0, 1, 3, "MM/DD/YY DD/MM/YY YY/MM/DD", "User's date format"},
    {"FS Editor", CfgNoKey, 1388, cfChoice, 0, 0, 0, 1, "Line Full", "User's full screen editor setting"},
    {"Quote Window", CfgNoKey, 1399, cfYesNo, 0, 0, 0, 0, "", "User's FS editor quote window status"},
    {"File Listing", CfgNoKey, 1389, cfChoice, 0, 0, 0, 1, "Standard Full", "User's file listing type"},
    {"Msg Reader", CfgNoKey, 1397, cfChoice, 0, 0, 0, 1, "Standard Full", "Full screen message reader status"},
    {"Msg Index", CfgNoKey, 1398, cfYesNo, 0, 0, 0, 0, "", "Start reading at message index"},
    {"Mail Index", CfgNoKey, 1400, cfYesNo, 0, 0, 0, 0, "", "Start reading email at message index"},
    {"Node Chat", CfgNoKey, 1401, cfChoice, 0, 0, 0, 1, "Standard Full", "User's node chat type"},
    {"QWKE Packet", CfgNoKey, 1403, cfYesNo, 0, 0, 0, 0, "", "Use QWKE (instead of QWK)"},
    {"QWK Files", CfgNoKey, 1043, cfYesNo, 0, 0, 0, 0, "", "New files in QWK?"},
};

const TCfgField Statistics[] = {
    {"First Call", CfgNoKey, 1235, cfUnix, 0, 0, 0, 0, "", "Date of first call (MM/DD/YY)"},
    {"Last Call", CfgNoKey, 1239, cfUnix, 0, 0, 0, 0, "", "Date of last call (MM/DD/YY)"},
    {"Calls", CfgNoKey, 1243, cfNum, 7, 0, 0, 9999999, "", "Total number of calls to the BBS"},
    {"Calls Today", CfgNoKey, 1247, cfNum, 5, 0, 0, 65000, "", "Total number of calls today"},
    {"Downloads", CfgNoKey, 1249, cfNum, 5, 0, 0, 65000, "", "Total number of downloads"},
    {"DLs Today", CfgNoKey, 1251, cfNum, 5, 0, 0, 65000, "", "Total downloads today"},
    {"DL KB", CfgNoKey, 1253, cfNum, 10, 0, 0, 2000000000, "", "Total downloads in kilobytes"},
    {"DL KB Today", CfgNoKey, 1257, cfNum, 10, 0, 0, 2000000000, "", "Downloads in kilobytes today"},
    {"Uploads", CfgNoKey, 1261, cfNum, 10, 0, 0, 2000000000, "", "Total number of uploads"},
    {"Upload KB", CfgNoKey, 1265, cfNum, 10, 0, 0, 2000000000, "", "Total uploads in kilobytes"},
    {"Msg Posts", CfgNoKey, 1269, cfNum, 10, 0, 0, 2000000000, "", "Total number of message posts"},
    {"E-Mails", CfgNoKey, 1273, cfNum, 5, 0, 0, 65000, "", "Number of e-mails sent", 0, false, 4},
    {"Doors", CfgNoKey, 1428, cfNum, 10, 0, 0, 2000000000, "", "Number of doors executed"},
    {"Last PW Date", CfgNoKey, 1013, cfJulian, 0, 0, 0, 0, "", "Date of last password change (MM/DD/YY)"},
};

struct FlagBit {
    const char* Label;
    uint32_t Bit;
    const char* Help;
};

const FlagBit Flags[] = {
    {"Deleted", UserDeleted, "Is this account marked as deleted?"},
    {"Never Delete", UserNoKill, "User is exempt from deletion"},
    {"Locked Out", UserLockedOut, "Is this account locked out of the system?"},
    {"No Ratios", UserNoRatio, "Ignore file ratios?"},
    {"No CallStats", UserNoCallStats, "Exclude from caller stats?"},
    {"No PW Change", UserNoPWChange, "Exclude from forced password change"},
    {"No History", UserNoHistory, "Exclude from BBS history stats"},
    {"No Timeout", UserNoTimeout, "Exclude from inactivity timeout"},
    {"Force New PW", UserForcePWChange, "Force password change on next login"},
    {"Whitelist IP", UserWhitelistIP, "Whitelist IP on login"},
    {"Invisible", UserInvisible, "User always logs in as invisible"},
    {"Qwk Account", UserQwkNetwork, "User is a QWK network account"},
};

// A masked question in a box: the sysop's typing is never shown.
std::string AskSecret(const std::string& Prompt) {
    const std::string title = "Password";
    TAnsiMenuBox box;
    TAnsiMenuInput input;
    SETTHEMEBOX(&box, nullptr, nullptr, &title, &input, -1);
    input.ExitKeys = "\r\x1b";
    box.OPEN(25, 10, 55, 15);
    WRITEXY(27, 12, CFGTHEMETEXTLO, Prompt);
    std::string t = input.GETSTR(27, 13, 25, 25, 4, "");
    box.CLOSE();
    return input.ExitCode == '\x1b' ? std::string() : t;
}

// Asks a new password twice; empty when the sysop gave up or they differ.
std::string AskNewPassword(const std::string& First, const std::string& Second) {
    const std::string a = AskSecret(First);
    if (a.empty()) return {};
    const std::string b = AskSecret(Second);
    if (b.empty()) return {};
    if (a != b) {
        SHOWMSGBOX(0, "Passwords do not match", false, -1);
        return {};
    }
    return a;
}

void SetPassword(RECUSER& U, const std::string& Password) {
    SETUSERPW(BBSCFG.PWStorage, Password, U.Password, BBSCFG.PWIterations);
    U.LastPWChange = CURDATEJULIAN();
}

struct EditState {
    RECUSER* User;
    TCfgValues* Values = nullptr;
    bool Changed = false;
};

void ONOPEN(void*) {
    WRITEXY(60, 13, CFGTHEMETEXTLO, "CTRL+U Upgrade");
    WRITEXY(60, 14, CFGTHEMETEXTLO, "CTRL+P Reset PW");
}

void ONCUSTOM(char Key, bool& Redraw, bool& Changed, void* Data) {
    EditState& st = *static_cast<EditState*>(Data);
    RECUSER& u = *st.User;
    if (Key == KeyCtrlP) {
        if (!SHOWMSGBOX(1, "Change user password", false, -1)) return;
        const std::string pw = AskNewPassword("Enter new password", "Confirm password");
        if (pw.empty()) return;
        // The form's values go into the record first and come back after,
        // so neither the step nor the edits so far are lost.
        st.Values->STORE();
        SetPassword(u, pw);
        st.Values->LOAD();
        st.Changed = Changed = true;
        Redraw = true;
    } else if (Key == KeyCtrlU) {
        // Only a level chosen applies: Escape (-1) keeps the one it has.
        const int32_t level = CONFIGURATION_SECURITYEDITOR(false);
        if (level < 1 || level > 255) return;
        const bool self = SESSION && SESSION->User && SESSION->User->ThisUser.Handle == u.Handle.view();
        st.Values->STORE();
        UPGRADE_USER_LEVEL(self, u, static_cast<uint8_t>(level));
        st.Values->LOAD();
        st.Changed = Changed = true;
        Redraw = true;
    }
}

std::string NetworkName(int32_t Index) {
    RECQWKNETWORK net{};
    if (Index == 0 || !GETQWKNETBYINDEX(Index, net)) return "None";
    return net.NetName.str();
}

// The QWK network item: drawn (Mode 0) and picked (Mode 1).
void DOQWKNET(uint8_t Mode, FORMITEMREC& Item, bool& Changed, void* Data) {
    EditState& st = *static_cast<EditState*>(Data);
    RECUSER& u = *st.User;
    if (Mode == 1) {
        const int32_t picked = CONFIGURATION_QWKNETWORKS(false);
        // Escape (-1) keeps the network stored; 0 is "None".
        if (picked >= 0) {
            u.QwkNetwork = picked;
            Changed = st.Changed = true;
        }
    }
    WRITEXY(Item.FieldX, Item.FieldY, CFGTHEMEFORMDATA, STRPADR(NetworkName(u.QwkNetwork), 30, ' '));
}

std::string CleanName(const std::string& S) {
    std::string t;
    for (char c : S)
        if (static_cast<unsigned char>(c) >= 32 && c != 127) t += c;
    const std::size_t a = t.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return t.substr(a, t.find_last_not_of(' ') - a + 1);
}

}  // namespace

void CLEANUSERNAMES(RECUSER& User) {
    const std::string real = CleanName(User.RealName.str()), handle = CleanName(User.Handle.str());
    User.RealName = real.empty() ? handle : real;
    User.Handle = handle.empty() ? real : handle;
}

void CONFIGURATION_EDITUSER(RECUSER& User) {
    if (!SESSION || !SESSION->IO) return;
    const RECUSER saved = User;
    EditState st{&User};
    bool changed = false;
    {
        TAnsiPageForm form("User Edit");
        form.ExtraKeys = std::string{KeyCtrlP, KeyCtrlU};
        form.OnKey = ONCUSTOM;
        form.OnKeyData = &st;
        form.OnDraw = ONOPEN;
        TCfgValues values(&User);
        st.Values = &values;
        auto page = [&](const char* Name, const TCfgField* F, std::size_t N) {
            form.CREATEPAGE(Name);
            for (std::size_t i = 0; i < N; ++i) {
                AFDESCTYPE* desc = F[i].Offset == 998 ? &BBSCFG.FlagNames1
                                   : F[i].Offset == 1002 ? &BBSCFG.FlagNames2 : nullptr;
                values.ADDTO(form, F[i], desc);
            }
        };
        page("Information", Information, std::size(Information));
        page("Settings 1", Settings1, std::size(Settings1));
        page("Settings 2", Settings2, std::size(Settings2));
        page("Statistics", Statistics, std::size(Statistics));
        form.CREATEPAGE("Optional Data");
        // The labels are the descriptions of the configured optional fields.
        std::vector<std::string> labels, helps;
        for (int i = 1; i <= 10; ++i) {
            labels.push_back(BBSCFG.OptionalField[i - 1].Desc.str());
            helps.push_back("User optional field #" + std::to_string(i));
        }
        for (int i = 1; i <= 10; ++i)
            values.ADDTO(form, {labels[static_cast<std::size_t>(i - 1)].c_str(), CfgNoKey,
                                static_cast<uint16_t>(275 + 61 * i), cfStr, 36, 60, 0, 0, "",
                                helps[static_cast<std::size_t>(i - 1)].c_str()});
        form.CREATEPAGE("Flags");
        for (const FlagBit& f : Flags)
            values.ADDTO(form, {f.Label, CfgNoKey, 4, cfBit, 0, 0, 0, static_cast<int32_t>(f.Bit), "", f.Help});
        form.ADDNONE("Qwk Network", 0, DOQWKNET, &st, "Member of which QWK network");
        if (TAnsiMenuForm* last = form.Pages[form.PageCount - 1].get()) {
            FORMITEMREC& q = last->Item(last->Count);
            q.FieldSize = 30;
        }
        form.EXECUTE();
        changed = form.CHANGED() || st.Changed;
        values.STORE();
    }
    CLEANUSERNAMES(User);
    if (!changed && std::memcmp(&User, &saved, sizeof(User)) != 0) changed = true;
    if (changed && !SHOWMSGBOX(1, "Save changes?", true, -1)) User = saved;
}

bool CREATEUSER() {
    RECUSER u{};
    RESETUSERDEFAULTS(u);
    const std::string handle = CleanName(INBOX("New User", "Enter user name:", "", 30, 30, true, -1));
    if (handle.empty()) return false;
    const std::string real = CleanName(INBOX("New User", "Enter real name:", "", 30, 30, true, -1));
    if (real.empty()) return false;
    if (USEREXISTS(handle, real) > 0) {
        SHOWMSGBOX(0, "User exists", false, -1);
        return false;
    }
    const std::string pw = AskNewPassword("Enter password:", "Validate password:");
    if (pw.empty()) return false;
    u.Handle = handle;
    u.RealName = real;
    SetPassword(u, pw);
    u.Security = static_cast<int16_t>(BBSCFG.NewUserSecurity);
    u.FirstOn = static_cast<int32_t>(CURDATEUNIX());
    int32_t records = -1;
    const uint8_t r = APPENDNEWUSER(u, records);
    if (r == NewUserHandleTaken || r == NewUserRealNameTaken) {
        SHOWMSGBOX(0, "User exists", false, -1);
        return false;
    }
    if (r != NewUserAppended) {
        SHOWMSGBOX(0, "Unable to write users.dat", false, -1);
        if (SESSION) SESSION->LOGERROR("Config: cannot append a user to users.dat");
        return false;
    }
    return true;
}

namespace {

class TUserList : public TCfgListEditor {
public:
    TUserList()
        : TCfgListEditor({"User Editor", 15, 5, 65, 21, "User Name                       Level    UserID",
                          "Type to search, or CTRL+N to add user", 15, 7, 65, 19,
                          std::string("\r\x1b") + KeyCtrlN, ""}) {}

protected:
    void MAKELIST() override {
        Records.clear();
        RECUSER u;
        for (int32_t n = 1; GETUSERBYREC(n, u); ++n) {
            List.ADD(STRPADR(u.Handle.str(), 32, ' ') + STRPADR(std::to_string(u.Security), 9, ' ') +
                         std::to_string(u.PermIdx),
                     0);
            Records.push_back(n);
        }
    }

    bool ONKEY(char Key, bool) override {
        if (Key == '\x1b') return false;
        if (Key == KeyCtrlN) {
            CREATEUSER();
            return true;
        }
        const int32_t at = CURRENT();
        if (at == 0 || at > static_cast<int32_t>(Records.size())) return true;
        const int32_t rec = Records[static_cast<std::size_t>(at - 1)];
        RECUSER u;
        if (!GETUSERBYREC(rec, u)) return true;
        if (ISUSERONLINE(u.Handle.str(), 0) != 0) {
            SHOWMSGBOX(0, "Cannot edit user while they are online", false, -1);
            return true;
        }
        const RECUSER before = u;
        CONFIGURATION_EDITUSER(u);
        if (std::memcmp(&u, &before, sizeof(u)) == 0) return true;
        // The session of a user who logged on meanwhile would write its own
        // copy back over the edit.
        if (ISUSERONLINE(before.Handle.str(), 0) != 0) {
            SHOWMSGBOX(0, "Cannot edit user while they are online", false, -1);
            return true;
        }
        // By permanent index: another process may have moved the record.
        if (!SAVEUSER(u, rec)) SHOWMSGBOX(0, "Unable to write users.dat", false, -1);
        return true;
    }

private:
    std::vector<int32_t> Records;
};

}  // namespace

void CONFIGURATION_USEREDITOR() {
    if (!SESSION || !SESSION->IO) return;
    TUserList list;
    list.EXECUTE();
}
