#pragma once
// BBS_User: the current user of a session, TBBSUser. UserNum -1 means nobody
// is logged on; ThisUser then holds the account defaults.
//
// The log-on runs in three phases: USERLOGON1 (system password, terminal,
// code page and theme, the name and password, the matrix menu), USERLOGON2
// (the account's checks and counters of the day) and USERLOGON3 (the last
// callers record, the log-on screens and polls). The new-user application,
// the password reset and the e-mail validation by mailed codes, the user
// settings, the last callers file, the twit filter and the user search are
// here too. Access conditions (ACCESS): a condition letter and its argument
// become a truth token ("^" or "%"), operators and constants pass through,
// and GETTOKENRESULT reduces the string. See docs/logon.md.

#include <array>
#include <cstdint>
#include <string>

#include "data/BBS_RECORDS.h"
#include "foundation/m_FileIO.h"

class TBBSCore;
class TTCPClient;

inline constexpr int TwitMax = 50;      // entries of a twit filter
inline constexpr int TwitNameMax = 35;  // characters of one entry
inline constexpr int CallersMax = 99;   // records kept in callers.dat
inline constexpr int MailCodeLength = 8;

class TBBSUser {
public:
    explicit TBBSUser(TBBSCore* Owner);  // CREATE
    virtual ~TBBSUser();                 // DESTROY
    TBBSUser(const TBBSUser&) = delete;
    TBBSUser& operator=(const TBBSUser&) = delete;

    TBinFile SecurityFile;   // security.dat while the level record is read
    RECSECURITY Security{};  // the current user's security level
    RECUSER ThisUser{};
    RECUSER TempUser{};      // an account found by FINDUSER, until its password is right
    int32_t UserNum = -1;    // record number in users.dat from 1; -1 nobody
    uint8_t GroupSelected = 0;  // the OK flag of the access conditions
    uint8_t IgnoreGroup = 0;    // G and Z give no value while set
    uint8_t ChatFlag = 0;
    uint8_t MatrixDone = 0;     // the matrix menu is to end
    uint8_t MatrixTries = 0;
    std::array<std::string, TwitMax> TwitList{};
    uint16_t TwitCount = 0;
    uint16_t EmailTotal = 0;
    uint16_t EmailNew = 0;
    // The account's counters when the call began; "this call" figures are
    // the differences from them.
    int32_t LogonPosts = 0;
    int32_t LogonEmails = 0;
    int32_t LogonUploads = 0;
    int32_t LogonDownloads = 0;
    int32_t LogonDownloadKB = 0;
    int32_t LogonUploadKB = 0;
    int32_t LogonDoors = 0;
    uint32_t LogonTime = 0;  // DOS packed: when this call's last-callers record was written

    // The "nobody" state.
    void RESETUSERSESSION();

    // ---- Log-on -------------------------------------------------------------
    // Phase 1. Script: run instead of the menus after an automatic logon;
    // ScriptType 1 KPL, 2 Python 2.7, 3 Python 3.
    void USERLOGON1(const std::string& Script, uint8_t ScriptType);
    // Phase 2 on ThisUser. It runs once per log-on: a later call for the
    // same log-on (the matrix applies and logs on) does nothing.
    void USERLOGON2();
    // Phase 3 on ThisUser.
    void USERLOGON3();
    // Exact search by permanent index, real name or handle; TempUser holds
    // the account, and with SetNumber UserNum its record number.
    bool FINDUSER(const std::string& Name, bool SetNumber);
    // Asks for Account's password until it is right (true) or the tries
    // run out or the session ends (false).
    bool GETUSERPW(uint16_t AskPrompt, uint16_t BadPrompt, RECUSER& Account);
    void DETECTGRAPHICS();
    void GETGRAPHICS();
    void SELECTTHEME();

    // ---- Access conditions --------------------------------------------------
    bool ACCESS(const std::string& Condition);
    // ACCESS with G and Z giving no value.
    bool ACCESSNOGROUP(const std::string& Condition);
    // Whether Name is the current user's real name or handle, case ignored.
    bool ISTHISUSER(const std::string& Name) const;

