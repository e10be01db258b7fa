#pragma once
// M_PROT_BASE: the common base of the built-in transfer protocols (XMODEM,
// YMODEM, ZMODEM). It holds the connection, the ';' file list, the current
// file with its 32768-byte read-ahead / write-behind window, the counters
// and the callbacks, and drives a protocol as a state machine: the protocol
// gives a prepare step and a part step per direction, and PROTOCOLTRANSMIT /
// PROTOCOLRECEIVE call the part step until it reports finished or the
// connection is gone. See docs/protocols.md.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Lib_Socket.h"
#include "foundation/m_FileIO.h"

enum PROTOCOLSTATETYPE : uint8_t { psReady = 0, psWaiting = 1, psFinished = 2 };

enum LOGFILETYPE : uint8_t {
    lfReceiveStart = 0,
    lfReceiveOk = 1,
    lfReceiveFail = 2,
    lfReceiveSkip = 3,
    lfTransmitStart = 4,
    lfTransmitOk = 5,
    lfTransmitFail = 6,
    lfTransmitSkip = 7,
};

inline constexpr uint8_t BLOCKFILLCHAR = 26;
inline constexpr int32_t PROTOCOLBUFSIZE = 32768;
inline constexpr uint16_t FILELISTSIZE = 8192;

// ProtocolStatus codes besides the run-time I/O error numbers.
namespace ps {
inline constexpr uint16_t Ok = 0;
inline constexpr uint16_t NoFileName = 2;
inline constexpr uint16_t ListFull = 8;
inline constexpr uint16_t ShortWrite = 101;
inline constexpr uint16_t NotOpen = 103;
inline constexpr uint16_t XCancelHandshake = 1000;
inline constexpr uint16_t XBadBlockNum = 1001;
inline constexpr uint16_t XDuplicate = 1002;
inline constexpr uint16_t XNoFileName = 1003;
inline constexpr uint16_t Refused = 1004;
inline constexpr uint16_t Timeout = 2923;
inline constexpr uint16_t Cancelled = 9902;
inline constexpr uint16_t ZBadFrameEnd = 9907;
inline constexpr uint16_t EndOfFile = 9908;
inline constexpr uint16_t Starting = 9909;
inline constexpr uint16_t RenamedExisting = 9910;
inline constexpr uint16_t FileExists = 9911;
inline constexpr uint16_t BadCheck = 9915;
inline constexpr uint16_t TooManyErrors = 9920;
inline constexpr uint16_t BadFileList = 9921;
}  // namespace ps

// A name that came from the other side of a transfer reduced to a plain file
// name (ISPLAINFILENAME): no folder part, control characters and leading
// '-' dropped. Empty when nothing usable is left ("", "." and "..").
std::string PLAINRECEIVEDNAME(const std::string& Name);

// The file information of a YMODEM block 0 and a ZMODEM ZFILE subpacket:
// the name without its folder, byte 0, the size in decimal, a blank, the
// modification time (seconds since 1970) in octal. Block is zero-filled to
// Size first; the result is the length of the fields (they are cut to Size).
std::size_t MAKEFILEINFO(uint8_t* Block, std::size_t Size, const std::string& Name, int32_t FileSize,
                         uint32_t UnixTime);
// The name (up to the first byte 0, at most MaxName characters) and the
// decimal size after it (0 when it is not a number) of such a block.
void READFILEINFO(const uint8_t* Block, std::size_t Length, std::size_t MaxName, std::string& Name,
                  int32_t& Size);

class ABSTRACTPROTOCOL;

using TStatusProc = std::function<void(ABSTRACTPROTOCOL& P, bool Starting, bool Ending)>;
using TNextFileProc = std::function<bool(ABSTRACTPROTOCOL& P, std::string& Name)>;
using TLogFileProc = std::function<void(ABSTRACTPROTOCOL& P, LOGFILETYPE Event)>;
using TAcceptFileProc = std::function<bool(ABSTRACTPROTOCOL& P)>;

void NOSTATUS(ABSTRACTPROTOCOL& P, bool Starting, bool Ending);
bool NEXTFILELIST(ABSTRACTPROTOCOL& P, std::string& Name);
void NOLOGFILE(ABSTRACTPROTOCOL& P, LOGFILETYPE Event);
bool NOACCEPTFILE(ABSTRACTPROTOCOL& P);

class ABSTRACTPROTOCOL {
public:
    explicit ABSTRACTPROTOCOL(TSocketBase* ASocket);  // INIT
    virtual ~ABSTRACTPROTOCOL();                      // DONE
    ABSTRACTPROTOCOL(const ABSTRACTPROTOCOL&) = delete;
    ABSTRACTPROTOCOL& operator=(const ABSTRACTPROTOCOL&) = delete;

