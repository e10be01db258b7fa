#pragma once
// BBS_DATABASE: access routines of the shared data files.
//
// Every open goes through the retrying wrappers of m_FileIO, so the sharing
// modes (66 deny nothing, 34 deny write, 18 exclusive) keep their meaning
// between node processes, kutil and the configuration editor.
//
// One source file per section below: BBS_DATABASE.cpp (system
// configuration, users and passwords), BBS_DATABASE_Bases.cpp (bases, file
// lists, FTN addresses and echomail nodes), BBS_DATABASE_CfgFiles.cpp
// (configuration record files, archivers and programs) and
// BBS_DATABASE_Themes.cpp (themes and SAUCE records).

#include <cstdint>
#include <memory>
#include <string>

#include "data/BBS_RECORDS.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_StringList.h"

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

// Changes the running call number in kelvox.dat under one exclusive hold:
// Restart sets it to Value, otherwise Value is added. Only that field of
// the file changes, so a node never writes back its stale copy of the rest
// (another node's count, the sysop's edits). BBSCFG takes the file's record.
bool CHANGESYSTEMCALLS(bool Restart, uint32_t Value);
// Writes Config over kelvox.dat with the file's own running call number,
// read under the same exclusive hold, so a call a node counts meanwhile is
// never lost. Config and BBSCFG take the number. True when written.
bool PUTBASECONFIGURATIONKEEPCALLS(RECCONFIG& Config);

// --- users.dat ---------------------------------------------------------------
// Record numbers count from 1. users.dat is created owner-only.

// FBOPEN of DataPath + "users.dat", 16384-byte buffer, sharing mode 66.
bool OPENUSERBASE(std::unique_ptr<TFileBuffer>& Buffer, uint8_t OpenMode);
bool GETUSERBYREC(int32_t RecNum, RECUSER& User);
// Append writes at the end of the file (creating it) under an exclusive
// open, so two new accounts never take the same slot.
bool PUTUSERBYREC(int32_t RecNum, const RECUSER& User, bool Append);
// Appends User as a new account under one exclusive hold of users.dat
// (made owner-only when missing): a free PermIdx is given and checked again
// while the file is held, and neither name may belong to an account there.
// Records: the records before it (its 0-based position).
inline constexpr uint8_t NewUserAppended = 0, NewUserHandleTaken = 1, NewUserRealNameTaken = 2,
                         NewUserNotWritten = 3;
uint8_t APPENDNEWUSER(RECUSER& User, int32_t& Records);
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
// Whether Rec is a live account whose handle or real name is Name (in any
// case); an empty name names nobody.
bool USERNAMED(const RECUSER& Rec, const std::string& Name);
// First node other than SkipNode where a user of that handle is on; 0 none.
uint16_t ISUSERONLINE(const std::string& Name, uint16_t SkipNode);
// Reads DataPath + "chat<Node>.dat". False, Rec unchanged, when the file
// cannot be read or is stale (its process no longer runs, NODEPROCESSRUNNING).
bool GETCHATRECORD(uint16_t Node, CHATREC& Rec);
// Whether Pid is a running node process: a live process of that id (not a
// zombie) that, where /proc tells, runs a program named "kelvox" or the same
// program as this process. A pid of 0 or below names none.
bool NODEPROCESSRUNNING(int32_t Pid);
void RESETUSERDEFAULTS(RECUSER& User);
// Adds Address to DataPath + "whitelist.txt" unless it is listed.
void WHITELISTIP(const std::string& Address);

// --- chatroom.dat: the teleconference rooms ---------------------------------
// DataPath + "chatroom.dat" holds 99 rooms; room r (1..99) is record r - 1.
// The files are opened through File (the session's RoomFile), shared, and
// closed again.

inline constexpr uint8_t ChatRoomCount = 99;

