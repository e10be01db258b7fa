/*
 * Runs both ends of a ZMODEM transfer as state machines over ZState, one step per call: the sender
 * in PROTOCOLTRANSMITPART from state 0, the receiver in PROTOCOLRECEIVEPART from state 16. The
 * matching PREPARE method must run first, since StartSide sets the first state. BeginStep restores
 * the status of the last step and, in the waiting states, reads a header; EndStep stores the
 * status again. Incoming bytes pass through ZPCHECKFORHEADER for headers and RECEIVEBLOCK for
 * data, and both keep their progress in members, so input may arrive in pieces. Outgoing data is
 * prepared by ESCAPEBLOCK and sent by TRANSMITBLOCK. Both directions share BlockCheck,
 * UseCRC32Now, DataBlock and FileOffset, so the order of calls matters.
 */
#include "filebase/M_PROT_ZMODEM.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstring>

#include "foundation/m_CRC.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"

using namespace zm;

namespace {
constexpr uint8_t XON = 17, XOFF = 19;
// Hundredths: the wait for a header (or less when HandshakeWait is shorter).
constexpr uint16_t HEADERWAIT = 1000;
const char HEXDIGITS[] = "0123456789abcdef";

// Flow control, with or without bit 7: never data on a ZDLE-encoded line.
constexpr bool FlowControl(uint8_t C) { return C == XON || C == XOFF || C == 145 || C == 147; }

// How a byte is sent, without and with ESCCTL: 0 as it is, 1 ZDLE and the
// byte XOR 64, 2 ZDLE and 'm' (255), 3 escaped only after an '@' (CR with
// or without bit 7).
struct EscapeTable {
    uint8_t Kind[2][256] = {};
    constexpr EscapeTable() {
        for (int e = 0; e < 2; ++e) {
            for (int c = 0; c < 256; ++c) {
                bool always = c == 16 || c == 17 || c == 19 || c == 24 || c == 144 || c == 145 || c == 147;
                // With ESCCTL this adds the control characters 0 to 31 and 128 to 159, the values
                // with bits 5 and 6 clear.
                if (e == 1 && (c & 0x60) == 0) always = true;
                // The order of the tests decides: under ESCCTL a CR is already in the first group
                // and gets kind 1, so it no longer depends on an '@' before it.
                Kind[e][c] = c == 255 ? 2 : always ? 1 : (c == 13 || c == 141) ? 3 : 0;
            }
        }
    }
};
constexpr EscapeTable ESCAPES;

// The received bytes that end a run of plain data: ZDLE and flow control.
struct PlainRunEnds {
    bool Kind[256] = {};
    constexpr PlainRunEnds() {
        for (int c = 0; c < 256; ++c) Kind[c] = c == ZDLE || FlowControl(uint8_t(c));
    }
};
constexpr PlainRunEnds ENDSPLAINRUN;

// The type and the four bytes of a header, each written by Put and added
// to the check.
template <class Put>
void PutHeaderBytes(ZMODEMPROTOCOL& Z, uint8_t Type, Put Write) {
    Write(Type);
    // The check runs over the plain value, not over the escaped or hex form that Write puts on the
    // line, because the receiver decodes before it checks.
    Z.UPDATEBLOCKCHECK(Type);
    for (uint8_t b : Z.TxHeader) {
        Write(b);
        Z.UPDATEBLOCKCHECK(b);
    }
}
}  // namespace

// Sizes both buffers once for the largest subpacket of the chosen variant. BlockLen may shrink
// later in Reposition but goes back no higher than this size, so DataBlock stays large enough.
// HandshakeWait is in hundredths, so 9000 is 90 seconds.
ZMODEMPROTOCOL::ZMODEMPROTOCOL(TSocketBase* ASocket, bool Use8KBlocks) : ABSTRACTPROTOCOL(ASocket) {
    Use8K = Use8KBlocks;
    FileOffset = 0;
    BlockLen = ZMAXBLK[Use8K];
    HandshakeWait = 9000;
    DataBlock.assign(ZMAXBLK[Use8K], 0);
    WorkBuffer.assign(ZMAXWRK[Use8K] + 16, 0);
}

ZMODEMPROTOCOL::~ZMODEMPROTOCOL() = default;

int32_t ZMODEMPROTOCOL::HEADERPOS(const uint8_t* H) {
    // Lowest byte first: 0, 4, 0, 0 gives 1024. The shifts are done unsigned so that a high bit in
    // H[3] does not overflow a signed int.
    return int32_t(uint32_t(H[0]) | uint32_t(H[1]) << 8 | uint32_t(H[2]) << 16 | uint32_t(H[3]) << 24);
}

void ZMODEMPROTOCOL::SETHEADERPOS(uint8_t* H, int32_t Pos) {
    auto u = uint32_t(Pos);
    for (int i = 0; i < 4; ++i) H[i] = uint8_t(u >> (8 * i));
}

// ---------------------------------------------------------------- checks

void ZMODEMPROTOCOL::UPDATEBLOCKCHECK(uint8_t B) {
    // BlockCheck holds either kind of check, so UseCRC32Now must not change between the start
    // value and the last byte of one check.
    if (UseCRC32Now) BlockCheck = int32_t(CRC32(B, uint32_t(BlockCheck)));
    else BlockCheck = CRC16(B, uint16_t(BlockCheck));
}

// Sends the check through the escaping, since its bytes can have any value. CRC32 goes
// complemented and lowest byte first, CRC16 highest byte first after two closing zero bytes.
// BlockCheck is used up by this in the CRC16 case.
void ZMODEMPROTOCOL::SENDBLOCKCHECK() {
    if (UseCRC32Now) {
        uint32_t c = ~uint32_t(BlockCheck);
        for (int i = 0; i < 4; ++i) PUTCHARESCAPED(uint8_t(c >> (8 * i)));
    } else {
        UPDATEBLOCKCHECK(0);
        UPDATEBLOCKCHECK(0);
        PUTCHARESCAPED(uint8_t(BlockCheck >> 8));
        PUTCHARESCAPED(uint8_t(BlockCheck));
    }
}

// The received check bytes must already have run through UPDATEBLOCKCHECK. Data followed by its
// own complemented CRC32 leaves the fixed remainder 0xDEBB20E3, and CRC16 leaves 0, so the
// received check need not be kept for a comparison.
bool ZMODEMPROTOCOL::VERIFYBLOCKCHECK() {
    if (UseCRC32Now) return uint32_t(BlockCheck) == 0xDEBB20E3u;
    UPDATEBLOCKCHECK(0);
    UPDATEBLOCKCHECK(0);
    return (BlockCheck & 0xFFFF) == 0;
}

// Drops what is still queued so that the cancel goes out first. Eight CAN characters are more than
// the run of five at which our own readers give up; the backspaces follow them. The status becomes
// Cancelled, so a caller with a more exact reason must save it or set it afterwards.
void ZMODEMPROTOCOL::CANCELTRANSFER() {
    Socket->PURGEOUTPUTDATA();
    for (int i = 0; i < 8; ++i) Socket->BUFWRITECHAR(char(24));
    for (int i = 0; i < 10; ++i) Socket->BUFWRITECHAR(char(8));
    Socket->BUFFLUSH();
    ProtocolStatus = ps::Cancelled;
}

// ---------------------------------------------------------------- sending bytes

void ZMODEMPROTOCOL::PutRaw(const uint8_t* Data, int32_t Count) {
    // Copies straight into the socket's output buffer and flushes just when that is full. The last
    // part stays in the buffer, so a caller that waits for an answer has to flush.
    while (Count > 0) {
        int32_t room = Socket->OutBufSize - Socket->OutBufPos;
        if (room <= 0) {
            Socket->BUFFLUSH();
            continue;
        }
        int32_t n = std::min(room, Count);
        std::memcpy(Socket->OutBuf.data() + Socket->OutBufPos, Data, size_t(n));
        Socket->OutBufPos += n;
        Data += n;
        Count -= n;
    }
}

