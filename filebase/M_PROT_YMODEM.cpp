/*
 * Wraps the XMODEM machine in a batch: a block 0 announces each file, the inherited steps carry
 * its data, and a block 0 of zeros closes the batch. Two state variables nest, with YState running
 * the batch (0 to 9 sending, 10 to 19 receiving) and XState running the current file while YState
 * is 6 or 17. If the inner machine finishes with Ok, the next round begins with a fresh handshake;
 * any other status ends the batch. Counters, block size and check type are shared by both levels,
 * so the batch states set them anew before each block 0.
 */
#include "filebase/M_PROT_YMODEM.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"

using namespace xm;

YMODEMPROTOCOL::YMODEMPROTOCOL(TSocketBase* ASocket, bool Use1KBlocks, bool Streaming, uint16_t Unused)
    : XMODEMPROTOCOL(ASocket, Use1KBlocks, Streaming, Unused) {
    Use1K = Use1KBlocks;
    StreamMode = Streaming;
    // Set after the base constructor, which leaves 1 when streaming is off. With 0 the first EOT
    // of each file is acknowledged at once.
    EOTNakLimit = 0;
    OverwriteMode = 1;
    HeaderBlock.assign(1029, 0);
}

YMODEMPROTOCOL::~YMODEMPROTOCOL() = default;

// ---------------------------------------------------------------- sending

void YMODEMPROTOCOL::PREPARETRANSMITPART() {
    // Skips the XMODEM version on purpose: that one already asks for a file, while here state 2
    // does so after the handshake.
    ABSTRACTPROTOCOL::PREPARETRANSMITPART();
    HeaderSent = false;
    RESETSTATUS();
    ProtocolStatus = ps::Starting;
    SHOWFIRSTSTATUS();
    // Starting is only for the first status display; the states below take anything but Ok as a
    // failure.
    ProtocolStatus = ps::Ok;
    YState = 0;
}

