/*
 * Runs one XMODEM transfer as a state machine: the caller first calls a PREPARE method, then steps
 * the matching transmit or receive method until it returns psFinished. XState numbers 0 to 9
 * belong to sending and 10 to 17 to receiving. ProtocolStatus links the parts: helpers record the
 * outcome in it, the states choose the next step from it, and the closing state turns EndOfFile
 * into Ok and a leftover Ok into Timeout. Block size, check type and streaming are shared settings
 * that the handshake or an incoming start byte can change. The YMODEM class steps the same machine
 * for the files of a batch.
 */
#include "filebase/M_PROT_XMODEM.h"

#include <algorithm>
#include <cstring>

#include "foundation/m_CRC.h"
#include "foundation/m_DateTime.h"

using namespace xm;

XMODEMPROTOCOL::XMODEMPROTOCOL(TSocketBase* ASocket, bool Use1KBlocks, bool Streaming, uint16_t)
    : ABSTRACTPROTOCOL(ASocket) {
    Use1K = Use1KBlocks;
    StreamMode = Streaming;
    CheckType = 1;
    // The order matters: SETGMODE comes last because streaming forces 1K blocks, while with
    // streaming off it leaves the size chosen here untouched.
    SET1KMODE(Use1K);
    SETGMODE(StreamMode);
    // The start byte is not stored, so the largest block needs 2 number bytes, 1024 data bytes and
    // 2 CRC bytes, 1028 in all.
    DataBlock.assign(1029, 0);
}

XMODEMPROTOCOL::~XMODEMPROTOCOL() = default;

void XMODEMPROTOCOL::SET1KMODE(bool On) {
    BlockLen = On ? 1024 : 128;
    BlockStartChar = On ? STX : SOH;
}

// EOTNakLimit is the number of EOTs the receiver answers with NAK before it accepts one: with 0
// the first EOT ends the file, with 1 the second does. Switching streaming off does not bring back
// 128-byte blocks, and StreamMode itself is left to the caller.
void XMODEMPROTOCOL::SETGMODE(bool On) {
    if (On) {
        SET1KMODE(true);
        EOTNakLimit = 0;
    } else {
        EOTNakLimit = 1;
        MaxBlockErrors = DEFMAXBLOCKERRORS;
    }
}

// Adds one byte to the running check, which must be set to 0 before the first data byte. The
// checksum keeps the low 8 bits only: 200 followed by 100 gives 300, stored as 44.
void XMODEMPROTOCOL::UPDATEBLOCKCHECK(uint8_t B) {
    if (CheckType == 1) BlockCheck = CRC16(B, uint16_t(BlockCheck));
    else BlockCheck = (BlockCheck + B) & 0xFF;
}

// Counts an attempt and restarts the timer, so it must be called once per try. With HandshakeRetry
// at 3, the fourth call sets Timeout and returns false.
bool XMODEMPROTOCOL::PREPHANDSHAKE() {
    ReplyTimer = TIMERSET(HandshakeWait);
    ++HandshakeCount;
    if (HandshakeCount > HandshakeRetry) {
        ProtocolStatus = ps::Timeout;
        return false;
    }
    return true;
}

char XMODEMPROTOCOL::GETHANDSHAKECHAR() {
    if (StreamMode) return char(GREQ);
    return CheckType == 1 ? char(CRCREQ) : char(NAK);
}

void XMODEMPROTOCOL::SENDHANDSHAKECHAR(char C) {
    // A streaming sender does not wait for replies, so good blocks are passed over in silence;
    // other characters, such as NAK, still go out.
    if (StreamMode && uint8_t(C) == ACK) return;
    Socket->BUFWRITECHAR(C);
    Socket->BUFFLUSH();
}