// Writes one or two bytes to Out and returns how many; it leaves LastSent alone. Byte 17 becomes
// ZDLE and 81, while a CR goes as it is unless the last byte on the line was '@'.
int ZMODEMPROTOCOL::ESCAPECHARACTER(uint8_t C, uint8_t* Out) const {
    const uint8_t kind = ESCAPES.Kind[EscapeControls ? 1 : 0][C];
    if (kind == 0 || (kind == 3 && (LastSent & 0x7F) != '@')) {
        Out[0] = C;
        return 1;
    }
    Out[0] = ZDLE;
    Out[1] = kind == 2 ? ZRUB1 : uint8_t(C ^ 64);
    return 2;
}

void ZMODEMPROTOCOL::PUTCHARESCAPED(uint8_t C) {
    uint8_t out[2];
    int n = ESCAPECHARACTER(C, out);
    PutRaw(out, n);
    // Remembers the byte as it went on the line, so after an escape it is the second of the pair.
    // The CR rule looks at this value.
    LastSent = out[n - 1];
}

void ZMODEMPROTOCOL::PUTCHARHEX(uint8_t B) {
    uint8_t out[2] = {uint8_t(HEXDIGITS[B >> 4]), uint8_t(HEXDIGITS[B & 15])};
    PutRaw(out, 2);
}

void ZMODEMPROTOCOL::PUTHEXHEADER(uint8_t Type) {
    // Hex headers use CRC16 whatever was negotiated. The old choice is put back at the end because
    // a receiver sends a ZACK in the middle of a ZDATA frame, and the subpackets that follow are
    // still checked the way their own header was.
    bool saved = UseCRC32Now;
    UseCRC32Now = false;
    static const uint8_t start[] = {ZPAD, ZPAD, ZDLE, ZHEX};
    PutRaw(start, 4);
    BlockCheck = 0;
    PutHeaderBytes(*this, Type, [this](uint8_t B) { PUTCHARHEX(B); });
    UPDATEBLOCKCHECK(0);
    UPDATEBLOCKCHECK(0);
    PUTCHARHEX(uint8_t(BlockCheck >> 8));
    PUTCHARHEX(uint8_t(BlockCheck));
    // CR, LF with bit 7 set, and XON. ZFIN and ZACK go without the XON.
    uint8_t tail[3] = {13, 138, XON};
    PutRaw(tail, Type == ZFIN || Type == ZACK ? 2 : 3);
    LastSent = tail[Type == ZFIN || Type == ZACK ? 1 : 2];
    Socket->BUFFLUSH();
    // ZPCHECKFORHEADER looks at the last frame type, sent or received, when it decides whether the
    // bytes of the next header are a position.
    LastFrameType = Type;
    UseCRC32Now = saved;
}

void ZMODEMPROTOCOL::ZPPUTBINARYHEADER(uint8_t Type) {
    // Takes the check that the receiver offered in its ZRINIT; the data subpackets after this
    // header use the same one. Unlike PUTHEXHEADER this does not flush, so the header can leave
    // together with the data behind it.
    UseCRC32Now = UseCRC32;
    uint8_t start[2] = {ZPAD, ZDLE};
    PutRaw(start, 2);
    LastSent = ZDLE;
    PUTCHARESCAPED(UseCRC32Now ? ZBIN32 : ZBIN);
    BlockCheck = UseCRC32Now ? int32_t(0xFFFFFFFFu) : 0;
    PutHeaderBytes(*this, Type, [this](uint8_t B) { PUTCHARESCAPED(B); });
    SENDBLOCKCHECK();
    LastFrameType = Type;
}

// The check of a subpacket's data, from its start value (then the frame
// end and the check bytes follow).
int32_t ZMODEMPROTOCOL::DataCheck(const uint8_t* Data, uint16_t Length) const {
    // CRC32 starts from all ones and CRC16 from 0, the same start values as for a header.
    return UseCRC32Now ? int32_t(CRC32BLOCK(Data, Length, 0xFFFFFFFFu)) : int32_t(CRC16BLOCK(Data, Length, 0));
}

// Escapes a subpacket into WorkBuffer without sending anything. Length, check and kind of check
// are stored for TRANSMITBLOCK, so the sender can still look for a ZRPOS in between and drop the
// block. LastSent moves on as if the bytes had gone out.
void ZMODEMPROTOCOL::ESCAPEBLOCK(const uint8_t* Data, uint16_t Length) {
    UseCRC32Now = UseCRC32;
    BlockCheck = DataCheck(Data, Length);
    const uint8_t* kind = ESCAPES.Kind[EscapeControls ? 1 : 0];
    uint8_t* out = WorkBuffer.data();
    uint8_t last = LastSent;
    int32_t n = 0;
    for (uint16_t i = 0; i < Length;) {
        // A run of bytes that go as they are moves in one copy.
        uint16_t run = i;
        while (run < Length && kind[Data[run]] == 0) ++run;
        if (run > i) {
            std::memcpy(out + n, Data + i, size_t(run - i));
            n += run - i;
            last = Data[run - 1];
            i = run;
            continue;
        }
        const uint8_t c = Data[i++];
        // Kind 3 depends on the byte before, so it cannot be part of a run. After an '@' the CR
        // falls through and becomes ZDLE and 77.
        if (kind[c] == 3 && (last & 0x7F) != '@') {
            out[n++] = last = c;
            continue;
        }
        out[n++] = ZDLE;
        // The second byte of the pair is what the next CR is judged by.
        last = out[n++] = kind[c] == 2 ? ZRUB1 : uint8_t(c ^ 64);
    }
    LastSent = last;
    EscapedLength = n;
    DataLength = Length;
    EscapedCheck = BlockCheck;
    EscapedCRC32 = UseCRC32Now;
}

void ZMODEMPROTOCOL::TRANSMITBLOCK() {
    // A header read since ESCAPEBLOCK (a ZACK while the data streams) used
    // the same check variables.
    BlockCheck = EscapedCheck;
    UseCRC32Now = EscapedCRC32;
    PutRaw(WorkBuffer.data(), EscapedLength);
    // The check covers the frame end but not the ZDLE before it, which is just as the receiver
    // computes it in RECEIVEBLOCK.
    UPDATEBLOCKCHECK(uint8_t(FrameEnd));
    uint8_t end[2] = {ZDLE, uint8_t(FrameEnd)};
    // Written raw on purpose: ZDLE followed by the plain frame end is what marks the end of the
    // data, and escaping it would turn it into a data byte.
    PutRaw(end, 2);
    LastSent = end[1];
    SENDBLOCKCHECK();
    if (uint8_t(FrameEnd) == ZCRCW) {
        uint8_t x = XON;
        PutRaw(&x, 1);
        LastSent = x;
    }
    // Counts the unescaped DataLength, so FileOffset stays a position in the file. Empty
    // subpackets leave it alone, and state 3 undoes the count for the file information.
    Advance();
    // Streamed subpackets leave in batches of about StreamBatch bytes; one
    // that asks for an answer or ends the file goes out at once.
    Queued += EscapedLength;
    if (uint8_t(FrameEnd) == ZCRCG && Queued < StreamBatch) {
        HoldOutput = true;
        return;
    }
    Queued = 0;
    Socket->BUFFLUSH();
}

// Sends the string the other side asked to be interrupted with. A 0 ends it, 221 sends nothing,
// and 222 pauses for a second; the flush before the pause makes the characters ahead of it leave
// first.
void ZMODEMPROTOCOL::PUTATTENTIONSTRING() {
    for (uint8_t c : AttentionString) {
        if (c == 0) break;
        if (c == 221) continue;
        if (c == 222) {
            Socket->BUFFLUSH();
            WAITMS(1000);
            continue;
        }
        PutRaw(&c, 1);
    }
    Socket->BUFFLUSH();
}

// ---------------------------------------------------------------- reading bytes

bool ZMODEMPROTOCOL::RawChar(uint8_t& C) {
    TSocketBase& s = *Socket;
    // With nothing buffered and nothing waiting this returns at once, so the callers never block
    // here; waiting is done by the state machines.
    if (s.InBufPos >= s.InBufLen && !s.DATAWAITING(0)) return false;
    if (s.InBufPos < s.InBufLen) {
        C = s.InBuf[size_t(s.InBufPos++)];
        return true;
    }
    return s.READBUF(&C, 1) == 1;
}

