#pragma once
// BBS_User: the current user of a session, TBBSUser. UserNum -1 means nobody
// is logged on; ThisUser then holds the account defaults.
//
// Access conditions (ACCESS): a condition letter and its argument become a
// truth token ("^" or "%"), operators and constants pass through, and the
// token string is reduced by GETTOKENRESULT. See docs/logon.md.

#include <array>
#include <cstdint>
#include <string>

#include "data/BBS_RECORDS.h"
#include "foundation/m_FileIO.h"

class TBBSCore;

inline constexpr int TwitMax = 50;      // entries of a twit filter
inline constexpr int TwitNameMax = 35;  // characters of one entry

class TBBSUser {
public:
    explicit TBBSUser(TBBSCore* Owner);  // CREATE
    virtual ~TBBSUser();                 // DESTROY
    TBBSUser(const TBBSUser&) = delete;
    TBBSUser& operator=(const TBBSUser&) = delete;

    TBinFile UserFile;       // users.dat while a new account is appended
    TBinFile SecurityFile;   // security.dat while the level record is read
    RECSECURITY Security{};  // the current user's security level
    RECUSER ThisUser{};
    RECUSER TempUser{};      // an account found by FINDUSER, until its password is right
    int32_t UserNum = -1;    // record number in users.dat from 1; -1 nobody
    uint8_t GroupSelected = 0;  // the OK flag of the access conditions
    uint8_t IgnoreGroup = 0;    // G and Z give no value while set
    uint8_t ChatFlag = 0;
    uint8_t MatrixDone = 0;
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

    // Phase 1 of the logon. Script: run instead of the menus after an
    // automatic logon; ScriptType 1 KPL, 2 Python 2.7, 3 Python 3.
    void USERLOGON1(const std::string& Script, uint8_t ScriptType);
    // The "nobody" state.
    void RESETUSERSESSION();
    // Completes this call's last-callers record.
    void UPDATELASTCALLER();

    // ---- Access conditions ------------------------------------------------
    bool ACCESS(const std::string& Condition);
    // ACCESS with G and Z giving no value.
    bool ACCESSNOGROUP(const std::string& Condition);
    // Whether Name is the current user's real name or handle, case ignored.
    bool ISTHISUSER(const std::string& Name) const;

private:
    TBBSCore* Core;
    // Set while OM evaluates the current base's sysop condition, so that a
    // sysop condition naming OM cannot recurse without end.
    bool InSysopCheck = false;

    // One condition letter with its argument: "^" or "%" onto Result
    // (nothing for G and Z while IgnoreGroup is set).
    void CHECKCOMMAND(char Letter, const std::string& Arg, std::string& Result);
    bool CheckSub(char C);
};
