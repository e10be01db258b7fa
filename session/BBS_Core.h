#pragma once
// BBS_Core: the session object TBBSCore. One per node process, held in the
// process-wide SESSION; it owns the caller (User), the terminal layer (IO),
// the message and file base objects, the menu engine and the snoop pipe, and
// keeps the node log, the error log, the time limit, today's next event, the
// day's statistics, the mail semaphore flags, the theme with its prompts and
// the screen template data. ShutDown is the one stop signal of a session:
// every loop that waits or repeats tests it, CLOSESESSION sets it.
//
// The message bases, file bases, menus and script engines build on this
// library, so it reaches them only through the interfaces of BBS_Links,
// which the kelvox program wires before it creates the session. See
// docs/session.md and docs/layout.md.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "data/BBS_RECORDS.h"
#include "foundation/Lib_IniFile.h"
#include "foundation/m_FileIO.h"
#include "session/BBS_Links.h"

class TBBSUser;
class TBBSIO;
class TPipe;
class TNodeLink;

// ---------------------------------------------------------------------------
// Version texts.

inline constexpr const char* KelvoxVersion = "1.12 A48";
inline constexpr const char* KelvoxReleaseDate = "2023/01/15";
inline constexpr const char* KelvoxCompiled = "2023/01/15 15:59:03";
// The build that runs, as banners and tear lines name it ("Linux/64").
std::string KELVOXBUILDNAME();

// ---------------------------------------------------------------------------
// Theme prompts and templates.

inline constexpr int PromptCount = 555;

// The 555 prompts of the loaded theme, 0 .. 554; an empty text is a prompt
// that was not loaded (it prints nothing).
using RecPromptData = std::array<std::string, PromptCount>;
// Where each prompt came from: 0 not loaded, 1 prompts.dat of the data
// folder, 2 the default theme, 3 the theme's prompt fallback theme, 4 the
// theme itself.
using RECPROMPTSOURCE = std::array<uint8_t, PromptCount>;

struct RECTEMPLATECOORD {
    uint16_t X;
    uint16_t Y;
    uint8_t Attr;
};

// What READTEMPLATE takes from a screen template. The arrays count from 1 as
// the templates do ("Coord1", "str1", "Percent" .. "Percent4"); element 0 is
// not used.
struct RecTemplateData {
    std::array<RECPERCENT, 5> Bars{};        // [1..4]
    std::array<RECTEMPLATECOORD, 11> Coords{};  // [1..10]
    std::array<std::string, 31> Texts{};      // [1..30]
};

// ---------------------------------------------------------------------------
// The session.

class TBBSCore {
public:
    TBBSCore();           // CREATE
    virtual ~TBBSCore();  // DESTROY
    TBBSCore(const TBBSCore&) = delete;
    TBBSCore& operator=(const TBBSCore&) = delete;

    // Mail waiting to be announced by the semaphore files.
    uint8_t SemQWK = 0;
    uint8_t SemEcho = 0;
    uint8_t SemNet = 0;
    uint8_t SemNews = 0;

    // Owned per-session objects.
    TBBSUser* User = nullptr;
    TMsgBaseLink* Msgs = nullptr;
    TFileBaseLink* FileBase = nullptr;
    TMenuEngineLink* Menu = nullptr;
    TBBSIO* IO = nullptr;
    TPipe* Pipe = nullptr;  // set by the program start