// For headers outside the ZDLE encoding: flow control is dropped and bit 7 removed. False means
// that no character was there (NoChar) or that the transfer was cancelled.
bool ZMODEMPROTOCOL::GETCHARSTRIPPED(uint8_t& C) {
    for (;;) {
        uint8_t c;
        if (!RawChar(c)) {
            ProtocolStatus = zs::NoChar;
            return false;
        }
        if ((c & 0x7F) == XON || (c & 0x7F) == XOFF) continue;
        // Tests the byte before bit 7 is removed, so 152 does not count towards a cancel. XON and
        // XOFF were skipped above and do not break a run.
        if (c == 24) {
            if (CancelledAt(5)) return false;
        } else {
            CancelRun = 0;
        }
        C = uint8_t(c & 0x7F);
        return true;
    }
}

// Returns a data byte as 0 to 255, a frame end as 256 plus its code, and -1 when nothing is
// waiting or the run of CAN cancelled the transfer. EscapePending survives a return of -1, so an
// escape split between two reads is still decoded correctly.
int ZMODEMPROTOCOL::GETCHARESCAPED() {
    for (;;) {
        uint8_t c;
        if (!RawChar(c)) return -1;
        CharIgnored = false;
        if (!EscapePending) {
            if (FlowControl(c)) {
                CharIgnored = true;
                continue;
            }
            if (c != ZDLE) {
                CancelRun = 0;
                return c;
            }
            // ZDLE is also the cancel character. Starting from a CancelRun of 0, the first one
            // makes it 1 and sets EscapePending; the next four are counted in the branch below,
            // which cancels at 5.
            if (CancelledAt(6)) return -1;
            EscapePending = true;
            continue;
        }
        // The character after a ZDLE.
        if (FlowControl(c)) continue;
        EscapePending = false;
        if (c == ZDLE) {
            if (CancelledAt(5)) return -1;
            EscapePending = true;
            continue;
        }
        CancelRun = 0;
        // A plain escape is undone by the same XOR that made it: 77 gives 13. The codes for 127
        // and 255 and the four frame ends do not follow that rule and must be picked out first.
        switch (c) {
            case ZCRCE: case ZCRCG: case ZCRCQ: case ZCRCW: return 256 + c;
            case ZRUB0: return 127;
            case ZRUB1: return 255;
            default: return c ^ 64;
        }
    }
}

// Puts two digits together, high half first: '1' and '8' give 24. HexPending and HexByte keep the
// first digit when the second has not arrived yet.
bool ZMODEMPROTOCOL::ZPGETCHARHEX(uint8_t& B) {
    for (;;) {
        uint8_t c;
        if (!GETCHARSTRIPPED(c)) return false;
        // Anything but a lower case hex digit counts as 0 here; no error is raised, and it is left
        // to the check over the whole header.
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 0;
        if (!HexPending) {
            HexByte = uint8_t(v << 4);
            HexPending = true;
            continue;
        }
        HexPending = false;
        B = uint8_t(HexByte | v);
        return true;
    }
}

bool ZMODEMPROTOCOL::CancelledAt(uint8_t Run) {
    // The count runs across calls and across both readers. An ordinary byte sets it back to 0, so
    // just an unbroken run reaches the limit.
    if (++CancelRun < Run) return false;
    ProtocolStatus = ps::Cancelled;
    return true;
}

void ZMODEMPROTOCOL::CountFault(uint16_t Status) {
    ProtocolStatus = Status;
    ++TotalErrors;
}

// Checks the type, four bytes and check bytes together: 1 + 4 + 2 = 7 for CRC16, 1 + 4 + 4 = 9 for
// CRC32. A bad header is counted in TotalErrors and reported as BadCheck.
bool ZMODEMPROTOCOL::HeaderCheckHolds(int Count, bool CRC32Header) {
    UseCRC32Now = CRC32Header;
    BlockCheck = CRC32Header ? int32_t(0xFFFFFFFFu) : 0;
    for (int i = 0; i < Count; ++i) UPDATEBLOCKCHECK(HeaderBytes[i]);
    if (VERIFYBLOCKCHECK()) return true;
    CountFault(ps::BadCheck);
    return false;
}

bool ZMODEMPROTOCOL::ZPCOLLECTHEXHEADER() {
    uint8_t b;
    while (ZPGETCHARHEX(b)) {
        // HexIndex is kept between calls, so a header that arrives in parts goes on where it
        // stopped. ZPCHECKFORHEADER sets it back to 0 for each new header.
        HeaderBytes[HexIndex++] = b;
        if (HexIndex < 7) continue;
        return HeaderCheckHolds(7, false);
    }
    return false;
}

bool ZMODEMPROTOCOL::ZPCOLLECTBINARYHEADER(bool CRC32Header) {
    int need = CRC32Header ? 9 : 7;
    for (;;) {
        int c = GETCHARESCAPED();
        // Covers both an empty line and a cancel; in the first case the status is still the
        // NoHeader set by the caller, in the second it is Cancelled.
        if (c < 0) return false;
        if (c > 255) {  // a frame end cannot be part of a header
            CountFault(ps::BadCheck);
            return false;
        }
        HeaderBytes[BinIndex++] = uint8_t(c);
        if (BinIndex < need) continue;
        return HeaderCheckHolds(need, CRC32Header);
    }
}

// Searches the input for a header and returns as soon as nothing more is waiting. ScanState 0
// looks for ZPAD, 1 for the ZDLE after it, 2 reads the kind of header, and 3 to 5 collect it. The
// state is kept, so the next call continues inside a half received header. The outcome is in
// ProtocolStatus: GotHeader, NoHeader, BadCheck or Cancelled.
void ZMODEMPROTOCOL::ZPCHECKFORHEADER() {
    ProtocolStatus = zs::NoHeader;
    for (;;) {
        uint8_t c = 0;
        switch (ScanState) {
            case 0:
                // In this switch a break leads to the return below the switch, while continue goes
                // on reading.
                if (!GETCHARSTRIPPED(c)) break;
                if (c == ZPAD) ScanState = 1;
                continue;
            case 1:
                if (!GETCHARSTRIPPED(c)) break;
                // More ZPADs keep the state, because a hex header starts with two of them. Any
                // other character starts the search over.
                if (c == ZDLE) ScanState = 2;
                else if (c != ZPAD) ScanState = 0;
                continue;
            case 2:
                if (!GETCHARSTRIPPED(c)) break;
                HexIndex = BinIndex = 0;
                HexPending = EscapePending = false;
                if (c == ZBIN) ScanState = 3;
                else if (c == ZBIN32) ScanState = 4;
                else if (c == ZHEX) ScanState = 5;
                else ScanState = 0;
                continue;
            case 3:
            case 4:
            case 5: {
                bool hex = ScanState == 5;
                bool done = hex ? ZPCOLLECTHEXHEADER() : ZPCOLLECTBINARYHEADER(ScanState == 4);
                if (!done) {
                    // A damaged header is thrown away as a whole. When bytes are merely missing,
                    // ScanState must stay so that the rest can still be added.
                    if (ProtocolStatus == ps::BadCheck) ScanState = 0;
                    break;
                }
                HexHeaderSeen = hex;
                // The data that follows is checked like its header.
                UseCRC32Now = ScanState == 4;
                RxType = HeaderBytes[0];
                std::memcpy(RxHeader, HeaderBytes + 1, 4);
                auto positional = [](uint8_t t) { return t == ZACK || t == ZRPOS || t == ZDATA || t == ZEOF; };
                // The four bytes can be flags as well as an offset. They are stored as a position
                // when this header, or the last one sent or received, is of a type that carries
                // one.
                if (positional(LastFrameType) || positional(RxType)) HeaderPosition = HEADERPOS(RxHeader);
                LastFrameType = RxType;
                ScanState = 0;
                ProtocolStatus = zs::GotHeader;
                return;
            }
            default:
                ScanState = 0;
                continue;
        }
        // Nothing more waiting (or a cancel / a bad check).
        if (ProtocolStatus == zs::NoChar) ProtocolStatus = zs::NoHeader;
        return;
    }
}