// Makes the file with 99 rooms whose topic is "None" when it does not exist.
// An existing file is never written, whatever state it is in. False when
// there is no usable file afterwards.
bool CREATECHATROOMS(TBinFile& File);
// Reads room Room; false, Rec unchanged, when it cannot be read.
bool GETCHATROOM(TBinFile& File, uint8_t Room, RECCHATROOM& Rec);
// Writes room Room over its record; false when it was not written.
bool PUTCHATROOM(TBinFile& File, uint8_t Room, const RECCHATROOM& Rec);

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

// ===== Bases, file lists, FTN addresses and echomail nodes ==================
// Message and file bases, groups, QWK networks, scan settings, export lists,
// permanent identifiers; file lists; FTN addresses; echomail nodes. Every
// file named here lives in BBSCFG.DataPath unless a record names a folder.

// --- Base lists, groups and QWK networks --------------------------------------

// mbases.dat: buffer 16384, record 768, sharing 66.
bool OPENMBASELIST(std::unique_ptr<TFileBuffer>& FB, uint8_t OpenMode);
// fbases.dat: buffer 16384, record 640.
bool OPENFILEBASE(std::unique_ptr<TFileBuffer>& FB, uint8_t OpenMode, uint8_t ShareMode);

// Base Num (0-based) of mbases.dat.
bool GETMBASEBYNUM(int32_t Num, RECMESSAGEBASE& Base);
// The base with permanent identifier Index: its 0-based position, or -1.
int32_t GETMBASEBYINDEX(int32_t Index, RECMESSAGEBASE& Base);
// File base Num, counted from 1 (record Num - 1).
bool GETFBASEBYNUM(int32_t Num, RECFILEBASE& Base);
int32_t GETFBASEBYINDEX(int32_t Index, RECFILEBASE& Base);
// Group Num (0-based) of groups_g.dat (MsgGroups) or groups_f.dat.
bool GETGROUPBYNUM(int32_t Num, bool MsgGroups, RECGROUP& Group);
int32_t GETGROUPBYID(int32_t Index, bool MsgGroups, RECGROUP& Group);
bool GETQWKNETBYINDEX(int32_t Index, RECQWKNETWORK& Net);
// The netmail base for a zone: the first whose address slot is in Zone,
// else the last netmail base; false when there is none.
bool GETMBASEBYNETZONE(uint16_t Zone, RECMESSAGEBASE& Base);

// --- Scan settings (<Path><FileName>.scn) ------------------------------------

// 1-based position of the user's record, -1 none (Scan holds the base's
// defaults), -2 the file could not be opened.
int32_t GETMESSAGESCAN(int32_t UserIdx, const RECMESSAGEBASE& Base, RECMESSAGESCAN& Scan);
// Overwrite the user's record, or append one; false when it was not stored.
bool PUTMESSAGESCAN(int32_t UserIdx, const RECMESSAGEBASE& Base, const RECMESSAGESCAN& Scan);

// --- Export lists (<base>.lnk) ------------------------------------------------
// Kind 1: Base points to a RECMESSAGEBASE, kind 2: to a RECFILEBASE.

constexpr uint8_t EXPORTMSGBASE = 1;
constexpr uint8_t EXPORTFILEBASE = 2;

bool ISEXPORTNODE(uint8_t Kind, const void* Base, int32_t NodeIdx);
// False when the node is not in the list afterwards.
// A new message base with the values every new base starts from (the
// configuration's path and colours, the usual templates and limits).
RECMESSAGEBASE NEWMESSAGEBASE(const RECCONFIG& Cfg, uint16_t Index, const std::string& Name,
                              const std::string& FileName);
bool ADDEXPORTBYBASE(uint8_t Kind, const void* Base, int32_t NodeIdx);
// Removes every entry of the node; a missing list is no error.
bool REMOVEEXPORTFROMBASE(uint8_t Kind, const void* Base, int32_t NodeIdx);
// Every message base after the first (base 0 has no export list).
void REMOVEALLMSGEXPORTS(int32_t NodeIdx);
void REMOVEALLFILEEXPORTS(int32_t NodeIdx);

// --- Permanent identifiers -----------------------------------------------------

