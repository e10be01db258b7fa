#pragma once
// M_PROT_XMODEM: the built-in XMODEM sender and receiver: 128-byte (SOH)
// and 1024-byte (STX) blocks, arithmetic checksum or CRC-16, and the
// streaming ('G') variant. One file per transfer. Also the base of YMODEM.

#include <cstdint>
#include <vector>

#include "filebase/M_PROT_BASE.h"

inline constexpr uint8_t DEFMAXBLOCKERRORS = 5;
inline constexpr uint16_t DEFFINISHWAIT = 1000;

namespace xm {
inline constexpr uint8_t SOH = 1, STX = 2, EOT = 4, ACK = 6, NAK = 21, CAN = 24;
inline constexpr uint8_t CRCREQ = 'C', GREQ = 'G';
}  // namespace xm

class XMODEMPROTOCOL : public ABSTRACTPROTOCOL {
public:
    // The last argument has no effect.
    XMODEMPROTOCOL(TSocketBase* ASocket, bool Use1KBlocks, bool Streaming, uint16_t Unused = 0);
    ~XMODEMPROTOCOL() override;

    uint8_t BlockStartChar = xm::SOH;
    bool Use1K = false;
    uint16_t BlockWait = 500;
    uint8_t MaxBlockErrors = DEFMAXBLOCKERRORS;
    bool StreamMode = false;
    bool FirstBlock = false;
    uint16_t FinishWait = DEFFINISHWAIT;
    char HandshakeChar = 0;
    uint8_t EOTNakCount = 0;
    uint8_t EOTCount = 0;
    uint8_t CancelCount = 0;
    int32_t ReplyTimer = 0;
    bool LastBlockRead = false;
    std::vector<uint8_t> DataBlock;  // 1029 bytes
    uint16_t BlockIndex = 1;
    uint16_t BlockRemain = 0;
    uint16_t BytesCollected = 0;
    uint8_t BlockOverhead = 4;
    uint16_t ReadLength = 0;
    int32_t CheckType = 1;  // 1 CRC-16, 2 checksum
    uint8_t EOTNakLimit = 1;
    uint8_t XState = 0;

    void PREPARETRANSMITPART() override;
    PROTOCOLSTATETYPE PROTOCOLTRANSMITPART() override;
    void PREPARERECEIVEPART() override;
    PROTOCOLSTATETYPE PROTOCOLRECEIVEPART() override;

    virtual void UPDATEBLOCKCHECK(uint8_t B);
    virtual void CANCEL();
    virtual char GETHANDSHAKECHAR();
    virtual bool PROCESSHANDSHAKE();
    virtual bool PROCESSBLOCKREPLY();
    virtual void TRANSMITBLOCK(const uint8_t* Buffer, uint16_t Length, char Unused);
    virtual void TRANSMITEOT(bool First);
    virtual void SENDHANDSHAKECHAR(char C);
    virtual void RECEIVEBLOCK(uint8_t* Block, uint16_t& Length, char& Reply);

    void SET1KMODE(bool On);
    void SETGMODE(bool On);
    bool PREPHANDSHAKE();
    bool PROCESSEOTREPLY();
    bool CHECKFORBLOCKSTART(char& C);

protected:
    // One error on the current block: true when there were too many.
    bool COUNTERROR();
    // Collects the bytes of the incoming block into Block: true when complete.
    bool COLLECTBLOCK(uint8_t* Block);
    // The receiver's block-start state, shared with the YMODEM batch
    // receiver (Batch): waits for a block, an EOT or a cancel and gives the
    // next state.
    uint8_t BLOCKSTARTSTEP(bool Batch);
};