PROTOCOLSTATETYPE YMODEMPROTOCOL::PROTOCOLTRANSMITPART() {
    // State 6 is left out because the inner machine checks for aborts and reports progress itself,
    // and it must reach its own closing state to finish the file.
    if (YState != 6 && YState != 7 && YState < 9 && (!Socket->Connected || HANDLEABORT())) YState = 7;
    if (YState != 6) PERIODICSTATUS();
    switch (YState) {
        case 0:
            HandshakeCount = 0;
            YState = PREPHANDSHAKE() ? 1 : 7;
            return psReady;
        case 1: {
            bool came = WAITFORCHAR(HandshakeWait);
            if (came && PROCESSHANDSHAKE()) {
                BlockErrors = 0;
                if (StreamMode) MaxBlockErrors = 0;
                YState = 2;
            } else if (ProtocolStatus == ps::XCancelHandshake) {
                YState = 7;
            } else if (!PREPHANDSHAKE() || (!came && !Socket->Connected)) {
                YState = 7;
            }
            return psWaiting;
        }
        case 2: {
            if (!NextFileProc(*this, BatchFileName)) {
                // No further file is the normal end of the batch; state 7 then sends the closing
                // block.
                YState = 7;
                return psReady;
            }
            PathName = BatchFileName;
            PREPAREREADING();
            if (ProtocolStatus != ps::Ok) {
                LOGFILE(lfTransmitFail);
                SHOWLASTSTATUS();
                YState = 9;
                return psReady;
            }
            std::size_t used = MAKEFILEINFO(HeaderBlock.data(), 1024, PathName, FileSize, FILEUNIXTIME());
            // Block 0 grows to 1024 bytes only when the file information does not fit: 128 bytes
            // still go in a small block, 129 need the large one.
            SET1KMODE(used > 128);
            Use1K = used > 128;
            BytesTransferred = 0;
            PathName.clear();
            YState = 3;
            return psReady;
        }
        case 3:
            // Both values are set on every pass, as this state also runs for repeats and
            // TRANSMITBLOCK reads from BlockIndex - 1.
            BlockNum = 0;
            BlockIndex = 1;
            TRANSMITBLOCK(HeaderBlock.data(), BlockLen, ' ');
            if (ProtocolStatus != ps::Ok) {
                YState = 7;
                return psReady;
            }
            HeaderSent = true;
            YState = 4;
            return psReady;
        case 4: {
            bool came = WAITFORCHAR(BlockWait);
            // A streaming receiver does not acknowledge block 0 but sends its next 'G'. The
            // character is left unread on purpose, because state 1 of the inner machine needs it
            // as the handshake for the data.
            if (StreamMode && came) {
                YState = 5;
            } else if (came && PROCESSBLOCKREPLY()) {
                YState = ProtocolStatus == ps::Cancelled ? 7 : 5;
            } else if (ProtocolStatus == ps::Cancelled) {
                YState = 7;
            } else if (CHECKERRORS()) {
                ProtocolStatus = ps::Timeout;
                YState = 7;
            } else {
                YState = 3;
            }
            return psWaiting;
        }
        case 5:
            // PROCESSBLOCKREPLY has counted block 0 as if it were file data, so the total starts
            // again from 0.
            BytesTransferred = 0;
            ++StatusDepth;
            PathName = BatchFileName;
            SET1KMODE(true);
            Use1K = true;
            CheckType = 2;
            ForceStatus = true;
            XState = 0;
            YState = 6;
            return psReady;
        case 6: {
            PROTOCOLSTATETYPE st = XMODEMPROTOCOL::PROTOCOLTRANSMITPART();
            if (st != psFinished) return st;
            // After a good file the batch returns to state 0, since the receiver asks for each
            // block 0 with a new handshake.
            YState = ProtocolStatus == ps::Ok ? 0 : 7;
            return psReady;
        }
        case 7: {
            // Set first as the default; the early returns below replace it with 9 when no closing
            // block is to be sent.
            YState = 8;
            // A file opened for a block 0 that never got through is failed
            // here; the XMODEM steps log the files they ran themselves.
            bool inFile = FileOpen;
            FINISHREADING();
            if (!Socket->Connected || ProtocolStatus == ps::Timeout || ProtocolStatus == ps::Cancelled) {
                if (inFile) LOGFILE(lfTransmitFail);
                SHOWLASTSTATUS();
                YState = 9;
                return psWaiting;
            }
            if (inFile) LOGFILE(lfTransmitFail);
            if (!HeaderSent) {
                SHOWLASTSTATUS();
                YState = 9;
                return psWaiting;
            }
            // The zeroed block 0 has no name, which tells the receiver that the batch is over.
            // BlockErrors is cleared below so that TRANSMITBLOCK does not give up on account of
            // earlier errors.
            std::memset(HeaderBlock.data(), 0, 128);
            SET1KMODE(false);
            BlockNum = 0;
            BlockIndex = 1;
            BlockErrors = 0;
            TRANSMITBLOCK(HeaderBlock.data(), 128, ' ');
            ReplyTimer = TIMERSET(FinishWait);
            return psWaiting;
        }
        case 8:
            // The reply is read but not judged: the files are done, and the closing block is not
            // repeated.
            if (WAITFORCHAR(FinishWait)) Socket->READCHAR();
            SHOWLASTSTATUS();
            YState = 9;
            return psReady;
        default:
            return psFinished;
    }
}

// ---------------------------------------------------------------- receiving

void YMODEMPROTOCOL::PREPARERECEIVEPART() {
    XMODEMPROTOCOL::PREPARERECEIVEPART();
    RESETSTATUS();
    SHOWFIRSTSTATUS();
    YState = 10;
}

bool YMODEMPROTOCOL::ACCEPTBLOCKZERO() {
    std::string name;
    int32_t size = 0;
    // Must run before SET1KMODE below, while BlockLen is still the length of the received block 0.
    // RECEIVEBLOCK has already moved the data to the start of HeaderBlock.
    READFILEINFO(HeaderBlock.data(), BlockLen, 254, name, size);
    name = PLAINRECEIVEDNAME(name);
    if (name.empty()) return false;
    PathName = DESTPATH(name);
    FileSize = size;
    BytesRemaining = size;
    // Kept apart from FileSize so that state 17 can compare the two and cut off the padding.
    AnnouncedSize = size;
    BytesTransferred = 0;
    // The data phase starts with CRC again even if block 0 came with a checksum; the inner machine
    // has its own fall-back.
    CheckType = 1;
    SET1KMODE(true);
    Use1K = true;
    return true;
}