void ZMODEMPROTOCOL::StartSubpacket() {
    // Forgets a partly read subpacket. UseCRC32Now is left alone, as it still holds the kind of
    // check given by the last header.
    DataLength = 0;
    InCRC = false;
    CRCCount = 0;
    EscapePending = false;
}

// The plain data bytes waiting in the socket's buffer (none of them a ZDLE
// or flow control), as many as the subpacket still takes, in one move: the
// per-byte path cost more processor time than rz.
void ZMODEMPROTOCOL::TakePlainRun() {
    TSocketBase& s = *Socket;
    const uint8_t* p = s.InBuf.data() + s.InBufPos;
    // Limited by the input and by the room in the subpacket: with BlockLen 1024 and 1000 bytes
    // already there, at most 24 are taken. When it is full nothing is taken, and RECEIVEBLOCK
    // judges the next byte.
    const int32_t limit = std::min<int32_t>(s.InBufLen - s.InBufPos, int32_t(BlockLen) - DataLength);
    int32_t n = 0;
    while (n < limit && !ENDSPLAINRUN.Kind[p[n]]) ++n;
    if (n <= 0) return;
    std::memcpy(DataBlock.data() + DataLength, p, size_t(n));
    DataLength = uint16_t(DataLength + n);
    s.InBufPos += n;
    CancelRun = 0;
    CharIgnored = false;
}

// False means that the subpacket is not complete yet, and a later call goes on with it, or that
// the transfer was cancelled. True means that it has ended: the status is then one of the four
// frame ends, BadCheck or ZBadFrameEnd. Before a new subpacket StartSubpacket must have run.
bool ZMODEMPROTOCOL::RECEIVEBLOCK() {
    for (;;) {
        // Check bytes and the byte after a ZDLE need their own treatment, so plain runs are taken
        // in neither case.
        if (!InCRC && !EscapePending) TakePlainRun();
        int c = GETCHARESCAPED();
        if (c < 0) {
            if (ProtocolStatus != ps::Cancelled) ProtocolStatus = zs::NoHeader;
            return false;
        }
        if (InCRC) {
            UPDATEBLOCKCHECK(uint8_t(c));
            // The check bytes arrive escaped too and are counted after decoding.
            if (++CRCCount < (UseCRC32Now ? 4 : 2)) continue;
            InCRC = false;
            // The frame end was noted when it came, but is reported just now, since the data may
            // not be used before the check has passed.
            if (VERIFYBLOCKCHECK()) ProtocolStatus = FrameEndStatus;
            else CountFault(ps::BadCheck);
            return true;
        }
        if (c > 255) {
            // The check of the data is taken over the whole subpacket at
            // once: per run of plain bytes (about 30 of them between
            // escapes) it cost a third of the receiver's time.
            uint8_t end = uint8_t(c - 256);
            BlockCheck = DataCheck(DataBlock.data(), DataLength);
            UPDATEBLOCKCHECK(end);
            FrameEndStatus = end == ZCRCE ? zs::FrameCRCE : end == ZCRCW ? zs::FrameCRCW
                           : end == ZCRCQ ? zs::FrameCRCQ : zs::FrameCRCG;
            InCRC = true;
            CRCCount = 0;
            continue;
        }
        // A subpacket of exactly BlockLen bytes is fine, because its frame end was handled above.
        // One data byte more means that the frame end was lost, and it must not be stored behind
        // the buffer.
        if (DataLength >= BlockLen) {
            CountFault(ps::ZBadFrameEnd);
            return true;
        }
        DataBlock[DataLength++] = uint8_t(c);
    }
}

// ---------------------------------------------------------------- file information

void ZMODEMPROTOCOL::INSERTFILEINFO() {
    std::size_t n = MAKEFILEINFO(DataBlock.data(), 255, PathName, FileSize, FILEUNIXTIME());
    // Sends one byte more than MAKEFILEINFO reports, held to 255: a result of 40 gives a subpacket
    // of 41 bytes.
    DataLength = uint16_t(std::min<std::size_t>(n + 1, 255));
}

void ZMODEMPROTOCOL::EXTRACTFILEINFO() {
    std::string name;
    int32_t size = 0;
    READFILEINFO(DataBlock.data(), DataLength, 255, name, size);
    // The name comes from the other side, so it is first cut down by PLAINRECEIVEDNAME and then
    // placed by DESTPATH. When nothing is left, PathName stays empty and state 23 skips the file.
    name = PLAINRECEIVEDNAME(name);
    PathName = name.empty() ? std::string() : DESTPATH(name);
    FileSize = size;
    BytesRemaining = size;
    BytesTransferred = 0;
}

void ZMODEMPROTOCOL::EXTRACTRECEIVERINFO() {
    // Bytes 0 and 4 give 1024. A size of 0 lets the sender stream with ZCRCQ requests; any other
    // makes it stop with a ZCRCW once that many bytes have gone out.
    RxBufferSize = uint16_t(RxHeader[ZP0] + 256 * RxHeader[ZP1]);
    UseCRC32 = (RxHeader[ZF0] & CANFC32) != 0;
    EscapeControls = (RxHeader[ZF0] & ESCCTL) != 0;
}

// ---------------------------------------------------------------- receiver files

void ZMODEMPROTOCOL::PREPAREWRITING() {
    // Decides from the file on disk and the sender's options whether to resume, append, overwrite
    // or skip. The result is in ProtocolStatus: Ok with WorkFile open at the right place,
    // SkipMissing or SkipFile for a file that is refused, or the code of a failed file operation.
    ProtocolStatus = ps::Ok;
    TBinFile probe(PathName);
    // Opens the file just to learn whether it exists and how large it is. FileMode is shared, so
    // it is put back straight after the open.
    uint8_t saved = FileMode;
    FileMode = fmReadDenyNone;
    int32_t rc = probe.Reset(1);
    FileMode = saved;
    bool exists = rc == IO_OK;
    int64_t have = exists ? probe.FileSizeBytes() : 0;
    probe.Close();
    // IO_FILENOTFOUND and 110 count as a missing file. Other failures end here, so that a file
    // which exists but cannot be opened is not overwritten.
    if (!exists && rc != IO_FILENOTFOUND && rc != 110) {
        ProtocolStatus = uint16_t(rc);
        return;
    }
    uint8_t option = uint8_t(ManageOption & 7);
    int64_t start = 0;
    bool append = false;
    // Crash recovery only when the sender asked for it: a shorter file of
    // the same name may be something else entirely.
    if (exists && Resume && SenderAsksResume && FileSize > have) {
        // With 3000 bytes on disk and 10000 announced, writing goes on at 3000, and state 22 asks
        // the sender for that position. A file that is already as large as announced falls to the
        // options below.
        append = true;
        start = have;
    } else if ((ManageOption & ZMSKNOLOC) != 0 && !exists) {
        ProtocolStatus = zs::SkipMissing;
        return;
    } else if (option == ZMAPND && exists) {
        append = true;
    } else if ((option == ZMDIFF && exists && have == FileSize) || (option == ZMPROT && exists)) {
        ProtocolStatus = zs::SkipFile;
        return;
    }
    SavedFileMode = FileMode;
    FileMode = fmRWDenyNone;
    WorkFile.Assign(PathName);
    // Reset keeps the contents, Rewrite starts an empty file. The seek to the end is needed for
    // both append and resume, since Reset leaves the position at 0.
    rc = append ? WorkFile.Reset(1) : WorkFile.Rewrite(1);
    if (rc == IO_OK && append) rc = WorkFile.Seek(WorkFile.FileSizeBytes());
    FileMode = SavedFileMode;
    if (rc != IO_OK) {
        WorkFile.Close();
        ProtocolStatus = uint16_t(rc);
        return;
    }
    // A resumed file continues at its size; an appended one counts from 0.
    FileOffset = int32_t(start);
    // BufferStart is the file position of the first byte in FileBuffer. FINISHWRITING works out
    // the unwritten rest from it, so it has to start equal to FileOffset.
    BufferStart = FileOffset;
    LastPosition = FileOffset;
    BufferEnd = BufferStart + PROTOCOLBUFSIZE;
    FileOpen = true;
}