    uint16_t ProtocolStatus = 0;
    TSocketBase* Socket = nullptr;
    int32_t FileSize = 0;
    int32_t FileDate = 0;
    TStatusProc StatusProc = NOSTATUS;
    int32_t BlockCheck = 0;
    uint16_t HandshakeWait = 1000;
    uint8_t HandshakeRetry = 10;
    uint16_t HandshakeCount = 0;
    uint16_t BlockLen = 128;
    uint16_t BlockNum = 0;
    std::string PathName;
    TNextFileProc NextFileProc = NEXTFILELIST;
    uint8_t* FileList = nullptr;
    uint16_t FileListIndex = 0;
    std::string DestDir;
    TLogFileProc LogFileProc = NOLOGFILE;
    TAcceptFileProc AcceptFileProc = NOACCEPTFILE;
    // Asked between waits: true ends the transfer as a dropped line does
    // (the node sets it to "the caller hung up", which a pseudo-terminal
    // that stays open does not show on the line itself). None: never.
    std::function<bool()> AbortProc;
    uint16_t FileListSize = FILELISTSIZE;
    int32_t BytesRemaining = 0;
    int32_t BytesTransferred = 0;
    uint16_t BlockErrors = 0;
    uint16_t TotalErrors = 0;
    int32_t StartTime = 0;
    uint8_t StatusDepth = 0;
    int32_t StatusTimer = 0;
    bool ForceStatus = false;
    uint16_t StatusInterval = 100;
    TBinFile WorkFile;
    std::vector<uint8_t> FileBuffer;
    int32_t BufferStart = 0;
    int32_t BufferEnd = 0;
    int32_t LastPosition = 0;
    int32_t FileOffset = 0;
    int32_t EndOfData = 0;
    bool EndInWindow = false;
    uint8_t OverwriteMode = 0;
    bool FileOpen = false;
    uint8_t SavedFileMode = 0;

    virtual void PREPARETRANSMITPART();
    virtual PROTOCOLSTATETYPE PROTOCOLTRANSMITPART() = 0;
    virtual void PROTOCOLTRANSMIT();
    virtual void PREPARERECEIVEPART();
    virtual PROTOCOLSTATETYPE PROTOCOLRECEIVEPART() = 0;
    virtual void PROTOCOLRECEIVE();
    virtual void PREPAREREADING();
    virtual bool READPROTOCOLBLOCK(uint8_t* Block, uint16_t& Length);
    virtual void FINISHREADING();
    virtual void PREPAREWRITING();
    virtual bool WRITEPROTOCOLBLOCK(const uint8_t* Block, uint16_t Length);
    virtual void FINISHWRITING();
    virtual void CALLUSERSTATUS(bool Starting, bool Ending);

    // The file list: names separated by ';', ended by the first byte 0.
    void MAKEFILELIST(uint8_t*& List, uint16_t Size);
    void DISPOSEFILELIST(uint8_t*& List, uint16_t Size);
    void SETFILELIST(uint8_t* List);
    void ADDFILETOLIST(uint8_t* List, const std::string& Name);

    void SETDESTINATIONDIRECTORY(const std::string& Dir);
    void SETRECEIVEFILENAME(const std::string& Name);
    void SETLOGFILEPROC(TLogFileProc Proc);

    void RESETSTATUS();
    void SHOWFIRSTSTATUS();
    void SHOWLASTSTATUS();
    bool HANDLEABORT();

protected:
    // Set by a step that only queued streaming data: the drive loop leaves
    // the output for a later flush, so the data goes out in larger writes.
    // Cleared after every step.
    bool HoldOutput = false;

    // The periodic status call of the part steps.
    void PERIODICSTATUS();
    // Waits up to Hundredths for input (the socket's wait is in ms, 16 bits),
    // in short slices so that an abort ends a long wait at once; false
    // after an abort.
    bool WAITFORCHAR(int32_t Hundredths);
    // A plain name in the destination folder (the name alone without one).
    std::string DESTPATH(const std::string& Name) const;
    // The current file's modification time as Unix seconds, from FileDate.
    uint32_t FILEUNIXTIME() const;
    // Logs through LogFileProc.
    void LOGFILE(LOGFILETYPE Event) { LogFileProc(*this, Event); }

private:
    // Runs the part step until finished or disconnected; a file still open
    // after a lost connection is closed and logged as failed.
    void DRIVE(bool Transmit);
};