PROTOCOLSTATETYPE YMODEMPROTOCOL::PROTOCOLRECEIVEPART() {
    if (YState != 17 && YState < 18 && (!Socket->Connected || HANDLEABORT())) YState = 18;
    if (YState != 17 && StatusDepth > 0) PERIODICSTATUS();
    switch (YState) {
        case 10:
            std::memset(HeaderBlock.data(), 0, HeaderBlock.size());
            FileSize = 0;
            BytesRemaining = 0;
            BytesTransferred = 0;
            BlockNum = 0;
            PathName.clear();
            BlockOverhead = 4;
            CheckType = 1;
            Use1K = false;
            EOTCount = 0;
            CancelCount = 0;
            MaxBlockErrors = DEFMAXBLOCKERRORS;
            ReplyTimer = TIMERSET(HandshakeWait);
            FirstBlock = true;
            HandshakeChar = GETHANDSHAKECHAR();
            Socket->BUFWRITECHAR(HandshakeChar);
            Socket->BUFFLUSH();
            YState = 11;
            return psReady;
        case 11:
            if (WAITFORCHAR(HandshakeWait)) {
                YState = 12;
                return psWaiting;
            }
            if (CHECKERRORS()) {
                ProtocolStatus = ps::Timeout;
                YState = 18;
                return psWaiting;
            }
            // This runs again on each further timeout, so BlockOverhead is assigned rather than
            // decremented. Streaming keeps asking with 'G', which implies CRC.
            if (BlockErrors > 3 && !StreamMode) {
                CheckType = 2;
                BlockOverhead = 3;
                HandshakeChar = char(NAK);
            }
            Socket->BUFWRITECHAR(HandshakeChar);
            Socket->BUFFLUSH();
            return psWaiting;
        case 12:
            YState = BLOCKSTARTSTEP(true);
            return psWaiting;
        case 13:
            if (COLLECTBLOCK(HeaderBlock.data())) {
                YState = 14;
            } else if (TIMERUP(ReplyTimer)) {
                if (CHECKERRORS()) {
                    ProtocolStatus = ps::Timeout;
                    YState = 18;
                } else {
                    // An incomplete block 0 is dropped and the prompt sent afresh, with the buffer
                    // and the expected number reset.
                    YState = 10;
                }
            }
            return psWaiting;
        case 14: {
            uint16_t len = 0;
            char reply = 0;
            RECEIVEBLOCK(HeaderBlock.data(), len, reply);
            if (ProtocolStatus != ps::Ok) {
                SENDHANDSHAKECHAR(reply);
                if (StreamMode || ProtocolStatus == ps::XBadBlockNum) {
                    YState = 18;
                } else {
                    ReplyTimer = TIMERSET(HandshakeWait);
                    YState = 11;
                }
                return psReady;
            }
            bool empty = true;
            for (int i = 0; i < 119; ++i) empty = empty && HeaderBlock[std::size_t(i)] == 0;
            // An empty block 0 is acknowledged like any other and ends the batch.
            if (empty) {
                SENDHANDSHAKECHAR(reply);
                YState = 18;
                return psReady;
            }
            if (!ACCEPTBLOCKZERO()) {
                // No usable name: the batch is cancelled rather than a file
                // written outside the destination folder.
                CANCEL();
                LOGFILE(lfReceiveFail);
                YState = 18;
                return psReady;
            }
            // The acknowledgement waits until the name has been accepted, so a refused name is
            // answered with the cancel alone.
            SENDHANDSHAKECHAR(reply);
            YState = 16;
            return psReady;
        }
        case 16:
            // The qualified call matters: the override in this class would set YState back to 10.
            // It puts XState at 10 for the new file.
            XMODEMPROTOCOL::PREPARERECEIVEPART();
            YState = 17;
            return psReady;
        case 17: {
            PROTOCOLSTATETYPE st = XMODEMPROTOCOL::PROTOCOLRECEIVEPART();
            if (st != psFinished) return st;
            if (ProtocolStatus != ps::Ok) {
                SHOWLASTSTATUS();
                YState = 19;
                return psFinished;
            }
            // With 1000 bytes announced and FileSize at 1024, the 24 extra bytes are padding and
            // are cut. An excess of 1024 or more cannot come from filling up one block, so the
            // file is left alone, as it is when no size was announced.
            if (AnnouncedSize != 0 && FileSize > AnnouncedSize && FileSize - AnnouncedSize < 1024) {
                // The padding of the last block goes.
                if (::truncate(PathName.c_str(), AnnouncedSize) == 0) FileSize = AnnouncedSize;
            }
            ReplyTimer = TIMERSET(HandshakeWait);
            ForceStatus = true;
            // Back to the prompt for the next block 0; only an empty one or a failure leaves this
            // loop.
            YState = 10;
            return psReady;
        }
        case 18:
            SHOWLASTSTATUS();
            YState = 19;
            return psReady;
        default:
            return psFinished;
    }
}