// Writes what is still buffered and closes the file; with no file open it does nothing. With
// BufferStart 8192 and FileOffset 10000 the rest is 1808 bytes. The status changes just on a
// failure, so the caller has to clear older values itself.
void ZMODEMPROTOCOL::FINISHWRITING() {
    if (!FileOpen) return;
    int32_t count = FileOffset - BufferStart;
    if (count > 0) {
        int32_t done = 0;
        int32_t rc = WorkFile.BlockWrite(FileBuffer.data(), count, done);
        if (rc != IO_OK) ProtocolStatus = uint16_t(rc);
        else if (done < count) ProtocolStatus = ps::ShortWrite;
    }
    // Takes the real size on disk in place of the announced one, held to what the field can store.
    FileSize = int32_t(std::min<int64_t>(WorkFile.FileSizeBytes(), INT32_MAX));
    WorkFile.Close();
    FileOpen = false;
}

void ZMODEMPROTOCOL::Advance() {
    FileOffset += DataLength;
    BytesTransferred += DataLength;
    // Stops at 0, because a sender may send more than it announced.
    BytesRemaining = std::max<int32_t>(0, BytesRemaining - DataLength);
}

void ZMODEMPROTOCOL::CancelKeepingStatus() {
    uint16_t err = ProtocolStatus;
    CANCELTRANSFER();
    ProtocolStatus = err;
}

bool ZMODEMPROTOCOL::WRITEDATABLOCK() {
    // WRITEPROTOCOLBLOCK returns true on failure. FileOffset moves after a successful write and
    // not before, so it remains the position from which a ZRPOS can ask for more.
    if (WRITEPROTOCOLBLOCK(DataBlock.data(), DataLength)) {
        CancelKeepingStatus();
        return false;
    }
    Advance();
    return true;
}

// ---------------------------------------------------------------- steps of either side

void ZMODEMPROTOCOL::StartSide(uint8_t FirstState) {
    RESETSTATUS();
    SHOWFIRSTSTATUS();
    StatusTimer = TIMERSET(StatusInterval);
    ZState = FirstState;
    ScanState = 0;
    ProtocolStatus = ps::Ok;
    SavedStatus = 0;
}

// The shorter of the two waits: with HandshakeWait at 9000 this is 1000 hundredths, 10 seconds.
bool ZMODEMPROTOCOL::LineWaiting() { return WAITFORCHAR(std::min<int32_t>(HandshakeWait, HEADERWAIT)); }

bool ZMODEMPROTOCOL::WaitForHeader() {
    if (!LineWaiting()) {
        ProtocolStatus = ps::Timeout;
        return false;
    }
    ZPCHECKFORHEADER();
    return ProtocolStatus == zs::GotHeader;
}

// Start of each step on either side. Fail is the state that closes a broken transfer, 13 or 31,
// and Waiting lists the states that need a header. False means that just part of a header has
// come: the caller returns and the same state runs again. A timeout or a damaged header returns
// true with Header false, which the states treat as no answer.
bool ZMODEMPROTOCOL::BeginStep(uint8_t Fail, std::initializer_list<uint8_t> Waiting, bool& Header) {
    ProtocolStatus = SavedStatus;
    // The comparison with Fail keeps a lost connection or an abort from cancelling again while the
    // closing states run.
    if ((!Socket->Connected || HANDLEABORT()) && ZState < Fail) {
        CANCELTRANSFER();
        ZState = Fail;
    }
    PERIODICSTATUS();
    Header = false;
    if (std::find(Waiting.begin(), Waiting.end(), ZState) == Waiting.end()) return true;
    Header = WaitForHeader();
    if (ProtocolStatus == ps::Cancelled) {
        ZState = Fail;
    } else if (!Header && ProtocolStatus == zs::NoHeader) {
        // Part of a header came; the rest is read in the next step.
        SavedStatus = 0;
        return false;
    }
    return true;
}

PROTOCOLSTATETYPE ZMODEMPROTOCOL::EndStep(PROTOCOLSTATETYPE Result) {
    // These two say how the reading went and are no result of the transfer. Left in place, they
    // would look like an error to tests for Ok in the next step.
    if (ProtocolStatus == zs::GotHeader || ProtocolStatus == zs::NoHeader) ProtocolStatus = ps::Ok;
    SavedStatus = ProtocolStatus;
    return Result;
}

uint8_t ZMODEMPROTOCOL::Retry(bool OutOfTries, uint8_t Again, uint8_t End, uint16_t Status) {
    if (!OutOfTries) return Again;
    ProtocolStatus = Status;
    return End;
}

// Flushes in both forms, as PUTHEXHEADER does so itself.
void ZMODEMPROTOCOL::SendNak(bool Hex) {
    SetTxPos(0);
    if (Hex) {
        PUTHEXHEADER(ZNAK);
    } else {
        ZPPUTBINARYHEADER(ZNAK);
        Socket->BUFFLUSH();
    }
}

void ZMODEMPROTOCOL::CloseFailed(bool Receiving) {
    if (!FileOpen) return;
    // Closing can overwrite the status; the first reason of the failure is put back before the log
    // entry is made.
    uint16_t keep = ProtocolStatus;
    if (Receiving) FINISHWRITING();
    else FINISHREADING();
    ProtocolStatus = keep;
    LOGFILE(Receiving ? lfReceiveFail : lfTransmitFail);
}

// ---------------------------------------------------------------- receiving

void ZMODEMPROTOCOL::PREPARERECEIVEPART() {
    ABSTRACTPROTOCOL::PREPARERECEIVEPART();
    StartSide(16);
    Socket->PURGEINPUTDATA(0);
    // State 16 sends this header. It becomes ZSKIP for a refused file and ZRINIT again after a
    // finished one.
    ReplyHeader = ZRINIT;
}

uint8_t ZMODEMPROTOCOL::ReceiveFailure(uint16_t Status) {
    // The status is set after the cancel, which would otherwise replace it with Cancelled. The
    // result is the next ZState.
    CANCELTRANSFER();
    ProtocolStatus = Status;
    return 31;
}

// A damaged or misplaced stretch of data: ask for it again from FileOffset,
// or give up after too many errors.
uint8_t ZMODEMPROTOCOL::AskAgain() {
    // BlockErrors starts over with a good ZDATA header, while TotalErrors runs on for the whole
    // transfer. The attention string goes out before state 22 sends the ZRPOS, so that the sender
    // stops to listen.
    if (++BlockErrors > MAXBADBLOCKS) return ReceiveFailure(ps::TooManyErrors);
    ++TotalErrors;
    PUTATTENTIONSTRING();
    return 22;
}

uint8_t ZMODEMPROTOCOL::EndOfFileCheck() {
    // ZEOF carries the length of the file. If it is not what has been written, data is missing,
    // and state 22 asks for it from FileOffset.
    if (FileOffset != HEADERPOS(RxHeader)) return 22;
    FINISHWRITING();
    // The status may still tell of the header that led here; what remains after this is a real
    // error from FINISHWRITING.
    if (ProtocolStatus == zs::GotHeader || ProtocolStatus == ps::EndOfFile) ProtocolStatus = ps::Ok;
    LOGFILE(ProtocolStatus == ps::Ok ? lfReceiveOk : lfReceiveFail);
    if (ProtocolStatus != ps::Ok) return 32;
    ReplyHeader = ZRINIT;
    return 16;
}

uint8_t ZMODEMPROTOCOL::AtEndOfFile() {
    ProtocolStatus = ps::EndOfFile;
    return EndOfFileCheck();
}

// A ZDATA at our position: its subpackets follow.
void ZMODEMPROTOCOL::StartData() {
    StartSubpacket();
    ZTimer = TIMERSET(HandshakeWait);
    ZState = 25;
}