    TBinFile EventFile;
    TBinFile VoteFile;
    RECVOTE Vote{};
    CHATREC NodeInfo{};
    int32_t TelnetHandle = -1;
    uint8_t ShutDown = 0;
    std::string TempPath;  // ends in "/"
    RECEVENT Event{};
    RECEVENT NextEvent{};  // Active 0: no event today
    RECTHEME Theme{};
    uint8_t IsDefaultTheme = 1;
    uint8_t LocalMode = 0;
    int32_t Baud = 38400;
    uint8_t EventWarned = 0;
    uint8_t EventExit = 0;
    uint8_t NodeNum = 0;
    int16_t TimeStart = 0;   // minute of the day the limit was set
    int16_t TimeEnd = 0;     // minute of the day it runs out (may pass 1439)
    int16_t LastTimeLeft = 0;
    int32_t InputTimer = 0;  // seconds timer when the last key wait began
    std::string UserName;    // automatic logon, up to 255
    std::string Password;    // up to 255
    uint8_t NewUserLogon = 0;
    std::string HostName = "local";  // up to 80
    std::string IPAddress = "local"; // up to 42
    std::string Country;             // up to 50
    uint8_t CheckTimeout = 1;
    uint16_t TimeOverride = 0;
    uint16_t LogonTimeLeft = 0;
    uint8_t TimeLimitActive = 0;
    uint8_t TimeWarned = 0;
    uint8_t NodeMsgAllowed = 1;
    uint8_t InNodeMsg = 0;
    uint8_t NodeMsgCountdown = 3;
    TBinFile HistoryFile;
    uint16_t HistEmails = 0;
    uint16_t HistPosts = 0;
    uint16_t HistDownloads = 0;
    uint32_t HistDownloadKB = 0;
    uint16_t HistUploads = 0;
    uint32_t HistUploadKB = 0;
    uint16_t HistHour = 0;
    uint8_t NewMail = 0;
    uint8_t NewMsgs = 0;
    RecPromptData Prompts;
    RECPROMPTSOURCE PromptSource{};
    TBinFile NodeFile;
    uint8_t CurrentRoom = 0;
    TBinFile RoomFile;
    RECCHATROOM RoomRec{};  // the caller's teleconference room
    RecTemplateData Template;
    uint8_t ConnType = 0;  // 0..3 from the server, 4 local
    uint16_t ServerML = 65535;
    std::string SessionID;  // up to 8
    uint16_t ServerSL = 65535;
    uint8_t Recycle = 0;
    uint8_t OnlineScan = 0;
    uint32_t OnlineScanTime = 0;
    uint16_t OnlineCount = 0;

    // Per-call state back to its start values.
    void RESETSESSION();
    // Ends the session: ShutDown of SESSION is set and the process exit code
    // becomes Code.
    void CLOSESESSION(uint8_t Code);
    // A node log line (the level is not used).
    void LOG(uint8_t Level, const std::string& Text);
    // An error log line, also written to the node log; false when errors.log
    // could not be written.
    bool LOGERROR(const std::string& Text);
    void WRITESEMFILES();
    void UPDATEHISTORY();
    void FINDNEXTEVENT();
    int16_t MINUTESUNTILEVENT(int16_t Minute);
    // Ends the call for NextEvent unless it ran today already.
    void EVENTEXIT();
    void SETTIMELEFT(int16_t Minutes);
    // T: a seconds-of-the-day timer value, -1 for now.
    int16_t TIMELEFT(int32_t T = -1);
    int16_t ELAPSEDTIME();
    std::string GETCONNTYPE(uint8_t Type);

    // Theme prompts and templates.
    uint8_t LOADTHEMEDATA(const std::string& Name, bool Flag);
    bool LOADTHEMEPROMPTS(const std::string& FileName, uint8_t Source,
                          RecPromptData& Prompts_, RECPROMPTSOURCE& Sources);
    void DISPOSETHEMEDATA(RecPromptData& Prompts_, RECPROMPTSOURCE& Sources);
    // A theme's prompts from scratch in the order of the sources: its own
    // file (4), the theme it inherits from (3), the default theme when the
    // theme falls back on it and is another (2), prompts.dat (1). Stops once
    // all are filled; true then. The session and the prompt editor share it.
    bool LOADPROMPTCHAIN(const RECTHEME& Of, RecPromptData& Prompts_, RECPROMPTSOURCE& Sources);
    std::string GETPROMPT(uint16_t Num);
    std::string PROMPTKEYS(uint16_t Num);
    std::string PROMPTTEXT(uint16_t Num);
    // Fills Template; returns the open INI file unless FreeIt.
    std::unique_ptr<TIniFile> READTEMPLATE(const std::string& Name, bool FreeIt);
    std::string FINDTEMPLATE(const std::string& Base, const std::string& Ext);
    void DISPLAYSPLIT(std::string& Name, std::string& Part1, std::string& Part2,
                      std::string& Part3);

    // The current minute of the day, 0 .. 1439 (a seam for the tests).
    int16_t MinuteOfDay() const;

private:
    // This session as the node routines see it (NODEINFOSESSION).
    std::unique_ptr<TNodeLink> NodeLink;

    // Minutes from now until Minute of the given event, without acting on it.
    int16_t MinutesToGo(const RECEVENT& Ev, int16_t Minute) const;
    void ShowLine(const std::string& Text);
};

// The session of this process; null until the start-up creates it.
extern TBBSCore* SESSION;
// The exit code the process ends with.
extern uint8_t EXITCODE;