void XMODEMPROTOCOL::CANCEL() {
    static const char seq[] = {char(CAN), char(CAN), char(CAN), 8, 8, 8};
    // Pending output is dropped first so that the CANs do not queue behind block data. Three of
    // them satisfy both counters in this class: the sender stops at two, the receiver at three.
    Socket->PURGEOUTPUTDATA();
    for (char c : seq) Socket->BUFWRITECHAR(c);
    Socket->BUFFLUSH();
    Socket->PURGEINPUTDATA(100);
    // Only an Ok status is replaced. A caller can therefore set a precise reason before calling
    // CANCEL and keep it, or has to set it again afterwards if the status was still Ok.
    if (ProtocolStatus == ps::Ok) ProtocolStatus = ps::Cancelled;
}

bool XMODEMPROTOCOL::COUNTERROR() {
    ++BlockErrors;
    ++TotalErrors;
    // The limit itself is still allowed: with MaxBlockErrors at 5 the sixth error returns true,
    // and with 0, as in streaming, the first one does.
    return BlockErrors > MaxBlockErrors;
}

// ---------------------------------------------------------------- sending

bool XMODEMPROTOCOL::PROCESSHANDSHAKE() {
    uint8_t c = uint8_t(Socket->READCHAR());
    // The receiver decides check type and streaming here, whatever the constructor was given. An
    // unknown byte counts as an error but leaves ProtocolStatus alone, so the calling state can
    // tell it from a CAN and try again.
    switch (c) {
        case NAK: CheckType = 2; StreamMode = false; break;
        case CRCREQ: CheckType = 1; StreamMode = false; break;
        case GREQ: CheckType = 1; StreamMode = true; break;
        case CAN: ProtocolStatus = ps::XCancelHandshake; return false;
        default: ++TotalErrors; return false;
    }
    StartTime = TIMERSECONDS();
    FileOffset = 0;
    if (StreamMode) MaxBlockErrors = 0;
    return true;
}

// Sends BlockLen bytes whatever length is passed, so the buffer must hold a full block even when
// the last read was shorter. The error limit is checked before sending, which means a block that
// failed too often is first retried in the smaller size and only then given up.
void XMODEMPROTOCOL::TRANSMITBLOCK(const uint8_t* Buffer, uint16_t, char) {
    if (BlockErrors > MaxBlockErrors) {
        if (Use1K && BlockLen == 1024) {
            // The line does not carry 1K blocks: 128-byte blocks for the rest.
            BlockLen = 128;
            BlockStartChar = SOH;
            // Clearing the count gives the 128-byte size its own full allowance of errors;
            // otherwise the next failure would end the transfer at once.
            BlockErrors = 0;
        } else {
            ProtocolStatus = ps::TooManyErrors;
            CANCEL();
            return;
        }
    }
    // BlockIndex counts from 1, so the value 1 addresses the first byte of Buffer.
    const uint8_t* data = Buffer + (BlockIndex - 1);
    // Only the low byte of the block number travels: block 257 goes out as 1 with the complement
    // 254.
    uint8_t head[3] = {BlockStartChar, uint8_t(BlockNum), uint8_t(~BlockNum)};
    for (uint8_t b : head) Socket->BUFWRITECHAR(char(b));
    BlockCheck = 0;
    for (uint16_t i = 0; i < BlockLen; ++i) {
        Socket->BUFWRITECHAR(char(data[i]));
        UPDATEBLOCKCHECK(data[i]);
    }
    if (CheckType == 1) {
        // This form of the CRC needs two zero bytes run through it after the data before the value
        // is final. RECEIVEBLOCK does the same, and both sides put the high byte first.
        UPDATEBLOCKCHECK(0);
        UPDATEBLOCKCHECK(0);
        Socket->BUFWRITECHAR(char((BlockCheck >> 8) & 0xFF));
        Socket->BUFWRITECHAR(char(BlockCheck & 0xFF));
    } else {
        Socket->BUFWRITECHAR(char(BlockCheck & 0xFF));
    }
    Socket->BUFFLUSH();
}