    // ---- New-user application -----------------------------------------------
    // Name: the name typed at the login prompt, offered as the handle.
    void CREATENEWUSER(const std::string& Name);
    // True when ListFile (in the data folder) refuses Text; Prompt (unless
    // -1) is shown as a line on a refusal.
    bool CHECKTRASH(const std::string& ListFile, const std::string& Text, int32_t Prompt);
    // The list itself, for callers without a session (kelvox -NEWUSER):
    // true when a line of ListFile matches Text, case ignored.
    static bool TRASHLISTED(const std::string& ListFile, const std::string& Text);
    // The field routines: Edit false asks as the application does, true as
    // the settings command does.
    void GETALIAS(bool Edit, const std::string& Default);
    void GETREALNAME(bool Edit);
    void GETADDRESS(bool Edit);
    void GETCITYSTATE(bool Edit);
    void GETZIPCODE(bool Edit);
    void GETHOMEPHONE(bool Edit);
    void GETDATAPHONE(bool Edit);
    void GETBIRTHDATE(bool Edit);
    void GETGENDER(bool Edit);
    void GETDATEFORMAT(bool Edit);
    void GETEMAIL(bool Edit);
    void GETUSERNOTE(bool Edit);
    // N: the optional field 1 .. 10.
    void GETOPTIONAL(bool Edit, uint8_t N, uint16_t Prompt);
    void GETEDITOR(bool Edit);
    void GETHOTKEYS(bool Edit);
    void GETMSGLIST(bool Edit, const std::string& Data);
    void GETFILELIST(bool Edit, const std::string& Data);
    void GETSCREENSIZE(bool Edit);

    // ---- Matrix, password reset and e-mail validation ----------------------
    bool GETMATRIXUSER();
    // On TempUser: 0 no reset, 1 right code but no new password, 2 new
    // password set.
    uint8_t RESETBYEMAIL();
    // Data: an optional "S" and a level to raise the account to.
    void VALIDATEEMAIL(const std::string& Data);

    // ---- Settings and password change -----------------------------------------
    // Data: the setting number, then its text.
    void EDITUSERSETTINGS(const std::string& Data);
    bool CHANGEUSERPW(uint16_t AskPrompt, uint16_t AgainPrompt, uint16_t MismatchPrompt,
                      uint16_t PolicyPrompt, RECUSER& Account);
    void EDITPASSWORD();

    // ---- Last callers, twit filter, user search -------------------------------
    // Completes this call's last-callers record.
    void UPDATELASTCALLER();
    void LOADTWITFILTER();
    void EDITTWITFILTER();
    // Names are compared as given (the message reader lower-cases them).
    bool ISTWITTED(const std::string& Name1, const std::string& Name2) const;
    // Offers each account whose handle holds Name; on a yes Name becomes its
    // real name (Real) or handle.
    bool SEARCHUSER(std::string& Name, bool Real);

private:
    TBBSCore* Core;
    // Set while OM evaluates the current base's sysop condition, so that a
    // sysop condition naming OM cannot recurse without end.
    bool InSysopCheck = false;
    // Phase 2 ran for this log-on.
    bool LogonCounted = false;

    // One condition letter with its argument: "^" or "%" onto Result
    // (nothing for G and Z while IgnoreGroup is set).
    void CHECKCOMMAND(char Letter, const std::string& Arg, std::string& Result);
    bool CheckSub(char C);

    // Log-on steps.
    void LoggedOn(const std::string& Script, uint8_t ScriptType);
    void NewUserLogon(const std::string& Name);
    void AfterFailedPassword(uint8_t ResetResult);
    void AppendLastCaller();
    void CountCall();
    // The built-in questions of the application.
    void AskApplication(const std::string& Name);
    bool AppendAccount();
    // The handle (or the real name) of the application was taken by
    // another account meanwhile: says so and asks for it again.
    void AskTakenNameAgain(bool Handle);
    static void CutShortRecord(const std::string& Name, uint16_t RecSize);
    // A name field: GETALIAS (Real false) or GETREALNAME.
    void AskName(bool Real, bool Edit, const std::string& Default);
    // A text field asked until it is not empty (or has exactly Exact
    // characters when Exact is above 0).
    std::string AskText(uint16_t Prompt, uint8_t Width, uint8_t Max, uint8_t Mode,
                        const std::string& Default, uint8_t Exact = 0);
    // One key of Keys after a prompt.
    char AskKey(uint16_t Prompt, const std::string& Keys);
    // A 0/1 setting: in the settings, a "0" or "1" in the command's data
    // sets it at once; else the prompt asks for the key.
    void AskZeroOne(uint8_t& Setting, bool Edit, const std::string& Data, uint16_t Prompt);
    // Mails a fresh code to Account; the code, or empty when it was not sent.
    std::string MailCode(bool Reset, RECUSER& Account);
    // Asks for Code up to the password attempts; true when typed.
    bool AskCode(uint16_t Prompt, const std::string& Code);
};

// The logger given to the SMTP client: every line of the conversation to
// the node log.
void SMTPLOGGER(TTCPClient* Client, bool Sent, const std::string& Line);

// A reset or validation code: MailCodeLength capital letters "A" .. "Y"
// from the system's secure random source; empty when it gives nothing.
std::string NEWMAILCODE();