// A free identifier for DataPath + FileName + ".dat" (records of RecSize
// bytes, a 2-byte identifier when Short, else 4 bytes, at offset 0), trying
// Start, Start + 1, ... up to the limit (65000 or 2,000,000) and then from 1.
// Start -1 means the number of records. -1 when the file cannot be opened or
// every identifier is taken: the caller must not insert.
int32_t GENERATEUID(const std::string& FileName, bool Short, int32_t RecSize, int32_t Start);

// --- Message base helpers -----------------------------------------------------

// The origin line for a message of Base ("@RANDOM=file" picks a line).
std::string GETORIGINLINE(const RECMESSAGEBASE& Base);
// Erase BaseFile + .jhr .jlr .jdt .jdx .xlr, and .scn .lnk with Everything.
void MBASEERASEDATA(const std::string& BaseFile, bool Everything);

// --- File lists (<name>.dir, <name>.des, <name>.dfx) ---------------------------

// Opens <name>.dir (record 121) and <name>.des (record 1), buffers 16384.
bool OPENFILELIST(const std::string& BaseFileName, std::unique_ptr<TFileBuffer>& List,
                  std::unique_ptr<TFileBuffer>& Desc, uint8_t OpenMode, uint8_t ShareMode);
// First live entry named exactly FileName: its 0-based position, or -1.
int32_t GETFILEFROMBASE(const std::string& FileName, const RECFILEBASE& Base, RECFILELIST& Rec);
// The name key of entry Position (0-based), or appended with Position -1.
bool SETFILELISTINDEX(const RECFILEBASE& Base, int32_t Position, const std::string& FileName);
// The key of a name: CRC-64 of the upper-cased name, -1 for an empty name.
int64_t FILELISTKEY(const std::string& FileName);
bool ISDUPLICATEFILE(const RECFILEBASE& Base, const std::string& FileName, bool AllBases);
int32_t GETTOTALFILES(const RECFILEBASE& Base);
// Live files of the base: how many, how many dated after Since, and the
// newest date (packed DOS dates, compared unsigned).
void GETFILEBASESTATS(const RECFILEBASE& Base, uint32_t Since, int32_t& Total, int32_t& New,
                      uint32_t& Newest);
// hatch.dat holds a line for base BaseIdx and FileName.
bool ISHATCHPENDING(int32_t BaseIdx, const std::string& FileName);

// --- FTN addresses --------------------------------------------------------------

// zone:net/node, and .point when WithPoint and the point is not 0.
std::string ADDR2STR(const RECECHOMAILADDR& Addr, bool WithPoint);
// Parses "zone:net/node[.point]", with or without "name@" before and
// "@domain" after; false (Addr unchanged) without ":" and a "/" after it.
bool STR2ADDR(const std::string& Text, RECECHOMAILADDR& Addr);
// The system address to use towards Dest.
RECECHOMAILADDR GETMATCHEDADDRESS(const RECECHOMAILADDR& Own, const RECECHOMAILADDR& Dest);

// --- Echomail nodes (echonode.dat) ------------------------------------------------

bool GETNODEBYINDEX(int32_t Index, RECECHOMAILNODE& Node);
// Exact match of a text address, never the node SkipIndex.
bool GETNODEBYADDRESS(const std::string& Address, RECECHOMAILNODE& Node, bool ActiveOnly,
                      int32_t SkipIndex);
// Exact match, or with Best the closest node (4D, 3D, net, zone, FidoNet).
bool GETNODEBYADDRESS2(const RECECHOMAILADDR& Addr, RECECHOMAILNODE& Node, bool ActiveOnly,
                       int32_t SkipIndex, bool Best);
// The first active node whose route patterns take Addr; Node unchanged
// when none does.
bool GETNODEBYROUTE(const RECECHOMAILADDR& Addr, RECECHOMAILNODE& Node);
// Whether a route text ("2:* 3:* !3:633/*") takes Addr.
bool ROUTEMATCHES(const std::string& Route, const RECECHOMAILADDR& Addr);
// Statistics to 0, the reset time to now; the caller writes the node back.
void ECHORESETSTATS(RECECHOMAILNODE& Node);

