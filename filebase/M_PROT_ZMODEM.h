#pragma once
// M_PROT_ZMODEM: the built-in ZMODEM sender and receiver (the public ZMODEM
// protocol of 1988): hex and binary headers, ZDLE encoding, streaming data
// subpackets with CRC-16 or CRC-32, ZRPOS repositioning with subpacket
// halving, crash recovery and the ZFIN / "OO" session end.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "filebase/M_PROT_BASE.h"

namespace zm {
inline constexpr uint8_t ZPAD = '*', ZDLE = 24, ZBIN = 'A', ZHEX = 'B', ZBIN32 = 'C';
inline constexpr uint8_t ZCRCE = 'h', ZCRCG = 'i', ZCRCQ = 'j', ZCRCW = 'k', ZRUB0 = 'l', ZRUB1 = 'm';
inline constexpr uint8_t ZRQINIT = 0, ZRINIT = 1, ZSINIT = 2, ZACK = 3, ZFILE = 4, ZSKIP = 5, ZNAK = 6,
                         ZABORT = 7, ZFIN = 8, ZRPOS = 9, ZDATA = 10, ZEOF = 11, ZCRC = 13,
                         ZCHALLENGE = 14, ZCOMPL = 15, ZCAN = 16, ZFREECNT = 17, ZCOMMAND = 18;
// ZRINIT capabilities (ZF0) and the ZFILE options.
inline constexpr uint8_t CANFDX = 1, CANOVIO = 2, CANFC32 = 32, ESCCTL = 64;
inline constexpr uint8_t ZCRESUM = 3, ZMSKNOLOC = 128;
inline constexpr uint8_t ZMAPND = 3, ZMNEW = 5, ZMDIFF = 6, ZMPROT = 7;
// Header positions of the flags (ZF0 is the last byte).
inline constexpr int ZF0 = 3, ZF1 = 2, ZP0 = 0, ZP1 = 1;
}  // namespace zm

inline constexpr uint16_t ZMAXBLK[2] = {1024, 8192};
inline constexpr uint16_t ZMAXWRK[2] = {2048, 16384};
inline constexpr uint8_t MAXBADBLOCKS = 20;
inline constexpr uint16_t ZDEFFINISHWAIT = 100;
inline constexpr uint8_t DEFFINISHRETRY = 3;
// Bytes of streamed (ZCRCG) subpackets the sender queues before it writes.
inline constexpr int32_t StreamBatch = 16384;
// File bytes a streaming sender lets go beyond the receiver's last ZACK; it
// asks for one (ZCRCQ) every half of its window. Whatever is on the line
// when a ZRPOS comes is read by the receiver as garbage before the new
// ZDATA, and rz counts every ~40 KB of garbage as another error, gives up
// at 20. So the window is narrow after a ZRPOS and at the start, and opens
// only once StreamCleanRun bytes have been acknowledged without one: on a
// clean line every ZACK costs the receiver a write, which kept an 8K
// sender behind sz, and a rare error costs rz a few of its 20 at most.
inline constexpr int32_t StreamWindow = 32768;
inline constexpr int32_t StreamWindowWide = 262144;
inline constexpr int32_t StreamCleanRun = 1048576;

// ZMODEM statuses besides those of the base.
namespace zs {
inline constexpr uint16_t NoChar = 2922;
inline constexpr uint16_t FrameCRCE = 9925, FrameCRCW = 9926, FrameCRCQ = 9927, FrameCRCG = 9928;
inline constexpr uint16_t DataErrors = 9929;
inline constexpr uint16_t Skipped = 9930;
inline constexpr uint16_t SkipMissing = 9932;
inline constexpr uint16_t SkipFile = 9933;
inline constexpr uint16_t NoAnswer = 9934;
inline constexpr uint16_t GotHeader = 9937;
inline constexpr uint16_t NoHeader = 9938;
}  // namespace zs

class ZMODEMPROTOCOL : public ABSTRACTPROTOCOL {
public:
    ZMODEMPROTOCOL(TSocketBase* ASocket, bool Use8KBlocks);
    ~ZMODEMPROTOCOL() override;

    bool UseCRC32Now = true;
    bool UseCRC32 = true;
    int32_t HeaderPosition = 0;
    uint8_t AttentionString[32] = {};
    uint16_t ManageOption = zm::ZMNEW;
    bool Resume = true;
    uint16_t FinishWait = ZDEFFINISHWAIT;
    uint8_t LastFrameType = 0;
    bool EscapeControls = false;
    bool Use8K = false;
    bool BlockRecovery = false;
    uint8_t GoodBlocks = 0;
    uint8_t ZState = 0;
    uint8_t ScanState = 0;
    int32_t ZTimer = 0;
    int32_t EscapedLength = 0;
    bool LastBlock = false;
    char FrameEnd = 'i';
    uint8_t HexByte = 0;
    bool HexPending = false;
    bool EscapePending = false;
    bool CharIgnored = false;
    uint8_t ReplyHeader = zm::ZRINIT;
    uint8_t HexIndex = 0, BinIndex = 0;
    bool InCRC = false;
    uint8_t CRCCount = 0;
    uint8_t CancelRun = 0;
    uint16_t SavedStatus = 0;
    uint16_t FrameEndStatus = 0;
    uint8_t OCount = 0;
    uint16_t SinceAck = 0;
    bool HexHeaderSeen = false;
    uint8_t SkipCount = 0;
    std::vector<uint8_t> DataBlock;   // ZMAXBLK bytes
    uint16_t DataLength = 0;
    std::vector<uint8_t> WorkBuffer;  // ZMAXWRK bytes
    uint8_t RxHeader[4] = {};
    uint8_t RxType = 0;
    uint8_t TxHeader[4] = {};
    uint16_t RxBufferSize = 0;
    uint8_t LastSent = 0;