bool XMODEMPROTOCOL::PROCESSBLOCKREPLY() {
    // Moves all counters past an accepted block. After a fall-back in the middle of a 1024-byte
    // buffer, BlockRemain goes from 1024 to 896, which tells state 4 that the buffer is not used
    // up.
    auto accept = [this] {
        BytesTransferred += BlockLen;
        BytesRemaining = std::max<int32_t>(0, BytesRemaining - BlockLen);
        ++BlockNum;
        FileOffset += BlockLen;
        BlockIndex = uint16_t(BlockIndex + BlockLen);
        BlockRemain = uint16_t(BlockRemain > BlockLen ? BlockRemain - BlockLen : 0);
    };
    if (StreamMode) {
        // Streaming counts a block as accepted as soon as it is sent. The line is only polled,
        // without waiting, for a CAN from the receiver.
        accept();
        if (Socket->DATAWAITING(0) && uint8_t(Socket->READCHAR()) == CAN) ProtocolStatus = ps::Cancelled;
        return true;
    }
    uint8_t c = uint8_t(Socket->READCHAR());
    if (c != CAN) CancelCount = 0;
    if (c == ACK) {
        accept();
        return true;
    }
    // One CAN is treated like a refused block; the second cancels, provided no other reply came in
    // between, since that resets the count.
    if (c == CAN && ++CancelCount >= 2) ProtocolStatus = ps::Cancelled;
    return false;
}

void XMODEMPROTOCOL::TRANSMITEOT(bool First) {
    if (First) {
        BlockErrors = 0;
        EOTNakCount = 0;
    }
    Socket->BUFWRITECHAR(char(EOT));
    Socket->BUFFLUSH();
}

bool XMODEMPROTOCOL::PROCESSEOTREPLY() {
    if (!Socket->DATAWAITING(0)) {
        ++BlockErrors;
        ++TotalErrors;
        return false;
    }
    uint8_t c = uint8_t(Socket->READCHAR());
    switch (c) {
        case ACK: ProtocolStatus = ps::EndOfFile; return true;
        case CAN: ProtocolStatus = ps::Cancelled; return true;
        case NAK:
            // The first two NAKs to an EOT are normal, because receivers may refuse the first one
            // on purpose. From the third on they count as errors: with MaxBlockErrors at 0 the
            // third NAK ends the transfer in state 6, with 5 the eighth does.
            if (++EOTNakCount >= 3) {
                ++BlockErrors;
                ++TotalErrors;
            }
            return false;
        default:
            ++BlockErrors;
            ++TotalErrors;
            return false;
    }
}

void XMODEMPROTOCOL::PREPARETRANSMITPART() {
    ABSTRACTPROTOCOL::PREPARETRANSMITPART();
    RESETSTATUS();
    CheckType = 2;
    SHOWFIRSTSTATUS();
    if (NextFileProc(*this, PathName)) {
        ForceStatus = true;
        XState = 0;
    } else {
        SHOWLASTSTATUS();
        if (ProtocolStatus == ps::Ok) ProtocolStatus = ps::NoFileName;
    }
}