// One step of the receiver. 16 greets and 17 waits; a ZFILE leads through 18 (file information),
// 23 (open the file), 22 (ask for a position) and 24 (wait for ZDATA) to 25, which reads the data.
// 27 waits for the header after a finished frame, and a matching ZEOF goes back to 16 for the next
// file. ZFIN ends through 29 and 30, failures through 31, and both reach 32 and 33.
PROTOCOLSTATETYPE ZMODEMPROTOCOL::PROTOCOLRECEIVEPART() {
    bool header;
    if (!BeginStep(31, {17, 24, 27}, header)) return psWaiting;
    PROTOCOLSTATETYPE result = psReady;
    switch (ZState) {
        case 16:
            CancelRun = 0;
            // The first two bytes are the buffer size: 0 tells the sender that it need not stop
            // for us. The last holds the capabilities, among them CRC32.
            TxHeader[0] = TxHeader[1] = TxHeader[2] = 0;
            TxHeader[3] = CANFDX | CANOVIO | CANFC32;
            // Only the first ZRINIT waits half a second, for a sender that
            // starts late, and only while the line is silent: a ZRQINIT
            // already there, and the next file of a batch, are answered at
            // once (no sender needs the pause; it cost half a second each).
            if (!ReceiverGreeted) WAITFORCHAR(50);
            ReceiverGreeted = true;
            PUTHEXHEADER(ReplyHeader);
            ZTimer = TIMERSET(HandshakeWait);
            ZState = 17;
            break;
        case 17:
            result = psWaiting;
            if (!header) {
                ZState = Retry(++BlockErrors >= HandshakeRetry, 16, 32, zs::NoAnswer);
                break;
            }
            switch (RxType) {
                case ZRQINIT: ZState = 16; break;
                case ZSINIT:
                    BlockErrors = 0;
                    StartSubpacket();
                    SkipCount = 0;
                    // A hex header ends in CR and LF, which state 20 reads off first. After a
                    // binary header the subpacket follows directly.
                    ZState = HexHeaderSeen ? 20 : 21;
                    break;
                case ZFILE:
                    // No option from the sender counts as ZMNEW.
                    ManageOption = RxHeader[ZF1] == 0 ? ZMNEW : RxHeader[ZF1];
                    SenderAsksResume = RxHeader[ZF0] == ZCRESUM;
                    BlockErrors = 0;
                    StartSubpacket();
                    ZState = 18;
                    break;
                case ZFIN:
                case ZCOMPL: ZState = 29; break;
                case ZFREECNT: {
                    struct statvfs vfs {};
                    // A failed call reports 0 bytes free. More than the field can hold is reported
                    // as 2147483647.
                    uint64_t free = statvfs(DestDir.empty() ? "." : DestDir.c_str(), &vfs) == 0
                                        ? uint64_t(vfs.f_bavail) * vfs.f_frsize : 0;
                    SetTxPos(int32_t(std::min<uint64_t>(free, INT32_MAX)));
                    PUTHEXHEADER(ZACK);
                    break;
                }
                // Commands from the other side are refused and never run.
                case ZCOMMAND: SendNak(true); break;
                default: break;
            }
            ZTimer = TIMERSET(HandshakeWait);
            break;
        case 18:
        case 21: {
            result = psWaiting;
            bool info = ZState == 18;
            if (!WAITFORCHAR(HEADERWAIT)) {
                if (++BlockErrors < HandshakeRetry) {
                    SendNak(true);
                    // A lost ZSINIT subpacket goes back to waiting for a header; for file
                    // information the state stays at 18.
                    if (!info) ZState = 17;
                } else {
                    ProtocolStatus = ps::Timeout;
                    ZState = 32;
                }
                break;
            }
            if (!RECEIVEBLOCK()) {
                if (ProtocolStatus == ps::Cancelled) ZState = 31;
                break;
            }
            // State 16 sends the reply header again, which makes the sender repeat its frame.
            if (ProtocolStatus == ps::BadCheck || ProtocolStatus == ps::ZBadFrameEnd) ZState = 16;
            else ZState = info ? 23 : 19;
            break;
        }
        case 19: {
            // At most 31 bytes and the 0 that ends them.
            ClearAttention();
            std::memcpy(AttentionString, DataBlock.data(), std::min<std::size_t>(DataLength, 31));
            EscapeControls = (RxHeader[ZF0] & ESCCTL) != 0;
            SetTxPos(0);
            PUTHEXHEADER(ZACK);
            ZTimer = TIMERSET(HandshakeWait);
            ZState = 17;
            break;
        }
        case 20:
            result = psWaiting;
            if (!WAITFORCHAR(HEADERWAIT)) {
                if (++TotalErrors >= HandshakeRetry) ZState = 32;
                else ZState = 16;
                break;
            }
            Socket->READCHAR();
            if (++SkipCount >= 2) {
                StartSubpacket();
                ZState = 21;
            }
            break;
        case 22:
            // What is still waiting belongs to the old position, and reading it would count as
            // further errors.
            Socket->PURGEINPUTDATA(0);
            SetTxPos(FileOffset);
            PUTHEXHEADER(ZRPOS);
            BytesRemaining = std::max<int32_t>(0, FileSize - FileOffset);
            BytesTransferred = FileOffset;
            ZState = 24;
            break;
        case 23:
            EXTRACTFILEINFO();
            LOGFILE(lfReceiveStart);
            // Refused before anything is opened: a name with nothing left in it, or a file the
            // caller does not want. The sender gets a ZSKIP from state 16.
            if (PathName.empty() || !AcceptFileProc(*this)) {
                ReplyHeader = ZSKIP;
                ProtocolStatus = zs::SkipFile;
                LOGFILE(lfReceiveSkip);
                ZState = 16;
                break;
            }
            PREPAREWRITING();
            if (ProtocolStatus == ps::Ok) {
                StartTime = TIMERSECONDS();
                BlockErrors = 0;
                ZState = 22;
            } else if (ProtocolStatus == zs::SkipMissing || ProtocolStatus == zs::SkipFile) {
                LOGFILE(lfReceiveSkip);
                ReplyHeader = ZSKIP;
                ZState = 16;
            } else {
                // The argument is read before the cancel changes the status, so the file error
                // remains the reported reason.
                ZState = ReceiveFailure(ProtocolStatus);
            }
            break;
        case 24:
            result = psWaiting;
            if (!header) {
                ZState = Retry(++BlockErrors > HandshakeRetry, 22, 31, zs::NoAnswer);
                break;
            }
            if (RxType == ZFILE) {
                // The sender repeats its ZFILE when our ZRPOS did not arrive, so that is sent
                // again.
                ZState = 22;
            } else if (RxType == ZDATA && HEADERPOS(RxHeader) == FileOffset) {
                BlockErrors = 0;
                StartData();
            } else if (RxType == ZEOF) {
                ZState = AtEndOfFile();
            } else if (RxType == ZNAK) {
                ZState = ++BlockErrors > MAXBADBLOCKS ? ReceiveFailure(ps::TooManyErrors) : 22;
            } else {
                ZState = AskAgain();
            }
            break;
        case 25: {
            result = psWaiting;
            if (!Socket->DATAWAITING(20)) {
                // ZTimer measures the silence: it starts again whenever data arrives, so a slow
                // line does not time out while bytes still come.
                if (TIMERUP(ZTimer)) {
                    ZState = ++BlockErrors < MAXBADBLOCKS ? (PUTATTENTIONSTRING(), 22) : 31;
                    if (ZState == 31) ProtocolStatus = ps::Timeout;
                }
                break;
            }
            ZTimer = TIMERSET(HandshakeWait);
            if (!RECEIVEBLOCK()) {
                if (ProtocolStatus == ps::Cancelled) ZState = 31;
                break;
            }
            // Kept in a local variable, since writing the block can change the status.
            uint16_t end = ProtocolStatus;
            if (end >= zs::FrameCRCE && end <= zs::FrameCRCG) {
                if (!WRITEDATABLOCK()) {
                    ZState = 31;
                    break;
                }
                // ZCRCE ends the frame, so a header comes next. ZCRCW and ZCRCQ ask for a ZACK
                // with our position; after ZCRCW the sender stops and starts a new frame, after
                // ZCRCQ it goes on, so state 25 stays. ZCRCG needs no answer.
                if (end == zs::FrameCRCE) {
                    BlockErrors = 0;
                    ZState = 27;
                } else if (end == zs::FrameCRCW || end == zs::FrameCRCQ) {
                    SetTxPos(FileOffset);
                    PUTHEXHEADER(ZACK);
                    if (end == zs::FrameCRCW) ZState = 24;
                }
                StartSubpacket();
            } else if (++BlockErrors >= MAXBADBLOCKS) {
                ZState = ReceiveFailure(zs::DataErrors);
            } else {
                ++TotalErrors;
                PUTATTENTIONSTRING();
                // Nothing of the damaged subpacket was written, so state 22 asks for the place
                // where it began.
                ZState = 22;
            }
            break;
        }
        case 27:
            result = psWaiting;
            if (!header) {
                ZState = Retry(++BlockErrors > HandshakeRetry, 22, 31, zs::NoAnswer);
            } else if (RxType == ZEOF) {
                ZState = AtEndOfFile();
            } else if (RxType == ZDATA && HEADERPOS(RxHeader) == FileOffset) {
                StartData();
            } else {
                ZState = AskAgain();
            }
            break;
        case 28:
            ZState = EndOfFileCheck();
            break;
        case 29:
            Socket->PURGEINPUTDATA(0);
            Socket->PURGEOUTPUTDATA();
            SetTxPos(FileOffset);
            PUTHEXHEADER(ZFIN);
            ZTimer = TIMERSET(FinishWait);
            OCount = 0;
            ProtocolStatus = ps::Ok;
            ZState = 30;
            break;
        case 30:
            result = psWaiting;
            // Three seconds of silence end the session normally, because the files are already
            // complete and the closing "OO" may be missing. Other characters before it are
            // ignored.
            if (!WAITFORCHAR(300)) {
                Socket->PURGEINPUTDATA(0);
                ZState = 32;
                break;
            }
            if (Socket->READCHAR() == 'O' && ++OCount >= 2) ZState = 32;
            break;
        case 31:
            // Closes the file with what has arrived so far, which a later resume can continue.
            CloseFailed(true);
            if (ProtocolStatus == ps::Ok) ProtocolStatus = ps::Cancelled;
            Socket->BUFFLUSH();
            ZState = 32;
            break;
        case 32:
            SHOWLASTSTATUS();
            Socket->PURGEINPUTDATA(0);
            ZState = 33;
            break;
        default:
            return psFinished;
    }
    return EndStep(result);
}