    void PREPARETRANSMITPART() override;
    PROTOCOLSTATETYPE PROTOCOLTRANSMITPART() override;
    void PREPARERECEIVEPART() override;
    PROTOCOLSTATETYPE PROTOCOLRECEIVEPART() override;
    void PREPAREWRITING() override;
    void FINISHWRITING() override;

    virtual void UPDATEBLOCKCHECK(uint8_t B);
    virtual void SENDBLOCKCHECK();
    virtual bool VERIFYBLOCKCHECK();
    virtual void CANCELTRANSFER();
    virtual void INSERTFILEINFO();

    // Wire level.
    void PUTCHARHEX(uint8_t B);
    void PUTHEXHEADER(uint8_t Type);
    void ZPPUTBINARYHEADER(uint8_t Type);
    void PUTCHARESCAPED(uint8_t C);
    // The one or two characters that carry C (Out gets them): their count.
    int ESCAPECHARACTER(uint8_t C, uint8_t* Out) const;
    void ESCAPEBLOCK(const uint8_t* Data, uint16_t Length);
    void TRANSMITBLOCK();
    void PUTATTENTIONSTRING();
    bool GETCHARSTRIPPED(uint8_t& C);
    // -1 nothing (yet), 0-255 a data byte, 256 + c the frame end c.
    int GETCHARESCAPED();
    bool ZPGETCHARHEX(uint8_t& B);
    bool ZPCOLLECTHEXHEADER();
    bool ZPCOLLECTBINARYHEADER(bool CRC32);
    void ZPCHECKFORHEADER();
    bool RECEIVEBLOCK();
    void EXTRACTFILEINFO();
    void EXTRACTRECEIVERINFO();
    bool WRITEDATABLOCK();

    // The position field of a header (ZP0 lowest).
    static int32_t HEADERPOS(const uint8_t* H);
    static void SETHEADERPOS(uint8_t* H, int32_t Pos);

private:
    uint8_t HeaderBytes[9] = {};   // type, four data bytes, up to four check bytes
    bool SenderAsksResume = false; // the ZFILE's ZF0 was ZCRESUM
    bool ReceiverGreeted = false;  // the first ZRINIT (after its pause) went out
    int32_t Queued = 0;            // streamed bytes queued since the last flush
    int32_t AckedPos = 0;          // the receiver's last known position (ZRPOS, ZACK)
    int32_t SinceAckRequest = 0;   // file bytes sent since the last ZCRCQ
    int32_t CleanRun = 0;          // bytes acknowledged since the last ZRPOS (capped)
    int32_t EscapedCheck = 0;      // the check of the subpacket in WorkBuffer
    bool EscapedCRC32 = true;      // ... and whether it is a CRC-32
    bool RawChar(uint8_t& C);
    void TakePlainRun();
    int32_t DataCheck(const uint8_t* Data, uint16_t Length) const;
    // The sender's window now: narrow until a clean run is acknowledged.
    int32_t SendWindow() const { return CleanRun >= StreamCleanRun ? StreamWindowWide : StreamWindow; }
    void PutRaw(const uint8_t* Data, int32_t Count);
    void SetTxPos(int32_t Pos) { SETHEADERPOS(TxHeader, Pos); }
    void StartSubpacket();
    void Advance();                 // past the DataLength bytes just sent or written
    void CancelKeepingStatus();     // the cancel after a file fault, which stays the status
    bool CancelledAt(uint8_t Run);  // one more CAN or ZDLE: true when Run of them in a row
    void CountFault(uint16_t Status);
    // The check over the first Count bytes of HeaderBytes; a bad one is counted.
    bool HeaderCheckHolds(int Count, bool CRC32Header);
    // The steps of either side. StartSide: a side begins in FirstState.
    // BeginStep: the status kept from the last step, the cancel (to the
    // state Fail) when the caller aborts or the line drops, and the header
    // read in one of the Waiting states; false when only part of it came,
    // so the step waits. EndStep: the status the next step begins with.
    void StartSide(uint8_t FirstState);
    bool BeginStep(uint8_t Fail, std::initializer_list<uint8_t> Waiting, bool& Header);
    PROTOCOLSTATETYPE EndStep(PROTOCOLSTATETYPE Result);
    bool LineWaiting();             // something on the line within a header's wait
    bool WaitForHeader();           // states that wait up to 10 s for a header
    // After a try that failed: Again, or End with Status when OutOfTries.
    uint8_t Retry(bool OutOfTries, uint8_t Again, uint8_t End, uint16_t Status);
    void SendNak(bool Hex);
    void CloseFailed(bool Receiving);  // a file still open at a failed end: closed and logged
    void TakeReceiverPos();         // the ZRPOS position, held to the file
    void Reposition(bool CountError);
    bool ReceiverAborts();          // a ZABORT or ZCAN: the session ends cancelled
    void TakeAck();
    void RequestAck();
    bool StreamingHeader();
    uint8_t ReceiveFailure(uint16_t Status);
    uint8_t AskAgain();
    uint8_t EndOfFileCheck();
    uint8_t AtEndOfFile();          // a ZEOF came
    void StartData();
    void ClearAttention() { std::fill(std::begin(AttentionString), std::end(AttentionString), 0); }
};
