#pragma once
// Small steps the sources of BBS_User share (the unit's header stays
// session/BBS_User.h; nothing outside BBS_User*.cpp includes this one).

#include "session/BBS_User.h"
#include <sys/random.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/Lib_IniFile.h"
#include "foundation/Lib_TCP_SMTP.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_Input.h"
#include "foundation/m_Output.h"
#include "foundation/m_StringList.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Ansi_Buffer.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"

namespace userparts {

// ---------------------------------------------------------------------------
// The session's objects of the libraries above this one; each may be absent.

inline void MsgGroupChange(TMsgBaseLink* M, const std::string& Cmd, bool First) {
    if (M) M->MESSAGEGROUPCHANGE(Cmd, First, false);
}
inline void MsgChangeArea(TMsgBaseLink* M, const std::string& Cmd) {
    if (M) M->CHANGEAREA(Cmd);
}
inline void MsgCountDrafts(TMsgBaseLink* M) {
    if (M) M->VIEWDRAFTMESSAGES(2);
}
inline void MsgPostEmail(TMsgBaseLink* M, const std::string& Options) {
    if (M) M->POSTMESSAGE(true, Options, 0, "", "", M->MBase, "");
}
inline void MsgPostFile(TMsgBaseLink* M, const std::string& Desc) {
    if (M) M->POSTTEXTFILE(Desc, true);
}
inline void MsgPointers(TMsgBaseLink* M, int64_t Value, uint16_t Count) {
    if (M) M->SETMESSAGEPOINTERS(true, Value, Count);
}
inline void MsgNoMark(TMsgBaseLink* M, uint8_t Value) {
    if (M) M->NoMsgMark = Value;
}
inline void FileGroupChange(TFileBaseLink* F, const std::string& Cmd, bool First) {
    if (F) F->FILEGROUPCHANGE(Cmd, First, false);
}
inline void FileChangeArea(TFileBaseLink* F, const std::string& Cmd) {
    if (F) F->CHANGEFILEAREA(Cmd);
}
inline bool FileSelectArchive(TFileBaseLink* F) {
    return F && F->SELECTARCHIVE();
}
inline char FileSelectProtocol(TFileBaseLink* F) {
    return F ? F->SELECTPROTOCOL(false, false, 0) : 0;
}
// Runs the menu Name once; false when the session has no menu engine.
inline bool RunMenu(TMenuEngineLink* E, const std::string& Name, bool ShowError) {
    if (!E) return false;
    E->MenuName = Name;
    E->EXECUTEMENU(true, ShowError, false, true);
    return true;
}

// ---------------------------------------------------------------------------

inline bool IsOperator(char C) {
    return C == '!' || C == '%' || C == '&' || C == '(' || C == ')' || C == '^' || C == '|';
}

inline bool IsConditionLetter(char C) { return C != 0 && std::strchr("ADEFGHMNOSTUWXZ", C) != nullptr; }

// Letter L of a flag set is bit (code of L - 64); anything but A..Z is false.
inline bool HasFlag(ACCESSFLAGTYPE Flags, char Letter) {
    if (Letter < 'A' || Letter > 'Z') return false;
    return (Flags >> (Letter - 64)) & 1u;
}

inline std::string DataFile(const std::string& Name) { return BBSCFG.DataPath.str() + Name; }

inline uint8_t RunKPL(const std::string& Name) {
    return SESSIONLINKS->ExecuteKPL(nullptr, Name, false);
}

inline void Upgrade(bool Update, RECUSER& User, uint8_t Level) {
    if (Level > 0) SESSIONLINKS->UpgradeUserLevel(Update, User, Level);
}

// The configured counts of the log-on; a 0 would allow no try at all.
inline int LoginAttempts() { return std::max<int>(BBSCFG.LoginAttempts, 1); }
inline int PasswordAttempts() { return std::max<int>(BBSCFG.MaxPasswordAttempts, 1); }

// A name as the application takes it: no spaces around, no pipe or display
// codes, no control characters, at most 30 characters.
inline std::string CleanName(const std::string& Text) {
    return STRSTRIPLOW(STRSTRIPPIPE(STRSTRIPB(Text, ' '))).substr(0, 30);
}

inline bool SameDay(uint32_t UnixA, uint32_t UnixB) { return DATEUNIX2STR(UnixA, 1) == DATEUNIX2STR(UnixB, 1); }

inline std::string Underscored(const std::string& Name) { return STRREPLACE(Name, " ", "_"); }

}  // namespace userparts
