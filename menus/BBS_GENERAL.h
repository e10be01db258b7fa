#pragma once
// BBS_GENERAL: the general commands behind the menus and the logon: the
// voting booth (votes.dat), the user list, last callers and system history,
// the time bank, one-liners (oneliner.dat), random quotes (quotes.dat), the
// auto-signature store (autosig.dat), BBS lists (<list>.bbi), the editor
// choice and the security level upgrade. All of them work on the session
// of the process (SESSION) and do nothing without one.
//
// Files that several nodes change (votes.dat, oneliner.dat, autosig.dat and
// the BBS lists) are read freely, but every change re-reads what it changes
// and writes it back under one exclusive hold of the file, so two nodes
// voting or writing at the same moment both count. See docs/general.md.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/BBS_RECORDS.h"

class TAnsiBuffer;

#pragma pack(push, 1)
// One line of the one-liner wall, oneliner.dat (newest last).
struct RECONELINER {
    PString<79> Text;
    PString<30> Name;  // the writer's handle
};

// One entry of a BBS list, <list>.bbi.
struct BBSLISTREC {
    uint8_t Type;           // 0 dial-up, 1 telnet, 2 both
    PString<15> Phone;      // "None" for telnet entries
    PString<40> Telnet;     // "None" for dial-up entries
    PString<30> Name;
    PString<25> Location;
    PString<30> Sysop;
    PString<6> Baud;
    PString<10> Software;
    uint8_t Deleted;        // 1: hidden from the lists
    PString<30> AddedBy;
    uint32_t Date;          // DOS packed: added or last verified
    uint8_t Reserved[6];
};
#pragma pack(pop)
static_assert(sizeof(RECONELINER) == 111);
static_assert(offsetof(RECONELINER, Name) == 80);
static_assert(sizeof(BBSLISTREC) == 206);
static_assert(offsetof(BBSLISTREC, Phone) == 1);
static_assert(offsetof(BBSLISTREC, Telnet) == 17);
static_assert(offsetof(BBSLISTREC, Name) == 58);
static_assert(offsetof(BBSLISTREC, Location) == 89);
static_assert(offsetof(BBSLISTREC, Sysop) == 115);
static_assert(offsetof(BBSLISTREC, Baud) == 146);
static_assert(offsetof(BBSLISTREC, Software) == 153);
static_assert(offsetof(BBSLISTREC, Deleted) == 164);
static_assert(offsetof(BBSLISTREC, AddedBy) == 165);
static_assert(offsetof(BBSLISTREC, Date) == 196);
static_assert(offsetof(BBSLISTREC, Reserved) == 200);

// ---- Voting booth (menu VA, VD, VN, VR, VV; the logon) ----------------------

// The most questions of votes.dat and answers of a question.
inline constexpr int VoteMaxQuestions = 20;
inline constexpr int VoteMaxAnswers = 15;

void ADD_BOOTH();
void VOTING_BOOTH_DELETE();
// Lists the questions the caller may see, numbered from 1; how many.
uint8_t VOTING_LIST();
// Votes on question Number (its position in votes.dat, from 1), or on one
// chosen from the list when Number is 0 or below. Forced: the caller must
// give an answer.
void VOTING_BOOTH(bool Forced, int16_t Number);
// Votes on every visible question the caller has not answered.
void VOTING_BOOTH_NEW(bool Forced);
// Results of question Number, or of one chosen from the list.
void VOTING_RESULT(int16_t Number);

// The vote of one caller, counted under an exclusive hold of votes.dat:
// the record at Position (from 1) is read again and must still hold the
// question Seen holds; the caller's OldAnswer (0 none) loses a vote and
// Answer gains one. With Added, Answer names an answer of Seen that the
// caller added: it is appended to the record as read now. The result is the
// answer number counted (0 when nothing was written); Stored is the record
// as written.
uint8_t VOTE_CAST(int32_t Position, const RECVOTE& Seen, uint8_t OldAnswer, uint8_t Answer,
                  bool Added, RECVOTE& Stored);