// ===== end of bases, file lists, FTN addresses and echomail nodes ===========

// ===== Configuration record files, archivers and programs ===================
// security.dat, event.dat, archive.dat, protocol.dat and servers.dat hold
// the records of BBS_RECORDS.h in the data folder; see docs/config-files.md.

// Whether an archiver or protocol record of OSType is meant for this
// platform: Linux (or OSX on macOS), or All.
bool OSTYPEMATCH(uint8_t OSType);

// Runs the archiver of archive.dat for ArcType (empty: the archive name's
// extension): Mode 1 its pack command, 2 its unpack command. "%1" is the
// archive name, "%2" the file mask, "%3" the work folder, each quoted for the
// shell (in a pack mask * and ? stay open to the shell's expansion of disk
// names). "@TEXTDIZ" takes the description out of a text archive instead.
// Result is "Execute Res: <code> Cmd: <command line>" when a program ran,
// else empty.
void EXECUTEARCHIVE(std::string& Result, const std::string& WorkPath,
                    const std::string& ArcName, const std::string& ArcType,
                    const std::string& FileMask, uint8_t Mode);
// Writes TargetPath + "file_id.diz" from the first block of TextFile between
// a "@BEGIN_FILE_ID_DIZ" and an "@END_FILE_ID_DIZ" line (trimmed lines, at
// most 50 characters, empty ones left out). Nothing kept: nothing written.
void CREATETEXTFILEDIZ(const std::string& TextFile, const std::string& TargetPath);
// Runs Command through the shell in Folder (empty: the current one) and
// comes back to the current folder, keeping the console's screen. The
// program is the system's own work (an archiver): no terminal, input from
// /dev/null, ended at its time limit or when the caller hangs up. Result:
// the exit status (0..255, 128 + signal), -1 when the program could not be
// started, was ended, or Folder could not be entered.
int32_t EXECUTEPROGRAM(const std::string& Folder, const std::string& Command);
// ":" and the port of the first active servers.dat record of ServerType;
// empty when none or the file cannot be opened.
std::string GETSERVERPORT(int32_t ServerType);
// The text of an I/O result code, then " (" code ")".
std::string GETERRORSTRING(int32_t Code);

// ===== end of configuration record files, archivers and programs ============

// ===== Themes and SAUCE records ===============================================
// A theme is a folder of ThemePath with its settings in theme.ini; see
// docs/themes.md for the keys, their defaults and ranges.

// Loads ThemePath + Name + "/theme.ini" into Theme (zero-filled first);
// missing or out-of-range keys take their defaults. False for an empty name
// or a theme.ini that cannot be opened.
bool GETTHEME(const std::string& Name, RECTHEME& Theme);
// Writes every key of Theme into the theme's theme.ini, keeping the file's
// other lines, and saves it (a missing file is created). False when the
// file exists but cannot be read, or the save fails.
bool SAVETHEME(const std::string& Name, const RECTHEME& Theme);
// Fills List (created when null, else cleared) with one line per loadable
// theme folder, sorted: Order in 5 digits, NUL, folder name, NUL, Desc,
// NUL, Author, NUL, ListACS. With Filter, themes that do not allow the
// caller's emulation (0 ASCII, 1 ANSI) are left out.
void GETTHEMELIST(std::unique_ptr<TKDLStringList>& List, bool Filter, uint8_t Emulation);
// Reads the SAUCE record in the last 128 bytes of FileName into Info
// (zero-filled first); true when the record is there.
bool READSAUCEINFO(const std::string& FileName, RECSAUCEINFO& Info);
// The theme font mode (RECTHEME.FontMode) of a SAUCE font name; 0 unknown.
uint8_t GETFONTTYPE(const std::string& FontName);

// ===== end of themes and SAUCE records ========================================