// ---------------------------------------------------------------- sending

void ZMODEMPROTOCOL::PREPARETRANSMITPART() {
    ABSTRACTPROTOCOL::PREPARETRANSMITPART();
    StartSide(0);
}

void ZMODEMPROTOCOL::TakeReceiverPos() {
    // A position outside the file is held to it.
    FileOffset = std::clamp(HEADERPOS(RxHeader), 0, FileSize);
    BytesTransferred = FileOffset;
    BytesRemaining = FileSize - FileOffset;
    // Acknowledgements count from here; data sent before a jump back no longer matters to the
    // window.
    AckedPos = FileOffset;
}

void ZMODEMPROTOCOL::Reposition(bool CountError) {
    TakeReceiverPos();
    if (CountError) ++TotalErrors;
    // Smaller subpackets lose less on a bad line: 1024 goes to 512 and then 256, where the halving
    // stops. State 6 returns to the full size.
    if (BlockLen > 256) BlockLen = uint16_t(BlockLen / 2);
    BlockRecovery = true;
    GoodBlocks = 0;
    CleanRun = 0;
    // Data queued from the old position would just be thrown away by the receiver.
    Socket->PURGEOUTPUTDATA();
    Queued = 0;
}

bool ZMODEMPROTOCOL::ReceiverAborts() {
    if (RxType != ZABORT && RxType != ZCAN) return false;
    ProtocolStatus = ps::Cancelled;
    ZState = 13;
    return true;
}

void ZMODEMPROTOCOL::TakeAck() {
    // A ZACK carries the receiver's position; one from before a ZRPOS is
    // no further than where that put us.
    int32_t pos = HEADERPOS(RxHeader);
    // With AckedPos 4096 and FileOffset 10240, a ZACK for 8192 is taken and adds 4096 to CleanRun,
    // while 3000 and 12000 are ignored.
    if (pos <= AckedPos || pos > FileOffset) return;
    CleanRun = std::min(CleanRun + (pos - AckedPos), StreamCleanRun);
    AckedPos = pos;
}

// An empty ZCRCQ subpacket: the receiver answers it with a ZACK.
void ZMODEMPROTOCOL::RequestAck() {
    // FrameEnd is a char, which may be signed, so comparisons elsewhere turn it back into uint8_t
    // first.
    FrameEnd = char(ZCRCQ);
    ESCAPEBLOCK(DataBlock.data(), 0);
    TRANSMITBLOCK();
}

// What a header seen while the data streams does (states 6 and 7). False
// when none came, so the caller goes on sending.
bool ZMODEMPROTOCOL::StreamingHeader() {
    if (ProtocolStatus == ps::Cancelled) {
        ZState = 13;
    } else if (ProtocolStatus == zs::GotHeader) {
        if (RxType == ZRPOS) {
            Reposition(true);
            // A new ZDATA header is needed, since the position in the old one no longer fits. The
            // block prepared for state 7 is dropped.
            ZState = 5;
        } else if (RxType == ZACK) {
            TakeAck();
        } else if (!ReceiverAborts() && RxType != ZRINIT && RxType != ZSKIP) {
            SendNak(false);
        }
    } else if (ProtocolStatus == ps::BadCheck) {
        // A header hit on the line: the receiver repeats it. A ZNAK here
        // would land in the middle of the data stream and spoil the
        // subpacket after it too.
        ProtocolStatus = ps::Ok;
    } else {
        return false;
    }
    return true;
}

