#pragma once
// TMsgReader: the state of one TMsgBase::READMESSAGES call and the routines
// that both readers share (the next qualifying message, the key set, the
// header values, dropping a base from the new scan), with the line reader.
// The lightbar reader (BBS_MsgBase_Lightbar.cpp) works on the same state.

#include <cstdint>
#include <memory>
#include <string>

class TMsgBase;
class TBBSCore;
class TBBSIO;
class TBBSUser;
class TMSGBASEJAM;
class TAnsiBuffer;

class TMsgReader {
public:
    TMsgReader(TMsgBase& Msgs, TMSGBASEJAM& Base, char Mode, const std::string& Options,
               const std::string& Search);
    ~TMsgReader();
    TMsgReader(const TMsgReader&) = delete;
    TMsgReader& operator=(const TMsgReader&) = delete;

    TMsgBase& M;
    TBBSCore& S;
    TBBSIO& IO;
    TBBSUser& U;
    TMSGBASEJAM& J;

    char Mode;
    std::string Options;      // upper-cased
    std::string SearchText;   // empty: no text test
    bool NoLastRead = false;  // /NOLR
    bool NotFromYou = false;  // /NOFROM
    bool NotRead = false;     // /NOREAD
    bool NoIndex = false;     // /NOIDX
    uint8_t Rule = 0;         // the selection rule, 0..4
    int64_t LastRead = 0;
    bool Continue = true;
    bool Lightbar = false;
    std::string KeySet;
    std::string HelpFile;
    std::string MessageID;
    std::unique_ptr<TAnsiBuffer> Text;

    // The next qualifying message (First: the current one counts too).
    bool SEEKNEXTMSG(bool First, bool Backward);
    void SETMESSAGESECURITY();
    void ASSIGNHEADERINFO();
    void REMOVENEWSCAN(uint16_t Prompt);
    void ASCII_READ_MESSAGES();
    void DISPLAY_HEADER();

    // Whether the current message passes the tests of SEEKNEXTMSG.
    bool Qualifies();
    bool FromCaller();
    bool ToCaller();
    // Makes message Num current when it exists and qualifies.
    bool SeekLinked(int64_t Num);
    // Num, or the next qualifying one after it; else back to Current.
    void SeekOrStay(int64_t Num, int64_t Current);
    // The caller's scan of the base is forced and unread messages remain:
    // leaving the base is refused.
    bool ForcedUnread();

private:
    // Shows the current message; RaiseLastRead false keeps a lowered pointer.
    void ShowMessage(bool RaiseLastRead);
    void ListMessages();
    bool Sysop();
};
