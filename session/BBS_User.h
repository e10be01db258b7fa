#pragma once
// BBS_User: the current user of a session, TBBSUser. UserNum -1 means nobody
// is logged on; ThisUser then holds the account defaults.
//
// This is the least form that lets a node run: USERLOGON1 shows the display
// file "prelogon" and prompt 0 and reads a name, and logs nobody on. The
// real logon (password check, terminal and theme choice, the account checks
// and counters) replaces it.

#include <cstdint>
#include <string>

#include "data/BBS_RECORDS.h"

class TBBSCore;

class TBBSUser {
public:
    explicit TBBSUser(TBBSCore* Owner);  // CREATE
    virtual ~TBBSUser();                 // DESTROY
    TBBSUser(const TBBSUser&) = delete;
    TBBSUser& operator=(const TBBSUser&) = delete;

    RECSECURITY Security{};  // the current user's security level
    RECUSER ThisUser{};
    RECUSER TempUser{};
    int32_t UserNum = -1;    // record number in users.dat from 1; -1 nobody
    uint8_t GroupSelected = 0;
    uint8_t IgnoreGroup = 0;

    // Phase 1 of the logon. Script: run instead of the menus after an
    // automatic logon; ScriptType 1 KPL, 2 Python 2.7, 3 Python 3.
    void USERLOGON1(const std::string& Script, uint8_t ScriptType);
    // The "nobody" state.
    void RESETUSERSESSION();
    // Completes this call's last-callers record.
    void UPDATELASTCALLER();

private:
    TBBSCore* Core;
};
