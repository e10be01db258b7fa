#pragma once
// BBS_DATABASE: access routines of the shared data files.
//
// Every open goes through the retrying wrappers of m_FileIO, so the sharing
// modes (66 deny nothing, 34 deny write, 18 exclusive) keep their meaning
// between node processes, kutil and the configuration editor.

#include <cstdint>
#include <memory>
#include <string>

#include "data/BBS_RECORDS.h"
#include "foundation/m_FileIO.h"

// ===== System configuration, users and passwords ============================

// --- kelvox.dat --------------------------------------------------------------

// The process-wide configuration, loaded once at start.
extern RECCONFIG BBSCFG;
// Folder holding kelvox.dat, ending in a separator; empty = current folder.
extern std::string BBSCFGPATH;
// Result of the start-up load (0, 1 or 2 as GETBASECONFIGURATION).
extern uint8_t BBSCFGSTATUS;

// Finds kelvox.dat (current folder, else $kelvoxbbs when UseEnv) or, with
// KeepPath, takes Config.SystemPath as the folder; then reads the record.
// 0 loaded and current; 1 not opened, or a current-version file cut short
// (Config unchanged); 2 another data version (Config holds what was read).
uint8_t GETBASECONFIGURATION(bool UseEnv, RECCONFIG& Config, bool KeepPath);
// Writes Config over the existing kelvox.dat (never creates it) and copies
// it into BBSCFG when the file could be opened. True when written.
bool PUTBASECONFIGURATION(const RECCONFIG& Config);
// Creates Folder + "kelvox.dat" holding Config, readable and writable by its
// owner only (it holds passwords). Refuses to replace an existing file.
bool CREATEBASECONFIGURATION(const std::string& Folder, const RECCONFIG& Config);

// --- users.dat ---------------------------------------------------------------
// Record numbers count from 1. users.dat is created owner-only.

// FBOPEN of DataPath + "users.dat", 16384-byte buffer, sharing mode 66.
bool OPENUSERBASE(std::unique_ptr<TFileBuffer>& Buffer, uint8_t OpenMode);
bool GETUSERBYREC(int32_t RecNum, RECUSER& User);
// Append writes at the end of the file (creating it) under an exclusive
// open, so two new accounts never take the same slot.
bool PUTUSERBYREC(int32_t RecNum, const RECUSER& User, bool Append);
// Writes the user over the record with the same PermIdx: RecNum is tried
// first, else the file is scanned. False when no record has that PermIdx.
bool SAVEUSER(const RECUSER& User, int32_t RecNum);
// 0-based position of the record with PermIdx Index, -1 when none.
int32_t GETUSERBYINDEX(int32_t Index, RECUSER& User);
// 1-based record number of the first live account whose real name or handle
// equals Name1 (or else Name2), case ignored; -1 none or both names empty,
// -2 when users.dat cannot be opened.
int32_t USEREXISTS(const std::string& Name1, const std::string& Name2,
                   RECUSER* User = nullptr);
// First live account whose real name or handle equals Name, case ignored.
bool SEARCHFORUSER(const std::string& Name, RECUSER& User, int32_t& RecNum);
// First node other than SkipNode where a user of that handle is on; 0 none.
uint16_t ISUSERONLINE(const std::string& Name, uint16_t SkipNode);
// Reads DataPath + "chat<Node>.dat".
bool GETCHATRECORD(uint16_t Node, CHATREC& Rec);
void RESETUSERDEFAULTS(RECUSER& User);
// Adds Address to DataPath + "whitelist.txt" unless it is listed.
void WHITELISTIP(const std::string& Address);

// --- Passwords ---------------------------------------------------------------

// Stores Password by Kind (0 upper-cased clear text, 1 clear text, 2
// PBKDF2-HMAC-SHA-512 of its SHA-512 digest); kinds above 2 change nothing.
void SETUSERPW(uint8_t Kind, const std::string& Password,
               USERPASSWORDRECORD& Rec, int32_t Iterations);
// Whether Password matches Rec. Only with AutoLogon set (the password came
// from the automatic-logon hand-over file) is a text starting "{ENC}" taken
// as the two SHA-512 digests of the password; typed text never is.
bool CHECKUSERPW(const std::string& Password, const USERPASSWORDRECORD& Rec,
                 bool AutoLogon = false);
// 0 acceptable; 1 too short; 2 too few capitals; 3 too few digits; 4 too few
// other characters (the minimums of BBSCFG).
uint8_t CHECKPWPOLICY(const std::string& Password);

// ===== end of system configuration, users and passwords =====================