// One step of the sender. 0 and 1 call the receiver, 2 takes the next file, 3 and 4 offer it, and
// 5 opens a ZDATA frame. 6 prepares a subpacket and 7 sends it, in turn until the file ends; 8 and
// 10 send ZEOF and wait for its confirmation, then 2 follows again. 9 waits after a ZCRCW. With no
// more files 11 and 12 say goodbye, 13 closes a failure, and 14 and 15 end.
PROTOCOLSTATETYPE ZMODEMPROTOCOL::PROTOCOLTRANSMITPART() {
    bool header;
    if (!BeginStep(13, {1, 4, 9, 10, 12}, header)) return psWaiting;
    PROTOCOLSTATETYPE result = psReady;
    switch (ZState) {
        case 0: {
            CancelRun = 0;
            ClearAttention();
            // The text "rz" and a CR starts the receiving program when a command line is at the
            // other end. The attention string is borrowed for it and cleared again.
            std::memcpy(AttentionString, "rz\r", 3);
            PUTATTENTIONSTRING();
            ClearAttention();
            SetTxPos(0);
            PUTHEXHEADER(ZRQINIT);
            ZTimer = TIMERSET(HandshakeWait);
            ZState = 1;
            break;
        }
        case 1:
            result = psWaiting;
            if (!header) {
                ++BlockErrors;
                ++TotalErrors;
                if (BlockErrors <= HandshakeRetry) {
                    SetTxPos(0);
                    PUTHEXHEADER(ZRQINIT);
                } else {
                    ProtocolStatus = zs::NoAnswer;
                    ZState = 13;
                }
                break;
            }
            if (RxType == ZRINIT) {
                EXTRACTRECEIVERINFO();
                ZState = 2;
            } else if (RxType == ZCHALLENGE) {
                // The receiver wants its own four bytes back as proof that a ZMODEM sender is
                // there.
                std::memcpy(TxHeader, RxHeader, 4);
                PUTHEXHEADER(ZACK);
            } else if (RxType != ZRQINIT) {
                SendNak(true);
            }
            break;
        case 2:
            if (!NextFileProc(*this, PathName)) {
                ZState = 11;
                break;
            }
            LOGFILE(lfTransmitStart);
            PREPAREREADING();
            if (ProtocolStatus != ps::Ok) {
                // A file that cannot be opened ends the whole batch, with the file error kept as
                // its status.
                CancelKeepingStatus();
                LOGFILE(lfTransmitFail);
                ZState = 14;
                break;
            }
            StartTime = TIMERSECONDS();
            TxHeader[0] = TxHeader[1] = 0;
            TxHeader[ZF1] = uint8_t(ManageOption);
            TxHeader[ZF0] = Resume ? ZCRESUM : 0;
            INSERTFILEINFO();
            BlockErrors = 0;
            ZState = 3;
            break;
        case 3: {
            uint8_t flags[4];
            std::memcpy(flags, TxHeader, 4);
            ZPPUTBINARYHEADER(ZFILE);
            FrameEnd = char(ZCRCW);
            ESCAPEBLOCK(DataBlock.data(), DataLength);
            // TRANSMITBLOCK counts whatever it sends as file data. Without putting these back, 41
            // bytes of file information would make the file start at offset 41.
            int32_t keep = FileOffset, sent = BytesTransferred, left = BytesRemaining;
            TRANSMITBLOCK();
            FileOffset = keep;
            BytesTransferred = sent;
            BytesRemaining = left;
            std::memcpy(TxHeader, flags, 4);
            ZTimer = TIMERSET(HandshakeWait);
            ZState = 4;
            break;
        }
        case 4:
            result = psWaiting;
            if (!header) {
                ZState = Retry(++BlockErrors > HandshakeRetry, 3, 13, ps::Timeout);
                break;
            }
            if (RxType == ZRPOS) {
                // The receiver's offset: 0, or where a resumed file stands.
                TakeReceiverPos();
                ZState = 5;
            } else if (RxType == ZSKIP) {
                ProtocolStatus = zs::Skipped;
                // The skip is shown to the user while the status still says so, and then cleared
                // so that the next file starts with Ok.
                CALLUSERSTATUS(false, false);
                ProtocolStatus = ps::Ok;
                FINISHREADING();
                LOGFILE(lfTransmitSkip);
                ZState = 2;
            } else if (RxType == ZCRC) {
                // The receiver asks for the CRC of the file before it decides; the state stays, as
                // its real answer is still to come.
                SetTxPos(int32_t(FILECRC32(PathName)));
                PUTHEXHEADER(ZCRC);
            }
            break;
        case 5:
            SinceAck = 0;
            SinceAckRequest = 0;
            BlockErrors = 0;
            SetTxPos(FileOffset);
            ZPPUTBINARYHEADER(ZDATA);
            ZState = 6;
            break;
        case 6: {
            result = psWaiting;
            // With a subpacket size of 1024 and a window of 8192, sending goes on while 7168 bytes
            // are unacknowledged and stops at 8192.
            if (RxBufferSize == 0 && FileOffset - AckedPos + ZMAXBLK[Use8K] > SendWindow()) {
                // The next subpacket would pass the window: wait for a ZACK,
                // so that little stale data is on the line when a ZRPOS comes.
                Queued = 0;
                // The held batch must leave before the wait, or the receiver would never see the
                // ZCRCQ that it is to answer.
                Socket->BUFFLUSH();
                if (!LineWaiting()) {
                    // The answers were lost: ask again.
                    if (++TotalErrors > MAXBADBLOCKS) {
                        ProtocolStatus = ps::Timeout;
                        ZState = 13;
                    } else {
                        RequestAck();
                    }
                    break;
                }
                ZPCHECKFORHEADER();
                StreamingHeader();
                break;
            }
            HoldOutput = Queued > 0;
            // After a Reposition four subpackets go out at the reduced size, and the fifth is full
            // size again.
            if (BlockRecovery && ++GoodBlocks >= 5) {
                BlockLen = ZMAXBLK[Use8K];
                BlockRecovery = false;
            }
            uint16_t len = BlockLen;
            LastBlock = READPROTOCOLBLOCK(DataBlock.data(), len);
            if (ProtocolStatus != ps::Ok) {
                CancelKeepingStatus();
                ZState = 13;
                break;
            }
            // Held to 65535 so that the 16-bit counter does not wrap around and miss the
            // receiver's buffer size.
            if (RxBufferSize > 0) SinceAck = uint16_t(std::min<int32_t>(SinceAck + len, 65535));
            SinceAckRequest += len;
            // The end of the file comes first, whatever the counters say. With a window of 8192
            // and subpackets of 1024, each fourth one asks for a ZACK, so that the answer can
            // arrive before the window is full.
            if (LastBlock) FrameEnd = char(ZCRCE);
            else if (RxBufferSize > 0 && SinceAck >= RxBufferSize) FrameEnd = char(ZCRCW);
            else if (RxBufferSize == 0 && SinceAckRequest >= SendWindow() / 2) FrameEnd = char(ZCRCQ);
            else FrameEnd = char(ZCRCG);
            if (uint8_t(FrameEnd) == ZCRCQ) SinceAckRequest = 0;
            ESCAPEBLOCK(DataBlock.data(), len);
            ZState = 7;
            break;
        }
        case 7:
            result = psWaiting;
            // Looks for a header before the prepared block goes out, since a ZRPOS makes it
            // useless. After a ZACK the state stays at 7, and the same block is sent in a later
            // step.
            ZPCHECKFORHEADER();
            if (!StreamingHeader()) {
                TRANSMITBLOCK();
                ZState = LastBlock ? 8 : uint8_t(FrameEnd) == ZCRCW ? 9 : 6;
            }
            break;
        case 8:
            // The receiver compares this with its own position and asks for the rest if they
            // differ.
            SetTxPos(FileOffset);
            ZPPUTBINARYHEADER(ZEOF);
            Socket->BUFFLUSH();
            ZTimer = TIMERSET(FinishWait);
            ZState = 10;
            break;
        case 9:
            result = psWaiting;
            if (!header) {
                // Without an answer a new ZDATA header is sent from the current offset; a receiver
                // that missed something replies with ZRPOS.
                ZState = ++TotalErrors > MAXBADBLOCKS ? 13 : 5;
            } else if (RxType == ZACK) {
                ZState = 5;
            } else if (RxType == ZRPOS) {
                Reposition(true);
                ZState = 5;
            } else if (!ReceiverAborts()) {
                SendNak(false);
            }
            break;
        case 10:
            result = psWaiting;
            if (!header) {
                ZState = ++BlockErrors <= MAXBADBLOCKS ? 8 : 13;
            } else if (RxType == ZRINIT || RxType == ZSKIP) {
                // The file is closed here and not at its last block, because until this answer a
                // ZRPOS may still ask for any part of it.
                FINISHREADING();
                ProtocolStatus = ps::Ok;
                LOGFILE(lfTransmitOk);
                ZState = 2;
            } else if (RxType == ZRPOS) {
                Reposition(false);
                ZState = 5;
            } else if (!ReceiverAborts() && RxType != ZACK) {
                SendNak(false);
            }
            break;
        case 11:
            SetTxPos(FileOffset);
            PUTHEXHEADER(ZFIN);
            ZTimer = TIMERSET(FinishWait);
            BlockErrors = 0;
            ZState = 12;
            break;
        case 12:
            result = psWaiting;
            // The "OO" answers just a ZFIN. Without one the session still ends with Ok, since each
            // file sent was confirmed in state 10.
            if (header && RxType == ZFIN) {
                Socket->BUFWRITECHAR('O');
                Socket->BUFWRITECHAR('O');
                Socket->BUFFLUSH();
            }
            ProtocolStatus = ps::Ok;
            ZState = 14;
            break;
        case 13:
            CloseFailed(false);
            // States that come here without a reason of their own, such as too many silent waits,
            // are reported as a timeout.
            if (ProtocolStatus == ps::Ok) ProtocolStatus = ps::Timeout;
            Socket->PURGEOUTPUTDATA();
            ZState = 14;
            break;
        case 14:
            SHOWLASTSTATUS();
            ZState = 15;
            break;
        default:
            return psFinished;
    }
    return EndStep(result);
}