PROTOCOLSTATETYPE XMODEMPROTOCOL::PROTOCOLTRANSMITPART() {
    // A lost connection or an abort jumps to state 8 rather than out of the machine, so that the
    // file is still finished and the result logged. States 8 and 9 are exempt, or the closing step
    // would run again.
    if ((!Socket->Connected || HANDLEABORT()) && XState < 8) XState = 8;
    PERIODICSTATUS();
    switch (XState) {
        case 0:
            RESETSTATUS();
            LastBlockRead = false;
            LOGFILE(lfTransmitStart);
            PREPAREREADING();
            if (ProtocolStatus != ps::Ok) {
                XState = 8;
                return psReady;
            }
            BlockNum = 1;
            MaxBlockErrors = DEFMAXBLOCKERRORS;
            HandshakeCount = 0;
            XState = PREPHANDSHAKE() ? 1 : 8;
            return psReady;
        case 1: {
            bool came = WAITFORCHAR(HandshakeWait);
            if (came && PROCESSHANDSHAKE()) {
                XState = 2;
            } else if (ProtocolStatus == ps::XCancelHandshake) {
                // This case is tested before PREPHANDSHAKE is called, since a last failed attempt
                // there would overwrite the cancel with Timeout.
                XState = 8;
            } else if (!PREPHANDSHAKE() || (!came && !Socket->Connected)) {
                XState = 8;
            }
            return psWaiting;
        }
        case 2:
            ReadLength = BlockLen;
            BlockRemain = BlockLen;
            BlockIndex = 1;
            BlockErrors = 0;
            LastBlockRead = READPROTOCOLBLOCK(DataBlock.data(), ReadLength);
            XState = ProtocolStatus != ps::Ok ? 8 : 3;
            return psReady;
        case 3:
            // Nothing left to read leads straight to EOT, so no block made of padding alone is
            // sent.
            if (ReadLength == 0) {
                XState = 5;
                return psReady;
            }
            if (ProtocolStatus != ps::Ok) {
                CANCEL();
                XState = 8;
                return psReady;
            }
            TRANSMITBLOCK(DataBlock.data(), ReadLength, ' ');
            if (ProtocolStatus != ps::Ok) {
                Socket->PURGEOUTPUTDATA();
                XState = 8;
                return psReady;
            }
            ReplyTimer = TIMERSET(BlockWait);
            ForceStatus = true;
            XState = 4;
            return psReady;
        case 4:
            // Silence sends the same buffer again through state 3 without resetting BlockErrors.
            // With the default limit of 5, the sixth silent wait in a row makes TRANSMITBLOCK
            // shrink the block or give up.
            if (!StreamMode && !WAITFORCHAR(BlockWait)) {
                COUNTERROR();
                XState = 3;
                return psWaiting;
            }
            if (PROCESSBLOCKREPLY()) {
                if (ProtocolStatus == ps::Cancelled) {
                    Socket->PURGEINPUTDATA(0);
                    XState = 8;
                } else {
                    // After a fall-back to 128-byte blocks the rest of the
                    // buffer is read again in the smaller size.
                    XState = LastBlockRead && BlockRemain == 0 ? 5 : 2;
                }
            } else if (ProtocolStatus == ps::Cancelled) {
                Socket->PURGEINPUTDATA(0);
                XState = 8;
            } else {
                COUNTERROR();
                XState = 2;
            }
            return psWaiting;
        case 5:
            TRANSMITEOT(true);
            XState = 7;
            return psReady;
        case 6:
            TRANSMITEOT(false);
            ReplyTimer = TIMERSET(BlockWait);
            if (BlockErrors > MaxBlockErrors) {
                ProtocolStatus = ps::TooManyErrors;
                XState = 8;
            } else {
                XState = 7;
            }
            return psReady;
        case 7:
            // The result can be ignored because PROCESSEOTREPLY looks for data itself and counts
            // silence as an error.
            WAITFORCHAR(FinishWait);
            XState = PROCESSEOTREPLY() ? 8 : 6;
            return psWaiting;
        case 8:
            if (ProtocolStatus == ps::Cancelled) Socket->PURGEINPUTDATA(0);
            FINISHREADING();
            // EndOfFile, set when the EOT was acknowledged, is the only proof of success. A status
            // still Ok here means the transfer broke off early, for instance on a lost connection,
            // and must not be reported as sent.
            if (ProtocolStatus == ps::EndOfFile) {
                ProtocolStatus = ps::Ok;
                LOGFILE(lfTransmitOk);
            } else {
                if (ProtocolStatus == ps::Ok) ProtocolStatus = ps::Timeout;
                LOGFILE(lfTransmitFail);
            }
            SHOWLASTSTATUS();
            XState = 9;
            return psReady;
        default:
            return psFinished;
    }
}

// ---------------------------------------------------------------- receiving

bool XMODEMPROTOCOL::CHECKFORBLOCKSTART(char& C) {
    while (Socket->DATAWAITING(0)) {
        uint8_t c = uint8_t(Socket->READCHAR());
        if (c == SOH || c == STX || c == EOT || c == CAN) {
            C = char(c);
            return true;
        }
        // Any other byte is skipped as noise and breaks a run of EOTs or CANs, so stray characters
        // cannot add up to an end or a cancel.
        EOTCount = 0;
        CancelCount = 0;
        if (!Socket->Connected) break;
    }
    return false;
}

