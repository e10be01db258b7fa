#pragma once
// BBS_Links: what the session core needs of the libraries built above it
// (menus, ui, message and file bases, scripts). This library cannot include
// their headers, so it declares here the small interfaces it calls, and the
// program's main unit wires the real objects at start (docs/layout.md):
//
// - TMsgBaseLink, TFileBaseLink, TMenuEngineLink: the session's message base
//   object, file base object and menu engine as the session core and the
//   menus see them, with the fields they read. TMsgBase, TFileBase and
//   TMenuEngine implement them; the session owns one of each.
// - TSessionLinks: the routines of those libraries that the session calls,
//   and the makers of the three objects. Each answers neutrally (nothing
//   made, nothing shown, nothing run) until a program wires its own.

#include <cstdint>
#include <string>
#include <vector>

#include "data/BBS_RECORDS.h"

class TBBSCore;
class TMSGBASEJAM;
class TAnsiBuffer;

// The session's message base object.
class TMsgBaseLink {
public:
    virtual ~TMsgBaseLink() = default;

    TMSGBASEJAM* MsgBase = nullptr;  // the open JAM base of the current base
    RECMESSAGEBASE MBase{};          // current base; Name "None" when none
    RECGROUP MGroup{};               // current group; Name "None" when none
    uint8_t Reading = 0;             // the reader is running
    int32_t DraftCount = 0;
    uint8_t NoMsgMark = 0;           // the editor works on a text that is no message
    uint8_t Editing = 0;             // a new message or a reply is in the editor
    uint8_t DraftRequest = 0;        // the editor asks the caller to keep the text as a draft
    bool NoTagline = false;          // the text being edited takes no tagline
    std::string Tagline;             // the editor's choice, added when the message is stored

    virtual void RESETMSGSDATA() = 0;
    virtual void CHANGEAREA(const std::string& Cmd) = 0;
    virtual void MESSAGEGROUPCHANGE(const std::string& Cmd, bool First, bool Second) = 0;
    virtual void VIEWDRAFTMESSAGES(uint8_t Mode) = 0;
    virtual void POSTMESSAGE(bool Email, const std::string& Options, int32_t Flag,
                             const std::string& Text1, const std::string& Text2,
                             RECMESSAGEBASE Base, const std::string& Text3) = 0;
    virtual void SETMESSAGEPOINTERS(bool AllBases, int64_t Value, uint16_t Count) = 0;
    virtual void POSTTEXTFILE(const std::string& Desc, bool MCI) = 0;
    virtual void CHECKEMAIL(const std::string& Text) = 0;
    virtual void MESSAGEQUICKSCAN(const std::string& Options) = 0;
    virtual void MESSAGENEWSCAN(const std::string& Options) = 0;
    virtual bool READMESSAGES(char Mode, const std::string& Text1, const std::string& Text2) = 0;
    virtual void NEWINDEXREADER(const std::string& Text) = 0;
    virtual void GLOBALMESSAGESEARCH(char Mode) = 0;
    virtual void VIEWSENTEMAIL() = 0;
    virtual void SENDMASSEMAIL() = 0;
    virtual void TOGGLENEWSCAN(bool QWK, const std::string& Options) = 0;
    virtual void DOWNLOADQWK(bool Extended, const std::string& Options) = 0;
    virtual void UPLOADREP() = 0;
    virtual std::string NETMAILLOOKUP(bool Browse, const std::string& Name,
                                      const std::string& Default) = 0;
    virtual std::string GETQWKNETNAME() = 0;
    virtual int32_t GETTOTALMESSAGES(const RECMESSAGEBASE& Base) = 0;
    // The sender of the message loaded in the open JAM base (its GETFROM);
    // asked only while Reading and MsgBase are set.
    virtual std::string MessageSender() = 0;
    // A quoted line: a ">" within its first four characters.
    virtual bool ISQUOTEDTEXT(const std::string& Text) {
        return Text.substr(0, 4).find('>') != std::string::npos;
    }
};

// The session's file base object.
class TFileBaseLink {
public:
    virtual ~TFileBaseLink() = default;

    RECFILEBASE CurrentBase{};    // Name "None" after a reset
    RECGROUP CurrentGroup{};      // Name "None" after a reset
    RECPROTOCOL CurrentProtocol{};
    uint8_t BatchCount = 0;

