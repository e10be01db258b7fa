#pragma once
// KUTIL_Status: what every kutil task uses: the program-wide state of the
// run (screen, INI reader, log, folders), the process lines with their
// result, status and timing, the two percent bars, the log call with the
// per-task level, the next free base index and the append of base records,
// and the FTN naming routines for the outbound.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/BBS_MsgBase_MSGID.h"
#include "data/BBS_RECORDS.h"
#include "foundation/m_Output.h"
#include "kutil/m_IniReader.h"
#include "kutil/m_LogRoller.h"

// --- The console --------------------------------------------------------------

// kutil's screen over the foundation's console. An inactive screen (the
// -NOSCREEN run) draws nothing. Writes at a position leave the cursor where
// it was, so the process lines keep their row.
class TKutilScreen {
public:
    bool Active;
    std::unique_ptr<TOutput> Out;

    explicit TKutilScreen(bool Active, int Fd = 1);
    ~TKutilScreen();

    void SETWINDOW(uint8_t X1, uint8_t Y1, uint8_t X2, uint8_t Y2, bool Home);
    void CURSORXY(uint8_t X, uint8_t Y);
    uint8_t WHEREY() const;
    void TEXTCOLOR(uint8_t Attr);
    void WRITELINE(const std::string& Text);
    // Text at X, Y in Attr.
    void WRITEXY(uint8_t X, uint8_t Y, uint8_t Attr, const std::string& Text);
    // Text with pipe colour codes (|00..|15 foreground, |16..|23 background)
    // at X, Y starting in Attr, padded with spaces to Pad visible cells.
    void WRITEXYPIPE(uint8_t X, uint8_t Y, uint8_t Attr, const std::string& Text, int Pad);
    // The header screen: rows 3-4 and 6-7 hold the bars, row 9 the version
    // at column 18, row 10 the INI name at 26 and the counter at 71.
    void SHOWHEADER(const std::string& Version);
};

// --- Program-wide state of the run ---------------------------------------------

inline constexpr const char* KutilVersion = "1.12 A48";
inline constexpr const char* KutilBuildName = "Linux/64";

class TStatusBar;

struct TKutilState {
    std::unique_ptr<TKutilScreen> Screen;
    std::unique_ptr<TIniReader> INI;
    std::unique_ptr<TLogRoller> Log;
    std::unique_ptr<TStatusBar> BarOne;   // row 3: progress inside a task
    std::unique_ptr<TStatusBar> BarAll;   // row 6: progress over all tasks
    std::unique_ptr<TMSGID> MsgID;
    std::string TempPath;                 // SystemPath + "temputil/"
    // SystemPath + "kutilpkt/": packets written for the outbound wait here
    // until bundled; start-up never empties it.
    std::string PacketPath;
    std::string StartPath;
    uint8_t TasksEnabled = 0;
    uint8_t GeneralLogLevel = 2;
    bool BusyOwned = false;
    bool FromCommandLine = false;
    std::string IniName;
};
extern TKutilState KUTIL;

// The semaphore folder's busy file, touched while a run lasts so that a
// long run is never taken for a stale one.
std::string KUTILBUSYNAME();
void TOUCHBUSYFILE();

// --- Process lines, log and bars ------------------------------------------------

extern uint8_t ProcessCounter;   // 1-based number of the running task
extern uint64_t ProcessStart;    // TIMERMS at PROCESSNAME with Start

void LOG(uint8_t Level, char Flag, const std::string& Text);
// Each task starts from the [General] level; its section's loglevel, when
// different, holds for that task.
void SETLOGLEVEL(const std::string& Section);
void PROCESSNAME(const std::string& Name, bool Start);
void PROCESSRESULT(const std::string& Text, uint8_t Mode);
constexpr uint8_t StatusDone = 0;
constexpr uint8_t StatusWarning = 1;
constexpr uint8_t StatusWorking = 2;
constexpr uint8_t StatusFatal = 3;
void PROCESSSTATUS(uint8_t Status, bool Finish);
// Elapsed seconds of the current process with two decimals.
std::string PROCESSSECONDS();

class TStatusBar {
public:
    uint8_t Percent = 0;
    uint8_t Row;

    explicit TStatusBar(uint8_t Row);  // CREATE
    void RESET();
    void UPDATE(int64_t Part, int64_t Total);
};
// The process line and log entry of a task this build does not have.
void NOTINTHISBUILD(const std::string& Name);
// The row-3 bar of the running task (nothing without a screen).
void BARUPDATE(int64_t Part, int64_t Total);

// --- Base records ------------------------------------------------------------------

int32_t GETNEXTMBASEINDEX();
int32_t GETNEXTFBASEINDEX();
bool ADDMBASE(RECMESSAGEBASE& Rec);
bool ADDFBASE(RECFILEBASE& Rec);

// --- FTN naming ----------------------------------------------------------------------

std::string GETARCMAILNAME(const RECECHOMAILADDR& A, const RECECHOMAILADDR& B);
std::string GETNODEHEXNAME(const RECECHOMAILADDR& Addr);
bool ISOWNZONE(const RECECHOMAILNODE& Node);
std::string GETNODEOUTBOUND(const RECECHOMAILNODE& Node);
int32_t GETOWNAKAINDEX(uint16_t Zone, uint16_t Net, uint16_t Node, uint16_t Point);

// --- Posting -----------------------------------------------------------------

// The longest text kept for a posted message: 1000 lines of 132 characters.
constexpr std::size_t SaveMessageLines = 1000;
constexpr std::size_t SaveMessageWidth = 132;

// Writes one locally made message into Base (opened, or created when its
// files are missing, with the run's work folder): MSGID and TZUTC kludges,
// Lines (one starting with character 1 is a kludge line), and for a
// networked base the tear and Origin lines and the semaphore of its kind.
// Dest is the destination of a netmail. True when the message was written.
bool SAVEMESSAGE(const RECMESSAGEBASE& Base, const std::vector<std::string>& Lines,
                 const RECECHOMAILADDR& Dest, const std::string& Subject, const std::string& To,
                 const std::string& From);

// --- Shared helpers of the tasks --------------------------------------------------

// Path joined to a folder unless it is absolute.
std::string KUTILPATH(const std::string& Folder, const std::string& Name);
// Replaces Target by Source in one rename; false (both kept) when it fails.
bool REPLACEFILE(const std::string& Source, const std::string& Target);