bool XMODEMPROTOCOL::COLLECTBLOCK(uint8_t* Block) {
    // For 128 bytes with CRC this is 132, with checksum 131. Reading never goes beyond it, which
    // leaves the start byte of a following block in the socket. BytesCollected keeps partial data
    // between calls and is reset when a start byte is seen.
    uint16_t want = uint16_t(BlockLen + BlockOverhead);
    // Waits a little for data rather than spinning on an empty line.
    while (BytesCollected < want && Socket->DATAWAITING(20)) {
        int32_t n = Socket->READBUF(Block + BytesCollected, want - BytesCollected);
        if (n <= 0) break;
        BytesCollected = uint16_t(BytesCollected + n);
    }
    return BytesCollected >= want;
}

void XMODEMPROTOCOL::RECEIVEBLOCK(uint8_t* Block, uint16_t& Length, char& Reply) {
    // Block holds the number, its complement, the data from index 2 and then the check. Reply
    // starts as NAK and Length as 0, so each early return below hands back no data, and ACK is set
    // only where the block was understood.
    ProtocolStatus = ps::Ok;
    Reply = char(NAK);
    Length = 0;
    uint8_t num = Block[0];
    // A broken complement is a damaged block like a bad check (asked for
    // again): one hit on the line must not end the transfer.
    bool good = Block[1] == uint8_t(~num);
    BlockCheck = 0;
    for (uint16_t i = 0; i < BlockLen; ++i) UPDATEBLOCKCHECK(Block[2 + i]);
    if (CheckType == 1) {
        UPDATEBLOCKCHECK(0);
        UPDATEBLOCKCHECK(0);
        good = good && Block[2 + BlockLen] == uint8_t(BlockCheck >> 8) && Block[3 + BlockLen] == uint8_t(BlockCheck);
    } else {
        good = good && Block[2 + BlockLen] == uint8_t(BlockCheck);
    }
    if (!good) {
        ++BlockErrors;
        ++TotalErrors;
        Socket->PURGEINPUTDATA(0);
        ProtocolStatus = ps::BadCheck;
        return;
    }
    // The sender repeats a block when our ACK was lost: it is acknowledged again but not written
    // twice. The test on BlockNum keeps number 255 from passing as a duplicate while block 0 of a
    // batch is expected.
    if (BlockNum > 0 && num == uint8_t(BlockNum - 1)) {
        Reply = char(ACK);
        BlockErrors = 0;
        ProtocolStatus = ps::XDuplicate;
        return;
    }
    if (num == uint8_t(BlockNum)) {
        Reply = char(ACK);
        // Source and destination overlap, hence memmove. Callers find the data at the start of the
        // buffer afterwards.
        std::memmove(Block, Block + 2, BlockLen);
        ++BlockNum;
        BytesTransferred += BlockLen;
        BytesRemaining = std::max<int32_t>(0, BytesRemaining - BlockLen);
        BlockErrors = 0;
        Length = BlockLen;
        return;
    }
    // Any other number means the two sides have lost step, which a repeat cannot mend. The status
    // is set after CANCEL because CANCEL would turn the Ok from above into Cancelled.
    CANCEL();
    ProtocolStatus = ps::XBadBlockNum;
}

void XMODEMPROTOCOL::PREPARERECEIVEPART() {
    ABSTRACTPROTOCOL::PREPARERECEIVEPART();
    XState = 10;
    RESETSTATUS();
}