    virtual void RESETFILEDATA() = 0;
    virtual void CHANGEFILEAREA(const std::string& Cmd) = 0;
    virtual void FILEGROUPCHANGE(const std::string& Cmd, bool First, bool Second) = 0;
    virtual bool SELECTARCHIVE() = 0;
    virtual char SELECTPROTOCOL(bool UseDefault, bool BatchOnly, char DefaultKey) = 0;
    virtual bool LOADPROTOCOLBYKEY(char Key) = 0;
    virtual bool EXECUTEPROTOCOL(uint8_t Direction, const std::string& FileName, bool NoPrompt) = 0;
    virtual bool SENDFILE(const std::string& FileName) = 0;
    virtual uint8_t ARCHIVEVIEW(const std::string& FileName, bool Switch) = 0;
    virtual void VIEWFILE() = 0;
    virtual uint8_t LISTFILES(uint8_t Mode, const std::string& Options) = 0;
    virtual void NEWFILESCAN(char Mode) = 0;
    virtual void SETFILESCANDATE() = 0;
    virtual void TOGGLEFILENEWSCAN(const std::string& Text) = 0;
    virtual void FILESEARCH() = 0;
    virtual void AREAINDEX(const std::string& Text) = 0;
    virtual void DOWNLOADFILE() = 0;
    virtual void DOWNLOADBATCH() = 0;
    virtual void DOWNLOADFILELIST(const std::string& Options) = 0;
    virtual void BATCHADD() = 0;
    virtual void BATCHCLEAR() = 0;
    virtual void BATCHDELETE() = 0;
    virtual void BATCHLIST() = 0;
    virtual void UPLOADFILE(bool CurrentOnly) = 0;
    virtual void MASSUPLOAD() = 0;
    virtual void DIRECTORYEDITOR(bool Flag, const std::string& Text) = 0;
    // The transfer log of the last protocol run: the first file it names
    // as sent or received, and whether it names a file so.
    virtual std::string DSZGETFIRSTFILE() { return ""; }
    virtual bool DSZSEARCH(const std::string& /*Name*/) { return false; }
    // The new-files list into the node's temp folder (newfiles.txt), for
    // the QWK packet; false when none was written.
    virtual bool EXPORTFILELIST(bool /*NewOnly*/, bool /*DataFile*/) { return false; }
    // The members of an archive as the archive readers list them (name, and
    // whether it is a folder entry); false when the archive cannot be read.
    struct TArchiveMember {
        std::string Name;
        bool Directory = false;
    };
    virtual bool ARCHIVEMEMBERS(const std::string& /*Archive*/,
                                std::vector<TArchiveMember>& /*Members*/) {
        return false;
    }
    // Whether a caller's archive may be unpacked within Limit bytes and the
    // free disk space; tells the caller why not. Unlisted: whether an
    // archive the readers cannot list passes.
    virtual bool UNPACKALLOWED(const std::string& /*Archive*/, const std::string& /*Mask*/,
                               int64_t /*Limit*/, bool /*Unlisted*/) {
        return false;
    }
};

// The most a caller's archive may unpack to where the configuration sets no
// limit of its own (a reply packet, a member taken out of an upload).
constexpr int64_t CallerUnpackLimit = int64_t{64} * 1024 * 1024;

// The session's menu engine.
class TMenuEngineLink {
public:
    virtual ~TMenuEngineLink() = default;

    std::string MenuName;  // current menu, up to 20

    virtual void RESETMENUDATA() = 0;
    virtual void EXECUTEMENU(bool Load, bool ShowError, bool Preview_, bool SetAction_) = 0;
    // The description of the menu now loaded; empty when none is.
    virtual std::string MenuDescription() const = 0;
    // One menu command with its data (the help viewer's command links).
    virtual uint8_t EXECUTECOMMAND(const std::string&, const std::string&) { return 0; }
};

// The routines above the session core that it calls.
class TSessionLinks {
public:
    virtual ~TSessionLinks() = default;

    // Makers of the session's objects; the session frees them. Null: the
    // session has no such object.
    virtual TMsgBaseLink* NewMsgBase(TBBSCore*) { return nullptr; }
    virtual TFileBaseLink* NewFileBase(TBBSCore*) { return nullptr; }
    virtual TMenuEngineLink* NewMenuEngine(TBBSCore*) { return nullptr; }

    // The script engines (KPL_EXECUTE.EXECUTEKPL and
    // BBS_PYTHON3.EXECUTEPYTHONSCRIPT).
    virtual uint8_t ExecuteKPL(void*, const std::string&, bool) { return 0; }
    virtual void ExecutePython(bool, const std::string&) {}

    // The user chat (BBS_USERCHAT.PAGEUSERFORCHAT and OPENUSERCHAT), reached
    // from node messages.
    virtual void PageUserForChat(uint8_t) {}
    virtual void OpenUserChat(bool, bool, uint8_t, const std::string&) {}

    // The general commands that the logon, the settings and the display
    // codes use (BBS_GENERAL.VOTING_BOOTH, UPGRADE_USER_LEVEL, EDITOR and
    // SHOWRANDOMQUOTE).
    virtual void VotingBooth(bool, int16_t) {}
    virtual void UpgradeUserLevel(bool, RECUSER&, uint8_t) {}
    virtual bool Editor(TAnsiBuffer&, uint8_t, int16_t, bool, const std::string&, std::string&) {
        return false;
    }
    virtual void ShowRandomQuote() {}

    // The theme boxes and menus that display codes draw (BBS_ANSI_MENUBOX).
    virtual void ThemeBox(uint8_t, const std::string&, uint8_t, uint8_t, uint8_t, uint8_t) {}
    virtual bool ThemeMessageBox(uint8_t, uint8_t, uint8_t, const std::string&,
                                 const std::string&) {
        return false;
    }
    virtual char ThemeVerticalMenu(uint8_t, uint8_t, uint8_t, const std::string&,
                                   const std::string&) {
        return 0;
    }
    virtual char HorizontalMenu(uint8_t, uint8_t, uint8_t, uint8_t, const std::string&) {
        return 0;
    }
};

// The wired routines; never null (the neutral ones until a program sets its
// own, which must outlive every session).
extern TSessionLinks* SESSIONLINKS;