// Removes the question at Position (it must still hold Seen's question,
// else the same question is looked for) under an exclusive hold of
// votes.dat, and moves the later vote bytes of every record of users.dat
// (and of Caller, when given) down by one. False when nothing was removed.
bool VOTE_DELETE(int32_t Position, const RECVOTE& Seen, RECUSER* Caller);

// ---- Lists and the time bank (menu GU, GL, G1, TD, TW) ----------------------

void SHOWUSERLIST(const std::string& Data);
void SHOWLASTCALLERS(uint8_t Count);
void SHOWBBSHISTORY(uint16_t Days);
void ADD_TIMEBANK();
void GET_TIMEBANK();

// The most minutes a time bank holds.
inline constexpr int TimeBankMax = 32000;

// ---- One-liners, quotes, auto-signature, BBS lists --------------------------

void SHOWONELINERS(const std::string& Data);
// Writes a random quote of quotes.dat where the output stands.
void SHOWRANDOMQUOTE();
void AUTOSIG_EDIT();
void AUTOSIG_VIEW();
void ADD_BBS_LIST(const std::string& List);
void VIEW_BBS_LIST(bool Long, const std::string& Data);
// Whether Text occurs (case ignored) in the BBS name, sysop, software,
// telnet address, phone or location; an empty text matches every entry.
bool SEARCHBBS(const std::string& Text, const BBSLISTREC& Entry);

// Appends a one-liner under an exclusive hold of oneliner.dat, first
// removing the oldest line while the file holds more than Keep - 1.
bool ONELINER_ADD(const std::string& Text, const std::string& Name, int32_t Keep);
// The one-liners kept, the longest new line and the input field width of
// SHOWONELINERS; data of a "GN" item changes them for the whole process.
extern int32_t OnelinerKeep;
extern int32_t OnelinerMaxLength;
extern int32_t OnelinerWidth;

// The lines of a signature: Count lines (at most Max) from byte Offset of
// autosig.dat; fewer when the file ends first, none when it cannot be read.
std::vector<std::string> AUTOSIG_READ(int32_t Offset, int32_t Count, int32_t Max);
// Appends Lines at the end of autosig.dat under one exclusive hold, creating
// the file; Offset is where the first line went. False when not all written.
bool AUTOSIG_STORE(const std::vector<std::string>& Lines, int32_t& Offset);

// The file of a BBS list: the data folder, the name cut to 8, ".bbi".
std::string BBSLISTFILE(const std::string& List);
// Appends Entry under an exclusive hold of the list, creating it, unless an
// entry (deleted ones too) has its phone or telnet address (case ignored,
// "None" never counts). 0 appended, 1 already listed, 2 not written.
uint8_t BBSLIST_APPEND(const std::string& FileName, const BBSLISTREC& Entry);
// Changes the entry at Index (from 0) under an exclusive hold of the list,
// when it is still the entry Seen (name, phone, telnet and added-by); else
// the same entry is looked for. False when nothing was written.
bool BBSLIST_CHANGE(const std::string& FileName, int32_t Index, const BBSLISTREC& Seen,
                    const std::function<void(BBSLISTREC&)>& Change);

// ---- Editor choice and security level upgrade --------------------------------

// Edits Text with the editor the caller prefers: the full-screen editor
// (ANSI callers with EditType 1, or 2 and a yes to prompt 106), else the
// line editor. True when the caller saved.
bool EDITOR(TAnsiBuffer& Text, uint8_t Width, int16_t Lines, bool Forced,
            const std::string& Template, std::string& Title);
bool ANSIEDITOR(TAnsiBuffer& Text, uint8_t Width, int16_t Lines, bool Forced,
                const std::string& Template, std::string& Title);
// Gives User security level Level with that level's time, expiry and access
// flags from security.dat; with Update the level also becomes the session's
// current security settings. The record is not saved. Level 0 has no record
// and changes nothing, as does a level record that cannot be read.
void UPGRADE_USER_LEVEL(bool Update, RECUSER& User, uint8_t Level);