PROTOCOLSTATETYPE XMODEMPROTOCOL::PROTOCOLRECEIVEPART() {
    if ((!Socket->Connected || HANDLEABORT()) && XState >= 10 && XState < 15) XState = 16;
    PERIODICSTATUS();
    switch (XState) {
        case 10:
            SHOWFIRSTSTATUS();
            if (PathName.empty()) {
                ProtocolStatus = ps::XNoFileName;
                SHOWLASTSTATUS();
                XState = 17;
                return psReady;
            }
            LOGFILE(lfReceiveStart);
            if (!AcceptFileProc(*this)) {
                // Refused has to follow CANCEL for the same reason, and state 15 differs from 16
                // only in logging the file as skipped instead of failed.
                CANCEL();
                ProtocolStatus = ps::Refused;
                XState = 15;
                return psReady;
            }
            PREPAREWRITING();
            if (ProtocolStatus != ps::Ok) {
                CANCEL();
                XState = 16;
                return psReady;
            }
            FileOffset = 0;
            HandshakeChar = GETHANDSHAKECHAR();
            Socket->BUFWRITECHAR(HandshakeChar);
            Socket->BUFFLUSH();
            BlockNum = 1;
            EOTCount = 0;
            CancelCount = 0;
            MaxBlockErrors = DEFMAXBLOCKERRORS;
            ReplyTimer = TIMERSET(HandshakeWait);
            FirstBlock = true;
            // Number, complement and check bytes: two for the CRC, one for the checksum.
            BlockOverhead = CheckType == 1 ? 4 : 3;
            XState = 11;
            return psReady;
        case 11:
            if (WAITFORCHAR(HandshakeWait)) {
                XState = 12;
                return psWaiting;
            }
            if (COUNTERROR()) {
                ProtocolStatus = ps::Timeout;
                XState = 16;
                return psWaiting;
            }
            // Counting from 0, the fourth silent wait switches 'C' to NAK and restarts the count,
            // so the checksum gets six more waits before Timeout. BlockOverhead must shrink along
            // with the check type, or COLLECTBLOCK would wait for a byte that never comes.
            if (HandshakeChar == char(CRCREQ) && BlockErrors > 3) {
                // No answer to 'C': the sender may know only the checksum.
                HandshakeChar = char(NAK);
                BlockErrors = 0;
                --BlockOverhead;
                CheckType = 2;
            }
            Socket->BUFWRITECHAR(HandshakeChar);
            Socket->BUFFLUSH();
            return psWaiting;
        case 12:
            XState = BLOCKSTARTSTEP(false);
            return psWaiting;
        case 13:
            if (COLLECTBLOCK(DataBlock.data())) {
                XState = 14;
            } else if (TIMERUP(ReplyTimer)) {
                // The status is provisional, as RECEIVEBLOCK sets it back to Ok for the next
                // block. Late bytes of the broken block are purged before the NAK so that they are
                // not searched for a start byte.
                ProtocolStatus = ps::Timeout;
                Socket->PURGEINPUTDATA(25);
                Socket->BUFWRITECHAR(char(NAK));
                Socket->BUFFLUSH();
                XState = 12;
            }
            return psWaiting;
        case 14: {
            uint16_t len = 0;
            char reply = 0;
            RECEIVEBLOCK(DataBlock.data(), len, reply);
            // Remembered so that BLOCKSTARTSTEP can prompt again if the line falls silent.
            HandshakeChar = reply;
            SENDHANDSHAKECHAR(reply);
            if (ProtocolStatus == ps::Ok) {
                // True means the write failed. The block has already been acknowledged by now, so
                // the sender cannot be asked for it again and the transfer is cancelled.
                if (WRITEPROTOCOLBLOCK(DataBlock.data(), len)) {
                    uint16_t err = ProtocolStatus;
                    CANCEL();
                    ProtocolStatus = err;
                    XState = 16;
                } else {
                    FileOffset += len;
                    ReplyTimer = TIMERSET(BlockWait);
                    ForceStatus = true;
                    XState = 12;
                }
            } else if (ProtocolStatus == ps::XBadBlockNum || StreamMode) {
                // Streaming has no repeats, so a damaged or duplicate block ends the transfer. For
                // a bad block number RECEIVEBLOCK has already sent the cancel.
                if (StreamMode && ProtocolStatus != ps::XBadBlockNum) {
                    uint16_t err = ProtocolStatus;
                    CANCEL();
                    ProtocolStatus = err;
                }
                Socket->PURGEINPUTDATA(25);
                XState = 16;
            } else {
                ForceStatus = true;
                ReplyTimer = TIMERSET(HandshakeWait);
                XState = 12;
            }
            return psReady;
        }
        case 15:
        case 16: {
            bool skipped = XState == 15;
            FINISHWRITING();
            if (ProtocolStatus == ps::EndOfFile) {
                ProtocolStatus = ps::Ok;
                LOGFILE(lfReceiveOk);
            } else {
                if (ProtocolStatus == ps::Ok) ProtocolStatus = ps::Timeout;
                LOGFILE(skipped ? lfReceiveSkip : lfReceiveFail);
            }
            SHOWLASTSTATUS();
            XState = 17;
            return psReady;
        }
        default:
            return psFinished;
    }
}

uint8_t XMODEMPROTOCOL::BLOCKSTARTSTEP(bool Batch) {
    // The batch receiver ends in its own final state and, waiting for block
    // 0, answers a repeated EOT of the last file with NAK first.
    const uint8_t endState = Batch ? 18 : 16;
    const uint8_t eotLimit = Batch ? 1 : EOTNakLimit;
    if (!WAITFORCHAR(BlockWait)) {
        // Silence after an EOT that was answered with NAK means the sender considers the file done
        // and has left, so it is accepted instead of timing out.
        if (EOTCount > 0) {
            Socket->BUFWRITECHAR(char(ACK));
            Socket->BUFFLUSH();
            ProtocolStatus = ps::EndOfFile;
            return endState;
        }
        if (COUNTERROR()) {
            ProtocolStatus = ps::Timeout;
            return endState;
        }
        // A CAN followed by silence is taken as a cancel even though fewer than three arrived.
        if (CancelCount > 0) {
            ProtocolStatus = ps::Cancelled;
            return endState;
        }
        // The ACK may have been lost: a NAK makes the sender repeat its
        // block (a duplicate is acknowledged again), where a repeated ACK
        // is ignored by senders waiting for one.
        if (uint8_t(HandshakeChar) == ACK) HandshakeChar = char(NAK);
        SENDHANDSHAKECHAR(HandshakeChar);
        return 11;
    }
    if (FirstBlock) {
        StartTime = TIMERSECONDS();
        FirstBlock = false;
    }
    char c = 0;
    if (!CHECKFORBLOCKSTART(c)) {
        if (COUNTERROR()) {
            ProtocolStatus = ps::Timeout;
            return endState;
        }
        Socket->PURGEINPUTDATA(0);
        if (Batch) {
            SENDHANDSHAKECHAR(HandshakeChar);
            return 11;
        }
        Socket->BUFWRITECHAR(char(NAK));
        Socket->BUFFLUSH();
        return 12;
    }
    switch (uint8_t(c)) {
        case SOH:
        case STX:
            // The start byte sets the size of each block separately, so a sender may switch
            // between 1024 and 128 bytes during a file.
            BlockLen = uint8_t(c) == SOH ? 128 : 1024;
            BytesCollected = 0;
            if (!Batch) ReplyTimer = TIMERSET(BlockWait);
            if (StreamMode) MaxBlockErrors = 0;
            return 13;
        case EOT:
            CancelCount = 0;
            ++EOTCount;
            // With a limit of 1 the first EOT gives 1 > 1, false, and gets a NAK; the second gives
            // 2 > 1 and ends the file. This keeps a data byte misread as EOT from cutting the file
            // short.
            if (EOTCount > eotLimit) {
                Socket->BUFWRITECHAR(char(ACK));
                Socket->BUFFLUSH();
                ProtocolStatus = ps::EndOfFile;
                return endState;
            }
            Socket->BUFWRITECHAR(char(NAK));
            Socket->BUFFLUSH();
            ReplyTimer = TIMERSET(BlockWait);
            return 12;
        default:  // CAN
            EOTCount = 0;
            if (++CancelCount >= 3) {
                CANCEL();
                return endState;
            }
            return 12;
    }
}
